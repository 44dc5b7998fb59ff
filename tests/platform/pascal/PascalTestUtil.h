#pragma once
// Runs scripts on an engine with a Writeln that collects the output lines.
#include <string>

#include "platform/pascal/Pascal.h"

namespace elx::pas::test {

struct TScriptResult {
  bool Compiled = false;
  bool Ran = false;
  std::string Output;  // Writeln lines, each ended by "\n"
  TPasErrorInfo Error;
};

// An engine with "procedure Writeln(s: string)" registered.
class TScriptRunner {
 public:
  TScriptRunner();
  TPasEngine Engine;
  std::string Output;
  // Compiles and, when that works, runs `source`.
  TScriptResult Run(const std::string& source);
};

// "code line:col text" of an error, for messages of failed expectations.
std::string Describe(const TPasErrorInfo& e);

}  // namespace elx::pas::test
