/*
 * Adds each calibration record type to the registry, pairing its descriptor with a factory for its
 * object class.
 */
#include "records/Calibration.h"

#include "core/VXRegistry.h"

namespace elx {

void RegisterCalibrationRecordTypes() {
  RegisterRecordType(VXCDesc, MakeRecord<TVXCObj>);
  RegisterRecordType(UCPDesc, MakeRecord<TUCPObj>);
  RegisterRecordType(UCPRDesc, MakeRecord<TUCPRObj>);
  RegisterRecordType(UCPLDesc, MakeRecord<TUCPLObj>);
  RegisterRecordType(UCFDesc, MakeRecord<TUCFObj>);
  RegisterRecordType(UCFRDesc, MakeRecord<TUCFRObj>);
}

}  // namespace elx
