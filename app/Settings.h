#pragma once
// Settings kept in ini files: the system ini file, typed single values and whole objects.
//
// Values are always stored as text. Numbers are written with "." as decimal separator; on
// reading, surrounding blanks are ignored and "," is accepted as well as ".". Integer texts are
// decimal with an optional sign, or hexadecimal after "$" or "0x".
#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/IniFile.h"
#include "core/EVXObj.h"  // EConvertError (header only: nothing of core is linked)

namespace elx {

// A setting description that cannot be used (type code unknown or not matching its variable).
class ESettings : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------------
// The system ini file

inline constexpr std::string_view kSystemIniBaseName = "Elutrix";
inline constexpr std::string_view kSystemIniFileName = "Elutrix.INI";

// "Elutrix.INI" in the current directory if it exists there, else in the application directory
// if it exists there (either as an absolute path); else AppDir() + "/Elutrix.INI", which is
// created on the first write. A name set with SetSystemIniFileName() replaces this lookup.
std::string SystemIniFileName();
// Used for "--settings FILE" and by tests; an empty name restores the lookup.
void SetSystemIniFileName(std::string fileName);

// The application directory; by default the directory of the running executable. An empty
// directory restores the default. Meant to be set once at start-up: the reference returned by
// AppDir() is invalidated by the next SetAppDir().
const std::string& AppDir();
void SetAppDir(std::string dir);
// The directory of the running executable.
std::string ExecutableDir();
// A data file of the program (a report layout): beside the executable when it is there (a
// build tree), else in the data folder of the installation the executable belongs to
// (<prefix>/share/elutrix for <prefix>/bin). The name beside the executable when neither
// has it.
std::string ProgramDataFile(std::string_view name);

// ---------------------------------------------------------------------------------------------
// Typed single values
//
//   code  variable                       text written                  text read
//   b     uint8_t* or bool*              decimal of the byte           integer, low byte kept
//   c     char*                          the character                 first character
//   d, r  double*                        shortest float text           float
//   g     float*                         shortest single text          float at single precision
//   h     uint16_t* or int16_t*          four upper-case hex digits    hexadecimal, low 16 bits kept
//   i     int16_t*                       decimal                       integer, low 16 bits kept
//   w     uint16_t*                      decimal                       integer, low 16 bits kept
//   l     int32_t*                       decimal                       integer
//   p     std::span<char> (buffer)       text up to the first zero     truncated to size-1, zero-ended
//   s     std::string*                   at most 255 bytes             truncated to 255 bytes
//
// Integer texts must lie in the signed 32-bit range (hexadecimal: the unsigned one). The text
// read is trimmed first; an empty text reads as 0 for numbers and as character 0 for 'c' (whose
// character 0 is written as an empty text). Floats write "inf", "-inf" and "nan" as such.

using TSettingVar = std::variant<uint8_t*, bool*, char*, double*, float*, uint16_t*, int16_t*,
                                 int32_t*, std::span<char>, std::string*>;

struct TSettingDesc {
  char Type;
  TSettingVar Var;
  std::string Key;
};

inline constexpr int kSettingRead = 0;
inline constexpr int kSettingWrite = 1;
inline constexpr size_t kShortStringMax = 255;

// The variable as text. Throws ESettings "PropUtl.VarToStr invalid PropType" for an unknown
// code or a code that does not match the variable.
std::string VarToStr(char type, const TSettingVar& var);
// Parses the text (trimmed first) into the variable. Throws ESettings
// "PropUtl.StrToVar invalid PropType" as above, or EConvertError for a number that cannot be
// read, in which case the variable is unchanged.
void StrToVar(char type, std::string_view text, const TSettingVar& var);

// direction kSettingRead (0): sets the variable from the key when the key exists; an absent key
// leaves the variable as it is (its initial value is the default). kSettingWrite (1): stores the
// variable. With a null ini the system ini file is opened for this one call and written
// afterwards if it changed. The type code is checked before the file is looked at.
void ReadWriteSetting(TIniFile* ini, int direction, std::string_view section,
                      const TSettingDesc& desc);
// The same for a table of settings, in order, with one opening of the system ini file.
void ReadWriteSettings(TIniFile* ini, int direction, std::string_view section,
                       std::span<const TSettingDesc> descs);

// ---------------------------------------------------------------------------------------------
// Whole objects
//
// An object that can be stored lists its properties. Each property reads and writes its value
// as one of three kinds of TPropValue: an int64_t for Integer, Char (its ordinal, 0-255),
// Enumeration (its ordinal) and Set (the bit mask of its members' ordinals); a double for Float;
// a std::string for String.

enum class TPropKind { Integer, Char, Enumeration, Set, Float, String };

using TPropValue = std::variant<int64_t, double, std::string>;

struct TPropInfo {
  std::string Name;
  TPropKind Kind;
  std::function<TPropValue()> Get;
  std::function<void(const TPropValue&)> Set;
  bool Single = false;  // Float stored at single precision
};

class IPersistentProps {
 public:
  virtual ~IPersistentProps() = default;
  virtual std::string PropsName() const = 0;  // the object's name; may be empty
  virtual std::string PropsClassName() const = 0;
  virtual std::vector<TPropInfo> Properties() = 0;
};

// Loads (load true) or saves the properties from index firstPropIndex on, in the section named
// after the object (its class name when the name is empty), one key per property. Loading
// assigns every key whose trimmed text is not empty; saving writes every property whose text is
// not empty (an empty string property leaves its key as it is). An empty iniFileName means the
// system ini file; any other name gets the extension ".INI". The file is written if it changed
// and released in every case; an EConvertError of a value that cannot be read propagates after
// the properties before it were loaded.
void StoreObjectProperties(IPersistentProps& obj, int firstPropIndex, std::string iniFileName,
                           bool load);

namespace detail {
template <class T>
struct IsBitset : std::false_type {};
template <size_t N>
struct IsBitset<std::bitset<N>> : std::true_type {};
template <class>
inline constexpr bool kDependentFalse = false;
}  // namespace detail

// A property bound to a variable, its kind taken from the variable's type: std::string (String),
// float and double (Float), char (Char), bool and enumerations (Enumeration), other integers
// (Integer), std::bitset<N> with bit n for ordinal n (Set). The variable must outlive the
// property. Values loaded into a narrower variable keep their low bits.
template <class T>
TPropInfo PropRef(std::string name, T& var) {
  TPropInfo p;
  p.Name = std::move(name);
  if constexpr (std::is_same_v<T, std::string>) {
    p.Kind = TPropKind::String;
    p.Get = [&var] { return TPropValue(var); };
    p.Set = [&var](const TPropValue& v) { var = std::get<std::string>(v); };
  } else if constexpr (std::is_floating_point_v<T>) {
    p.Kind = TPropKind::Float;
    p.Single = std::is_same_v<T, float>;
    p.Get = [&var] { return TPropValue(double(var)); };
    p.Set = [&var](const TPropValue& v) { var = T(std::get<double>(v)); };
  } else if constexpr (std::is_same_v<T, char>) {
    p.Kind = TPropKind::Char;
    p.Get = [&var] { return TPropValue(int64_t(static_cast<unsigned char>(var))); };
    p.Set = [&var](const TPropValue& v) { var = char(static_cast<unsigned char>(std::get<int64_t>(v))); };
  } else if constexpr (std::is_same_v<T, bool>) {
    p.Kind = TPropKind::Enumeration;
    p.Get = [&var] { return TPropValue(int64_t(var ? 1 : 0)); };
    p.Set = [&var](const TPropValue& v) { var = std::get<int64_t>(v) != 0; };
  } else if constexpr (std::is_enum_v<T>) {
    using U = std::underlying_type_t<T>;
    p.Kind = TPropKind::Enumeration;
    p.Get = [&var] { return TPropValue(int64_t(static_cast<U>(var))); };
    p.Set = [&var](const TPropValue& v) { var = static_cast<T>(static_cast<U>(std::get<int64_t>(v))); };
  } else if constexpr (std::is_integral_v<T>) {
    p.Kind = TPropKind::Integer;
    p.Get = [&var] { return TPropValue(int64_t(var)); };
    p.Set = [&var](const TPropValue& v) { var = static_cast<T>(std::get<int64_t>(v)); };
  } else if constexpr (detail::IsBitset<T>::value) {
    static_assert(T().size() <= 64, "a set property holds at most 64 members");
    p.Kind = TPropKind::Set;
    p.Get = [&var] { return TPropValue(int64_t(var.to_ullong())); };
    p.Set = [&var](const TPropValue& v) { var = T(static_cast<unsigned long long>(std::get<int64_t>(v))); };
  } else {
    static_assert(detail::kDependentFalse<T>, "no property kind for this type");
  }
  return p;
}

}  // namespace elx
