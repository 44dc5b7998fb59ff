// The command line of elx itself: help of the program and of every command, the version, and
// the usage errors.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestUtil.h"
#include "tools/elx/Elx.h"

namespace elx {
namespace {

// Holds the exit status of one ElxMain call with everything it wrote to its output and error
// streams, so each test can check all three together.
struct TRun {
  int Status;
  std::string Out, Err;
};

// Runs elx in-process through ElxMain with string streams instead of a child process. The
// recording services are a local declared before the call, so each call gets its own, alive for
// the whole run and gone when it returns.
TRun RunElx(std::vector<std::string> args) {
  test::TRecordingServices services;  // a run that gets as far as the settings reads them into these
  std::ostringstream out, err;
  const int status = ElxMain(args, out, err);
  return {status, out.str(), err.str()};
}

// HelpListsEveryCommand looks for each of these names in the program's help.
// EveryCommandHasItsOwnHelp requires one table row per entry, so a new command needs both a name
// here and a row there.
const std::vector<std::string> kCommands = {"dump",      "convert",   "new",       "import", "get",    "set",
                                            "integrate", "calibrate", "report", "detect", "props"};

TEST(ElxCommandLine, HelpListsEveryCommand) {
  const TRun r = RunElx({"--help"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_NE(r.Out.find("usage: elx [OPTIONS] [COMMAND]\n"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("--settings FILE"), std::string::npos) << r.Out;
  // Each command must start an indented line and be followed by a space. For example, "\n  set "
  // is not matched by a line beginning "  settings".
  for (const std::string& c : kCommands) EXPECT_NE(r.Out.find("\n  " + c + " "), std::string::npos) << c;
}

// Each command explains itself, without running: no settings are read, no file is touched.
TEST(ElxCommandLine, EveryCommandHasItsOwnHelp) {
  const struct {
    std::string Command, Usage, Option;
  } rows[] = {
      {"dump", "usage: elx dump [OPTIONS] FILE\n", ""},
      {"convert", "usage: elx convert [OPTIONS] FILES...\n", "--out-dir DIR"},
      {"new", "usage: elx new [OPTIONS] FILE TAG...\n", ""},
      {"import", "usage: elx import [OPTIONS] FILES...\n", "--x-unit min|s"},
      {"get", "usage: elx get [OPTIONS] FILE PATH\n", ""},
      {"set", "usage: elx set [OPTIONS] FILE ASSIGNMENT...\n", ""},
      {"integrate", "usage: elx integrate [OPTIONS] FILE...\n", "--calibration FILE"},
      {"calibrate", "usage: elx calibrate [OPTIONS] OUT STANDARD...\n", "--fit none|p2p|linear|quadratic|cubic"},
      {"report", "usage: elx report [OPTIONS] FILE...\n", "--png OUT.png"},
      {"detect", "usage: elx detect [OPTIONS]\n", "--sim SCENARIO.json"},
      {"props", "usage: elx props [OPTIONS] ADDR\n", "--sim SCENARIO.json"},
  };
  // Only the counts are compared: a table row with a misspelled command would still pass this
  // check and fail later, in its own help run.
  ASSERT_EQ(std::size(rows), kCommands.size());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Command);
    for (const char* flag : {"--help", "-h"}) {
      const TRun r = RunElx({row.Command, flag});
      EXPECT_EQ(r.Status, 0);
      EXPECT_EQ(r.Err, "");
      EXPECT_NE(r.Out.find(row.Usage), std::string::npos) << r.Out;
      // For rows with an empty Option, find("") returns 0, so this check passes for dump, new, get
      // and set, and only the usage line is tested.
      EXPECT_NE(r.Out.find(row.Option), std::string::npos) << r.Out;
      // The help of one command, not of the program.
      EXPECT_EQ(r.Out.find("Commands:"), std::string::npos) << r.Out;
    }
  }
}

TEST(ElxCommandLine, VersionIsTheProgramsVersion) {
  const TRun r = RunElx({"--version"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  const std::string prefix = "elx (Elutrix) ";
  // rfind with position 0 can only match at the start, so this is a starts-with test. The version
  // is what follows the prefix.
  ASSERT_EQ(r.Out.rfind(prefix, 0), 0u) << r.Out;
  const std::string version = r.Out.substr(prefix.size());
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(version.back(), '\n');
  // The cast to unsigned char keeps a byte above 127 from reaching std::isdigit as a negative
  // value, which it does not accept.
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version[0]))) << version;
  EXPECT_NE(version.find('.'), std::string::npos) << version;
}

// A command line that cannot be run: one line "elx: message", then how to call, status 2.
TEST(ElxCommandLine, UsageErrorsExitWithStatusTwo) {
  const std::string kTopUsage = "usage: elx [OPTIONS] [COMMAND]\n";
  const struct {
    const char* Name;
    std::vector<std::string> Args;
    std::string Message, Usage;
  } rows[] = {
      {"option of no command", {"--frobnicate"}, "elx: unknown option --frobnicate\n", kTopUsage},
      {"settings without a file", {"--settings"}, "elx: unknown option --settings\n", kTopUsage},
      {"option the command does not have", {"get", "f", "p", "--csv"}, "elx: get: unexpected argument --csv\n",
       "usage: elx get [OPTIONS] FILE PATH\n"},
      {"option without its value", {"integrate", "f.VXF", "--method"}, "elx: integrate: unexpected argument --method\n",
       "usage: elx integrate [OPTIONS] FILE...\n"},
      {"value that is no number", {"integrate", "f.VXF", "--repeat", "often"},
       "elx: integrate: Could not convert: --repeat = often\n", "usage: elx integrate [OPTIONS] FILE...\n"},
      {"one argument too many", {"convert", "a", "b", "c"}, "elx: convert: wrong number of arguments\n",
       "usage: elx convert [OPTIONS] FILES...\n"},
      {"two addresses", {"props", "3", "4"}, "elx: props: one address is needed\n",
       "usage: elx props [OPTIONS] ADDR\n"},
      {"no file", {"integrate"}, "elx: integrate: no file given\n", "usage: elx integrate [OPTIONS] FILE...\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const TRun r = RunElx(row.Args);
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, "");
    // The message and usage must come first and back to back. Anything after the usage line, such
    // as the command's option list, is not compared.
    EXPECT_EQ(r.Err.rfind(row.Message + row.Usage, 0), 0u) << r.Err;
  }
}

}  // namespace
}  // namespace elx
