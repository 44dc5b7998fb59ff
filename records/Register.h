#pragma once

namespace elx {

// Makes every record type of the system known to the registry; later calls do nothing.
void RegisterRecordTypes();

}  // namespace elx
