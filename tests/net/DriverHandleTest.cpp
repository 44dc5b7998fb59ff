// The driver handle's life: opening and closing, the live-object count, clones, failures with
// their texts and classes, the settings it loads, bringing a missing driver up again, and the
// trace lines.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "net/VXDriver.h"
#include "tests/TestUtil.h"
#include "tests/net/FakeNetwork.h"
#include "tests/net/NetTestUtil.h"

namespace elx::test {
namespace {

// Settings text shared by two tests. Port Address 1000 is decimal, which equals 0x3E8, so the port
// name comes out as COM3. My Addr 7 becomes the source address of whatever the handle sends.
const char* kSettings =
    "[vx_drv]\nStart=3\n[vx_drv\\Parameters]\nPort Address=1000\nIRQ Line=4\nBaud Rate=19200\nMy Addr=7\n"
    "Socket Path=/run/vx.sock\n";

// The bench's default settings file name is empty, so every setting keeps its default and the
// handle still opens in the constructor. The core's handle count goes from 1 to 0 once
// SetActive(false) closes it.
TEST(DriverHandle, OpensOnConstructionWithDefaultsWhenThereAreNoSettings) {
  TNetBench bench;
  TVXDriver driver;
  EXPECT_TRUE(driver.Active());
  EXPECT_EQ(driver.DeviceName(), "VX_DRV");
  EXPECT_EQ(driver.DevicePath(), "\\\\.\\VX_DRV");
  EXPECT_EQ(driver.MsgState(), mstNone);
  EXPECT_EQ(driver.QueryTimeout(), 1000);
  EXPECT_EQ(driver.MyAddr(), 2);
  EXPECT_EQ(driver.Settings().BaudRate, 9600);
  EXPECT_EQ(driver.Settings().PortAddress, 0);
  EXPECT_EQ(driver.Settings().IrqLine, 0);
  EXPECT_TRUE(driver.TraceEnabled());
  EXPECT_EQ(bench.Core.OpenHandles(), 1u);
  driver.SetActive(false);
  EXPECT_FALSE(driver.Active());
  EXPECT_EQ(bench.Core.OpenHandles(), 0u);
}

TEST(DriverHandle, LoadsItsSettingsOnConstruction) {
  TTempDir dir;
  WriteBytes(dir / "drv.ini", kSettings);
  // The bench installs the file as DriverSettingsFile before the driver is built, so the
  // constructor reads it before any test code runs.
  TNetBench bench(dir / "drv.ini");
  TVXDriver driver;
  EXPECT_EQ(driver.MyAddr(), 7);
  EXPECT_EQ(driver.Settings().PortAddress, 1000);
  EXPECT_EQ(driver.Settings().IrqLine, 4);
  EXPECT_EQ(driver.Settings().BaudRate, 19200);
  EXPECT_EQ(driver.Settings().StartType, 3);
  EXPECT_EQ(driver.Settings().SocketPath, "/run/vx.sock");
  EXPECT_EQ(driver.PortName(), "COM3");
  // QuerySend puts exactly one message on the fake network. Its SrcAddr shows that the loaded My
  // Addr, not the default 2, is the address the handle sends from.
  driver.QuerySend(5, 16, 0);
  ASSERT_EQ(bench.Network.Sent.size(), 1u);
  EXPECT_EQ(bench.Network.Sent[0].Info.SrcAddr, 7);
}

TEST(DriverHandle, SavesAndReloadsItsSettings) {
  TTempDir dir;
  TNetBench bench(dir / "drv.ini");
  TVXDriver driver;
  // LoadDriverSettings returns a failure count minus one. It gives 1 when the file does not exist
  // (both sections missing) and -1 when nothing failed.
  EXPECT_EQ(driver.LoadDriverSettings(), 1);  // no file yet
  driver.SetMyAddr(12);
  driver.Settings().BaudRate = 4800;
  EXPECT_EQ(driver.SaveDriverSettings(), -1);
  // Changing the address after saving lets the reload prove that it overwrote the value in memory
  // with the 12 from the file.
  driver.SetMyAddr(3);
  EXPECT_EQ(driver.LoadDriverSettings(), -1);
  EXPECT_EQ(driver.MyAddr(), 12);
  EXPECT_EQ(driver.Settings().BaudRate, 4800);
}

// Unlike SerialPortName, which returns an empty name for unknown addresses, PortName answers COM2
// for anything outside the four standard addresses, 0 included.
TEST(DriverHandle, PortNameFallsBackToCOM2) {
  struct TRow {
    int32_t Address;
    const char* Name;
  };
  TNetBench bench;
  TVXDriver driver;
  for (const TRow& row : std::vector<TRow>{{0x3F8, "COM1"}, {0x2F8, "COM2"}, {0x3E8, "COM3"}, {0x2E8, "COM4"},
                                           {0x300, "COM2"}, {0, "COM2"}}) {
    SCOPED_TRACE(row.Address);
    driver.Settings().PortAddress = row.Address;
    EXPECT_EQ(driver.PortName(), row.Name);
  }
}

// OpenCount follows live TVXDriver objects, not open handles. Closing keeps the count, and only
// destruction lowers it.
TEST(DriverHandle, OpenCountFollowsTheLiveObjects) {
  TNetBench bench;
  const int before = TVXDriver::OpenCount();
  {
    TVXDriver driver;
    EXPECT_EQ(TVXDriver::OpenCount(), before + 1);
    {
      const auto clone = driver.Clone();
      EXPECT_EQ(TVXDriver::OpenCount(), before + 2);
    }
    driver.SetActive(false);  // closed objects still count
    EXPECT_EQ(TVXDriver::OpenCount(), before + 1);
  }
  // Leaving the scope destroyed both the clone and the driver, so the count is back where it
  // started.
  EXPECT_EQ(TVXDriver::OpenCount(), before);
  Services().DeviceFiles = nullptr;
  EXPECT_EQ(CatchDriverFailure([] { TVXDriver failed; }).Code, 2);
  EXPECT_EQ(TVXDriver::OpenCount(), before);
}

TEST(DriverHandle, CloneCopiesTheSettingsButReadsNoFile) {
  TTempDir dir;
  WriteBytes(dir / "drv.ini", kSettings);
  TNetBench bench(dir / "drv.ini");
  TVXDriver driver;
  driver.SetMyAddr(9);
  driver.Settings().IrqLine = 5;
  driver.SetTraceEnabled(false);
  driver.SetTraceSink(bench.TraceSink());
  driver.SetQueryTimeout(50);
  TVXDrvFilter f;
  f.SetCommand(50);
  driver.AddDrvFilter(f);
  // The file is rewritten after the driver loaded it. The clone's MyAddr 9 and IrqLine 5, rather
  // than 99 and 1, show that it copies the settings in memory instead of reading the file.
  WriteBytes(dir / "drv.ini", "[vx_drv\\Parameters]\nMy Addr=99\nIRQ Line=1\n");

  const auto clone = driver.Clone();
  EXPECT_TRUE(clone->Active());
  EXPECT_EQ(clone->DeviceName(), "VX_DRV");
  EXPECT_EQ(clone->MyAddr(), 9);
  EXPECT_EQ(clone->Settings().IrqLine, 5);
  EXPECT_EQ(clone->Settings().PortAddress, 1000);
  EXPECT_EQ(clone->Settings().BaudRate, 19200);
  EXPECT_FALSE(clone->TraceEnabled());
  // Trace state and sink carry over to the clone, but the query timeout does not: the clone
  // reports the default 1000, not the 50 set on the original. Filters do not carry over either.
  EXPECT_EQ(clone->QueryTimeout(), 1000);
  EXPECT_TRUE(clone->DrvFilters().empty());
  // The clone opened a second handle on the core of its own.
  EXPECT_EQ(bench.Core.OpenHandles(), 2u);

  // Its own handle, tracing into the same sink.
  clone->SetTraceEnabled(true);
  // The message exists only on the clone's handle, so the original stays in mstNone. The trace
  // line carries SA 9, the address copied from the original.
  clone->MessageCreate(5, 16, 0);
  EXPECT_EQ(driver.MsgState(), mstNone);
  ASSERT_EQ(bench.TraceLines.size(), 1u);
  EXPECT_NE(bench.TraceLines[0].find(" SD  DA:  5 SA:  9 "), std::string::npos);
}

TEST(DriverHandle, FailuresCarryTheirCodeTextAndClass) {
  const std::string err = std::to_string(EBADF);
  struct TRow {
    const char* Name;
    // Op receives the bench so that a row can schedule network traffic and advance the virtual
    // clock.
    std::function<void(TNetBench&, TVXDriver&)> Op;
    int Code;
    std::string Text;
    std::string Class;
  };
  // Shared by the rows that capture by reference; 20 bytes covers the 3 that the read row asks
  // for.
  std::vector<uint8_t> buffer(20);
  const std::vector<TRow> rows = {
      {"control call on a closed handle",
       [](TNetBench&, TVXDriver& d) {
         // Closing first makes the next control call fail with EBADF, which is reported as OS code
         // 1.
         d.SetActive(false);
         d.MessageCreate(5, 16, 0);
       },
       1, "TVXDriver 1 DevIOCtrl Error:" + std::to_string(EBADF), "OS"},
      {"control call the driver refuses",
       [](TNetBench& b, TVXDriver& d) {
         // The filter admits device 9's command-50 message, and one virtual millisecond queues it.
         // Opening then succeeds, and only the tail open is refused, with EINVAL.
         d.FilterAdd(9, 50);
         b.Network.SendAt(b.Now + 1, 9, 2, 50, {1});
         b.Advance(1);
         d.MessageOpen();
         d.MessageTailOpen();  // the message has no tail
       },
       1, "TVXDriver 1 DevIOCtrl Error:" + std::to_string(EINVAL), "OS"},
      {"opening with nothing queued", [](TNetBench&, TVXDriver& d) { d.MessageOpen(); }, 1,
       "TVXDriver 1 DevIOCtrl Error:" + std::to_string(EAGAIN), "OS"},
      {"opening without device files",
       [](TNetBench&, TVXDriver& d) {
         d.SetActive(false);
         // With no device files, reopening fails with ENODEV. The text names the device path built
         // from the device name.
         Services().DeviceFiles = nullptr;
         d.SetActive(true);
       },
       2, "TVXDriver 2 Open Failed. TVXDriver.SetActive \\\\.\\VX_DRV ER:" + std::to_string(ENODEV), "OS"},
      {"writing beyond the message size",
       [&](TNetBench&, TVXDriver& d) {
         d.MessageCreate(5, 16, 0);
         // One byte past kVXMaxMessageData is enough to make the write fail with code 3.
         const std::vector<uint8_t> tooLong(kVXMaxMessageData + 1);
         d.MessageWriteBuf(tooLong.data(), tooLong.size());
       },
       3, "TVXDriver 3 OS MessageWriteBuf", "OS"},
      {"reading beyond the message",
       [&](TNetBench& b, TVXDriver& d) {
         d.FilterAdd(9, 50);
         b.Network.SendAt(b.Now + 1, 9, 2, 50, {1, 2});
         b.Advance(1);
         d.MessageOpen();
         // The queued message holds 2 data bytes, so asking for 3 fails with code 4.
         d.MessageReadBuf(buffer.data(), 3);
       },
       4, "TVXDriver 4 OS MessageReadBuf", "OS"},
      {"wrong state", [](TNetBench&, TVXDriver& d) { d.MessageTailCreate(0, 0, 0); }, 6, "TVXDriver 6 Prg 1 x 0",
       "Prg"},
      {"current header without message", [](TNetBench&, TVXDriver& d) { d.CurrentMsgInfo(); }, 6,
       "TVXDriver 6 Prg ", "Prg"},
      {"polling a closed handle",
       [](TNetBench&, TVXDriver& d) {
         d.SetActive(false);
         // Polling a closed handle is treated as a program error (code 7, class Prg), not as an OS
         // error.
         d.MessageAvailable();
       },
       7, "TVXDriver 7 Prg ", "Prg"},
  };
  // In the Prg texts the first number is the message state an operation needs and the second is
  // the current state. For example, "Prg 1 x 0" means a tail was created while no message was
  // being sent.
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TNetBench bench;
    TVXDriver driver;
    const TDriverFailure failure = CatchDriverFailure([&] { row.Op(bench, driver); });
    EXPECT_EQ(failure.Code, row.Code);
    EXPECT_EQ(failure.Text, row.Text);
    EXPECT_EQ(failure.Class, row.Class);
    EXPECT_EQ(driver.ErrorCode(), row.Code);
    EXPECT_EQ(driver.LastError(), row.Code);
    // Whatever the failure, the handle is left with no message open.
    EXPECT_EQ(driver.MsgState(), mstNone);
    // Logged as an error before it was raised.
    EXPECT_EQ(bench.LogLines, (std::vector<std::string>{"ERR: " + row.Text}));
  }
}

TEST(DriverHandle, PollingClearsTheCurrentErrorButKeepsTheLastOne) {
  TNetBench bench;
  TVXDriver driver;
  // The wrong-state failure sets both codes to 6. Polling then clears ErrorCode to 0 while
  // LastError keeps the 6.
  CatchDriverFailure([&] { driver.MessageTailCreate(0, 0, 0); });
  EXPECT_EQ(driver.ErrorCode(), 6);
  driver.MessageAvailable();
  EXPECT_EQ(driver.ErrorCode(), 0);
  EXPECT_EQ(driver.LastError(), 6);
}

TEST(DriverHandle, ConstructionFailsWithoutADriver) {
  {
    SCOPED_TRACE("no device files");
    TNetBench bench;
    Services().DeviceFiles = nullptr;
    const TDriverFailure failure = CatchDriverFailure([] { TVXDriver driver; });
    EXPECT_EQ(failure.Code, 2);
    EXPECT_EQ(failure.Class, "OS");
    // ENODEV when there are no device files at all.
    EXPECT_EQ(failure.Text, "TVXDriver 2 Open Failed. TVXDriver.SetActive \\\\.\\VX_DRV ER:" + std::to_string(ENODEV));
  }
  {
    SCOPED_TRACE("a device name the driver does not have");
    TNetBench bench;
    const TDriverFailure failure = CatchDriverFailure([] { TVXDriver driver("VX_OTHER"); });
    // ENOENT when the device files do not know the name. No handle is left open on the core.
    EXPECT_EQ(failure.Text, "TVXDriver 2 Open Failed. TVXDriver.SetActive \\\\.\\VX_OTHER ER:" + std::to_string(ENOENT));
    EXPECT_EQ(bench.Core.OpenHandles(), 0u);
  }
}

// Device files of a driver that is down until it is brought up again.
class TDownFiles : public IVXDeviceFiles {
 public:
  explicit TDownFiles(IVXDeviceFiles& inner) : FInner(inner) {}
  // Each attempt is counted. While the driver is down, Open reports ENOENT as for an unknown
  // device; otherwise it forwards to the wrapped files.
  std::unique_ptr<IVXDeviceFile> Open(const std::string& path, int& osError) override {
    ++Opens;
    if (!Up) {
      osError = ENOENT;
      return nullptr;
    }
    return FInner.Open(path, osError);
  }
  bool Reinstall() override {
    ++Reinstalls;
    // A successful reinstall sets Up for good; a failing one leaves Up as it was.
    Up = Up || ReinstallWorks;
    return ReinstallWorks;
  }
  bool Up = false;
  bool ReinstallWorks = true;
  int Opens = 0;
  int Reinstalls = 0;

 private:
  IVXDeviceFiles& FInner;
};

TEST(ReinstallDriver, BringsAMissingDriverUpWhenTheSettingsAskForIt) {
  TTempDir dir;
  // The second bench argument turns on AutoConfigDriver. The first open fails, one reinstall
  // brings the driver up, and the retry succeeds, which gives Opens 2 and Reinstalls 1.
  TNetBench bench(dir / "drv.ini", true);
  TDownFiles files(bench.Files);
  Services().DeviceFiles = &files;
  TVXDriver driver;
  EXPECT_TRUE(driver.Active());
  EXPECT_EQ(files.Reinstalls, 1);
  EXPECT_EQ(files.Opens, 2);
  // The settings were written on the way.
  EXPECT_EQ(TIniFile(dir / "drv.ini").ReadString("vx_drv", "DisplayName", ""), "VX_DRV");
}

TEST(ReinstallDriver, OpeningFailsWhenBringingUpFails) {
  TNetBench bench("", true);
  TDownFiles files(bench.Files);
  files.ReinstallWorks = false;
  Services().DeviceFiles = &files;
  const TDriverFailure failure = CatchDriverFailure([] { TVXDriver driver; });
  // The reinstall fails, so there is no second open: Opens stays 1 and the failure reports the
  // first open's ENOENT.
  EXPECT_EQ(failure.Code, 2);
  EXPECT_EQ(failure.Text, "TVXDriver 2 Open Failed. TVXDriver.SetActive \\\\.\\VX_DRV ER:" + std::to_string(ENOENT));
  EXPECT_EQ(files.Reinstalls, 1);
  EXPECT_EQ(files.Opens, 1);
}

TEST(ReinstallDriver, NothingHappensWhenTheSettingsDoNotAskForIt) {
  TNetBench bench;
  TDownFiles files(bench.Files);
  Services().DeviceFiles = &files;
  // The default bench leaves AutoConfigDriver off, so a failed construction never calls Reinstall.
  // Later, ReinstallDriver returns false and leaves the open handle alone.
  EXPECT_EQ(CatchDriverFailure([] { TVXDriver driver; }).Code, 2);
  EXPECT_EQ(files.Reinstalls, 0);
  files.Up = true;
  TVXDriver driver;
  EXPECT_FALSE(driver.ReinstallDriver());
  EXPECT_EQ(files.Reinstalls, 0);
  EXPECT_TRUE(driver.Active());
}

TEST(ReinstallDriver, AnOpenHandleIsReopenedWithItsFilters) {
  TNetBench bench("", true);
  TDownFiles files(bench.Files);
  files.Up = true;
  Services().DeviceFiles = &files;
  TVXDriver driver;
  TVXDrvFilter f;
  f.SetSrcAddr(9);
  f.SetCommand(50);
  driver.AddDrvFilter(f);
  // The handle is reopened without a second handle being left behind, and the filter survives.
  // Device 9's command-50 message still reaches the handle afterwards.
  EXPECT_TRUE(driver.ReinstallDriver());
  EXPECT_TRUE(driver.Active());
  EXPECT_FALSE(f.Lost());
  EXPECT_EQ(bench.Core.OpenHandles(), 1u);
  bench.Network.SendAt(bench.Now + 1, 9, 2, 50, {1});
  bench.Advance(1);
  EXPECT_TRUE(driver.MessageAvailable());
}

TEST(DriverTrace, LinesOfAQueryExchange) {
  TNetBench bench;
  TVXDriver driver;
  driver.SetTraceSink(bench.TraceSink());
  driver.SetActive(false);
  // Closing and reopening gives handle 2, so every later line carries FD:0002. The lines show the
  // handle number, not a count of open handles.
  driver.SetActive(true);  // the driver's second handle
  bench.Network.Devices[5] = {TFakeNetwork::TAnswer::Reply, 10, {1, 2, 255}};
  std::vector<uint8_t> receive;
  std::size_t count = 0;
  // The expected lines are the send header, the sent tail, the reply header, the reply tail and
  // the three reply bytes as RD. The sent data {7, 8} has no WR line.
  driver.QuerySendWait(5, 16, kVXFlagAckRequested, std::vector<uint8_t>{7, 8}, receive, count);
  const std::vector<std::string> expected = {
      "FD:0001 CLOSE",
      "FD:0002 OPEN",
      "FD:0002 SD  DA:  5 SA:  2 CM: 16 F:$00002001 L:  0 S:$00000000",
      "FD:0002 SDT DA:  0 SA:  0 CM:  0 F:$00002100 L:  0 S:$00000000",
      "FD:0002 RV  DA:  5 SA:  2 CM: 16 F:$00002401 L:  2 S:$00000001",
      "FD:0002 RVT DA:  2 SA:  5 CM: 16 F:$00000000 L:  3 S:$00000001",
      "FD:0002 RD     1   2 255",
  };
  EXPECT_EQ(bench.TraceLines, expected);
}

TEST(DriverTrace, LinesOfTheOtherSteps) {
  TNetBench bench;
  TVXDriver driver;
  driver.SetTraceSink(bench.TraceSink());
  driver.FilterAdd(9, 50);
  driver.MessageCreate(5, 16, 0);
  // The bytes 3, 0 and 16 appear in the WR line in decimal.
  driver.MessageWriteBuf("\x03\x00\x10", 3);
  driver.MessageAbort();
  // Device 6 fails the delivery after 5 ms, well inside the 20 ms timeout, so the exchange ends
  // with an RVF line rather than a timeout.
  bench.Network.Devices[6] = {TFakeNetwork::TAnswer::Fail, 5};
  driver.SetQueryTimeout(20);
  std::vector<uint8_t> receive;
  std::size_t count = 0;
  driver.QuerySendWait(6, 17, 0, {}, receive, count);
  const std::vector<std::string> expected = {
      "FD:0001 FLT DA:  0 SA:  9 CM: 50 F:$00000000 L:  0 S:$00000000",
      "FD:0001 SD  DA:  5 SA:  2 CM: 16 F:$00002000 L:  0 S:$00000000",
      "FD:0001 WR     3   0  16",
      "FD:0001 ABT DA:  5 SA:  2 CM: 16 F:$00002000 L:  0 S:$00000000",
      "FD:0001 SD  DA:  6 SA:  2 CM: 17 F:$00002000 L:  0 S:$00000000",
      "FD:0001 SDT DA:  0 SA:  0 CM:  0 F:$00002100 L:  0 S:$00000000",
      "FD:0001 RVF DA:  6 SA:  2 CM: 17 F:$00002800 L:  0 S:$00000001",
  };
  EXPECT_EQ(bench.TraceLines, expected);
}

TEST(DriverTrace, NothingIsTracedWhenSwitchedOff) {
  TNetBench bench;
  TVXDriver driver;
  driver.SetTraceSink(bench.TraceSink());
  // Disabling tracing suppresses every line, the filter, the send and the close included.
  driver.SetTraceEnabled(false);
  driver.FilterAdd(9, 50);
  driver.QuerySend(5, 16, 0);
  driver.SetActive(false);
  EXPECT_TRUE(bench.TraceLines.empty());
}

}  // namespace
}  // namespace elx::test
