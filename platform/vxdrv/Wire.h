#pragma once
// Frames between a client and the driver daemon over an AF_UNIX SOCK_SEQPACKET socket: one
// request frame per device-file call, one answer frame for each, in order.
//
//   request = u32 kind, u32 argument, payload
//     IoControl: argument = control code, payload = input buffer
//     Write:     argument = 0,            payload = the data
//     Read:      argument = byte count,   payload empty
//     Control:   argument = 0,            payload = a control text for the daemon
//     Session:   argument = session,      payload empty: this connection belongs to the
//                program's session (its other connections of that number); see below
//   answer  = i32 errno (0 = success), payload
//     IoControl: the output buffer; Write: u32 count written; Read: the bytes read;
//     Control: the daemon's answer text; Session: nothing. A failed call carries no payload.
//
// The daemon groups the connections of one process into one client of the driver (they share
// the answers of the devices to each other's messages). A process that plays several programs
// (tests) gives each of them a session number: connections of one process and session number
// form one client, session 0 being the process's connections that named none.
//
// All integers little-endian. Frames come from another process: decoding checks every size and
// rejects what does not fit; payloads are at most kVXWireMaxPayload bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vxdrv/VXMsgInfo.h"

namespace elx::vxdrv {

class TVXDriverCore;

enum class TVXWireKind : uint32_t { IoControl = 1, Write = 2, Read = 3, Control = 4, Session = 5 };

inline constexpr std::size_t kVXWireMaxPayload = kVXMaxMessageData + 64;
inline constexpr std::size_t kVXWireRequestHeaderSize = 8;
inline constexpr std::size_t kVXWireAnswerHeaderSize = 4;
// The largest frame either way (a receive buffer of this size holds every valid frame).
inline constexpr std::size_t kVXWireMaxFrame = kVXWireMaxPayload + kVXWireRequestHeaderSize;

struct TVXWireRequest {
  TVXWireKind Kind = TVXWireKind::IoControl;
  uint32_t Argument = 0;
  std::vector<uint8_t> Payload;
  bool operator==(const TVXWireRequest&) const = default;
};

struct TVXWireAnswer {
  int32_t Error = 0;
  std::vector<uint8_t> Payload;
  bool operator==(const TVXWireAnswer&) const = default;
};

// Encoding fails (empty result) only for a payload longer than kVXWireMaxPayload.
std::vector<uint8_t> EncodeRequest(const TVXWireRequest& request);
std::vector<uint8_t> EncodeAnswer(const TVXWireAnswer& answer);

// Decoding: nothing for a damaged frame, with the reason in why (when given). A request is
// damaged when it is shorter than its header, has an unknown kind, a payload over the limit,
// a non-zero argument for Write or Control, or a payload for Read or Session; a Read count above
// kVXWireMaxPayload is clamped to it. An answer is damaged when it is shorter than its header,
// has a payload over the limit, a negative errno, or a payload with an errno.
std::optional<TVXWireRequest> DecodeRequest(std::span<const uint8_t> frame, std::string* why = nullptr);
std::optional<TVXWireAnswer> DecodeAnswer(std::span<const uint8_t> frame, std::string* why = nullptr);

// The daemon's side of one request: runs it on the core's handle and gives the answer. Control
// requests go to onControl (empty: ENOTSUP; an exception from it: EIO); its answer is cut to
// kVXWireMaxPayload bytes. Session requests are the server's (here: ENOTSUP).
TVXWireAnswer VXServeRequest(TVXDriverCore& core, int handle, const TVXWireRequest& request,
                             const std::function<std::string(std::string_view)>& onControl);

// A whole frame in, a whole answer frame out: a damaged request is answered with EPROTO.
std::vector<uint8_t> VXServeFrame(TVXDriverCore& core, int handle, std::span<const uint8_t> frame,
                                  const std::function<std::string(std::string_view)>& onControl,
                                  std::string* why = nullptr);

}  // namespace elx::vxdrv
