#pragma once
// What a later start of the program says to the running one over the local socket: a request
// (open these files; or the numbered requests 8003 and 8004 with their text) and the answer.
//
// Frame: a 32-bit little-endian length N (at most kMaxInstanceFrame), then N bytes: the 32-bit
// request code, the 32-bit count of texts, and each text as a 32-bit length and its bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace elx {

enum class TInstanceRequestCode : uint32_t {
  OpenFiles = 1,          // open each text as a document, in order
  ChromatogramPicture = 8003,  // the picture of a channel's running chromatogram
  PipeCommand = 8004,     // a command line of the command pipe
};

struct TInstanceRequest {
  TInstanceRequestCode Code = TInstanceRequestCode::OpenFiles;
  std::vector<std::string> Texts;
  bool operator==(const TInstanceRequest&) const = default;
};

inline constexpr size_t kMaxInstanceFrame = 1 << 20;
inline constexpr size_t kMaxInstanceTexts = 4096;

// The frame of a request (an answer is a request of the same code with one text).
std::vector<uint8_t> EncodeInstanceFrame(const TInstanceRequest& request);

// Reading frames from a byte stream that arrives in pieces.
class TInstanceFrameReader {
 public:
  // Adds received bytes; false when they cannot be a frame (then the connection is dropped).
  bool Add(std::span<const uint8_t> bytes);
  // The next complete request, if one has arrived.
  std::optional<TInstanceRequest> Next();
  bool Failed() const { return FFailed; }

 private:
  std::vector<uint8_t> FBuffer;
  bool FFailed = false;
};

// One frame's payload; none when it is damaged (unknown code, a length beyond the end, bytes
// left over, too many texts).
std::optional<TInstanceRequest> DecodeInstancePayload(std::span<const uint8_t> payload);

}  // namespace elx
