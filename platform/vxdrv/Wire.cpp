/*
 * Turns wire requests and answers into little-endian frames and back, and serves one decoded
 * request on a driver core handle. Encoding refuses an oversized payload by returning an empty
 * frame. Decoding checks sizes first and then the rules of each kind, and puts a reason in why.
 * VXServeFrame chains DecodeRequest, VXServeRequest and EncodeAnswer, so even a damaged frame gets
 * an answer frame.
 */
#include "platform/vxdrv/Wire.h"

#include <algorithm>
#include <cerrno>

#include "platform/vxdrv/DriverCore.h"

namespace elx::vxdrv {

namespace {

// Appends v lowest byte first; e.g. 0x0A0B0C0D gives 0D 0C 0B 0A.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

// Reads four bytes at p as little-endian; the caller must make sure four bytes are there.
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

template <class T>
std::optional<T> Damaged(std::string* why, const char* reason) {
  if (why) *why = reason;
  return std::nullopt;
}

}  // namespace

std::vector<uint8_t> EncodeRequest(const TVXWireRequest& request) {
  // An empty result marks failure; a valid request frame is never empty because its header alone
  // is 8 bytes.
  if (request.Payload.size() > kVXWireMaxPayload) return {};
  std::vector<uint8_t> frame;
  frame.reserve(kVXWireRequestHeaderSize + request.Payload.size());
  PutU32(frame, static_cast<uint32_t>(request.Kind));
  PutU32(frame, request.Argument);
  frame.insert(frame.end(), request.Payload.begin(), request.Payload.end());
  return frame;
}

std::vector<uint8_t> EncodeAnswer(const TVXWireAnswer& answer) {
  if (answer.Payload.size() > kVXWireMaxPayload) return {};
  std::vector<uint8_t> frame;
  frame.reserve(kVXWireAnswerHeaderSize + answer.Payload.size());
  PutU32(frame, static_cast<uint32_t>(answer.Error));
  frame.insert(frame.end(), answer.Payload.begin(), answer.Payload.end());
  return frame;
}

std::optional<TVXWireRequest> DecodeRequest(std::span<const uint8_t> frame, std::string* why) {
  if (frame.size() < kVXWireRequestHeaderSize) return Damaged<TVXWireRequest>(why, "request shorter than its header");
  // The subtraction cannot wrap after the check above; e.g. a frame of 8 + kVXWireMaxPayload + 1
  // bytes fails here.
  if (frame.size() - kVXWireRequestHeaderSize > kVXWireMaxPayload)
    return Damaged<TVXWireRequest>(why, "request payload too long");
  TVXWireRequest r;
  // The kind is kept as a raw number until the switch accepts it, so no enum value outside
  // TVXWireKind is ever made.
  const uint32_t kind = GetU32(frame.data());
  r.Argument = GetU32(frame.data() + 4);
  const auto payload = frame.subspan(kVXWireRequestHeaderSize);
  switch (kind) {
    case static_cast<uint32_t>(TVXWireKind::IoControl):
      break;
    case static_cast<uint32_t>(TVXWireKind::Write):
    case static_cast<uint32_t>(TVXWireKind::Control):
      if (r.Argument != 0) return Damaged<TVXWireRequest>(why, "argument of a write or control request not 0");
      break;
    case static_cast<uint32_t>(TVXWireKind::Session):
      if (!payload.empty()) return Damaged<TVXWireRequest>(why, "session request with a payload");
      break;
    case static_cast<uint32_t>(TVXWireKind::Read):
      if (!payload.empty()) return Damaged<TVXWireRequest>(why, "read request with a payload");
      // An oversized count is clamped, not refused: e.g. 100000 becomes kVXWireMaxPayload.
      if (r.Argument > kVXWireMaxPayload) r.Argument = static_cast<uint32_t>(kVXWireMaxPayload);
      break;
    default:
      return Damaged<TVXWireRequest>(why, "unknown request kind");
  }
  r.Kind = static_cast<TVXWireKind>(kind);
  r.Payload.assign(payload.begin(), payload.end());
  return r;
}

std::optional<TVXWireAnswer> DecodeAnswer(std::span<const uint8_t> frame, std::string* why) {
  if (frame.size() < kVXWireAnswerHeaderSize) return Damaged<TVXWireAnswer>(why, "answer shorter than its header");
  if (frame.size() - kVXWireAnswerHeaderSize > kVXWireMaxPayload)
    return Damaged<TVXWireAnswer>(why, "answer payload too long");
  TVXWireAnswer a;
  a.Error = static_cast<int32_t>(GetU32(frame.data()));
  // The error arrives as u32; any value with the top bit set turns negative here and is refused.
  if (a.Error < 0) return Damaged<TVXWireAnswer>(why, "negative error number");
  const auto payload = frame.subspan(kVXWireAnswerHeaderSize);
  // A success may carry an empty payload; only a failure must carry none.
  if (a.Error != 0 && !payload.empty()) return Damaged<TVXWireAnswer>(why, "failed answer with a payload");
  a.Payload.assign(payload.begin(), payload.end());
  return a;
}

TVXWireAnswer VXServeRequest(TVXDriverCore& core, int handle, const TVXWireRequest& request,
                             const std::function<std::string(std::string_view)>& onControl) {
  TVXWireAnswer a;
  switch (request.Kind) {
    case TVXWireKind::IoControl:
      // The client checked its output buffer against the operation's output size.
      a.Error = core.IoControl(handle, request.Argument, request.Payload, a.Payload);
      break;
    case TVXWireKind::Write: {
      std::size_t written = 0;
      a.Error = core.Write(handle, request.Payload, written);
      // Only a successful write reports its count, as a 4-byte little-endian payload.
      if (a.Error == 0) PutU32(a.Payload, static_cast<uint32_t>(written));
      break;
    }
    case TVXWireKind::Read:
      // Clamped again because a request handed straight to VXServeRequest need not have passed
      // DecodeRequest.
      a.Error = core.Read(handle, std::min<std::size_t>(request.Argument, kVXWireMaxPayload), a.Payload);
      break;
    case TVXWireKind::Control:
      if (!onControl) {
        a.Error = ENOTSUP;
        break;
      }
      try {
        const std::string text = onControl(
            std::string_view(reinterpret_cast<const char*>(request.Payload.data()), request.Payload.size()));
        // The text is cut, not refused, so an over-long answer still arrives as its first
        // kVXWireMaxPayload bytes.
        a.Payload.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(
                                                          std::min(text.size(), kVXWireMaxPayload)));
      } catch (...) {
        // An exception of any type from the callback becomes EIO and does not leave this function.
        a.Error = EIO;
      }
      break;
    case TVXWireKind::Session:
      a.Error = ENOTSUP;
      break;
  }
  // Keeps the rule that DecodeAnswer checks: a failure has no payload, and an over-long successful
  // payload, e.g. an IoControl output of kVXWireMaxPayload + 1 bytes, becomes EMSGSIZE.
  if (a.Error != 0 || a.Payload.size() > kVXWireMaxPayload) {
    if (a.Error == 0) a.Error = EMSGSIZE;
    a.Payload.clear();
  }
  return a;
}

std::vector<uint8_t> VXServeFrame(TVXDriverCore& core, int handle, std::span<const uint8_t> frame,
                                  const std::function<std::string(std::string_view)>& onControl,
                                  std::string* why) {
  const std::optional<TVXWireRequest> request = DecodeRequest(frame, why);
  // The reason stays in why for the caller; the peer only sees EPROTO.
  if (!request) return EncodeAnswer({EPROTO, {}});
  return EncodeAnswer(VXServeRequest(core, handle, *request, onControl));
}

}  // namespace elx::vxdrv
