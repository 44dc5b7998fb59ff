/*
 * Reads and writes the driver settings as decimal text in an ini file through TIniFile. Both
 * directions count failures into a result that starts at -1, so -1 means everything worked, and a
 * failed read leaves its field as it was. Saving writes the fixed service values alongside the
 * settings. The overloads without a file name use the services' settings file, and SerialPortName
 * maps a serial I/O address to its port name.
 */
#include "net/DriverSettings.h"

#include <charconv>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "core/IniFile.h"
#include "core/Services.h"

namespace elx {

namespace {

// Blanks and tabs around the number are ignored, and the rest must be a whole int32. " 9600" with
// a trailing tab gives 9600, while "96x", "+5" and values outside the int32 range give false and
// leave value untouched.
bool ParseInt(std::string_view text, int32_t& value) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return false;
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  value = v;
  return true;
}

// One failure when the value is absent or not a number; the current value stays then.
int ReadInt(const TIniFile& ini, const char* section, const char* key, int32_t& value) {
  const auto text = ini.Read(section, key);
  return text && ParseInt(*text, value) ? 0 : 1;
}

int ReadText(const TIniFile& ini, const char* section, const char* key, std::string& value) {
  const auto text = ini.Read(section, key);
  if (!text) return 1;
  value = *text;
  return 0;
}

int Write(TIniFile& ini, const char* section, const char* key, std::string_view value) {
  // Only invalid_argument from WriteString is counted as a failure; any other exception
  // propagates.
  try {
    ini.WriteString(section, key, value);
    return 0;
  } catch (const std::invalid_argument&) {
    return 1;
  }
}

int Write(TIniFile& ini, const char* section, const char* key, int32_t value) {
  return Write(ini, section, key, std::to_string(value));
}

}  // namespace

int LoadDriverSettings(TVXDriverSettings& settings, const std::string& file) {
  int result = -1;
  std::optional<TIniFile> ini;
  std::error_code ec;
  // The error_code form returns false for a missing or unreachable path instead of throwing, and a
  // file TIniFile cannot open is treated as absent too.
  if (!file.empty() && std::filesystem::is_regular_file(file, ec)) {
    try {
      ini.emplace(file);
    } catch (const std::exception&) {
      ini.reset();
    }
  }
  const bool params = ini && ini->SectionExists(kVXDrvParametersSection);
  // A parameters section implies its service entry, as a subkey implies its key.
  const bool service = ini && (ini->SectionExists(kVXDrvServiceSection) || params);

  // The service entry.
  if (!ini || !service)
    ++result;
  else
    result += ReadInt(*ini, kVXDrvServiceSection, "Start", settings.StartType);

  // Its parameters.
  if (!service || !params) {
    // A missing parameters section counts once, even when the service entry already counted, so no
    // file gives -1 + 1 + 1 = 1.
    ++result;
  } else {
    result += ReadInt(*ini, kVXDrvParametersSection, "Port Address", settings.PortAddress);
    result += ReadInt(*ini, kVXDrvParametersSection, "IRQ Line", settings.IrqLine);
    result += ReadInt(*ini, kVXDrvParametersSection, "Baud Rate", settings.BaudRate);
    result += ReadInt(*ini, kVXDrvParametersSection, "My Addr", settings.MyAddr);
    result += ReadText(*ini, kVXDrvParametersSection, "Socket Path", settings.SocketPath);
  }
  return result;
}

int SaveDriverSettings(const TVXDriverSettings& settings, const std::string& file) {
  int result = -1;
  // No file to write counts both sections: -1 + 2 = 1, the same as when the file cannot be opened.
  if (file.empty()) return result + 2;
  std::optional<TIniFile> ini;
  try {
    ini.emplace(file);
  } catch (const std::exception&) {
    return result + 2;
  }
  const char* service = kVXDrvServiceSection;
  result += Write(*ini, service, "Type", 1);
  result += Write(*ini, service, "Start", settings.StartType);
  result += Write(*ini, service, "ErrorControl", 1);
  result += Write(*ini, service, "DisplayName", "VX_DRV");
  result += Write(*ini, service, "Group", "port");
  result += Write(*ini, service, "Tag", 1);

  const char* params = kVXDrvParametersSection;
  result += Write(*ini, params, "Port Address", settings.PortAddress);
  result += Write(*ini, params, "IRQ Line", settings.IrqLine);
  result += Write(*ini, params, "Baud Rate", settings.BaudRate);
  result += Write(*ini, params, "Buffer Size", 16384);
  result += Write(*ini, params, "My Addr", settings.MyAddr);
  result += Write(*ini, params, "Debug", 25);
  result += Write(*ini, params, "Socket Path", settings.SocketPath);
  try {
    // A failure to update the file counts both sections, on top of any value failures.
    ini->UpdateFile();
  } catch (const std::exception&) {
    result += 2;
  }
  return result;
}

int LoadDriverSettings(TVXDriverSettings& settings) {
  return LoadDriverSettings(settings, Services().DriverSettingsFile);
}

int SaveDriverSettings(const TVXDriverSettings& settings) {
  return SaveDriverSettings(settings, Services().DriverSettingsFile);
}

std::string SerialPortName(int32_t portAddress) {
  switch (portAddress) {
    case 0x3F8: return "COM1";
    case 0x2F8: return "COM2";
    case 0x3E8: return "COM3";
    case 0x2E8: return "COM4";
    default: return "";
  }
}

}  // namespace elx
