#include "records/Register.h"

#include "records/Chromatogram.h"

namespace elx {

void RegisterRecordTypes() { RegisterChromatogramRecordTypes(); }

}  // namespace elx
