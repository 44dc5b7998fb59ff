#pragma once
// The application's editors, browsers and dialogs as the record framework asks for them.
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/DocumentWindows.h"

class QFileDialog;
class QWidget;

namespace elx {

class TMainForm;

class TAppWindows : public IDocumentWindows {
 public:
  // `main` may be null (no main window: forms are shown as windows of their own).
  explicit TAppWindows(TMainForm* main);
  ~TAppWindows() override;

  // Editors exported by name ("VXAEDIT"); the windows of later parts register theirs.
  void RegisterEditor(const std::string& name, TExportedEditor editor);
  // Opens the record browser on a record; set by the record browser's window.
  std::function<int(TVXObj&, bool modal)> BrowserOpener;

  intptr_t MainNotify(int code, TVXSender* sender) override;
  bool ActiveFormIsModal() override;
  void RestoreMaximisedChild() override;
  TExportedEditor FindExportedEditor(std::string_view name) override;
  int OpenEditForm(TVXObj& rec, const std::string& caption, bool modal) override;
  int OpenBrowser(TVXObj& rec, bool modal) override;
  std::string FitCaption(const std::string& fileName) override;
  bool OpenFileDialog(const TFileDialogParams& p, std::string& name) override;
  bool SaveFileDialog(const TFileDialogParams& p, std::string& name) override;
  bool FolderDialog(const std::string& title, std::string& folder) override;
  bool ColorDialog(uint32_t& color) override;
  bool SetDialog(const std::string& title, const std::vector<std::string>& names, int64_t& value) override;

 private:
  bool RunFileDialog(QFileDialog& dialog, const TFileDialogParams& p, std::string& name);
  QWidget* DialogParent() const;

  QPointer<TMainForm> FMain;
  std::map<std::string, TExportedEditor> FEditors;
  // One open, one save and one folder dialog for the whole run.
  std::unique_ptr<QFileDialog> FOpenDialog, FSaveDialog, FFolderDialog;
};

}  // namespace elx
