/*
 * Tests TExeLog and the system and debug logs built on it: banners and line prefixes, appending or
 * overwriting, file names for each rotation kind and the move to a new period's file, deletion of
 * old files, timed flushing, copies between logs, settings kept in ini files, and EExeLog on file
 * errors. The fixture installs services whose clock and tick count read its own fields, so Advance
 * moves time for every log at once. Log and console lines given to the services are collected for
 * the checks. The application directory and the system ini file point into a temporary directory,
 * where each test's files land.
 */
#include "app/ExeLog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "app/Settings.h"
#include "core/Services.h"
#include "tests/TestUtil.h"

namespace fs = std::filesystem;
using namespace elx;
using elx::test::TTempDir;
using enum TDateTimePart;
using enum TFileNameTimeKind;

namespace {

// Day count (since 1899-12-30) of a local date and time.
double At(int y, unsigned m, unsigned d, int h = 0, int n = 0, int s = 0) {
  using namespace std::chrono;
  // sys_days counts days from 1970-01-01. Adding 25569, the number of days from 1899-12-30 to that
  // date, moves the origin, so At(1970, 1, 1) is 25569.0.
  const auto days = sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count() + 25569;
  // The time of day becomes a fraction of a day: 12:00 adds 0.5, and 22:03:05, which is 79385 s,
  // adds about 0.9188.
  return double(days) + (h * 3600 + n * 60 + s) / 86400.0;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The banners are compared byte for byte: a blank line before, the marked line, and a blank line
// after.
std::string Started(const std::string& when) { return "\n*** Log Started " + when + " ***\n\n"; }
std::string Stopped(const std::string& when) { return "\n*** Log Stopped " + when + " ***\n\n"; }

// Every test runs on a simulated clock (11 December 2026, 22:03:05, ticks far from 0) with the
// application directory and the system ini file in a temporary directory.
class ExeLogTest : public ::testing::Test {
 protected:
  // The services pass log and console lines to the fixture's vectors and keep default settings.
  // They read FNow and FTicks at each call, because the lambdas capture this rather than the
  // values.
  ExeLogTest()
      : FServices(TVXServices{[this](std::string_view l) { FLogLines.emplace_back(l); },
                              [this](std::string_view l) { FConsole.emplace_back(l); },
                              {},
                              [this] { return FNow; },
                              [this] { return FTicks; }}) {}

  // The application directory decides the default LOG/ directory, so every log file lands in the
  // temporary directory. The debug log starts off, so no DebLog.LOG appears unless a test turns it
  // on.
  void SetUp() override {
    SetAppDir(FDir.Path().string());
    SetSystemIniFileName(FDir / "Elutrix.INI");
    SetUseDebugLog(false);
  }
  void TearDown() override {
    // The system log is closed while the ini name still points at the temporary file, because
    // closing also saves its settings there.
    CloseSystemLog();
    SetUseDebugLog(false);
    SetSystemIniFileName("");
    SetAppDir("");
  }

  // Moves both clocks on.
  void Advance(double seconds) {
    // FNow is in days and FTicks in milliseconds: Advance(55) adds 55/86400 of a day and 55000
    // ticks, and Advance(0.001) adds one tick.
    FNow += seconds / 86400.0;
    FTicks += int64_t(seconds * 1000);
  }

  // The default log directory as the logs report it: under the application directory, with a
  // trailing slash.
  std::string LogDir() const { return FDir / "LOG/"; }

  TTempDir FDir;
  double FNow = At(2026, 12, 11, 22, 3, 5);
  int64_t FTicks = int64_t(5'000'000'000'000);
  std::vector<std::string> FLogLines, FConsole;
  // Declared last, so it is built after, and destroyed before, the fields its lambdas read.
  TScopedServices FServices;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lines and banners

TEST_F(ExeLogTest, SystemLogDefaultsWriteBannersAndTimeOfDay) {
  std::string file;
  {
    // A default log is named ElutrixLog and rotates daily, as the expected file
    // Elutrix20261211.LOG shows.
    TExeLog log;
    EXPECT_EQ(log.Name(), "ElutrixLog");
    EXPECT_EQ(log.LogDir(), LogDir());
    log.Log("before opening");  // not active: nothing
    log.SetActive(true);
    log.SetActive(true);  // the same state again: no second banner
    file = log.FullFileName();
    log.Log("started");
    // LogError adds 'ERR: ' after the time; a warning line written through WriteLine carries no
    // mark.
    log.LogError("text");
    log.WriteLine(llWarning, "warned");
    // 55 s on from 22:03:05 gives the stop banner's 22:04:00, while the lines written before keep
    // the opening time.
    Advance(55);
    log.SetActive(false);
    log.SetActive(false);
    log.Log("after closing");
  }
  EXPECT_EQ(file, LogDir() + "Elutrix20261211.LOG");
  EXPECT_EQ(ReadFile(file), Started("2026-12-11 22:03:05") +
                                "22:03:05 started\n"
                                "22:03:05 ERR: text\n"
                                "22:03:05 warned\n" +
                                Stopped("2026-12-11 22:04:00"));
}

TEST_F(ExeLogTest, LinePrefixFollowsTheDateTimeParts) {
  // Ticks ending in 123 give the millisecond field .123; the date and time come from FNow.
  FTicks = int64_t(5'000'000'000'123);
  FNow = At(2026, 1, 5, 7, 8, 9);
  struct Row {
    const char* name;
    TDateTimeParts parts;
    std::string expected;
  };
  // The date part ends with a dash before the time, even when no time follows. With no parts there
  // is neither a prefix nor a separating space.
  const Row rows[] = {
      {"default: hours, minutes, seconds", DateTimeParts({dtHour, dtMinute, dtSecond}), "07:08:09 x"},
      {"every part, milliseconds from the ticks",
       DateTimeParts({dtYear, dtMonth, dtDay, dtHour, dtMinute, dtSecond, dtMilisecond}), "2026-01-05-07:08:09.123 x"},
      {"date only", DateTimeParts({dtYear, dtMonth, dtDay}), "2026-01-05- x"},
      {"seconds and milliseconds", DateTimeParts({dtSecond, dtMilisecond}), "09.123 x"},
      {"no parts: no prefix and no space", TDateTimeParts(), "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TExeLog log("Prefix");
    log.SetLogDir(FDir.Path().string());
    // Overwriting lets every row reuse Prefix.LOG and find only its own line.
    log.OverWrite = true;
    log.NoHead = log.NoFoot = true;
    log.DateTimeInLine = row.parts;
    log.SetActive(true);
    log.Log("x");
    log.SetActive(false);
    EXPECT_EQ(ReadFile(FDir / "Prefix.LOG"), row.expected + "\n");
  }
}

TEST_F(ExeLogTest, OpeningAppendsUnlessOverWriteAndBannersCanBeLeftOut) {
  TExeLog log("Run");
  log.SetLogDir(LogDir());
  log.NoFoot = true;
  // The first run has no stop banner and the second no start banner, so the appended file reads as
  // one run framed by a single pair. Both banners show 22:03:05 because the clock is not moved.
  log.SetActive(true);
  log.Log("one");
  log.SetActive(false);
  log.NoHead = true;
  log.NoFoot = false;
  log.SetActive(true);
  log.Log("two");
  log.SetActive(false);
  const std::string when = "2026-12-11 22:03:05";
  EXPECT_EQ(ReadFile(LogDir() + "Run.LOG"), Started(when) + "one\ntwo\n" + Stopped(when));

  log.OverWrite = true;
  log.NoHead = log.NoFoot = true;
  // OverWrite truncates the file on opening, dropping both banners and the earlier lines.
  log.SetActive(true);
  log.Log("three");
  log.SetActive(false);
  EXPECT_EQ(ReadFile(LogDir() + "Run.LOG"), "three\n");
}

TEST_F(ExeLogTest, LineCallbackGetsEachLineOnce) {
  TExeLog log;
  log.SetLogDir(LogDir());
  std::vector<std::string> seen;
  // The callback receives the line as it was written, with its time and mark.
  log.SetLineCallback([&](std::string_view line) {
    seen.emplace_back(line);
    log.Log("from the callback");  // written, but not passed back
  });
  log.SetActive(true);
  log.LogError("first");
  // An empty callback stops the calls, while later lines still reach the file.
  log.SetLineCallback({});
  log.Log("second");
  log.SetActive(false);
  EXPECT_EQ(seen, std::vector<std::string>{"22:03:05 ERR: first"});
  const std::string text = ReadFile(LogDir() + "Elutrix20261211.LOG");
  // The lines are searched for rather than compared whole, because banners surround them.
  EXPECT_NE(text.find("22:03:05 ERR: first\n22:03:05 from the callback\n22:03:05 second\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// File names and rotation

TEST_F(ExeLogTest, FileNamePerRotationKind) {
  FNow = At(2026, 1, 5, 7, 8, 9);
  struct Row {
    const char* name;
    TFileNameTimeKind kind;
    std::string fileName;  // empty: the system log's
    std::string expected;
  };
  // A rotating name drops trailing digits from the base before adding the period, so Trace2020
  // becomes Trace plus 20260105. Without rotation the name stays whole, and a given extension
  // takes the place of .LOG.
  const Row rows[] = {
      {"normal", ftkNormal, "", "Elutrix.LOG"},
      {"yearly", ftkYear, "", "Elutrix2026.LOG"},
      {"monthly", ftkMonth, "", "Elutrix202601.LOG"},
      {"daily", ftkDay, "", "Elutrix20260105.LOG"},
      {"hourly", ftkHour, "", "Elutrix2026010507.LOG"},
      {"daily, the digits of the name are not part of the base", ftkDay, "Trace2020", "Trace20260105.LOG"},
      {"normal keeps the digits", ftkNormal, "Trace2020", "Trace2020.LOG"},
      {"own extension kept", ftkMonth, "Trace.txt", "Trace202601.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TExeLog log;
    log.SetLogDir(LogDir());
    if (!row.fileName.empty()) log.SetFileName(row.fileName);
    log.SetFileNameTimeKind(row.kind);
    EXPECT_EQ(log.FullFileName(), LogDir() + row.expected);
    log.SetActive(true);
    // Opening creates the file at once, before any line is written.
    EXPECT_TRUE(fs::is_regular_file(LogDir() + row.expected));
  }
}

TEST_F(ExeLogTest, FirstLineAfterMidnightMovesToTheNewDaysFile) {
  // 23:59:58 plus 3 s is 00:00:01 on 12 December.
  FNow = At(2026, 12, 11, 23, 59, 58);
  TExeLog log;
  log.SetLogDir(LogDir());
  log.SetActive(true);
  log.Log("late");
  Advance(3);  // 00:00:01 of the next day; nothing written yet
  // The period is checked only when a line is written, so the name still shows the old day.
  EXPECT_EQ(log.FullFileName(), LogDir() + "Elutrix20261211.LOG");
  log.Log("early");
  EXPECT_EQ(log.FullFileName(), LogDir() + "Elutrix20261212.LOG");
  log.SetActive(false);

  // The old file is closed with a stop banner at the new time, and the new file opens with its own
  // start banner.
  EXPECT_EQ(ReadFile(LogDir() + "Elutrix20261211.LOG"),
            Started("2026-12-11 23:59:58") + "23:59:58 late\n" + Stopped("2026-12-12 00:00:01"));
  EXPECT_EQ(ReadFile(LogDir() + "Elutrix20261212.LOG"),
            Started("2026-12-12 00:00:01") + "00:00:01 early\n" + Stopped("2026-12-12 00:00:01"));
}

TEST_F(ExeLogTest, HourlyLogMovesOnOnTheHour) {
  // 09:59:59 plus 1 s is 10:00:00, so the hourly name changes from ending in 09 to ending in 10
  // with the second line.
  FNow = At(2026, 12, 11, 9, 59, 59);
  TExeLog log;
  log.SetLogDir(LogDir());
  log.SetFileNameTimeKind(ftkHour);
  log.NoHead = log.NoFoot = true;
  log.SetActive(true);
  log.Log("a");
  Advance(1);
  log.Log("b");
  log.SetActive(false);
  EXPECT_EQ(ReadFile(LogDir() + "Elutrix2026121109.LOG"), "09:59:59 a\n");
  EXPECT_EQ(ReadFile(LogDir() + "Elutrix2026121110.LOG"), "10:00:00 b\n");
}

TEST_F(ExeLogTest, SettingTheFileNameOnAnActiveLogReopensIt) {
  TExeLog log;
  log.SetLogDir(LogDir());
  log.SetFileNameTimeKind(ftkNormal);
  log.SetActive(true);
  log.Log("one");
  // Renaming an active log closes the old file with its stop banner and opens the new one with a
  // start banner. The log stays active.
  log.SetFileName("Trace");
  EXPECT_TRUE(log.Active());
  EXPECT_EQ(log.FullFileName(), LogDir() + "Trace.LOG");
  log.Log("two");
  log.SetActive(false);
  const std::string when = "2026-12-11 22:03:05";
  EXPECT_EQ(ReadFile(LogDir() + "Elutrix.LOG"), Started(when) + "22:03:05 one\n" + Stopped(when));
  EXPECT_EQ(ReadFile(LogDir() + "Trace.LOG"), Started(when) + "22:03:05 two\n" + Stopped(when));
}

TEST_F(ExeLogTest, LogDirIsKeptWithTrailingSlashAndNamesWithoutDirectoryFollowIt) {
  TExeLog log("Run");
  log.SetLogDir("Logs\\Private");  // relative to the application directory, either separator
  // A relative directory is taken under the application directory. Backslashes become slashes and
  // a trailing slash is added.
  EXPECT_EQ(log.LogDir(), FDir / "Logs/Private/");
  EXPECT_EQ(log.FullFileName(), FDir / "Logs/Private/Run.LOG");
  log.NoHead = log.NoFoot = true;
  log.SetActive(true);  // the directory is made
  log.Log("here");
  // Moving an active log's directory sends the next line to a file of the same name there.
  log.SetLogDir(FDir / "Elsewhere");
  log.Log("there");
  // A file name with its own directory fixes the location. The later SetLogDir therefore changes
  // nothing, and its directory is never made.
  log.SetFileName(FDir / "Fixed/Own");
  log.SetLogDir(FDir / "Ignored");
  log.Log("fixed");
  log.SetActive(false);
  EXPECT_EQ(ReadFile(FDir / "Logs/Private/Run.LOG"), "here\n");
  EXPECT_EQ(ReadFile(FDir / "Elsewhere/Run.LOG"), "there\n");
  EXPECT_EQ(ReadFile(FDir / "Fixed/Own.LOG"), "fixed\n");
  EXPECT_FALSE(fs::exists(FDir / "Ignored"));
}

// ---------------------------------------------------------------------------------------------
// Old files

TEST_F(ExeLogTest, OldFilesOfTheSeriesAreDeletedOnDestruction) {
  FNow = At(2026, 12, 11, 12, 0, 0);  // with 365 days kept, files ending before 2025-12-11 12:00 go
  struct Row {
    const char* name;
    std::string file;
    bool kept;
    int retention = 365;
    TFileNameTimeKind kind = ftkDay;
    std::string logFile = "";  // empty: the system log's
    bool directory = false;
  };
  // A file is deleted when its period ends no later than the cutoff, which is now minus the
  // retention in days, here 2025-12-11 12:00. Elutrix2025 ends 2026-01-01 and stays, while hour 11
  // of 2025-12-11 ends exactly at the cutoff and goes. With retention 0 the cutoff is now, so
  // yesterday goes and today stays. The period length follows the digits, not the log's rotation
  // kind. Only names with the log's own base, in its exact case, a valid date of four, six, eight
  // or ten digits and the extension in any case qualify; directories are left alone.
  const Row rows[] = {
      {"year ended before the retention period", "Elutrix2024.LOG", false},
      {"year ends within the retention period", "Elutrix2025.LOG", true},
      {"month ended before", "Elutrix202511.LOG", false},
      {"month ends within", "Elutrix202512.LOG", true},
      {"day ended before", "Elutrix20251210.LOG", false},
      {"day ends within", "Elutrix20251211.LOG", true},
      {"hour ended before", "Elutrix2025121111.LOG", false},
      {"hour ends within", "Elutrix2025121112.LOG", true},
      {"extension compared upper-cased", "Elutrix2024.log", false},
      {"a yearly file of another rotation kind", "Elutrix2024.LOG", false, 365, ftkHour},
      {"yesterday with no retention", "Elutrix20261210.LOG", false, 0},
      {"today with no retention", "Elutrix20261211.LOG", true, 0},
      {"negative retention deletes nothing", "Elutrix2000.LOG", true, -1},
      {"no rotation: no deletion", "Elutrix2000.LOG", true, 365, ftkNormal},
      {"a private log's own series", "Trace2000.LOG", false, 365, ftkDay, "Trace"},
      {"another log's series", "Elutrix2000.LOG", true, 365, ftkDay, "Trace"},
      {"other text between base and period", "ElutrixOld2020.LOG", true},
      {"no digits", "Elutrix.LOG", true},
      {"letters in place of the year", "ElutrixTodo.LOG", true},
      {"signs in place of the year", "Elutrix----.LOG", true},
      {"another base name", "Other2020.LOG", true},
      {"base name in another case", "elutrix2020.LOG", true},
      {"two digits", "Elutrix20.LOG", true},
      {"nine digits", "Elutrix202001011.LOG", true},
      {"twelve digits", "Elutrix202001011200.LOG", true},
      {"month 13", "Elutrix202013.LOG", true},
      {"30 February", "Elutrix20200230.LOG", true},
      {"hour 24", "Elutrix2020010124.LOG", true},
      {"another extension", "Elutrix2020.TXT", true},
      {"extension after the extension", "Elutrix2020.LOG.bak", true},
      {"a directory", "Elutrix2020.LOG", true, 365, ftkDay, "", true},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own directory, so one row's deletion cannot touch another row's file.
    const std::string dir = FDir / ("case" + std::to_string(n++));
    fs::create_directories(dir);
    const std::string path = dir + "/" + row.file;
    if (row.directory)
      fs::create_directories(path + "/inner");
    else
      elx::test::WriteBytes(path, "old");
    {
      TExeLog log;
      log.SetLogDir(dir);
      if (!row.logFile.empty()) log.SetFileName(row.logFile);
      log.SetFileNameTimeKind(row.kind);
      log.AutoDeleteFilesOlderThan = row.retention;
      log.SetActive(true);
    }
    EXPECT_EQ(fs::exists(path), row.kept);
    if (row.directory) {
      EXPECT_TRUE(fs::exists(path + "/inner"));
    }
  }
}

TEST_F(ExeLogTest, DeletionKeepsTheCurrentFileAndSwallowsAMissingDirectory) {
  TExeLog log;
  log.SetLogDir(LogDir());
  log.AutoDeleteFilesOlderThan = 0;
  log.SetActive(true);
  log.Log("kept");
  // An explicit call with no retention still leaves today's open file in place.
  log.DeleteOldFiles();
  EXPECT_TRUE(fs::exists(LogDir() + "Elutrix20261211.LOG"));

  TExeLog missing;
  missing.SetLogDir(FDir / "NoSuchDir");
  // The directory was never made, and deletion must not throw.
  EXPECT_NO_THROW(missing.DeleteOldFiles());
}

// ---------------------------------------------------------------------------------------------
// Flushing

TEST_F(ExeLogTest, AutoFlushIntervalDecidesWhenLinesReachTheFile) {
  const std::string file = LogDir() + "Flush.LOG";
  TExeLog log("Flush");
  log.SetLogDir(LogDir());
  log.NoHead = log.NoFoot = true;

  // With interval 0, lines stay buffered even an hour later and reach the file only on closing.
  log.AutoFlushInterval = 0;
  log.SetActive(true);
  log.Log("a");
  Advance(3600);
  log.Log("b");
  EXPECT_EQ(ReadFile(file), "");  // still in the buffer
  log.SetActive(false);
  EXPECT_EQ(ReadFile(file), "a\nb\n");

  // With interval 1, each line is expected in the file straight after it is logged.
  log.AutoFlushInterval = 1;
  log.SetActive(true);
  log.Log("c");
  EXPECT_EQ(ReadFile(file), "a\nb\nc\n");
  log.Log("d");
  EXPECT_EQ(ReadFile(file), "a\nb\nc\nd\n");
  log.SetActive(false);

  log.AutoFlushInterval = 5;  // counted from the opening, then from each flush
  log.SetActive(true);
  Advance(5);
  log.Log("e");  // exactly 5 s: not more than the interval
  EXPECT_EQ(ReadFile(file), "a\nb\nc\nd\n");
  // One millisecond more exceeds the interval, so f is written and e with it. The count restarts
  // from this flush, so g, logged 4 s later, waits for Flush.
  Advance(0.001);
  log.Log("f");
  EXPECT_EQ(ReadFile(file), "a\nb\nc\nd\ne\nf\n");
  Advance(4);
  log.Log("g");
  EXPECT_EQ(ReadFile(file), "a\nb\nc\nd\ne\nf\n");
  log.Flush();
  EXPECT_EQ(ReadFile(file), "a\nb\nc\nd\ne\nf\ng\n");
  log.SetActive(false);
}

// ---------------------------------------------------------------------------------------------
// Copies to the system and debug logs; the services' log

TEST_F(ExeLogTest, DomainLinesLandInTheSystemLogAndErrorsAreMarkedOnce) {
  OpenSystemLog();
  ASSERT_NE(SystemLog(), nullptr);
  // While the system log is open, the services' log lines go to it instead of the fixture's
  // vector. A line that already starts with 'ERR: ' is not marked again.
  LogLine("Record saved");
  LogLine("ERR: Cannot save");
  const std::string file = SystemLog()->FullFileName();
  EXPECT_EQ(file, LogDir() + "Elutrix20261211.LOG");
  CloseSystemLog();
  // Closing clears the global pointer.
  EXPECT_EQ(SystemLog(), nullptr);

  const std::string when = "2026-12-11 22:03:05";
  EXPECT_EQ(ReadFile(file), Started(when) + "22:03:05 Record saved\n22:03:05 ERR: Cannot save\n" + Stopped(when));
  LogLine("after the shut-down");  // the previous sink is back
  EXPECT_EQ(FLogLines, std::vector<std::string>{"after the shut-down"});
}

TEST_F(ExeLogTest, PrivateLogCopiesToTheSystemLogAndEveryLogToTheDebugLog) {
  OpenSystemLog();
  SetUseDebugLog(true);
  {
    TExeLog trace("Trace");
    trace.SetLogDir(LogDir());
    trace.NoHead = trace.NoFoot = true;
    // LogToSysLog copies each line to the system log, which adds its own time prefix. Once
    // switched off, later lines stay private.
    trace.LogToSysLog = true;
    trace.SetActive(true);
    trace.Log("private");
    trace.LogError("broken");
    trace.LogToSysLog = false;
    trace.Log("only here");
    trace.SetActive(false);
    EXPECT_EQ(ReadFile(LogDir() + "Trace.LOG"), "private\nERR: broken\nonly here\n");
  }
  SystemLog()->Log("system");
  // The debug log writes each line it receives with no prefix of its own, so the expected lines
  // show each source's format.
  DebugLog().Log("debug only");
  const std::string systemFile = SystemLog()->FullFileName();
  CloseSystemLog();

  const std::string when = "2026-12-11 22:03:05";
  EXPECT_EQ(ReadFile(systemFile),
            Started(when) + "22:03:05 private\n22:03:05 ERR: broken\n22:03:05 system\n" + Stopped(when));
  // The debug log gets each line as its log wrote it, never marked a second time; a private line
  // copied to the system log arrives from both.
  EXPECT_EQ(ReadFile(LogDir() + "DebLog.LOG"), Started(when) +
                                                  "22:03:05 private\n"
                                                  "private\n"
                                                  "22:03:05 ERR: broken\n"
                                                  "ERR: broken\n"
                                                  "only here\n"
                                                  "22:03:05 system\n"
                                                  "debug only\n" +
                                                  Stopped(when));
}

TEST_F(ExeLogTest, NoDebugLogWithoutUseDebugLog) {
  OpenSystemLog();
  SystemLog()->Log("system");
  CloseSystemLog();
  // Without SetUseDebugLog(true), the debug log file is never created.
  EXPECT_FALSE(fs::exists(LogDir() + "DebLog.LOG"));
}

// ---------------------------------------------------------------------------------------------
// Settings

TEST_F(ExeLogTest, SettingsRoundTripThroughAnIniFile) {
  const std::string ini = FDir / "Private.INI";
  {
    TExeLog log;
    const std::string fresh = FDir / "Fresh.INI";
    // Saving a fresh log writes every setting under a section named after the log, with the log
    // directory in full.
    log.SaveSettings(fresh);
    EXPECT_EQ(ReadFile(fresh), "[ElutrixLog]\n"
                               "LogToSysLog=0\n"
                               "OverWrite=0\n"
                               "AutoFlushInterval=0\n"
                               "NoHead=0\n"
                               "NoFoot=0\n"
                               "DateTimeInLine=14\n"
                               "LogDir=" + LogDir() + "\n"
                               "FileNameTimeKind=3\n"
                               "AutoDeleteFilesOlderThan=365\n");

    log.LogToSysLog = log.OverWrite = log.NoHead = log.NoFoot = true;
    log.AutoFlushInterval = 7;
    log.DateTimeInLine = DateTimeParts({dtYear, dtMilisecond});
    log.SetLogDir(FDir / "Other");
    log.SetFileNameTimeKind(ftkHour);
    log.AutoDeleteFilesOlderThan = 30;
    log.SaveSettings(ini);
  }
  TExeLog back;
  back.LoadSettings(ini);
  EXPECT_TRUE(back.LogToSysLog);
  EXPECT_TRUE(back.OverWrite);
  EXPECT_TRUE(back.NoHead);
  EXPECT_TRUE(back.NoFoot);
  EXPECT_EQ(back.AutoFlushInterval, 7);
  EXPECT_EQ(back.DateTimeInLine, DateTimeParts({dtYear, dtMilisecond}));
  EXPECT_EQ(back.LogDir(), FDir / "Other/");
  EXPECT_EQ(back.FileNameTimeKind(), ftkHour);
  EXPECT_EQ(back.AutoDeleteFilesOlderThan, 30);
  EXPECT_EQ(back.Name(), "ElutrixLog");

  TIniFile edit(ini);
  edit.WriteString("ElutrixLog", "FileNameTimeKind", "9");  // no such kind: ignored
  edit.UpdateFile();
  // Loading skips the bad value, so a fresh log keeps its default daily rotation.
  TExeLog ignoring;
  ignoring.LoadSettings(ini);
  EXPECT_EQ(ignoring.FileNameTimeKind(), ftkDay);
}

TEST_F(ExeLogTest, StartUpAndShutDownUseTheSystemIniFile) {
  // The ini turns off rotation and the start banner for the system log, turns the debug log on,
  // and removes the debug log's stop banner.
  elx::test::WriteBytes(FDir / "Elutrix.INI",
                        "[ElutrixLog]\nFileNameTimeKind=0\nNoHead=1\n[LOG]\nUseDebugLog=1\n[DebLog]\nNoFoot=1\n");
  OpenSystemLog();
  EXPECT_TRUE(UseDebugLog());
  EXPECT_EQ(SystemLog()->FullFileName(), LogDir() + "Elutrix.LOG");
  LogLine("line");
  SetUseDebugLog(false);
  CloseSystemLog();

  const std::string when = "2026-12-11 22:03:05";
  EXPECT_EQ(ReadFile(LogDir() + "Elutrix.LOG"), "22:03:05 line\n" + Stopped(when));
  EXPECT_EQ(ReadFile(LogDir() + "DebLog.LOG"), Started(when) + "22:03:05 line\n");
  // Closing saves each log's settings, including UseDebugLog=0 and defaults the ini lacked, and
  // keeps the values it read.
  TIniFile ini(FDir / "Elutrix.INI");
  EXPECT_EQ(ini.Read("LOG", "UseDebugLog"), "0");
  EXPECT_EQ(ini.Read("ElutrixLog", "AutoDeleteFilesOlderThan"), "365");
  EXPECT_EQ(ini.Read("DebLog", "FileNameTimeKind"), "0");
  EXPECT_EQ(ini.Read("DebLog", "NoFoot"), "1");
}

// ---------------------------------------------------------------------------------------------
// File errors

TEST_F(ExeLogTest, AFileThatCannotBeOpenedRaisesEExeLogNamingIt) {
  // A plain file where a directory is needed makes creating the log directory fail.
  elx::test::WriteBytes(FDir / "Blocker", "a file where a directory should be");
  struct Row {
    const char* name;
    std::string logDir;
    std::string fileName;
    std::string file;
  };
  // A directory under the log's file name makes opening that name fail.
  fs::create_directories(FDir / "LOG/Busy.LOG");
  const Row rows[] = {
      {"directory cannot be made", FDir / "Blocker/LOG", "Run", FDir / "Blocker/LOG/Run.LOG"},
      {"the name is a directory", LogDir(), "Busy", LogDir() + "Busy.LOG"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TExeLog log("Run");
    log.SetLogDir(row.logDir);
    log.SetFileName(row.fileName);
    try {
      log.SetActive(true);
      ADD_FAILURE() << "opened";
    } catch (const EExeLog& e) {
      // The message must contain the full path of the file that failed.
      EXPECT_NE(std::string(e.what()).find(row.file), std::string::npos) << e.what();
    }
    // A failed opening leaves the log inactive.
    EXPECT_FALSE(log.Active());
  }

  SetAppDir(FDir / "Blocker");  // the system log's directory cannot be made: nothing is kept
  EXPECT_THROW(OpenSystemLog(), EExeLog);
  EXPECT_EQ(SystemLog(), nullptr);
  LogLine("still the old sink");
  EXPECT_EQ(FLogLines, std::vector<std::string>{"still the old sink"});
}

TEST_F(ExeLogTest, AFileThatCannotBeWrittenRaisesEExeLog) {
  // Writes to /dev/full fail with no space left, which makes a flush fail on demand.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_directories(LogDir());
  fs::create_symlink("/dev/full", LogDir() + "Full.LOG");
  TExeLog log("Full");
  log.SetLogDir(LogDir());
  // Interval 1 flushes each line, so the first Log meets the failure.
  log.AutoFlushInterval = 1;
  log.SetActive(true);
  EXPECT_THROW(log.Log("lost"), EExeLog);

  // Through the services the failure goes to the console instead of the domain code.
  OpenSystemLog();
  // The system log is switched to the Full.LOG link while open, which reopens it there.
  SystemLog()->SetFileNameTimeKind(ftkNormal);
  SystemLog()->SetFileName("Full");
  SystemLog()->AutoFlushInterval = 1;
  // LogLine does not throw; it reports the failure on the console, naming the file.
  EXPECT_NO_THROW(LogLine("lost too"));
  ASSERT_FALSE(FConsole.empty());
  EXPECT_NE(FConsole.back().find(LogDir() + "Full.LOG"), std::string::npos) << FConsole.back();
  EXPECT_THROW(CloseSystemLog(), EExeLog) << "settings saved, but the stop banner cannot be written";
}
