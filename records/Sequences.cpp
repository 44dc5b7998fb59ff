/*
 * Registers the twenty-one record types of Sequences.h, pairing each descriptor with a maker for
 * its class. Also defines the sample row's constructor, the one member of those classes not
 * written inline.
 */
#include "records/Sequences.h"

#include "core/Services.h"

#include "core/VXObjFields.h"
#include "core/VXRegistry.h"

namespace elx {

// Reached once, through the one-time block in RegisterRecordTypes.
void RegisterSequenceRecordTypes() {
  RegisterRecordType(VXSQDesc, MakeRecord<TVXSQObj>);
  RegisterRecordType(VXSRDesc, MakeRecord<TVXSRObj>);
  RegisterRecordType(USPDesc, MakeRecord<TUSPObj>);
  RegisterRecordType(USPTDesc, MakeRecord<TUSPTObj>);
  RegisterRecordType(USPEDesc, MakeRecord<TUSPEObj>);
  RegisterRecordType(USPDDesc, MakeRecord<TUSPDObj>);
  RegisterRecordType(UPODesc, MakeRecord<TUPOObj>);
  RegisterRecordType(UPRSDesc, MakeRecord<TUPRSObj>);
  RegisterRecordType(UPRGDesc, MakeRecord<TUPRGObj>);
  RegisterRecordType(UPSSDesc, MakeRecord<TUPSSObj>);
  RegisterRecordType(UPSTDesc, MakeRecord<TUPSTObj>);
  RegisterRecordType(UPEPDesc, MakeRecord<TUPEPObj>);
  RegisterRecordType(UPESDesc, MakeRecord<TUPESObj>);
  RegisterRecordType(UPEXDesc, MakeRecord<TUPEXObj>);
  RegisterRecordType(UPAPDesc, MakeRecord<TUPAPObj>);
  RegisterRecordType(UPASDesc, MakeRecord<TUPASObj>);
  RegisterRecordType(UPAVDesc, MakeRecord<TUPAVObj>);
  RegisterRecordType(UPACDesc, MakeRecord<TUPACObj>);
  RegisterRecordType(AAADesc, MakeRecord<TAAAObj>);
  RegisterRecordType(AAPGDesc, MakeRecord<TAAPGObj>);
  RegisterRecordType(AAPLDesc, MakeRecord<TAAPLObj>);
}



TVXSRObj::TVXSRObj() : TVXObj(VXSRDesc) {
  const auto& clock = Services().Now;
  // With no clock installed, the constructor returns at once, leaving DateTime and the modified
  // state as TVXObj set them.
  if (!clock) return;
  uint32_t stamp = 0;
  try {
    stamp = DaysToDosDateTime(clock());
  } catch (const EConvertError&) {
    // A date that a file date cannot hold (before 1980 or after 2107) leaves the row undated.
  }
  // A date that cannot be converted stores 0. int32_t keeps the stamp's bits, so a stamp with its
  // top bit set reads back as negative.
  Set(*this, DateTime, int32_t(stamp));
  SetModified(false);  // a new record, not a change
}

}  // namespace elx
