/*
 * Base observer of one record. SetVXObj registers it with the record, and the record's
 * notifications come back through Notify, which routes each code to a virtual handler that
 * subclasses override. Field codes arrive with a field as sender; every other code needs the
 * observed record itself as sender.
 */
#include "core/VXObjUsr.h"

#include "core/EVXObj.h"
#include "core/VXObj.h"
#include "core/VXObjFields.h"

namespace elx {

TVXObjBasicUsr::~TVXObjBasicUsr() {
  if (FRegistered && FVXObj) {
    // Exceptions from unregistering are swallowed because a destructor must not throw.
    try {
      FVXObj->UserUnregister(this);
    } catch (...) {
    }
  }
}

void TVXObjBasicUsr::SetVXObj(TVXObj* rec) {
  // The old record is always unregistered before a new one is registered, so this method leaves
  // the observer registered with at most one record.
  if (FRegistered && FVXObj) FVXObj->UserUnregister(this);
  FRegistered = false;
  FVXObj = rec;
  if (rec) {
    rec->UserRegister(this);
    FRegistered = true;
  }
}

void TVXObjBasicUsr::VXObjDestroyed() { SetVXObj(nullptr); }

void TVXObjBasicUsr::BeforeDelete() {
  // A refused veto throws, which stops the deletion.
  if (DeleteVeto && FVXObj && !DeleteVeto(*FVXObj)) throw EVXObjUsr(vxnBeforeDelete, "Can not delete");
}

intptr_t TVXObjBasicUsr::Notify(int code, TVXSender* sender) {
  if (code == vxnFieldEdited || code == vxnFieldResolve) {
    auto* f = dynamic_cast<TVXObjField*>(sender);
    // Fields of other records are ignored.
    if (!f || &f->Record() != FVXObj) return 0;
    if (code == vxnFieldEdited)
      FieldEdited(*f);
    else
      FieldResolve(*f);
    return 0;
  }
  if (sender != FVXObj || !FVXObj) return 0;
  switch (code) {
    case vxnChanged: VXObjChanged(); break;
    case vxnSelectionChanged: VXObjSelectionChanged(); break;
    case vxnValueSet: VXObjValueSet(); break;
    case vxnDestroyed: VXObjDestroyed(); break;
    case vxnMenuBuilt: MenuBuilt(); break;
    case vxnBeforeMenu: BeforeMenu(); break;
    case vxnBeforeDelete: BeforeDelete(); break;
    case vxnChildrenDeleted: ChildrenDeleted(); break;
    case vxnValuesSource: ValuesSourceNeeded(); break;
    case vxnRowDeleted: RowDeleted(); break;
    case vxnBeforeAdd: return BeforeAdd();
    case vxnAdded: ChildAdded(); break;
    case vxnAccepted: Accepted(); break;
    case vxnBeforeSaveAs: BeforeSaveAs(); break;
    case vxnAutoNumber: AutoNumberAssigned(); break;
    case vxnEditedInBrowser: EditedInBrowser(); break;
    default: return OtherNotification(code, sender);
  }
  return 0;
}

}  // namespace elx
