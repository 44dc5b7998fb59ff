// The desktop program itself: its options without a display, and its start beside (or instead
// of) a running one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/TestUtil.h"

extern char** environ;

namespace elx {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text of every log file of an application directory.
std::string LogText(const fs::path& appDir) {
  std::string text;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(appDir / "LOG", ec)) text += ReadText(e.path());
  return text;
}

// A run of elutrix: its standard output and error in files of dir, its environment this process's
// without the display variables, with `set` on top.
class TProgram {
 public:
  TProgram(const fs::path& dir, std::vector<std::string> args, const std::map<std::string, std::string>& set)
      : FOut(dir / ("out-" + std::to_string(++FCount))), FErr(dir / ("err-" + std::to_string(FCount))) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string line = *e;
      const std::string name = line.substr(0, line.find('='));
      if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "QT_QPA_PLATFORM" || set.contains(name)) continue;
      env.push_back(line);
    }
    for (const auto& [name, value] : set) env.push_back(name + "=" + value);
    args.insert(args.begin(), ELX_ELUTRIX);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, FOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, FErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&FPid, ELX_ELUTRIX, &actions, nullptr, argv.data(), envp.data()) != 0) FPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TProgram() {
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
  }
  // Waits (bounded) for the program to end; its exit status, or -1.
  void Signal(int sig) {
    if (FPid > 0) kill(FPid, sig);
  }
  int Wait(int boundMs = 60000) {
    for (int waited = 0; FPid > 0 && waited < boundMs; waited += 10) {
      int status = 0;
      if (waitpid(FPid, &status, WNOHANG) == FPid) {
        FPid = -1;
        FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return FStatus;
  }
  bool Running() {
    int status = 0;
    return FPid > 0 && waitpid(FPid, &status, WNOHANG) == 0;
  }
  std::string Out() const { return ReadText(FOut); }
  std::string Err() const { return ReadText(FErr); }

 private:
  static inline int FCount = 0;
  fs::path FOut, FErr;
  pid_t FPid = -1;
  int FStatus = -1;
};

// Waits (bounded) until condition holds.
template <class F>
bool WaitFor(F condition, int boundMs = 60000) {
  for (int waited = 0; waited < boundMs && !condition(); waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return condition();
}

// --help and --version answer on a machine without a display, as a command-line tool would.
TEST(ElutrixProgram, HelpAndVersionNeedNoDisplay) {
  struct TRow {
    const char* Name;
    std::vector<std::string> Args;
    std::string Says;  // the whole output, or a part of it
    bool Whole;
    bool Quiet = true;  // nothing on standard error
  };
  const TRow rows[] = {
      {"version", {"--version"}, std::string("elutrix (Elutrix) ") + ELX_VERSION + "\n", true},
      {"version, short", {"-v"}, std::string("elutrix (Elutrix) ") + ELX_VERSION + "\n", true},
      {"help", {"--help"}, "--screenshot <FILE>", false},
      {"help, short, among files", {"a.VXF", "-h"}, "--appdir <DIR>", false},
      // Qt's own options come from the windows' application object, offscreen (which may warn).
      {"help with Qt's options", {"--help-all"}, "--platform <platformName[:options]>", false, false},
  };
  test::TTempDir dir;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TProgram program(dir.Path(), row.Args, {});
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    if (row.Whole) {
      EXPECT_EQ(program.Out(), row.Says);
    } else {
      EXPECT_NE(program.Out().find(row.Says), std::string::npos) << program.Out();
    }
    if (row.Quiet) {
      EXPECT_EQ(program.Err(), "");
    }
  }
}

// A start whose instance socket would sit in a folder open to others hands nothing over and does
// not listen there: it runs as a program of its own and the log says why.
TEST(ElutrixProgram, AnInstanceFolderOpenToOthersIsRefusedAndTheProgramStartsOnItsOwn) {
  test::TTempDir dir;
  const fs::path open = dir.Path() / "open";
  fs::create_directories(open);
  ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
  const fs::path appDir = dir.Path() / "app", shot = dir.Path() / "shot.png";
  TProgram program(dir.Path(), {"--appdir", appDir.string(), "--screenshot", shot.string()},
                   {{"QT_QPA_PLATFORM", "offscreen"},
                    {"ELUTRIX_INSTANCE", (open / "Elutrix").string()},
                    {"VXNET_SOCKET", (dir.Path() / "vx" / "none.sock").string()}});
  EXPECT_EQ(program.Wait(), 0) << program.Err();
  EXPECT_TRUE(fs::exists(shot));
  const std::string log = LogText(appDir);
  const std::string why = "instance socket folder " + open.string() + " is open to other users (mode 0755)";
  EXPECT_NE(log.find("ERR: Not handed to a running program, started on its own: " + why), std::string::npos) << log;
  EXPECT_NE(log.find("ERR: Cannot listen for later starts of the program: " + why), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(open / "Elutrix"));
}

// Two starts: the second hands its file to the first and ends with status 0 before it has a main
// window or devices of its own; the first goes on listening.
TEST(ElutrixProgram, ALaterStartHandsItsFileToTheRunningProgramAndEnds) {
  test::TTempDir dir;
  const fs::path socket = dir.Path() / "inst" / "Elutrix";
  const std::map<std::string, std::string> env = {
      {"QT_QPA_PLATFORM", "offscreen"},
      {"ELUTRIX_INSTANCE", socket.string()},
      {"VXNET_SOCKET", (dir.Path() / "vx" / "none.sock").string()}};
  const fs::path firstDir = dir.Path() / "first", secondDir = dir.Path() / "second";
  fs::create_directories(firstDir);
  test::WriteBytes((firstDir / "Elutrix.INI").string(), "[ElutrixLog]\nAutoFlushInterval=1\n");
  TProgram first(dir.Path(), {"--appdir", firstDir.string()}, env);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(socket) || !first.Running(); })) << "the first start did not listen";
  ASSERT_TRUE(first.Running()) << first.Err();
  const fs::path file = dir.Path() / "Example.VXF";
  fs::copy_file(fs::path(ELX_SOURCE_DIR) / "examples" / "Example.VXF", file);
  TProgram second(dir.Path(), {"--appdir", secondDir.string(), file.string()}, env);
  EXPECT_EQ(second.Wait(), 0) << second.Err();
  EXPECT_EQ(second.Out(), "");
  EXPECT_FALSE(fs::exists(secondDir / "VXD.VXD"));  // no device layer of its own
  EXPECT_EQ(LogText(secondDir).find("ERR:"), std::string::npos) << LogText(secondDir);
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(LogText(firstDir).find("instance socket"), std::string::npos) << LogText(firstDir);
}

// A program asked to end by a signal (the session ends, a service manager stops it, Ctrl+C) goes
// down the orderly way: its log is written to the end, and the file it shows is left as it was.
TEST(ElutrixProgram, AStopSignalEndsTheProgramTheOrderlyWay) {
  test::TTempDir dir;
  const fs::path file = dir.Path() / "Example.VXF";
  fs::copy_file(fs::path(ELX_SOURCE_DIR) / "examples" / "Example.VXF", file);
  const std::vector<uint8_t> before = test::ReadBytes(file);
  const struct {
    const char* Name;
    int Signal;
  } rows[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const fs::path appDir = dir.Path() / row.Name, socket = dir.Path() / row.Name / "inst" / "Elutrix";
    TProgram program(dir.Path(), {"--appdir", appDir.string(), file.string()},
                     {{"QT_QPA_PLATFORM", "offscreen"},
                      {"ELUTRIX_INSTANCE", socket.string()},
                      {"VXNET_SOCKET", (dir.Path() / "vx" / "none.sock").string()}});
    // Listening for later starts comes after the main window, just before the event loop.
    ASSERT_TRUE(WaitFor([&] { return fs::exists(socket) || !program.Running(); })) << "the program did not start";
    ASSERT_TRUE(program.Running()) << program.Err();
    program.Signal(row.Signal);
    EXPECT_EQ(program.Wait(), 0) << program.Err();
    const std::string log = LogText(appDir);
    EXPECT_NE(log.find(std::string("Asked to end by signal ") + row.Name), std::string::npos) << log;
    EXPECT_NE(log.find("*** Log Stopped"), std::string::npos) << log;
  }
  EXPECT_EQ(test::ReadBytes(file), before);
}

}  // namespace
}  // namespace elx
