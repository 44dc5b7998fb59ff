/*
 * Hands VXEDesc and a TVXEObj maker to the record registry.
 */
#include "records/Foreign.h"

#include "core/VXRegistry.h"

namespace elx {

void RegisterForeignRecordTypes() {
  RegisterRecordType(VXEDesc, MakeRecord<TVXEObj>);
}

}  // namespace elx
