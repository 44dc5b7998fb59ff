#pragma once
// The integrate command of elx, and the integration of one document it shares with report and
// calibrate.
#include <string>
#include <vector>

namespace elx {

class TAcqData;
class TCommands;
class TSpectrum;
class TVXObj;

// What integrating a document gave.
struct TIntegration {
  bool AmountsAsked = false;  // the method is calibrated or asks for amounts
  std::string QuantError;     // the quantitation could not compute the amounts
  std::string DataError;      // a line was not evaluated for faulty points (no amounts then)
  // Peaks whose response lies outside the levels of their calibration curve (below the lowest
  // or above the highest): their amounts are extrapolated. Records of the document's peak list.
  std::vector<const TVXObj*> Extrapolated;
};

// Finds and integrates the peaks of every line, with amounts when the method is calibrated.
// A line whose points are faulty gets no peaks and leaves its reason in DataError; the other
// lines are integrated.
TIntegration IntegrateDocument(TAcqData& doc, TSpectrum& spectrum);

// The peaks of a document whose amounts were read off a calibration curve beyond its levels.
std::vector<const TVXObj*> ExtrapolatedPeaks(TAcqData& doc);

// integrate FILE... [--method FILE.VXM] [--calibration FILE.VXC|FILE.VXF] [--auto-threshold
// [--noise-factor F]] [--time-unit min|s] [--csv|--json] [--timing] [--repeat N]: the peaks of
// every data line of each document, one row per peak.
void AddIntegrateCommands(TCommands& commands);

}  // namespace elx
