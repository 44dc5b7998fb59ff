#pragma once
// The event log: a running text file of what the program does and of every error it meets, one
// line per event, each line prefixed with the time of day and errors marked "ERR: ".
//
// TExeLog is one log file (or a series of them, one per period). The program keeps two of them
// process-wide: the system log, which every LogLine() of the domain reaches once OpenSystemLog()
// has run, and the optional debug log "DebLog", which receives a copy of every line of every
// other log while UseDebugLog() is on. Other parts of the program may keep private logs.
//
// Time comes from the injected clock (core/Services.h): Now() for dates and times, Ticks() for
// the milliseconds of the line prefix and for the flush interval. Files are written with "\n"
// line ends, the text bytes as given.
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/Settings.h"

namespace elx {

// A log file that cannot be opened or written; the message names the file.
class EExeLog : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Level bits of a line: an error line gets the mark "ERR: ".
enum : int { llError = 2, llWarning = 8, llInfo = 16 };

// Parts of the date and time that prefix each line, in set order (bit n = ordinal n).
enum class TDateTimePart : uint8_t { dtMilisecond, dtSecond, dtMinute, dtHour, dtDay, dtMonth, dtYear };
using TDateTimeParts = std::bitset<7>;
TDateTimeParts DateTimeParts(std::initializer_list<TDateTimePart> parts);

// Period of the log files: one file for ever, or one per year, month, day or hour.
enum class TFileNameTimeKind : uint8_t { ftkNormal, ftkYear, ftkMonth, ftkDay, ftkHour };

inline constexpr std::string_view kLogExtension = ".LOG";
inline constexpr std::string_view kDebugLogName = "DebLog";
// The object store skips the first two properties (Name and Tag).
inline constexpr int kExeLogFirstStoredProp = 2;

class TExeLog : public IPersistentProps {
 public:
  using TLineCallback = std::function<void(std::string_view line)>;

  // Without a name: the settings of the system log — component name "ElutrixLog", files
  // "Elutrix<yyyymmdd>.LOG", lines prefixed "hh:nn:ss ". With a name: a log of that component
  // name writing "<name>.LOG" without rotation and without a prefix ("DebLog" is the debug log's
  // name). Either way the files go to AppDir() + "/LOG/" until SetLogDir() says otherwise; the
  // log starts closed and touches no file before SetActive(true).
  explicit TExeLog(std::string name = {});
  // Deletes the expired files of the log's series (with a rotation kind), then closes the log
  // with its stop banner. Errors are swallowed here; settings are not saved (SaveSettings()).
  ~TExeLog() override;
  TExeLog(const TExeLog&) = delete;
  TExeLog& operator=(const TExeLog&) = delete;

  // Opening computes the file name (with the current period), creates the directory and the
  // file when missing (truncates it with OverWrite, else appends) and, unless NoHead, writes an
  // empty line, "*** Log Started <date-time> ***" and an empty line. Closing, unless NoFoot,
  // writes an empty line, "*** Log Stopped <date-time> ***" and an empty line, then closes the
  // file. The date-time is "yyyy-mm-dd hh:nn:ss". Setting the same state again does nothing.
  // Throws EExeLog when the file cannot be opened or written (the log is closed then).
  void SetActive(bool on);
  bool Active() const { return FFile != nullptr; }

  void Log(std::string_view text) { WriteLine(llInfo, text); }
  void LogError(std::string_view text) { WriteLine(llError, text); }
  // Writes one line while the log is active (nothing otherwise). With a rotation kind, the first
  // line of a new period closes the old file and opens the new one. The line is the prefix of
  // DateTimeInLine, then the text ("ERR: " + text with level bit llError). It goes to the line
  // callback, to the system log (LogToSysLog, for logs other than the two process-wide ones;
  // same text and level), to the debug log (UseDebugLog(), for logs other than the debug log;
  // the whole line at level llInfo), and is flushed as AutoFlushInterval says. Throws EExeLog
  // when the file cannot be written or reopened.
  void WriteLine(int level, std::string_view text);
  // Flushes the file (when open) and starts the flush interval anew. Throws EExeLog on failure.
  void Flush();

  // A name without extension gets ".LOG"; a name without a directory stays in LogDir (also when
  // LogDir changes later); other names are made absolute. An active log is closed and reopened
  // around the change.
  void SetFileName(std::string_view name);
  // The file name as set (absolute, or relative to LogDir).
  const std::string& FileName() const { return FFileName; }
  // The file written now (when active) or that opening would write.
  std::string FullFileName() const;
  // The file name without directory and extension, and with a rotation kind also without its
  // trailing digits: the name every file of the series starts with.
  std::string BaseName() const;

  // A relative directory is taken relative to AppDir(); "\" reads as "/"; the directory is
  // kept with a trailing "/" and created when the log opens. An active log is closed and
  // reopened around the change.
  void SetLogDir(std::string_view dir);
  const std::string& LogDir() const { return FLogDir; }

  // With a rotation kind the file is LogDir + base name + the period ("yyyy", "yyyymm",
  // "yyyymmdd", "yyyymmddhh") + extension; ftkNormal uses the file name unchanged. An active log
  // is closed and reopened around the change.
  void SetFileNameTimeKind(TFileNameTimeKind kind);
  TFileNameTimeKind FileNameTimeKind() const { return FFileNameTimeKind; }

  // The log window passes its method here (an empty function removes it); the callback gets
  // each written line with its prefix. A line written from inside the callback is not passed to
  // it again.
  void SetLineCallback(TLineCallback callback);
  int LastLevel() const { return FLastLevel; }

  const std::string& Name() const { return FName; }

  // Persisted settings (the object store, section Name()).
  bool LogToSysLog = false;        // also copy each line to the system log (private logs)
  bool OverWrite = false;          // truncate the file when opening instead of appending
  int32_t AutoFlushInterval = 0;   // seconds; 0: never flush; 1: every line; n: after n seconds
  bool NoHead = false;             // no start banner
  bool NoFoot = false;             // no stop banner
  TDateTimeParts DateTimeInLine;   // parts of the line prefix
  // On destruction (with a rotation kind) the files of the series whose period ended this many
  // days ago or earlier are deleted; a negative value deletes nothing.
  int32_t AutoDeleteFilesOlderThan = 365;

  // Loads or saves the settings in the ini file (empty: the system ini file), section Name().
  // An out-of-range FileNameTimeKind read from the file is ignored.
  void LoadSettings(const std::string& iniFileName = {});
  void SaveSettings(const std::string& iniFileName = {});

  // Deletes the expired files of the series now; DeleteOldFiles() is what the destructor runs.
  // Only files named exactly BaseName() + 4, 6, 8 or 10 digits + the extension (compared
  // upper-cased) are candidates; the digits give the end of their period. Errors are swallowed.
  void DeleteOldFiles();

  // IPersistentProps: Name, Tag, then the settings above in the order they are declared.
  std::string PropsName() const override { return FName; }
  std::string PropsClassName() const override { return "TExeLog"; }
  std::vector<TPropInfo> Properties() override;

 private:
  void Open();
  void Close();
  void WriteRaw(std::string_view text);
  std::string PeriodText(double days) const;
  std::string FileNameAt(double days) const;
  // Runs `change` with the log closed, reopening it afterwards when it was active.
  template <class F>
  void Reopening(F&& change);

  std::string FName;
  int32_t FTag = 0;
  std::string FLogDir;
  std::string FFileName;       // as set: absolute, or relative to FLogDir
  TFileNameTimeKind FFileNameTimeKind = TFileNameTimeKind::ftkNormal;
  std::FILE* FFile = nullptr;
  std::string FOpenFileName;   // the file open now
  double FPeriodStart = 0;     // when the log was opened; 0 when closed
  int64_t FLastFlushTicks = 0;
  int FLastLevel = 0;
  TLineCallback FLineCallback;
  bool FInCallback = false;
};

// ---------------------------------------------------------------------------------------------
// The process-wide logs. Only the user-interface thread may use these functions and the logs
// they return (debug builds check it: core/UiThread.h).

// Start-up: creates the system log, loads its settings from the system ini file (section
// "ElutrixLog"), reads UseDebugLog (section "LOG", key "UseDebugLog", type code b), opens the log
// and makes it the services' Log: a domain line "ERR: text" becomes LogError("text"), any other
// line Log(line). Errors of the log file while writing such a line go to the services' Console.
// Does nothing when the system log is open; throws (and keeps nothing) when it cannot be opened.
void OpenSystemLog();
// Shut-down: gives the services their previous Log back, saves the settings of both logs, closes
// them (stop banners), destroys the debug log and then the system log (each deletes its expired
// files) and writes UseDebugLog. Every step runs; the first failure is rethrown at the end.
void CloseSystemLog();

// The system log, or null when it is not open.
TExeLog* SystemLog();
// The debug log, created on first use: settings from the system ini file (section "DebLog"),
// then opened. When opening fails the log stays created and closed and the error is thrown once.
TExeLog& DebugLog();
// Whether every line of every other log is copied to the debug log.
bool UseDebugLog();
void SetUseDebugLog(bool on);

}  // namespace elx
