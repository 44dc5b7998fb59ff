#pragma once
// A read-only stream over bytes owned elsewhere (a file image, a buffer): the foreign readers
// read files whole and parse them in place.
#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>

#include "core/VXStream.h"

namespace elx {

class TVXSpanStream : public TVXStream {
 public:
  explicit TVXSpanStream(std::span<const uint8_t> bytes) : FBytes(bytes) {}
  size_t Read(void* buf, size_t n) override {
    if (FPos >= FBytes.size()) return 0;
    n = std::min<size_t>(n, size_t(FBytes.size() - FPos));
    if (n) std::memcpy(buf, FBytes.data() + FPos, n);
    FPos += n;
    return n;
  }
  void Write(const void*, size_t) override { throw std::logic_error("read-only stream"); }
  void Seek(uint64_t pos) override { FPos = pos; }
  uint64_t Position() const override { return FPos; }
  uint64_t Size() const override { return FBytes.size(); }
  void SetSize(uint64_t) override { throw std::logic_error("read-only stream"); }
  std::span<const uint8_t> Bytes() const { return FBytes; }

 private:
  std::span<const uint8_t> FBytes;
  uint64_t FPos = 0;
};

}  // namespace elx
