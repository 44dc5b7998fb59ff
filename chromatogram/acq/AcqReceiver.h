#pragma once
// Receives detector data from the network: a driver handle of its own that takes the data
// messages (command 79) of the listed detectors and the start events (command 78) of any
// device, and assembles the data values of each detector into packets of 32. A start event
// cuts the packets being assembled.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "chromatogram/acq/AcqPacket.h"

namespace elx {

class TVXDriver;

class TAcqReceiver {
 public:
  TAcqReceiver();
  ~TAcqReceiver();
  TAcqReceiver(const TAcqReceiver&) = delete;
  TAcqReceiver& operator=(const TAcqReceiver&) = delete;

  // The addresses of a list separated by blanks, commas or semicolons; words that are no
  // number count as 0.
  static std::vector<int32_t> ParseAddrList(const std::string& list);

  // Opens a driver handle and announces the messages wanted. False when the driver cannot be
  // had ("VXDriver.Create failed." in the log) or an address is 0 ("vx_lcabs RcvInit - Zero
  // detector addr"); then nothing stays open.
  bool Open(const std::string& addrList);
  bool IsOpen() const { return FDriver != nullptr; }
  // Takes every pending message into packets; `now` is the tick (ms) that stamps them.
  void Poll(uint32_t now);
  // The values of the packets being assembled go out as short packets (fewer than 32 values,
  // completed at `now`); the next value of each detector starts a new packet.
  void CutPackets(uint32_t now);
  // The tick of the last completed packet (the start of the next one).
  void SetClock(uint32_t tick) { FClock = tick; }
  // The oldest queued packet; false when none.
  bool Read(TAcqPacket& out);
  size_t Queued() const { return FQueue.size(); }
  void Close();

 private:
  std::unique_ptr<TVXDriver> FDriver;
  std::deque<TAcqPacket> FQueue;
  // Packets being assembled, one per sending detector: the values of one detector run on
  // across its messages, and two detectors never share a packet.
  struct TAssembly {
    TAcqPacket Packet;
    int Slot = 0;
  };
  std::vector<TAssembly> FAssembly;
  TAssembly& AssemblyOf(int32_t source);
  uint32_t FClock = 0;
};

}  // namespace elx
