#pragma once
// The detection probe: asks every network address from 1 up to a limit for its identification
// and turns each answer into one detection line, " 3 KDU 120 UV detector" — the address
// right-aligned in at least two characters, a blank and the identification string. Addresses of
// three digits (the dynamic address server hands out up to 100) keep all their digits:
// "100 KDU 130 UV detector"; ParseDetectLine reads both forms back.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace elx {

class TVXDriver;

// Identification request of the probe.
inline constexpr int kVXCmdIdentify = 0xF0;
inline constexpr int kVXIdentifyFlags = 0x22;
// The longest identification string kept in a line.
inline constexpr std::size_t kVXMaxIdentification = 255;

// The non-modal information window shown while the probe runs ("Detecting modules..."). The
// application installs its window here; empty functions show nothing.
struct TDetectInfoWindow {
  std::function<void(std::string_view text)> Show;
  std::function<void()> Hide;
};
// The process-wide hooks (user-interface thread only).
TDetectInfoWindow& DetectInfoWindow();

// Clears list, then queries addresses 1 to maxAddr on driver (a handle of the caller's own, so
// that replies to other traffic are not consumed) and appends one line per address that
// answered, in address order. An address that times out or cannot be reached gives no line.
// Returns the number of lines. Driver failures propagate (a reply without tail is error 8);
// the lines found until then stay in list, and the information window is hidden in every case.
int DetectModules(TVXDriver& driver, std::vector<std::string>& list, int maxAddr);

// The detection line of an address and an identification reply: the reply up to its first zero
// byte, at most kVXMaxIdentification characters.
std::string FormatDetectLine(int addr, std::string_view reply);

// Splits a detection line: addr = the decimal number before the first blank (leading blanks
// skipped), name = the rest after that blank (at most kVXMaxIdentification characters). False
// when the line does not start with a number followed by a blank.
bool ParseDetectLine(std::string_view line, int& addr, std::string& name);

}  // namespace elx
