#pragma once
// The calibrate command of elx: a composed calibration from standard analyses.
namespace elx {

class TCommands;

// calibrate OUT.VXC STANDARD.VXF... [--method FILE.VXM] [--fit ...] [--base ...] [--origin ...]
// [--all-files] [--csv|--json]: each standard integrated with its own method (or the one given,
// keeping its known amounts) and saved, a new calibration composed from them and saved as OUT;
// per composed peak its curve, R² and levels (standard, amount, response, back-calculated amount,
// residual).
void AddCalibrateCommands(TCommands& commands);

}  // namespace elx
