#pragma once
// The application's global options: device access, chromatogram defaults, the five working
// directories and switches of the environment, kept in the system ini file. They are read once
// when the device layer starts (LoadOptions) and written once when it stops (SaveOptions);
// changes in between take effect in memory at once.
//
// Directories are configured as texts that may refer to environment variables between percent
// signs (app/Environment.h) and are used only in their resolved form. A configured text may use
// "\" as well as "/" as separator: "\" is read as "/" when the text is expanded, so the
// defaults "%EXEDIR%DATA\" and "%DATADIR%Templates\" are stored as written and resolve to
// ".../DATA/" and ".../DATA/Templates/". A path is absolute when it starts with "/".
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace elx {

struct TOptions {
  // [Devices]
  std::string DefPortName = "COM2";    // default serial port
  uint8_t DevMode = 0;                 // device mode number, 0 = the network
  int32_t UVDetAddr = 3;               // receiver address when no data line names one
  int32_t MaxVXAddr = 20;              // highest network address probed by detection
  bool AutoConfigDriver = false;       // reinstall the driver when it cannot be opened
  float VexnetPointTimeInterval = 40;  // point time interval of network acquisition, ms
  // [Spectra]
  uint8_t FilterType = 0;  // default filter kind
  int32_t AvgPointCount = 5;
  float Filter1 = 0.5f;  // default first-order filter weight
  std::string IniDataDir = "%EXEDIR%DATA\\";  // the directories as configured
  std::string IniTemplateDir = "%DATADIR%Templates\\";
  std::string IniMethodDir = "%DATADIR%Methods\\";
  std::string IniSequenceDir = "%DATADIR%Sequences\\";
  std::string IniPrgDir = "%DATADIR%Programs\\";
  float MinX = 0;  // last view of a chromatogram window
  float MaxX = 20;
  float MinY = -0.1f;
  float MaxY = 2;
  std::string DefaultAnal = "DEFAULT.VXT";  // kept, not used
  int32_t MaxSpectrumFormCount = 4;         // most chromatogram windows open at once
  std::string DefAnalTemplate;  // the template last chosen for a new analysis
  std::string DefAnalSeq;       // the template last chosen for a new sequence
  // [Environment]
  bool ToolsAllowed = false;
  bool DebugToolsAllowed = false;
  bool TestAllowed = false;
  bool UserMode = true;  // operator mode: hides what is meant for set-up
  int32_t VXObjFileVersion = 0;
  std::string DefaultApplication = "None";  // "AAA" opens the analyser at start
  bool AutofixData = false;
  bool SimulatingData = false;
  bool ShouldUpdateMethodPeakFromDataPeak = false;
  bool ShouldAutoScanForModules = true;
  bool PropertyLogging = true;
  bool DebugLogging = false;
  bool UseRelToRootFileNames = false;  // kept, not used
  bool EmailOnAbort = false;

  // The values the program works with for the settings that windows change during a run.
  // Loading copies the stored values here; saving copies them back before writing.
  struct TWorking {
    uint8_t DevMode{};
    std::string DefPortName;
    int32_t UVDetAddr{};
    uint8_t FilterType{};
    int32_t AvgPointCount{};
    float Filter1{};
  };
  TWorking Work{DevMode, DefPortName, UVDetAddr, FilterType, AvgPointCount, Filter1};

  // The resolved directories (absolute, at most 255 characters; empty when configured empty).
  // Everything else uses only these.
  std::string DataDir;
  std::string TemplateDir;
  std::string MethodDir;
  std::string SequenceDir;
  std::string PrgDir;
};

// ---------------------------------------------------------------------------------------------
// The option table: section, type code of app/Settings.h, key and the member that holds the
// value (whose initial value in TOptions is the default), in the order they are read and written.

using TOptionMember = std::variant<bool TOptions::*, uint8_t TOptions::*, int32_t TOptions::*,
                                   float TOptions::*, std::string TOptions::*>;

struct TOptionDesc {
  std::string_view Section;
  char Type;
  std::string_view Key;
  TOptionMember Member;
};

std::span<const TOptionDesc> OptionTable();

// Reads every option of the table from the system ini file (one reading of the file; an absent
// key keeps the value the option has), copies the stored values into the working ones and
// resolves the directories. A number that cannot be read throws EConvertError; the options
// before it in the table are loaded by then, the working copies and directories are not.
void LoadOptions(TOptions& options);
// Copies the working values into the stored ones and writes every option of the table to the
// system ini file (one writing of the file).
void SaveOptions(TOptions& options);

// Resolves the data directory and publishes it as the environment variable DataDir, then the
// template, method, sequence and program directories, in this order. Each configured text is
// expanded ("\" read as "/"); a result not starting with "/" is taken relative to the directory
// of the system ini file; the first 255 characters are kept and the directory is created (one
// level; a failure is ignored: the first file operation in it reports its own error).
void ResolveDirectories(TOptions& options);

// A configured directory text expanded as the directories are: "\" read as "/", then the
// environment variables replaced (not made absolute).
std::string ExpandDirectoryText(std::string_view configured);

// ---------------------------------------------------------------------------------------------
// The process-wide options. Only the user-interface thread may use them (checked in debug builds).

TOptions& Options();

// LoadOptions / SaveOptions / ResolveDirectories of the process-wide options; loading and
// resolving end with ApplyOptions().
void LoadOptions();
void SaveOptions();
void ResolveDirectories();

// What the domain reads from the options is copied into it: the record framework's settings
// (Services().Settings: VXObjFileVersion, UserMode, DebugLogging), then, through the applier set
// here, what the libraries above this one read (the chromatogram documents' options). A window
// that changes options during a run calls ApplyOptions() afterwards.
using TOptionsApplier = std::function<void(const TOptions&)>;
// Replaces the applier (empty: none); returns the previous one.
TOptionsApplier SetOptionsApplier(TOptionsApplier applier);
void ApplyOptions();

// ---------------------------------------------------------------------------------------------
// The logic of the directories window, apart from the window: five edit boxes of configured
// texts, each with a preview of its expansion, and the list of environment variables. It works
// on the process-wide options.

enum class TDirectoryBox { Templates, Data, Methods, Programs, Sequences };
inline constexpr size_t kDirectoryBoxCount = 5;

class TDirectoriesEdit {
 public:
  // The window's activation: the boxes receive the configured texts (and the previews follow).
  TDirectoriesEdit();

  const std::string& Text(TDirectoryBox box) const { return FTexts[Index(box)]; }
  const std::string& Preview(TDirectoryBox box) const { return FPreviews[Index(box)]; }
  // The list "Environment Variables" (EnvironmentList()).
  const std::vector<std::string>& Variables() const { return FVariables; }

  // A box was edited. When the expansion of the data box differs from its preview, the preview
  // shows it, DataDir is set to it and the variable list is refreshed; then every other preview
  // shows the expansion of its box (so they follow a changed data directory at once).
  void SetText(TDirectoryBox box, std::string text);

  // "OK": each text gets a "/" when its expansion is not empty and does not end in "/" (the
  // separator is added to the configured text, not to the expansion); the five texts,
  // cut to 255 characters, become the configured directories, which are then resolved.
  void Ok();
  // "Cancel": the configured texts stay; DataDir is set back to the resolved data directory.
  void Cancel();

 private:
  static size_t Index(TDirectoryBox box) { return size_t(box); }
  void Changed();

  std::array<std::string, kDirectoryBoxCount> FTexts;
  std::array<std::string, kDirectoryBoxCount> FPreviews;
  std::vector<std::string> FVariables;
};

}  // namespace elx
