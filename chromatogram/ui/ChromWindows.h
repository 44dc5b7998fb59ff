#pragma once
// The chromatogram subsystem's windows in the main window: the kinds of files they open and the
// commands that create them.

namespace elx {

class TMainForm;

void RegisterChromatogramWindows(TMainForm& main);

}  // namespace elx
