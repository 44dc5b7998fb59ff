#pragma once
// The device commands of elx: detection on the instrument network and the properties of one
// device, against the driver daemon or a simulated network (a scenario file, on virtual time).
// Texts that come from the devices are printed with the bytes that do not print escaped (\xHH).
namespace elx {

class TCommands;

// detect [--sim SCENARIO.json]: the detection lines, one per line, in address order.
// props ADDR [--sim SCENARIO.json]: "name<TAB>type descriptor<TAB>value" per property of the
// device at ADDR; fails when the device left descriptions unanswered.
// dev ADDR [PROP [VALUE]] [--sim SCENARIO.json]: what props prints, one property's value in
// user units, or VALUE written to it (checked against what the property can hold) and the value
// read back from the device.
void AddDeviceCommands(TCommands& commands);

}  // namespace elx
