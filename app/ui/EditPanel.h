#pragma once
// A panel that edits one record in place, with the rows of the generated editor: OK stores,
// Cancel loads again.
#include <QWidget>

#include "core/VXObjUsr.h"

namespace elx {

class TRecordControls;

class TVXObjEditPanel : public QWidget, public TVXObjBasicUsr {
  Q_OBJECT

 public:
  explicit TVXObjEditPanel(QWidget* parent = nullptr);
  ~TVXObjEditPanel() override;

  // Edits `rec` (null: nothing); the rows are built again for its type.
  void SetRecord(TVXObj* rec);
  TVXObj* Record() const { return VXObj(); }
  TRecordControls& Controls() const { return *FControls; }

  void StoreControls(int mode);
  void LoadControls(int mode);
  void SetEdited(bool on);

  intptr_t Notify(int code, TVXSender* sender) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void VXObjDestroyed() override;

 private:
  void Rebuild();

  TRecordControls* FControls;
};

}  // namespace elx
