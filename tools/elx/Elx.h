#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace elx {

// The elx command line: returns the exit status (0 done, 1 failed, 2 usage).
int ElxMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace elx
