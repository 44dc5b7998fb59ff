#pragma once
// A table of the children of one record: one row per child, one column per browse field of the
// children's type. Editable fields are edited in place; the table follows the record's changes.
#include <QTableWidget>

#include "core/RecID.h"
#include "core/VXObjUsr.h"

namespace elx {

class TVXObj;
class TVXObjFldDesc;

class TRecordTable : public QTableWidget, public TVXObjBasicUsr {
  Q_OBJECT

 public:
  explicit TRecordTable(QWidget* parent = nullptr);
  ~TRecordTable() override;

  // Shows the children of `container` of the tag (0: the first child's tag); null shows nothing.
  void SetContainer(TVXObj* container, TRecID tag = 0);
  TVXObj* Container() const { return VXObj(); }
  // The record of a row (null when out of range) and of the current row.
  TVXObj* RecordAt(int row) const;
  TVXObj* CurrentRecord() const { return RecordAt(currentRow()); }
  // Marks the children of the selected rows selected (record flag) and the others not.
  void SyncSelection();
  void Reload();

 signals:
  void CurrentRecordChanged(TVXObj* rec);

 protected:
  void VXObjChanged() override;
  void VXObjDestroyed() override;

 private:
  void CellEdited(int row, int column);

  TRecID FTag = 0;
  std::vector<const TVXObjFldDesc*> FColumns;
  std::vector<TVXObj*> FRows;
  bool FLoading = false;
};

}  // namespace elx
