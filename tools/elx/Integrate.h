#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace elx {

class TAcqData;
class TSpectrum;

// Finds and integrates the peaks of every line, with amounts when the method is calibrated; true
// when amounts were asked for. A quantitation error leaves its text in `quantError`.
bool IntegrateDocument(TAcqData& doc, TSpectrum& spectrum, std::string& quantError);

// elx integrate FILE [--method FILE.VXM] [--csv] [--timing]: peaks of every data line.
int ElxIntegrate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace elx
