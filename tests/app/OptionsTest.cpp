/*
 * Tests option loading, directory resolution, the directories edit window and the ini round trip,
 * all inside a temporary tree that the fixture makes the current directory. Before each test the
 * fixture installs a default TOptions, an empty options applier and application and ini paths
 * inside the tree; the guard member restores the environment, current directory and file locations
 * afterwards. A table of every option drives the default, per-key and round-trip tests. Each row
 * holds a section, key, member pointer, default, and a sample text with its parsed result, and
 * Text turns any member into its ini string. Directory tests check variables, backslashes and
 * relative paths, which resolve below the ini file's directory and publish DataDir in the
 * environment.
 */
#include "app/Options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Environment.h"
#include "core/IniFile.h"
#include "app/Settings.h"
#include "core/EVXObj.h"
#include "core/NumText.h"
#include "tests/TestUtil.h"
#include "tests/app/ProcessStateGuard.h"

namespace fs = std::filesystem;
using namespace elx;

namespace {

// Returns "<unset>" for a missing variable, so an absent variable never compares equal to a real
// path or to an empty string.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "<unset>";
}

bool IsDir(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// Each search restarts just past the inserted text, so a replacement that itself contains the
// searched text is not expanded again.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Every test starts with default options in a temporary tree, which is the current directory:
// the application directory <tmp>/x/app and the ini file <tmp>/cfg/Elutrix.INI (not yet
// written); the process state, the options and the record framework's settings are put back
// afterwards.
class OptionsTest : public ::testing::Test {
 protected:
  // FDir is declared before FRoot, so the temporary directory exists when FRoot is initialised.
  // canonical makes every path built from FRoot absolute and free of symbolic links.
  OptionsTest() : FRoot(fs::canonical(FDir.Path()).string()) {
    fs::create_directories(App());
    fs::create_directories(Cfg());
    fs::current_path(FRoot);  // whatever goes wrong stays in the temporary tree
    // Replaces the empty locations the guard set with paths inside the tree. The ini file itself
    // is not written, so a load sees only defaults.
    SetAppDir(App());
    SetSystemIniFileName(Ini());
    // Inherited values must not lead the directories out of the temporary tree.
    UnsetEnvVar("ExeDir");
    UnsetEnvVar("DataDir");
    // Options() and the applier are process-wide. Resetting them here and again in the destructor
    // keeps one test's values and callbacks out of the next.
    Options() = TOptions{};
    SetOptionsApplier({});
  }
  ~OptionsTest() override {
    Options() = TOptions{};
    SetOptionsApplier({});
  }

  std::string Tmp() const { return FRoot; }
  std::string App() const { return FRoot + "/x/app"; }
  std::string Cfg() const { return FRoot + "/cfg"; }
  std::string Ini() const { return Cfg() + "/Elutrix.INI"; }
  // "{tmp}" and "{cfg}" in a text replaced by those directories.
  std::string Paths(const std::string& text) const {
    return Replace(Replace(text, "{tmp}", Tmp()), "{cfg}", Cfg());
  }

  // Declared first, so it is built before the constructor changes the directory and environment,
  // and destroyed after every other member.
  test::TProcessStateGuard FGuard;
  test::TTempDir FDir;
  test::TRecordingServices FServices;
  std::string FRoot;
};

// ----- directories -----

TEST_F(OptionsTest, WithoutIniFileTheDirectoriesLieBesideTheExecutable) {
  SetSystemIniFileName("");  // looked up in the current directory, then beside the executable
  // A stale DataDir must be overwritten by resolution, as the Env("DataDir") check below shows.
  ASSERT_TRUE(SetEnvVar("DataDir", "/stale/"));
  DefineStartupEnvironment();

  LoadOptions();

  const TOptions& o = Options();
  EXPECT_EQ(o.DataDir, App() + "/DATA/");
  EXPECT_EQ(o.TemplateDir, App() + "/DATA/Templates/");
  EXPECT_EQ(o.MethodDir, App() + "/DATA/Methods/");
  EXPECT_EQ(o.SequenceDir, App() + "/DATA/Sequences/");
  EXPECT_EQ(o.PrgDir, App() + "/DATA/Programs/");
  // Loading creates every default directory, even though it writes no ini file.
  for (const std::string& dir : {o.DataDir, o.TemplateDir, o.MethodDir, o.SequenceDir, o.PrgDir}) {
    SCOPED_TRACE(dir);
    EXPECT_TRUE(IsDir(dir));
  }
  EXPECT_EQ(Env("DataDir"), App() + "/DATA/");
  EXPECT_FALSE(fs::exists(App() + "/Elutrix.INI"));  // loading writes nothing
}

TEST_F(OptionsTest, ResolvesEachConfiguredForm) {
  ASSERT_TRUE(SetEnvVar("ElxTestRoot", Tmp() + "/"));
  // The 300-character name makes the expanded path longer than 255 characters, for the truncation
  // row.
  ASSERT_TRUE(SetEnvVar("ElxTestLong", Tmp() + "/" + std::string(300, 'd')));
  struct Row {
    std::string Name;
    std::string Configured;  // the data directory as configured
    std::string Expected;    // resolved
    bool Created;
  };
  // Each row sets only IniDataDir and calls ResolveDirectories directly. Relative forms resolve
  // below {cfg}, the ini file's directory. In "only one level is created", {tmp}/no/such/ stays
  // absent because its parent {tmp}/no does not exist.
  const std::vector<Row> rows = {
      {"absolute path kept", "{tmp}/abs/", "{tmp}/abs/", true},
      {"relative path below the ini file's directory", "DATA2/", "{cfg}/DATA2/", true},
      {"backslashes read as slashes", "DATA3\\", "{cfg}/DATA3/", true},
      {"variable", "%ElxTestRoot%D4\\", "{tmp}/D4/", true},
      {"no separator added", "{tmp}/plain", "{tmp}/plain", true},
      {"one character appended", "x", "{cfg}/x", true},
      {"empty stays empty", "", "", false},
      {"only one level is created", "{tmp}/no/such/", "{tmp}/no/such/", false},
      {"first 255 characters kept", "%ElxTestLong%/", "{tmp}/" + std::string(300, 'd'), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TOptions o;
    o.IniDataDir = Paths(row.Configured);
    ResolveDirectories(o);
    // substr(0, 255) leaves short paths unchanged. For the long row it keeps {tmp}/ plus as many
    // 'd' characters as fit in 255.
    const std::string expected = Paths(row.Expected).substr(0, 255);
    EXPECT_EQ(o.DataDir, expected);
    EXPECT_EQ(Env("DataDir"), expected);
    // The emptiness check comes first, so IsDir is never asked about an empty path. That row must
    // count as not created.
    EXPECT_EQ(!expected.empty() && IsDir(expected), row.Created);
  }
}

TEST_F(OptionsTest, RelativeDirectoryIgnoresTheCurrentDirectory) {
  fs::create_directories(Tmp() + "/other");
  // Moving to a sibling directory shows that relative configured paths are anchored at the ini
  // file's directory: nothing may appear below other.
  fs::current_path(Tmp() + "/other");
  test::WriteBytes(Ini(), "[Spectra]\nIniDataDir=DATA2\\\nIniMethodDir=M\\\n");

  LoadOptions();

  EXPECT_EQ(Options().DataDir, Cfg() + "/DATA2/");
  EXPECT_EQ(Options().TemplateDir, Cfg() + "/DATA2/Templates/");
  EXPECT_EQ(Options().MethodDir, Cfg() + "/M/");
  EXPECT_TRUE(IsDir(Cfg() + "/DATA2/Templates"));
  EXPECT_FALSE(fs::exists(Tmp() + "/other/DATA2"));
  EXPECT_FALSE(fs::exists(Tmp() + "/other/M"));
}

// ----- the directories window -----

TEST_F(OptionsTest, DataDirectoryTypedWithoutSeparatorIsStoredWithOne) {
  // Starting from the loaded defaults keeps the other boxes in their %DATADIR% forms, so their
  // resolved paths move with the new data directory after OK.
  DefineStartupEnvironment();
  LoadOptions();
  TDirectoriesEdit edit;
  edit.SetText(TDirectoryBox::Data, Tmp() + "/runs");
  edit.Ok();

  const TOptions& o = Options();
  EXPECT_EQ(o.IniDataDir, Tmp() + "/runs/");
  // The method box was not touched, so its configured text is still the variable form; only its
  // resolved value moves under runs/.
  EXPECT_EQ(o.IniMethodDir, "%DATADIR%Methods\\");
  EXPECT_EQ(o.DataDir, Tmp() + "/runs/");
  EXPECT_EQ(o.MethodDir, Tmp() + "/runs/Methods/");
  EXPECT_TRUE(IsDir(Tmp() + "/runs/Methods"));
  EXPECT_EQ(Env("DataDir"), Tmp() + "/runs/");
}

TEST_F(OptionsTest, OkAddsTheSeparatorToTheConfiguredText) {
  ASSERT_TRUE(SetEnvVar("ElxTestRoot", Tmp() + "/"));
  struct Row {
    std::string Name, Typed, Stored;
  };
  // Stored is the configured text after OK. A '/' is added only when the text does not already end
  // in '/' or '\', and it goes after a %name% reference rather than onto its expanded value. Empty
  // text gets nothing.
  const std::vector<Row> rows = {
      {"absolute without separator", "{tmp}/runs", "{tmp}/runs/"},
      {"added after the reference, not its value", "%ElxTestRoot%runs", "%ElxTestRoot%runs/"},
      {"slash kept", "{tmp}/runs/", "{tmp}/runs/"},
      {"backslash counts as separator", "{tmp}/runs\\", "{tmp}/runs\\"},
      {"value ending in a separator", "%ElxTestRoot%", "%ElxTestRoot%"},
      {"empty stays empty", "", ""},
      {"cut to 255 characters", "{tmp}/" + std::string(300, 'p'),
       Paths("{tmp}/" + std::string(300, 'p')).substr(0, 255)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // Options are reset for every row, so each edit starts from the default texts and no row sees
    // an earlier row's stored directory.
    Options() = TOptions{};
    TDirectoriesEdit edit;
    edit.SetText(TDirectoryBox::Programs, Paths(row.Typed));
    edit.Ok();
    const std::string expected = Paths(row.Stored);
    EXPECT_EQ(Options().IniPrgDir, expected);
    // Only the emptiness of the resolved PrgDir is checked, because its value depends on the
    // expanded reference.
    EXPECT_EQ(Options().PrgDir.empty(), expected.empty());
  }
}

TEST_F(OptionsTest, PreviewsFollowTheDataBoxAndCancelRestoresDataDir) {
  DefineStartupEnvironment();
  LoadOptions();
  const std::string data = App() + "/DATA/";
  TDirectoriesEdit edit;
  // The box shows the configured text unresolved, while Preview gives the path resolved from that
  // same text.
  EXPECT_EQ(edit.Text(TDirectoryBox::Data), "%EXEDIR%DATA\\");
  EXPECT_EQ(edit.Preview(TDirectoryBox::Data), data);
  EXPECT_EQ(edit.Preview(TDirectoryBox::Templates), data + "Templates/");

  const std::string typed = Tmp() + "/new/";
  // Typing in the data box at once changes the previews of the other boxes and the DataDir
  // environment variable, but creates no directory.
  edit.SetText(TDirectoryBox::Data, typed);

  struct Row {
    std::string Name;
    TDirectoryBox Box;
    std::string Expected;
  };
  const std::vector<Row> rows = {
      {"data", TDirectoryBox::Data, typed},
      {"templates", TDirectoryBox::Templates, typed + "Templates/"},
      {"methods", TDirectoryBox::Methods, typed + "Methods/"},
      {"sequences", TDirectoryBox::Sequences, typed + "Sequences/"},
      {"programs", TDirectoryBox::Programs, typed + "Programs/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(edit.Preview(row.Box), row.Expected);
  }
  EXPECT_EQ(Env("DataDir"), typed);
  // Variables lists NAME=value entries, and the typed data directory must appear among them as
  // DataDir.
  const std::vector<std::string>& vars = edit.Variables();
  EXPECT_NE(std::find(vars.begin(), vars.end(), "DataDir=" + typed), vars.end());
  EXPECT_FALSE(fs::exists(typed));  // nothing is resolved before OK

  // Cancel puts DataDir in the environment back to its value from before the edit, and the stored
  // options stay as loaded.
  edit.Cancel();
  EXPECT_EQ(Env("DataDir"), data);
  EXPECT_EQ(Options().IniDataDir, "%EXEDIR%DATA\\");
  EXPECT_EQ(Options().DataDir, data);
}

// ----- the option table -----

std::string Text(const TOptions& o, const TOptionMember& m) {
  // TOptionMember is a variant of member pointers. Visiting it reads the member and formats it as
  // the ini file holds it: bools as 0/1, strings as they are, floats through FloatToStr, and every
  // other type as a 64-bit integer. So a byte holding 2 prints "2", not a character.
  return std::visit(
      [&](auto member) -> std::string {
        const auto& v = o.*member;
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, bool>)
          return v ? "1" : "0";
        else if constexpr (std::is_same_v<V, std::string>)
          return v;
        else if constexpr (std::is_same_v<V, float>)
          return FloatToStr(v);
        else
          return std::to_string(int64_t(v));
      },
      m);
}

// In and Out show the conversions a load applies. For example, DevMode "258" keeps the low byte
// and reads 2, and booleans read "257" as 1 and "256" as 0. MinY "-0,75" accepts a comma and is
// written back as -0.75. Strings longer than 255 characters are cut to 255.
struct OptionRow {
  std::string Section, Key;
  TOptionMember Member;
  std::string Default;  // as written to the ini file
  std::string In;       // a text in the ini file ...
  std::string Out;      // ... and the value it gives, written back the same
};

// Longer than the 255-character limit of string options, so the DefaultAnal and DefAnalSeq rows
// test truncation.
const std::string kLong(300, 'L');

const std::vector<OptionRow>& OptionRows() {
  using O = TOptions;
  // Rows are grouped by section and listed in the order their keys are expected in the saved file.
  // The section and key order checks below depend on this order.
  static const std::vector<OptionRow> rows = {
      {"Devices", "DefPortName", &O::DefPortName, "COM2", " COM7 ", "COM7"},
      {"Devices", "DevMode", &O::DevMode, "0", "258", "2"},
      {"Devices", "UVDetAddr", &O::UVDetAddr, "3", "70001", "70001"},
      {"Devices", "MaxVXAddr", &O::MaxVXAddr, "20", "70002", "70002"},
      {"Devices", "AutoConfigDriver", &O::AutoConfigDriver, "0", "257", "1"},
      {"Devices", "VexnetPointTimeInterval", &O::VexnetPointTimeInterval, "40", "33.3", "33.3"},
      {"Spectra", "FilterType", &O::FilterType, "0", "259", "3"},
      {"Spectra", "AvgPointCount", &O::AvgPointCount, "5", "70003", "70003"},
      {"Spectra", "Filter1", &O::Filter1, "0.5", "0.1", "0.1"},
      {"Spectra", "IniDataDir", &O::IniDataDir, "%EXEDIR%DATA\\", "D1\\", "D1\\"},
      {"Spectra", "IniTemplateDir", &O::IniTemplateDir, "%DATADIR%Templates\\", "D2\\", "D2\\"},
      {"Spectra", "IniMethodDir", &O::IniMethodDir, "%DATADIR%Methods\\", "D3\\", "D3\\"},
      {"Spectra", "IniSequenceDir", &O::IniSequenceDir, "%DATADIR%Sequences\\", "D4\\", "D4\\"},
      {"Spectra", "IniPrgDir", &O::IniPrgDir, "%DATADIR%Programs\\", "D5\\", "D5\\"},
      {"Spectra", "MinX", &O::MinX, "0", "1.25", "1.25"},
      {"Spectra", "MaxX", &O::MaxX, "20", "30.5", "30.5"},
      {"Spectra", "MinY", &O::MinY, "-0.1", "-0,75", "-0.75"},
      {"Spectra", "MaxY", &O::MaxY, "2", "3.5", "3.5"},
      {"Spectra", "DefaultAnal", &O::DefaultAnal, "DEFAULT.VXT", kLong, kLong.substr(0, 255)},
      {"Spectra", "MaxSpectrumFormCount", &O::MaxSpectrumFormCount, "4", "70004", "70004"},
      {"Spectra", "DefAnalTemplate", &O::DefAnalTemplate, "", "Amino.VXT", "Amino.VXT"},
      {"Spectra", "DefAnalSeq", &O::DefAnalSeq, "", kLong, kLong.substr(0, 255)},
      {"Environment", "ToolsAllowed", &O::ToolsAllowed, "0", "257", "1"},
      {"Environment", "DebugToolsAllowed", &O::DebugToolsAllowed, "0", "257", "1"},
      {"Environment", "TestAllowed", &O::TestAllowed, "0", "257", "1"},
      {"Environment", "UserMode", &O::UserMode, "1", "256", "0"},
      {"Environment", "VXObjFileVersion", &O::VXObjFileVersion, "0", "-70005", "-70005"},
      {"Environment", "DefaultApplication", &O::DefaultApplication, "None", "AAA", "AAA"},
      {"Environment", "AutofixData", &O::AutofixData, "0", "257", "1"},
      {"Environment", "SimulatingData", &O::SimulatingData, "0", "257", "1"},
      {"Environment", "ShouldUpdateMethodPeakFromDataPeak", &O::ShouldUpdateMethodPeakFromDataPeak, "0", "257", "1"},
      {"Environment", "ShouldAutoScanForModules", &O::ShouldAutoScanForModules, "1", "256", "0"},
      {"Environment", "PropertyLogging", &O::PropertyLogging, "1", "256", "0"},
      {"Environment", "DebugLogging", &O::DebugLogging, "0", "257", "1"},
      {"Environment", "UseRelToRootFileNames", &O::UseRelToRootFileNames, "0", "257", "1"},
      {"Environment", "EmailOnAbort", &O::EmailOnAbort, "0", "257", "1"},
  };
  return rows;
}

TEST_F(OptionsTest, AbsentKeysGiveTheDefaultsAndAreWrittenInTheirSections) {
  TOptions o;
  // Loading from the absent ini file keeps every default, and the save then writes each key into a
  // new file.
  LoadOptions(o);
  SaveOptions(o);

  TIniFile ini(Ini());
  std::vector<std::string> sections, keys;
  for (const OptionRow& row : OptionRows()) {
    SCOPED_TRACE(row.Key);
    EXPECT_EQ(Text(o, row.Member), row.Default);
    EXPECT_EQ(ini.Read(row.Section, row.Key).value_or("<absent>"), row.Default);
    // Sections are collected in first-seen order, which relies on the table keeping each section's
    // rows together.
    if (sections.empty() || sections.back() != row.Section) sections.push_back(row.Section);
  }
  // Nothing but the table: its sections and, in each, its keys in order.
  EXPECT_EQ(ini.ReadSections(), sections);
  for (const std::string& section : sections) {
    SCOPED_TRACE(section);
    keys.clear();
    for (const OptionRow& row : OptionRows())
      if (row.Section == section) keys.push_back(row.Key);
    EXPECT_EQ(ini.ReadSection(section), keys);
  }
}

// One key at a time in the file: it reaches its own option and no other, and is written back.
TEST_F(OptionsTest, EachKeyReachesItsOptionAndRoundTrips) {
  // Each pass overwrites the ini file with only this row's key. Any other option that then differs
  // from its default means the key reached the wrong member.
  for (const OptionRow& row : OptionRows()) {
    SCOPED_TRACE(row.Key);
    test::WriteBytes(Ini(), "[" + row.Section + "]\n" + row.Key + "=" + row.In + "\n");
    TOptions o;
    LoadOptions(o);
    for (const OptionRow& other : OptionRows())
      EXPECT_EQ(Text(o, other.Member), &other == &row ? row.Out : other.Default) << other.Key;

    // The file is checked for Out, not In, so the parsed value is what gets stored.
    SaveOptions(o);
    TIniFile ini(Ini());
    for (const OptionRow& other : OptionRows())
      EXPECT_EQ(ini.Read(other.Section, other.Key).value_or("<absent>"),
                &other == &row ? row.Out : other.Default)
          << other.Key;
  }
}

TEST_F(OptionsTest, UnreadableNumberFailsTheLoading) {
  struct Row {
    std::string Name, Text;
  };
  // Conversion errors leave LoadOptions as EConvertError. 4294967296 is one past the 32-bit
  // unsigned range, and a byte option such as UserMode rejects non-numeric text instead of falling
  // back to its default.
  const std::vector<Row> rows = {
      {"integer", "[Devices]\nUVDetAddr=abc\n"},
      {"integer out of range", "[Spectra]\nAvgPointCount=4294967296\n"},
      {"float", "[Spectra]\nFilter1=1.2.3\n"},
      {"byte", "[Environment]\nUserMode=yes\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    test::WriteBytes(Ini(), row.Text);
    TOptions o;
    EXPECT_THROW(LoadOptions(o), EConvertError);
  }
}

TEST_F(OptionsTest, WorkingCopiesAreLoadedAndSaved) {
  test::WriteBytes(Ini(),
                   "[Devices]\nDevMode=2\nDefPortName=/dev/ttyS1\nUVDetAddr=7\n"
                   "[Spectra]\nFilterType=1\nAvgPointCount=9\nFilter1=0.25\n");
  // The working copies in Work are loaded from the same keys as the stored options.
  TOptions o;
  LoadOptions(o);
  EXPECT_EQ(o.Work.DevMode, 2);
  EXPECT_EQ(o.Work.DefPortName, "/dev/ttyS1");
  EXPECT_EQ(o.Work.UVDetAddr, 7);
  EXPECT_EQ(o.Work.FilterType, 1);
  EXPECT_EQ(o.Work.AvgPointCount, 9);
  EXPECT_EQ(o.Work.Filter1, 0.25f);

  // Work's members are given in the order DevMode, DefPortName, UVDetAddr, FilterType,
  // AvgPointCount, Filter1. The checks below show that saving copies them into the main fields
  // before writing.
  o.Work = {1, "/dev/ttyUSB0", 4, 2, 11, 0.75f};
  SaveOptions(o);

  EXPECT_EQ(o.DevMode, 1);
  EXPECT_EQ(o.DefPortName, "/dev/ttyUSB0");
  EXPECT_EQ(o.UVDetAddr, 4);
  EXPECT_EQ(o.FilterType, 2);
  EXPECT_EQ(o.AvgPointCount, 11);
  EXPECT_EQ(o.Filter1, 0.75f);
  TIniFile ini(Ini());
  EXPECT_EQ(ini.Read("Devices", "DevMode"), "1");
  EXPECT_EQ(ini.Read("Devices", "DefPortName"), "/dev/ttyUSB0");
  EXPECT_EQ(ini.Read("Devices", "UVDetAddr"), "4");
  EXPECT_EQ(ini.Read("Spectra", "FilterType"), "2");
  EXPECT_EQ(ini.Read("Spectra", "AvgPointCount"), "11");
  EXPECT_EQ(ini.Read("Spectra", "Filter1"), "0.75");
}

TEST_F(OptionsTest, SavingKeepsTheRestOfTheIniFile) {
  test::WriteBytes(Ini(), "; settings\n[Timers]\nTimerInterval=250\n[Spectra]\nOwnKey=x\nMaxX=12\n");
  TOptions o;
  LoadOptions(o);
  // Saving rewrites only the option keys. A comment, an unknown section and an unknown key in a
  // known section all survive, and MaxX keeps its loaded value 12.
  SaveOptions(o);
  TIniFile ini(Ini());
  EXPECT_EQ(ini.Read("Timers", "TimerInterval"), "250");
  EXPECT_EQ(ini.Read("Spectra", "OwnKey"), "x");
  EXPECT_EQ(ini.Read("Spectra", "MaxX"), "12");
  EXPECT_TRUE(ini.Text().starts_with("; settings\n"));
}

// ----- what the domain reads -----

TEST_F(OptionsTest, LoadingAndResolvingApplyTheOptions) {
  // After loading, VXObjFileVersion, UserMode and DebugLogging reach the services' settings, and
  // AutoConfigDriver reaches the network settings.
  test::WriteBytes(Ini(), "[Environment]\nVXObjFileVersion=2\nUserMode=0\nDebugLogging=1\n[Devices]\nAutoConfigDriver=1\n");
  std::vector<std::string> applied;
  // The applier records DataDir on each call, so the list shows how many times the options were
  // applied and in what order.
  SetOptionsApplier([&](const TOptions& o) { applied.push_back(o.DataDir); });

  LoadOptions();

  const TVXObjSettings& s = Services().Settings;
  EXPECT_EQ(s.FileVersion, 2);
  EXPECT_FALSE(s.UserMode);
  EXPECT_TRUE(s.DebugLogging);
  EXPECT_TRUE(Services().Net.AutoConfigDriver);
  // Without ExeDir, "%EXEDIR%DATA\" is the relative "DATA/".
  EXPECT_EQ(applied, std::vector<std::string>{Cfg() + "/DATA/"});

  // OK in the directories window applies the options again with the new data directory, so the
  // applier has seen two calls in all.
  TDirectoriesEdit edit;
  edit.SetText(TDirectoryBox::Data, Tmp() + "/runs/");
  edit.Ok();
  EXPECT_EQ(applied, (std::vector<std::string>{Cfg() + "/DATA/", Tmp() + "/runs/"}));
}

}  // namespace
