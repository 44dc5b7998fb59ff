#include "records/Chromatogram.h"

#include "core/VXRegistry.h"

namespace elx {

void RegisterChromatogramRecordTypes() {
  RegisterRecordType(VXADesc, MakeRecord<TVXAObj>);
  RegisterRecordType(VXADDesc, MakeRecord<TVXADObj>);
  RegisterRecordType(VXAFDesc, MakeRecord<TVXAFObj>);
  RegisterRecordType(VXVDesc, MakeRecord<TVXVObj>);
  RegisterRecordType(VXVLDesc, MakeRecord<TVXVLObj>);
}

}  // namespace elx
