// The driver settings file: round trip, the fixed values, and the counting of what could not be
// opened or read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "net/DriverSettings.h"
#include "tests/TestUtil.h"

namespace elx::test {
namespace {

// PortAddress 0x3E8 is written to the file as the decimal 1000, and dstDemand appears there as
// Start=3.
TVXDriverSettings Sample() {
  TVXDriverSettings s;
  s.StartType = dstDemand;
  s.PortAddress = 0x3E8;
  s.IrqLine = 4;
  s.BaudRate = 19200;
  s.MyAddr = 7;
  s.SocketPath = "/run/vxnet/vx_drv.sock";
  return s;
}

// Defined here for the tests only; it compares all six fields.
bool operator==(const TVXDriverSettings& a, const TVXDriverSettings& b) {
  return a.StartType == b.StartType && a.PortAddress == b.PortAddress && a.IrqLine == b.IrqLine &&
         a.BaudRate == b.BaudRate && a.MyAddr == b.MyAddr && a.SocketPath == b.SocketPath;
}

TEST(DriverSettings, DefaultsBeforeLoading) {
  const TVXDriverSettings s;
  EXPECT_EQ(s.StartType, 2);
  EXPECT_EQ(s.PortAddress, 0);
  EXPECT_EQ(s.IrqLine, 0);
  EXPECT_EQ(s.BaudRate, 9600);
  EXPECT_EQ(s.MyAddr, 2);
  EXPECT_EQ(s.SocketPath, "");
}

TEST(DriverSettings, SaveThenLoadGivesTheSameSettingsAndCountsNoFailure) {
  TTempDir dir;
  const std::string file = dir / "drv.ini";
  // -1 from both save and load means that nothing was counted as a failure.
  EXPECT_EQ(SaveDriverSettings(Sample(), file), -1);
  TVXDriverSettings loaded;
  EXPECT_EQ(LoadDriverSettings(loaded, file), -1);
  EXPECT_TRUE(loaded == Sample());
}

// Besides the six settings, save writes fixed service values and parameters. The "(absent)"
// default makes a key that was not written show up as a mismatch.
TEST(DriverSettings, SaveWritesTheServiceEntryAndParametersAsDecimalText) {
  TTempDir dir;
  const std::string file = dir / "drv.ini";
  SaveDriverSettings(Sample(), file);
  const TIniFile ini(file);
  struct TValue {
    const char* Section;
    const char* Key;
    const char* Value;
  };
  const std::vector<TValue> values = {
      {"vx_drv", "Start", "3"},
      {"vx_drv", "Type", "1"},
      {"vx_drv", "ErrorControl", "1"},
      {"vx_drv", "DisplayName", "VX_DRV"},
      {"vx_drv", "Group", "port"},
      {"vx_drv", "Tag", "1"},
      {"vx_drv\\Parameters", "Port Address", "1000"},
      {"vx_drv\\Parameters", "IRQ Line", "4"},
      {"vx_drv\\Parameters", "Baud Rate", "19200"},
      {"vx_drv\\Parameters", "Buffer Size", "16384"},
      {"vx_drv\\Parameters", "My Addr", "7"},
      {"vx_drv\\Parameters", "Debug", "25"},
      {"vx_drv\\Parameters", "Socket Path", "/run/vxnet/vx_drv.sock"},
  };
  for (const TValue& v : values) {
    SCOPED_TRACE(std::string(v.Section) + " " + v.Key);
    EXPECT_EQ(ini.ReadString(v.Section, v.Key, "(absent)"), v.Value);
  }
}

// Save changes only its own keys. Another section and an unknown key in the Parameters section
// survive, while My Addr 4 becomes 7.
TEST(DriverSettings, SaveKeepsWhatElseTheFileHolds) {
  TTempDir dir;
  const std::string file = dir / "drv.ini";
  WriteBytes(file, "; driver set-up\n[Other]\nKey=Value\n[vx_drv\\Parameters]\nMy Addr=4\nExtra=1\n");
  EXPECT_EQ(SaveDriverSettings(Sample(), file), -1);
  const TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("Other", "Key", ""), "Value");
  EXPECT_EQ(ini.ReadString("vx_drv\\Parameters", "Extra", ""), "1");
  EXPECT_EQ(ini.ReadString("vx_drv\\Parameters", "My Addr", ""), "7");
}

struct TLoadRow {
  const char* Name;
  const char* Text;  // file content; nullptr: no file
  int Result;
  TVXDriverSettings Expected;
};

// Starts from the defaults and applies one change, so each Expected lists only the fields that
// differ from the defaults.
TVXDriverSettings With(void (*change)(TVXDriverSettings&)) {
  TVXDriverSettings s;
  change(s);
  return s;
}

// A missing section counts once and its values are not counted; each unreadable value counts once;
// the result is the count minus one. Non-numbers: Start, hex Port Address, empty IRQ Line and
// fractional Baud Rate fail, " 5 " reads as 5, and the empty Socket Path reads. That is 4
// failures, giving 3.
TEST(DriverSettings, LoadCountsEveryPartNotOpenedAndEveryValueNotRead) {
  const char* full =
      "[vx_drv]\nStart=1\n[vx_drv\\Parameters]\nPort Address=760\nIRQ Line=3\nBaud Rate=4800\n"
      "My Addr=12\nSocket Path=/tmp/s\n";
  const std::vector<TLoadRow> rows = {
      {"no file", nullptr, 1, {}},
      {"empty file", "", 1, {}},
      {"file without the driver's sections", "[Other]\nStart=1\n", 1, {}},
      {"service entry only", "[vx_drv]\nStart=4\n", 0, With([](TVXDriverSettings& s) { s.StartType = 4; })},
      {"service entry without Start", "[vx_drv]\nType=1\n[vx_drv\\Parameters]\nPort Address=760\nIRQ Line=3\n"
       "Baud Rate=4800\nMy Addr=12\nSocket Path=/tmp/s\n",
       0, With([](TVXDriverSettings& s) {
         s.PortAddress = 760, s.IrqLine = 3, s.BaudRate = 4800, s.MyAddr = 12, s.SocketPath = "/tmp/s";
       })},
      {"everything", full, -1, With([](TVXDriverSettings& s) {
         s.StartType = 1, s.PortAddress = 760, s.IrqLine = 3, s.BaudRate = 4800, s.MyAddr = 12,
         s.SocketPath = "/tmp/s";
       })},
      {"parameters without their service entry", "[vx_drv\\Parameters]\nMy Addr=12\n", 4,
       With([](TVXDriverSettings& s) { s.MyAddr = 12; })},
      {"empty parameters section", "[vx_drv]\nStart=2\n[vx_drv\\Parameters]\n", 4, {}},
      {"values that are no numbers keep the current ones",
       "[vx_drv]\nStart=two\n[vx_drv\\Parameters]\nPort Address=0x3F8\nIRQ Line=\nBaud Rate=9600.5\n"
       "My Addr= 5 \nSocket Path=\n",
       3, With([](TVXDriverSettings& s) { s.MyAddr = 5; })},
      {"a number beyond 32 bits", "[vx_drv]\nStart=2\n[vx_drv\\Parameters]\nPort Address=4294967296\n"
       "IRQ Line=3\nBaud Rate=4800\nMy Addr=12\nSocket Path=x\n",
       0, With([](TVXDriverSettings& s) {
         s.IrqLine = 3, s.BaudRate = 4800, s.MyAddr = 12, s.SocketPath = "x";
       })},
      {"sections and keys in any case", "[VX_DRV]\nstart=0\n[Vx_Drv\\PARAMETERS]\nport address=1016\n"
       "irq line=4\nbaud rate=1200\nmy addr=3\nsocket path=s\n",
       -1, With([](TVXDriverSettings& s) {
         s.StartType = 0, s.PortAddress = 1016, s.IrqLine = 4, s.BaudRate = 1200, s.MyAddr = 3, s.SocketPath = "s";
       })},
  };
  for (const TLoadRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    const std::string file = dir / "drv.ini";
    // A null Text leaves the directory without a file.
    if (row.Text) WriteBytes(file, row.Text);
    TVXDriverSettings loaded;
    EXPECT_EQ(LoadDriverSettings(loaded, file), row.Result);
    EXPECT_TRUE(loaded == row.Expected);
  }
}

TEST(DriverSettings, NothingIsOpenedOrWrittenWithoutAFileName) {
  TVXDriverSettings s = Sample();
  // With an empty name, load counts both sections as failures and leaves the settings untouched;
  // save does the same.
  EXPECT_EQ(LoadDriverSettings(s, ""), 1);
  EXPECT_TRUE(s == Sample());
  EXPECT_EQ(SaveDriverSettings(s, ""), 1);
}

TEST(DriverSettings, AFileThatCannotBeWrittenCountsBothSections) {
  TTempDir dir;
  // The parent directory does not exist, so both sections count and no file is created.
  EXPECT_EQ(SaveDriverSettings(Sample(), dir / "missing/drv.ini"), 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing/drv.ini"));
}

TEST(DriverSettings, AValueThatCannotBeStoredCountsAndTheRestIsWritten) {
  TTempDir dir;
  const std::string file = dir / "drv.ini";
  TVXDriverSettings s = Sample();
  s.SocketPath = "two\nlines";
  // The newline in the path makes one value fail, which gives 0. Reloading then misses that one
  // key, which again gives 0, while the other values come back.
  EXPECT_EQ(SaveDriverSettings(s, file), 0);
  TVXDriverSettings loaded;
  EXPECT_EQ(LoadDriverSettings(loaded, file), 0);  // the socket path is missing
  EXPECT_EQ(loaded.MyAddr, 7);
  EXPECT_EQ(loaded.SocketPath, "");
}

TEST(DriverSettings, TheServicesNameTheFile) {
  TTempDir dir;
  TVXServices services;
  services.DriverSettingsFile = dir / "drv.ini";
  TScopedServices scope(services);
  // Without a file argument, both functions use DriverSettingsFile from the installed services.
  EXPECT_EQ(SaveDriverSettings(Sample()), -1);
  TVXDriverSettings loaded;
  EXPECT_EQ(LoadDriverSettings(loaded), -1);
  EXPECT_TRUE(loaded == Sample());
}

TEST(DriverSettings, SerialPortNames) {
  struct TRow {
    int32_t Address;
    const char* Name;
  };
  for (const TRow& row : std::vector<TRow>{
           {0x3F8, "COM1"}, {0x2F8, "COM2"}, {0x3E8, "COM3"}, {0x2E8, "COM4"}, {0x300, ""}, {0, ""}}) {
    SCOPED_TRACE(row.Address);
    // Only the four exact standard addresses have names; any other address yields an empty string.
    EXPECT_EQ(SerialPortName(row.Address), row.Name);
  }
}

}  // namespace
}  // namespace elx::test
