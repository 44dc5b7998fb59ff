// Request frames from an untrusted client through the daemon's decoding and the driver core,
// mixed with what a network sends back.
//
// Input: records of [u8 what][u16 length, little-endian][length bytes]. what % 4: 0 and 1 a
// request frame on handle 0 or 1; 2 a network event (reply, failure or unsolicited message);
// 3 closes handle (what >> 2) & 1 and opens a new one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vxdrv/DriverCore.h"
#include "platform/vxdrv/Wire.h"

namespace {

using namespace elx;
using namespace elx::vxdrv;

class TNetwork : public IVXNetwork {
 public:
  void SetSink(IVXNetworkSink* sink) override { Sink = sink; }
  void Transmit(const TVXNetMessage& message, bool query) override {
    if (message.Info.Stamp <= 0) std::abort();
    if (Stamps.size() < 64) Stamps.push_back(message.Info.Stamp);
    // Some devices answer at once, from inside the driver's call.
    if (query && !message.Data.empty() && (message.Data[0] & 1)) Sink->Reply(message.Info.Stamp, 3, message.Data);
  }
  IVXNetworkSink* Sink = nullptr;
  std::vector<int32_t> Stamps;
};

int32_t I32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void NetworkEvent(TNetwork& net, const uint8_t* d, std::size_t n) {
  if (n < 2 || !net.Sink) return;
  const int32_t stamp = net.Stamps.empty() ? (n >= 6 ? I32(d + 2) : d[1]) : net.Stamps[d[1] % net.Stamps.size()];
  switch (d[0] % 3) {
    case 0:
      net.Sink->Reply(stamp, d[1], {d + 2, n - 2});
      break;
    case 1:
      net.Sink->Failed(stamp);
      break;
    default: {
      TVXNetMessage m;
      if (n >= 2 + kVXMsgInfoSize) {
        m.Info = DecodeMsgInfo(d + 2);
        m.Data.assign(d + 2 + kVXMsgInfoSize, d + n);
      }
      net.Sink->Receive(m);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TNetwork net;
  TVXDriverCore core(&net, {.MaxMessageData = 256, .MaxQueued = 32, .MaxPending = 16});
  int handles[2] = {core.Open(), core.Open()};
  auto control = [](std::string_view text) { return std::string(text); };

  std::size_t pos = 0;
  while (pos + 3 <= size) {
    const uint8_t what = data[pos];
    const std::size_t length = std::min<std::size_t>(data[pos + 1] | data[pos + 2] << 8, size - pos - 3);
    const uint8_t* record = data + pos + 3;
    pos += 3 + length;
    switch (what % 4) {
      case 0:
      case 1: {
        const std::vector<uint8_t> answer = VXServeFrame(core, handles[what % 2], {record, length}, control);
        const auto decoded = DecodeAnswer(answer);
        if (!decoded) std::abort();  // the daemon never sends what its clients reject
        break;
      }
      case 2:
        NetworkEvent(net, record, length);
        break;
      default: {
        int& h = handles[(what >> 2) & 1];
        core.Close(h);
        h = core.Open();
      }
    }
  }
  if (core.Pending() > 16 || core.Queued(handles[0]) > 32 || core.Queued(handles[1]) > 32) std::abort();
  return 0;
}
