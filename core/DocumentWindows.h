#pragma once
// What the document operations and the field dialogs need from the application's windows. The
// application installs one implementation at start-up (TVXServices::Windows); without one,
// editors and browsers do not open and every dialog counts as cancelled.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace elx {

class TVXObj;
class TVXSender;

// Results of modal forms.
enum TModalResult : int { mrNone = 0, mrOK = 1, mrCancel = 2 };

// The kind of window from which closing a document is asked.
enum class TViewKind { None, Grid, EditForm, Other };

struct TFileDialogParams {
  std::string Title;
  std::string Filter;      // pairs of description and pattern, all separated by "|"
  std::string InitialDir;  // shown when the name has no directory part
  std::string DefaultExt;  // ".VXM"; empty: none
};

// An editor procedure the executable exports for a record type ("VXAEDIT"): takes the record,
// returns the dialog result.
using TExportedEditor = std::function<int(TVXObj&)>;

class IDocumentWindows {
 public:
  virtual ~IDocumentWindows() = default;

  // The application notification to the main window; non-zero: the main window handled it.
  virtual intptr_t MainNotify(int code, TVXSender* sender) = 0;
  // The active form of the application is modal.
  virtual bool ActiveFormIsModal() = 0;
  // The active child window of the main window is maximised: restore it to normal.
  virtual void RestoreMaximisedChild() = 0;
  // The editor exported under `name` (tag text + "EDIT"), or an empty function.
  virtual TExportedEditor FindExportedEditor(std::string_view name) = 0;

  // The generated edit form of the record's type, captioned `caption`. Modal: shown modally and
  // freed, result the dialog result. Not modal: shown (as a child of the main window) and brought
  // to front, result 1.
  virtual int OpenEditForm(TVXObj& rec, const std::string& caption, bool modal) = 0;
  // The record browser form on the record, modal or not; result as for OpenEditForm.
  virtual int OpenBrowser(TVXObj& rec, bool modal) = 0;
  // Shortens a file name to fit the caption bar of a form.
  virtual std::string FitCaption(const std::string& fileName) { return fileName; }

  // File, folder, colour and set dialogs; false: cancelled (nothing changed).
  virtual bool OpenFileDialog(const TFileDialogParams& p, std::string& name) = 0;
  virtual bool SaveFileDialog(const TFileDialogParams& p, std::string& name) = 0;
  virtual bool FolderDialog(const std::string& title, std::string& folder) = 0;
  virtual bool ColorDialog(uint32_t& color) = 0;
  // Check list over the value names of a set; `value` holds one bit per name.
  virtual bool SetDialog(const std::string& title, const std::vector<std::string>& names, int64_t& value) = 0;
};

}  // namespace elx
