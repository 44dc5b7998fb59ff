/*
 * Runs the generic File menu: New, Open, Save and Save As go through the owner's hooks, and each
 * successful open or save updates the current name, the modified and never-saved flags and the
 * recent-file list. The list is loaded from an ini file when the owner is shown, cut to MaxList
 * and turned into a menu model by RebuildRecentMenu, and written back by SaveRecent or the
 * destructor. QuerySaveChanges guards every command that replaces the document.
 * FSaveDialogCancelled carries a cancelled save dialog forward to the next Open or close query,
 * which consumes it.
 */
#include "app/FileMenuHandler.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/IniFile.h"
#include "app/Settings.h"
#include "core/Services.h"
#include "core/UiThread.h"

namespace elx {

namespace fs = std::filesystem;

namespace {

// A function-local static holding the single registered handler, returned by reference so the
// constructor and destructor can assign it.
TFileMenuHandler*& Instance() {
  static TFileMenuHandler* instance = nullptr;
  return instance;
}

bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  std::error_code ec;
  const fs::file_status st = fs::status(name, ec);
  // A status error, a missing path and a directory all count as no file.
  return !ec && fs::exists(st) && !fs::is_directory(st);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameFileName(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// The message text with every "%s" replaced by the name ("%%" is a percent sign).
std::string FormatName(std::string_view text, std::string_view name) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A '%' followed by anything other than 's' or '%', or a '%' at the end, is copied unchanged;
    // "File %s not found." with "a.txt" gives "File a.txt not found.".
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == '%')) {
      if (text[i + 1] == 's')
        out += name;
      else
        out += '%';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A name in a menu caption: '&' marks a shortcut there, so the name's own ones are doubled.
std::string MenuText(std::string_view name) {
  std::string out;
  for (char c : name) {
    out += c;
    // For example, "R&D.dat" becomes "R&&D.dat".
    if (c == '&') out += '&';
  }
  return out;
}

// Index 0 gives '1', 8 gives '9', 9 gives 'A' and 34 gives 'Z', which is why kMaxListLimit is 35.
char ShortcutOf(int index) { return index <= 8 ? char('1' + index) : char('A' + (index - 9)); }

}  // namespace

TFileMenuHandler* FileMenuHandler() {
  AssertUiThread();
  return Instance();
}

TFileMenuHandler::TFileMenuHandler() {
  AssertUiThread();
  // A second handler throws before registering, so the first one stays reachable.
  if (Instance()) throw EFileMenuHandler("Only one TFileMenuHandler instance allowed");
  Instance() = this;
}

TFileMenuHandler::~TFileMenuHandler() {
  SaveRecent();
  // Only the registered handler clears the pointer.
  if (Instance() == this) Instance() = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Properties

void TFileMenuHandler::SetMaxList(int n) {
  // For example, 50 becomes 35 and -1 becomes 0.
  FMaxList = std::clamp(n, 0, kMaxListLimit);
  RebuildRecentMenu();
}

void TFileMenuHandler::SetEnableMenuList(bool on) {
  FEnableMenuList = on;
  // Turning the list off empties the model and tells the window layer. The following rebuild then
  // only trims the list.
  if (!on && FFileMenu) {
    FMenu = TRecentMenu{};
    if (OnMenuChanged) OnMenuChanged(FMenu);
  }
  RebuildRecentMenu();
}

// ---------------------------------------------------------------------------------------------
// Menu commands

bool TFileMenuHandler::QuerySaveChanges() {
  if (!FModified) return true;
  switch (Ask(TPromptKind::Confirmation, FormatName(FFileChangedString, FFileName), TPromptButtons::YesNoCancel)) {
    case prYes:
      // A save that did not happen (refused, failed or its dialog cancelled) cancels what the
      // caller was doing, and the caller's cancellation uses up a cancelled save dialog.
      if (FileSave()) return true;
      FSaveDialogCancelled = false;
      return false;
    case prNo:
      return true;
    default:
      return false;
  }
}

bool TFileMenuHandler::FileNew() {
  // The answer does not hold New back: the owner's New makes a document beside the current one.
  QuerySaveChanges();
  // OnNew gets a copy of the current name, and any change it makes is dropped. The new document
  // always takes DefaultFileName, and FNewFile sends its next Save to Save As.
  if (!OnNew) return false;
  std::string name = FFileName;
  if (!OnNew(name)) return false;
  FFileName = FDefaultFileName;
  FNewFile = true;
  FModified = false;
  if (OnNewFormCaption) OnNewFormCaption(FFileName);
  return true;
}

bool TFileMenuHandler::FileOpen() {
  if (!QuerySaveChanges()) return false;
  // A Save dialog cancelled earlier from the menu cancels this one Open, and the flag is used up
  // here.
  if (FSaveDialogCancelled) {
    FSaveDialogCancelled = false;
    return false;
  }
  if (!OpenDialog.Execute) return false;
  const std::vector<std::string> names = OpenDialog.Execute();
  if (names.empty()) return false;

  // Missing files are skipped without a message, and each opened file becomes current in turn, so
  // the last one opened stays current. The result is true when at least one file opened.
  if (OpenDialog.MultiSelect) {
    bool opened = false;
    for (const std::string& chosen : names) {
      if (!FileExists(chosen) || !OnOpen) continue;
      std::string name = chosen;
      if (!OnOpen(name)) continue;
      MakeCurrent(name);
      opened = true;
    }
    return opened;
  }

  std::string name = names.front();
  if (!FileExists(name)) {
    ShowNotFound(name);
    return false;
  }
  if (!OnOpen || !OnOpen(name)) return false;
  MakeCurrent(name);
  return true;
}

bool TFileMenuHandler::FileSave() {
  if (FNewFile) return SaveAsCore();
  // OnBeforeSave may rename the current file through its reference parameter.
  if (OnBeforeSave && !OnBeforeSave(false, FFileName)) return false;
  if (!OnSave || !OnSave(FFileName)) return false;
  FModified = false;
  FNewFile = false;
  return true;
}

bool TFileMenuHandler::FileSaveAs() {
  // Sets FSaveAsRunning for the length of the call and clears it even when an exception leaves.
  // SaveAsCore reads it so that a cancelled explicit Save As does not cancel a later Open.
  struct TRunning {
    bool& Flag;
    explicit TRunning(bool& flag) : Flag(flag) { Flag = true; }
    ~TRunning() { Flag = false; }
  } running(FSaveAsRunning);
  return SaveAsCore();
}

bool TFileMenuHandler::SaveAsCore() {
  if (OnBeforeSave && !OnBeforeSave(FNewFile, FFileName)) return false;
  if (!OnSave || !SaveDialog) return false;
  // The dialog proposes the current name, after any change OnBeforeSave made.
  std::optional<std::string> chosen = SaveDialog(FFileName);
  if (!chosen) {
    // Saving a never-saved file from the menu: the Open or close that follows is cancelled too.
    if (!FSaveAsRunning) FSaveDialogCancelled = true;
    return false;
  }
  std::string name = *chosen;
  // OnSave may change the name again, and the name it leaves is the one kept.
  if (!OnSave(name)) return false;
  FModified = false;
  FFileName = name;
  FNewFile = false;
  if (OnNewFormCaption) OnNewFormCaption(FFileName);
  // AddRecent reads FFileName, so the name must be stored first.
  AddRecent();
  RebuildRecentMenu();
  return true;
}

bool TFileMenuHandler::OpenRecent(int index) {
  if (index < 0 || size_t(index) >= FList.size()) return false;
  // The name is copied because QuerySaveChanges can reorder or cut the list.
  std::string name = FList[size_t(index)];
  if (!QuerySaveChanges()) return false;
  // Saving under a new name in the question puts that name on top, so the entry is looked up
  // again.
  auto it = std::ranges::find(FList, name);
  if (it == FList.end()) return false;
  index = int(it - FList.begin());
  if (!FileExists(name)) {
    ShowNotFound(name);
    // An entry whose file is gone is dropped from the list.
    FList.erase(FList.begin() + index);
    RebuildRecentMenu();
    return false;
  }
  if (!OnOpen || !OnOpen(name)) return false;
  FFileName = name;
  FModified = false;
  // The entry moves to the front and the others keep their order: [a, b, c] with index 2 gives [c,
  // a, b].
  if (FMoveToTop) std::rotate(FList.begin(), FList.begin() + index, FList.begin() + index + 1);
  RebuildRecentMenu();
  FNewFile = false;
  if (OnNewFormCaption) OnNewFormCaption(FFileName);
  return true;
}

void TFileMenuHandler::MakeCurrent(const std::string& name) {
  FFileName = name;
  FModified = false;
  AddRecent();
  RebuildRecentMenu();
  FNewFile = false;
  if (OnNewFormCaption) OnNewFormCaption(FFileName);
}

void TFileMenuHandler::ShowNotFound(const std::string& name) {
  Ask(TPromptKind::Error, FormatName(FNotFoundString, name));
}

// ---------------------------------------------------------------------------------------------
// The list

void TFileMenuHandler::AddRecent() {
  // Names are matched with ASCII case folding, and a matched entry keeps its stored spelling. A
  // new name is inserted at the front; trimming to MaxList happens in RebuildRecentMenu.
  auto it = std::ranges::find_if(FList, [&](const std::string& s) { return SameFileName(s, FFileName); });
  if (it != FList.end())
    std::rotate(FList.begin(), it, it + 1);
  else
    FList.insert(FList.begin(), FFileName);
}

void TFileMenuHandler::RebuildRecentMenu() {
  if (!FFileMenu) return;
  // The list is trimmed before the EnableMenuList check, so it is cut even while the menu does not
  // show it.
  if (FList.size() > size_t(FMaxList)) FList.resize(size_t(FMaxList));
  if (!FEnableMenuList) return;
  FMenu.SeparatorVisible = !FList.empty();
  FMenu.Items.clear();
  for (size_t i = 0; i < FList.size(); ++i) {
    TRecentMenuItem item;
    const int index = int(i);
    if (FAddShortcut) {
      item.Shortcut = ShortcutOf(index);
      // Index 0 with "a&b.txt" gives the caption "&1 a&&b.txt".
      item.Caption = std::string("&") + item.Shortcut + " " + MenuText(FList[i]);
    } else {
      item.Caption = MenuText(FList[i]);
    }
    item.ImageIndex = FNewItemImageIndex;
    // Index is the position in FList that OpenRecent expects.
    item.Index = index;
    FMenu.Items.push_back(std::move(item));
  }
  if (OnMenuChanged) OnMenuChanged(FMenu);
}

const std::string& TFileMenuHandler::ExeDir() {
  // AppDir() is asked once and its result is cached.
  if (FExeDir.empty()) FExeDir = AppDir();
  return FExeDir;
}

void TFileMenuHandler::LoadRecent() {
  if (FIniFileName.empty()) return;
  try {
    FIni = std::make_unique<TIniFile>((fs::path(ExeDir()) / FIniFileName).generic_string());
    FList.clear();
    // Keys File0 up to one less than the section's key count are read. A missing key reads as
    // empty, fails FileExists and is dropped below.
    const size_t count = FIni->ReadSection(kSection).size();
    for (size_t i = 0; i < count; ++i) FList.push_back(FIni->ReadString(kSection, "File" + std::to_string(i), ""));
    // The loop runs backwards so that each erase leaves the unvisited indexes in place.
    for (size_t i = FList.size(); i-- > 0;)
      if (!FileExists(FList[i])) FList.erase(FList.begin() + std::ptrdiff_t(i));
    RebuildRecentMenu();
  } catch (const std::exception&) {
    // An unreadable list starts empty and is not written back.
    FIni.reset();
    FList.clear();
  }
}

void TFileMenuHandler::SaveRecent() {
  if (!FIni) return;
  try {
    // The section is erased first so that entries beyond the current count do not survive.
    FIni->EraseSection(kSection);
    for (size_t i = 0; i < FList.size(); ++i) FIni->WriteString(kSection, "File" + std::to_string(i), FList[i]);
    FIni->UpdateFile();
  } catch (const std::exception&) {
    // The list is not kept this time.
  }
  // Releasing the ini file means a second SaveRecent, such as the destructor's after an explicit
  // call, writes nothing.
  FIni.reset();
}

// ---------------------------------------------------------------------------------------------
// The owner window

bool TFileMenuHandler::OwnerCloseQuery() {
  // The owner may close only when the question was not cancelled and no save dialog was cancelled,
  // and the flag is cleared either way.
  const bool canClose = QuerySaveChanges() && !FSaveDialogCancelled;
  FSaveDialogCancelled = false;
  return canClose;
}

void TFileMenuHandler::OwnerShow(const std::vector<std::string>& commandLine) {
  ExeDir();
  LoadRecent();
  // With {"prog", "doc.x"} and ParamCountLook 1, "doc.x" is tried; the vector must be longer than
  // the index.
  if (FParamCountLook > 0 && size_t(FParamCountLook) < commandLine.size()) {
    std::string name = commandLine[size_t(FParamCountLook)];
    // A name given on the command line that is no file is reported, never passed over.
    if (!FileExists(name))
      ShowNotFound(name);
    else if (OnOpen && OnOpen(name)) {
      MakeCurrent(name);
      return;
    }
  }
  // Reached also when the argument was missing or OnOpen refused it.
  if (FLoadNewOnStart) FileNew();
}

}  // namespace elx
