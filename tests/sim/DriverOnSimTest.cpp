// The driver handle on the simulated network in one process, on the virtual clock: waits for
// the network cost no real time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Services.h"
#include "net/VXDriver.h"
#include "sim/InProcessNet.h"

namespace elx::sim::test {
namespace {

// Identification queries to addresses 1 to 20, as a detection run makes them: the built-in
// instrument answers at 3, 4 and 5; each of the 17 silent addresses costs the query timeout of
// virtual time and nothing else.
TEST(DriverOnSimulatedNetwork, AProbeOfTwentyAddressesRunsOnVirtualTime) {
  TInProcessNet net;
  TVXServices s;
  s.Ticks = [&net] { return net.Ticks(); };
  s.ProcessEvents = [&net] { net.ProcessEvents(); };
  s.DeviceFiles = &net.DeviceFiles();
  TScopedServices services(s);

  auto shared = std::make_unique<TVXDriver>();
  auto probe = shared->Clone();
  const int64_t start = net.Now();
  std::vector<std::string> lines;
  for (int addr = 1; addr <= 20; ++addr) {
    std::vector<uint8_t> reply;
    std::size_t n = 0;
    if (probe->QuerySendWait(addr, 0xF0, 0x22, {}, reply, n) < 0) continue;
    lines.push_back(std::to_string(addr) + " " + std::string(reply.begin(), reply.begin() + long(n)));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"3 KDU 120 UV detector", "4 KPU 7120 gradient pump",
                                             "5 KSU 20 autosampler"}));
  // 17 timeouts of 1000 ms (each ends 1 ms past its deadline) and three replies of 5 ms.
  EXPECT_EQ(net.Now() - start, 17 * 1001 + 3 * 5);
  // The data the detector streams meanwhile went to no handle: none announced it.
  EXPECT_FALSE(shared->MessageAvailable());
  EXPECT_FALSE(probe->MessageAvailable());
}

}  // namespace
}  // namespace elx::sim::test
