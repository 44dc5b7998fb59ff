#include "chromatogram/ui/ChromWindows.h"

#include <QMdiSubWindow>
#include <filesystem>

#include "app/ui/MainForm.h"
#include "app/Options.h"
#include "chromatogram/acq/AcqChannel.h"
#include "chromatogram/ui/AnalSetupForm.h"
#include "chromatogram/ui/CalForm.h"
#include "chromatogram/ui/NewItemsDialog.h"
#include "chromatogram/ui/SpecForm.h"
#include "core/DocumentOps.h"
#include "core/Services.h"

namespace elx {

void RegisterChromatogramWindows(TMainForm& main, TAcqEnvironment env) {
  // A new document is set up in its dialog; accepting binds it to the channel it names, whose
  // detectors give it its data lines.
  if (!env.Setup)
    env.Setup = [&main, channels = env.Channels](TAcqData& doc) {
      auto bind = [channels](TAcqData& d) {
        TChannels* c = channels ? channels() : nullptr;
        if (!c) return false;
        CreateDataLinesByDevices(d, *c);
        return DocumentChannel(d, *c) != nullptr;
      };
      return RunAnalSetup(doc, bind, &main);
    };
  // "New Acquisition" (and its tool button): a template of the template folder, as a new analysis.
  auto newAcquisition = [&main, env] {
    const TOptions& o = Options();
    std::error_code ec;
    if (!o.TemplateDir.empty()) std::filesystem::create_directories(o.TemplateDir, ec);  // its default templates go there
    const std::optional<TNewItem> item = ChooseNewItem(&main, o.TemplateDir, o.DevMode != 0);
    if (!item) return;
    if (item->Sequence) {
      Ask(TPromptKind::Information, Tr("Sequences cannot be opened in this version yet."));
      return;
    }
    std::string dir = o.TemplateDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    try {
      CreateSpecForm(&main, dir + item->Caption, TDataFile::dmNew, env);
    } catch (const EUserAborted&) {
    } catch (const std::exception& e) {
      Ask(TPromptKind::Error, e.what());
    }
  };
  // Its tool button "New Chromatogram" follows it.
  main.SetCommand(QObject::tr("New Acquisition"), newAcquisition);
  main.Openers().Register(".VXC", [&main](const std::string& fileName, TOpenMode) {
    try {
      CheckDocumentFile(fileName);
      main.AddChild(new TCalForm(fileName));
      return TOpenResult::Opened;
    } catch (const std::exception& e) {
      Ask(TPromptKind::Error, FileErrorText(fileName, e.what()));
      return TOpenResult::Failed;
    }
  });
  main.SetCommand(QObject::tr("Calibration"), [&main] { main.AddChild(new TCalForm(std::string())); });
  // A template opened from the file menu starts a new acquisition from it.
  main.Openers().Register(".VXT", [&main, env](const std::string& fileName, TOpenMode) {
    try {
      return CreateSpecForm(&main, fileName, TDataFile::dmNew, env) ? TOpenResult::Opened : TOpenResult::Failed;
    } catch (const EUserAborted&) {
    } catch (const std::exception& e) {
      Ask(TPromptKind::Error, FileErrorText(fileName, e.what()));
    }
    return TOpenResult::Failed;
  });
  // Every other kind of file opens as a chromatogram.
  main.Openers().SetDefault([&main](const std::string& fileName, TOpenMode mode) {
    try {
      CreateSpecForm(&main, fileName, mode == TOpenMode::ReadOnly ? TDataFile::dmReadOnly : TDataFile::dmOpen);
      return TOpenResult::Opened;
    } catch (const EUserAborted&) {
    } catch (const std::exception& e) {
      Ask(TPromptKind::Error, FileErrorText(fileName, e.what()));
    }
    return TOpenResult::Failed;
  });
}

}  // namespace elx
