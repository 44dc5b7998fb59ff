#include "tools/elx/AppDir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace elx {

namespace fs = std::filesystem;

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string HomeDirectory() {
  if (std::string home = Environment("HOME"); !home.empty()) return home;
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? size_t(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

}  // namespace

std::string ElxAppDir(const std::string& option) {
  std::string dir = option;
  if (dir.empty()) dir = Environment("ELUTRIX_APPDIR");
  if (dir.empty()) {
    const std::string data = Environment("XDG_DATA_HOME");
    // The base directory specification ignores a relative XDG_DATA_HOME.
    dir = (!data.empty() && data.front() == '/' ? fs::path(data) : fs::path(HomeDirectory()) / ".local/share") /
          "elutrix";
  }
  std::error_code ec;
  const fs::path absolute = fs::absolute(dir, ec);
  std::string result = (ec ? fs::path(dir) : absolute).lexically_normal().string();
  if (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

}  // namespace elx
