// The tree of open files without a view: nodes follow the keeper's roots and their records, and
// tell the items attached to them.
#include "core/OpenFilesTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/core/TestTypes.h"

namespace elx::test {
namespace {

// Tags of the box record and of the record added inside it in these tests.
constexpr TRecID TSTKID = StrToRecID("TSTK");
constexpr TRecID TSTAID = StrToRecID("TSTA");

// A view item that remembers what it was told and, like a real one, what it shows.
class TItem : public ITreeItem {
 public:
  // Copies what the node shows at each notice, so a test reads the state a view would display
  // after the last one; Changes counts the notices.
  void NodeChanged(TVXObjUsrNode& node) override {
    ++Changes;
    Shown = node.Caption();
    Children = node.ChildNodeCount();
  }
  void NodeDestroyed(TVXObjUsrNode&) override { Destroyed = true; }

  int Changes = 0;
  std::string Shown;
  int Children = 0;
  bool Destroyed = false;
};

// Logged tells whether any recorded log line contains the given text.
class OpenFilesTreeTest : public TRecordTest {
 protected:
  bool Logged(const std::string& part) const {
    return std::any_of(Recorded.LogLines.begin(), Recorded.LogLines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
};

// A tree made after a root exists already shows that root. The tree's only child is the Files
// node, which has no record and one child per root the keeper holds. Other roots may be open, so
// the count is taken from the keeper rather than fixed.
TEST_F(OpenFilesTreeTest, ShowsTheRootsOpenWhenMadeUnderOneFilesNode) {
  TVXFObj first;
  first.SetFileName("/data/first.vxf");
  auto tree = TVXObjUsrTree::CreateTree();
  ASSERT_EQ(tree->ChildUsrCount(), 1);
  TVXObjUsrNode* files = tree->Files();
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(tree->ChildUsr(0), files);
  EXPECT_EQ(files->Caption(), "VXFFiles");
  EXPECT_EQ(files->VXObj(), nullptr);
  ASSERT_EQ(files->ChildNodeCount(), int(TVXFKeeper::Instance().Roots().size()));
  TVXObjUsrNode* node = tree->FindRootNode(first);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Caption(), "/data/first.vxf");
}

TEST_F(OpenFilesTreeTest, ANewRootAppearsAndAClosedOneDisappears) {
  TItem filesItem, rootItem, boxItem;  // outlive the nodes they are attached to
  auto tree = TVXObjUsrTree::CreateTree();
  TVXObjUsrNode* files = tree->Files();
  const int before = files->ChildNodeCount();
  files->AttachItem(filesItem);
  // Attaching an item tells it the node's state at once.
  EXPECT_EQ(filesItem.Children, before);

  auto root = std::make_unique<TVXFObj>();
  // Making a root adds its node under Files at once, and the attached item hears the new count.
  ASSERT_EQ(files->ChildNodeCount(), before + 1);
  EXPECT_EQ(filesItem.Children, before + 1);
  TVXObjUsrNode* node = tree->FindRootNode(*root);
  ASSERT_NE(node, nullptr);
  node->AttachItem(rootItem);
  root->SetFileName("/data/new.vxf");
  EXPECT_EQ(rootItem.Shown, "/data/new.vxf");

  // The node mirrors the root's records, captioned by their names.
  TVXObj* box = root->Add(TSTKID);
  box->SetName("Box 1");
  box->Add(TSTAID);
  // The node has one child, the box; the TSTA inside the box is a child of the box's node.
  ASSERT_EQ(node->ChildNodeCount(), 1);
  TVXObjUsrNode* boxNode = node->ChildNode(0);
  ASSERT_NE(boxNode, nullptr);
  EXPECT_EQ(boxNode->Caption(), "Box 1");
  EXPECT_EQ(boxNode->ChildNodeCount(), 1);
  boxNode->AttachItem(boxItem);
  box->SetName("Box 2");
  EXPECT_EQ(boxItem.Shown, "Box 2");

  // Destroying the root removes its node and the nodes of its records. Their items hear
  // NodeDestroyed, while the Files item only hears the new count.
  root.reset();
  EXPECT_EQ(files->ChildNodeCount(), before);
  EXPECT_EQ(filesItem.Children, before);
  EXPECT_TRUE(rootItem.Destroyed);
  EXPECT_TRUE(boxItem.Destroyed);
  EXPECT_FALSE(filesItem.Destroyed);
  EXPECT_FALSE(Logged("4030"));  // no record went with users still registered
}

// Each live tree gets a node for a new root, and a tree that has been destroyed is no longer told.
TEST_F(OpenFilesTreeTest, EveryLiveTreeIsTold) {
  auto one = TVXObjUsrTree::CreateTree();
  auto two = TVXObjUsrTree::CreateTree();
  TVXFObj root;
  EXPECT_NE(one->FindRootNode(root), nullptr);
  EXPECT_NE(two->FindRootNode(root), nullptr);
  two.reset();  // a tree that is gone is told nothing
  TVXFObj later;
  EXPECT_NE(one->FindRootNode(later), nullptr);
}

// A user made with CreateFor gets its record under a root of its own. That root is shown as
// "NONAME.TST", with the user's record as its only child. Releasing the user closes the root, and
// its node goes.
TEST_F(OpenFilesTreeTest, ARootUsersFileIsShownUntilTheUserGoes) {
  class TBox : public TVXObjUsr {
   public:
    TBox() { SetChildUsrClass(TVXObjUsrClass::Of<TBox>(0)); }
    TRecID ClassRecID() const override { return TSTKID; }
  };
  auto tree = TVXObjUsrTree::CreateTree();
  auto box = TVXObjUsr::CreateFor<TBox>("");
  TVXFObj* root = box->FileRoot();
  TVXObjUsrNode* node = tree->FindRootNode(*root);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Caption(), "NONAME.TST");
  ASSERT_EQ(node->ChildNodeCount(), 1);
  EXPECT_EQ(node->ChildNode(0)->VXObj(), box->VXObj());
  box->SetFileName("");  // nothing to write
  const int before = tree->Files()->ChildNodeCount();
  box.reset();
  EXPECT_EQ(tree->Files()->ChildNodeCount(), before - 1);
}

// A node made with its own caption and no record is kept, after the record nodes, when the root's
// node brings its children in line with the records.
TEST_F(OpenFilesTreeTest, ANodeWithACaptionOfItsOwnStaysWithoutRecord) {
  TVXFObj root;
  TVXObj* box = root.Add(TSTKID);
  auto tree = TVXObjUsrTree::CreateTree();
  TVXObjUsrNode* node = tree->FindRootNode(root);
  ASSERT_NE(node, nullptr);
  TVXObjUsrNode& fixed = TVXObjUsr::Create<TVXObjUsrNode>(*node, 0, nullptr, std::string("Pinned"));
  box->Add(TSTAID);  // a change of the root: the node synchronises
  ASSERT_EQ(node->ChildNodeCount(), 2);
  EXPECT_EQ(node->ChildNode(0)->VXObj(), box);
  EXPECT_EQ(node->ChildNode(1), &fixed);
  EXPECT_EQ(fixed.Caption(), "Pinned");
}

// Detaching an item the node never had logs a mismatch and leaves the attached item in place. An
// item detached properly is not told when the tree goes, and the tree's destruction adds no log
// line.
TEST_F(OpenFilesTreeTest, DetachingAnItemTheNodeDoesNotKnowIsLogged) {
  auto tree = TVXObjUsrTree::CreateTree();
  TItem attached, stranger;
  tree->Files()->AttachItem(attached);
  EXPECT_EQ(attached.Shown, "VXFFiles");
  tree->Files()->DetachItem(stranger);
  EXPECT_TRUE(Logged("ERR: TVXObjUsrNode.TreeNodeUnregister mismatch"));
  EXPECT_EQ(tree->Files()->ItemCount(), 1);
  tree->Files()->DetachItem(attached);
  EXPECT_EQ(tree->Files()->ItemCount(), 0);
  const size_t lines = Recorded.LogLines.size();
  tree.reset();
  EXPECT_FALSE(attached.Destroyed);  // detached items are not told
  EXPECT_EQ(Recorded.LogLines.size(), lines);
}

}  // namespace
}  // namespace elx::test
