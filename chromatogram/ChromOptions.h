#pragma once
// Options the chromatogram documents read (filled from the application's options at start-up).
#include <functional>
#include <string>

namespace elx {

class TAcqData;

struct TChromOptions {
  std::string DataDir;       // new documents are named here
  std::string TemplatesDir;  // default templates
  bool AutofixData = false;  // repair the time axis of opened documents
  float VexnetPointTimeInterval = 40;  // ms between the points of one data message
  std::string UVDetAddr;     // receiver addresses when no line has one
  bool ShouldUpdateMethodPeakFromDataPeak = false;
  bool SimulatingData = false;  // a silent acquisition makes up a signal instead of stopping
  // Makes the data lines of a new document from the detectors of the channel its instrument
  // names (installed with the channels; empty: no channel is known, and the document keeps
  // none).
  std::function<void(TAcqData&)> LinesByDevices;
};

// Process-wide, filled once at start-up; only the user-interface thread may touch it (checked in
// debug builds).
TChromOptions& ChromOptions();

}  // namespace elx
