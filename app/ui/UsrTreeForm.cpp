/*
 * Shows a tree of nodes in a QTreeWidget beside an edit panel and a child-record table in one
 * splitter. Each TNodeItem registers with its node: on a change it syncs its caption and children,
 * and when its node is destroyed it deletes itself. A change of current item emits RecordSelected,
 * which the form passes to the panel and the table. Shutdown and SetTree clear the panel, the
 * table and the view before the tree is freed.
 */
#include "app/ui/UsrTreeForm.h"

#include <QHeaderView>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/ui/EditPanel.h"
#include "app/ui/RecordTable.h"
#include "app/ui/RecordText.h"
#include "core/OpenFilesTree.h"

namespace elx {

namespace {

// One tree item per node; it rebuilds its children when its node changes.
class TNodeItem : public QTreeWidgetItem, public ITreeItem {
 public:
  explicit TNodeItem(TVXObjUsrNode& node) : FNode(&node) { node.AttachItem(*this); }
  ~TNodeItem() override {
    // FNode is null after NodeDestroyed; the item then has nothing to detach from.
    if (FNode) FNode->DetachItem(*this);
  }
  TVXObjUsrNode* Node() const { return FNode; }

  void NodeChanged(TVXObjUsrNode& node) override {
    setText(0, FromRecordText(node.Caption()));
    // Children in the nodes' order; items of nodes that went away are gone already.
    std::vector<TVXObjUsrNode*> nodes;
    for (int i = 0; i < node.ChildNodeCount(); ++i)
      if (TVXObjUsrNode* c = node.ChildNode(i)) nodes.push_back(c);
    // Removes items whose node is no longer a child. Going backwards keeps the indices of the
    // items still to be checked valid after takeChild.
    for (int i = childCount() - 1; i >= 0; --i) {
      auto* item = static_cast<TNodeItem*>(child(i));
      if (std::find(nodes.begin(), nodes.end(), item->Node()) == nodes.end()) delete takeChild(i);
    }
    // Moves or creates an item so that position i holds node i. For items [B, A] and nodes [A, B],
    // A moves from 1 to 0, then B is found at 1 and stays.
    for (size_t i = 0; i < nodes.size(); ++i) {
      int at = -1;
      for (int k = 0; k < childCount(); ++k)
        if (static_cast<TNodeItem*>(child(k))->Node() == nodes[i]) at = k;
      if (at == int(i)) continue;
      if (at >= 0) {
        insertChild(int(i), takeChild(at));
      } else {
        // A new item attaches to its node in its constructor.
        auto* item = new TNodeItem(*nodes[i]);
        insertChild(int(i), item);
      }
    }
  }

  void NodeDestroyed(TVXObjUsrNode&) override {
    FNode = nullptr;
    // Clearing FNode first keeps the destructor from detaching from a node that is going away.
    // Deleting the item removes it from its parent, and its children go with it.
    delete this;
  }

 private:
  TVXObjUsrNode* FNode;
};

}  // namespace

TVXObjUsrTreeView::TVXObjUsrTreeView(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("TreeView"));
  setHeaderHidden(true);
  setColumnCount(1);
  connect(this, &QTreeWidget::currentItemChanged, this, [this] { emit RecordSelected(SelectedRecord()); });
}

// Deletes every item here, so each one detaches from its node.
TVXObjUsrTreeView::~TVXObjUsrTreeView() { clear(); }

void TVXObjUsrTreeView::SetNode(TVXObjUsrNode* node) {
  // Old items are deleted first, which detaches them from their nodes.
  clear();
  if (!node) return;
  auto* item = new TNodeItem(*node);
  addTopLevelItem(item);
  item->setExpanded(true);
}

TVXObj* TVXObjUsrTreeView::SelectedRecord() const {
  // The cast holds because every item this view creates is a TNodeItem.
  auto* item = static_cast<TNodeItem*>(currentItem());
  return item && item->Node() ? item->Node()->VXObj() : nullptr;
}

QTreeWidgetItem* TVXObjUsrTreeView::ItemOf(const TVXObjUsrNode* node) const {
  // Visits every item depth-first. The iterator takes a non-const tree, hence the const_cast.
  for (QTreeWidgetItemIterator it(const_cast<TVXObjUsrTreeView*>(this)); *it; ++it)
    if (static_cast<TNodeItem*>(*it)->Node() == node) return *it;
  return nullptr;
}

TVXObjUsrTreeForm::TVXObjUsrTreeForm(QWidget* parent)
    : QWidget(parent), FSplitter(new QSplitter(this)), FView(new TVXObjUsrTreeView), FPanel(new TVXObjEditPanel),
      FTable(new TRecordTable) {
  setWindowTitle(tr("Open files"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FSplitter);
  auto* scroll = new QScrollArea;
  scroll->setWidget(FPanel);
  scroll->setWidgetResizable(true);
  FSplitter->addWidget(FView);
  FSplitter->addWidget(scroll);
  FSplitter->addWidget(FTable);
  // Only the table grows when the form is resized.
  FSplitter->setStretchFactor(2, 1);
  FSplitter->setSizes({200, 200, 400});
  FTable->setObjectName(QStringLiteral("ChildTable"));
  connect(FView, &TVXObjUsrTreeView::RecordSelected, this, &TVXObjUsrTreeForm::Select);
  resize(820, 420);
}

TVXObjUsrTreeForm::~TVXObjUsrTreeForm() {
  // Panel, table and items let go of the records and nodes before the tree that owns them is
  // freed.
  FPanel->SetRecord(nullptr);
  FTable->SetContainer(nullptr);
  FView->SetNode(nullptr);
  FTree.reset();
}

void TVXObjUsrTreeForm::SetTree(std::unique_ptr<TVXObjUsrTree> tree) {
  // The old tree's records leave the panel and the table, and its items detach, before the
  // unique_ptr frees it.
  Select(nullptr);
  FView->SetNode(nullptr);
  FTree = std::move(tree);
  if (FTree) FView->SetNode(FTree->Files());
}

void TVXObjUsrTreeForm::Select(TVXObj* rec) {
  FPanel->SetRecord(rec);
  FTable->SetContainer(rec);
}


}  // namespace elx
