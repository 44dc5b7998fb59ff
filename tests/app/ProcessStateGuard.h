#pragma once
// Puts back what the environment and options tests change in the process: the environment
// variables, the current directory and the locations of the settings files.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app/Environment.h"
#include "app/Settings.h"

extern "C" char** environ;

namespace elx::test {

class TProcessStateGuard {
 public:
  TProcessStateGuard() : FCwd(std::filesystem::current_path()), FEnv(Snapshot()) {
    SetSystemIniFileName("");
    SetAppDir("");
  }
  ~TProcessStateGuard() {
    std::error_code ec;
    std::filesystem::current_path(FCwd, ec);
    SetSystemIniFileName("");
    SetAppDir("");
    for (const auto& [name, value] : Snapshot())
      if (!FEnv.contains(name)) ::unsetenv(name.c_str());
    for (const auto& [name, value] : FEnv) ::setenv(name.c_str(), value.c_str(), 1);
    // Drops the cached variable list (no variable has this name).
    UnsetEnvVar("ELX_TEST_NO_SUCH_VARIABLE");
  }
  TProcessStateGuard(const TProcessStateGuard&) = delete;
  TProcessStateGuard& operator=(const TProcessStateGuard&) = delete;

 private:
  static std::map<std::string, std::string> Snapshot() {
    std::map<std::string, std::string> env;
    for (char** e = environ; e && *e; ++e) {
      std::string line(*e);
      size_t eq = line.find('=');
      if (eq != std::string::npos) env.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return env;
  }

  std::filesystem::path FCwd;
  std::map<std::string, std::string> FEnv;
};

}  // namespace elx::test
