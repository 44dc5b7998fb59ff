/*
 * Makes every record type of records/Chromatogram.h known to the registry: each RegisterRecordType
 * call pairs a descriptor with MakeRecord for the class built from it, seventeen calls in all.
 */
#include "records/Chromatogram.h"

#include "core/VXRegistry.h"

namespace elx {

// A new record type in the header stays unregistered until it gets a line here, paired with the
// descriptor that its class constructor passes to TVXObj.
void RegisterChromatogramRecordTypes() {
  RegisterRecordType(VXADesc, MakeRecord<TVXAObj>);
  RegisterRecordType(VXADDesc, MakeRecord<TVXADObj>);
  RegisterRecordType(VXAFDesc, MakeRecord<TVXAFObj>);
  RegisterRecordType(UDVSDesc, MakeRecord<TUDVSObj>);
  RegisterRecordType(UDVRDesc, MakeRecord<TUDVRObj>);
  RegisterRecordType(VXVDesc, MakeRecord<TVXVObj>);
  RegisterRecordType(VXVLDesc, MakeRecord<TVXVLObj>);
  RegisterRecordType(VXVODesc, MakeRecord<TVXVOObj>);
  RegisterRecordType(VXMDesc, MakeRecord<TVXMObj>);
  RegisterRecordType(VXBDesc, MakeRecord<TVXBObj>);
  RegisterRecordType(VXBRDesc, MakeRecord<TVXBRObj>);
  RegisterRecordType(VXBDDesc, MakeRecord<TVXBDObj>);
  RegisterRecordType(VXMFDesc, MakeRecord<TVXMFObj>);
  RegisterRecordType(VXPDesc, MakeRecord<TVXPObj>);
  RegisterRecordType(VXPRDesc, MakeRecord<TVXPRObj>);
  RegisterRecordType(VXXDesc, MakeRecord<TVXXObj>);
  RegisterRecordType(VXXRDesc, MakeRecord<TVXXRObj>);
}

}  // namespace elx
