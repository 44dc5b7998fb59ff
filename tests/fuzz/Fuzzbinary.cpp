/*
 * Runs the shared round trip on each input, in the binary form.
 */
#include "tests/fuzz/FuzzRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return elx::fuzz::RoundTrip(data, size, false);
}
