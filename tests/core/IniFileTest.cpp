/*
 * Tests TIniFile against real files in a scratch folder. Each case writes the starting bytes with
 * WriteFile, opens a TIniFile on the path, reads or changes it, calls UpdateFile and reads the
 * bytes back with ReadFile. Reading covers case-blind section and key names and values kept byte
 * for byte. Rewriting covers keeping comments, blank lines, line ends and the byte order mark, and
 * refusing text that cannot fit on one line. Writing covers when UpdateFile touches the disk at
 * all, what it leaves behind when it fails, and writing through a symbolic link.
 */
#include "core/IniFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using elx::TIniFile;

namespace {

// A fresh folder under the system temporary directory, named from the process id and a random
// number. The loop draws a new number whenever create_directory reports the name as taken. The
// destructor removes the folder and everything in it.
class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    for (;;) {
      FPath = fs::temp_directory_path() /
              ("elx-ini-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
      if (fs::create_directory(FPath)) break;
    }
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(FPath, ec);
  }
  std::string File(const std::string& name) const { return (FPath / name).string(); }
  const fs::path& Path() const { return FPath; }

 private:
  fs::path FPath;
};

void WriteFile(const std::string& path, const std::string& text) {
  // Binary mode writes "\r\n" and high bytes exactly as given. The temporary stream is closed, and
  // so flushed, at the end of the statement, before any TIniFile opens the file.
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> DirEntries(const fs::path& dir) {
  std::vector<std::string> names;
  // directory_iterator gives no fixed order, so callers compare lists of at most one name or sort
  // first.
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

// Section and key names match regardless of the case of ASCII letters only, so "K\xE9" does not
// match "K\xC9". A section may be given in brackets. Keys are trimmed, but a value keeps every
// byte after the first '='. Lines before the first header form section "". Of repeated keys the
// first wins, and a repeated header continues the same section.
TEST(IniFile, ReadsValuesFromText) {
  struct Case {
    const char* name;
    std::string text;
    std::string section, key;
    std::optional<std::string> value;
  };
  const std::vector<Case> cases = {
      {"plain", "[Timers]\nInterval=10\n", "Timers", "Interval", "10"},
      {"section and key in other case", "[Timers]\nInterval=10\n", "tIMERS", "INTERVAL", "10"},
      {"section given in brackets", "[Timers]\nInterval=10\n", "[Timers]", "Interval", "10"},
      {"value kept untrimmed", "[A]\nK=  x y \t\n", "A", "K", "  x y \t"},
      {"value after the first =", "[A]\nK=a=b=c\n", "A", "K", "a=b=c"},
      {"empty value", "[A]\nK=\n", "A", "K", ""},
      {"blanks around key ignored", "[A]\n  K \t=v\n", "A", "K", "v"},
      {"blanks in header ignored", "  [ A ]  \nK=v\n", "A", "K", "v"},
      {"CR LF lines", "[A]\r\nK=v\r\nL=w\r\n", "A", "L", "w"},
      {"no line break at end", "[A]\nK=v", "A", "K", "v"},
      {"semicolon comment is no key", "[A]\n;K=v\n", "A", "K", std::nullopt},
      {"hash comment is no key", "[A]\n  #K=v\n", "A", "K", std::nullopt},
      {"line without = is no key", "[A]\nK\n", "A", "K", std::nullopt},
      {"key of another section", "[A]\nK=v\n[B]\n", "B", "K", std::nullopt},
      {"section not in file", "[A]\nK=v\n", "C", "K", std::nullopt},
      {"keys before first header", "K=top\n[A]\nK=v\n", "", "K", "top"},
      {"first of a repeated key", "[A]\nK=1\nK=2\n", "A", "K", "1"},
      {"section repeated later", "[A]\nK=1\n[B]\n[a]\nL=2\n", "A", "L", "2"},
      {"bytes above 127 kept", "[A]\nK=\xE9t\xE9 \x80\n", "A", "K", "\xE9t\xE9 \x80"},
      {"non-letters compared exactly", "[A]\nK\xE9=1\n", "A", "K\xC9", std::nullopt},
      {"byte order mark skipped", "\xEF\xBB\xBF[A]\nK=v\n", "A", "K", "v"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir.File("t.ini"), c.text);
    // Opened anew for each case, after WriteFile has replaced the text.
    TIniFile ini(dir.File("t.ini"));
    EXPECT_EQ(ini.Read(c.section, c.key), c.value);
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.value.has_value());
    // ReadString falls back to the default only when the key is absent; an empty value comes back
    // as "".
    EXPECT_EQ(ini.ReadString(c.section, c.key, "dflt"), c.value.value_or("dflt"));
  }
}

// A 200000-byte value with a 0xFF byte and a NUL inside must read back unchanged, so values are
// neither cut at a NUL nor limited in length.
TEST(IniFile, LongLinesAndRawBytesSurviveRewrite) {
  TempDir dir;
  const std::string path = dir.File("long.ini");
  std::string big(200000, 'x');
  big[100] = '\xFF';
  big[101] = '\0';
  {
    TIniFile ini(path);
    ini.WriteString("A", "Big", big);
    ini.UpdateFile();
  }
  TIniFile back(path);
  EXPECT_EQ(back.Read("A", "Big"), big);
}

// A missing file reads as empty, and UpdateFile without a change creates nothing.
TEST(IniFile, MissingFileIsEmptyAndWrittenOnlyWhenModified) {
  TempDir dir;
  const std::string path = dir.File("none.ini");
  TIniFile ini(path);
  EXPECT_EQ(ini.FileName(), path);
  EXPECT_FALSE(ini.SectionExists("A"));
  EXPECT_TRUE(ini.ReadSections().empty());
  ini.UpdateFile();
  EXPECT_FALSE(fs::exists(path));

  // Writing a value equal to the stored one changes nothing.
  ini.WriteString("A", "K", "v");
  // The first write created the file, and UpdateFile cleared Modified.
  ini.UpdateFile();
  EXPECT_FALSE(ini.Modified());
  const auto written = fs::last_write_time(path);
  // The file's time is moved an hour back, so any rewrite would show up as a new time.
  fs::last_write_time(path, written - std::chrono::hours(1));
  // The same value under a different letter case of section and key counts as no change, so the
  // time stays where it was set.
  ini.WriteString("a", "k", "v");
  EXPECT_FALSE(ini.Modified());
  ini.UpdateFile();
  EXPECT_EQ(fs::last_write_time(path), written - std::chrono::hours(1));
}

// Each change is applied, written and compared byte for byte. A replaced value keeps the key part
// up to and including '=' as written, so "Interval = 10" becomes "Interval =20". A new key goes
// right after the section's last key line. A new section is appended after a blank line, except in
// an empty file. A named section is erased from its header up to the next header, while erasing
// section "" removes only its key lines.
TEST(IniFile, RewriteKeepsLayout) {
  struct Case {
    const char* name;
    std::string before;
    std::function<void(TIniFile&)> change;
    std::string after;
  };
  // A file with both comment styles, blank lines between sections, and a line that is neither key
  // nor header.
  const std::string file =
      "; Elutrix settings\n"
      "\n"
      "[Timers]\n"
      "# interval in ms\n"
      "Interval = 10\n"
      "Unit=ms\n"
      "\n"
      "; detector section\n"
      "[Detector]\n"
      "Channel=1\n"
      "not a key line\n";
  const std::vector<Case> cases = {
      {"unchanged values are not touched", file,
       [](TIniFile& ini) { ini.WriteString("timers", "unit", "ms"); }, file},
      {"value (all after '=') replaced where it stands, key part kept as written", file,
       [](TIniFile& ini) { ini.WriteString("TIMERS", "interval", "20"); },
       "; Elutrix settings\n\n[Timers]\n# interval in ms\nInterval =20\nUnit=ms\n\n"
       "; detector section\n[Detector]\nChannel=1\nnot a key line\n"},
      {"new key after the section's last key, before the next section's comment", file,
       [](TIniFile& ini) { ini.WriteString("[Timers]", "Start", "0"); },
       "; Elutrix settings\n\n[Timers]\n# interval in ms\nInterval = 10\nUnit=ms\nStart=0\n\n"
       "; detector section\n[Detector]\nChannel=1\nnot a key line\n"},
      {"new section at the end after a blank line", file,
       [](TIniFile& ini) { ini.WriteString("Pump", "Flow", "1.5"); },
       file + "\n[Pump]\nFlow=1.5\n"},
      {"new section into an empty file", "",
       [](TIniFile& ini) { ini.WriteString("Pump", "Flow", "1.5"); }, "[Pump]\nFlow=1.5\n"},
      {"new key into a section without keys goes after the header", "[A]\n\n[B]\nK=1\n",
       [](TIniFile& ini) { ini.WriteString("A", "N", "2"); }, "[A]\nN=2\n\n[B]\nK=1\n"},
      {"key deleted with all its repetitions", "[A]\nK=1\nL=2\nk=3\n",
       [](TIniFile& ini) { ini.DeleteKey("a", "K"); }, "[A]\nL=2\n"},
      {"section erased with its comments", file,
       [](TIniFile& ini) { ini.EraseSection("timers"); },
       "; Elutrix settings\n\n[Detector]\nChannel=1\nnot a key line\n"},
      {"erasing the top part keeps its comments", "; c\nK=1\n[A]\nL=2\n",
       [](TIniFile& ini) { ini.EraseSection(""); }, "; c\n[A]\nL=2\n"},
      {"CR LF file stays CR LF", "[A]\r\nK=1\r\n",
       [](TIniFile& ini) { ini.WriteString("B", "L", "2"); }, "[A]\r\nK=1\r\n\r\n[B]\r\nL=2\r\n"},
      {"byte order mark kept", "\xEF\xBB\xBF[A]\nK=1\n",
       [](TIniFile& ini) { ini.WriteString("A", "K", "2"); }, "\xEF\xBB\xBF[A]\nK=2\n"},
      {"missing final line break added", "[A]\nK=1",
       [](TIniFile& ini) { ini.WriteString("A", "K", "2"); }, "[A]\nK=2\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("layout.ini");
    WriteFile(path, c.before);
    TIniFile ini(path);
    c.change(ini);
    ini.UpdateFile();
    EXPECT_EQ(ReadFile(path), c.after);
  }
}

// ReadSections lists each section once, in the spelling first seen, with "" for the keys before
// any header. The split sections B and b form one section: its keys are listed in file order, the
// repeated Z/z once in its first spelling, and the commented Y not at all.
TEST(IniFile, SectionAndKeyListing) {
  TempDir dir;
  const std::string path = dir.File("list.ini");
  WriteFile(path, "Top=1\n[B]\nZ=1\n; Y=2\nA=3\n[a]\n[b]\nz=4\nM=5\n[Empty]\n");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"", "B", "a", "Empty"}));
  EXPECT_EQ(ini.ReadSection("[b]"), (std::vector<std::string>{"Z", "A", "M"}));
  EXPECT_TRUE(ini.ReadSection("Empty").empty());
  EXPECT_TRUE(ini.SectionExists("empty"));
  EXPECT_TRUE(ini.SectionExists("[EMPTY]"));
  EXPECT_FALSE(ini.SectionExists("Missing"));

  // Deleting with "z" removes the key spelled "Z".
  ini.DeleteKey("B", "z");
  EXPECT_EQ(ini.ReadSection("B"), (std::vector<std::string>{"A", "M"}));
  // Erasing through "[b]" removes both headers of the merged section.
  ini.EraseSection("[b]");
  EXPECT_FALSE(ini.SectionExists("B"));
  EXPECT_TRUE(ini.ReadSection("B").empty());
  ini.EraseSection("");
  EXPECT_FALSE(ini.SectionExists(""));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"a", "Empty"}));
}

// Each write throws std::invalid_argument and, as the last check shows, leaves nothing modified. A
// key must be non-empty, without '=', without surrounding blanks and without a leading ';' or '['.
// Values and sections may not hold a line break, and a section may not hold ']'.
TEST(IniFile, RejectsWhatCannotBeOneLine) {
  struct Case {
    const char* name;
    std::string section, key, value;
  };
  const std::vector<Case> cases = {
      {"line break in value", "A", "K", "x\ny"},
      {"carriage return in value", "A", "K", "x\ry"},
      {"= in key", "A", "K=L", "v"},
      {"empty key", "A", "", "v"},
      {"blank around key", "A", " K", "v"},
      {"comment start in key", "A", ";K", "v"},
      {"bracket start in key", "A", "[K", "v"},
      {"] in section", "A]B", "K", "v"},
      {"line break in section", "A\nB", "K", "v"},
  };
  TempDir dir;
  TIniFile ini(dir.File("bad.ini"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), std::invalid_argument);
  }
  EXPECT_FALSE(ini.Modified());
}

// On failure UpdateFile throws a std::runtime_error whose text contains the path. Modified stays
// set, and no temporary file is left beside what was already in the folder.
TEST(IniFile, WriteFailureNamesFileAndLeavesNoTemporary) {
  struct Case {
    const char* name;
    std::string file;
    std::function<void(const std::string& path)> obstruct;
    std::vector<std::string> left;  // directory entries afterwards
  };
  const std::vector<Case> cases = {
      {"directory missing", "sub/x.ini", [](const std::string&) {}, {}},
      {"non-empty directory in the way of the rename", "x.ini",
       [](const std::string& path) { fs::create_directories(path + "/inner"); }, {"x.ini"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.File(c.file);
    TIniFile ini(path);
    ini.WriteString("A", "K", "v");
    // The obstacle is placed after the write and before UpdateFile, the call that reaches the
    // disk.
    c.obstruct(path);
    try {
      ini.UpdateFile();
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_TRUE(ini.Modified());
    // With the folder missing, nothing is left at all; with a directory at the target, only that
    // directory remains.
    EXPECT_EQ(DirEntries(dir.Path()), c.left);
  }
}

// The folder itself is passed as the file name. An existing path that cannot be read throws from
// the constructor, whereas a missing file reads as empty.
TEST(IniFile, ExistingFileThatCannotBeReadIsAnError) {
  TempDir dir;
  EXPECT_THROW(TIniFile{dir.Path().string()}, std::runtime_error);
}

// An update through a symbolic link writes the new text to the link's target, keeps the link a
// link, and leaves no other file in the folder.
TEST(IniFile, ReplacesFileAtomicallyThroughSymlink) {
  TempDir dir;
  const std::string real = dir.File("real.ini");
  const std::string link = dir.File("link.ini");
  WriteFile(real, "[A]\nK=1\n");
  fs::create_symlink(real, link);
  TIniFile ini(link);
  ini.WriteString("A", "K", "2");
  ini.UpdateFile();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFile(real), "[A]\nK=2\n");
  auto names = DirEntries(dir.Path());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.ini", "real.ini"}));
}
