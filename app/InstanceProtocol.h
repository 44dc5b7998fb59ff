#pragma once
// What a later start of the program says to the running one over the local socket: a request
// (open these files; or the numbered requests 8003 and 8004 with their text) and the answer; and
// where the socket lives.
//
// Frame: a 32-bit little-endian length N (at most kMaxInstanceFrame), then N bytes: the 32-bit
// request code, the 32-bit count of texts, and each text as a 32-bit length and its bytes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/localsock/PrivateFolder.h"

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
// The running program serves at most kMaxInstanceConnections later starts at a time, each with
// one request that must be complete within kInstanceRequestTimeoutMs; up to kMaxInstanceWaiting
// more wait their turn, and connections beyond those are closed at once.
inline constexpr int kMaxInstanceConnections = 4;
inline constexpr int kMaxInstanceWaiting = 8;
inline constexpr int kInstanceRequestTimeoutMs = 10000;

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
  // Failed because a frame announced more than kMaxInstanceFrame bytes.
  bool Oversized() const { return FOversized; }

 private:
  bool CheckLength();

  std::vector<uint8_t> FBuffer;
  bool FFailed = false;
  bool FOversized = false;
};

// One frame's payload; none when it is damaged (unknown code, a length beyond the end, bytes
// left over, too many texts).
std::optional<TInstanceRequest> DecodeInstancePayload(std::span<const uint8_t> payload);

// The path of the instance socket of the given name: a name with a "/" is a path of its own
// (made absolute against the current directory); any other name is a socket in the user's own
// runtime folder, "$XDG_RUNTIME_DIR/elutrix" when XDG_RUNTIME_DIR is set and not empty, else
// "/tmp/elutrix-<uid>".
std::string InstanceSocketPath(std::string_view name);

using TInstanceFolderError = TPrivateFolderError;
using TInstanceFolderCheck = TPrivateFolderCheck;

// Readies the folder of socketPath as the user's own (PreparePrivateFolder, "instance socket
// folder"). Only in such a folder can no other user put a socket of their own for this program to
// talk to.
TInstanceFolderCheck PrepareInstanceFolder(const std::string& socketPath);

}  // namespace elx
