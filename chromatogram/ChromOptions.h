#pragma once
// Options the chromatogram documents read (filled from the application's options at start-up).
#include <string>

namespace elx {

struct TChromOptions {
  std::string DataDir;       // new documents are named here
  std::string TemplatesDir;  // default templates
  bool AutofixData = false;  // repair the time axis of opened documents
  float VexnetPointTimeInterval = 40;  // ms between the points of one data message
  std::string UVDetAddr;     // receiver addresses when no line has one
  bool ShouldUpdateMethodPeakFromDataPeak = false;
};

// Process-wide, filled once at start-up; only the user-interface thread may touch it (checked in
// debug builds).
TChromOptions& ChromOptions();

}  // namespace elx
