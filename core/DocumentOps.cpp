#include "core/DocumentOps.h"

#include <filesystem>
#include <stdexcept>

#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXFObj.h"
#include "core/VXObjFields.h"

namespace elx {

namespace {

constexpr TRecID kVXFID = StrToRecID("VXF");

// The root of the record's file (the nearest VXF owner, the record itself included); `op`
// names the operation in the failure.
TVXFObj& RootFor(TVXObj& rec, std::string_view op) {
  TVXObj* top = nullptr;
  for (TVXObj* r = &rec; r; r = r->Owner())
    if (r->RecID() == kVXFID) {
      top = r;
      break;
    }
  auto* root = dynamic_cast<TVXFObj*>(top);
  if (!root) throw EVXObj(rec.RecID(), TVXObjError::NoRootOwner, std::string(op));
  return *root;
}

bool IsUnnamed(const std::string& name) { return IsUnnamedFile(name); }

size_t NameStart(const std::string& name) {
  size_t sep = name.find_last_of("/\\");
  return sep == std::string::npos ? 0 : sep + 1;
}

// The extension of a file name with its dot ("" when it has none).
std::string ExtOf(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < NameStart(name)) return {};
  return name.substr(dot);
}

std::string ChangeExt(const std::string& name, const std::string& ext) {
  if (name.empty()) return name;
  std::string e = ExtOf(name);
  return name.substr(0, name.size() - e.size()) + ext;
}

// Remembers on the root which record's editor is being opened, and forgets it again when the
// editor returns or fails.
class TOpeningScope {
 public:
  TOpeningScope(TVXFObj& root, TVXObj& rec) : FRoot(root), FPrevious(root.OpeningEditorOf()) {
    root.SetOpeningEditorOf(&rec);
  }
  ~TOpeningScope() { FRoot.SetOpeningEditorOf(FPrevious); }
  TOpeningScope(const TOpeningScope&) = delete;
  TOpeningScope& operator=(const TOpeningScope&) = delete;

 private:
  TVXFObj& FRoot;
  TVXObj* FPrevious;
};

int OpenEditor(TVXFObj& root, TVXObj& rec, bool modal) {
  IDocumentWindows* w = Services().Windows;
  // The main window or an editor that is already open may take over (result 2, as a cancelled
  // dialog).
  if (w && w->MainNotify(vxnBeforeEdit, &rec)) return mrCancel;
  if (rec.UsersNotify(vxnIsEditorOpen, &rec)) return mrCancel;
  if (!w) return mrNone;
  if (!modal) {
    w->RestoreMaximisedChild();
    if (w->ActiveFormIsModal()) modal = true;
  }
  // An exported editor that falls back to the generic one asks for the same record again: that
  // call gets the generic form.
  const bool again = root.OpeningEditorOf() == &rec;
  TOpeningScope opening(root, rec);
  if (!again)
    if (TExportedEditor editor = w->FindExportedEditor(rec.TagText() + "EDIT")) return editor(rec);
  return w->OpenEditForm(rec, WindowCaption(rec), modal);
}

enum class TSaveOutcome { Saved, Cancelled, Failed };

// Runs a save for the close query: a failure is shown to the operator, naming the file, and
// keeps the document open and modified.
template <class F>
TSaveOutcome TrySave(const TVXObj& rec, F&& save) {
  try {
    return save() ? TSaveOutcome::Saved : TSaveOutcome::Cancelled;
  } catch (const std::exception& e) {
    Ask(TPromptKind::Error, FileErrorText(rec.FileName(), e.what()));
    return TSaveOutcome::Failed;
  }
}

}  // namespace

bool IsUnnamedFile(const std::string& fileName) {
  return fileName.empty() || UpperCase(fileName).find("NONAME") != std::string::npos;
}

std::string FileErrorText(const std::string& fileName, const std::string& what) {
  if (fileName.empty() || what.find(fileName) != std::string::npos) return what;
  return fileName + ": " + what;
}

int EditObj(TVXObj& rec, bool modal) { return OpenEditor(RootFor(rec, "GetTopOwner"), rec, modal); }

int Edit(TVXObj& rec) { return OpenEditor(RootFor(rec, "Edit"), rec, rec.HasFlags(rfModalEdit)); }

int EditModal(TVXObj& rec) { return OpenEditor(RootFor(rec, "EditModal"), rec, true); }

int Browse(TVXObj& rec) {
  RootFor(rec, "Browse");
  if (rec.UsersNotify(vxnIsBrowserOpen, &rec)) return mrCancel;
  IDocumentWindows* w = Services().Windows;
  if (!w) return mrNone;
  const bool modal = w->ActiveFormIsModal() || rec.HasFlags(rfModalBrowse);
  return w->OpenBrowser(rec, modal);
}

std::string WindowCaption(TVXObj& rec) {
  TVXFObj& root = RootFor(rec, "GetTopOwner");
  std::string path = rec.Desc().Caption();
  for (TVXObj* o = rec.Owner(); o && o != &root; o = o->Owner()) path = o->Desc().Caption() + "/" + path;
  root.UsersNotify(vxnBeforeSaveAs, &root);
  std::string name = RelativeFileName(root.FileName(), root.Desc().DefDir(), ".VXF");
  if (IDocumentWindows* w = Services().Windows) name = w->FitCaption(name);
  return name + ":" + path;
}

bool Save(TVXObj& rec) {
  TVXFObj& root = RootFor(rec, "GetTopOwner");
  const std::string name = root.FileName();
  if (IsUnnamed(name)) return SaveAs(rec);
  root.SaveToFile(name);
  return true;
}

bool SaveAs(TVXObj& rec) {
  TVXFObj& root = RootFor(rec, "GetTopOwner");
  std::string name = rec.FileName();
  // The document unit: "Save as" offers the type of the nearest record that is a document of
  // its own, or of the file.
  TVXObj* unit = &rec;
  while (!unit->HasFlags(rfDocumentUnit) && unit->Owner()) unit = unit->Owner();
  unit->UsersNotify(vxnBeforeSaveAs, unit);
  const TVXObjDesc& ud = unit->Desc();
  TFileDialogParams p{.Title = ud.Caption(), .Filter = ud.SaveFilter(), .InitialDir = ud.DefDir(), .DefaultExt = {}};
  std::string ext = ud.Extension();
  if (unit != &rec) {
    rec.UsersNotify(vxnBeforeSaveAs, &rec);
    const TVXObjDesc& rd = rec.Desc();
    p.Title = rd.Caption();
    p.Filter = rd.SaveFilter() + "|" + p.Filter;
    p.InitialDir = rd.DefDir();
    ext = rd.Extension();
  }
  p.DefaultExt = FilterDefaultExt(p.Filter);
  name = ChangeExt(name, ext);
  IDocumentWindows* w = Services().Windows;
  if (!w || !w->SaveFileDialog(p, name)) return false;
  // Under the record type's own extension the record is a file of its own.
  if (UpperCase(ExtOf(name)) == UpperCase(rec.Desc().Extension()))
    rec.SaveToFile(name);
  else
    root.SaveToFile(name);
  return true;
}

void Revert(TVXObj& rec) {
  TVXFObj& root = RootFor(rec, "GetTopOwner");
  const std::string name = root.FileName();
  std::error_code ec;
  if (!name.empty() && std::filesystem::is_regular_file(name, ec)) {
    TVXFObj copy;
    copy.LoadFromFile(name);
    TVXObj* found = nullptr;
    if (copy.FindDescendant(rec.RecID(), 0, found, rec.GetName()) && found) rec.Assign(*found);
    return;
  }
  rec.Clear();
  root.SetModified(false);
}

bool CanClose(TVXObj& rec, TViewKind view) {
  auto* root = dynamic_cast<TVXFObj*>(rec.Owner());
  if (!root || root->RecID() != kVXFID) return true;
  if (view != TViewKind::None && !rec.HasFlags(rfAlwaysClosePrompt)) {
    // Only the window that owns the close prompt asks.
    const bool owner = (rec.HasState(osInGrid) && view == TViewKind::Grid) ||
                       (rec.HasState(osInEditForm) && view == TViewKind::EditForm);
    if (!owner) return true;
  }
  const std::string name = rec.FileName();
  if (IsUnnamed(name)) {
    switch (TrySave(rec, [&] { return SaveAs(rec); })) {
      case TSaveOutcome::Saved: return true;
      case TSaveOutcome::Failed: return false;
      case TSaveOutcome::Cancelled: break;
    }
    if (Ask(TPromptKind::Confirmation, Tr("Discard the file?"), TPromptButtons::YesNo) != prYes) return false;
    root->SetModified(false);
    rec.UsersNotify(vxnDiscarded, &rec);
    return true;
  }
  if (!root->Modified()) return true;
  if (root->ReadOnly()) {
    const int r = Ask(TPromptKind::Confirmation,
                      name + " " + std::string(Tr("was opened Read Only but modified.")) + " " +
                          std::string(Tr("Save to other file?")),
                      TPromptButtons::YesNoCancel);
    if (r == prYes) {
      if (TrySave(rec, [&] { return SaveAs(rec); }) != TSaveOutcome::Saved) return false;
      root->SetModified(false);
      return true;
    }
    if (r == prNo) {
      root->SetModified(false);
      return true;
    }
    return false;
  }
  const int r = Ask(TPromptKind::Confirmation, std::string(Tr("File modified, save changes? ")) + name,
                    TPromptButtons::YesNoCancel);
  if (r == prYes) return TrySave(rec, [&] { return Save(rec); }) == TSaveOutcome::Saved;
  if (r == prNo) {
    Revert(rec);
    root->SetModified(false);
    return true;
  }
  return false;
}

intptr_t MainWindowNotify(int code, TVXSender* sender) {
  IDocumentWindows* w = Services().Windows;
  return w ? w->MainNotify(code, sender) : 0;
}

}  // namespace elx
