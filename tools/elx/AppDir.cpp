/*
 * Resolves the directory from the option, then the environment, then the home directory, and
 * returns it as an absolute, lexically normalized path taken from the current directory.
 */
#include "tools/elx/AppDir.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/Environment.h"

namespace elx {

namespace fs = std::filesystem;

namespace {

// An unset variable and an empty one both give the empty string, so either falls through to the
// next choice.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

}  // namespace

std::string ElxAppDir(const std::string& option) {
  std::string dir = option;
  if (dir.empty()) dir = Environment("ELUTRIX_APPDIR");
  if (dir.empty()) {
    const std::string data = Environment("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as desktop programs ignore it.
    dir = (!data.empty() && data.front() == '/' ? fs::path(data) : fs::path(HomeDirectory()) / ".local/share") /
          "elutrix";
  }
  std::error_code ec;
  const fs::path absolute = fs::absolute(dir, ec);
  // If making it absolute fails, the name as given is normalized instead. Normalizing "/a/b/."
  // gives "/a/b/", whose trailing slash is cut below; the root "/" keeps its slash.
  std::string result = (ec ? fs::path(dir) : absolute).lexically_normal().string();
  if (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

}  // namespace elx
