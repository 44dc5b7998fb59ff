#pragma once
// The device commands of elx: detection on the instrument network and the properties of one
// device, against the driver daemon or a simulated network (a scenario file, on virtual time).
namespace elx {

class TCommands;

// detect [--sim SCENARIO.json]: the detection lines, one per line, in address order.
// props ADDR [--sim SCENARIO.json]: "name<TAB>type descriptor<TAB>value" per property of the
// device at ADDR.
void AddDeviceCommands(TCommands& commands);

}  // namespace elx
