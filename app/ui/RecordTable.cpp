/*
 * Fills a QTableWidget from the children of a watched record and writes cell edits back into their
 * fields. SetContainer attaches the record and calls Reload, which rebuilds all rows and columns.
 * CellEdited and SyncSelection push changes back into the records. FLoading makes the change
 * notifications they cause (VXObjChanged), and the cellChanged signals raised by Reload's own
 * setItem calls, do nothing.
 */
#include "app/ui/RecordTable.h"

#include <QHeaderView>
#include <QMessageBox>

#include "app/ui/RecordText.h"
#include "core/Services.h"
#include "core/VXObj.h"
#include "core/VXObjFields.h"

namespace elx {

TRecordTable::TRecordTable(QWidget* parent) : QTableWidget(parent) {
  verticalHeader()->setVisible(false);
  horizontalHeader()->setStretchLastSection(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  connect(this, &QTableWidget::cellChanged, this, &TRecordTable::CellEdited);
  connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
    // Fires only when the row changes; moving between columns of one record emits nothing.
    if (row != previous) emit CurrentRecordChanged(RecordAt(row));
  });
  connect(this, &QTableWidget::itemSelectionChanged, this, &TRecordTable::SyncSelection);
}

// Detaches from the watched record so that no notification reaches a table being destroyed.
TRecordTable::~TRecordTable() { SetVXObj(nullptr); }

void TRecordTable::SetContainer(TVXObj* container, TRecID tag) {
  SetVXObj(container);
  FTag = tag;
  Reload();
}

TVXObj* TRecordTable::RecordAt(int row) const {
  return row >= 0 && row < int(FRows.size()) ? FRows[size_t(row)] : nullptr;
}

void TRecordTable::Reload() {
  FLoading = true;
  // Taken before clear() so that the same record is current again afterwards, even if it moved,
  // for example from row 3 to row 1.
  TVXObj* current = CurrentRecord();
  clear();
  FRows.clear();
  FColumns.clear();
  setRowCount(0);
  setColumnCount(0);
  TVXObj* container = VXObj();
  if (!container) {
    FLoading = false;
    return;
  }
  TRecID tag = FTag;
  // Tag 0 takes the first child's tag. With children tagged A, B, A, the table shows both A
  // children and skips B.
  if (tag == 0 && container->Count() > 0) tag = container->Child(0)->RecID();
  for (int i = 0; i < container->Count(); ++i)
    if (container->Child(i)->RecID() == tag) FRows.push_back(container->Child(i));
  // The columns come from the first row's browse fields. With no matching children there are zero
  // columns and zero rows.
  if (!FRows.empty()) FColumns = FRows.front()->Desc().BrowseFields();
  setColumnCount(int(FColumns.size()));
  QStringList headers;
  for (const TVXObjFldDesc* d : FColumns) headers << FromRecordText(d->Caption());
  setHorizontalHeaderLabels(headers);
  setRowCount(int(FRows.size()));
  const bool userMode = Services().Settings.UserMode;
  for (size_t r = 0; r < FRows.size(); ++r) {
    TVXObj* rec = FRows[r];
    for (size_t c = 0; c < FColumns.size(); ++c) {
      TVXObjField* f = rec->Fields().Find(FColumns[c]->Name());
      auto* item = new QTableWidgetItem(f ? FromRecordText(f->GetText()) : QString());
      // A cell is editable only if the field exists and the record is not read-only. In user mode
      // the column also needs foEdit, and read-only or file columns are never editable.
      const bool editable = f && !rec->HasFlags(rfReadOnly) && (!userMode || FColumns[c]->HasOption(foEdit)) &&
                            !FColumns[c]->HasOption(foReadOnly) && !FColumns[c]->HasOption(foFile);
      if (!editable) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      setItem(int(r), int(c), item);
    }
    if (rec == current) setCurrentCell(int(r), 0);
  }
  resizeColumnsToContents();
  FLoading = false;
}

void TRecordTable::CellEdited(int row, int column) {
  if (FLoading) return;
  TVXObj* rec = RecordAt(row);
  if (!rec || column < 0 || column >= int(FColumns.size())) return;
  TVXObjField* f = rec->Fields().Find(FColumns[size_t(column)]->Name());
  if (!f) return;
  // The edit's own change notification must not rebuild the table under the edited cell.
  FLoading = true;
  try {
    f->SetText(ToRecordText(item(row, column)->text()));
    if (TVXObj* owner = rec->Owner()) owner->UsersNotify(vxnEditedInBrowser, rec);
  } catch (const std::exception& e) {
    // The field keeps its value; the cell shows it again.
    Ask(TPromptKind::Error, e.what());
  }
  // Always rewritten from the field, so the cell shows what was stored: a rejected edit reverts,
  // and a character the code page lacks shows as "?".
  item(row, column)->setText(FromRecordText(f->GetText()));
  FLoading = false;
}

void TRecordTable::SyncSelection() {
  if (FLoading) return;
  QList<int> rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows << i.row();
  // The table itself caused the change: no reload, which would lose the selection.
  FLoading = true;
  try {
    // Every row's flag is written, not only those whose selection changed.
    for (size_t r = 0; r < FRows.size(); ++r) FRows[r]->SetFlag(rfSelected, rows.contains(int(r)));
  } catch (...) {
    // Resets the flag before rethrowing; otherwise every later notification and edit would be
    // ignored.
    FLoading = false;
    throw;
  }
  FLoading = false;
}

void TRecordTable::VXObjChanged() {
  // Changes this table caused itself are ignored; all others rebuild it.
  if (!FLoading) Reload();
}

void TRecordTable::VXObjDestroyed() {
  TVXObjBasicUsr::VXObjDestroyed();
  // Cleared first so that Reload does not look up records in the destroyed container; with the
  // container gone, Reload leaves an empty table.
  FRows.clear();
  Reload();
}

}  // namespace elx
