#pragma once
// The application's environment variables.
//
// At start-up the program defines ExeDir, HomeDir and StartDir in its process environment, and
// the directory options define DataDir each time they are resolved (app/Options.h). Programs the
// application starts inherit them, and configured paths refer to them between percent signs:
// "%EXEDIR%DATA/", "%DATADIR%Methods/".
//
// Variable names are matched without regard to case ("%EXEDIR%" finds ExeDir): a lookup takes
// the variable of exactly that name if there is one, else the first in the process environment
// whose name differs only in case. Setting a variable removes the other spellings of its name, so
// that every spelling finds the value set last.
//
// The process environment is not safe to change while another thread reads it: these functions
// belong to the user-interface thread (checked in debug builds).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elx {

// Defines, in this order:
//   ExeDir    the application directory (AppDir() of app/Settings.h: the executable's directory
//             unless it was set elsewhere) with a trailing "/";
//   HomeDir   the home directory (HOME, else the user's entry in the password database) with a
//             trailing "/"; "/" when neither gives one;
//   StartDir  the current directory with a trailing "/";
// and then makes ExeDir the current directory. Throws std::filesystem::filesystem_error when the
// current directory cannot be read or changed; the caller reports it and stops.
void DefineStartupEnvironment();

// The home directory (HOME, else the user's entry in the password database), without a trailing
// "/"; empty when neither gives one.
std::string HomeDirectory();

// Replaces every reference "%name%" by the value of the variable name, or by nothing when there
// is no such variable. The text is read from left to right; everything outside a reference is
// copied. "%%" gives nothing, and a "%" without a closing one drops the rest of the text.
// Values of any length are inserted whole.
std::string ExpandEnvVars(std::string_view text);

// The value of a variable (name matched as above), or nothing when it does not exist.
std::optional<std::string> GetEnvVar(std::string_view name);

// Sets a variable in the process environment (inherited by programs started afterwards).
// False, with nothing changed, when the name cannot be a variable name (empty, or holding "="
// or a zero byte) or the value holds a zero byte. Otherwise drops the cached EnvironmentList().
bool SetEnvVar(std::string_view name, std::string_view value);
// Removes every spelling of the variable; false for a name that cannot be a variable name.
// Drops the cached EnvironmentList() as well.
bool UnsetEnvVar(std::string_view name);

// The process environment as "name=value" lines in the order the process holds them. Built on
// the first call and kept until the next SetEnvVar() or UnsetEnvVar() (a change made around these
// functions is not seen before then); the reference stays valid until then.
const std::vector<std::string>& EnvironmentList();

}  // namespace elx
