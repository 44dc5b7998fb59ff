/*
 * Registers every record type declared in Devices.h with a factory for its class, and makes the
 * device property record notify its users when the value requested by the PC is stored.
 */
#include "records/Devices.h"

#include "core/VXObjFields.h"
#include "core/VXRegistry.h"

namespace elx {

// Pairs each descriptor with a factory for its class. There are 19 lines here, one for each class
// in Devices.h. A type added there needs its own line here as well.
void RegisterDeviceRecordTypes() {
  RegisterRecordType(VXIDesc, MakeRecord<TVXIObj>);
  RegisterRecordType(UDLSDesc, MakeRecord<TUDLSObj>);
  RegisterRecordType(UDLRDesc, MakeRecord<TUDLRObj>);
  RegisterRecordType(VXDDesc, MakeRecord<TVXDObj>);
  RegisterRecordType(VXDRDesc, MakeRecord<TVXDRObj>);
  RegisterRecordType(VXDPDesc, MakeRecord<TVXDPObj>);
  RegisterRecordType(VXLDesc, MakeRecord<TVXLObj>);
  RegisterRecordType(VXNDesc, MakeRecord<TVXNObj>);
  RegisterRecordType(VXNDDesc, MakeRecord<TVXNDObj>);
  RegisterRecordType(VXODesc, MakeRecord<TVXOObj>);
  RegisterRecordType(VXORDesc, MakeRecord<TVXORObj>);
  RegisterRecordType(VXOFDesc, MakeRecord<TVXOFObj>);
  RegisterRecordType(VXTDesc, MakeRecord<TVXTObj>);
  RegisterRecordType(VXTEDesc, MakeRecord<TVXTEObj>);
  RegisterRecordType(VXUDesc, MakeRecord<TVXUObj>);
  RegisterRecordType(VXURDesc, MakeRecord<TVXURObj>);
  RegisterRecordType(UDIRDesc, MakeRecord<TUDIRObj>);
  RegisterRecordType(LNGDesc, MakeRecord<TLNGObj>);
  RegisterRecordType(LNGTDesc, MakeRecord<TLNGTObj>);
}

// Only the ValueInPC index raises vxnValueSet. Stores into ValueInDevice or any other field notify
// no users here.
void TVXDPObj::FieldStored(const TVXObjFldDesc& f) {
  if (f.Index() == ValueInPC.Index) UsersNotify(vxnValueSet, this);
}

}  // namespace elx
