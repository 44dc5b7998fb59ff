#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace elx {

// elx report FILE [--pdf OUT.pdf] [--layout FILE.dfm] [--method FILE.VXM]: the chromatogram
// report of a document, with its peaks integrated as "integrate" does, written as a PDF file.
int ElxReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace elx
