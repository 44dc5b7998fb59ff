// Filters: announcement of their pairs, restoring after a reopening, dispatch of incoming
// messages, and the links between filters and drivers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/VXDriver.h"
#include "tests/net/FakeNetwork.h"
#include "tests/net/NetTestUtil.h"

namespace elx::test {
namespace {

// Counts the lines that contain part, each line at most once.
int CountLines(const std::vector<std::string>& lines, const std::string& part) {
  int n = 0;
  for (const std::string& line : lines) n += line.find(part) != std::string::npos;
  return n;
}

// Sets only the source and command, leaving destination and stamp zero, which match anything.
void Filter(TVXDrvFilter& f, int32_t source, int32_t command) {
  f.SetSrcAddr(source);
  f.SetCommand(command);
}

// a and b share the pair (9, 50) and c has (0, 60), so two FLT lines appear, one per pair; the
// explicit FilterAdd(9, 50) of a pair already announced adds none.
TEST(DriverFilters, EachPairIsAnnouncedOnce) {
  TNetBench bench;
  TVXDriver driver;
  driver.SetTraceSink(bench.TraceSink());
  TVXDrvFilter a, b, c;
  Filter(a, 9, 50);
  Filter(b, 9, 50);
  Filter(c, 0, 60);
  driver.AddDrvFilter(a);
  driver.AddDrvFilter(a);  // already registered: nothing
  driver.AddDrvFilter(b);
  driver.AddDrvFilter(c);
  driver.FilterAdd(9, 50);
  EXPECT_EQ(CountLines(bench.TraceLines, " FLT "), 2);
  EXPECT_EQ(CountLines(bench.TraceLines, "FLT DA:  0 SA:  9 CM: 50"), 1);
  EXPECT_EQ(CountLines(bench.TraceLines, "FLT DA:  0 SA:  0 CM: 60"), 1);
  // The list keeps registration order and holds a only once.
  EXPECT_EQ(driver.DrvFilters(), (std::vector<TVXDrvFilter*>{&a, &b, &c}));
  EXPECT_EQ(a.Driver(), &driver);
}

// Closing the handle marks the filters Lost but keeps their driver; reopening announces their pair
// once and drops the pair (11, 70) that was added without a filter.
TEST(DriverFilters, PairsOfRegisteredFiltersAreAnnouncedAgainAfterReopening) {
  TNetBench bench;
  TVXDriver driver;
  driver.SetTraceSink(bench.TraceSink());
  TVXDrvFilter a, b;
  Filter(a, 9, 50);
  Filter(b, 9, 50);
  driver.AddDrvFilter(a);
  driver.AddDrvFilter(b);
  driver.FilterAdd(11, 70);  // announced without a filter

  driver.SetActive(false);
  EXPECT_TRUE(a.Lost());
  EXPECT_TRUE(b.Lost());
  EXPECT_EQ(a.Driver(), &driver);

  bench.TraceLines.clear();
  driver.SetActive(true);
  EXPECT_FALSE(a.Lost());
  EXPECT_FALSE(b.Lost());
  EXPECT_EQ(CountLines(bench.TraceLines, " FLT "), 1);
  EXPECT_EQ(CountLines(bench.TraceLines, "FLT DA:  0 SA:  9 CM: 50"), 1);

  // The new handle hears the filters' pair, not the other one.
  bench.Network.SendAt(bench.Now + 1, 9, 2, 50, {1});
  // Both messages are sent, but only the one with command 50 reaches the reopened handle; once it
  // is closed, nothing else is waiting.
  bench.Network.SendAt(bench.Now + 1, 11, 2, 70, {2});
  bench.Advance(1);
  ASSERT_TRUE(driver.MessageAvailable());
  driver.MessageOpen();
  EXPECT_EQ(driver.CurrentMsgInfo().Command, 50);
  driver.MessageClose();
  EXPECT_FALSE(driver.MessageAvailable());
}

// Each non-zero field of the filter must equal the message's field and a zero field matches
// anything; the message's Length 3 plays no part.
TEST(DriverFilters, AFilterMatchesOnEveryFieldThatIsNotZero) {
  struct TRow {
    const char* Name;
    TVXMsgInfo Filter;  // DestAddr, SrcAddr, Command, Stamp used
    bool Matches;
  };
  const TVXMsgInfo message{2, 9, 50, 0, 3, 77};
  const std::vector<TRow> rows = {
      {"all zero", {0, 0, 0, 0, 0, 0}, true},
      {"same source", {0, 9, 0, 0, 0, 0}, true},
      {"other source", {0, 8, 0, 0, 0, 0}, false},
      {"same destination", {2, 0, 0, 0, 0, 0}, true},
      {"other destination", {3, 0, 0, 0, 0, 0}, false},
      {"same command", {0, 0, 50, 0, 0, 0}, true},
      {"other command", {0, 0, 51, 0, 0, 0}, false},
      {"same stamp", {0, 0, 0, 0, 0, 77}, true},
      {"other stamp", {0, 0, 0, 0, 0, 78}, false},
      {"all equal", {2, 9, 50, 0, 0, 77}, true},
      {"all equal but the stamp", {2, 9, 50, 0, 0, 1}, false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TVXDrvFilter f;
    f.SetDestAddr(row.Filter.DestAddr);
    f.SetSrcAddr(row.Filter.SrcAddr);
    f.SetCommand(row.Filter.Command);
    f.SetStamp(row.Filter.Stamp);
    EXPECT_EQ(f.Matches(message), row.Matches);
  }
}

// A shared handle with filters whose handlers record their calls; one message from device 9
// with command 50 is open.
struct TDispatchBench {
  TNetBench Bench;
  TVXDriver Driver;
  std::vector<std::string> Calls;

  // The handle hears command 50 from any source, so the message that OpenMessage sends arrives.
  TDispatchBench() { Driver.FilterAdd(0, 50); }
  void Add(TVXDrvFilter& f, const std::string& name, int32_t command,
           std::function<void(TVXDrvFilter&, bool&)> action = {}) {
    f.SetCommand(command);
    // The handler records the filter's name before running the row's action, so Calls shows the
    // order of the offers.
    f.SetOnMessage([this, name, action](TVXDrvFilter& self, TVXDriver&, const TVXMsgInfo&, bool& handled) {
      Calls.push_back(name);
      if (action) action(self, handled);
    });
    Driver.AddDrvFilter(f);
  }
  void OpenMessage() {
    // Device 9 sends command 50 to address 2, and the clock moves one step so the message can be
    // opened.
    Bench.Network.SendAt(Bench.Now + 1, 9, 2, 50, {1, 2});
    Bench.Advance(1);
    Driver.MessageOpen();
  }
};

// Offers go in registration order: other does not match, silent has no handler and is passed over
// without a call, and b marks the message handled, so c is never called.
TEST(DriverFilters, DispatchOffersTheMessageInOrderUntilOneHandlesIt) {
  TDispatchBench d;
  TVXDrvFilter a, other, b, c, silent;
  d.Add(a, "a", 50);
  d.Add(other, "other", 51);
  silent.SetCommand(50);  // no handler
  d.Driver.AddDrvFilter(silent);
  d.Add(b, "b", 50, [](TVXDrvFilter&, bool& handled) { handled = true; });
  d.Add(c, "c", 50);
  d.OpenMessage();
  EXPECT_TRUE(d.Driver.DispatchToFilters());
  EXPECT_EQ(d.Calls, (std::vector<std::string>{"a", "b"}));
  // Dispatch does not close the message, even when it was handled.
  EXPECT_EQ(d.Driver.MsgState(), mstReceiving);  // the caller closes the message
}

TEST(DriverFilters, DispatchWithoutHandlingReturnsFalse) {
  TDispatchBench d;
  TVXDrvFilter a, b;
  d.Add(a, "a", 50);
  d.Add(b, "b", 50);
  d.OpenMessage();
  EXPECT_FALSE(d.Driver.DispatchToFilters());
  EXPECT_EQ(d.Calls, (std::vector<std::string>{"a", "b"}));
}

// Owner() returns the pointer given to the constructor, and the handler may read the open
// message's data through the driver it is given.
TEST(DriverFilters, TheHandlerGetsItsFilterTheDriverAndTheHeader) {
  TDispatchBench d;
  int owner = 0;
  TVXDrvFilter f(&owner);
  f.SetSrcAddr(9);
  TVXMsgInfo seen;
  void* seenOwner = nullptr;
  TVXDriver* seenDriver = nullptr;
  f.SetOnMessage([&](TVXDrvFilter& self, TVXDriver& driver, const TVXMsgInfo& info, bool&) {
    seenOwner = self.Owner();
    seenDriver = &driver;
    seen = info;
    // The handler reads the message's data on the driver.
    uint8_t data[2];
    std::size_t read = 0;
    EXPECT_TRUE(driver.ReadRaw(data, 2, read));
  });
  d.Driver.AddDrvFilter(f);
  d.OpenMessage();
  d.Driver.DispatchToFilters();
  EXPECT_EQ(seenOwner, &owner);
  EXPECT_EQ(seenDriver, &d.Driver);
  EXPECT_EQ(seen.SrcAddr, 9);
  EXPECT_EQ(seen.Command, 50);
  // The header's Length matches the two data bytes that OpenMessage sent.
  EXPECT_EQ(seen.Length, 2);
}

TEST(DriverFilters, AHandlerThatRemovesFiltersDoesNotMakeTheDispatchSkipOne) {
  {
    SCOPED_TRACE("a handler removes its own filter");
    TDispatchBench d;
    TVXDrvFilter a, b, c;
    // Removing the running filter leaves b and c to be offered next, and the removal unlinks a
    // from the driver.
    d.Add(a, "a", 50, [&](TVXDrvFilter& self, bool&) { d.Driver.RemoveDrvFilter(self); });
    d.Add(b, "b", 50);
    d.Add(c, "c", 50);
    d.OpenMessage();
    EXPECT_FALSE(d.Driver.DispatchToFilters());
    EXPECT_EQ(d.Calls, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(a.Driver(), nullptr);
  }
  {
    SCOPED_TRACE("a handler removes the filter before it");
    TDispatchBench d;
    TVXDrvFilter a, b, c;
    d.Add(a, "a", 50);
    // Removing a filter that was already offered does not shift the dispatch past c.
    d.Add(b, "b", 50, [&](TVXDrvFilter&, bool&) { d.Driver.RemoveDrvFilter(a); });
    d.Add(c, "c", 50);
    d.OpenMessage();
    EXPECT_FALSE(d.Driver.DispatchToFilters());
    EXPECT_EQ(d.Calls, (std::vector<std::string>{"a", "b", "c"}));
  }
  {
    SCOPED_TRACE("a handler destroys its own filter");
    TDispatchBench d;
    auto a = std::make_unique<TVXDrvFilter>();
    TVXDrvFilter b;
    // Destroying the filter inside its own handler takes it off the driver's list, and the
    // dispatch goes on to b.
    d.Add(*a, "a", 50, [&](TVXDrvFilter&, bool&) { a.reset(); });
    d.Add(b, "b", 50);
    d.OpenMessage();
    EXPECT_FALSE(d.Driver.DispatchToFilters());
    EXPECT_EQ(d.Calls, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.Driver.DrvFilters(), (std::vector<TVXDrvFilter*>{&b}));
  }
}

TEST(DriverFilters, FiltersAndDriversLetGoOfEachOther) {
  TNetBench bench;
  TVXDrvFilter kept;
  Filter(kept, 9, 50);
  {
    TVXDriver driver;
    {
      TVXDrvFilter gone;
      // gone is destroyed at the end of this block and must leave the driver's list, while kept
      // stays.
      driver.AddDrvFilter(gone);
      driver.AddDrvFilter(kept);
    }
    EXPECT_EQ(driver.DrvFilters(), (std::vector<TVXDrvFilter*>{&kept}));
    driver.RemoveDrvFilter(kept);
    EXPECT_EQ(kept.Driver(), nullptr);
    EXPECT_TRUE(driver.DrvFilters().empty());
    driver.AddDrvFilter(kept);
  }
  // Destroying the driver unlinks kept, even though it was added again.
  EXPECT_EQ(kept.Driver(), nullptr);  // the driver went first
}

TEST(DriverFilters, AFilterMovesFromOneDriverToAnother) {
  TNetBench bench;
  TVXDriver first;
  TVXDriver second;
  TVXDrvFilter f;
  Filter(f, 9, 50);
  first.AddDrvFilter(f);
  // Adding a filter to a second driver takes it off the first one's list.
  second.AddDrvFilter(f);
  EXPECT_EQ(f.Driver(), &second);
  EXPECT_TRUE(first.DrvFilters().empty());
  EXPECT_EQ(second.DrvFilters().size(), 1u);
}

TEST(DriverFilters, RegisteringOnAClosedHandleFails) {
  TNetBench bench;
  TVXDriver driver;
  driver.SetActive(false);
  TVXDrvFilter f;
  Filter(f, 9, 50);
  // On a closed handle, registration fails with code 1 and leaves the filter unlinked and the list
  // empty.
  EXPECT_EQ(CatchDriverFailure([&] { driver.AddDrvFilter(f); }).Code, 1);
  EXPECT_EQ(f.Driver(), nullptr);
  EXPECT_TRUE(driver.DrvFilters().empty());
}

}  // namespace
}  // namespace elx::test
