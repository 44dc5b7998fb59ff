#pragma once
// The detection run: probes the network (net/Detect.h) on a clone of the collection's shared
// driver and merges the detection lines into the module collection. New addresses become new
// modules on new device records; a module whose identity is new or changed reads its
// description again, one that answers as before is only marked present.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "net/Modules.h"

namespace elx {

// What the detection code calls out to (user-interface thread only).
struct TDetectionHooks {
  // After every merge: the channels re-resolve their device references.
  std::function<void(TModules&)> AfterMerge;
};
// The process-wide hooks; empty functions do nothing.
TDetectionHooks& DetectionHooks();

// Merges detection lines (FormatDetectLine) into the collection; lines that do not parse are
// skipped. Then the AfterMerge hook runs.
void MergeDetectList(TModules& modules, const std::vector<std::string>& list);

// The whole run, for TModules::ScanHook: error 9906 when the collection is not in Vexnet mode,
// 9907 when the shared driver cannot be opened; 0 when a scan is already running; otherwise
// probes addresses 1 to Settings().MaxVXAddr on a clone of the shared driver under the
// "scanning" mark, merges what answered and returns the number of lines.
int RunDetection(TModules& modules);

// Makes the collection's ScanForModules run the detection.
void InstallDetection(TModules& modules);

// The "Autodetect" command of the user interface.
struct TAutodetectUI {
  // Whether the operating system can host the driver; empty: it can.
  std::function<bool()> CanHostDriver;
  // Shows a message; empty: through the services' prompt (information box).
  std::function<void(std::string_view)> Message;
  // Opens the browse window on the device records; empty: nothing.
  std::function<void(TModules&)> BrowseDevices;
};
// Forces Vexnet mode, forgets an earlier driver failure and runs ScanForModules. Nothing found:
// "No devices detected."; else the device records are browsed. Returns what the scan returned
// (0 when the operating system cannot host the driver). Errors of the scan propagate.
int Autodetect(TModules& modules, const TAutodetectUI& ui = {});

}  // namespace elx
