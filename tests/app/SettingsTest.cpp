/*
 * Tests the typed setting reader and writer, and the whole-object property store built on the ini
 * file class. ReadWriteSetting takes a type code, a variable and a key. It either formats the
 * variable into the section or parses trimmed text back, leaving the variable alone when the key
 * is absent or the text does not convert. Table helpers build one named check per case. The system
 * ini file comes from SetSystemIniFileName and SetAppDir, which the fixture clears around each
 * test, and a null ini pointer stands for that file. StoreObjectProperties saves or loads the
 * properties an IPersistentProps object lists, from a given index on, in a section named after the
 * object.
 */
#include "app/Settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace elx;

namespace {

class TempDir {
 public:
  // Tries new random suffixes until create_directory reports a directory it made itself, so an
  // existing directory is never reused.
  TempDir() {
    std::random_device rd;
    for (;;) {
      FPath = fs::temp_directory_path() /
              ("elx-settings-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
      if (fs::create_directory(FPath)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    // Removes the whole tree; the error_code overload keeps a failed removal from throwing out of
    // the destructor.
    fs::remove_all(FPath, ec);
  }
  std::string File(const std::string& name) const { return (FPath / name).string(); }
  const fs::path& Path() const { return FPath; }

 private:
  fs::path FPath;
};

void WriteFile(const std::string& path, const std::string& text) {
  // Binary mode keeps bytes and line endings exactly as given, so tests can compare whole file
  // texts.
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test starts and ends with the default locations of the system ini file.
class SettingsTest : public ::testing::Test {
 protected:
  // Clearing both locations makes SystemIniFileName fall back to its lookup, so no test's file
  // choice reaches another.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    SetSystemIniFileName("");
    SetAppDir("");
  }
  TempDir FDir;
};

// A named check run from a table.
struct NamedCheck {
  std::string Name;
  std::function<void()> Run;
};

// SCOPED_TRACE tags each failure inside a check with that check's name, so a failing table row can
// be told apart.
void RunAll(const std::vector<NamedCheck>& checks) {
  for (const NamedCheck& c : checks) {
    SCOPED_TRACE(c.Name);
    c.Run();
  }
}

// Writes `value` with `code` and expects `text` in the file; reads it back into a variable that
// starts as `other` and expects `back`.
template <class T>
NamedCheck RoundTrip(std::string name, TIniFile& ini, char code, T value, std::string text, T other,
                     T back) {
  // The ini file is captured by reference and the values by copy. The checks run later inside
  // RunAll, while ini still lives in the test body.
  return {name, [=, &ini] {
            T v = value;
            ReadWriteSetting(&ini, kSettingWrite, "Values", {code, &v, "Key"});
            EXPECT_EQ(ini.Read("Values", "Key"), text);
            // Reading into a variable that starts at a different value shows that the read really
            // assigns.
            T r = other;
            ReadWriteSetting(&ini, kSettingRead, "Values", {code, &r, "Key"});
            EXPECT_EQ(r, back);
          }};
}

// Reads `text` with `code` into a variable starting as `initial` and expects `expected`.
template <class T>
NamedCheck ReadsAs(std::string name, TIniFile& ini, char code, std::string text, T initial,
                   T expected) {
  // The raw text is written straight through the ini file, so the parser sees exactly the given
  // text with no formatting applied.
  return {name, [=, &ini] {
            ini.WriteString("Values", "Key", text);
            T v = initial;
            ReadWriteSetting(&ini, kSettingRead, "Values", {code, &v, "Key"});
            EXPECT_EQ(v, expected);
          }};
}

}  // namespace

TEST_F(SettingsTest, EachTypeCodeRoundTrips) {
  TIniFile ini(FDir.File("rt.ini"));
  const std::string longText(300, 'q');
  // Rows fix the written form of each code. b writes bytes and bools in decimal, and c writes the
  // character itself, with zero as empty text. d and r write the shortest text that reads back the
  // same double (1/3 as sixteen 3s), and g works at single precision. h writes at least four
  // upper-case hex digits, signed values as their 16-bit pattern. i, w and l write decimal, and s
  // cuts text to 255 characters.
  RunAll({
      RoundTrip<uint8_t>("b byte", ini, 'b', 200, "200", 0, 200),
      RoundTrip<bool>("b boolean", ini, 'b', true, "1", false, true),
      RoundTrip<bool>("b boolean false", ini, 'b', false, "0", true, false),
      RoundTrip<char>("c", ini, 'c', 'x', "x", 'a', 'x'),
      RoundTrip<char>("c byte above 127", ini, 'c', '\xE9', "\xE9", 'a', '\xE9'),
      RoundTrip<char>("c zero", ini, 'c', '\0', "", 'a', '\0'),
      RoundTrip<double>("d", ini, 'd', 0.1, "0.1", 0, 0.1),
      RoundTrip<double>("d large", ini, 'd', -1.5e300, "-1.5e+300", 0, -1.5e300),
      RoundTrip<double>("d smallest", ini, 'd', 5e-324, "5e-324", 0, 5e-324),
      RoundTrip<double>("d third", ini, 'd', 1.0 / 3, "0.3333333333333333", 0, 1.0 / 3),
      RoundTrip<double>("r", ini, 'r', 2.5, "2.5", 0, 2.5),
      RoundTrip<float>("g at single precision", ini, 'g', 0.1f, "0.1", 0, 0.1f),
      RoundTrip<float>("g third", ini, 'g', 1.0f / 3, "0.33333334", 0, 1.0f / 3),
      RoundTrip<uint16_t>("h", ini, 'h', 0xAB, "00AB", 0, 0xAB),
      RoundTrip<uint16_t>("h upper case", ini, 'h', 0xBEEF, "BEEF", 0, 0xBEEF),
      RoundTrip<uint16_t>("h zero", ini, 'h', 0, "0000", 1, 0),
      RoundTrip<int16_t>("h signed", ini, 'h', -2, "FFFE", 0, -2),
      RoundTrip<int16_t>("i", ini, 'i', -32768, "-32768", 0, -32768),
      RoundTrip<uint16_t>("w", ini, 'w', 65535, "65535", 0, 65535),
      RoundTrip<int32_t>("l", ini, 'l', std::numeric_limits<int32_t>::min(), "-2147483648", 0,
                         std::numeric_limits<int32_t>::min()),
      RoundTrip<std::string>("s", ini, 's', "Elutrix \xE9t\xE9", "Elutrix \xE9t\xE9", "", "Elutrix \xE9t\xE9"),
      RoundTrip<std::string>("s longer than 255", ini, 's', longText, longText.substr(0, 255), "",
                             longText.substr(0, 255)),
  });
  // Every check wrote the same key, so the section ends with a single entry.
  EXPECT_EQ(ini.ReadSection("Values"), std::vector<std::string>{"Key"});
}

TEST_F(SettingsTest, BufferRoundTripAndTruncation) {
  TIniFile ini(FDir.File("p.ini"));
  std::array<char, 16> src{};
  std::strcpy(src.data(), "Column A");
  // Code p takes a span of chars, and the write stops at the first zero, so only "Column A" of the
  // 16-byte array is stored.
  ReadWriteSetting(&ini, kSettingWrite, "Buf", {'p', std::span<char>(src), "Text"});
  EXPECT_EQ(ini.Read("Buf", "Text"), "Column A");

  struct Case {
    const char* name;
    size_t capacity;
    std::string expected;
  };
  for (const Case& c : {Case{"fits", 16, "Column A"}, Case{"exactly", 9, "Column A"},
                        Case{"truncated", 7, "Column"}, Case{"room for zero only", 1, ""}}) {
    SCOPED_TRACE(c.name);
    // Capacity 9 holds the 8 characters plus their zero. At 7 the text becomes the 6 characters
    // "Column" plus a zero, because the last slot is kept for the terminator. The guard byte shows
    // nothing is written past the capacity.
    std::vector<char> dst(c.capacity + 1, '#');  // one guard byte past the capacity
    ReadWriteSetting(&ini, kSettingRead, "Buf", {'p', std::span<char>(dst.data(), c.capacity), "Text"});
    EXPECT_EQ(std::string(dst.data()), c.expected);
    EXPECT_EQ(dst[c.capacity], '#');
  }

  // A full buffer without terminating zero is written whole.
  std::array<char, 3> full{'a', 'b', 'c'};
  ReadWriteSetting(&ini, kSettingWrite, "Buf", {'p', std::span<char>(full), "Full"});
  EXPECT_EQ(ini.Read("Buf", "Full"), "abc");
}

TEST_F(SettingsTest, ReadingParsesTrimmedText) {
  TIniFile ini(FDir.File("parse.ini"));
  // Reading trims blanks and tabs first, then takes empty text as 0 for numbers and '\0' for c.
  // Integers are narrowed by keeping the low bits: b of 258 is 2, i of 65535 is -1, h of 12345 is
  // 0x2345. l accepts '+', '$' and 0x hex, and d and g accept a comma as the decimal point.
  RunAll({
      ReadsAs<uint8_t>("b keeps low byte", ini, 'b', "258", 0, 2),
      ReadsAs<uint8_t>("b negative", ini, 'b', "-1", 0, 255),
      ReadsAs<uint8_t>("b empty is 0", ini, 'b', "", 7, 0),
      ReadsAs<uint8_t>("b blanks only is 0", ini, 'b', "   ", 7, 0),
      ReadsAs<bool>("b boolean from low byte", ini, 'b', "256", true, false),
      ReadsAs<int32_t>("l empty is 0", ini, 'l', "", 7, 0),
      ReadsAs<int32_t>("l trimmed", ini, 'l', " \t-5 ", 0, -5),
      ReadsAs<int32_t>("l plus sign", ini, 'l', "+12", 0, 12),
      ReadsAs<int32_t>("l hexadecimal", ini, 'l', "$FF", 0, 255),
      ReadsAs<int32_t>("l 0x", ini, 'l', "0x10", 0, 16),
      ReadsAs<int32_t>("l largest", ini, 'l', "2147483647", 0, 2147483647),
      ReadsAs<int16_t>("i keeps low bits", ini, 'i', "65535", 0, -1),
      ReadsAs<int16_t>("i empty is 0", ini, 'i', "", 7, 0),
      ReadsAs<uint16_t>("w keeps low bits", ini, 'w', "-1", 0, 65535),
      ReadsAs<uint16_t>("w empty is 0", ini, 'w', "", 7, 0),
      ReadsAs<uint16_t>("h lower case", ini, 'h', "ff", 0, 0xFF),
      ReadsAs<uint16_t>("h with $", ini, 'h', "$1234", 0, 0x1234),
      ReadsAs<uint16_t>("h keeps low 16 bits", ini, 'h', "12345", 0, 0x2345),
      ReadsAs<uint16_t>("h empty is 0", ini, 'h', "", 7, 0),
      ReadsAs<double>("d comma", ini, 'd', "1,5", 0, 1.5),
      ReadsAs<double>("d exponent trimmed", ini, 'd', " 2.5e3 ", 0, 2500),
      ReadsAs<double>("d plus sign", ini, 'd', "+0.25", 0, 0.25),
      ReadsAs<double>("d integer text", ini, 'd', "42", 0, 42),
      ReadsAs<double>("d empty is 0", ini, 'd', "", 7, 0),
      ReadsAs<float>("g comma", ini, 'g', "0,1", 0, 0.1f),
      ReadsAs<char>("c first of trimmed", ini, 'c', "  xyz", 'a', 'x'),
      ReadsAs<char>("c empty", ini, 'c', "", 'a', '\0'),
      ReadsAs<std::string>("s trimmed", ini, 's', "  padded text \t", "", "padded text"),
  });
}

TEST_F(SettingsTest, UnreadableNumberRaisesAndKeepsVariable) {
  struct Case {
    char code;
    std::string text;
    std::string message;
  };
  // Each case names its exception text. l rejects fractions and anything outside int32, such as
  // 2147483648. d rejects thousands separators and overflow like 1e999, g rejects 1e39 as beyond
  // float range, and h rejects negative text.
  const std::vector<Case> cases = {
      {'l', "abc", "'abc' is not a valid integer value"},
      {'l', " 12abc ", "'12abc' is not a valid integer value"},
      {'l', "2147483648", "'2147483648' is not a valid integer value"},
      {'l', "1.5", "'1.5' is not a valid integer value"},
      {'l', "-", "'-' is not a valid integer value"},
      {'b', "x", "'x' is not a valid integer value"},
      {'d', "1.2.3", "'1.2.3' is not a valid floating point value"},
      {'d', "1,000.5", "'1,000.5' is not a valid floating point value"},
      {'d', "1e999", "'1e999' is not a valid floating point value"},
      {'g', "1e39", "'1e39' is not a valid floating point value"},
      {'h', "xyz", "'xyz' is not a valid hexadecimal value"},
      {'h', "-1", "'-1' is not a valid hexadecimal value"},
  };
  TIniFile ini(FDir.File("err.ini"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.code) + " " + c.text);
    ini.WriteString("E", "Key", c.text);
    int32_t l = 7;
    uint8_t b = 7;
    double d = 7;
    float g = 7;
    uint16_t h = 7;
    // Only the variable matching the code is passed. All five start at 7, so the check after the
    // call does not depend on which one was chosen.
    TSettingVar var = c.code == 'l' ? TSettingVar(&l)
                      : c.code == 'b' ? TSettingVar(&b)
                      : c.code == 'd' ? TSettingVar(&d)
                      : c.code == 'g' ? TSettingVar(&g)
                                      : TSettingVar(&h);
    try {
      ReadWriteSetting(&ini, kSettingRead, "E", {c.code, var, "Key"});
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    EXPECT_TRUE(l == 7 && b == 7 && d == 7 && g == 7 && h == 7) << "variable changed";
  }
}

TEST_F(SettingsTest, AbsentKeyLeavesVariables) {
  // Neither the file nor the section nor the key exists, then only the key is missing.
  const std::string path = FDir.File("absent.ini");
  for (bool fileExists : {false, true}) {
    SCOPED_TRACE(fileExists ? "other keys only" : "no file");
    if (fileExists) WriteFile(path, "[S]\nOther=1\n");
    TIniFile ini(path);
    uint8_t b = 9;
    bool flag = true;
    char c = 'z';
    double d = 1.25;
    float g = 2.5f;
    uint16_t h = 0xABCD;
    int16_t i = -3;
    uint16_t w = 4;
    int32_t l = -5;
    std::array<char, 8> p{'k', 'e', 'e', 'p', 0};
    std::string s = "stay";
    // One descriptor per code, including b on a bool and d and r sharing one double. Every
    // variable starts at a non-default value, so any assignment from an absent key would show.
    const std::vector<TSettingDesc> table = {
        {'b', &b, "B"}, {'b', &flag, "Flag"}, {'c', &c, "C"}, {'d', &d, "D"},
        {'r', &d, "R"}, {'g', &g, "G"},       {'h', &h, "H"}, {'i', &i, "I"},
        {'w', &w, "W"}, {'l', &l, "L"},       {'p', std::span<char>(p), "P"}, {'s', &s, "S"},
    };
    ReadWriteSettings(&ini, kSettingRead, "S", table);
    EXPECT_EQ(b, 9);
    EXPECT_TRUE(flag);
    EXPECT_EQ(c, 'z');
    EXPECT_EQ(d, 1.25);
    EXPECT_EQ(g, 2.5f);
    EXPECT_EQ(h, 0xABCD);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(l, -5);
    EXPECT_STREQ(p.data(), "keep");
    EXPECT_EQ(s, "stay");
    // Reading absent keys must leave the ini object unmodified, so there is nothing to write back.
    EXPECT_FALSE(ini.Modified());
  }
}

TEST_F(SettingsTest, BracketedSectionIsTheSameSection) {
  const std::string path = FDir.File("br.ini");
  // Each pair writes with one spelling and reads with another. Brackets around the section name
  // are dropped, and section and key names match regardless of case, so both writes land in one
  // [Timers] section with a single Interval key.
  for (auto [writeAs, readAs] : {std::pair{"[Timers]", "Timers"}, std::pair{"Timers", "[Timers]"},
                                 std::pair{"[Timers]", "[timers]"}}) {
    SCOPED_TRACE(std::string(writeAs) + " / " + readAs);
    fs::remove(path);
    {
      TIniFile ini(path);
      int32_t v = 42;
      ReadWriteSetting(&ini, kSettingWrite, writeAs, {'l', &v, "Interval"});
      ReadWriteSetting(&ini, kSettingWrite, readAs, {'l', &v, "Interval"});
      // UpdateFile runs inside the inner scope, so the file is on disk before ReadFile looks.
      ini.UpdateFile();
    }
    EXPECT_EQ(ReadFile(path), "[Timers]\nInterval=42\n");
    TIniFile ini(path);
    int32_t back = 0;
    ReadWriteSetting(&ini, kSettingRead, readAs, {'l', &back, "INTERVAL"});
    EXPECT_EQ(back, 42);
  }
}

TEST_F(SettingsTest, InvalidTypeCodeMessages) {
  int32_t l = 0;
  int16_t i = 0;
  std::string s;
  std::array<char, 4> buf{};
  struct Case {
    const char* name;
    TSettingDesc desc;
  };
  // Codes are case sensitive and must fit the variable's type: l needs 32 bits, i needs 16, s
  // needs a string and p a char buffer.
  const std::vector<Case> cases = {
      {"unknown code", {'x', &l, "K"}},
      {"upper-case code", {'L', &l, "K"}},
      {"zero code", {'\0', &l, "K"}},
      {"l with a 16-bit variable", {'l', &i, "K"}},
      {"i with a 32-bit variable", {'i', &l, "K"}},
      {"s with a buffer", {'s', std::span<char>(buf), "K"}},
      {"p with a string", {'p', &s, "K"}},
  };
  TIniFile ini(FDir.File("inv.ini"));
  ini.WriteString("S", "Present", "1");
  for (const Case& c : cases) {
    // Both an absent and a present key are tried, showing the type error is raised either way and
    // in both directions.
    for (const char* key : {"K", "Present"}) {
      SCOPED_TRACE(std::string(c.name) + ", key " + key);
      TSettingDesc d = c.desc;
      d.Key = key;
      try {
        ReadWriteSetting(&ini, kSettingRead, "S", d);
        ADD_FAILURE() << "no error reading";
      } catch (const ESettings& e) {
        EXPECT_STREQ(e.what(), "PropUtl.StrToVar invalid PropType");
      }
      try {
        ReadWriteSetting(&ini, kSettingWrite, "S", d);
        ADD_FAILURE() << "no error writing";
      } catch (const ESettings& e) {
        EXPECT_STREQ(e.what(), "PropUtl.VarToStr invalid PropType");
      }
    }
  }
  // The failed writes added no keys, so the section still holds only Present.
  EXPECT_EQ(ini.ReadSection("S"), std::vector<std::string>{"Present"});
  // A mode other than read or write, here 2, and a null variable pointer are both rejected with
  // invalid_argument.
  EXPECT_THROW(ReadWriteSetting(&ini, 2, "S", {'l', &l, "K"}), std::invalid_argument);
  EXPECT_THROW(ReadWriteSetting(&ini, kSettingRead, "S", {'l', static_cast<int32_t*>(nullptr), "K"}),
               std::invalid_argument);
}

TEST_F(SettingsTest, NullIniUsesSystemFileForOneCall) {
  const std::string path = FDir.File("system.ini");
  WriteFile(path, "; keep me\n[Timers]\nInterval=5\n");
  SetSystemIniFileName(path);
  EXPECT_EQ(SystemIniFileName(), path);

  int32_t v = 0;
  // A null ini pointer makes this one call use the system ini file. The write keeps the comment
  // and changes only the value.
  ReadWriteSetting(nullptr, kSettingRead, "Timers", {'l', &v, "Interval"});
  EXPECT_EQ(v, 5);
  v = 6;
  ReadWriteSetting(nullptr, kSettingWrite, "Timers", {'l', &v, "Interval"});
  EXPECT_EQ(ReadFile(path), "; keep me\n[Timers]\nInterval=6\n");

  // Reading a missing system file creates nothing.
  fs::remove(path);
  // With the file removed, the read leaves v at 6 and creates no file.
  ReadWriteSetting(nullptr, kSettingRead, "Timers", {'l', &v, "Interval"});
  EXPECT_EQ(v, 6);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(SettingsTest, SystemIniFileLookup) {
  const fs::path cwdDir = FDir.Path() / "cwd";
  const fs::path appDir = FDir.Path() / "app";
  fs::create_directories(cwdDir);
  fs::create_directories(appDir);
  const fs::path oldCwd = fs::current_path();
  fs::current_path(cwdDir);
  struct Case {
    const char* name;
    bool inCwd, inApp;
    std::string expected;
  };
  // The current directory is searched before the application directory. When neither holds
  // Elutrix.INI, the path in the application directory is returned even though the file does not
  // exist.
  const std::vector<Case> cases = {
      {"in both: current directory first", true, true, (cwdDir / "Elutrix.INI").string()},
      {"only in the application directory", false, true, (appDir / "Elutrix.INI").string()},
      {"nowhere: in the application directory", false, false, appDir.string() + "/Elutrix.INI"},
      {"only in the current directory", true, false, (cwdDir / "Elutrix.INI").string()},
  };
  SetAppDir(appDir.string());
  EXPECT_EQ(AppDir(), appDir.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(cwdDir / "Elutrix.INI");
    fs::remove(appDir / "Elutrix.INI");
    if (c.inCwd) WriteFile((cwdDir / "Elutrix.INI").string(), "");
    if (c.inApp) WriteFile((appDir / "Elutrix.INI").string(), "");
    EXPECT_EQ(SystemIniFileName(), c.expected);
  }
  // An explicit name overrides the lookup. Setting it back to empty restores the lookup, which
  // finds the file the last case left in the current directory.
  SetSystemIniFileName("/elsewhere/custom.ini");
  EXPECT_EQ(SystemIniFileName(), "/elsewhere/custom.ini");
  SetSystemIniFileName("");
  EXPECT_EQ(SystemIniFileName(), (cwdDir / "Elutrix.INI").string());
  fs::current_path(oldCwd);

  SetAppDir("");
  // With an empty application directory, AppDir falls back to the directory of the running
  // executable, read from /proc/self/exe.
  EXPECT_EQ(AppDir(), fs::read_symlink("/proc/self/exe").parent_path().string());
}

// ---------------------------------------------------------------------------------------------
// Whole objects

namespace {

// Each enumerator's value is the bit it occupies in TTimeUnits.
enum class TTimeUnit { Millisecond = 0, Second = 1, Minute = 2, Hour = 3 };
using TTimeUnits = std::bitset<4>;

// Properties returns the order the store walks. Name and Tag come first, so kFirstStored can skip
// them.
class TTimerObj : public IPersistentProps {
 public:
  std::string Name;
  int32_t Tag = 0;
  int32_t Interval = 0;
  TTimeUnit Unit = TTimeUnit::Millisecond;
  TTimeUnits Units;
  char Separator = ',';
  double Factor = 0;
  float Scale = 0;
  bool Enabled = false;
  std::string Caption;

  std::string PropsName() const override { return Name; }
  std::string PropsClassName() const override { return "TTimerObj"; }
  std::vector<TPropInfo> Properties() override {
    return {PropRef("Name", Name),         PropRef("Tag", Tag),     PropRef("Interval", Interval),
            PropRef("Unit", Unit),         PropRef("Units", Units), PropRef("Separator", Separator),
            PropRef("Factor", Factor),     PropRef("Scale", Scale), PropRef("Enabled", Enabled),
            PropRef("Caption", Caption)};
  }
};

constexpr int kFirstStored = 2;  // skips Name and Tag

// Sets the bit at each unit's value. Second, Minute and Hour set bits 1 to 3, which is stored as
// 14.
TTimeUnits Members(std::initializer_list<TTimeUnit> units) {
  TTimeUnits s;
  for (TTimeUnit u : units) s.set(size_t(u));
  return s;
}

}  // namespace

TEST_F(SettingsTest, ObjectSavedAndLoaded) {
  TTimerObj t;
  t.Name = "Timer1";
  t.Tag = 99;
  t.Interval = -250;
  t.Unit = TTimeUnit::Minute;
  t.Units = Members({TTimeUnit::Second, TTimeUnit::Minute, TTimeUnit::Hour});
  t.Separator = ';';
  t.Factor = 0.1;
  t.Scale = 0.1f;
  t.Enabled = true;
  t.Caption = "Run \xE9";
  const std::string base = FDir.File("objects");
  // Saving from index 2 writes every property after Name and Tag into section [Timer1], named
  // after the object. Sets are stored as their bit value, the char ';' as its code 59, and the
  // float 0.1 at single precision as 0.1.
  StoreObjectProperties(t, kFirstStored, base, false);

  EXPECT_EQ(ReadFile(base + ".INI"),
            "[Timer1]\nInterval=-250\nUnit=2\nUnits=14\nSeparator=59\nFactor=0.1\nScale=0.1\n"
            "Enabled=1\nCaption=Run \xE9\n");

  TTimerObj back;
  // The section name matches regardless of case, so "timer1" finds [Timer1]. Tag lies below the
  // first stored index and stays 5.
  back.Name = "timer1";
  back.Tag = 5;
  StoreObjectProperties(back, kFirstStored, base, true);
  EXPECT_EQ(back.Tag, 5);
  EXPECT_EQ(back.Interval, -250);
  EXPECT_EQ(back.Unit, TTimeUnit::Minute);
  EXPECT_EQ(back.Units, t.Units);
  EXPECT_EQ(back.Separator, ';');
  EXPECT_EQ(back.Factor, 0.1);
  EXPECT_EQ(back.Scale, 0.1f);
  EXPECT_TRUE(back.Enabled);
  EXPECT_EQ(back.Caption, t.Caption);
}

TEST_F(SettingsTest, ObjectLoadParsesTextAndSkipsEmptyValues) {
  const std::string path = FDir.File("load.INI");
  // Values are trimmed before parsing and comma decimals are accepted. Empty or blank-only values,
  // here Scale and Caption, are skipped and the object's own values stay.
  WriteFile(path,
            "[TTimerObj]\nName=x\nTag=3\nInterval= 12 \nUnits=6\nSeparator=233\nFactor=1,25\n"
            "Scale=\nCaption=   \nEnabled=0\n");
  TTimerObj t;  // no name: its class name is the section
  t.Scale = 3;
  t.Caption = "kept";
  t.Enabled = true;
  // Name and Tag lie before kFirstStored, so their keys in the file are ignored.
  StoreObjectProperties(t, kFirstStored, path, true);
  EXPECT_EQ(t.Name, "");
  EXPECT_EQ(t.Tag, 0);
  EXPECT_EQ(t.Interval, 12);
  EXPECT_EQ(t.Units, Members({TTimeUnit::Second, TTimeUnit::Minute}));
  // The char property is read as a number, so 233 gives the byte 0xE9.
  EXPECT_EQ(t.Separator, '\xE9');
  EXPECT_EQ(t.Factor, 1.25);
  EXPECT_EQ(t.Scale, 3);
  EXPECT_EQ(t.Caption, "kept");
  EXPECT_FALSE(t.Enabled);

  // A missing file or section changes nothing and creates nothing.
  for (const std::string& file : {path, FDir.File("none")}) {
    // Runs once with the existing file, which has no [Other] section, and once with a name whose
    // .INI file does not exist.
    SCOPED_TRACE(file);
    TTimerObj other;
    other.Name = "Other";
    other.Interval = 8;
    StoreObjectProperties(other, 0, file, true);
    EXPECT_EQ(other.Interval, 8);
  }
  EXPECT_FALSE(fs::exists(FDir.File("none.INI")));
}

TEST_F(SettingsTest, ObjectSaveSkipsEmptyTextAndKeepsFile) {
  const std::string path = FDir.File("save.INI");
  WriteFile(path, "; timers\n[T]\nCaption=old\nOther=1\n");
  TTimerObj t;
  t.Name = "T";
  // Index 9 is Caption alone. An empty string is not written, so the old Caption survives. Index 8
  // then adds Enabled after the existing keys.
  StoreObjectProperties(t, 9, path, false);  // Caption only, which is empty
  EXPECT_EQ(ReadFile(path), "; timers\n[T]\nCaption=old\nOther=1\n");
  StoreObjectProperties(t, 100, path, false);  // past the end: nothing
  StoreObjectProperties(t, 8, path, false);
  EXPECT_EQ(ReadFile(path), "; timers\n[T]\nCaption=old\nOther=1\nEnabled=0\n");
}

TEST_F(SettingsTest, ObjectFileNameGetsIniExtension) {
  struct Case {
    const char* given;
    const char* written;
  };
  // Any extension is replaced by an upper-case .INI and a name without one gets it, so only the
  // .INI file exists afterwards.
  for (const Case& c : {Case{"plain", "plain.INI"}, Case{"lower.ini", "lower.INI"},
                        Case{"other.cfg", "other.INI"}, Case{"two.dots.txt", "two.dots.INI"},
                        Case{"upper.INI", "upper.INI"}}) {
    SCOPED_TRACE(c.given);
    TTimerObj t;
    t.Interval = 1;
    StoreObjectProperties(t, kFirstStored, FDir.File(c.given), false);
    EXPECT_TRUE(fs::exists(FDir.File(c.written)));
    if (std::string(c.given) != c.written) {
      EXPECT_FALSE(fs::exists(FDir.File(c.given)));
    }
  }
}

TEST_F(SettingsTest, ObjectWithoutFileNameUsesSystemFile) {
  const std::string path = FDir.File("sys.ini");
  SetSystemIniFileName(path);
  TTimerObj t;
  t.Name = "Sys";
  t.Interval = 77;
  // An empty file name sends the object to the system ini file set above, in a section named after
  // the object.
  StoreObjectProperties(t, kFirstStored, "", false);
  EXPECT_EQ(TIniFile(path).Read("Sys", "Interval"), "77");
}

TEST_F(SettingsTest, ObjectConversionErrorPropagatesAfterWritingFile) {
  // Loading stops at the bad value; the values before it are assigned.
  const std::string path = FDir.File("bad.INI");
  WriteFile(path, "[B]\nInterval=4\nUnit=abc\nUnits=1\n");
  TTimerObj t;
  t.Name = "B";
  try {
    StoreObjectProperties(t, kFirstStored, path, true);
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
  EXPECT_EQ(t.Interval, 4);
  // Interval, before the failing Unit, was already assigned. Units, after it, keeps its empty set.
  EXPECT_TRUE(t.Units.none());

  // Saving fails at a property that gives a value of another kind; what was saved before it is
  // in the file.
  class TFaulty : public IPersistentProps {
   public:
    int32_t Good = 3;
    std::string PropsName() const override { return "F"; }
    std::string PropsClassName() const override { return "TFaulty"; }
    // Bad declares itself Integer but its getter yields a string, which the save rejects with
    // ESettings.
    std::vector<TPropInfo> Properties() override {
      return {PropRef("Good", Good),
              TPropInfo{"Bad", TPropKind::Integer, [] { return TPropValue(std::string("x")); },
                        [](const TPropValue&) {}}};
    }
  } f;
  EXPECT_THROW(StoreObjectProperties(f, 0, path, false), ESettings);
  // Good, listed before Bad, is in the file despite the exception, so the file holds everything
  // saved up to the failure.
  EXPECT_EQ(TIniFile(path).Read("F", "Good"), "3");
}
