#pragma once
// What crosses the boundary to the network driver: the 24-byte message header, the flag bits
// the system sets or tests, and the I/O control codes of the driver's operations.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace elx {

// Message header: six signed 32-bit little-endian integers.
struct TVXMsgInfo {
  int32_t DestAddr = 0;  // destination address (0 = broadcast / any)
  int32_t SrcAddr = 0;   // source address
  int32_t Command = 0;   // command (service) number
  int32_t Flags = 0;     // message flags (kVXFlag...)
  int32_t Length = 0;    // length of the message's data in bytes
  int32_t Stamp = 0;     // unique message number assigned by the driver

  bool operator==(const TVXMsgInfo&) const = default;
};
inline constexpr std::size_t kVXMsgInfoSize = 24;
static_assert(sizeof(TVXMsgInfo) == kVXMsgInfoSize);

// The header in its 24-byte little-endian form.
inline void EncodeMsgInfo(const TVXMsgInfo& info, uint8_t* out) {
  const int32_t fields[6] = {info.DestAddr, info.SrcAddr, info.Command,
                             info.Flags,    info.Length,  info.Stamp};
  for (int i = 0; i < 6; ++i) {
    const uint32_t v = static_cast<uint32_t>(fields[i]);
    for (int b = 0; b < 4; ++b) out[i * 4 + b] = static_cast<uint8_t>(v >> (8 * b));
  }
}
inline TVXMsgInfo DecodeMsgInfo(const uint8_t* in) {
  int32_t fields[6];
  for (int i = 0; i < 6; ++i) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(in[i * 4 + b]) << (8 * b);
    fields[i] = static_cast<int32_t>(v);
  }
  return {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
}

// Flag bits. The driver passes every other bit through untouched.
enum : int32_t {
  kVXFlagAckRequested = 0x0001,  // deliver with acknowledgement: a failure comes back as a notice
  kVXFlagProbe = 0x0002,         // identification and probe requests (with 0x0020)
  kVXFlagNoAck = 0x0020,         // deliver without acknowledgement: an absent device stays silent
  kVXFlagTail = 0x0400,          // a received message carries a tail (the reply of a query)
  kVXFlagFailed = 0x0800,        // a received message could not be delivered
  kVXFlagCreated = 0x2000,       // set on every message made by MessageCreate
  kVXFlagTailRequest = 0x2100,   // flags of the tail that turns a message into a query
};

// Operation numbers n of the driver; the control code is (0xA000 << 16) | ((0xA00 + n) << 2).
enum class TVXDrvOp : uint32_t {
  MessageCreate = 17,
  MessageTailCreate = 18,
  MessageClose = 19,
  MessageOpen = 20,
  MessageTailOpen = 21,
  FilterAdd = 22,
  MessageAbort = 23,
  MessageAvailable = 25,
};
constexpr uint32_t VXControlCode(TVXDrvOp op) {
  return (0xA000u << 16) | ((0xA00u + static_cast<uint32_t>(op)) << 2);
}
static_assert(VXControlCode(TVXDrvOp::MessageCreate) == 0xA0002844u);
static_assert(VXControlCode(TVXDrvOp::MessageAvailable) == 0xA0002864u);

// The largest data part of one message (the driver's "Buffer Size"); longer writes fail.
inline constexpr std::size_t kVXMaxMessageData = 0x4000;

}  // namespace elx
