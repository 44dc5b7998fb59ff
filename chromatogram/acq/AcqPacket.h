#pragma once
// One block of detector data as the acquisition queues it: 32 values from one source, or a
// start event. Network messages and serial frames are both turned into these.
#include <array>
#include <cstdint>

namespace elx {

enum class TAcqPacketKind : uint8_t { StartEvent = 78, Data = 79 };

inline constexpr int kAcqPacketValues = 32;

struct TAcqPacket {
  uint8_t Source = 0;  // network address of the sending detector
  uint8_t Kind = uint8_t(TAcqPacketKind::Data);
  std::array<float, kAcqPacketValues> Values{};
  // Values in use: all 32, except in the last packet of values a detector sent before a start
  // event (the event cuts the packets, so that a run begins with the first value after it).
  uint8_t Count = kAcqPacketValues;
  bool NetLayout = false;  // from the network (values from byte 8) rather than a serial frame (byte 7)
  uint32_t LastTick = 0;   // ms: the packet was completed (last value or byte)
  uint32_t FirstTick = 0;  // ms: its first value or byte arrived
};

}  // namespace elx
