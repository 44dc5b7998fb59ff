#pragma once
// The tree of open files, without any view: a tree user whose single node "VXFFiles" holds one
// node per open file root of the keeper, each of which mirrors its record's children with nodes.
// A tree view builds its items on these nodes and attaches them (ITreeItem); the nodes tell
// their items when to show themselves again and when they go away.
#include <memory>
#include <string>
#include <vector>

#include "core/RecordUsers.h"

namespace elx {

class TVXObjUsrNode;

// A view item showing one node.
class ITreeItem {
 public:
  virtual ~ITreeItem() = default;
  // The node's caption or its child nodes changed: show them again.
  virtual void NodeChanged(TVXObjUsrNode& node) = 0;
  // The node is being freed (its child nodes already are): forget it. Detaching here is allowed
  // and not needed.
  virtual void NodeDestroyed(TVXObjUsrNode& node) = 0;
};

// A user that creates a node for every child record of its record, whatever its tag. A node with
// a caption of its own is kept even without record.
class TVXObjUsrNode : public TVXObjUsr {
 public:
  explicit TVXObjUsrNode(std::string caption = {});
  ~TVXObjUsrNode() override;

  TRecID ClassRecID() const override { return 0; }
  std::string ClassName() const override { return "TVXObjUsrNode"; }

  // The caption of its own, else for a file root its file name, else GetName.
  std::string Caption() const;
  const std::string& OwnCaption() const { return FCaption; }
  void SetCaption(std::string caption);

  // Attaching shows the caption on the item at once. Detaching an item that is not attached
  // logs the error "TreeNodeUnregister mismatch".
  void AttachItem(ITreeItem& item);
  void DetachItem(ITreeItem& item);
  int ItemCount() const { return int(FItems.size()); }
  // Tells every attached item that the node changed.
  void ItemsChanged();

  int ChildNodeCount() const { return ChildUsrCount(); }
  // The i-th child user as a node (null when it is a user of another class).
  TVXObjUsrNode* ChildNode(int i) const;

  void Refresh() override;
  void ChildUsrDestroyed(TVXObjUsr& child) override;

 protected:
  void VXObjChanged() override;
  void FileNameChanged() override;
  bool ChildUsrStale(const TVXObjUsr& child) const override;

 private:
  std::string FCaption;
  std::vector<ITreeItem*> FItems;
  bool FDying = false;
};

// The tree of open files: a user without record whose single child node is captioned
// "VXFFiles". Every live tree listens to the keeper: when a root comes, nodes are added for the
// roots not yet shown; when a root goes, its node goes with it before the root is freed.
class TVXObjUsrTree : public TVXObjUsr, private IVXFKeeperListener {
 public:
  TVXObjUsrTree() = default;
  ~TVXObjUsrTree() override;
  // A new tree showing the roots open now.
  static std::unique_ptr<TVXObjUsrTree> CreateTree() { return Create<TVXObjUsrTree>(0); }

  TRecID ClassRecID() const override { return 0; }
  std::string ClassName() const override { return "TVXObjUsrTree"; }

  // The "VXFFiles" node.
  TVXObjUsrNode* Files() const { return FFiles; }
  TVXObjUsrNode* FindRootNode(const TVXFObj& root) const;
  // Adds nodes for the roots not yet shown and drops those of roots that are gone.
  void Refresh() override;
  // Its only child is the files node, which has no record to mirror.
  void SyncChildren() override {}

 protected:
  void AfterInit() override;

 private:
  void RootAdded(TVXFObj& root) override;
  void RootRemoved(TVXFObj& root) override;

  TVXObjUsrNode* FFiles = nullptr;
};

}  // namespace elx
