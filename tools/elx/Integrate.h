#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace elx {

// elx integrate FILE [--method FILE.VXM] [--csv] [--timing]: peaks of every data line.
int ElxIntegrate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace elx
