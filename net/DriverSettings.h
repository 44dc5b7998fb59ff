#pragma once
// The driver's settings: its service entry (start type and fixed service values) and its
// parameters (serial line, own network address, the daemon's socket). They live in the ini file
// Services().DriverSettingsFile, the service values in section "vx_drv" and the parameters in
// section "vx_drv\Parameters"; numbers are decimal text.
#include <cstdint>
#include <string>

namespace elx {

inline constexpr const char* kVXDrvServiceSection = "vx_drv";
inline constexpr const char* kVXDrvParametersSection = "vx_drv\\Parameters";

// The driver's service start types ("Start").
enum TVXDrvStartType : int32_t { dstBoot = 0, dstSystem = 1, dstAuto = 2, dstDemand = 3, dstDisabled = 4 };

struct TVXDriverSettings {
  int32_t StartType = dstAuto;  // "Start"
  int32_t PortAddress = 0;      // "Port Address": I/O address of the serial line
  int32_t IrqLine = 0;          // "IRQ Line"
  int32_t BaudRate = 9600;      // "Baud Rate"
  int32_t MyAddr = 2;           // "My Addr": the workstation's own network address
  std::string SocketPath;       // "Socket Path": where the application finds the driver daemon
};

// Reads the values present in the file into settings; a value that is absent or unreadable
// keeps the current one. Returns -1 plus one for every part that could not be opened (the
// file, "vx_drv", "vx_drv\Parameters"; an empty file name opens nothing) and every value that
// could not be read.
int LoadDriverSettings(TVXDriverSettings& settings, const std::string& file);
// Writes all values, with the fixed ones ("Type" 1, "ErrorControl" 1, "DisplayName" "VX_DRV",
// "Group" "port", "Tag" 1, "Buffer Size" 16384, "Debug" 25). Returns -1 plus one for every part
// that could not be written (a file that cannot be written counts both sections) and every
// value that cannot be stored.
int SaveDriverSettings(const TVXDriverSettings& settings, const std::string& file);

// The same with Services().DriverSettingsFile.
int LoadDriverSettings(TVXDriverSettings& settings);
int SaveDriverSettings(const TVXDriverSettings& settings);

// The serial port at an I/O address: 0x3F8 "COM1", 0x2F8 "COM2", 0x3E8 "COM3", 0x2E8 "COM4",
// anything else "".
std::string SerialPortName(int32_t portAddress);

}  // namespace elx
