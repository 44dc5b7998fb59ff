#pragma once
// The chromatogram subsystem's windows in the main window: the kinds of files they open and the
// commands that create them.

#include "chromatogram/ui/SpecForm.h"

namespace elx {

class TMainForm;

// `env`: what new acquisitions need (the channels of the devices, the set-up dialog).
void RegisterChromatogramWindows(TMainForm& main, TAcqEnvironment env = {});

}  // namespace elx
