/*
 * Runs the elx command line in process through ElxMain, with string streams for output and error,
 * and checks convert and dump against one view record. Each test writes a settings file per file
 * version into its temporary directory and passes it with --settings. Binary output is compared as
 * hex text, so a failure shows the differing bytes.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tests/TestUtil.h"
#include "tools/elx/Elx.h"

namespace elx {
namespace {

// A view record with one set of view limits, as an operator would type it.
const char* const kViewText =
    "VXV begin\r\n"
    "  VXVL begin\r\n"
    "    FixedView=True\r\n"
    "    MinX=0\r\n"
    "    MinY=0\r\n"
    "    MaxX=10\r\n"
    "    MaxY=1\r\n"
    "  end\r\n"
    "end\r\n";

// High nibble first, in uppercase: the byte 200 gives "C8", which is the form the expected
// constants use.
std::string Hex(const std::vector<uint8_t>& b) {
  static const char k[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t c : b) {
    s += k[c >> 4];
    s += k[c & 15];
  }
  return s;
}

struct TRun {
  int Status;
  std::string Out, Err;
};

TRun RunElx(std::vector<std::string> args) {
  std::ostringstream out, err;
  // ElxMain returns the exit status rather than ending the process, so both streams can be read
  // afterwards.
  int status = ElxMain(args, out, err);
  return {status, out.str(), err.str()};
}

class ElxConvert : public ::testing::Test {
 protected:
  test::TTempDir Dir;
  test::TRecordingServices Services;  // keeps the process settings untouched by the runs
  // Each version gets its own file, so runs with different versions in one test keep their own
  // settings.
  std::string Settings(int version) {
    std::string name = Dir / ("v" + std::to_string(version) + ".INI");
    test::WriteBytes(name, "[Environment]\nVXObjFileVersion=" + std::to_string(version) + "\n");
    return name;
  }
};

// The 97 bytes of the view example: VXV (container, 40) holding one VXVL (57).
const std::string kView97 =
    "56585600" "28000000" "00409601" "00000000000000000000000000000000" "39000000" "28000000" "00000000"
    "5658564C" "39000000" "40000601" "00000000000000000000000000000000" "00000000" "39000000" "00000000"
    "01" "00000000" "00000000" "00002041" "0000803F";
const std::string kRoot44 =
    "56584600" "2C000000" "00008001" "00000000000000000000000000000000" "61000000" "2C000000" "00000000"
    "01000000";

TEST_F(ElxConvert, WorkedExampleByteForByteInBothFileVersions) {
  test::WriteBytes(Dir / "view.ASC", kViewText);
  struct {
    int Version;
    std::string Expected;
  } cases[] = {{0, kView97}, {1, kRoot44 + kView97}};
  std::string dumps[2];
  for (auto& c : cases) {
    SCOPED_TRACE("file version " + std::to_string(c.Version));
    // ASSERT_EQ returns from the enclosing function, so the lambda makes a failure end only this
    // case; the empty dump that case leaves then fails the comparison after the loop.
    [&] {
      std::string out = Dir / ("view" + std::to_string(c.Version) + ".VXV");
      TRun r = RunElx({"--settings", Settings(c.Version), "convert", Dir / "view.ASC", out});
      ASSERT_EQ(r.Status, 0) << r.Err;
      std::vector<uint8_t> bytes = test::ReadBytes(out);
      // The expected count is half the hex length: 97 bytes for version 0 and 44 + 97 = 141 for
      // version 1.
      EXPECT_EQ(bytes.size(), c.Expected.size() / 2);
      EXPECT_EQ(Hex(bytes), c.Expected);
      // Read with the default settings (version 0) both files give the same text.
      TRun d = RunElx({"--settings", Settings(0), "dump", out});
      ASSERT_EQ(d.Status, 0) << d.Err;
      dumps[c.Version] = d.Out;
    }();
  }
  // The version 1 prefix changes nothing in the text read back.
  EXPECT_EQ(dumps[0], dumps[1]);
  EXPECT_NE(dumps[0].find("    MaxX=10\r\n"), std::string::npos);
}

TEST_F(ElxConvert, BinaryTextBinaryIsByteIdentical) {
  test::WriteBytes(Dir / "view.ASC", kViewText);
  ASSERT_EQ(RunElx({"--settings", Settings(1), "convert", Dir / "view.ASC", Dir / "a.VXV"}).Status, 0);
  ASSERT_EQ(RunElx({"--settings", Settings(1), "convert", Dir / "a.VXV", Dir / "b.ASC"}).Status, 0);
  ASSERT_EQ(RunElx({"--settings", Settings(1), "convert", Dir / "b.ASC", Dir / "c.VXV"}).Status, 0);
  // The same convert command goes both ways, as the files given decide; equal binaries show the
  // text kept every field.
  EXPECT_EQ(test::ReadBytes(Dir / "a.VXV"), test::ReadBytes(Dir / "c.VXV"));
}

TEST_F(ElxConvert, ErrorsAreOneLineAndExitStatus) {
  test::WriteBytes(Dir / "bad.ASC", "VXV begin\r\n  Nonsense=1\r\nend\r\n");
  // The explicit length keeps the embedded zero bytes, which the const char* constructor would
  // stop at.
  test::WriteBytes(Dir / "cut.VXV", std::string("VXV\0\x28\0\0\0\0\0", 10));
  struct {
    std::vector<std::string> Args;
    int Status;
    std::string ErrStart;
  } cases[] = {
      {{}, 2, "elx: no command given"},
      {{"frobnicate"}, 2, "elx: unknown command frobnicate"},
      {{"dump"}, 2, "elx: dump: wrong number of arguments"},
      {{"--bogus", "dump", "x"}, 2, "elx: unknown option --bogus"},
      {{"dump", Dir / "missing.VXF"}, 1, "elx: Cannot open file"},
      {{"dump", Dir / "bad.ASC"}, 1, "elx: VXV 4027 Nonsense=1"},
      {{"dump", Dir / "cut.VXV"}, 1, "elx: VXV 4009"},
      {{"convert", Dir / "bad.ASC", Dir / "out.VXV"}, 1, "elx: VXV 4027"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.ErrStart);
    TRun r = RunElx(c.Args);
    EXPECT_EQ(r.Status, c.Status);
    // This is a prefix test: rfind at position 0 yields 0 only when the error starts with the
    // expected text.
    EXPECT_EQ(r.Err.rfind(c.ErrStart, 0), 0u) << r.Err;
    if (c.Status == 1) {
      // A run failure is one line, whose only newline is the last character; usage errors may run
      // over several lines.
      EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err;
    }
  }
  // A failed conversion leaves nothing behind.
  EXPECT_FALSE(std::filesystem::exists(Dir / "out.VXV"));
}

}  // namespace
}  // namespace elx
