// What elx writes it writes safely: saves of one base name at the same time in two processes
// each keep their content, files of the user beside the document survive, a link stays a link,
// and a rename that fails or a full disk fails the command with the old file as it was. And what
// it reads it checks: a document whose points are faulty is refused with the place of the fault,
// while the documents and lines beside it are integrated.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "core/VXFObj.h"
#include "core/VXObjFields.h"
#include "records/Chromatogram.h"
#include "records/Register.h"
#include "tests/tools/ElxRun.h"

namespace elx {
namespace {

namespace fs = std::filesystem;

const std::string kRoot = std::string(ELX_REFERENCE_DATA) + "/../..";
const std::string kExample = kRoot + "/examples/Example.VXF";
const std::string kLayout = kRoot + "/platform/report/layouts/report.dfm";

std::string Text(const std::string& path) {
  const std::vector<uint8_t> b = test::ReadBytes(path);
  return std::string(b.begin(), b.end());
}

// Every entry of a folder that is not one of `names`.
std::vector<std::string> Others(const fs::path& dir, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    if (std::find(names.begin(), names.end(), n) == names.end()) out.push_back(n);
  }
  return out;
}

// elx as a program of its own: its output and errors into files, and, when given, a limit on
// the size of every file it writes (beyond it a write fails as on a full disk).
class TElxProcess {
 public:
  TElxProcess(std::vector<std::string> args, const std::string& outputs, rlim_t maxFileSize = RLIM_INFINITY)
      : FOut(outputs + ".out"), FErr(outputs + ".err") {
    args.insert(args.begin(), ELX_BINARY);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Everything the child needs is ready before it exists.
    const int out = ::open(FOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(FErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const struct rlimit limit{maxFileSize, maxFileSize};
    FPid = ::fork();
    if (FPid == 0) {
      ::dup2(out, 1);
      ::dup2(err, 2);
      if (maxFileSize != RLIM_INFINITY) {
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit then fails with EFBIG
      }
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out);
    ::close(err);
  }
  ~TElxProcess() { Wait(); }
  TElxProcess(const TElxProcess&) = delete;
  TElxProcess& operator=(const TElxProcess&) = delete;

  int Wait() {
    if (FPid > 0) {
      int status = 0;
      ::waitpid(FPid, &status, 0);
      FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      FPid = -1;
    }
    return FStatus;
  }
  std::string Err() const { return Text(FErr); }

 private:
  std::string FOut, FErr;
  pid_t FPid = -1;
  int FStatus = -1;
};

class ElxFiles : public test::TElxFixture {
 protected:
  void SetUp() override {
    TElxFixture::SetUp();
    RegisterRecordTypes();
  }
  // The sample name of a record file, read as a whole (a damaged file fails to load).
  static std::string SampleName(const std::string& file) {
    TVXFObj root;
    root.LoadFromFile(file);
    const TVXObj* sample = root.FindChild(VXAID);
    return sample ? std::string(Get(*sample, TVXAObj::SampleName)) : "(no sample)";
  }
  // The size of the first data line's points in a record file.
  static uint64_t LineBytes(const std::string& file) {
    TVXFObj root;
    root.LoadFromFile(file);
    TVXObj* line = root.FindChild(VXAID)->FindChild(VXADID);
    return line->DataStream().Size();
  }
};

// Two elx processes setting a field of X.VXF and of X.VXT at the same time, round after round:
// each file has the value its process set and all its data; and two processes saving the same
// file leave one of their two versions, complete.
TEST_F(ElxFiles, SavesOfOneBaseNameInTwoProcessesKeepTheirOwnContent) {
  const std::string data = Dir / "X.VXF", tmpl = Dir / "X.VXT";
  fs::copy_file(kExample, data);
  fs::copy_file(kExample, tmpl);
  const uint64_t points = LineBytes(kExample);
  constexpr int kRounds = 25;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    const std::string a = "A" + std::to_string(round), b = "B" + std::to_string(round);
    {
      TElxProcess one({"--settings", SettingsFile, "set", data, "/VXA:.SampleName=" + a}, Dir / "one");
      TElxProcess two({"--settings", SettingsFile, "set", tmpl, "/VXA:.SampleName=" + b}, Dir / "two");
      EXPECT_EQ(one.Wait(), 0) << one.Err();
      EXPECT_EQ(two.Wait(), 0) << two.Err();
    }
    EXPECT_EQ(SampleName(data), a);
    EXPECT_EQ(SampleName(tmpl), b);
    EXPECT_EQ(LineBytes(data), points);
    EXPECT_EQ(LineBytes(tmpl), points);
    {
      TElxProcess one({"--settings", SettingsFile, "set", data, "/VXA:.SampleName=" + a + "x"}, Dir / "one");
      TElxProcess two({"--settings", SettingsFile, "set", data, "/VXA:.SampleName=" + b + "x"}, Dir / "two");
      EXPECT_EQ(one.Wait(), 0) << one.Err();
      EXPECT_EQ(two.Wait(), 0) << two.Err();
    }
    const std::string name = SampleName(data);
    EXPECT_TRUE(name == a + "x" || name == b + "x") << name;
    EXPECT_EQ(LineBytes(data), points);
  }
  EXPECT_EQ(Others(Dir.Path(), {"X.VXF", "X.VXT", "settings.INI", "one.out", "one.err", "two.out", "two.err"}),
            std::vector<std::string>{});
}

// Files of the user that share the document's base name, and a document reached through a
// symbolic link.
TEST_F(ElxFiles, SetLeavesTheUsersFilesAndFollowsLinks) {
  const std::string doc = Dir / "X.VXF";
  fs::copy_file(kExample, doc);
  for (const char* mine : {"X.TMP", "X.VXF.TMP"}) test::WriteBytes(Dir / mine, std::string("mine: ") + mine);
  test::TRun r = Run({"set", doc, "/VXA:.SampleName=Kept"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(SampleName(doc), "Kept");
  for (const char* mine : {"X.TMP", "X.VXF.TMP"}) EXPECT_EQ(Text(Dir / mine), std::string("mine: ") + mine);

  fs::create_directory(Dir.Path() / "real");
  fs::rename(doc, Dir / "real/X.VXF");
  fs::create_symlink("real/X.VXF", doc);
  r = Run({"set", doc, "/VXA:.SampleName=Linked"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  EXPECT_TRUE(fs::is_symlink(doc));
  EXPECT_EQ(SampleName(Dir / "real/X.VXF"), "Linked");
  EXPECT_EQ(Others(Dir.Path() / "real", {"X.VXF"}), std::vector<std::string>{});
}

// A file that cannot take the place of what is there (a folder that holds files): the command
// fails naming it, the folder stays, and the new content waits under the name the message gives.
TEST_F(ElxFiles, RenameThatFailsFailsTheCommand) {
  struct TRow {
    const char* Name;
    std::string Out;
    std::vector<std::string> Args;
  };
  const std::vector<TRow> rows = {
      {"record file", "out.VXF", {"convert", kExample, "@"}},
      {"text form", "out.ASC", {"convert", kExample, "@"}},
      {"delimited text", "out.CSV", {"convert", kExample, "@"}},
      {"AIA file", "out.CDF", {"convert", kExample, "@"}},
      {"report", "out.pdf", {"report", kExample, "--layout", kLayout, "--pdf", "@"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string out = Dir / row.Out;
    fs::create_directory(out);
    test::WriteBytes(out + "/inside", "x");
    std::vector<std::string> args = row.Args;
    for (std::string& a : args)
      if (a == "@") a = out;
    const test::TRun r = Run(args);
    EXPECT_EQ(r.Status, 1) << r.Err;
    const std::vector<std::string> left = Others(Dir.Path(), {"settings.INI", row.Out});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(r.Err, "elx: Could not rename file: " + (Dir / left[0]) + " -> " + out + "\n");
    EXPECT_TRUE(fs::is_directory(out));
    fs::remove_all(out);
    fs::remove(Dir / left[0]);
  }
}

// The writers of elx on a disk that fills up: each fails with the name of its file, the old
// file keeps its content and no temporary is left.
struct TFullDiskCase {
  const char* Name;
  std::string Out;                // the file written (on the full disk)
  std::vector<std::string> Args;  // "@" stands for it
};

std::vector<TFullDiskCase> FullDiskCases() {
  return {
      {"report", "report.pdf", {"report", kExample, "--layout", kLayout, "--pdf", "@"}},
      {"delimited text", "line.CSV", {"convert", kExample, "@"}},
      {"AIA file", "line.CDF", {"convert", kExample, "@"}},
      {"record file", "copy.VXF", {"convert", kExample, "@"}},
      {"text form", "copy.ASC", {"convert", kExample, "@"}},
      {"field set", "doc.VXF", {"set", "@", "/VXA:.SampleName=Full"}},
  };
}

// Runs every case on `dir`, whose free space `fill` takes away after the old files are there;
// `run` runs elx and gives its status and standard error.
void RunFullDiskCases(const fs::path& dir, const std::function<void()>& fill,
                      const std::function<test::TRun(const std::vector<std::string>&)>& run) {
  const std::string old = "the report of yesterday";
  std::vector<std::string> names;
  for (const TFullDiskCase& c : FullDiskCases()) {
    // The document a field is set in is itself on the disk; the other outputs hold old text.
    if (c.Args[0] == "set")
      fs::copy_file(kExample, dir / c.Out);
    else
      test::WriteBytes((dir / c.Out).string(), old);
    names.push_back(c.Out);
  }
  fill();
  for (const TFullDiskCase& c : FullDiskCases()) {
    SCOPED_TRACE(c.Name);
    const std::string out = (dir / c.Out).string();
    const std::vector<uint8_t> before = test::ReadBytes(out);
    std::vector<std::string> args = c.Args;
    for (std::string& a : args)
      if (a == "@") a = out;
    const test::TRun r = run(args);
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find(out), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("elx: "), std::string::npos) << r.Err;
    EXPECT_TRUE(test::ReadBytes(out) == before) << "the old file was changed";
    names.push_back("filler");
    EXPECT_EQ(Others(dir, names), std::vector<std::string>{});
    names.pop_back();
  }
}

// A small file system of its own, really full. Needs the right to mount one (root); skipped
// elsewhere, where the case below stands for it.
TEST_F(ElxFiles, FullDiskFailsWithoutTouchingTheOldFile) {
  const fs::path disk = Dir.Path() / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=2m") != 0)
    GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
  struct TUnmount {
    fs::path Path;
    ~TUnmount() { ::umount2(Path.c_str(), MNT_DETACH); }
  } unmount{disk};
  // Fills the disk and then leaves two pages: a writer gets some bytes out before it fails.
  auto fill = [&] {
    const std::string filler = (disk / "filler").string();
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<char> block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    ASSERT_EQ(::ftruncate(fd, size - 8192), 0);
    ::close(fd);
  };
  RunFullDiskCases(disk, fill, [&](const std::vector<std::string>& args) { return Run(args); });
}

// The same through the limit on the size of a file a process may write: the writes fail as on
// a full disk, past 8 KiB.
TEST_F(ElxFiles, WriteErrorsFailWithoutTouchingTheOldFile) {
  const fs::path disk = Dir.Path() / "limited";
  fs::create_directory(disk);
  RunFullDiskCases(disk, [] {}, [&](const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--settings", SettingsFile};
    all.insert(all.end(), args.begin(), args.end());
    TElxProcess p(all, Dir / "limited-run", 8192);
    const int status = p.Wait();
    return test::TRun{status, "", p.Err()};
  });
}

// A copy of the example whose line `line` has a signal that is not a number at point `index`.
std::string WithNaN(const std::string& file, int line, int index) {
  TVXFObj root;
  root.LoadFromFile(kExample);
  TVXObj& sample = *root.FindChild(VXAID);
  int n = 0;
  for (int i = 0; i < sample.Count(); ++i) {
    TVXObj* c = sample.Child(i);
    if (c->RecID() != VXADID || n++ != line) continue;
    TVXStream& s = c->DataStream();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    s.Seek(uint64_t(index) * 8 + 4);
    s.Write(&nan, 4);
  }
  root.SaveToFile(file);
  return file;
}

std::string LineName(const std::string& file, int line) {
  TVXFObj root;
  root.LoadFromFile(file);
  TVXObj& sample = *root.FindChild(VXAID);
  int n = 0;
  for (int i = 0; i < sample.Count(); ++i)
    if (sample.Child(i)->RecID() == VXADID && n++ == line) return Get(*sample.Child(i), TVXADObj::DataName);
  return {};
}

TEST_F(ElxFiles, FaultyPointsAreRefusedWithTheirPlace) {
  // The example's second line (VIS) gets a signal that is not a number; its first (UV) holds the
  // peaks.
  const std::string clean = Dir / "clean.VXF", bad = WithNaN(Dir / "bad.VXF", 1, 1234);
  fs::copy_file(kExample, clean);
  const std::string faulty = LineName(bad, 1), other = LineName(bad, 0);
  const std::string why = bad + ": line \"" + faulty + "\": point 1234: signal is not a number; the line is not evaluated";

  // Beside a clean document: the clean one and the other line of the faulty one are integrated,
  // to the same peaks (without amounts for the faulty document).
  test::TRun r = Run({"integrate", clean, bad, "--csv"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "elx: " + why + "\n");
  std::vector<std::string> cleanRows, otherRows;
  int faultyRows = 0;
  for (const std::string& row : test::Lines(r.Out)) {
    const size_t comma = row.find(',');
    // The amounts aside: a document with a line refused gets none.
    const std::string file = row.substr(0, comma), rest = row.substr(comma + 1, row.rfind(',') - comma - 1);
    if (file == clean) cleanRows.push_back(rest);
    if (file == bad && rest.starts_with(faulty + ",")) ++faultyRows;
    if (file == bad && rest.starts_with(other + ",")) otherRows.push_back(rest);
  }
  EXPECT_EQ(cleanRows.size(), 8u) << r.Out;
  EXPECT_EQ(otherRows, cleanRows);
  EXPECT_EQ(faultyRows, 0) << r.Out;

  // Alone, in the table form.
  r = Run({"integrate", bad});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "elx: " + why + "\n");

  // No report of it, and the old report stays.
  const std::string pdf = Dir / "bad.pdf";
  test::WriteBytes(pdf, "old report");
  r = Run({"report", bad, "--layout", kLayout, "--pdf", pdf});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "elx: " + why + "\n");
  EXPECT_EQ(Text(pdf), "old report");

  // Not as a standard: nothing is saved.
  const std::vector<uint8_t> before = test::ReadBytes(bad);
  r = Run({"calibrate", Dir / "cal.VXC", bad, "--all-files"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find(why), std::string::npos) << r.Err;
  EXPECT_FALSE(fs::exists(Dir / "cal.VXC"));
  EXPECT_TRUE(test::ReadBytes(bad) == before);
}

}  // namespace
}  // namespace elx
