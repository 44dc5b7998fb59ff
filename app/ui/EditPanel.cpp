/*
 * Edits one record in place inside a plain widget, using the same generated rows as the edit form.
 * SetRecord attaches the record and rebuilds the rows. Rebuild installs the Enter key filter,
 * connects browse handlers, loads the controls, and wires OK to store and Cancel to reload.
 */
#include "app/ui/EditPanel.h"

#include <QPushButton>

#include "app/ui/EditControls.h"
#include "core/VXObj.h"

namespace elx {

TVXObjEditPanel::TVXObjEditPanel(QWidget* parent) : QWidget(parent), FControls(new TRecordControls(this)) {
  setObjectName(QStringLiteral("EditPanel"));
}

TVXObjEditPanel::~TVXObjEditPanel() { SetVXObj(nullptr); }

void TVXObjEditPanel::SetRecord(TVXObj* rec) {
  SetVXObj(rec);
  FControls->SetRecord(rec);
  Rebuild();
}

void TVXObjEditPanel::Rebuild() {
  FControls->Build(false);
  // The filter is installed on the children that Build has just created, so this has to run after
  // every rebuild.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  FControls->ConnectBrowseHandlers();
  LoadControls(lmFull);
  FControls->FindButtons();
  if (QPushButton* ok = FControls->OkButton()) {
    connect(ok, &QPushButton::clicked, this, [this] {
      StoreControls(lmFull);
      SetEdited(false);
    });
  }
  if (QPushButton* cancel = FControls->CancelButton())
    connect(cancel, &QPushButton::clicked, this, [this] { LoadControls(lmFull); });
}

void TVXObjEditPanel::StoreControls(int mode) { FControls->Store(mode); }
void TVXObjEditPanel::LoadControls(int mode) { FControls->Load(mode); }
void TVXObjEditPanel::SetEdited(bool on) { FControls->SetEdited(on); }

bool TVXObjEditPanel::eventFilter(QObject* watched, QEvent* e) {
  if (FControls->ClickOkOnEnter(e)) return true;
  return QWidget::eventFilter(watched, e);
}

void TVXObjEditPanel::VXObjDestroyed() {
  TVXObjBasicUsr::VXObjDestroyed();
  // When the record is destroyed, the rows are cleared down to empty layouts.
  FControls->SetRecord(nullptr);
  FControls->Build(false);
}

intptr_t TVXObjEditPanel::Notify(int code, TVXSender* sender) {
  if (sender == VXObj() && VXObj()) {
    if (code == vxnChanged) {
      if (!FControls->Edited()) LoadControls(lmFull);
      return 0;
    }
    if (code == vxnIsEditorOpen) {
      // The panel and its top window are raised, and the answer 1 reports that an editor is open.
      raise();
      if (QWidget* top = window()) top->raise();
      return 1;
    }
  }
  return TVXObjBasicUsr::Notify(code, sender);
}

}  // namespace elx
