// Frames from another start of the program, cut into random pieces: the reader never reads past
// what it was given, and every request it accepts travels unchanged through its own encoding.
#include <cstdlib>

#include "app/InstanceProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace elx;
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 16;
  std::span<const uint8_t> in(data + 1, size - 1);
  TInstanceFrameReader reader;
  for (size_t i = 0; i < in.size(); i += piece) {
    if (!reader.Add(in.subspan(i, std::min(piece, in.size() - i)))) break;
    while (auto r = reader.Next()) {
      const std::vector<uint8_t> again = EncodeInstanceFrame(*r);
      TInstanceFrameReader check;
      check.Add(again);
      auto back = check.Next();
      if (!back || !(*back == *r)) std::abort();
    }
  }
  return 0;
}
