// The driver handle when its driver stops under it: the quiet failure, and Reconnect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "net/DriverRecovery.h"
#include "net/VXDriver.h"
#include "tests/net/FakeNetwork.h"

namespace elx::test {
namespace {

// The (source, command) of every message waiting on the handle.
std::vector<std::pair<int, int>> Drain(TVXDriver& d) {
  // Each waiting message is opened and offered to the registered filters first. Only those no
  // filter handled are recorded, and each is closed before the next MessageAvailable.
  std::vector<std::pair<int, int>> seen;
  while (d.MessageAvailable()) {
    d.MessageOpen();
    const TVXMsgInfo info = d.CurrentMsgInfo();
    if (!d.DispatchToFilters()) seen.emplace_back(info.SrcAddr, info.Command);
    d.MessageClose();
  }
  return seen;
}

TEST(DriverReconnect, ALostConnectionFailsQuietlyAndReconnectBringsBackWhatTheHandleAnnounced) {
  TNetBench bench;
  // Built with no network; it is given the bench network and started only later, so the first
  // Reconnect tries find no driver.
  vxdrv::TVXDriverCore restarted(nullptr);  // the driver that comes back (outlives the handle)
  TVXDriver d;
  d.FilterAdd(5, 79);  // announced directly
  int marks = 0;
  TVXDrvFilter filter;  // and through a registered filter
  filter.SetSrcAddr(6);
  filter.SetCommand(78);
  filter.SetOnMessage([&](TVXDrvFilter&, TVXDriver&, const TVXMsgInfo&, bool& handled) {
    ++marks;
    handled = true;
  });
  d.AddDrvFilter(filter);

  // Stopping the device files cuts the driver away under the open handle; Lost() reports it at
  // once, and the next call throws.
  bench.Files.Stop();
  EXPECT_TRUE(d.Lost());
  try {
    d.MessageAvailable();
    ADD_FAILURE() << "no failure";
  } catch (const EVXDriverLost& e) {
    // The lost-driver exception carries code 1 and EPIPE as its OS error, and DriverStopCause
    // wraps its text in a sentence.
    EXPECT_EQ(e.Code(), 1);
    EXPECT_EQ(e.OsError(), EPIPE);
    EXPECT_STREQ(e.what(), "TVXDriver 1 DevIOCtrl Error:32");
    EXPECT_EQ(DriverStopCause(e), "the connection to the driver was lost (TVXDriver 1 DevIOCtrl Error:32)");
  }
  EXPECT_TRUE(bench.LogLines.empty());  // the stop is for its owner to report, once

  // While the files are stopped, Reconnect returns false with ECONNREFUSED in err. It also leaves
  // the handle inactive and marks the registered filter lost.
  int err = 0;
  EXPECT_FALSE(d.Reconnect(err));
  EXPECT_EQ(err, ECONNREFUSED);
  EXPECT_FALSE(d.Active());
  EXPECT_TRUE(filter.Lost());
  EXPECT_FALSE(d.Reconnect(err));  // tried again: still away, nothing forgotten

  restarted.SetNetwork(&bench.Network);
  bench.Files.Start(restarted);
  // Once the driver is back, Reconnect must announce again both (5,79) from FilterAdd and (6,78)
  // from the registered filter.
  ASSERT_TRUE(d.Reconnect(err)) << err;
  EXPECT_TRUE(d.Active());
  EXPECT_FALSE(d.Lost());
  EXPECT_FALSE(filter.Lost());
  // Only (5,79) shows up in Drain's list. (6,78) goes to the filter's callback, which marks it
  // handled, so marks ends at 1. (7,79) was never announced and never reaches the handle.
  bench.Network.SendAt(bench.Now, 5, 2, 79, {1, 2, 3, 4});
  bench.Network.SendAt(bench.Now, 6, 2, 78);
  bench.Network.SendAt(bench.Now, 7, 2, 79);  // never announced
  bench.Network.DeliverDue();
  EXPECT_EQ(Drain(d), (std::vector<std::pair<int, int>>{{5, 79}}));
  EXPECT_EQ(marks, 1);
  EXPECT_TRUE(bench.LogLines.empty());
}

TEST(DriverReconnect, TheRecoveryOfTheSharedHandleSaysItOnceAndTriesOnAGrowingWait) {
  TNetBench bench;
  vxdrv::TVXDriverCore restarted(nullptr);
  TVXDriver d;
  d.FilterAdd(5, 79);
  // Stopped writes the one ERR line, and Down then reports the handle as down until a reconnect
  // succeeds.
  TVXDriverRecovery recovery;
  bench.Files.Stop();
  try {
    d.MessageAvailable();
  } catch (const EVXOSException& e) {
    ASSERT_TRUE(TVXDriverRecovery::IsStop(e));
    recovery.Stopped(d, e);
  }
  EXPECT_EQ(bench.LogLines, std::vector<std::string>{"ERR: the instrument network driver stopped: the connection to the "
                                                     "driver was lost (TVXDriver 1 DevIOCtrl Error:32)"});
  bench.LogLines.clear();
  EXPECT_TRUE(recovery.Down(&d));
  EXPECT_FALSE(d.Active());

  // Tries at 250 ms, then 500 and 1000 ms later: nothing before.
  int tries = 0;
  restarted.SetNetwork(&bench.Network);
  // Steps of 50 up to 1750, stopping early once the handle is active. The driver starts only at
  // 1700 past the clock's start, so the tries at 250 and 750 fail and the one at 1750 succeeds;
  // tries counts only successful calls, hence 1.
  for (int ms = 0; ms < 1750 && !d.Active(); ms += 50) {
    bench.Advance(50);
    // Started once, at the first step past 1700 while the files are still stopped.
    if (bench.Now >= 5'000'000'000 + 1700 && bench.Files.Stopped()) bench.Files.Start(restarted);
    if (recovery.TryReconnect(d)) ++tries;
  }
  EXPECT_EQ(tries, 1);
  EXPECT_TRUE(d.Active());
  EXPECT_FALSE(recovery.Down(&d));
  EXPECT_EQ(bench.Now, 5'000'000'000 + 1750);  // 250 + 500 + 1000
  // The 1750 ms outage is reported rounded to 1.8 s.
  EXPECT_EQ(bench.LogLines, std::vector<std::string>{"the instrument network driver is back after 1.8 s"});
  bench.Network.SendAt(bench.Now, 5, 2, 79, {1});
  bench.Network.DeliverDue();
  EXPECT_EQ(Drain(d).size(), 1u);
}

// Opening a handle while the files are stopped throws from the constructor. IsStop counts that as
// a stop too, and DriverStopCause names the failed opening.
TEST(DriverReconnect, AHandleThatCannotBeOpenedIsAStopToo) {
  TNetBench bench;
  bench.Files.Stop();
  try {
    TVXDriver d;
    ADD_FAILURE() << "opened";
  } catch (const EVXOSException& e) {
    EXPECT_TRUE(TVXDriverRecovery::IsStop(e));
    EXPECT_EQ(DriverStopCause(e), std::string("the driver cannot be opened (") + e.what() + ")");
  }
  // An OS exception with code 1 whose text carries another error number is not a stop.
  const EVXOSException other(1, "TVXDriver 1 DevIOCtrl Error:22");
  EXPECT_FALSE(TVXDriverRecovery::IsStop(other));
}

}  // namespace
}  // namespace elx::test
