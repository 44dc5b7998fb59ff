#pragma once
// The device commands of elx: detection on the instrument network and the properties of one
// device, against the driver daemon or a simulated network (a scenario file, on virtual time).
#include <iosfwd>
#include <string>
#include <vector>

namespace elx {

// detect [--sim SCENARIO.json]: the detection lines, one per line, in address order.
int ElxDetect(const std::vector<std::string>& args, std::ostream& out);
// props ADDR [--sim SCENARIO.json]: "name<TAB>type descriptor<TAB>value" per property of the
// device at ADDR. Usage errors are std::invalid_argument.
int ElxProps(const std::vector<std::string>& args, std::ostream& out);

}  // namespace elx
