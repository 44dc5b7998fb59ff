#pragma once
// Receives detector data from the network: a driver handle of its own that takes the data
// messages (command 79) of the listed detectors and the start events (command 78) of any
// device, and assembles the data values of each detector into packets of 32. A start event
// cuts the packets being assembled. When the driver stops under it, the receiver tries on
// later polls to reconnect its handle (which announces its messages again) and tells its
// acquisition once (TakeDriverLoss); the values being assembled then are dropped.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "chromatogram/acq/AcqPacket.h"
#include "net/DriverRecovery.h"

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
  // Takes every pending message into packets; `now` is the tick (ms) that stamps them. While
  // the driver is away it only tries, now and then, to reconnect.
  void Poll(uint32_t now);
  // The driver stopped under the receiver (its handle waits to reconnect).
  bool DriverLost() const { return FLost; }
  // True once for every stop of the driver since the last call.
  bool TakeDriverLoss();
  // What ended the connection at the last stop.
  const std::string& LossCause() const { return FLossCause; }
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
  void PollMessages(uint32_t now);
  void Lose(const EVXDriverLost& failure);
  bool Reconnect();
  uint32_t FClock = 0;
  bool FLost = false;      // the handle waits for the driver
  bool FLossNews = false;  // a stop not yet taken by TakeDriverLoss
  TVXRetryDelay FRetry;
  std::string FLossCause;
};

}  // namespace elx
