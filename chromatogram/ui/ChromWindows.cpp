#include "chromatogram/ui/ChromWindows.h"

#include <QMdiSubWindow>

#include "app/ui/MainForm.h"
#include "chromatogram/ui/CalForm.h"
#include "chromatogram/ui/SpecForm.h"
#include "core/Services.h"

namespace elx {

void RegisterChromatogramWindows(TMainForm& main, TAcqEnvironment env) {
  main.Openers().Register(".VXC", [&main](const std::string& fileName, TOpenMode) {
    main.AddChild(new TCalForm(fileName));
    return true;
  });
  main.SetCommand(QObject::tr("Calibration"), [&main] { main.AddChild(new TCalForm(std::string())); });
  // A template opened from the file menu starts a new acquisition from it.
  main.Openers().Register(".VXT", [&main, env](const std::string& fileName, TOpenMode) {
    try {
      CreateSpecForm(&main, fileName, TDataFile::dmNew, env);
    } catch (const EUserAborted&) {
    } catch (const std::exception& e) {
      Ask(TPromptKind::Error, e.what());
    }
    return true;
  });
  // Every other kind of file opens as a chromatogram.
  main.Openers().SetDefault([&main](const std::string& fileName, TOpenMode mode) {
    try {
      CreateSpecForm(&main, fileName, mode == TOpenMode::ReadOnly ? TDataFile::dmReadOnly : TDataFile::dmOpen);
      return true;
    } catch (const std::exception& e) {
      Ask(TPromptKind::Error, e.what());
      return false;
    }
  });
}

}  // namespace elx
