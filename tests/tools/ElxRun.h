#pragma once
// Running elx as the program does, in a temporary folder with a settings file of its own.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "records/Register.h"
#include "tests/TestUtil.h"
#include "tools/elx/Elx.h"

namespace elx::test {

struct TRun {
  int Status;
  std::string Out, Err;
};

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// The fields of a line split at `sep`; a trailing separator gives an empty last field.
inline std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::istringstream in(s);
  for (std::string p; std::getline(in, p, sep);) parts.push_back(p);
  if (!s.empty() && s.back() == sep) parts.emplace_back();
  return parts;
}

class TElxFixture : public ::testing::Test {
 protected:
  TTempDir Dir;
  TRecordingServices Services;  // the runs read settings into the process services
  std::string SettingsFile;

  void SetUp() override {
    // Documents are read in this process too, also before any run of elx here.
    RegisterRecordTypes();
    Settings("[Environment]\nVXObjFileVersion=0\n");
  }
  void Settings(const std::string& text) {
    SettingsFile = Dir / "settings.INI";
    WriteBytes(SettingsFile, text);
  }
  // elx --settings SettingsFile ARGS...
  TRun Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--settings", SettingsFile});
    std::ostringstream out, err;
    const int status = ElxMain(args, out, err);
    return {status, out.str(), err.str()};
  }
};

}  // namespace elx::test
