#include "app/InstanceProtocol.h"

namespace elx {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

bool GetU32(std::span<const uint8_t>& in, uint32_t& v) {
  if (in.size() < 4) return false;
  v = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
  in = in.subspan(4);
  return true;
}

bool KnownCode(uint32_t c) {
  switch (TInstanceRequestCode(c)) {
    case TInstanceRequestCode::OpenFiles:
    case TInstanceRequestCode::ChromatogramPicture:
    case TInstanceRequestCode::PipeCommand: return true;
  }
  return false;
}

}  // namespace

std::vector<uint8_t> EncodeInstanceFrame(const TInstanceRequest& request) {
  std::vector<uint8_t> payload;
  PutU32(payload, uint32_t(request.Code));
  PutU32(payload, uint32_t(request.Texts.size()));
  for (const std::string& t : request.Texts) {
    PutU32(payload, uint32_t(t.size()));
    payload.insert(payload.end(), t.begin(), t.end());
  }
  std::vector<uint8_t> frame;
  PutU32(frame, uint32_t(payload.size()));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

std::optional<TInstanceRequest> DecodeInstancePayload(std::span<const uint8_t> payload) {
  uint32_t code = 0, count = 0;
  if (!GetU32(payload, code) || !KnownCode(code) || !GetU32(payload, count) || count > kMaxInstanceTexts)
    return std::nullopt;
  TInstanceRequest r{TInstanceRequestCode(code), {}};
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t len = 0;
    if (!GetU32(payload, len) || len > payload.size()) return std::nullopt;
    r.Texts.emplace_back(reinterpret_cast<const char*>(payload.data()), len);
    payload = payload.subspan(len);
  }
  if (!payload.empty()) return std::nullopt;
  return r;
}

bool TInstanceFrameReader::Add(std::span<const uint8_t> bytes) {
  if (FFailed) return false;
  FBuffer.insert(FBuffer.end(), bytes.begin(), bytes.end());
  // A frame announced longer than allowed is refused before it is waited for.
  std::span<const uint8_t> head(FBuffer);
  uint32_t n = 0;
  if (GetU32(head, n) && n > kMaxInstanceFrame) FFailed = true;
  return !FFailed;
}

std::optional<TInstanceRequest> TInstanceFrameReader::Next() {
  if (FFailed) return std::nullopt;
  std::span<const uint8_t> in(FBuffer);
  uint32_t n = 0;
  if (!GetU32(in, n) || in.size() < n) return std::nullopt;
  std::optional<TInstanceRequest> r = DecodeInstancePayload(in.first(n));
  if (!r) {
    FFailed = true;
    return std::nullopt;
  }
  FBuffer.erase(FBuffer.begin(), FBuffer.begin() + std::ptrdiff_t(4 + n));
  // The next frame's length may already be here.
  uint32_t next = 0;
  std::span<const uint8_t> head(FBuffer);
  if (GetU32(head, next) && next > kMaxInstanceFrame) FFailed = true;
  return r;
}

}  // namespace elx
