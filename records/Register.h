#pragma once

namespace elx {

// Makes every record type of the system known to the registry; call once at start-up.
void RegisterRecordTypes();

}  // namespace elx
