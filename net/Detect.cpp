/*
 * Probes addresses for identification replies and converts between those replies and detection
 * lines. DetectModules queries each address in turn on the caller's driver and turns each answer
 * into a line with FormatDetectLine, keeping the information window up only while it runs.
 * ParseDetectLine reverses FormatDetectLine and is what the merge reads.
 */
#include "net/Detect.h"

#include <cstdio>

#include "core/Services.h"
#include "net/VXDriver.h"

namespace elx {

TDetectInfoWindow& DetectInfoWindow() {
  static TDetectInfoWindow window;
  return window;
}

std::string FormatDetectLine(int addr, std::string_view reply) {
  // The reply is cut at its first zero byte first, then to kVXMaxIdentification characters.
  const std::size_t zero = reply.find('\0');
  if (zero != std::string_view::npos) reply = reply.substr(0, zero);
  if (reply.size() > kVXMaxIdentification) reply = reply.substr(0, kVXMaxIdentification);
  char head[16];
  // %2d only pads: address 3 gives " 3 ", address 100 gives "100 ".
  std::snprintf(head, sizeof head, "%2d ", addr);
  return std::string(head) + std::string(reply);
}

bool ParseDetectLine(std::string_view line, int& addr, std::string& name) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  const std::size_t digits = i;
  long value = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    value = value * 10 + (line[i] - '0');
    if (value > 0xFFFF) return false;
    ++i;
  }
  // At least one digit and a blank right after it are required, so "12" or "x 5" fail.
  if (i == digits || i >= line.size() || line[i] != ' ') return false;
  addr = static_cast<int>(value);
  name = std::string(line.substr(i + 1, kVXMaxIdentification));
  return true;
}

int DetectModules(TVXDriver& driver, std::vector<std::string>& list, int maxAddr) {
  list.clear();
  // Hidden again however the probe ends.
  struct THideInfo {
    ~THideInfo() {
      if (DetectInfoWindow().Hide) DetectInfoWindow().Hide();
    }
  } hide;
  if (DetectInfoWindow().Show) DetectInfoWindow().Show(Tr("Detecting modules..."));
  ProcessPendingEvents();

  for (int addr = 1; addr <= maxAddr; ++addr) {
    std::vector<uint8_t> reply;  // sized by the call to the reply
    std::size_t count = 0;
    // A negative result skips the address; count is the number of reply bytes used.
    if (driver.QuerySendWait(addr, kVXCmdIdentify, kVXIdentifyFlags, {}, reply, count) < 0) continue;
    const auto* bytes = reinterpret_cast<const char*>(reply.data());
    list.push_back(FormatDetectLine(addr, std::string_view(bytes, count)));
  }
  return static_cast<int>(list.size());
}

}  // namespace elx
