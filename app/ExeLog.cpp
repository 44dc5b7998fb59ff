/*
 * Writes the event logs: each TExeLog owns one C stdio file, opened by Open with a start banner
 * and closed by Close with a stop banner, and every WriteLine builds a prefixed line, switches to
 * a new file when the period in the file name has changed, and copies the line to the callback and
 * the process-wide logs. Dates come from the injected Now() as day counts split to the
 * millisecond; the line's milliseconds and the flush interval come from Ticks(). Setters that
 * change where the file goes close and reopen an active log around the change. The system and
 * debug logs live in one function-local static, and OpenSystemLog routes the services' Log into
 * the system log until CloseSystemLog gives it back.
 */
#include "app/ExeLog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/NumText.h"
#include "core/Services.h"
#include "core/UiThread.h"

namespace elx {

namespace fs = std::filesystem;

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr size_t kFileBuffer = size_t(1) << 16;

// Without an injected clock the time is day 0, which Decode gives as 1899-12-30 00:00:00.
double NowDays() {
  const TVXServices& s = Services();
  return s.Now ? s.Now() : 0.0;
}

int64_t NowTicks() {
  const TVXServices& s = Services();
  return s.Ticks ? s.Ticks() : 0;
}

// ----- calendar of the day counts (days since 1899-12-30) -----

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct TDateTime {
  int Year, Month, Day, Hour, Minute, Second;
};

// The day count to the millisecond, then split (a time that rounds up to midnight is the next day).
TDateTime Decode(double days) {
  // Rounding to whole milliseconds before splitting makes 0.9999999999 days the next day at
  // 00:00:00 rather than a time past 23:59:59; a non-finite count gives day 0.
  const int64_t ms = std::isfinite(days) ? std::llround(days * double(kMsPerDay)) : 0;
  // FloorDiv rounds toward minus infinity, so -0.25 days gives day -1 at 18:00 rather than day 0
  // with a negative time.
  const int64_t day = FloorDiv(ms, kMsPerDay);
  const int64_t msOfDay = ms - day * kMsPerDay;
  TDateTime t{};
  CivilFromDays(day, t.Year, t.Month, t.Day);
  t.Hour = int(msOfDay / 3600000);
  t.Minute = int(msOfDay / 60000 % 60);
  t.Second = int(msOfDay / 1000 % 60);
  return t;
}

std::string Digits(int v, int width) {
  char b[16];
  // "%0*d" pads with zeros to the width: Digits(7, 2) gives "07".
  std::snprintf(b, sizeof b, "%0*d", width, v);
  return b;
}

// The date-time of the banners, as date and time fields are shown.
std::string DateTimeText(double days) {
  const TDateTime t = Decode(days);
  return Digits(t.Year, 4) + "-" + Digits(t.Month, 2) + "-" + Digits(t.Day, 2) + " " + Digits(t.Hour, 2) + ":" +
         Digits(t.Minute, 2) + ":" + Digits(t.Second, 2);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Slashes(std::string_view path) {
  std::string s(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

bool IsAbsolute(std::string_view path) { return path.starts_with('/'); }

std::string WithTrailingSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

std::string SystemError(int err) { return std::strerror(err); }

// The end of the period that a file's digits name (its last second), or nothing when the digits
// name no period: 4 digits a year, 6 a month, 8 a day, 10 an hour.
std::optional<double> PeriodEnd(std::string_view digits) {
  // For example "2024" ends at 2024-12-31 23:59:59, "202402" at 2024-02-29 23:59:59 and
  // "2024031514" at 2024-03-15 14:59:59.
  const size_t n = digits.size();
  if (n != 4 && n != 6 && n != 8 && n != 10) return std::nullopt;
  auto number = [&](size_t from) { return (digits[from] - '0') * 10 + (digits[from + 1] - '0'); };
  const int year = number(0) * 100 + number(2);
  const int month = n >= 6 ? number(4) : 1;
  const int day = n >= 8 ? number(6) : 1;
  const int hour = n == 10 ? number(8) : 0;
  if (month < 1 || month > 12 || day < 1 || hour > 23) return std::nullopt;
  const int64_t first = DaysFromCivil(year, month, day);
  int y, m, d;
  CivilFromDays(first, y, m, d);
  if (d != day) return std::nullopt;  // 31 April and the like
  constexpr double kSecond = 1.0 / 86400.0;
  switch (n) {
    case 4: return double(DaysFromCivil(year + 1, 1, 1)) - kSecond;
    case 6: return double(month == 12 ? DaysFromCivil(year + 1, 1, 1) : DaysFromCivil(year, month + 1, 1)) - kSecond;
    case 8: return double(first + 1) - kSecond;
    // The hour's last second lies hour * 3600 + 3599 seconds into the day.
    default: return double(first) + (hour * 3600 + 3599) * kSecond;
  }
}

// The process-wide logs.
struct TProcessLogs {
  // The services outlive the logs, whose destruction still reads the clock.
  TProcessLogs() { Services(); }
  std::unique_ptr<TExeLog> System;
  std::unique_ptr<TExeLog> Debug;
  // Read and written as the setting UseDebugLog of section LOG through UseDebugLogSetting.
  bool UseDebug = false;
  // The services' Log that OpenSystemLog replaced, given back by CloseSystemLog.
  std::function<void(std::string_view)> PreviousLog;
};

TProcessLogs& Logs() {
  static TProcessLogs logs;
  return logs;
}

}  // namespace

TDateTimeParts DateTimeParts(std::initializer_list<TDateTimePart> parts) {
  TDateTimeParts set;
  // Each part sets the bit of its ordinal, so dtSecond sets bit 1.
  for (TDateTimePart p : parts) set.set(size_t(p));
  return set;
}

// ---------------------------------------------------------------------------------------------

TExeLog::TExeLog(std::string name) : FName(std::move(name)) {
  // The directory comes from AppDir() once, at construction; only SetLogDir changes it afterwards.
  FLogDir = WithTrailingSlash(AppDir()) + "LOG/";
  if (FName.empty()) {
    // The system log: component name kSystemIniBaseName + "Log", one file per day, lines prefixed
    // with hour, minute and second.
    FName = std::string(kSystemIniBaseName) + "Log";
    FFileName = std::string(kSystemIniBaseName) + std::string(kLogExtension);
    FFileNameTimeKind = TFileNameTimeKind::ftkDay;
    DateTimeInLine = DateTimeParts(
        {TDateTimePart::dtSecond, TDateTimePart::dtMinute, TDateTimePart::dtHour});
  } else {
    FFileName = FName + std::string(kLogExtension);
  }
}

TExeLog::~TExeLog() {
  // Each step has its own try so that a failing deletion still lets the file be closed, and
  // nothing leaves the destructor.
  try {
    DeleteOldFiles();
  } catch (...) {
  }
  try {
    Close();
  } catch (...) {
  }
}

template <class F>
void TExeLog::Reopening(F&& change) {
  // Closing first puts the stop banner into the old file, and reopening afterwards computes the
  // file name from the changed setting.
  const bool wasActive = Active();
  if (wasActive) Close();
  change();
  if (wasActive) Open();
}

void TExeLog::SetActive(bool on) {
  if (on == Active()) return;
  if (on)
    Open();
  else
    Close();
}

std::string TExeLog::PeriodText(double days) const {
  const TDateTime t = Decode(days);
  switch (FFileNameTimeKind) {
    case TFileNameTimeKind::ftkYear: return Digits(t.Year, 4);
    case TFileNameTimeKind::ftkMonth: return Digits(t.Year, 4) + Digits(t.Month, 2);
    case TFileNameTimeKind::ftkDay: return Digits(t.Year, 4) + Digits(t.Month, 2) + Digits(t.Day, 2);
    case TFileNameTimeKind::ftkHour:
      return Digits(t.Year, 4) + Digits(t.Month, 2) + Digits(t.Day, 2) + Digits(t.Hour, 2);
    case TFileNameTimeKind::ftkNormal: break;
  }
  return {};
}

std::string TExeLog::BaseName() const {
  // A file name "Elutrix.LOG" has the stem "Elutrix"; with a rotation kind trailing digits are
  // dropped too, so "Elutrix2024.LOG" also gives "Elutrix".
  std::string base = fs::path(FFileName).stem().string();
  if (FFileNameTimeKind != TFileNameTimeKind::ftkNormal)
    while (!base.empty() && IsDigit(base.back())) base.pop_back();
  return base;
}

std::string TExeLog::FileNameAt(double days) const {
  if (FFileNameTimeKind != TFileNameTimeKind::ftkNormal)
    return FLogDir + BaseName() + PeriodText(days) + fs::path(FFileName).extension().string();
  return IsAbsolute(FFileName) ? FFileName : FLogDir + FFileName;
}

std::string TExeLog::FullFileName() const { return Active() ? FOpenFileName : FileNameAt(NowDays()); }

void TExeLog::Open() {
  const double now = NowDays();
  const std::string name = FileNameAt(now);

  std::error_code ec;
  const fs::path dir = fs::path(name).parent_path();
  if (!dir.empty()) fs::create_directories(dir, ec);  // a failure shows when the file is opened

  // "wb" truncates for OverWrite and "ab" appends; binary mode writes "\n" line ends unconverted.
  std::FILE* f = std::fopen(name.c_str(), OverWrite ? "wb" : "ab");
  if (!f) throw EExeLog("Cannot open the log file " + name + ": " + SystemError(errno));
  // A 64 KiB fully buffered stream: lines reach the file on Flush, when the buffer fills, or on
  // Close.
  std::setvbuf(f, nullptr, _IOFBF, kFileBuffer);
  FFile = f;
  FOpenFileName = name;
  // FPeriodStart records the period the open file belongs to; WriteLine compares it with the
  // current time to decide on rotation.
  FPeriodStart = now;
  FLastFlushTicks = NowTicks();
  if (!NoHead) {
    try {
      WriteRaw("\n*** Log Started " + DateTimeText(now) + " ***\n\n");
    } catch (...) {
      // A failing start banner leaves the log closed, so Active() stays false while the error
      // propagates.
      std::fclose(FFile);
      FFile = nullptr;
      FPeriodStart = 0;
      throw;
    }
  }
}

void TExeLog::Close() {
  if (!FFile) return;
  std::string error;
  if (!NoFoot) {
    try {
      // A failing stop banner is held so that the file is still closed; that error is thrown in
      // preference to a failing fclose.
      WriteRaw("\n*** Log Stopped " + DateTimeText(NowDays()) + " ***\n\n");
    } catch (const EExeLog& e) {
      error = e.what();
    }
  }
  const bool closed = std::fclose(FFile) == 0;
  // errno is taken right after fclose, before any later call can overwrite it.
  const int err = errno;
  // The stream is forgotten even when fclose failed, so the log counts as closed after either
  // throw below.
  FFile = nullptr;
  FPeriodStart = 0;
  if (!error.empty()) throw EExeLog(error);
  if (!closed) throw EExeLog("Cannot write the log file " + FOpenFileName + ": " + SystemError(err));
}

void TExeLog::WriteRaw(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), FFile) != text.size())
    throw EExeLog("Cannot write the log file " + FOpenFileName + ": " + SystemError(errno));
}

void TExeLog::WriteLine(int level, std::string_view text) {
  if (!Active()) return;
  const double now = NowDays();
  // A day log opened in period 20240315 whose next line comes in 20240316 sees different periods,
  // so Close writes the stop banner to the old file and Open starts the new one.
  if (FFileNameTimeKind != TFileNameTimeKind::ftkNormal && PeriodText(FPeriodStart) != PeriodText(now)) {
    Close();
    Open();
  }

  std::string line;
  const TDateTime t = Decode(now);
  const TDateTimeParts& p = DateTimeInLine;
  using enum TDateTimePart;
  // With the system log's parts (hour, minute, second) the prefix is "14:05:09 "; the year is
  // written without padding.
  if (p[size_t(dtYear)]) line += std::to_string(t.Year) + "-";
  if (p[size_t(dtMonth)]) line += Digits(t.Month, 2) + "-";
  if (p[size_t(dtDay)]) line += Digits(t.Day, 2) + "-";
  if (p[size_t(dtHour)]) line += Digits(t.Hour, 2) + ":";
  if (p[size_t(dtMinute)]) line += Digits(t.Minute, 2) + ":";
  if (p[size_t(dtSecond)]) line += Digits(t.Second, 2);
  // Milliseconds come from Ticks(), not from Now(), so they need not line up with the second
  // shown; the double modulo keeps a negative tick count within 0 to 999.
  if (p[size_t(dtMilisecond)]) line += "." + Digits(int((NowTicks() % 1000 + 1000) % 1000), 3);
  if (p.any()) line += ' ';
  if (level & llError) line += "ERR: ";
  line += text;

  // Set before the write, so it holds this line's level even when the write throws.
  FLastLevel = level;
  WriteRaw(line + "\n");

  if (FLineCallback && !FInCallback) {
    TLineCallback callback = FLineCallback;  // the callback may replace itself
    // FInCallback keeps a line that the callback itself logs from reaching the callback again; it
    // is cleared on both the normal and the throwing exit.
    FInCallback = true;
    try {
      callback(line);
    } catch (...) {
      FInCallback = false;
      throw;
    }
    FInCallback = false;
  }

  TProcessLogs& logs = Logs();
  // Neither process-wide log copies to the system log, so a line never loops back into the log it
  // came from.
  if (LogToSysLog && logs.System && this != logs.System.get() && this != logs.Debug.get())
    logs.System->WriteLine(level, text);
  // The debug log gets the whole prefixed line at llInfo, so an error line keeps its "ERR: "
  // inside the text; DebugLog() creates and opens the log on first use.
  if (logs.UseDebug && this != logs.Debug.get()) DebugLog().WriteLine(llInfo, line);

  // 0 never flushes here and 1 flushes each line; with 5 a line flushes once more than 5000 ms of
  // ticks have passed since the last flush.
  if (AutoFlushInterval == 1 || (AutoFlushInterval > 1 && NowTicks() - FLastFlushTicks > int64_t(AutoFlushInterval) * 1000))
    Flush();
}

void TExeLog::Flush() {
  if (FFile && std::fflush(FFile) != 0)
    throw EExeLog("Cannot write the log file " + FOpenFileName + ": " + SystemError(errno));
  // Also runs with no open file, restarting the interval.
  FLastFlushTicks = NowTicks();
}

void TExeLog::SetFileName(std::string_view name) {
  std::string n = Slashes(name);
  fs::path path(n);
  if (!path.has_extension()) n += kLogExtension;
  // A name holding a directory is made absolute against the current directory and normalized; a
  // bare name stays relative to FLogDir and follows later SetLogDir calls.
  if (n.find('/') != std::string::npos) n = fs::absolute(fs::path(n)).lexically_normal().string();
  Reopening([&] { FFileName = std::move(n); });
}

void TExeLog::SetLogDir(std::string_view dir) {
  std::string d = Slashes(dir);
  // "LOG\old" with AppDir() "/opt/elx" becomes "/opt/elx/LOG/old/".
  if (!IsAbsolute(d)) d = WithTrailingSlash(AppDir()) + d;
  d = WithTrailingSlash(fs::path(d).lexically_normal().string());
  Reopening([&] { FLogDir = std::move(d); });
}

void TExeLog::SetFileNameTimeKind(TFileNameTimeKind kind) {
  if (kind == FFileNameTimeKind) return;
  Reopening([&] { FFileNameTimeKind = kind; });
}

void TExeLog::SetLineCallback(TLineCallback callback) { FLineCallback = std::move(callback); }

void TExeLog::DeleteOldFiles() {
  if (FFileNameTimeKind == TFileNameTimeKind::ftkNormal || AutoDeleteFilesOlderThan < 0) return;
  const std::string base = BaseName();
  const std::string ext = UpperCase(fs::path(FFileName).extension().string());
  // With the default of 365, a file goes once its period ended at least 365 days before now.
  const double limit = NowDays() - AutoDeleteFilesOlderThan;
  std::error_code ec;
  fs::directory_iterator it(FLogDir, ec), end;
  // Paths are collected first and removed after the scan, so the directory is not changed while it
  // is being iterated.
  std::vector<fs::path> expired;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // Entries that are not regular files, or whose type cannot be read, are passed over.
    if (!it->is_regular_file(typeError) || typeError) continue;
    const std::string name = it->path().filename().string();
    // The name must be longer than base and extension together, so at least one character sits
    // between them; PeriodEnd then accepts only 4, 6, 8 or 10 digits.
    if (name.size() <= base.size() + ext.size() || !name.starts_with(base)) continue;
    if (UpperCase(std::string_view(name).substr(name.size() - ext.size())) != ext) continue;
    const std::string_view digits =
        std::string_view(name).substr(base.size(), name.size() - base.size() - ext.size());
    if (!std::all_of(digits.begin(), digits.end(), IsDigit)) continue;
    const std::optional<double> periodEnd = PeriodEnd(digits);
    // "Elutrix20240315.LOG" has its period end at 2024-03-15 23:59:59 and is removed once that
    // time is at or before the limit.
    if (periodEnd && *periodEnd <= limit) expired.push_back(it->path());
  }
  for (const fs::path& p : expired) {
    std::error_code removeError;
    fs::remove(p, removeError);
  }
}

std::vector<TPropInfo> TExeLog::Properties() {
  TPropInfo name{"Name", TPropKind::String, [this] { return TPropValue(FName); },
                 [this](const TPropValue& v) { FName = std::get<std::string>(v); }};
  TPropInfo logDir{"LogDir", TPropKind::String, [this] { return TPropValue(FLogDir); },
                   [this](const TPropValue& v) { SetLogDir(std::get<std::string>(v)); }};
  TPropInfo kind{"FileNameTimeKind", TPropKind::Enumeration,
                 [this] { return TPropValue(int64_t(FFileNameTimeKind)); },
                 [this](const TPropValue& v) {
                   const int64_t k = std::get<int64_t>(v);
                   // Values outside ftkNormal to ftkHour are ignored, leaving the kind unchanged.
                   if (k >= int64_t(TFileNameTimeKind::ftkNormal) && k <= int64_t(TFileNameTimeKind::ftkHour))
                     SetFileNameTimeKind(TFileNameTimeKind(k));
                 }};
  // The list order is the stored order: Name and Tag come first because the store skips the first
  // kExeLogFirstStoredProp entries.
  return {std::move(name),
          PropRef("Tag", FTag),
          PropRef("LogToSysLog", LogToSysLog),
          PropRef("OverWrite", OverWrite),
          PropRef("AutoFlushInterval", AutoFlushInterval),
          PropRef("NoHead", NoHead),
          PropRef("NoFoot", NoFoot),
          PropRef("DateTimeInLine", DateTimeInLine),
          std::move(logDir),
          std::move(kind),
          PropRef("AutoDeleteFilesOlderThan", AutoDeleteFilesOlderThan)};
}

void TExeLog::LoadSettings(const std::string& iniFileName) {
  // The final true reads the properties from the file; SaveSettings passes false to write them.
  StoreObjectProperties(*this, kExeLogFirstStoredProp, iniFileName, true);
}

void TExeLog::SaveSettings(const std::string& iniFileName) {
  StoreObjectProperties(*this, kExeLogFirstStoredProp, iniFileName, false);
}

// ---------------------------------------------------------------------------------------------
// The process-wide logs

namespace {

const TSettingDesc& UseDebugLogSetting() {
  // Binds type code 'b' to UseDebug of the process-wide logs, read in OpenSystemLog and written in
  // CloseSystemLog.
  static const TSettingDesc desc{'b', &Logs().UseDebug, "UseDebugLog"};
  return desc;
}

constexpr std::string_view kLogSection = "LOG";
constexpr std::string_view kErrorMark = "ERR: ";

}  // namespace

TExeLog* SystemLog() {
  AssertUiThread();
  return Logs().System.get();
}

TExeLog& DebugLog() {
  AssertUiThread();
  TProcessLogs& l = Logs();
  if (!l.Debug) {
    // If SetActive throws, l.Debug already holds the log, so later calls return it closed without
    // trying again.
    l.Debug = std::make_unique<TExeLog>(std::string(kDebugLogName));
    l.Debug->LoadSettings();
    l.Debug->SetActive(true);
  }
  return *l.Debug;
}

bool UseDebugLog() {
  AssertUiThread();
  return Logs().UseDebug;
}

void SetUseDebugLog(bool on) {
  AssertUiThread();
  Logs().UseDebug = on;
}

void OpenSystemLog() {
  AssertUiThread();
  TProcessLogs& l = Logs();
  if (l.System) return;
  auto log = std::make_unique<TExeLog>();
  log->LoadSettings();
  // UseDebug is read before the log opens, so it is known before the first line is written.
  ReadWriteSetting(nullptr, kSettingRead, kLogSection, UseDebugLogSetting());
  log->SetActive(true);
  // The log is stored only after it opened, so a throw from LoadSettings or SetActive leaves no
  // system log and a later call starts over.
  l.System = std::move(log);
  l.PreviousLog = Services().Log;
  // The hook looks up SystemLog() on each line, so lines are dropped once the system log is gone.
  Services().Log = [](std::string_view line) {
    TExeLog* log = SystemLog();
    if (!log) return;
    try {
      if (line.starts_with(kErrorMark))
        log->LogError(line.substr(kErrorMark.size()));
      else
        log->Log(line);
    } catch (const std::exception& e) {
      // Domain code does not expect its log lines to fail.
      if (Services().Console) Services().Console(e.what());
    }
  };
}

void CloseSystemLog() {
  AssertUiThread();
  TProcessLogs& l = Logs();
  if (!l.System) return;
  std::exception_ptr first;
  // Runs one part of the shut-down, keeping only the first exception so that every later part
  // still runs.
  auto step = [&](auto&& work) {
    try {
      work();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  };
  // The services' Log is given back first, so no domain line reaches the logs while they close.
  Services().Log = std::move(l.PreviousLog);
  l.PreviousLog = nullptr;
  if (l.Debug) step([&] { l.Debug->SaveSettings(); });
  step([&] { l.System->SaveSettings(); });
  // Closed here rather than by the destructors, which swallow a failing stop banner.
  if (l.Debug) step([&] { l.Debug->SetActive(false); });
  step([&] { l.System->SetActive(false); });
  l.Debug.reset();  // deletes its expired files
  l.System.reset();
  // UseDebugLog is written last, after both logs are destroyed.
  step([&] { ReadWriteSetting(nullptr, kSettingWrite, kLogSection, UseDebugLogSetting()); });
  if (first) std::rethrow_exception(first);
}

}  // namespace elx
