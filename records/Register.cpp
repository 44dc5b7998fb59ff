#include "records/Register.h"

#include "records/Calibration.h"
#include "records/Chromatogram.h"
#include "records/Devices.h"
#include "records/Foreign.h"
#include "records/Sequences.h"

namespace elx {

void RegisterRecordTypes() {
  // Runs once; every later call only finds it done.
  static const bool registered = [] {
    RegisterChromatogramRecordTypes();
    RegisterDeviceRecordTypes();
    RegisterSequenceRecordTypes();
    RegisterCalibrationRecordTypes();
    RegisterForeignRecordTypes();
    return true;
  }();
  (void)registered;
}

}  // namespace elx
