#include "chromatogram/ui/ChromWindows.h"

#include <QMdiSubWindow>

#include "app/ui/MainForm.h"
#include "chromatogram/ui/CalForm.h"

namespace elx {

void RegisterChromatogramWindows(TMainForm& main) {
  main.Openers().Register(".VXC", [&main](const std::string& fileName, TOpenMode) {
    main.AddChild(new TCalForm(fileName));
    return true;
  });
  main.SetCommand(QObject::tr("Calibration"), [&main] { main.AddChild(new TCalForm(std::string())); });
}

}  // namespace elx
