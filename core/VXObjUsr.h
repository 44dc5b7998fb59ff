#pragma once
// Base of every object that observes a record.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/Notify.h"

namespace elx {

class TVXObj;
class TVXObjField;

class TVXObjBasicUsr {
 public:
  TVXObjBasicUsr() = default;
  virtual ~TVXObjBasicUsr();
  TVXObjBasicUsr(const TVXObjBasicUsr&) = delete;
  TVXObjBasicUsr& operator=(const TVXObjBasicUsr&) = delete;

  TVXObj* VXObj() const { return FVXObj; }
  bool Registered() const { return FRegistered; }
  // Unregisters from the old record, attaches and registers with the new one (null: none).
  virtual void SetVXObj(TVXObj* rec);
  // Called by the record for each notification; the result goes back to the sender.
  virtual intptr_t Notify(int code, TVXSender* sender);

  // Properties this observer publishes by name to scripts (as text). False when it has no
  // property of that name (or, when setting, the value was refused).
  virtual bool HasPublishedProp(std::string_view /*name*/) const { return false; }
  virtual bool GetPublishedProp(std::string_view /*name*/, std::string& /*value*/) const {
    return false;
  }
  virtual bool SetPublishedProp(std::string_view /*name*/, std::string_view /*value*/) {
    return false;
  }

  // Optional veto on deleting the record (7331): return false to refuse.
  std::function<bool(TVXObj&)> DeleteVeto;

 protected:
  virtual void VXObjChanged() {}
  virtual void VXObjSelectionChanged() {}
  virtual void VXObjValueSet() {}
  // The record is going away: the default detaches.
  virtual void VXObjDestroyed();
  virtual void ChildUsrDestroyed() {}
  virtual void MenuBuilt() {}
  virtual void BeforeMenu() {}
  virtual void BeforeDelete();
  virtual void ChildrenDeleted() {}
  virtual void ValuesSourceNeeded() {}
  virtual void RowDeleted() {}
  virtual intptr_t BeforeAdd() { return 0; }
  virtual void ChildAdded() {}
  virtual void Accepted() {}
  virtual void FieldEdited(TVXObjField&) {}
  virtual void FieldResolve(TVXObjField&) {}
  virtual void BeforeSaveAs() {}
  virtual void AutoNumberAssigned() {}
  virtual void EditedInBrowser() {}
  // Codes without a handler of their own; 0 unless overridden.
  virtual intptr_t OtherNotification(int code, TVXSender* sender) { return 0; }

 private:
  friend class TVXObj;
  TVXObj* FVXObj = nullptr;
  bool FRegistered = false;
};

}  // namespace elx
