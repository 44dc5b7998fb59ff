/*
 * Converts settings between ini text and typed variables, reads and writes them in ini sections,
 * finds the program's and the system ini file's locations, and stores object properties. The
 * locations are process-wide, guarded by one mutex, and the ini name and application directory can
 * be set. A setting is a type code plus a variant pointer: CodeMatches ties each code to the
 * variable kinds it accepts, VarToStr and StrToVar convert, and ReadWriteSettings checks a whole
 * table before touching the file. When no file is passed, the system ini file is opened for the
 * call and written back afterwards, also after a failure.
 */
#include "app/Settings.h"

#include "core/NumText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>

namespace elx {

namespace fs = std::filesystem;

namespace {

// ----- process-wide locations -----

struct TLocations {
  std::mutex Mutex;
  std::string AppDir;
  std::string SystemIni;
};

TLocations& Locations() {
  static TLocations locations;
  return locations;
}

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// ----- text of values -----

[[noreturn]] void InvalidRead() { throw ESettings("PropUtl.StrToVar invalid PropType"); }
[[noreturn]] void InvalidWrite() { throw ESettings("PropUtl.VarToStr invalid PropType"); }

[[noreturn]] void NotInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

// Decimal with optional sign, or hexadecimal after "$" or "0x"; the text is already trimmed.
std::optional<int64_t> ParseInt64(std::string_view t) {
  // The EConvertError of StrToInt64 becomes nullopt, so each caller raises its own message.
  try {
    return StrToInt64(t);
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

// Settings integers: the signed 32-bit range; empty reads as 0.
int32_t ParseInt32(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty()) return 0;
  std::optional<int64_t> v = ParseInt64(t);
  // Example: "3000000000" fits int64 but exceeds 2147483647, and is refused like unreadable text.
  if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
    NotInteger(t);
  return int32_t(*v);
}

// Hexadecimal digits, optionally after "$" or "0x", in the unsigned 32-bit range; empty reads as 0.
uint32_t ParseHex(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty()) return 0;
  std::string_view d = t;
  if (d.starts_with('$'))
    d.remove_prefix(1);
  else if (d.starts_with("0x") || d.starts_with("0X"))
    d.remove_prefix(2);
  uint32_t v = 0;
  auto r = std::from_chars(d.data(), d.data() + d.size(), v, 16);
  // d.empty() catches a bare "$" or "0x"; r.ptr must reach the end, so "1G" fails, and more than
  // eight significant digits give an out-of-range error.
  if (d.empty() || r.ec != std::errc() || r.ptr != d.data() + d.size())
    throw EConvertError("'" + std::string(t) + "' is not a valid hexadecimal value");
  return v;
}

// Float text with "." or ","; empty reads as 0. T is the precision the text is rounded to.
template <class T>
T ParseFloat(std::string_view text) {
  std::string_view t = Trim(text);
  if (t.empty()) return T(0);
  std::string s(t);
  // A decimal comma is read as a point, so "0,5" gives 0.5.
  for (char& c : s)
    if (c == ',') c = '.';
  const char* b = s.data();
  const char* e = s.data() + s.size();
  // from_chars takes no '+'.
  if (b != e && *b == '+' && e - b > 1 && b[1] != '-' && b[1] != '+') ++b;
  // A leading "+" was skipped above only when a non-sign follows it, so "+-1", "++1" and "+" alone
  // still fail.
  T v{};
  auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e)
    throw EConvertError("'" + std::string(t) + "' is not a valid floating point value");
  return v;
}

template <class T>
std::string FloatText(T v) {
  return FloatToStr(v);
}

std::string Hex4(uint16_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s(4, '0');
  // Filled from the last digit: 0x1A2 gives "01A2", always four upper-case digits.
  for (int i = 3; i >= 0; --i, v >>= 4) s[size_t(i)] = kDigits[v & 0xF];
  return s;
}

template <class T>
T* Ptr(const TSettingVar& var) {
  T* const* p = std::get_if<T*>(&var);
  return p ? *p : nullptr;
}

// Whether the type code fits the variable's kind.
bool CodeMatches(char type, const TSettingVar& var) {
  using std::holds_alternative;
  switch (type) {
    // 'b' and 'h' accept two variable kinds; 'h' writes either 16-bit kind as hex, while 'i' and
    // 'w' are the decimal signed and unsigned codes.
    case 'b': return holds_alternative<uint8_t*>(var) || holds_alternative<bool*>(var);
    case 'c': return holds_alternative<char*>(var);
    case 'd':
    case 'r': return holds_alternative<double*>(var);
    case 'g': return holds_alternative<float*>(var);
    case 'h': return holds_alternative<uint16_t*>(var) || holds_alternative<int16_t*>(var);
    case 'i': return holds_alternative<int16_t*>(var);
    case 'w': return holds_alternative<uint16_t*>(var);
    case 'l': return holds_alternative<int32_t*>(var);
    case 'p': return holds_alternative<std::span<char>>(var);
    case 's': return holds_alternative<std::string*>(var);
    default: return false;
  }
}

bool IsNull(const TSettingVar& var) {
  return std::visit(
      [](const auto& v) {
        // A pointer alternative is null when the pointer is; a span only when it has a size but no
        // data, so an empty span is accepted.
        if constexpr (std::is_pointer_v<std::decay_t<decltype(v)>>)
          return v == nullptr;
        else
          return v.data() == nullptr && !v.empty();
      },
      var);
}

void CheckVariable(const TSettingVar& var, std::string_view key) {
  if (IsNull(var))
    throw std::invalid_argument(key.empty() ? std::string("Setting without variable")
                                            : "Setting '" + std::string(key) + "' has no variable");
}

void CheckDirection(int direction) {
  if (direction != kSettingRead && direction != kSettingWrite)
    throw std::invalid_argument("Settings direction must be 0 (read) or 1 (write), not " +
                                std::to_string(direction));
}

// Runs `work` on the ini file and writes the file if it changed, also when `work` fails (its
// error is the one reported then).
template <class F>
void RunAndUpdate(TIniFile& ini, F&& work) {
  try {
    work(ini);
  } catch (...) {
    try {
      ini.UpdateFile();
    } catch (...) {
    }
    throw;
  }
  ini.UpdateFile();
}

// Runs `work` on `ini`, or on the system ini file opened for it.
template <class F>
void WithIni(TIniFile* ini, F&& work) {
  // A file passed in is neither opened nor written here; writing it is the caller's job.
  if (ini) {
    work(*ini);
    return;
  }
  TIniFile own(SystemIniFileName());
  RunAndUpdate(own, work);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string SystemIniFileName() {
  {
    TLocations& l = Locations();
    std::lock_guard lock(l.Mutex);
    // A name set by SetSystemIniFileName wins; otherwise the search below runs on every call,
    // since its result is not stored.
    if (!l.SystemIni.empty()) return l.SystemIni;
  }
  const fs::path name{std::string(kSystemIniFileName)};
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  // Order: the file in the current directory, then the file beside AppDir made absolute, else the
  // AppDir path even when the file does not exist.
  if (!ec && IsFile(cwd / name)) return (cwd / name).string();
  const std::string dir = AppDir();
  fs::path inApp = fs::path(dir) / name;
  if (IsFile(inApp)) return fs::absolute(inApp, ec).string();
  return dir + "/" + std::string(kSystemIniFileName);
}

void SetSystemIniFileName(std::string fileName) {
  TLocations& l = Locations();
  std::lock_guard lock(l.Mutex);
  l.SystemIni = std::move(fileName);
}

std::string ExecutableDir() {
  std::error_code ec;
  // /proc/self/exe is Linux's link to the running executable; without it the current directory, or
  // ".", is answered.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) return exe.parent_path().string();
  fs::path cwd = fs::current_path(ec);
  return ec ? std::string(".") : cwd.string();
}

std::string ProgramDataFile(std::string_view name) {
  const fs::path exeDir = ExecutableDir();
  const fs::path beside = exeDir / name;
  if (IsFile(beside)) return beside.string();
  // Second choice: ELX_DATA_FROM_BIN under the executable's directory, normalised; when neither
  // file exists, the path beside the executable is answered.
  const fs::path installed = (exeDir / ELX_DATA_FROM_BIN / name).lexically_normal();
  if (IsFile(installed)) return installed.string();
  return beside.string();
}

const std::string& AppDir() {
  TLocations& l = Locations();
  std::lock_guard lock(l.Mutex);
  // Filled from ExecutableDir on first use; SetAppDir("") makes the next call fill it again.
  if (l.AppDir.empty()) l.AppDir = ExecutableDir();
  return l.AppDir;
}

void SetAppDir(std::string dir) {
  TLocations& l = Locations();
  std::lock_guard lock(l.Mutex);
  l.AppDir = std::move(dir);
}

// ---------------------------------------------------------------------------------------------

std::string VarToStr(char type, const TSettingVar& var) {
  if (!CodeMatches(type, var)) InvalidWrite();
  CheckVariable(var, "");
  switch (type) {
    case 'b':
      if (bool* b = Ptr<bool>(var)) return *b ? "1" : "0";
      return std::to_string(*Ptr<uint8_t>(var));
    case 'c': {
      char c = *Ptr<char>(var);
      // A zero char writes an empty value, and StrToVar reads an empty value back as the zero
      // char.
      return c == '\0' ? std::string() : std::string(1, c);
    }
    case 'd':
    case 'r':
      return FloatText(*Ptr<double>(var));
    case 'g':
      return FloatText(*Ptr<float>(var));
    case 'h':
      // The int16_t is taken as unsigned: -1 is written "FFFF", and reading 'h' into an int16_t
      // gives -1 back.
      if (int16_t* i = Ptr<int16_t>(var)) return Hex4(uint16_t(*i));
      return Hex4(*Ptr<uint16_t>(var));
    case 'i':
      return std::to_string(*Ptr<int16_t>(var));
    case 'w':
      return std::to_string(*Ptr<uint16_t>(var));
    case 'l':
      return std::to_string(*Ptr<int32_t>(var));
    case 'p': {
      std::span<char> buf = std::get<std::span<char>>(var);
      // The text ends at the first zero byte, or at the span's end when it has none.
      const void* zero = buf.empty() ? nullptr : std::memchr(buf.data(), 0, buf.size());
      return std::string(buf.data(), zero ? size_t(static_cast<const char*>(zero) - buf.data()) : buf.size());
    }
    default:  // 's'
      // Strings are cut to kShortStringMax characters on writing as on reading.
      return Ptr<std::string>(var)->substr(0, kShortStringMax);
  }
}

void StrToVar(char type, std::string_view text, const TSettingVar& var) {
  if (!CodeMatches(type, var)) InvalidRead();
  CheckVariable(var, "");
  std::string_view t = Trim(text);
  switch (type) {
    case 'b': {
      // Cut to 8 bits: "256" gives 0, so a bool reads it as false.
      uint8_t v = uint8_t(ParseInt32(t));
      if (bool* b = Ptr<bool>(var))
        *b = v != 0;
      else
        *Ptr<uint8_t>(var) = v;
      return;
    }
    // Only the first character of the trimmed text is kept; an empty text gives the zero char.
    case 'c':
      *Ptr<char>(var) = t.empty() ? '\0' : t.front();
      return;
    case 'd':
    case 'r':
      *Ptr<double>(var) = ParseFloat<double>(t);
      return;
    case 'g':
      *Ptr<float>(var) = ParseFloat<float>(t);
      return;
    case 'h': {
      uint16_t v = uint16_t(ParseHex(t));
      if (int16_t* i = Ptr<int16_t>(var))
        *i = int16_t(v);
      else
        *Ptr<uint16_t>(var) = v;
      return;
    }
    // The 32-bit value wraps to 16 bits: 40000 gives -25536, and 65535 gives -1.
    case 'i':
      *Ptr<int16_t>(var) = int16_t(uint16_t(uint32_t(ParseInt32(t))));
      return;
    case 'w':
      *Ptr<uint16_t>(var) = uint16_t(uint32_t(ParseInt32(t)));
      return;
    case 'l':
      *Ptr<int32_t>(var) = ParseInt32(t);
      return;
    case 'p': {
      std::span<char> buf = std::get<std::span<char>>(var);
      if (buf.empty()) return;
      // One place is kept for the terminating zero: a 4-byte buffer takes at most 3 characters of
      // the text.
      size_t n = std::min(t.size(), buf.size() - 1);
      std::memcpy(buf.data(), t.data(), n);
      buf[n] = '\0';
      return;
    }
    default:  // 's'
      *Ptr<std::string>(var) = std::string(t.substr(0, kShortStringMax));
      return;
  }
}

namespace {

void ReadWriteOne(TIniFile& ini, int direction, std::string_view section, const TSettingDesc& desc) {
  if (direction == kSettingRead) {
    // An absent key leaves the variable unchanged; a present empty value reads as zero or empty.
    if (std::optional<std::string> text = ini.Read(section, desc.Key))
      StrToVar(desc.Type, *text, desc.Var);
  } else {
    ini.WriteString(section, desc.Key, VarToStr(desc.Type, desc.Var));
  }
}

}  // namespace

void ReadWriteSetting(TIniFile* ini, int direction, std::string_view section,
                      const TSettingDesc& desc) {
  ReadWriteSettings(ini, direction, section, std::span<const TSettingDesc>(&desc, 1));
}

void ReadWriteSettings(TIniFile* ini, int direction, std::string_view section,
                       std::span<const TSettingDesc> descs) {
  // Every entry is checked before the file is opened, so a bad entry changes nothing, not even the
  // entries before it.
  CheckDirection(direction);
  // A wrong table entry fails the same way whether or not its key is in the file.
  for (const TSettingDesc& d : descs) {
    if (!CodeMatches(d.Type, d.Var)) direction == kSettingRead ? InvalidRead() : InvalidWrite();
    CheckVariable(d.Var, d.Key);
  }
  WithIni(ini, [&](TIniFile& f) {
    for (const TSettingDesc& d : descs) ReadWriteOne(f, direction, section, d);
  });
}

// ---------------------------------------------------------------------------------------------

namespace {

std::string PropText(const TPropInfo& p, const std::string& section) {
  // The property is read once; its value must carry the kind p.Kind asks for, or ESettings is
  // thrown.
  TPropValue v = p.Get();
  auto mismatch = [&] {
    return ESettings("Property '" + p.Name + "' of '" + section + "' gives a value of another kind");
  };
  switch (p.Kind) {
    case TPropKind::Integer:
    case TPropKind::Char:
    case TPropKind::Enumeration:
    case TPropKind::Set:
      if (const int64_t* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
      throw mismatch();
    case TPropKind::Float:
      if (const double* d = std::get_if<double>(&v))
        return p.Single ? FloatText(float(*d)) : FloatText(*d);
      throw mismatch();
    case TPropKind::String:
      if (std::string* s = std::get_if<std::string>(&v)) return std::move(*s);
      throw mismatch();
  }
  throw mismatch();
}

TPropValue PropValue(const TPropInfo& p, std::string_view text) {
  switch (p.Kind) {
    case TPropKind::Float:
      // A single-precision text is parsed as float and widened, so the value matches what a float
      // would hold.
      return p.Single ? double(ParseFloat<float>(text)) : ParseFloat<double>(text);
    case TPropKind::String:
      return std::string(text);
    default: {
      // Every other kind reads an integer text through StrToInt64, with no 32-bit limit.
      std::optional<int64_t> v = ParseInt64(text);
      if (!v) NotInteger(text);
      return *v;
    }
  }
}

}  // namespace

void StoreObjectProperties(IPersistentProps& obj, int firstPropIndex, std::string iniFileName,
                           bool load) {
  std::string section = obj.PropsName();
  // An object without a name uses its class name as the section.
  if (section.empty()) section = obj.PropsClassName();
  // A given name gets the extension ".INI" in place of any other: "run.dat" becomes "run.INI", and
  // "run" becomes "run.INI".
  if (iniFileName.empty())
    iniFileName = SystemIniFileName();
  else
    iniFileName = fs::path(iniFileName).replace_extension(".INI").string();

  std::vector<TPropInfo> props = obj.Properties();
  TIniFile ini(iniFileName);
  RunAndUpdate(ini, [&](TIniFile& f) {
    // A negative first index counts as 0; properties before it are skipped in both directions.
    for (size_t i = size_t(std::max(firstPropIndex, 0)); i < props.size(); ++i) {
      const TPropInfo& p = props[i];
      if (load) {
        std::optional<std::string> text = f.Read(section, p.Name);
        if (!text) continue;
        std::string_view t = Trim(*text);
        // A blank value leaves the property unchanged, unlike StrToVar, which reads blank as zero.
        if (!t.empty()) p.Set(PropValue(p, t));
      } else {
        std::string text = PropText(p, section);
        // Empty texts are not written, so a key already in the file keeps its old value.
        if (!text.empty()) f.WriteString(section, p.Name, text);
      }
    }
  });
}

}  // namespace elx
