// Where elx keeps its files and how its global options are read: the application directory
// (never the executable's folder, which may be installed read-only), the global options before
// or after the command, and a settings file that is not there.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "tests/tools/ElxRun.h"
#include "tools/elx/AppDir.h"

namespace elx::test {
namespace {

namespace fs = std::filesystem;

const std::string kExample = std::string(ELX_REFERENCE_DATA) + "/../../examples/Example.VXF";

// Environment variables set (or unset: nullopt) for the life of the object, restored afterwards.
class TEnvironment {
 public:
  TEnvironment(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      FSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      Set(name, value);
    }
  }
  ~TEnvironment() {
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) Set(it->first, it->second);
  }
  TEnvironment(const TEnvironment&) = delete;
  TEnvironment& operator=(const TEnvironment&) = delete;

 private:
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> FSaved;
};

TEST(ElxAppDir, OptionThenEnvironmentThenTheUsersDataFolder) {
  const struct {
    const char* Name;
    std::string Option;
    std::optional<std::string> AppDirVar, DataHome;
    std::string Expected;
  } rows[] = {
      {"option first", "/opt/x", "/env/dir", "/data", "/opt/x"},
      {"then ELUTRIX_APPDIR", "", "/env/dir/", "/data", "/env/dir"},
      {"then XDG_DATA_HOME", "", std::nullopt, "/data", "/data/elutrix"},
      {"an empty XDG_DATA_HOME is not set", "", std::nullopt, "", "/home/u/.local/share/elutrix"},
      {"a relative XDG_DATA_HOME is ignored", "", std::nullopt, "data", "/home/u/.local/share/elutrix"},
      {"else the home folder's", "", std::nullopt, std::nullopt, "/home/u/.local/share/elutrix"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TEnvironment env{{"ELUTRIX_APPDIR", row.AppDirVar}, {"XDG_DATA_HOME", row.DataHome}, {"HOME", "/home/u"}};
    EXPECT_EQ(ElxAppDir(row.Option), row.Expected);
  }
  EXPECT_EQ(ElxAppDir("rel/dir"), (fs::current_path() / "rel/dir").string());
}

class ElxGlobalOptions : public TElxFixture {};

// The global options may follow the command as well as precede it.
TEST_F(ElxGlobalOptions, AreTakenBeforeAndAfterTheCommand) {
  std::ostringstream out, err;
  const int status = ElxMain({"get", kExample, "/VXA:", "--settings", SettingsFile, "-q"}, out, err);
  EXPECT_EQ(status, 0) << err.str();
  EXPECT_NE(out.str().find("SampleName"), std::string::npos) << out.str();
  EXPECT_EQ(err.str(), "");

  const TRun both = Run({"get", kExample, "/VXA:", "-q", "-v"});
  EXPECT_EQ(both.Status, 2);
  EXPECT_EQ(both.Err.rfind("elx: -q and -v exclude each other\n", 0), 0u) << both.Err;
}

// A settings file that is not there is not silently replaced by defaults.
TEST_F(ElxGlobalOptions, ASettingsFileThatIsNotThereIsAnError) {
  for (const bool after : {false, true}) {
    SCOPED_TRACE(after ? "after the command" : "before the command");
    const std::string missing = Dir / "missing.ini";
    std::vector<std::string> args = {"get", kExample, "/VXA:"};
    args.insert(after ? args.end() : args.begin(), {"--settings", missing});
    std::ostringstream out, err;
    EXPECT_EQ(ElxMain(args, out, err), 1);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "elx: settings file not found: " + missing + "\n");
  }
  std::ostringstream out, err;
  EXPECT_EQ(ElxMain({"--settings", Dir.Path().string(), "get", kExample, "/VXA:"}, out, err), 1);
  EXPECT_EQ(err.str(), "elx: settings file is not a file: " + Dir.Path().string() + "\n");
}

// elx installed in a folder it may not write: its definitions go to the application directory of
// the user, and the installation folder stays as it was.
TEST(ElxInstalled, WritesNothingBesideItsExecutable) {
  TTempDir dir;
  const fs::path bin = dir.Path() / "bin";
  fs::create_directories(bin);
  std::error_code ec;
  fs::create_hard_link(ELX_BINARY, bin / "elx", ec);
  if (ec) fs::copy_file(ELX_BINARY, bin / "elx");
  fs::permissions(bin, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const std::string out = dir / "out", err = dir / "err";

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::chdir(dir.Path().c_str());
    ::unsetenv("ELUTRIX_APPDIR");
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // The legacy text export goes through the export/import definitions, made when missing.
    const std::string exe = (bin / "elx").string();
    ::execl(exe.c_str(), exe.c_str(), "convert", kExample.c_str(), (dir / "example.TXT").c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  fs::permissions(bin, fs::perms::owner_all, fs::perm_options::add);

  const std::vector<uint8_t> errBytes = ReadBytes(err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::string(errBytes.begin(), errBytes.end());
  std::vector<std::string> inBin;
  for (const auto& e : fs::directory_iterator(bin)) inBin.push_back(e.path().filename().string());
  EXPECT_EQ(inBin, std::vector<std::string>{"elx"});
  EXPECT_TRUE(fs::is_regular_file(dir.Path() / "data/elutrix/VXE.VXE"));
  EXPECT_TRUE(fs::is_regular_file(dir.Path() / "example.TXT"));
  EXPECT_FALSE(fs::exists(dir.Path() / "home"));
}

}  // namespace
}  // namespace elx::test
