/*
 * Keeps view items in step with a tree of nodes that mirror records. Each node holds non-owning
 * pointers to its attached items and tells them when its caption, record, file name or children
 * change. On destruction it frees its child nodes first and then tells each item it is going away.
 * The tree creates a captioned "VXFFiles" node in AfterInit and then listens to the keeper. Each
 * root added or removed makes the tree rebuild that node's children against the keeper's current
 * roots.
 */
#include "core/OpenFilesTree.h"

#include <algorithm>

namespace elx {

// ---------------------------------------------------------------- node

TVXObjUsrNode::TVXObjUsrNode(std::string caption) : FCaption(std::move(caption)) {
  // Child users this node creates are nodes too, so the mirroring carries on down the record tree.
  SetChildUsrClass(TVXObjUsrClass::Of<TVXObjUsrNode>(0));
}

TVXObjUsrNode::~TVXObjUsrNode() {
  // Set first, so that ItemsChanged, reached while the children are freed, stays silent during
  // teardown.
  FDying = true;
  // Child nodes first, so that a view forgets the items below before the item of this node.
  while (ChildUsrCount() > 0) FreeChildUsr(ChildUsr(ChildUsrCount() - 1));
  // An item may detach itself inside NodeDestroyed, so the pointer is looked up again rather than
  // popped. Exceptions are logged or swallowed so that the remaining items are still told.
  while (!FItems.empty()) {
    ITreeItem* item = FItems.back();
    try {
      item->NodeDestroyed(*this);
    } catch (const std::exception& e) {
      LogError(std::string("NodeDestroyed: ") + e.what());
    } catch (...) {
    }
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it != FItems.end()) FItems.erase(it);
  }
}

// With no own caption, a root record (no owner) named "a.vxf" gives "a.vxf". Anything else falls
// back to GetName.
std::string TVXObjUsrNode::Caption() const {
  if (!FCaption.empty()) return FCaption;
  const TVXObj* rec = VXObj();
  if (rec && !rec->Owner() && !rec->FileName().empty()) return rec->FileName();
  return GetName();
}

void TVXObjUsrNode::SetCaption(std::string caption) {
  // An unchanged caption returns early, so items are not redrawn for nothing.
  if (caption == FCaption) return;
  FCaption = std::move(caption);
  ItemsChanged();
}

void TVXObjUsrNode::AttachItem(ITreeItem& item) {
  // A duplicate is not added twice, but NodeChanged is still called, so attaching again redraws
  // the item.
  if (std::find(FItems.begin(), FItems.end(), &item) == FItems.end()) FItems.push_back(&item);
  item.NodeChanged(*this);
}

void TVXObjUsrNode::DetachItem(ITreeItem& item) {
  auto it = std::find(FItems.begin(), FItems.end(), &item);
  if (it == FItems.end()) {
    LogError("TreeNodeUnregister mismatch");
    return;
  }
  FItems.erase(it);
}

void TVXObjUsrNode::ItemsChanged() {
  if (FDying || Destroying()) return;
  // Works on a copy because callbacks may attach or detach items. Each item is checked against the
  // current list, so one detached by an earlier callback is skipped.
  const std::vector<ITreeItem*> items = FItems;
  for (ITreeItem* item : items)
    if (std::find(FItems.begin(), FItems.end(), item) != FItems.end()) item->NodeChanged(*this);
}

TVXObjUsrNode* TVXObjUsrNode::ChildNode(int i) const { return dynamic_cast<TVXObjUsrNode*>(ChildUsr(i)); }

// Items are told only after the base Refresh has returned.
void TVXObjUsrNode::Refresh() {
  TVXObjUsr::Refresh();
  ItemsChanged();
}

void TVXObjUsrNode::ChildUsrDestroyed(TVXObjUsr&) { ItemsChanged(); }

void TVXObjUsrNode::VXObjChanged() {
  TVXObjUsr::VXObjChanged();
  ItemsChanged();
}

void TVXObjUsrNode::FileNameChanged() { ItemsChanged(); }

bool TVXObjUsrNode::ChildUsrStale(const TVXObjUsr& child) const {
  auto* node = dynamic_cast<const TVXObjUsrNode*>(&child);
  // A recordless node with its own caption is never stale, which keeps placeholder nodes such as
  // "VXFFiles".
  if (node && !node->VXObj() && !node->OwnCaption().empty()) return false;
  return TVXObjUsr::ChildUsrStale(child);
}

// ---------------------------------------------------------------- tree

TVXObjUsrTree::~TVXObjUsrTree() { TVXFKeeper::Instance().RemoveListener(this); }

// The files node exists before the listener is added, so RootAdded can refresh at once. The final
// Refresh shows roots that were already open.
void TVXObjUsrTree::AfterInit() {
  FFiles = &Create<TVXObjUsrNode>(*this, 0, nullptr, std::string("VXFFiles"));
  TVXFKeeper::Instance().AddListener(this);
  Refresh();
}

TVXObjUsrNode* TVXObjUsrTree::FindRootNode(const TVXFObj& root) const {
  if (!FFiles) return nullptr;
  TVXObjUsr* u = nullptr;
  // The lookup is by record pointer. The result is null when no child matches or the child is not
  // a node.
  return FFiles->FindChildUsr(&root, u) ? dynamic_cast<TVXObjUsrNode*>(u) : nullptr;
}

// Is a no-op before AfterInit. Example: shown A and B, keeper roots B and C, so A is freed and C
// is added.
void TVXObjUsrTree::Refresh() {
  if (!FFiles) return;
  const std::vector<TVXFObj*> roots = TVXFKeeper::Instance().Roots();
  auto open = [&roots](const TVXObj* r) {
    return std::any_of(roots.begin(), roots.end(), [r](const TVXFObj* x) { return x == r; });
  };
  // Runs backwards so freeing a node does not shift the indices still to visit.
  for (int i = FFiles->ChildUsrCount() - 1; i >= 0; --i) {
    TVXObjUsr* node = FFiles->ChildUsr(i);
    if (!open(node->VXObj())) FFiles->FreeChildUsr(node);
  }
  for (TVXFObj* r : roots)
    if (!FindRootNode(*r)) FFiles->AddChildUsr(r, 0);
  // A single notification after all additions and removals.
  FFiles->ItemsChanged();
}

void TVXObjUsrTree::RootAdded(TVXFObj&) { Refresh(); }

void TVXObjUsrTree::RootRemoved(TVXFObj&) { Refresh(); }

}  // namespace elx
