#pragma once
// The tree of open files in a window: the tree view on the left, the edit panel of the selected
// record beside it and a table of that record's children filling the rest.
#include <QTreeWidget>
#include <QWidget>
#include <memory>

class QSplitter;

namespace elx {

class TVXObj;
class TVXObjUsrNode;
class TVXObjUsrTree;
class TVXObjEditPanel;
class TRecordTable;

// Shows a node and everything below it; items follow the nodes as records come and go.
class TVXObjUsrTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TVXObjUsrTreeView(QWidget* parent = nullptr);
  ~TVXObjUsrTreeView() override;
  // The node shown at the top (null: nothing).
  void SetNode(TVXObjUsrNode* node);
  // The record of the selected item's node, or null.
  TVXObj* SelectedRecord() const;
  // The item showing the node, or null.
  QTreeWidgetItem* ItemOf(const TVXObjUsrNode* node) const;

 signals:
  void RecordSelected(TVXObj* rec);
};

class TVXObjUsrTreeForm : public QWidget {
  Q_OBJECT

 public:
  explicit TVXObjUsrTreeForm(QWidget* parent = nullptr);
  ~TVXObjUsrTreeForm() override;
  // Takes over the tree (a previous one is freed) and shows its files node.
  void SetTree(std::unique_ptr<TVXObjUsrTree> tree);
  TVXObjUsrTree* Tree() const { return FTree.get(); }
  TVXObjUsrTreeView* View() const { return FView; }
  TVXObjEditPanel* Panel() const { return FPanel; }
  TRecordTable* Table() const { return FTable; }

 private:
  void Select(TVXObj* rec);

  QSplitter* FSplitter;
  TVXObjUsrTreeView* FView;
  TVXObjEditPanel* FPanel;
  TRecordTable* FTable;
  std::unique_ptr<TVXObjUsrTree> FTree;
};

}  // namespace elx
