/*
 * Loads and validates device-simulator scenarios written in JSON, and holds the fixed property
 * tables of each device model. LoadScenarioFile reads a file of at most 16 MB and passes its text
 * to ParseScenario. ParseScenario parses it with nlohmann::json and walks the tree with TParser.
 * TParser's Scenario checks the top-level keys, and Device checks each device's keys against
 * kDeviceKeys and the model's bit mask. Both end with ResolveProperties or CheckScenario for rules
 * that span several fields or devices. TParser keeps only the first error, prefixed with the
 * source name and a path such as devices[1].peaks[0].time. ResolveProperties merges a device's
 * configured properties into its model's table. CheckScenario repeats the checks for a scenario
 * built in code.
 */
#include "sim/Scenario.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "sim/SimProperty.h"
#include "sim/SimRandom.h"

namespace elx::sim {

using nlohmann::json;

namespace {

struct TModelName {
  TSimModel Model;
  std::string_view Name;
};
// Searched in both directions by ModelName and ModelFromName, and listed in this order in the
// unknown-model error.
constexpr TModelName kModelNames[] = {
    {TSimModel::Generic, "generic"},          {TSimModel::Detector, "detector"},
    {TSimModel::Pump, "pump"},                {TSimModel::Autosampler, "autosampler"},
    {TSimModel::Thermostat, "thermostat"},    {TSimModel::AnalyserIK, "analyser-ik"},
    {TSimModel::AnalyserPump, "analyser-pump"}, {TSimModel::AnalyserDet, "analyser-det"},
    {TSimModel::AnalyserAS, "analyser-as"},   {TSimModel::Dynamic, "dynamic"},
};

// Property tables of the models. Identifiers start at 32, clear of the request words.
constexpr TSimPropDef kGeneric[] = {
    {32, "VALUE", "f4", true, true, 0},
    {33, "STATUS", "s2", false, true, 0},
    {34, "RESET", "e", true, false, 0},
};
constexpr TSimPropDef kDetector[] = {
    {32, "ADCSAMPPER", "u2", true, true, 100},  // the initial value is the scenario's period
    {33, "WAVELEN", "u2", true, true, 254},
    {34, "SIGNAL", "f4", false, true, 0},
    {35, "ZERO", "e", true, false, 0},
    {36, "LAMP", "u2", true, true, 1},
    {37, "STATUS", "s2", false, true, 1},
    {38, "MARK", "e", true, false, 0},
    {39, "ERRCLR", "e", true, false, 0},
};
constexpr TSimPropDef kPump[] = {
    {32, "FLOW", "u2/.3", true, true, 0},
    {33, "PRESS", "u2", false, true, 0},
    {34, "PRESS_L", "u2", true, true, 0},
    {35, "PRESS_H", "u2", true, true, 400},
    {36, "START", "e", true, false, 0},
    {37, "STOP", "e", true, false, 0},
    {38, "STATUS", "s2", false, true, 0},
    {39, "ERRCLR", "e", true, false, 0},
    {40, "GRAD_B", "u2/.1", true, true, 0},
    {41, "PRGBYTES", "prgbyteskpu1.3", true, false, 0},
};
constexpr TSimPropDef kAutosampler[] = {
    {32, "SAMPNUM", "u2", true, true, 0},
    {33, "INJVOL", "u2/.1", true, true, 20},
    {34, "INJECT", "e", true, false, 0},
    {35, "PREPSAMP", "u2", true, false, 0},
    {36, "STATUS", "s2", false, true, 0},
    {37, "ERRCLR", "e", true, false, 0},
};
constexpr TSimPropDef kThermostat[] = {
    {32, "TEMP", "s2/.1", true, true, 0},  // input: set point; output: the temperature
    {33, "TEMP_ST", "s2", false, true, 0},
    {34, "ON", "e", true, false, 0},
    {35, "OFF", "e", true, false, 0},
    {36, "STATUS", "s2", false, true, 0},
};
constexpr TSimPropDef kAnalyserIK[] = {
    {32, "ON", "e", true, false, 0},
    {33, "OFF", "e", true, false, 0},
    {34, "STATUS", "s2", false, true, 0},
    {35, "WDG", "u2", true, true, 0},
};
// Matches kPump up to GRAD_B, then skips identifier 41 and adds 42 and 43.
constexpr TSimPropDef kAnalyserPump[] = {
    {32, "FLOW", "u2/.3", true, true, 0},
    {33, "PRESS", "u2", false, true, 0},
    {34, "PRESS_L", "u2", true, true, 0},
    {35, "PRESS_H", "u2", true, true, 400},
    {36, "START", "e", true, false, 0},
    {37, "STOP", "e", true, false, 0},
    {38, "STATUS", "s2", false, true, 0},
    {39, "ERRCLR", "e", true, false, 0},
    {40, "GRAD_B", "u2/.1", true, true, 0},
    {42, "AUXVALV", "u2", true, true, 1},
    {43, "GRADDIR", "u2", true, true, 0},
};
constexpr TSimPropDef kAnalyserDet[] = {
    {32, "TEMP1", "s2/.1", false, true, 0},
    {33, "TEMP1RQ", "s2/.1", true, true, 0},
    {34, "TEMP_ST", "s2", false, true, 0},
    {35, "CHA", "f4", false, true, 0},
    {36, "CHB", "f4", false, true, 0},
    {37, "ZERO", "e", true, false, 0},
    {38, "ON", "e", true, false, 0},
    {39, "OFF", "e", true, false, 0},
    {40, "TEMP_OFF", "e", true, false, 0},
    {41, "STATUS", "s2", false, true, 0},
    {42, "ERRCLR", "e", true, false, 0},
};
// Identifier 33 is not used; numbering goes from 32 to 34.
constexpr TSimPropDef kAnalyserAS[] = {
    {32, "SAMPNUM", "u2", true, true, 0},
    {34, "INJECT", "e", true, false, 0},
    {35, "PREPSAMP", "u2", true, false, 0},
    {36, "STATUS", "s2", false, true, 0},
    {37, "ERRCLR", "e", true, false, 0},
    {38, "OFF", "e", true, false, 0},
    {39, "TEMP_OFF", "e", true, false, 0},
    {40, "TEMP1", "s2/.1", true, true, 0},  // input: set point; output: the column temperature
    {41, "TEMP1RQ", "s2/.1", true, true, 0},
    {42, "TEMP_ST", "s2", false, true, 0},
    {43, "CALLPS", "e", true, false, 0},
};

// The bit index is the enumerator's value, so each model owns one bit of a 32-bit mask; kAllModels
// sets every bit and so matches any model.
constexpr uint32_t Bit(TSimModel m) { return 1u << static_cast<int>(m); }
constexpr uint32_t kAllModels = 0xFFFFFFFFu;
constexpr uint32_t kDetectors = Bit(TSimModel::Detector);
constexpr uint32_t kSignals = Bit(TSimModel::Detector) | Bit(TSimModel::AnalyserDet);
constexpr uint32_t kHeated = Bit(TSimModel::Thermostat) | Bit(TSimModel::AnalyserDet) | Bit(TSimModel::AnalyserAS);
constexpr uint32_t kPumps = Bit(TSimModel::Pump) | Bit(TSimModel::AnalyserPump);
constexpr uint32_t kSamplers = Bit(TSimModel::Autosampler) | Bit(TSimModel::AnalyserAS);

// Device keys and the models they apply to.
struct TKey {
  std::string_view Name;
  uint32_t Models;
};
// Device rejects a key whose mask lacks the device's model bit; for example "flow" on a detector
// fails with "does not apply to model "detector"".
constexpr TKey kDeviceKeys[] = {
    {"addr", kAllModels},       {"id", kAllModels},           {"model", kAllModels},
    {"serial", kAllModels},     {"latency", kAllModels},      {"seed", kAllModels},
    {"properties", kAllModels}, {"comment", kAllModels},      {"program_size", kAllModels},
    {"request_delay", kAllModels}, {"request_period", kAllModels},
    {"period", kDetectors},     {"stream", kDetectors},       {"chunk_min", kDetectors},
    {"chunk_max", kDetectors},  {"baseline", kSignals},       {"noise", kSignals},
    {"peaks", kSignals},        {"peaks_b", Bit(TSimModel::AnalyserDet)},
    {"ambient", kHeated},       {"rate", kHeated},            {"setpoint", kHeated},
    {"heating", kHeated},       {"flow", kPumps},             {"resistance", kPumps},
    {"press_rate", kPumps},     {"prep_time", kSamplers},     {"inject_time", kSamplers},
    {"mark_on_inject", kSamplers}, {"calibration_time", Bit(TSimModel::AnalyserAS)},
    {"watchdog", Bit(TSimModel::AnalyserIK)},
};

std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Collects the first error; every check returns false once one is found.
class TParser {
 public:
  explicit TParser(std::string_view source) : FSource(source) {}

  // Only the first message is kept; later failures still return false but leave it unchanged.
  // Format: source, then path if any, then the message, joined by ": ".
  bool Fail(const std::string& path, const std::string& what) {
    if (FError.empty()) FError = FSource + ": " + (path.empty() ? "" : path + ": ") + what;
    return false;
  }
  const std::string& Error() const { return FError; }

  // Floats such as 1.0 are rejected because is_number_integer is false for them. The unsigned test
  // comes first: a value above the int64_t maximum would wrap if read with get<int64_t>.
  bool Integer(const json& v, const std::string& path, int64_t lo, int64_t hi, int64_t& out) {
    if (!v.is_number_integer()) return Fail(path, "must be a whole number");
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return Fail(path, "must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    const int64_t n = v.get<int64_t>();
    if (n < lo || n > hi) return Fail(path, "must be between " + std::to_string(lo) + " and " + std::to_string(hi));
    out = n;
    return true;
  }
  // The narrowing to int is exact, because every caller passes bounds within int range (at most
  // 65535).
  bool Int(const json& v, const std::string& path, int64_t lo, int64_t hi, int& out) {
    int64_t n = 0;
    if (!Integer(v, path, lo, hi, n)) return false;
    out = static_cast<int>(n);
    return true;
  }
  // Accepts 0 to 2^64-1. Only a value not stored as unsigned is read as int64_t to test its sign.
  bool Unsigned64(const json& v, const std::string& path, uint64_t& out) {
    if (!v.is_number_integer() || (!v.is_number_unsigned() && v.get<int64_t>() < 0))
      return Fail(path, "must be a whole number from 0");
    out = v.get<uint64_t>();
    return true;
  }
  // range, when given, replaces the generic "is out of range" message with a caller-supplied one.
  bool Number(const json& v, const std::string& path, double lo, double hi, double& out, const char* range = nullptr) {
    if (!v.is_number()) return Fail(path, "must be a number");
    const double d = v.get<double>();
    if (d < lo || d > hi) return Fail(path, range ? range : "is out of range");
    out = d;
    return true;
  }
  bool Bool(const json& v, const std::string& path, bool& out) {
    if (!v.is_boolean()) return Fail(path, "must be true or false");
    out = v.get<bool>();
    return true;
  }
  // maxLen counts bytes, not characters. An empty text fails as empty before the length or
  // zero-byte tests run.
  bool Text(const json& v, const std::string& path, std::size_t maxLen, std::string& out, bool allowEmpty) {
    if (!v.is_string()) return Fail(path, "must be a text");
    out = v.get<std::string>();
    if (!allowEmpty && out.empty()) return Fail(path, "must not be empty");
    if (out.size() > maxLen) return Fail(path, "is longer than " + std::to_string(maxLen) + " bytes");
    if (out.find('\0') != std::string::npos) return Fail(path, "must not contain a zero byte");
    return true;
  }

  // out is cleared only after the array and size checks pass. If a later element fails, out keeps
  // the peaks accepted before it.
  bool Peaks(const json& v, const std::string& path, std::vector<TSimPeak>& out) {
    if (!v.is_array()) return Fail(path, "must be a list of peaks");
    if (v.size() > 10000) return Fail(path, "has more than 10000 peaks");
    out.clear();
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::string p = path + "[" + std::to_string(i) + "]";
      const json& o = v[i];
      if (!o.is_object()) return Fail(p, "must be an object with \"time\", \"height\" and \"width\"");
      TSimPeak peak;
      // Keys are checked in the order they appear. "width" may be left out, unlike "time" and
      // "height".
      for (auto it = o.begin(); it != o.end(); ++it) {
        const std::string k = p + "." + it.key();
        if (it.key() == "time") {
          if (!Number(*it, k, 0, 1e7, peak.Time, "must be from 0 to 10000000 seconds")) return false;
        } else if (it.key() == "height") {
          if (!Number(*it, k, -1e12, 1e12, peak.Height, "must be between -1e12 and 1e12")) return false;
        } else if (it.key() == "width") {
          if (!Number(*it, k, 1e-3, 1e6, peak.Width, "must be from 0.001 to 1000000 seconds")) return false;
        } else if (it.key() != "comment") {
          return Fail(k, "unknown key (a peak has \"time\", \"height\" and \"width\")");
        }
      }
      // Presence is tested after the key loop, so a bad value under another key is reported before
      // a missing "time".
      if (!o.contains("time")) return Fail(p, "\"time\" is missing");
      if (!o.contains("height")) return Fail(p, "\"height\" is missing");
      out.push_back(peak);
    }
    return true;
  }

  // Only keys that are present set a field. A field left unset keeps the model table's setting
  // when ResolveProperties merges the config.
  bool Property(const json& o, const std::string& path, TSimPropertyConfig& out) {
    if (!o.is_object()) return Fail(path, "must be an object with at least \"name\"");
    for (auto it = o.begin(); it != o.end(); ++it) {
      const std::string k = path + "." + it.key();
      const std::string& key = it.key();
      if (key == "name") {
        if (!Text(*it, k, 255, out.Name, false)) return false;
      } else if (key == "id") {
        int id = 0;
        // The reserved range 12 to 21 is not excluded here; ResolveProperties rejects it.
        if (!Int(*it, k, 1, 65535, id)) return false;
        out.Id = id;
      } else if (key == "type") {
        std::string t;
        if (!Text(*it, k, 255, t, false)) return false;
        out.Type = t;
      } else if (key == "input" || key == "output") {
        bool b = false;
        if (!Bool(*it, k, b)) return false;
        (key == "input" ? out.Input : out.Output) = b;
      } else if (key == "value") {
        double d = 0;
        if (!Number(*it, k, -1e300, 1e300, d)) return false;
        out.Value = d;
      } else if (key == "described") {
        bool b = true;
        if (!Bool(*it, k, b)) return false;
        out.Described = b;
      } else if (key != "comment") {
        return Fail(k, "unknown key (a property has \"name\", \"id\", \"type\", \"input\", \"output\", \"value\", "
                       "\"described\")");
      }
    }
    if (!o.contains("name")) return Fail(path, "\"name\" is missing");
    return true;
  }

  // "id" and the model are settled before the key loop, because the per-key applicability test
  // needs d.Model. Without "model", the model is inferred from the identification string.
  bool Device(const json& o, const std::string& path, TSimDeviceConfig& d) {
    if (!o.is_object()) return Fail(path, "must be an object with \"id\" and usually \"addr\"");
    if (!o.contains("id")) return Fail(path, "\"id\" (the identification string) is missing");
    if (!Text(o["id"], path + ".id", 255, d.Id, true)) return false;
    if (o.contains("model")) {
      std::string name;
      if (!Text(o["model"], path + ".model", 64, name, false)) return false;
      const auto m = ModelFromName(name);
      if (!m) {
        std::string all;
        for (const auto& n : kModelNames) all += (all.empty() ? "" : ", ") + std::string(n.Name);
        return Fail(path + ".model", "unknown model " + Quote(name) + " (one of " + all + ")");
      }
      d.Model = *m;
    } else {
      d.Model = ModelFromId(d.Id);
    }
    // For each key: unknown name, then model applicability, then value check, stopping at the
    // first failure.
    for (auto it = o.begin(); it != o.end(); ++it) {
      const std::string& key = it.key();
      const std::string k = path + "." + key;
      const TKey* known = nullptr;
      for (const auto& dk : kDeviceKeys)
        if (dk.Name == key) known = &dk;
      if (!known) return Fail(k, "unknown key");
      if (!(known->Models & Bit(d.Model)))
        return Fail(k, "does not apply to model " + Quote(ModelName(d.Model)));
      const json& v = *it;
      int64_t n = 0;
      bool ok = true;
      if (key == "addr") {
        ok = Int(v, k, 1, 255, d.Addr);
      } else if (key == "serial") {
        // If Integer fails, n is still 0 and 0 is stored, but ok is false and the device is
        // dropped by the return below.
        ok = Integer(v, k, 0, 0xFFFFFFFFll, n);
        d.Serial = static_cast<uint32_t>(n);
      } else if (key == "latency") {
        ok = Integer(v, k, 0, 60000, n);
        d.Latency = n;
      } else if (key == "seed") {
        uint64_t s = 0;
        ok = Unsigned64(v, k, s);
        d.Seed = s;
      } else if (key == "program_size") {
        ok = Int(v, k, 1, 65535, d.ProgramSize);
      } else if (key == "request_delay") {
        ok = Integer(v, k, 0, 86400000, d.RequestDelay);
      } else if (key == "request_period") {
        ok = Integer(v, k, 1, 86400000, d.RequestPeriod);
      } else if (key == "period") {
        ok = Int(v, k, 1, 65535, d.Period);
      } else if (key == "stream") {
        ok = Bool(v, k, d.Stream);
      } else if (key == "chunk_min") {
        ok = Int(v, k, 1, 4096, d.ChunkMin);
      } else if (key == "chunk_max") {
        ok = Int(v, k, 1, 4096, d.ChunkMax);
      } else if (key == "baseline") {
        ok = Number(v, k, -1e12, 1e12, d.Baseline);
      } else if (key == "noise") {
        ok = Number(v, k, 0, 1e12, d.Noise, "must be from 0 to 1e12");
      } else if (key == "peaks") {
        ok = Peaks(v, k, d.Peaks);
      } else if (key == "peaks_b") {
        std::vector<TSimPeak> b;
        ok = Peaks(v, k, b);
        d.PeaksB = b;
      } else if (key == "ambient") {
        ok = Number(v, k, -50, 300, d.Ambient, "must be from -50 to 300 degrees");
      } else if (key == "rate") {
        ok = Number(v, k, 0.001, 1e6, d.Rate, "must be from 0.001 to 1000000 degrees per minute");
      } else if (key == "setpoint") {
        ok = Number(v, k, -50, 300, d.Setpoint, "must be from -50 to 300 degrees");
      } else if (key == "heating") {
        ok = Bool(v, k, d.Heating);
      } else if (key == "flow") {
        ok = Number(v, k, 0, 65.535, d.Flow, "must be from 0 to 65.535 ml/min");
      } else if (key == "resistance") {
        ok = Number(v, k, 0, 1e6, d.Resistance, "must be from 0 to 1000000");
      } else if (key == "press_rate") {
        ok = Number(v, k, 0.001, 1e9, d.PressRate, "must be from 0.001 to 1e9 per second");
      } else if (key == "prep_time") {
        ok = Integer(v, k, 0, 86400000, d.PrepTime);
      } else if (key == "inject_time") {
        ok = Integer(v, k, 0, 86400000, d.InjectTime);
      } else if (key == "calibration_time") {
        ok = Integer(v, k, 0, 86400000, d.CalibrationTime);
      } else if (key == "mark_on_inject") {
        ok = Bool(v, k, d.MarkOnInject);
      } else if (key == "watchdog") {
        ok = Integer(v, k, 0, 86400000, d.Watchdog);
      } else if (key == "properties") {
        // Each entry is appended as soon as it passes. Duplicates and merging rules are left to
        // ResolveProperties below.
        if (!v.is_array()) return Fail(k, "must be a list of properties");
        if (v.size() > 1000) return Fail(k, "has more than 1000 properties");
        for (std::size_t i = 0; i < v.size(); ++i) {
          TSimPropertyConfig p;
          if (!Property(v[i], k + "[" + std::to_string(i) + "]", p)) return false;
          d.Properties.push_back(std::move(p));
        }
      }
      if (!ok) return false;
    }
    // Cross-field checks run after every key is read, so JSON key order does not matter. For
    // example, chunk_min 8 with chunk_max 4 fails whichever key comes first.
    if (d.ChunkMax < d.ChunkMin) return Fail(path + ".chunk_max", "must not be below chunk_min");
    if (d.Model == TSimModel::Dynamic && d.Addr != 0)
      return Fail(path + ".addr", "a device of model \"dynamic\" takes its address from the network");
    // An Addr of 0 here means no "addr" was given, since Int accepts only 1 to 255 for it.
    if (d.Addr != 0 && (o.contains("request_delay") || o.contains("request_period")))
      return Fail(path + (o.contains("request_delay") ? ".request_delay" : ".request_period"),
                  "applies only to a device without \"addr\"");
    std::vector<TSimResolvedProperty> props;
    std::string error;
    // Run only to validate; props is thrown away. error starts with "properties[i]", so the
    // message reads like "devices[2].properties[1].id: ..." after the source name.
    if (!ResolveProperties(d.Model, d.Properties, props, error)) return Fail("", path + "." + error);
    return true;
  }

  // Top-level keys are checked before "devices" is read, so an unknown top-level key is reported
  // even when the device list is also wrong.
  bool Scenario(const json& root, TSimScenario& s) {
    if (!root.is_object()) return Fail("", "the scenario must be a JSON object with a \"devices\" list");
    for (auto it = root.begin(); it != root.end(); ++it) {
      const std::string& key = it.key();
      int64_t n = 0;
      if (key == "workstation") {
        if (!Int(*it, key, 1, 255, s.Workstation)) return false;
      } else if (key == "latency") {
        if (!Integer(*it, key, 0, 60000, n)) return false;
        s.Latency = n;
      } else if (key == "seed") {
        if (!Unsigned64(*it, key, s.Seed)) return false;
      } else if (key != "devices" && key != "comment") {
        return Fail(key, "unknown key (a scenario has \"devices\", \"workstation\", \"latency\", \"seed\")");
      }
    }
    if (!root.contains("devices")) return Fail("", "\"devices\" is missing");
    const json& devices = root["devices"];
    if (!devices.is_array()) return Fail("devices", "must be a list of devices");
    // The limit of 254 matches CheckScenario, which applies it again to scenarios built in code.
    if (devices.size() > 254) return Fail("devices", "has more than 254 devices");
    for (std::size_t i = 0; i < devices.size(); ++i) {
      TSimDeviceConfig d;
      if (!Device(devices[i], "devices[" + std::to_string(i) + "]", d)) return false;
      s.Devices.push_back(std::move(d));
    }
    // Adds the cross-device rules Device cannot see, such as a device address equal to the
    // workstation's or used twice.
    const std::string cross = CheckScenario(s);
    if (!cross.empty()) return Fail("", cross);
    return true;
  }

 private:
  std::string FSource;
  std::string FError;
};

}  // namespace

// A value not in kModelNames falls back to "generic".
std::string_view ModelName(TSimModel model) {
  for (const auto& n : kModelNames)
    if (n.Model == model) return n.Name;
  return "generic";
}

std::optional<TSimModel> ModelFromName(std::string_view name) {
  for (const auto& n : kModelNames)
    if (n.Name == name) return n.Model;
  return std::nullopt;
}

// Later matches override earlier ones, so an id containing both "KDU" and "KSU" gives Autosampler,
// and an id with none gives Generic. The analyser, thermostat and dynamic models are reached only
// through "model".
TSimModel ModelFromId(std::string_view id) {
  TSimModel m = TSimModel::Generic;
  if (id.find("KDU") != std::string_view::npos) m = TSimModel::Detector;
  if (id.find("KPU") != std::string_view::npos) m = TSimModel::Pump;
  if (id.find("KSU") != std::string_view::npos) m = TSimModel::Autosampler;
  return m;
}

// Dynamic shares the generic table; the final return covers values outside the enumerators.
std::span<const TSimPropDef> ModelProperties(TSimModel model) {
  switch (model) {
    case TSimModel::Detector: return kDetector;
    case TSimModel::Pump: return kPump;
    case TSimModel::Autosampler: return kAutosampler;
    case TSimModel::Thermostat: return kThermostat;
    case TSimModel::AnalyserIK: return kAnalyserIK;
    case TSimModel::AnalyserPump: return kAnalyserPump;
    case TSimModel::AnalyserDet: return kAnalyserDet;
    case TSimModel::AnalyserAS: return kAnalyserAS;
    case TSimModel::Generic:
    case TSimModel::Dynamic: return kGeneric;
  }
  return kGeneric;
}

// 0 ends a request, and 12 to 21 are the request and reply words ParseOIRequest treats specially,
// so a property with one of these identifiers would be misread.
bool ReservedPropertyId(int id) { return id == 0 || (id >= 12 && id <= 21); }

// Starts from a copy of the model's table and applies each config in order. A name already in the
// table overrides only the fields the config sets. A new name is appended and must give both "id"
// and "type". The first bad entry sets error to a "properties[i]" path and returns false, leaving
// out partly filled.
bool ResolveProperties(TSimModel model, const std::vector<TSimPropertyConfig>& configs,
                       std::vector<TSimResolvedProperty>& out, std::string& error) {
  out.clear();
  for (const auto& d : ModelProperties(model))
    out.push_back({d.Id, d.Name, d.Type, d.Input, d.Output, std::nullopt, true});
  std::set<std::string> named;
  for (std::size_t i = 0; i < configs.size(); ++i) {
    const auto& s = configs[i];
    const std::string at = "properties[" + std::to_string(i) + "]";
    if (s.Name.empty() || s.Name.size() > 255) {
      error = at + ".name: must be 1 to 255 bytes";
      return false;
    }
    // Names must be unique among the configs, so one table property cannot be overridden by two
    // entries.
    if (!named.insert(s.Name).second) {
      error = at + ".name: " + Quote(s.Name) + " is given twice";
      return false;
    }
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& p) { return p.Name == s.Name; });
    if (it == out.end()) {
      if (!s.Id) {
        error = at + ": " + Quote(s.Name) + " is not a property of the model, so it needs \"id\"";
        return false;
      }
      if (!s.Type) {
        error = at + ": " + Quote(s.Name) + " is not a property of the model, so it needs \"type\"";
        return false;
      }
      // The placeholder id 0 and empty type are always replaced just below, because both were
      // required above.
      out.push_back({0, s.Name, "", true, true, std::nullopt, true});
      it = out.end() - 1;
    }
    if (s.Id) {
      if (*s.Id < 1 || *s.Id > 65535 || ReservedPropertyId(*s.Id)) {
        error = at + ".id: " + std::to_string(*s.Id) + " is not a property identifier (1 to 65535, not 12 to 21)";
        return false;
      }
      it->Id = static_cast<uint16_t>(*s.Id);
    }
    if (s.Type) {
      if (s.Type->empty() || s.Type->size() > 255) {
        error = at + ".type: must be 1 to 255 bytes";
        return false;
      }
      it->Type = *s.Type;
    }
    if (s.Described) it->Described = *s.Described;
    if (s.Input) it->Input = *s.Input;
    if (s.Output) it->Output = *s.Output;
    // Tested after the overrides. For example, "input": false on a table row whose output flag is
    // false fails here.
    if (!it->Input && !it->Output) {
      error = at + ": must be an input or an output object (or both)";
      return false;
    }
    if (s.Value) {
      // The value is checked against the resolved type, which comes from the table when the config
      // gives no "type".
      const auto kind = ParseTypeDescriptor(it->Type).Kind;
      if (kind == TSimValueKind::Command || kind == TSimValueKind::Program || kind == TSimValueKind::Unknown) {
        error = at + ".value: a property of type " + Quote(it->Type) + " has no value";
        return false;
      }
      it->Value = s.Value;
    }
  }
  // Pairwise comparison over the merged list, so any clash is caught, whether between two configs
  // or between a config and a table row.
  for (std::size_t i = 0; i < out.size(); ++i)
    for (std::size_t j = i + 1; j < out.size(); ++j)
      if (out[i].Id == out[j].Id) {
        // Name the entry that caused the clash.
        std::size_t config = 0;
        // Takes the last config whose name matches either entry of the clash; if neither entry was
        // configured, the index stays 0.
        for (std::size_t k = 0; k < configs.size(); ++k)
          if (configs[k].Name == out[j].Name || configs[k].Name == out[i].Name) config = k;
        error = "properties[" + std::to_string(config) + "].id: identifier " + std::to_string(out[i].Id) +
                " is used by both " + out[i].Name + " and " + out[j].Name;
        return false;
      }
  return true;
}

// Returns an empty string when the scenario is valid, otherwise the first problem as "path:
// message" without a source name. Most checks repeat those done while parsing, so a scenario built
// in code gets the same rules.
std::string CheckScenario(const TSimScenario& s) {
  if (s.Workstation < 1 || s.Workstation > 255) return "workstation: must be between 1 and 255";
  if (s.Latency < 0 || s.Latency > 60000) return "latency: must be between 0 and 60000";
  if (s.Devices.size() > 254) return "devices: has more than 254 devices";
  for (std::size_t i = 0; i < s.Devices.size(); ++i) {
    const auto& d = s.Devices[i];
    const std::string at = "devices[" + std::to_string(i) + "]";
    // 0 passes here because it means the device has no fixed address.
    if (d.Addr < 0 || d.Addr > 255) return at + ".addr: must be between 1 and 255";
    if (d.Addr != 0 && d.Addr == s.Workstation)
      return at + ".addr: " + std::to_string(d.Addr) + " is the workstation's address";
    if (d.Model == TSimModel::Dynamic && d.Addr != 0)
      return at + ".addr: a device of model \"dynamic\" takes its address from the network";
    // Address 0 may repeat; any other address must be unique. With addr 3 on devices[0] and
    // devices[2], the error names devices[2] and points back to devices[0].
    for (std::size_t j = 0; j < i; ++j)
      if (d.Addr != 0 && s.Devices[j].Addr == d.Addr)
        return at + ".addr: address " + std::to_string(d.Addr) + " is already used by devices[" + std::to_string(j) + "]";
    if (d.Id.size() > 255) return at + ".id: is longer than 255 bytes";
    if (d.Period < 1 || d.Period > 65535) return at + ".period: must be between 1 and 65535";
    if (d.ChunkMin < 1 || d.ChunkMax > 4096 || d.ChunkMax < d.ChunkMin)
      return at + ".chunk_min: chunks must be 1 to 4096 values, chunk_min not above chunk_max";
    if (d.ProgramSize < 1 || d.ProgramSize > 65535) return at + ".program_size: must be between 1 and 65535";
    if (d.RequestPeriod < 1) return at + ".request_period: must be at least 1";
    if (d.Latency && (*d.Latency < 0 || *d.Latency > 60000)) return at + ".latency: must be between 0 and 60000";
    std::vector<TSimResolvedProperty> props;
    std::string error;
    if (!ResolveProperties(d.Model, d.Properties, props, error)) return at + "." + error;
  }
  return {};
}

// Works in two stages: JSON syntax errors come from the library, and content errors come from
// TParser. Each stage produces one message starting with the source name.
TSimScenarioResult ParseScenario(std::string_view text, std::string_view source) {
  TSimScenarioResult r;
  json root;
  try {
    root = json::parse(text.begin(), text.end());
  } catch (const json::exception& e) {
    // "[json.exception.parse_error.101] parse error at line 2, column 5: ..." without the tag
    // (also a number too large for a double: out_of_range.406).
    std::string what = e.what();
    // Drops everything up to and including the first "] ", i.e. the bracketed exception tag.
    const auto at = what.find("] ");
    if (at != std::string::npos) what.erase(0, at + 2);
    r.Error = std::string(source) + ": not valid JSON: " + what;
    return r;
  }
  TParser p(source);
  bool ok = false;
  try {
    ok = p.Scenario(root, r.Scenario);
  } catch (const json::exception& e) {
    // Every value is type-checked before it is taken; this is the last line of defence.
    p.Fail("", std::string("cannot be read: ") + e.what());
  }
  if (!ok) {
    r.Error = p.Error();
    // The partly filled scenario is reset, so a result with Ok false never carries half-parsed
    // devices.
    r.Scenario = {};
    return r;
  }
  r.Ok = true;
  return r;
}

TSimScenarioResult LoadScenarioFile(const std::string& path) {
  TSimScenarioResult r;
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    r.Error = path + ": cannot be opened";
    return r;
  }
  // 16 << 20 = 16777216 bytes. The size is tested after each append, so reading stops at most one
  // 64 KiB block past the limit.
  constexpr std::size_t kMaxSize = 16u << 20;
  std::string text;
  char buf[65536];
  // The gcount test keeps the final short block: read reports failure at end of file even when it
  // delivered some bytes.
  while (f.read(buf, sizeof buf) || f.gcount() > 0) {
    text.append(buf, static_cast<std::size_t>(f.gcount()));
    if (text.size() > kMaxSize) {
      r.Error = path + ": is larger than 16 MB";
      return r;
    }
  }
  // bad() marks a real read error, unlike the eof and fail bits that the normal end of the loop
  // leaves set.
  if (f.bad()) {
    r.Error = path + ": cannot be read";
    return r;
  }
  return ParseScenario(text, path);
}

// Three devices at addresses 3, 4 and 5, with the other fields at their defaults; their ids
// contain the substrings ModelFromId looks for.
TSimScenario DefaultScenario() {
  TSimScenario s;
  TSimDeviceConfig det;
  det.Addr = 3;
  det.Id = "KDU 120 UV detector";
  det.Model = TSimModel::Detector;
  det.Baseline = 0.002;
  det.Noise = 0.0005;
  det.Peaks = {{90, 0.25, 4}, {150, 0.6, 5}, {165, 0.3, 5}, {240, 1.0, 7}, {320, 0.15, 9}};
  s.Devices.push_back(det);
  TSimDeviceConfig pump;
  pump.Addr = 4;
  pump.Id = "KPU 7120 gradient pump";
  pump.Model = TSimModel::Pump;
  pump.Flow = 1.0;
  s.Devices.push_back(pump);
  TSimDeviceConfig as;
  as.Addr = 5;
  as.Id = "KSU 20 autosampler";
  as.Model = TSimModel::Autosampler;
  s.Devices.push_back(as);
  return s;
}

// The +1 means index 0 gives 0x5E000001 and index 1 gives 0x5E000002.
uint32_t DefaultSerial(std::size_t index) { return 0x5E000000u + static_cast<uint32_t>(index) + 1; }

}  // namespace elx::sim
