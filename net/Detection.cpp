/*
 * Connects the detection probe to the module collection. RunDetection checks the mode and the
 * driver, holds the scanning mark for the rest of the run, probes on a clone of the shared driver
 * and passes the lines to MergeDetectList. MergeDetectList updates existing Vexnet modules or
 * creates new ones, then calls the AfterMerge hook. InstallDetection puts RunDetection behind
 * ScanForModules, which Autodetect calls.
 */
#include "net/Detection.h"

#include <memory>

#include "core/Services.h"
#include "core/VXObjFields.h"
#include "net/Detect.h"

namespace elx {

namespace {

using enum TModuleDetectState;

// Clears the collection's "scanning" mark when the run ends, also by an error.
class TScanningMark {
 public:
  // The mark is set on construction and cleared in the destructor, so an exception out of the
  // probe or the merge still clears it.
  explicit TScanningMark(TModules& modules) : FModules(modules) { modules.SetScanning(true); }
  ~TScanningMark() { FModules.SetScanning(false); }
  TScanningMark(const TScanningMark&) = delete;
  TScanningMark& operator=(const TScanningMark&) = delete;

 private:
  TModules& FModules;
};

}  // namespace

TDetectionHooks& DetectionHooks() {
  static TDetectionHooks hooks;
  return hooks;
}

void MergeDetectList(TModules& modules, const std::vector<std::string>& list) {
  for (const std::string& line : list) {
    int addr = 0;
    std::string name;
    if (!ParseDetectLine(line, addr, name)) continue;
    TModule* m = nullptr;
    if (modules.FindByAddr(addr, TDeviceMode::dmVexnet, m)) {
      // Described again: another identity, a description still running, or one that is
      // missing or incomplete (no module stays present without its properties).
      if (m->IDName() != name || m->DetectState() == dsDetecting || m->NeedsDescription()) {
        // Kept values are dropped only when the identity changed; a module that answers again
        // while still describing keeps them.
        if (m->IDName() != name) m->DropKeptValues();
        m->SetIDName(name);
        m->SetIDDesc(line);
        m->StartDescribe();
      } else {
        m->SetIDDesc(line);
        m->SetDetectState(dsPresent);
      }
      continue;
    }
    TModule& created = modules.CreateModule(addr);
    created.SetIDName(name);
    created.SetIDDesc(line);
    TVXDriver* drv = modules.CurrentDriver();
    if (created.Record()) Set(*created.Record(), TVXDRObj::DevicePortName, drv ? drv->PortName() : std::string());
    created.SetDeviceMode(TDeviceMode::dmVexnet);
    created.StartDescribe();
  }
  if (DetectionHooks().AfterMerge) DetectionHooks().AfterMerge(modules);
}

int RunDetection(TModules& modules) {
  if (modules.DeviceMode() != TDeviceMode::dmVexnet)
    modules.Raise(TModError::ScanMode, "Modules can be scanned only in Vexnet mode.");
  TVXDriver* shared = modules.Driver();
  if (!shared) modules.Raise(TModError::ScanDriver, "Vexnet driver failed to initialize for autodetect.");
  // This check comes before the mark is taken, so a nested run returns 0 and leaves the outer
  // run's mark in place.
  if (modules.Scanning()) return 0;
  TScanningMark mark(modules);
  std::vector<std::string> list;
  std::unique_ptr<TVXDriver> probe = shared->Clone();
  const int found = DetectModules(*probe, list, modules.Settings().MaxVXAddr);
  // With no answers the collection is left untouched and AfterMerge does not run.
  if (found > 0) MergeDetectList(modules, list);
  return found;
}

void InstallDetection(TModules& modules) { modules.ScanHook = [](TModules& m) { return RunDetection(m); }; }

int Autodetect(TModules& modules, const TAutodetectUI& ui) {
  if (ui.CanHostDriver && !ui.CanHostDriver()) return 0;
  modules.SetDeviceMode(TDeviceMode::dmVexnet);
  modules.ClearDriverFailed();
  const int found = modules.ScanForModules();
  // A negative result also counts as nothing found.
  if (found <= 0) {
    const std::string_view text = Tr("No devices detected.");
    if (ui.Message)
      ui.Message(text);
    else
      Ask(TPromptKind::Information, text);
  } else if (ui.BrowseDevices) {
    ui.BrowseDevices(modules);
  }
  return found;
}

}  // namespace elx
