#include "tools/elx/Devices.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "app/Settings.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "net/Detect.h"
#include "net/Modules.h"
#include "net/VXDriver.h"
#include "tools/elx/Command.h"
#include "tools/elx/ConsoleText.h"
#include "tools/elx/NetAccess.h"

namespace elx {

namespace {

// How long a device may take to describe itself, its values to come in, and a written value to
// come back (the module gives a device up after its alive timeout, 5 s by default).
constexpr int64_t kDescribeTimeoutMs = 30'000;
constexpr int64_t kValuesTimeoutMs = 10'000;
constexpr int64_t kTimerStepMs = 10;

// [Devices] MaxVXAddr of the settings file (20 when not set).
int32_t MaxVXAddr() {
  int32_t maxAddr = 20;
  TIniFile ini(SystemIniFileName());
  ReadWriteSetting(&ini, kSettingRead, "Devices", {'l', &maxAddr, "MaxVXAddr"});
  return maxAddr;
}

// A text that came from a device (Windows-1252 bytes) as the console shows it: the bytes the code
// page does not print (control characters, DEL and its five unassigned codes) as \xHH, a
// backslash as \\, everything else in UTF-8.
std::string DeviceText(std::string_view bytes) {
  std::string out, run;
  auto flush = [&] {
    out += RecordTextToConsole(run);
    run.clear();
  };
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) {
      flush();
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else if (c == '\\') {
      flush();
      out += "\\\\";
    } else {
      run += ch;
    }
  }
  flush();
  return out;
}

struct TDeviceArgs {
  std::string Scenario;
  std::string Address;
  std::string Prop;
  std::string Value;
  CLI::Option* ValueOption = nullptr;  // dev: whether a value was given (it may be empty)
  bool Json = false;                   // detect, dev: one JSON document
};

// A text from a device in a JSON document: its UTF-8, the escaping left to JSON.
std::string JsonText(std::string_view bytes) { return RecordTextToConsole(std::string(bytes)); }

void WriteJson(std::ostream& out, const nlohmann::ordered_json& j) {
  out << j.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

int ParseAddress(const std::string& command, const std::string& text) {
  if (text.empty()) throw TUsageError(command + ": one address is needed");
  int addr = 0;
  try {
    size_t used = 0;
    addr = std::stoi(text, &used);
    if (used != text.size()) addr = 0;
  } catch (const std::exception&) {
    addr = 0;
  }
  if (addr < 1 || addr > 255) throw TUsageError(command + ": the address must be from 1 to 255");
  return addr;
}

int Detect(const TDeviceArgs& a, TCommandRun& run) {
  const int32_t maxAddr = MaxVXAddr();
  TNetAccess net(a.Scenario);
  TVXDriver driver;
  std::vector<std::string> list;
  DetectModules(driver, list, maxAddr);
  if (a.Json) {
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    for (const std::string& line : list) {
      int addr = 0;
      std::string id;
      if (!ParseDetectLine(line, addr, id)) continue;
      devices.push_back({{"addr", addr}, {"id", JsonText(id)}});
    }
    WriteJson(run.Out, {{"devices", std::move(devices)}});
    return 0;
  }
  for (const std::string& line : list) run.Out << DeviceText(line) << '\n';
  return 0;
}

// One device of the network, identified and described by a module collection of its own (in a
// scratch folder), as the desktop program describes it. The module layer's log lines (its
// errors reach standard error) show device texts escaped.
class TDeviceSession {
 public:
  TDeviceSession(const std::string& scenario, int addr) : FNet(scenario), FAddr(addr) {
    TVXServices s = Services();
    if (auto log = s.Log) s.Log = [log](std::string_view line) { log(DeviceText(line)); };
    FScope = std::make_unique<TScopedServices>(std::move(s));
    TModulesSettings settings;
    settings.ShouldAutoScanForModules = false;
    FModules = std::make_unique<TModules>(FDir.Path(), settings);
    if (!FModules->Driver()) throw std::runtime_error("The network driver cannot be opened.");
  }
  ~TDeviceSession() {
    FModules.reset();
    FScope.reset();
  }

  // Identification, then the description and the first values. Fails when nothing answers at
  // the address or when the device left descriptions unanswered.
  TModule& Describe() {
    std::unique_ptr<TVXDriver> probe = FModules->Driver()->Clone();
    std::vector<uint8_t> reply;
    size_t count = 0;
    if (probe->QuerySendWait(FAddr, kVXCmdIdentify, kVXIdentifyFlags, {}, reply, count) < 0) throw NoAnswer();
    probe.reset();
    int addr = 0;
    ParseDetectLine(FormatDetectLine(FAddr, std::string_view(reinterpret_cast<const char*>(reply.data()), count)),
                    addr, FIdent);
    TModule& m = FModules->CreateModule(FAddr);
    FModule = &m;
    m.SetDeviceMode(TDeviceMode::dmVexnet);
    m.SetIDName(FIdent);
    m.StartDescribe();
    RunUntil([&] { return !m.IsDetecting(); }, kDescribeTimeoutMs);
    if (m.IsDetecting() || m.DetectState() != TModuleDetectState::dsPresent) throw NoAnswer();
    if (m.NeedsDescription())
      throw std::runtime_error(Capital(Label()) + " did not describe all its properties (" +
                               std::to_string(m.PropCount()) + " described).");
    // Its values come in (every readable property was asked once described).
    RunUntil([&] { return !Reading(); }, kValuesTimeoutMs);
    if (Reading() || m.DetectState() != TModuleDetectState::dsPresent) throw NoAnswer();
    return m;
  }

  // The property by name: exactly, else the one whose name differs only in case.
  TModuleProp& Prop(const std::string& name) const {
    TModuleProp* p = nullptr;
    if (FModule->GetPropByName(name, p)) return *p;
    TModuleProp* found = nullptr;
    int matches = 0;
    for (int i = 0; i < FModule->PropCount(); ++i)
      if (UpperCase(FModule->Prop(i).PropDesc()) == UpperCase(name)) {
        found = &FModule->Prop(i);
        ++matches;
      }
    if (matches == 1) return *found;
    throw std::runtime_error(Capital(Label()) + " has no property " + RecordTextToConsole(name) + " (\"elx dev " +
                             std::to_string(FAddr) + "\" lists them).");
  }

  // Writes a value in user units and waits until the device has taken it; a value the property
  // cannot hold is refused and nothing is sent.
  void Write(TModuleProp& p, const std::string& value) {
    if (!p.Writable())
      throw std::runtime_error(DeviceText(p.PropDesc()) + " of " + Label() + " cannot be written (the device only reports it).");
    try {
      p.SetUserValStr(value);
    } catch (const EVXModException& e) {
      throw std::runtime_error(DeviceText(e.what()));
    }
    if (!p.Readable()) {
      // Nothing comes back for it: another read tells that the device is still there.
      for (int i = 0; i < FModule->PropCount(); ++i)
        if (FModule->Prop(i).Readable() && FModule->Prop(i).HasBuffers()) {
          FModule->Prop(i).RequestRead();
          break;
        }
    }
    RunUntil([&] { return !p.Modified() && !Reading() && !p.HasState(psWriteInFlight); }, kValuesTimeoutMs);
    if (p.Modified() || Reading() || FModule->DetectState() != TModuleDetectState::dsPresent)
      throw std::runtime_error(Capital(Label()) + " does not answer: " + DeviceText(p.PropDesc()) + " was not confirmed.");
  }

  // "the device at address 4 (KPU 7120 gradient pump)"
  std::string Label() const {
    std::string l = "the device at address " + std::to_string(FAddr);
    return FIdent.empty() ? l : l + " (" + DeviceText(FIdent) + ")";
  }
  static std::string Capital(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = char(s[0] - 'a' + 'A');
    return s;
  }

 private:
  std::runtime_error NoAnswer() const {
    return std::runtime_error("No device answers at address " + std::to_string(FAddr) + ".");
  }
  // A value the device reports is still awaited.
  bool Reading() const {
    for (int i = 0; i < FModule->PropCount(); ++i) {
      const TModuleProp& p = FModule->Prop(i);
      if (p.Readable() && p.HasState(psReadWanted | psReadInFlight)) return true;
    }
    return false;
  }
  // Main-timer ticks until done() or the limit; the device going away ends the wait too.
  template <class TDone>
  void RunUntil(TDone done, int64_t limitMs) {
    for (int64_t t = 0; t < limitMs && !done(); t += kTimerStepMs) {
      FNet.Pass(kTimerStepMs);
      FModules->DoTimer();
      if (FModule && FModule->DetectState() == TModuleDetectState::dsNotPresent) return;
    }
  }

  TNetAccess FNet;
  std::unique_ptr<TScopedServices> FScope;
  TTempFolder FDir;
  int FAddr;
  std::string FIdent;
  std::unique_ptr<TModules> FModules;
  TModule* FModule = nullptr;
};

void PrintProps(const TModule& m, std::ostream& out) {
  for (int i = 0; i < m.PropCount(); ++i) {
    const TModuleProp& p = m.Prop(i);
    out << DeviceText(p.PropDesc()) << '\t' << DeviceText(p.TypeDesc()) << '\t' << DeviceText(p.UserValStr()) << '\n';
  }
}

int Props(const TDeviceArgs& a, TCommandRun& run) {
  const int addr = ParseAddress("props", a.Address);
  TDeviceSession session(a.Scenario, addr);
  PrintProps(session.Describe(), run.Out);
  return 0;
}

// dev --json: the device's address and properties (name, type, value), or the one property with
// its value (and the value written, the value read back null for a property the device does not
// report).
int DevJson(const TDeviceArgs& a, int addr, TCommandRun& run) {
  const bool write = a.ValueOption && a.ValueOption->count() > 0;
  TDeviceSession session(a.Scenario, addr);
  TModule& m = session.Describe();
  nlohmann::ordered_json j;
  j["addr"] = addr;
  if (a.Prop.empty()) {
    nlohmann::ordered_json props = nlohmann::ordered_json::array();
    for (int i = 0; i < m.PropCount(); ++i) {
      const TModuleProp& p = m.Prop(i);
      props.push_back(
          {{"name", JsonText(p.PropDesc())}, {"type", JsonText(p.TypeDesc())}, {"value", JsonText(p.UserValStr())}});
    }
    j["properties"] = std::move(props);
    WriteJson(run.Out, j);
    return 0;
  }
  TModuleProp& p = session.Prop(ConsoleTextToRecord(a.Prop));
  j["property"] = a.Prop;
  if (write) {
    session.Write(p, a.Value);
    j["written"] = a.Value;
    j["value"] = p.Readable() && p.HasBuffers() ? nlohmann::ordered_json(JsonText(p.PCToUser(p.ModValStr())))
                                                : nlohmann::ordered_json(nullptr);
  } else {
    j["value"] = JsonText(p.UserValStr());
  }
  WriteJson(run.Out, j);
  return 0;
}

int Dev(const TDeviceArgs& a, TCommandRun& run) {
  const int addr = ParseAddress("dev", a.Address);
  if (a.Json) return DevJson(a, addr, run);
  const bool write = a.ValueOption && a.ValueOption->count() > 0;
  TDeviceSession session(a.Scenario, addr);
  TModule& m = session.Describe();
  if (a.Prop.empty()) {
    PrintProps(m, run.Out);
    return 0;
  }
  TModuleProp& p = session.Prop(ConsoleTextToRecord(a.Prop));
  if (write) {
    session.Write(p, a.Value);
    // What the device holds now, as it sent it back; nothing for a property it does not report.
    if (p.Readable() && p.HasBuffers()) run.Out << DeviceText(p.PCToUser(p.ModValStr())) << '\n';
    return 0;
  }
  run.Out << DeviceText(p.UserValStr()) << '\n';
  return 0;
}

}  // namespace

void AddDeviceCommands(TCommands& commands) {
  auto detect = std::make_shared<TDeviceArgs>();
  CLI::App& d = commands.Add("detect",
                             "detection lines of the devices on the instrument network",
                             [detect](TCommandRun& run) { return Detect(*detect, run); });
  d.add_option("--sim", detect->Scenario, "a simulated network from this scenario file, on virtual time")
      ->type_name("SCENARIO.json");
  d.add_flag("--json", detect->Json, "one JSON document: the devices found, each with addr and id");

  auto props = std::make_shared<TDeviceArgs>();
  CLI::App& p = commands.Add("props",
                             "the properties of the device at ADDR: name, type and value",
                             [props](TCommandRun& run) { return Props(*props, run); }, "one address is needed");
  p.add_option("ADDR", props->Address, "the device's network address, 1 to 255");
  p.add_option("--sim", props->Scenario, "a simulated network from this scenario file, on virtual time")
      ->type_name("SCENARIO.json");

  auto dev = std::make_shared<TDeviceArgs>();
  CLI::App& v = commands.Add("dev",
                             "the properties of the device at ADDR, one property's value, or a value written",
                             [dev](TCommandRun& run) { return Dev(*dev, run); },
                             "takes ADDR, PROP and VALUE, no more");
  v.add_option("ADDR", dev->Address, "the device's network address, 1 to 255");
  v.add_option("PROP", dev->Prop, "a property of the device (as \"elx dev ADDR\" lists them): its value in user units");
  dev->ValueOption = v.add_option("VALUE", dev->Value,
                                  "a value in user units written to PROP; the value read back from the device is "
                                  "printed (nothing for a property the device does not report, such as a command)");
  v.add_option("--sim", dev->Scenario, "a simulated network from this scenario file, on virtual time")
      ->type_name("SCENARIO.json");
  v.add_flag("--json", dev->Json,
             "one JSON document: addr and the properties (name, type, value), or property and value\n"
             "(with written, and value null when the device does not report it)");
  v.footer(
      "Without PROP: one line per property, \"name<TAB>type<TAB>value\", as \"elx props\" prints them.\n"
      "A value the property cannot hold (out of the range of its type after scaling to device units, or no\n"
      "number) is refused and nothing is sent.");
}

}  // namespace elx
