#pragma once
// The edit form of one record: the generated editor of every record type, and the base of the
// forms made by hand for one type. Its controls edit the record's fields by name (field name +
// "Edit"); OK stores them into the record, Cancel loads them again.
#include <QDialog>

#include "core/Notify.h"
#include "core/VXObjUsr.h"

class QPushButton;

namespace elx {

class TRecordControls;

class TVXEditForm : public QDialog, public TVXObjBasicUsr, public TVXSender {
  Q_OBJECT

 public:
  // A form for `rec`; `generate` builds the rows of the record's type into it.
  TVXEditForm(TVXObj& rec, bool generate, QWidget* parent = nullptr);
  ~TVXEditForm() override;

  // Shown modally (exec) rather than as a child window.
  bool IsModal() const { return FModal; }
  void SetModal(bool on) { FModal = on; }
  TRecordControls& Controls() const { return *FControls; }

  // The three operations forms made by hand may extend.
  virtual void StoreControls(int mode);
  virtual void LoadControls(int mode);
  virtual void SetEdited(bool on);

  intptr_t Notify(int code, TVXSender* sender) override;

  // Runs the form's activation (also done each time the form becomes active).
  void Activated();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void VXObjDestroyed() override;

 private:
  void OkClicked();
  void CancelClicked();
  void ParamsClicked();
  void Release();
  void Detach();

  TRecordControls* FControls;
  bool FModal = false;
  bool FReleasing = false;
  bool FActivating = false;
  bool FWatchingSub = false;
};

}  // namespace elx
