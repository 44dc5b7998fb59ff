#pragma once
// What a simulated instrument network consists of: the devices with their addresses,
// identification strings, models and model parameters. Read from a JSON text (sim/README.md
// describes every key); a damaged scenario is reported as a text that names the file, the key
// and what is wrong, never by a crash.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace elx::sim {

enum class TSimModel {
  Generic,
  Detector,
  Pump,
  Autosampler,
  Thermostat,
  AnalyserIK,
  AnalyserPump,
  AnalyserDet,
  AnalyserAS,
  Dynamic,  // a generic device that takes its address from the network
};
// The scenario names: "generic", "detector", "pump", "autosampler", "thermostat",
// "analyser-ik", "analyser-pump", "analyser-det", "analyser-as", "dynamic".
std::string_view ModelName(TSimModel model);
std::optional<TSimModel> ModelFromName(std::string_view name);
// The model of a device whose scenario names none: detector for an identification containing
// "KDU", pump for "KPU", autosampler for "KSU" (tested in this order, a later hit winning),
// else generic.
TSimModel ModelFromId(std::string_view id);

// A property a model has from the start.
struct TSimPropDef {
  uint16_t Id;
  const char* Name;
  const char* Type;
  bool Input, Output;
  double Value;  // initial value in user units
};
std::span<const TSimPropDef> ModelProperties(TSimModel model);

// Identifiers the object interface reserves for its request words; no property may use them.
bool ReservedPropertyId(int id);

struct TSimPeak {
  double Time = 0;    // seconds after the start event
  double Height = 0;  // signal units
  double Width = 1;   // standard deviation in seconds
  bool operator==(const TSimPeak&) const = default;
};

// A property added to a model or changing one of the model's (matched by name).
struct TSimPropertyConfig {
  std::string Name;
  std::optional<int> Id;
  std::optional<std::string> Type;
  std::optional<bool> Input, Output;
  std::optional<double> Value;  // user units
  std::optional<bool> Described;  // false: listed, but a request to describe it is never answered
  bool operator==(const TSimPropertyConfig&) const = default;
};

struct TSimDeviceConfig {
  int Addr = 0;  // 0: the device has no address and asks the network for one
  std::string Id;
  TSimModel Model = TSimModel::Generic;
  std::optional<uint32_t> Serial;   // devices without address always have one (see the README)
  std::optional<int64_t> Latency;   // ms; the scenario's latency when absent
  std::optional<uint64_t> Seed;     // derived from the scenario's seed and the position when absent
  // detectors
  int Period = 100;  // ms between data points
  double Baseline = 0;
  double Noise = 0;  // standard deviation of the noise
  std::vector<TSimPeak> Peaks;
  std::optional<std::vector<TSimPeak>> PeaksB;  // analyser detector, channel B (default: Peaks at half height)
  bool Stream = true;
  int ChunkMin = 1, ChunkMax = 40;  // values per data message
  // heated devices (thermostat, analyser detector and autosampler)
  double Ambient = 22.0;   // degrees
  double Rate = 10.0;      // degrees per minute towards the set point
  double Setpoint = 40.0;  // degrees
  bool Heating = false;
  // pumps
  double Flow = 0;             // ml/min
  double Resistance = 100.0;   // pressure units per ml/min
  double PressRate = 20.0;     // pressure units per second
  int ProgramSize = 4096;      // bytes of program memory
  // autosamplers
  int64_t PrepTime = 5000;         // ms to bring a vial into the loop
  int64_t InjectTime = 1000;       // ms from the inject command to the start event
  int64_t CalibrationTime = 5000;  // ms of the analyser autosampler's calibration
  bool MarkOnInject = false;       // the autosampler also sends a mark when it injects
  // analyser interface unit
  int64_t Watchdog = 0;  // ms without a watchdog write before it reports an error (0: never)
  // devices without address
  int64_t RequestDelay = 1000;   // ms after the start until the first address request
  int64_t RequestPeriod = 4000;  // ms between address requests
  std::vector<TSimPropertyConfig> Properties;

  bool operator==(const TSimDeviceConfig&) const = default;
};

struct TSimScenario {
  int Workstation = 2;  // the workstation's address (devices send to the sender of a request)
  int64_t Latency = 5;  // ms from a request to its reply
  uint64_t Seed = 1;
  std::vector<TSimDeviceConfig> Devices;
  bool operator==(const TSimScenario&) const = default;
};

struct TSimScenarioResult {
  bool Ok = false;
  TSimScenario Scenario;
  std::string Error;  // "<source>: <key path>: <what is wrong>"
};

// Parses a scenario; source names it in error texts (a file name).
TSimScenarioResult ParseScenario(std::string_view text, std::string_view source = "scenario");
TSimScenarioResult LoadScenarioFile(const std::string& path);
// Checks a scenario built in code (addresses, identifiers, properties); empty when it is valid.
std::string CheckScenario(const TSimScenario& scenario);

// The built-in scenario (the same as sim/scenarios/default.json): a detector at address 3, a
// pump at 4 and an autosampler at 5; workstation 2, latency 5 ms, seed 1.
TSimScenario DefaultScenario();

// The serial number of the device at position index when its scenario gives none.
uint32_t DefaultSerial(std::size_t index);

// A property of a device as the scenario makes it: the model's table with the scenario's
// changes and additions applied.
struct TSimResolvedProperty {
  uint16_t Id;
  std::string Name, Type;
  bool Input, Output;
  std::optional<double> Value;  // initial user value
  bool Described = true;        // false: a request to describe it is never answered
};
// Applies the property entries to the model's table. On a bad entry returns false with error =
// "properties[i].<key>: <what is wrong>".
bool ResolveProperties(TSimModel model, const std::vector<TSimPropertyConfig>& configs,
                       std::vector<TSimResolvedProperty>& out, std::string& error);

}  // namespace elx::sim
