#pragma once
// The text form of the driver handle's trace lines, also used by whoever logs a message header
// in the same form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/vxdrv/VXMsgInfo.h"

namespace elx {

// "DA:  5 SA:  2 CM: 16 F:$00002001 L:  0 S:$00000000": the decimal fields right-aligned in
// three characters, flags and stamp as eight upper-case hexadecimal digits.
std::string FormatMsgInfo(const TVXMsgInfo& info);

// Each byte as a decimal number right-aligned in four characters ("   1 255").
std::string FormatTraceBytes(const uint8_t* data, std::size_t count);

// "FD:" + the low 16 bits of the handle as four upper-case hexadecimal digits + " " + step.
std::string FormatTraceLine(int handle, std::string_view step);

}  // namespace elx
