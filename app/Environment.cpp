/*
 * Keeps the process environment with names matched regardless of ASCII case: a lookup tries the
 * exact name through getenv, then scans environ for the first entry whose name differs only in
 * case, and setting or removing a name first unsets its other spellings. EnvironmentList caches a
 * snapshot of environ that SetEnvVar and UnsetEnvVar drop. At start-up DefineStartupEnvironment
 * defines the directory variables and then moves the current directory.
 */
#include "app/Environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "app/Settings.h"
#include "core/UiThread.h"

extern "C" char** environ;

namespace elx {

namespace fs = std::filesystem;

namespace {

// Only A to Z are folded; other bytes compare as they are.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool ValidName(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The entries of the process environment, split at their first "=".
struct TEntry {
  std::string_view Name, Value;
};

template <class F>
void ForEachEntry(F&& f) {
  // Entries without "=" are skipped; the callback returns false to stop the scan early.
  for (char** e = environ; e && *e; ++e) {
    std::string_view line(*e);
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    if (!f(TEntry{line.substr(0, eq), line.substr(eq + 1)})) return;
  }
}

// The spellings of a name in the environment other than the name itself.
std::vector<std::string> OtherSpellings(std::string_view name) {
  // The names are copied out before any unsetenv, since removing entries while walking environ
  // would change the array being walked.
  std::vector<std::string> names;
  ForEachEntry([&](const TEntry& e) {
    if (e.Name != name && SameNameIgnoringCase(e.Name, name)) names.emplace_back(e.Name);
    return true;
  });
  return names;
}

std::optional<std::vector<std::string>>& CachedList() {
  static std::optional<std::vector<std::string>> list;
  return list;
}

std::string WithTrailingSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // sysconf may report no limit (-1), in which case a 16384-byte buffer is used.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? size_t(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

void DefineStartupEnvironment() {
  // StartDir is read before the current directory moves to ExeDir, so it keeps the directory the
  // program was started in.
  const std::string exeDir = WithTrailingSlash(AppDir());
  SetEnvVar("ExeDir", exeDir);
  SetEnvVar("HomeDir", WithTrailingSlash(HomeDirectory()));
  SetEnvVar("StartDir", WithTrailingSlash(fs::current_path().string()));
  fs::current_path(exeDir);
}

std::optional<std::string> GetEnvVar(std::string_view name) {
  AssertUiThread();
  if (!ValidName(name)) return std::nullopt;
  // An exact match wins over other spellings even when one of them comes earlier in environ.
  if (const char* v = std::getenv(std::string(name).c_str())) return std::string(v);
  std::optional<std::string> value;
  ForEachEntry([&](const TEntry& e) {
    if (!SameNameIgnoringCase(e.Name, name)) return true;
    value = std::string(e.Value);
    return false;
  });
  return value;
}

std::string ExpandEnvVars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    size_t close = text.find('%', i + 1);
    if (close == std::string_view::npos) break;  // an unclosed reference drops the rest
    // The name between the marks may be empty ("%%"); ValidName rejects it, so nothing is
    // inserted.
    if (std::optional<std::string> v = GetEnvVar(text.substr(i + 1, close - i - 1))) out += *v;
    i = close + 1;
  }
  return out;
}

bool SetEnvVar(std::string_view name, std::string_view value) {
  AssertUiThread();
  if (!ValidName(name) || value.find('\0') != std::string_view::npos) return false;
  CachedList().reset();
  // Removing the other spellings first makes every case-insensitive lookup find the new value:
  // setting ExeDir while EXEDIR exists leaves only ExeDir.
  for (const std::string& other : OtherSpellings(name)) ::unsetenv(other.c_str());
  return ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) == 0;
}

bool UnsetEnvVar(std::string_view name) {
  AssertUiThread();
  if (!ValidName(name)) return false;
  CachedList().reset();
  for (const std::string& other : OtherSpellings(name)) ::unsetenv(other.c_str());
  ::unsetenv(std::string(name).c_str());
  return true;
}

const std::vector<std::string>& EnvironmentList() {
  AssertUiThread();
  std::optional<std::vector<std::string>>& list = CachedList();
  if (!list) {
    list.emplace();
    // Each line is copied, so the cached strings do not follow later changes made directly through
    // setenv.
    for (char** e = environ; e && *e; ++e) list->emplace_back(*e);
  }
  return *list;
}

}  // namespace elx
