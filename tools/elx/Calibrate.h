#pragma once
// The calibrate command of elx: a composed calibration from standard analyses.
namespace elx {

class TCommands;

// calibrate OUT.VXC STANDARD.VXF... [--fit ...] [--base ...] [--origin ...] [--all-files] [--csv]:
// each standard integrated with its own method and saved, a new calibration composed from them
// and saved as OUT; one row per composed peak.
void AddCalibrateCommands(TCommands& commands);

}  // namespace elx
