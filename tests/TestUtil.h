#pragma once
// Helpers shared by the tests: temporary directories and recorded services.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/Services.h"

namespace elx::test {

// A fresh directory removed with everything in it at the end of the test.
class TTempDir {
 public:
  TTempDir() {
    std::random_device rd;
    FPath = std::filesystem::temp_directory_path() / ("elx-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(FPath);
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(FPath, ec);
  }
  std::string operator/(const std::string& name) const { return (FPath / name).string(); }
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// Services that record log and console lines; settings as given.
struct TRecordingServices {
  std::vector<std::string> LogLines, ConsoleLines;
  TScopedServices Scope;
  explicit TRecordingServices(TVXObjSettings s = {})
      : Scope(TVXServices{[this](std::string_view l) { LogLines.emplace_back(l); },
                          [this](std::string_view l) { ConsoleLines.emplace_back(l); }, s}) {}
};

}  // namespace elx::test
