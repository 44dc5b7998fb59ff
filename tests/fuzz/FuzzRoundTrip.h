#pragma once
// Shared body of the record file fuzzers: whatever the input, loading fails in an orderly way
// or gives a tree that saves, loads back and saves again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <vector>

#include "core/VXFObj.h"
#include "records/Register.h"

namespace elx::fuzz {

inline std::vector<uint8_t> Save(TVXFObj& root, bool text) {
  TVXMemoryStream ms;
  root.ComputeRecLen(true);
  root.SaveToStream(ms, text ? soText : 0);
  return ms.Buffer();
}

inline int RoundTrip(const uint8_t* data, size_t size, bool text) {
  static bool registered = (RegisterRecordTypes(), true);
  (void)registered;
  std::vector<uint8_t> first;
  {
    TVXFObj root;
    try {
      root.LoadFromBytes(std::span<const uint8_t>(data, size), text);
    } catch (const std::exception&) {
      return 0;  // damaged input: an orderly failure is all that is asked
    }
    first = Save(root, text);
  }
  TVXFObj again;
  try {
    again.LoadFromBytes(first, text);
  } catch (const std::exception&) {
    std::abort();  // what we wrote ourselves must read back
  }
  if (Save(again, text) != first) std::abort();
  return 0;
}

}  // namespace elx::fuzz
