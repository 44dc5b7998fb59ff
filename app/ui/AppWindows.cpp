/*
 * Carries out the record framework's window requests with Qt. Edit forms open either as modal
 * dialogs or as sub-windows of the main window's client area; without a main window they open as
 * windows of their own. Exported editors are looked up by upper-cased name. File, folder, colour
 * and set dialogs are parented to the active modal widget, or else to the main window. The open,
 * save and folder dialogs are created on first use and reused, so a dialog keeps its previous
 * directory when a call supplies none. Record text is converted to and from Qt strings at each
 * boundary.
 */
#include "app/ui/AppWindows.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <memory>

#include "app/ui/EditForm.h"
#include "app/ui/FieldDialogs.h"
#include "app/ui/MainForm.h"
#include "app/ui/RecordText.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXObj.h"

namespace elx {

namespace {

// The width an edit form opens with; captions are shortened to fit it.
constexpr int kFormWidth = 420;

}  // namespace

TAppWindows::TAppWindows(TMainForm* main) : FMain(main) {}

TAppWindows::~TAppWindows() = default;

// Prefers the active modal widget, so a dialog raised from inside a modal form is owned by that
// form. FMain is a QPointer, so it reads null once the main window has been destroyed.
QWidget* TAppWindows::DialogParent() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return FMain;
}

// Names are upper-cased here and in FindExportedEditor, so "vxaedit" and "VXAEDIT" find the same
// editor. Registering a name a second time replaces the first editor.
void TAppWindows::RegisterEditor(const std::string& name, TExportedEditor editor) {
  FEditors[UpperCase(name)] = std::move(editor);
}

intptr_t TAppWindows::MainNotify(int code, TVXSender* sender) { return FMain ? FMain->Notify(code, sender) : 0; }

bool TAppWindows::ActiveFormIsModal() { return QApplication::activeModalWidget() != nullptr; }

void TAppWindows::RestoreMaximisedChild() {
  if (!FMain) return;
  if (QMdiSubWindow* active = FMain->ClientArea()->activeSubWindow(); active && active->isMaximized())
    active->showNormal();
}

TExportedEditor TAppWindows::FindExportedEditor(std::string_view name) {
  auto it = FEditors.find(UpperCase(name));
  return it == FEditors.end() ? TExportedEditor() : it->second;
}

// A modal form lives on the stack and its dialog result maps to mrOK or mrCancel. A modeless form
// is heap-allocated and freed by WA_DeleteOnClose, set on its sub-window or on the form itself. In
// that case 1 is returned at once.
int TAppWindows::OpenEditForm(TVXObj& rec, const std::string& caption, bool modal) {
  if (modal) {
    TVXEditForm form(rec, true, DialogParent());
    form.SetModal(true);
    form.setWindowTitle(FromRecordText(caption));
    return form.exec() == QDialog::Accepted ? mrOK : mrCancel;
  }
  auto* form = new TVXEditForm(rec, true);
  form->setWindowTitle(FromRecordText(caption));
  if (FMain) {
    QMdiSubWindow* sub = FMain->ClientArea()->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    sub->raise();
    FMain->ClientArea()->setActiveSubWindow(sub);
  } else {
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    form->raise();
  }
  return 1;
}

int TAppWindows::OpenBrowser(TVXObj& rec, bool modal) {
  if (BrowserOpener) return BrowserOpener(rec, modal);
  LogLine("No record browser is available for " + rec.TagText());
  return mrNone;
}

// Example: with a title bar 25 pixels high, the width is max(40, 420 - 100) = 320 pixels. The name
// is shortened in the middle to fit that width in the application font.
std::string TAppWindows::FitCaption(const std::string& fileName) {
  const int bar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  const QFontMetrics fm(QApplication::font());
  return ToRecordText(fm.elidedText(FromRecordText(fileName), Qt::ElideMiddle, std::max(40, kFormWidth - 4 * bar)));
}

// An empty filter becomes "All files|*", and a leading dot is stripped from the default extension.
// When name contains a slash, its directory wins over InitialDir and only the file part is
// preselected: "/data/run1.cdf" opens in "/data/" with "run1.cdf" selected. On cancel or when
// nothing is selected, it returns false and leaves name as it was.
bool TAppWindows::RunFileDialog(QFileDialog& dialog, const TFileDialogParams& p, std::string& name) {
  dialog.setParent(DialogParent(), dialog.windowFlags());
  dialog.setWindowTitle(FromRecordText(p.Title));
  const QStringList filters = DialogNameFilters(p.Filter.empty() ? std::string("All files|*") : p.Filter);
  dialog.setNameFilters(filters);
  QString ext = FromRecordText(p.DefaultExt);
  if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
  dialog.setDefaultSuffix(ext);
  // The entry of the default extension's kind is the one selected.
  if (!ext.isEmpty())
    for (const QString& f : filters)
      if (f.contains(QStringLiteral("*.") + ext, Qt::CaseInsensitive)) {
        dialog.selectNameFilter(f);
        break;
      }
  const QString current = FromRecordText(name);
  const qsizetype slash = current.lastIndexOf(QLatin1Char('/'));
  if (slash < 0 && !p.InitialDir.empty()) dialog.setDirectory(FromRecordText(p.InitialDir));
  else if (slash >= 0) dialog.setDirectory(current.left(slash + 1));
  dialog.selectFile(slash < 0 ? current : current.mid(slash + 1));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  name = ToRecordText(dialog.selectedFiles().first());
  return true;
}

bool TAppWindows::OpenFileDialog(const TFileDialogParams& p, std::string& name) {
  if (!FOpenDialog) {
    FOpenDialog = std::make_unique<QFileDialog>();
    FOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    FOpenDialog->setFileMode(QFileDialog::ExistingFile);
  }
  return RunFileDialog(*FOpenDialog, p, name);
}

bool TAppWindows::SaveFileDialog(const TFileDialogParams& p, std::string& name) {
  if (!FSaveDialog) {
    FSaveDialog = std::make_unique<QFileDialog>();
    FSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    FSaveDialog->setFileMode(QFileDialog::AnyFile);
  }
  return RunFileDialog(*FSaveDialog, p, name);
}

bool TAppWindows::FolderDialog(const std::string& title, std::string& folder) {
  if (!FFolderDialog) {
    FFolderDialog = std::make_unique<QFileDialog>();
    FFolderDialog->setFileMode(QFileDialog::Directory);
    FFolderDialog->setOption(QFileDialog::ShowDirsOnly);
  }
  QFileDialog& dialog = *FFolderDialog;
  dialog.setParent(DialogParent(), dialog.windowFlags());
  dialog.setWindowTitle(FromRecordText(title));
  // An empty folder leaves the dialog in whatever directory it showed last.
  if (!folder.empty()) dialog.setDirectory(FromRecordText(folder));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  folder = ToRecordText(dialog.selectedFiles().first());
  return true;
}

bool TAppWindows::ColorDialog(uint32_t& color) {
  // Red comes from the low byte, green from bits 8-15 and blue from bits 16-23, so 0x0000FF starts
  // the dialog on pure red.
  const QColor start(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
  const QColor chosen = QColorDialog::getColor(start, DialogParent());
  // A cancelled dialog returns an invalid colour, which leaves color unchanged.
  if (!chosen.isValid()) return false;
  color = ColorFromRgb(chosen.red(), chosen.green(), chosen.blue());
  return true;
}

bool TAppWindows::SetDialog(const std::string& title, const std::vector<std::string>& names, int64_t& value) {
  return EditSetDialog(DialogParent(), FromRecordText(title), names, value);
}

}  // namespace elx
