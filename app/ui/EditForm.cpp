/*
 * Hosts one record's editor either as a modal dialog or inside an MDI sub-window, and ties the
 * record's state and notifications to the form's life. The constructor marks the record
 * osInEditForm, and Detach clears that mark and the record link. Activated runs on show and each
 * time the form or its sub-window becomes active: it reconnects browse handlers, reloads unedited
 * controls and rewires OK, Cancel and Parameters. OK and Cancel behave differently for modal and
 * non-modal forms, and Release is how the form ends itself.
 */
#include "app/ui/EditForm.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include "app/ui/EditControls.h"
#include "core/DocumentOps.h"
#include "core/DocumentWindows.h"
#include "core/FlagGuard.h"
#include "core/Services.h"
#include "core/VXObj.h"

namespace elx {

TVXEditForm::TVXEditForm(TVXObj& rec, bool generate, QWidget* parent)
    : QDialog(parent), FControls(new TRecordControls(this)) {
  SetVXObj(&rec);
  rec.SetState(osInEditForm, true);
  FControls->SetRecord(&rec);
  if (generate) FControls->Build(true);
  // Key presses reach the form before its controls: Enter anywhere acts as OK.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

TVXEditForm::~TVXEditForm() { Detach(); }

// The state is cleared only while a record is still attached, so repeated calls change nothing
// more.
void TVXEditForm::Detach() {
  if (TVXObj* rec = VXObj()) {
    rec->SetState(osInEditForm, false);
    SetVXObj(nullptr);
  }
  FControls->SetRecord(nullptr);
}

void TVXEditForm::StoreControls(int mode) { FControls->Store(mode); }
void TVXEditForm::LoadControls(int mode) { FControls->Load(mode); }
void TVXEditForm::SetEdited(bool on) { FControls->SetEdited(on); }

void TVXEditForm::Activated() {
  // FActivating prevents a nested call while an activation is running.
  if (FActivating || !VXObj()) return;
  TFlagGuard guard(FActivating);
  FControls->ConnectBrowseHandlers();
  // Input the operator has not yet stored is kept when the form comes back to front.
  if (!FControls->Edited()) LoadControls(lmFull);
  FControls->FindButtons();
  if (QPushButton* ok = FControls->OkButton()) {
    // Earlier connections to this form are dropped first, so repeated activations never connect a
    // click twice.
    disconnect(ok, nullptr, this, nullptr);
    connect(ok, &QPushButton::clicked, this, &TVXEditForm::OkClicked);
    ok->setDefault(true);
  }
  if (QPushButton* cancel = FControls->CancelButton()) {
    disconnect(cancel, nullptr, this, nullptr);
    connect(cancel, &QPushButton::clicked, this, &TVXEditForm::CancelClicked);
  }
  if (QPushButton* params = FControls->ParamsButton()) {
    disconnect(params, nullptr, this, nullptr);
    connect(params, &QPushButton::clicked, this, &TVXEditForm::ParamsClicked);
  }
}

void TVXEditForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Inside the main window the sub-window, not the form, becomes active.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && !FWatchingSub) {
    FWatchingSub = true;
    connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
      if ((now & Qt::WindowActive) && !(before & Qt::WindowActive)) Activated();
    });
  }
  Activated();
}

bool TVXEditForm::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) Activated();
  return QDialog::event(e);
}

bool TVXEditForm::eventFilter(QObject* watched, QEvent* e) {
  if (FControls->ClickOkOnEnter(e)) return true;
  return QDialog::eventFilter(watched, e);
}

void TVXEditForm::OkClicked() {
  TVXObj* rec = VXObj();
  // With no record left, the form just closes.
  if (!rec) {
    Release();
    return;
  }
  // Non-modal: store, let go of the record and close.
  if (!FModal) {
    StoreControls(lmFull);
    Detach();
    Release();
    return;
  }
  // Modal: the close query decides.
  if (!rec->ValidateEdit()) return;
  // If the main window answers vxnEditFormOK with a non-zero value, the modal form stays open and
  // nothing is stored.
  if (IDocumentWindows* w = Services().Windows; w && w->MainNotify(vxnEditFormOK, this) != 0) return;
  StoreControls(lmFull);
  accept();
}

void TVXEditForm::CancelClicked() {
  if (FModal) {
    reject();
    return;
  }
  TVXObj* rec = VXObj();
  if (rec) {
    LoadControls(lmFull);
    // A new record that was never accepted goes away with its editor.
    if (rec->HasState(osNew)) {
      Detach();
      if (TVXObj* owner = rec->Owner()) {
        const int i = owner->IndexOf(rec);
        // The record is taken out of its owner and released with reset.
        if (i >= 0) owner->Extract(i).reset();
      }
    }
  }
  Release();
}

void TVXEditForm::ParamsClicked() {
  TVXObj* rec = VXObj();
  if (!rec) return;
  // The controls are stored first so the parameter browser sees the current input.
  StoreControls(lmFull);
  Browse(*rec);
}

void TVXEditForm::Release() {
  // FReleasing makes the release steps run at most once per form.
  if (FReleasing) return;
  FReleasing = true;
  if (FModal) {
    // A modal form ends as accepted only when accept already set that result; anything else ends
    // as rejected.
    done(result() == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected);
    return;
  }
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    // Closing the sub-window then deletes it along with the form.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->close();
  } else {
    close();
  }
}

void TVXEditForm::closeEvent(QCloseEvent* e) {
  QDialog::closeEvent(e);
  // The record is detached only when the close was not refused.
  if (e->isAccepted()) Detach();
}

void TVXEditForm::VXObjDestroyed() {
  Detach();
  Release();
}

intptr_t TVXEditForm::Notify(int code, TVXSender* sender) {
  // Only notifications from the edited record are handled here. vxnChanged reloads the controls
  // unless they hold unstored input, and vxnIsEditorOpen brings the editor forward and answers 1.
  if (sender == VXObj() && VXObj()) {
    if (code == vxnChanged) {
      if (!FControls->Edited()) LoadControls(lmFull);
      return 0;
    }
    if (code == vxnIsEditorOpen) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        sub->showNormal();
        sub->raise();
        if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
      } else {
        raise();
        activateWindow();
      }
      return 1;
    }
  }
  return TVXObjBasicUsr::Notify(code, sender);
}

}  // namespace elx
