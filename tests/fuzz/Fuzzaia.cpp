// AIA files from memory: whatever the bytes, reading fails in order or gives no more values than
// the bytes could hold.
#include <cstdint>
#include <cstdlib>

#include "records/foreign/AiaFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    elx::TAiaChromatogram c = elx::ReadAiaBytes(std::span<const uint8_t>(data, size), "fuzz.cdf");
    if (c.Values.size() > size) std::abort();
  } catch (const elx::EForeignFormat&) {
    // damaged input: an orderly failure is all that is asked
  }
  return 0;
}
