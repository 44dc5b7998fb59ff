#pragma once
// The integrate command of elx, and the integration of one document it shares with report and
// calibrate.
#include <string>

namespace elx {

class TAcqData;
class TCommands;
class TSpectrum;

// Finds and integrates the peaks of every line, with amounts when the method is calibrated; true
// when amounts were asked for. A quantitation error leaves its text in `quantError`.
bool IntegrateDocument(TAcqData& doc, TSpectrum& spectrum, std::string& quantError);

// integrate FILE... [--method FILE.VXM] [--calibration FILE.VXC|FILE.VXF] [--csv] [--timing]
// [--repeat N]: the peaks of every data line of each document, one row per peak.
void AddIntegrateCommands(TCommands& commands);

}  // namespace elx
