#pragma once
// What the record framework needs from the application, injected so that the domain stays
// free of any user interface and runs headless in tests.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace elx {

class IDocumentWindows;
class IVXDeviceFiles;

// Application settings the record framework reads (section [Environment] of the settings file).
struct TVXObjSettings {
  int FileVersion = 0;        // VXObjFileVersion: below 1 the file root writes no record of its own
  bool UserMode = true;       // operator mode
  bool DebugLogging = false;  // write debug lines
};

// Settings of the device network the application reads from its options (section [Devices]).
struct TVXNetSettings {
  bool AutoConfigDriver = false;  // bring the driver up again when its device file cannot be opened
};

// Questions and messages to the operator.
enum class TPromptKind { Error, Information, Confirmation };
enum class TPromptButtons { OK, YesNo, YesNoCancel };
enum : int { prOK = 10, prCancel = 11, prYes = 12, prNo = 13 };

struct TVXServices {
  // One line for the application log (the log adds the time of day).
  std::function<void(std::string_view)> Log;
  // Line written on the console output (failed renames while saving).
  std::function<void(std::string_view)> Console;
  TVXObjSettings Settings;
  // The clock: wall-clock date-time as a day count since 1899-12-30, and a monotonic
  // millisecond tick counter. Empty: no clock (new records stay undated).
  std::function<double()> Now;
  std::function<int64_t()> Ticks;
  // Shows a message or asks a question; returns prYes, prNo, prOK (a box without a question)
  // or prCancel. Empty: messages are logged and questions answered with prCancel.
  std::function<int(TPromptKind, std::string_view text, TPromptButtons)> Prompt;
  // Editors, browsers and dialogs of the application (not owned). Null: none open.
  IDocumentWindows* Windows = nullptr;
  // Lets the user interface process its pending events while the domain waits (for a reply
  // of the network, for example). Empty: nothing to process.
  std::function<void()> ProcessEvents;
  // Asks the operator for one line of text in an input box: `value` comes in as the default
  // and goes out as the answer; false when the operator cancels. Empty: no input, false.
  std::function<bool(std::string_view caption, std::string_view prompt, std::string& value)>
      InputQuery;
  // The network driver's device files (net/DeviceFile.h; not owned). Null: no driver.
  IVXDeviceFiles* DeviceFiles = nullptr;
  // The ini file that holds the driver settings (sections "vx_drv" and "vx_drv\Parameters").
  // Empty: there are no driver settings.
  std::string DriverSettingsFile;
  TVXNetSettings Net;
};

// Asks through the services' prompt (see TVXServices::Prompt).
int Ask(TPromptKind kind, std::string_view text, TPromptButtons buttons = TPromptButtons::OK);

// The system clock, which the application installs at start-up.
double SystemNow();
int64_t SystemTicks();

// The process-wide services; the application fills them at start-up, tests replace them.
// Only the user-interface thread may touch them (debug builds check it: core/UiThread.h).
TVXServices& Services();

void LogLine(std::string_view line);
// Lets the user interface process its pending events (TVXServices::ProcessEvents), if any.
void ProcessPendingEvents();

// Translation lookup of texts shown to the operator; no language table is active, so every
// text comes back unchanged.
inline std::string_view Tr(std::string_view text) { return text; }

// Replaces the services for the lifetime of the object (tests; on the user-interface thread).
class TScopedServices {
 public:
  explicit TScopedServices(TVXServices s) : FSaved(Services()) { Services() = std::move(s); }
  ~TScopedServices() { Services() = std::move(FSaved); }
  TScopedServices(const TScopedServices&) = delete;
  TScopedServices& operator=(const TScopedServices&) = delete;

 private:
  TVXServices FSaved;
};

}  // namespace elx
