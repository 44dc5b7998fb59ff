/*
 * Encodes instance requests as length-prefixed little-endian frames and decodes them again.
 * TInstanceFrameReader buffers bytes as they arrive and rejects an oversized announced length as
 * soon as its four bytes are present. Next decodes one complete frame, removes it from the buffer
 * and checks the length of the following frame. Once the reader has failed it stays failed. The
 * file also works out the socket path from a name and readies its folder.
 */
#include "app/InstanceProtocol.h"

#include <unistd.h>

#include <cstdlib>

namespace elx {

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  // Low byte first: 0x01020304 is written as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The span advances only on success; with fewer than four bytes it is left unchanged.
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
  // Any value outside the three enumerators is unknown.
  return false;
}

}  // namespace

std::vector<uint8_t> EncodeInstanceFrame(const TInstanceRequest& request) {
  std::vector<uint8_t> payload;
  PutU32(payload, uint32_t(request.Code));
  // OpenFiles with the one text "ab" gives a 14-byte payload (code 4, count 4, length 4, text 2),
  // so the frame is 18 bytes long.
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
  // The code is checked before the count is read, and more than kMaxInstanceTexts texts is
  // refused.
  if (!GetU32(payload, code) || !KnownCode(code) || !GetU32(payload, count) || count > kMaxInstanceTexts)
    return std::nullopt;
  TInstanceRequest r{TInstanceRequestCode(code), {}};
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t len = 0;
    // A text length beyond the remaining bytes rejects the whole payload.
    if (!GetU32(payload, len) || len > payload.size()) return std::nullopt;
    r.Texts.emplace_back(reinterpret_cast<const char*>(payload.data()), len);
    payload = payload.subspan(len);
  }
  // Bytes left after the last text make the payload damaged.
  if (!payload.empty()) return std::nullopt;
  return r;
}

bool TInstanceFrameReader::Add(std::span<const uint8_t> bytes) {
  // After a failure, further bytes are ignored.
  if (FFailed) return false;
  FBuffer.insert(FBuffer.end(), bytes.begin(), bytes.end());
  return CheckLength();
}

bool TInstanceFrameReader::CheckLength() {
  // A frame announced longer than allowed is refused before it is waited for.
  std::span<const uint8_t> head(FBuffer);
  uint32_t n = 0;
  // With fewer than four bytes buffered, nothing is decided yet.
  if (GetU32(head, n) && n > kMaxInstanceFrame) FFailed = FOversized = true;
  return !FFailed;
}

std::optional<TInstanceRequest> TInstanceFrameReader::Next() {
  if (FFailed) return std::nullopt;
  std::span<const uint8_t> in(FBuffer);
  uint32_t n = 0;
  // An incomplete frame is not a failure; the caller waits for more bytes.
  if (!GetU32(in, n) || in.size() < n) return std::nullopt;
  std::optional<TInstanceRequest> r = DecodeInstancePayload(in.first(n));
  if (!r) {
    FFailed = true;
    return std::nullopt;
  }
  // Removes the four-byte length field and the payload.
  FBuffer.erase(FBuffer.begin(), FBuffer.begin() + std::ptrdiff_t(4 + n));
  CheckLength();  // the next frame's length may already be here
  return r;
}

std::string InstanceSocketPath(std::string_view name) {
  if (name.find('/') != std::string_view::npos) {
    if (name.front() == '/') return std::string(name);
    // getcwd with a null buffer allocates the string, which is released with free. If it fails,
    // the relative name is returned as given.
    char* cwd = ::getcwd(nullptr, 0);
    std::string path = cwd ? std::string(cwd) + "/" + std::string(name) : std::string(name);
    std::free(cwd);
    return path;
  }
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    folder = std::string(runtime) + "/elutrix";
  else
    folder = "/tmp/elutrix-" + std::to_string(::getuid());
  return folder + "/" + std::string(name);
}

TInstanceFolderCheck PrepareInstanceFolder(const std::string& socketPath) {
  return PreparePrivateFolder(socketPath, "instance socket folder");
}

}  // namespace elx
