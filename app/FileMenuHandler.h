#pragma once
// The generic part of the "&File" menu, without any window: New, Open, Save and Save As, the
// question whether changed data should be saved, and the list of recently used files that the
// file menu shows and that is kept between runs in "Options.ini" in the application directory.
//
// What a file is and how it is opened or saved is left to the events the owner supplies. The
// open and save dialogs are hooks, and the recent-file part of the menu is a plain model that the
// handler rebuilds and hands to OnMenuChanged; the window layer renders it and calls
// OpenRecent() when one of its items is clicked. Questions and error boxes go through the
// injected prompt (core/Services.h).
//
// Only one handler may exist at a time; FileMenuHandler() reaches it process-wide. Everything
// runs on the user-interface thread.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace elx {

class TIniFile;

class EFileMenuHandler : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Opens, saves or creates the named document and answers success; may change the name.
using TIOFunction = std::function<bool(std::string& fileName)>;
// Before a save: (the document was never saved under a name, the name in and out) -> go on.
using TOnBeforeSave = std::function<bool(bool newFile, std::string& fileName)>;
// Told the current file name whenever it changes.
using TSetCaption = std::function<void(const std::string& fileName)>;

// The open dialog: Execute returns the chosen names in the dialog's order, nothing when the
// operator cancelled. With MultiSelect off only the first name counts.
struct TOpenDialogHook {
  std::function<std::vector<std::string>()> Execute;
  bool MultiSelect = false;
};

// The save dialog: gets the proposed name and returns the chosen one, nothing when cancelled.
using TSaveDialogHook = std::function<std::optional<std::string>(const std::string& proposed)>;

// One item of the recent-file list in the file menu.
struct TRecentMenuItem {
  std::string Caption;  // "&1 name": '&' marks the shortcut; a '&' of the name is doubled
  char Shortcut = 0;    // Alt + this character; 0: none
  int ImageIndex = -1;
  int Index = 0;        // the entry of the list it opens (OpenRecent)
};

// The recent-file part of the file menu: a separator, then the items.
struct TRecentMenu {
  bool SeparatorVisible = false;
  std::vector<TRecentMenuItem> Items;
};

class TFileMenuHandler {
 public:
  static constexpr int kMaxListLimit = 35;  // digits 1..9, then letters A..Z
  static constexpr const char* kSection = "RecentFiles";

  // Fails with EFileMenuHandler "Only one TFileMenuHandler instance allowed" while another
  // handler exists.
  TFileMenuHandler();
  // Writes the recent-file list (SaveRecent) and clears the process-wide handler.
  ~TFileMenuHandler();
  TFileMenuHandler(const TFileMenuHandler&) = delete;
  TFileMenuHandler& operator=(const TFileMenuHandler&) = delete;

  // ----- properties

  // Ini file of the list, relative to the application directory; empty: no list is kept.
  const std::string& IniFileName() const { return FIniFileName; }
  void SetIniFileName(std::string name) { FIniFileName = std::move(name); }
  // Most entries kept; values are held in 0..35. Rebuilds the menu.
  int MaxList() const { return FMaxList; }
  void SetMaxList(int n);
  // The name the current file gets after New.
  const std::string& DefaultFileName() const { return FDefaultFileName; }
  void SetDefaultFileName(std::string name) { FDefaultFileName = std::move(name); }
  // True while the window layer shows the list under its file menu. Without a file menu the
  // menu is never rebuilt, and the list is then not cut to MaxList either.
  bool FileMenu() const { return FFileMenu; }
  void SetFileMenu(bool shown) { FFileMenu = shown; }
  // Error text, %s = the file name.
  const std::string& NotFoundString() const { return FNotFoundString; }
  void SetNotFoundString(std::string s) { FNotFoundString = std::move(s); }
  // Question text, %s = the current file name, and the caption meant for it.
  const std::string& FileChangedString() const { return FFileChangedString; }
  void SetFileChangedString(std::string s) { FFileChangedString = std::move(s); }
  const std::string& FileChangedCaption() const { return FFileChangedCaption; }
  void SetFileChangedCaption(std::string s) { FFileChangedCaption = std::move(s); }
  // Number the items and give them Alt shortcuts.
  bool AddShortcut() const { return FAddShortcut; }
  void SetAddShortcut(bool on) { FAddShortcut = on; }
  int NewItemImageIndex() const { return FNewItemImageIndex; }
  void SetNewItemImageIndex(int index) { FNewItemImageIndex = index; }
  // Show the list in the menu at all. Rebuilds the menu; off also removes the separator.
  bool EnableMenuList() const { return FEnableMenuList; }
  void SetEnableMenuList(bool on);
  // A file reopened from the list moves to its top.
  bool MoveToTop() const { return FMoveToTop; }
  void SetMoveToTop(bool on) { FMoveToTop = on; }
  // Index of the command-line argument opened at start (argv style: 1 is the first argument);
  // 0: none.
  int ParamCountLook() const { return FParamCountLook; }
  void SetParamCountLook(int index) { FParamCountLook = index; }
  // Run New at start when no argument was opened.
  bool LoadNewOnStart() const { return FLoadNewOnStart; }
  void SetLoadNewOnStart(bool on) { FLoadNewOnStart = on; }

  // ----- events and hooks

  TIOFunction OnOpen;
  TIOFunction OnSave;
  TOnBeforeSave OnBeforeSave;
  TIOFunction OnNew;
  TSetCaption OnNewFormCaption;
  TOpenDialogHook OpenDialog;
  TSaveDialogHook SaveDialog;
  // The recent-file part of the menu changed; the window layer renders it anew.
  std::function<void(const TRecentMenu&)> OnMenuChanged;

  // ----- state

  const std::string& FileName() const { return FFileName; }
  // Only the owner marks its document as changed; the handler never sets the flag itself.
  bool Modified() const { return FModified; }
  void SetModified(bool modified) { FModified = modified; }
  // The current document has never been saved under a name.
  bool NewFile() const { return FNewFile; }
  // Most recent first.
  const std::vector<std::string>& RecentFiles() const { return FList; }
  const TRecentMenu& RecentMenu() const { return FMenu; }

  // ----- menu commands

  bool FileNew();
  bool FileOpen();
  bool FileSave();
  bool FileSaveAs();
  // Asks whether the changed data should be saved; false: the caller cancels what it was
  // doing (also when the operator chose to save and the save did not happen).
  bool QuerySaveChanges();
  // The menu item of list entry `index` was clicked. Answers true when the file was opened.
  bool OpenRecent(int index);

  // ----- list maintenance

  void AddRecent();
  void RebuildRecentMenu();
  void LoadRecent();
  void SaveRecent();

  // ----- the owner window's events (the window layer calls its own previous handlers)

  // Whether the owner may close: the changed data was dealt with and no save dialog was
  // cancelled since the last Open or close query.
  bool OwnerCloseQuery();
  // The owner was shown: loads the list, then opens command-line argument ParamCountLook
  // (commandLine as argv: [0] the program) when it names an existing file (one that does not
  // exist is reported with NotFoundString), else runs New when LoadNewOnStart is on.
  void OwnerShow(const std::vector<std::string>& commandLine);

 private:
  bool SaveAsCore();
  void MakeCurrent(const std::string& name);
  void ShowNotFound(const std::string& name);
  const std::string& ExeDir();

  std::string FIniFileName = "Options.ini";
  int FMaxList = 4;
  std::string FDefaultFileName;
  bool FFileMenu = false;
  std::string FNotFoundString = "File %s not found.";
  std::string FFileChangedString = "File %s has changed. Save Changes?";
  std::string FFileChangedCaption = "Save changes";
  bool FAddShortcut = true;
  int FNewItemImageIndex = -1;
  bool FEnableMenuList = true;
  bool FMoveToTop = true;
  int FParamCountLook = 1;
  bool FLoadNewOnStart = true;

  std::string FFileName;
  bool FModified = false;
  bool FNewFile = false;
  bool FSaveAsRunning = false;
  bool FSaveDialogCancelled = false;
  std::vector<std::string> FList;
  TRecentMenu FMenu;
  std::unique_ptr<TIniFile> FIni;  // open from LoadRecent until SaveRecent
  std::string FExeDir;
};

// The process-wide handler, or null when none exists (user-interface thread only).
TFileMenuHandler* FileMenuHandler();

}  // namespace elx
