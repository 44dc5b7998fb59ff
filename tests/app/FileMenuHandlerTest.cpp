// The file menu handler without windows: scripted dialogs and questions, a temporary directory
// as the application directory.
#include "app/FileMenuHandler.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/IniFile.h"
#include "app/Settings.h"
#include "core/Services.h"
#include "tests/TestUtil.h"

namespace elx {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Questions and messages the test expects, in order, with the answers to give. Anything else
// fails the test.
class TScriptedPrompt {
 public:
  // Steps are queued in the order the handler is expected to ask them, and each call to Answer
  // consumes exactly one step.
  void Expect(TPromptKind kind, std::string text, TPromptButtons buttons, int answer) {
    FScript.push_back({kind, std::move(text), buttons, answer});
  }
  // Takes the oldest queued step, checks the question's text, kind and buttons against it, and
  // returns its scripted answer. With nothing queued it records a failure and answers prCancel, so
  // an unexpected question also makes the handler back out.
  int Answer(TPromptKind kind, std::string_view text, TPromptButtons buttons) {
    if (FScript.empty()) {
      ADD_FAILURE() << "unexpected question: " << text;
      return prCancel;
    }
    // The step is copied before pop_front, because pop_front destroys the front element.
    TStep step = FScript.front();
    FScript.pop_front();
    EXPECT_EQ(text, step.Text);
    EXPECT_EQ(kind, step.Kind) << text;
    EXPECT_EQ(buttons, step.Buttons) << text;
    return step.Answer;
  }
  // Every expected question was asked.
  void Done() {
    // Reports each step that was never consumed, then clears the queue. Without the clear,
    // TearDown's second call would report the same steps again after a test already called Done.
    for (const TStep& s : FScript) ADD_FAILURE() << "question not asked: " << s.Text;
    FScript.clear();
  }

 private:
  struct TStep {
    TPromptKind Kind;
    std::string Text;
    TPromptButtons Buttons;
    int Answer;
  };
  // Used first-in first-out, so the script's order is the order of the questions.
  std::deque<TStep> FScript;
};

// Each test gets a fresh temporary directory, a fresh script and fresh records of the owner's
// events.
class FileMenuHandlerTest : public ::testing::Test {
 protected:
  test::TTempDir Dir;
  // App and Data are built from Dir, so Dir must stay declared above them; members are initialised
  // in declaration order.
  std::string App = Dir / "app";
  std::string Data = Dir / "data";
  TScriptedPrompt Prompt;
  // While the fixture lives, every question from the handler goes through this lambda to Prompt.
  // Prompt is declared before Scope, so Scope is destroyed first and the lambda never outlives the
  // script.
  TScopedServices Scope{TVXServices{.Prompt = [this](TPromptKind k, std::string_view t, TPromptButtons b) {
    return Prompt.Answer(k, t, b);
  }}};

  // What the owner and the dialogs did and will do.
  Names Opened, Saved, Captions, BeforeSave;
  // Counters are reset by hand inside the table-driven tests, because one fixture serves several
  // rows.
  int NewCalls = 0, OpenDialogRuns = 0;
  // Tests flip these to make the owner's open or save report failure.
  bool OpenResult = true, SaveResult = true;
  Names Chosen;                                  // the open dialog's answer
  // Each save dialog run pops one answer: std::nullopt means cancelled, a string is the chosen
  // name.
  std::deque<std::optional<std::string>> SaveAnswers;  // the save dialog's answers
  // Records each name the handler proposed to the save dialog, for example "Untitled" for a
  // never-saved document.
  Names SaveProposals;
  TRecentMenu Rendered;  // what the window layer was last given

  // Pointing the application directory at App makes the handler read and write its Options.ini
  // there, inside the temporary directory.
  void SetUp() override {
    fs::create_directories(App);
    fs::create_directories(Data);
    SetAppDir(App);
  }
  // Checks that every scripted question was asked, then clears the application directory for the
  // next test.
  void TearDown() override {
    Prompt.Done();
    SetAppDir("");
  }

  // A file that exists, in the data directory.
  std::string MakeFile(const std::string& name) {
    // The parent is created first, so names with a sub-folder, such as "lab&co/R&D.VXF", also
    // work.
    const std::string path = Data + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    test::WriteBytes(path, "x");
    return path;
  }

  // The owner's events and the dialogs, as a main window would supply them.
  void Wire(TFileMenuHandler& h) {
    // Every handler in the tests goes through this wiring; "Untitled" is the default name that
    // FileNew gives.
    h.SetFileMenu(true);
    h.SetDefaultFileName("Untitled");
    // Records each name the handler asks to open and returns OpenResult, so a test can make the
    // open fail.
    h.OnOpen = [this](std::string& name) {
      Opened.push_back(name);
      return OpenResult;
    };
    h.OnSave = [this](std::string& name) {
      Saved.push_back(name);
      return SaveResult;
    };
    // Prefixes "new " or "named ", so a test can see both whether the document had been saved
    // before and the name it had then.
    h.OnBeforeSave = [this](bool newFile, std::string& name) {
      BeforeSave.push_back((newFile ? "new " : "named ") + name);
      return true;
    };
    h.OnNew = [this](std::string&) {
      ++NewCalls;
      return true;
    };
    h.OnNewFormCaption = [this](const std::string& name) { Captions.push_back(name); };
    // An empty Chosen stands for a cancelled dialog; with MultiSelect on, several names come back
    // in the order given.
    h.OpenDialog.Execute = [this] {
      ++OpenDialogRuns;
      return Chosen;
    };
    // Answers from SaveAnswers. A run with no answer queued fails the test and reports a cancel.
    h.SaveDialog = [this](const std::string& proposed) -> std::optional<std::string> {
      SaveProposals.push_back(proposed);
      if (SaveAnswers.empty()) {
        ADD_FAILURE() << "unexpected save dialog";
        return std::nullopt;
      }
      auto answer = SaveAnswers.front();
      SaveAnswers.pop_front();
      return answer;
    };
    // Keeps only the last menu sent, so assertions see the state after the most recent change.
    h.OnMenuChanged = [this](const TRecentMenu& m) { Rendered = m; };
  }

  // File > Open of one file that the operator picks in the dialog.
  bool Open(TFileMenuHandler& h, const std::string& name) {
    // Chosen is replaced rather than appended, so each call offers exactly one file.
    Chosen = {name};
    return h.FileOpen();
  }

  static Names CaptionsOf(const TRecentMenu& m) {
    Names c;
    for (const TRecentMenuItem& i : m.Items) c.push_back(i.Caption);
    return c;
  }

  // Must match the handler's wording exactly, because TScriptedPrompt compares the whole text.
  std::string ChangedQuestion(const std::string& name) {
    return "File " + name + " has changed. Save Changes?";
  }
  void ExpectChangedQuestion(const std::string& name, int answer) {
    Prompt.Expect(TPromptKind::Confirmation, ChangedQuestion(name), TPromptButtons::YesNoCancel, answer);
  }
  void ExpectNotFound(const std::string& name) {
    Prompt.Expect(TPromptKind::Error, "File " + name + " not found.", TPromptButtons::OK, prOK);
  }
};

// With the default list length, opening a fifth file drops the oldest, and the menu numbers the
// rest from the newest down.
TEST_F(FileMenuHandlerTest, FiveOpenedFilesLeaveTheFourNewestNumbered) {
  TFileMenuHandler h;
  Wire(h);
  Names files;
  for (const char* n : {"a.VXF", "b.VXF", "c.VXF", "d.VXF", "e.VXF"}) {
    files.push_back(MakeFile(n));
    EXPECT_TRUE(Open(h, files.back()));
  }
  EXPECT_EQ(Opened, files);
  EXPECT_EQ(h.FileName(), files[4]);
  EXPECT_EQ(Captions.back(), files[4]);
  EXPECT_EQ(h.RecentFiles(), (Names{files[4], files[3], files[2], files[1]}));

  EXPECT_TRUE(Rendered.SeparatorVisible);
  ASSERT_EQ(Rendered.Items.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const TRecentMenuItem& item = Rendered.Items[size_t(i)];
    // Item i shows the (i+1)-th newest file. For example, i = 0 gives "&1 " plus files[4], and i =
    // 3 gives "&4 " plus files[1].
    EXPECT_EQ(item.Caption, "&" + std::to_string(i + 1) + " " + files[size_t(4 - i)]);
    EXPECT_EQ(item.Shortcut, char('1' + i));
    EXPECT_EQ(item.Index, i);
    EXPECT_EQ(item.ImageIndex, -1);
  }
}

// After opening a, b, c and d, the list reads d, c, b, a, so zero-based index 2 is b.
TEST_F(FileMenuHandlerTest, ReopeningTheThirdEntry) {
  struct Row {
    const char* Name;
    bool MoveToTop;
    Names Order;  // of the files a..d, most recent first
  };
  const Row rows[] = {
      {"MovesToTheTop", true, {"b", "d", "c", "a"}},
      {"StaysWithoutMoveToTop", false, {"d", "c", "b", "a"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TFileMenuHandler h;
    Wire(h);
    h.SetMoveToTop(row.MoveToTop);
    // Opened is cleared afterwards so that only the reopen is checked.
    for (const char* n : {"a", "b", "c", "d"}) Open(h, MakeFile(n));
    Opened.clear();

    EXPECT_TRUE(h.OpenRecent(2));  // "&3", the file b
    EXPECT_EQ(Opened, Names{Data + "/b"});
    EXPECT_EQ(h.FileName(), Data + "/b");
    Names expected;
    for (const std::string& n : row.Order) expected.push_back(Data + "/" + n);
    EXPECT_EQ(h.RecentFiles(), expected);
    // The size is checked first, so that a short menu reports a failure instead of indexing past
    // its end.
    if (Rendered.Items.size() == 4) {
      EXPECT_EQ(Rendered.Items[0].Caption, "&1 " + expected[0]);
    } else {
      ADD_FAILURE() << "menu has " << Rendered.Items.size() << " items";
    }
  }
}

// The first handler's list reads c, b, a. After b is deleted, the next start drops it with no
// question, and the remaining entries are renumbered without a gap.
TEST_F(FileMenuHandlerTest, DeletedFileLeavesTheListSilentlyAtTheNextStart) {
  const std::string a = MakeFile("a"), b = MakeFile("b"), c = MakeFile("c");
  {
    TFileMenuHandler h;
    Wire(h);
    h.SetLoadNewOnStart(false);
    // The command line holds only the program name, and LoadNewOnStart is off, so showing the
    // window only loads the recent list.
    h.OwnerShow({"elutrix"});
    for (const std::string& f : {a, b, c}) Open(h, f);
  }
  fs::remove(b);
  {
    TFileMenuHandler h;
    Wire(h);
    h.SetLoadNewOnStart(false);
    h.OwnerShow({"elutrix"});  // no question is expected
    EXPECT_EQ(h.RecentFiles(), (Names{c, a}));
    EXPECT_EQ(CaptionsOf(Rendered), (Names{"&1 " + c, "&2 " + a}));
  }
  // Read after both handlers are gone, so this is what the second one left on disk.
  TIniFile ini(App + "/Options.ini");
  EXPECT_EQ(ini.ReadSection("RecentFiles"), (Names{"File0", "File1"}));
  EXPECT_EQ(ini.ReadString("RecentFiles", "File0", ""), c);
  EXPECT_EQ(ini.ReadString("RecentFiles", "File1", ""), a);
}

// A file that has vanished since it was listed is reported when clicked, removed from the list,
// and does not replace the current document.
TEST_F(FileMenuHandlerTest, DeletedFileClickedDuringTheRunShowsNotFound) {
  TFileMenuHandler h;
  Wire(h);
  const std::string a = MakeFile("a"), b = MakeFile("b");
  Open(h, a);
  Open(h, b);
  fs::remove(a);
  Opened.clear();
  ExpectNotFound(a);
  // The list reads b, a, so index 1 is the deleted a.
  EXPECT_FALSE(h.OpenRecent(1));
  EXPECT_TRUE(Opened.empty());
  EXPECT_EQ(h.RecentFiles(), Names{b});
  EXPECT_EQ(CaptionsOf(Rendered), Names{"&1 " + b});
  EXPECT_EQ(h.FileName(), b);
}

// The limit is 35 because the shortcuts run through nine digits and then 26 letters. With 40 files
// opened, the list keeps files[39] down to files[5].
TEST_F(FileMenuHandlerTest, MaxListIsCappedAt35AndLettersFollowTheDigits) {
  TFileMenuHandler h;
  Wire(h);
  h.SetMaxList(40);
  EXPECT_EQ(h.MaxList(), 35);
  Names files;
  for (int i = 0; i < 40; ++i) files.push_back(MakeFile("f" + std::to_string(100 + i)));
  h.OpenDialog.MultiSelect = true;
  Chosen = files;
  EXPECT_TRUE(h.FileOpen());
  EXPECT_EQ(Opened, files);  // in the dialog's order

  ASSERT_EQ(h.RecentFiles().size(), 35u);
  EXPECT_EQ(h.RecentFiles().front(), files[39]);
  EXPECT_EQ(h.RecentFiles().back(), files[5]);
  ASSERT_EQ(Rendered.Items.size(), 35u);
  // Item k holds files[39 - k]. Item 8 is shortcut '9' with files[31]; item 9 moves on to 'A' with
  // files[30].
  EXPECT_EQ(Rendered.Items[8].Caption, "&9 " + files[31]);
  EXPECT_EQ(Rendered.Items[9].Caption, "&A " + files[30]);
  EXPECT_EQ(Rendered.Items[9].Shortcut, 'A');
  EXPECT_EQ(Rendered.Items[34].Caption, "&Z " + files[5]);
  EXPECT_EQ(Rendered.Items[34].Shortcut, 'Z');

  // Lowering the maximum trims the list and the menu straight away, keeping the two newest
  // entries.
  h.SetMaxList(2);  // takes effect at once
  EXPECT_EQ(h.RecentFiles(), (Names{files[39], files[38]}));
  EXPECT_EQ(Rendered.Items.size(), 2u);
}

// A cancelled File > Save of a never-saved document refuses the next open or close exactly once; a
// cancelled Save As does not. No question is scripted, so neither case asks about changes.
TEST_F(FileMenuHandlerTest, CancelledSaveDialogAndTheNextOpenOrClose) {
  struct Row {
    const char* Name;
    bool SaveAs;     // File > Save As, else File > Save of a never-saved file
    bool ThenClose;  // the owner's close query, else File > Open
    bool FirstGoesAhead;
  };
  const Row rows[] = {
      {"SaveAsThenOpen", true, false, true},
      {"SaveAsThenClose", true, true, true},
      {"SaveThenOpen", false, false, false},
      {"SaveThenClose", false, true, false},
  };
  const std::string a = MakeFile("a");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TFileMenuHandler h;
    Wire(h);
    EXPECT_TRUE(h.FileNew());
    EXPECT_TRUE(h.NewFile());
    // A single cancelled answer, so the save fails before OnSave runs.
    SaveAnswers = {std::nullopt};
    EXPECT_FALSE(row.SaveAs ? h.FileSaveAs() : h.FileSave());
    EXPECT_TRUE(Saved.empty());

    OpenDialogRuns = 0;
    // The same command runs twice, so the second call shows the refusal is used up.
    auto next = [&] { return row.ThenClose ? h.OwnerCloseQuery() : Open(h, a); };
    EXPECT_EQ(next(), row.FirstGoesAhead);
    if (!row.ThenClose) {
      // A refused open ends before its dialog runs.
      EXPECT_EQ(OpenDialogRuns, row.FirstGoesAhead ? 1 : 0);
    }
    EXPECT_TRUE(next());  // once only
  }
}

// Entries are read back by key number, File0 first, and not by name or file age.
TEST_F(FileMenuHandlerTest, ListWrittenAsFile0ToFile3IsReadBackInOrder) {
  // Names whose order is neither the alphabetical nor the order of creation.
  const Names files = {MakeFile("m.VXF"), MakeFile("z.VXS"), MakeFile("a.VXC"), MakeFile("k.VXF")};
  // The Window section is written beside the list so the test can show it survives the handler's
  // own write.
  test::WriteBytes(App + "/Options.ini", "[Window]\nTop=10\n\n[RecentFiles]\nFile0=" + files[0] + "\nFile1=" +
                                             files[1] + "\nFile2=" + files[2] + "\nFile3=" + files[3] + "\n");
  {
    TFileMenuHandler h;
    Wire(h);
    h.SetLoadNewOnStart(false);
    h.OwnerShow({"elutrix"});
    EXPECT_EQ(h.RecentFiles(), files);
    EXPECT_EQ(CaptionsOf(Rendered),
              (Names{"&1 " + files[0], "&2 " + files[1], "&3 " + files[2], "&4 " + files[3]}));
    EXPECT_TRUE(Opened.empty());
  }
  TIniFile ini(App + "/Options.ini");
  EXPECT_EQ(ini.ReadString("Window", "Top", ""), "10");  // the rest of the file is kept
  EXPECT_EQ(ini.ReadSection("RecentFiles"), (Names{"File0", "File1", "File2", "File3"}));
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(ini.ReadString("RecentFiles", "File" + std::to_string(i), ""), files[i]) << i;
}

// The answer to "Save Changes?" decides the open. Yes saves the current file and then opens, No
// opens without saving, and Cancel keeps the current document still modified.
TEST_F(FileMenuHandlerTest, TheQuestionsThreeAnswersBeforeAnOpen) {
  struct Row {
    const char* Name;
    int Answer;
    bool Saves;
    bool Opens;
  };
  const Row rows[] = {
      {"YesSavesAndOpens", prYes, true, true},
      {"NoOpensWithoutSaving", prNo, false, true},
      {"CancelStaysWithTheDocument", prCancel, false, false},
  };
  const std::string a = MakeFile("a"), b = MakeFile("b");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TFileMenuHandler h;
    Wire(h);
    Open(h, a);
    // The question is only asked for a modified document.
    h.SetModified(true);
    Saved.clear();
    OpenDialogRuns = 0;
    ExpectChangedQuestion(a, row.Answer);
    EXPECT_EQ(Open(h, b), row.Opens);
    // Saved is cleared above, so only a save caused by the answer shows up here.
    EXPECT_EQ(Saved, row.Saves ? Names{a} : Names{});
    EXPECT_EQ(OpenDialogRuns, row.Opens ? 1 : 0);
    EXPECT_EQ(h.FileName(), row.Opens ? b : a);
    EXPECT_EQ(h.Modified(), !row.Opens);
    Prompt.Done();
  }
}

// The script is empty, so any question here would fail the test through TScriptedPrompt.
TEST_F(FileMenuHandlerTest, UnchangedDocumentIsNotAskedAbout) {
  TFileMenuHandler h;
  Wire(h);
  Open(h, MakeFile("a"));
  EXPECT_TRUE(h.QuerySaveChanges());
  EXPECT_TRUE(h.OwnerCloseQuery());
}

// FileMenuHandler() returns the one live handler, or nullptr when there is none. A second
// constructor throws, and the slot frees up when the first handler is destroyed.
TEST_F(FileMenuHandlerTest, OnlyOneInstance) {
  EXPECT_EQ(FileMenuHandler(), nullptr);
  auto first = std::make_unique<TFileMenuHandler>();
  EXPECT_EQ(FileMenuHandler(), first.get());
  try {
    // Expected to throw from its constructor, so the failure line is only reached if the handler
    // allows a second instance.
    TFileMenuHandler second;
    ADD_FAILURE() << "a second handler was made";
  } catch (const EFileMenuHandler& e) {
    EXPECT_STREQ(e.what(), "Only one TFileMenuHandler instance allowed");
  }
  EXPECT_EQ(FileMenuHandler(), first.get());  // the refused one took nothing over
  first.reset();
  EXPECT_EQ(FileMenuHandler(), nullptr);
  TFileMenuHandler again;
  EXPECT_EQ(FileMenuHandler(), &again);
}

// A save that does not happen after "Yes" keeps the document open and modified, and the
// cancellation is used up by the command it cancelled: the next one goes ahead.
TEST_F(FileMenuHandlerTest, FailedSaveAfterYesCancelsTheCommand) {
  struct Row {
    const char* Name;
    bool NeverSaved;  // the save runs the save dialog, which is cancelled
    bool ThenClose;   // the owner's close query, else File > Open
  };
  const Row rows[] = {
      {"SaveRefusedBeforeOpen", false, false},
      {"SaveRefusedBeforeClose", false, true},
      {"SaveDialogCancelledBeforeOpen", true, false},
      {"SaveDialogCancelledBeforeClose", true, true},
  };
  const std::string a = MakeFile("a"), b = MakeFile("b");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TFileMenuHandler h;
    Wire(h);
    if (row.NeverSaved)
      h.FileNew();
    else
      Open(h, a);
    const std::string current = h.FileName();
    h.SetModified(true);
    // For a named file OnSave returns false. For a never-saved one the cancelled dialog ends the
    // save before OnSave, so SaveResult has no effect.
    SaveResult = row.NeverSaved;  // a named file's save fails
    Saved.clear();
    OpenDialogRuns = 0;
    auto command = [&] { return row.ThenClose ? h.OwnerCloseQuery() : Open(h, b); };

    ExpectChangedQuestion(current, prYes);
    if (row.NeverSaved) SaveAnswers = {std::nullopt};
    EXPECT_FALSE(command());
    // OnSave ran once for the named file and failed; for the never-saved document it never ran.
    EXPECT_EQ(Saved.size(), row.NeverSaved ? 0u : 1u);
    EXPECT_EQ(OpenDialogRuns, 0);
    EXPECT_EQ(h.FileName(), current);
    EXPECT_TRUE(h.Modified());

    // The same question comes again, and "No" now lets the command through.
    ExpectChangedQuestion(current, prNo);
    EXPECT_TRUE(command());
    EXPECT_EQ(OpenDialogRuns, row.ThenClose ? 0 : 1);
    // Every scripted question must have been used before the next row, and the dialog answers and
    // save result are reset for that row.
    Prompt.Done();
    SaveAnswers.clear();
    SaveResult = true;
  }
}

// Ampersands in a file's name are doubled in the caption, so the menu shows them literally. The
// "&n " prefix and its shortcut appear only when AddShortcut is on.
TEST_F(FileMenuHandlerTest, AmpersandsOfFileNamesStayLiteralInCaptions) {
  struct Row {
    const char* Name;
    bool AddShortcut;
    std::string Caption;
  };
  // The expected captions double only the ampersands of the file name, which holds only while Data
  // has none of its own.
  ASSERT_EQ(Data.find('&'), std::string::npos);
  const Row rows[] = {
      {"Numbered", true, "&1 " + Data + "/lab&&co/R&&D.VXF"},
      {"NameAlone", false, Data + "/lab&&co/R&&D.VXF"},
  };
  const std::string file = MakeFile("lab&co/R&D.VXF");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TFileMenuHandler h;
    Wire(h);
    h.SetAddShortcut(row.AddShortcut);
    Open(h, file);
    if (Rendered.Items.size() == 1) {
      EXPECT_EQ(Rendered.Items[0].Caption, row.Caption);
      EXPECT_EQ(Rendered.Items[0].Shortcut, row.AddShortcut ? '1' : 0);
    } else {
      ADD_FAILURE() << "menu has " << Rendered.Items.size() << " items";
    }
    // Only the rendered caption is escaped; the list keeps the name exactly as opened.
    EXPECT_EQ(h.RecentFiles(), Names{file});  // the list keeps the name itself
  }
}

// A directory in place of Options.ini makes the read fail. The list starts empty, and later opens
// are not written back.
TEST_F(FileMenuHandlerTest, UnreadableListStartsEmptyAndIsNotWrittenBack) {
  const std::string ini = App + "/Options.ini";
  fs::create_directory(ini);  // a directory where the file should be: reading fails
  {
    TFileMenuHandler h;
    Wire(h);
    h.SetLoadNewOnStart(false);
    EXPECT_NO_THROW(h.OwnerShow({"elutrix"}));
    EXPECT_TRUE(h.RecentFiles().empty());
    Open(h, MakeFile("a"));
    // The directory is removed while the handler still lives, so a write at destruction could have
    // created the file; its absence below shows none was attempted.
    fs::remove(ini);
  }
  EXPECT_FALSE(fs::exists(ini));
}

TEST_F(FileMenuHandlerTest, ListThatCannotBeWrittenIsDropped) {
  TFileMenuHandler h;
  Wire(h);
  h.SetLoadNewOnStart(false);
  h.OwnerShow({"elutrix"});
  Open(h, MakeFile("a"));
  // With the application directory gone, saving the list must neither throw nor create the
  // directory again.
  fs::remove_all(App);  // nowhere to write
  EXPECT_NO_THROW(h.SaveRecent());
  EXPECT_FALSE(fs::exists(App));
}

// ParamCountLook picks which command-line argument is taken as the file to open; 0 looks at none.
// Whenever nothing opens and LoadNewOnStart is on, New runs instead.
TEST_F(FileMenuHandlerTest, StartOpensTheArgumentOrRunsNew) {
  struct Row {
    const char* Name;
    Names Arguments;  // after the program name
    int ParamCountLook;
    bool LoadNewOnStart;
    bool OpenResult;
    std::string Opens;  // the file that becomes current; "" when none
    bool RunsNew;
  };
  const std::string a = MakeFile("a.VXF"), b = MakeFile("b.VXF");
  const Row rows[] = {
      {"FirstArgument", {a}, 1, true, true, a, false},
      {"SecondArgument", {a, b}, 2, true, true, b, false},
      {"MissingFile", {Data + "/gone.VXF"}, 1, true, true, "", true},
      {"Directory", {Data}, 1, true, true, "", true},
      {"OpenRefused", {a}, 1, true, false, "", true},
      {"NoArgument", {}, 1, true, true, "", true},
      {"ArgumentNotLookedAt", {a}, 0, true, true, "", true},
      {"NothingAtAll", {}, 1, false, true, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TFileMenuHandler h;
    Wire(h);
    // With no ini file name the list is neither read nor written, which the check after the loop
    // confirms.
    h.SetIniFileName("");  // no list kept here
    h.SetParamCountLook(row.ParamCountLook);
    h.SetLoadNewOnStart(row.LoadNewOnStart);
    OpenResult = row.OpenResult;
    NewCalls = 0;
    Names commandLine{"elutrix"};
    commandLine.insert(commandLine.end(), row.Arguments.begin(), row.Arguments.end());
    // An argument that names no file is reported, naming it, before New runs.
    const std::string name = commandLine.size() > size_t(row.ParamCountLook) && row.ParamCountLook > 0
                                 ? commandLine[size_t(row.ParamCountLook)]
                                 : std::string();
    // A name that is missing, or that is a directory, gets the not-found error before New runs.
    if (!name.empty() && (!fs::exists(name) || fs::is_directory(name))) ExpectNotFound(name);
    h.OwnerShow(commandLine);

    EXPECT_EQ(NewCalls, row.RunsNew ? 1 : 0);
    if (!row.Opens.empty()) {
      EXPECT_EQ(h.FileName(), row.Opens);
      EXPECT_EQ(h.RecentFiles(), Names{row.Opens});
      EXPECT_FALSE(h.NewFile());
    } else {
      // New gives the default name "Untitled"; when New does not run, the handler has no file name
      // at all.
      EXPECT_EQ(h.FileName(), row.RunsNew ? "Untitled" : "");
      EXPECT_EQ(h.NewFile(), row.RunsNew);
      EXPECT_TRUE(h.RecentFiles().empty());
    }
  }
  EXPECT_FALSE(fs::exists(App + "/Options.ini"));
}

// From a single selection, a missing file is reported. From a multiple selection, missing files
// are skipped silently, and the open succeeds if any file opened. The last file opened becomes
// current.
TEST_F(FileMenuHandlerTest, OpenDialogSelections) {
  const std::string a = MakeFile("a"), b = MakeFile("b"), gone = Data + "/gone";
  TFileMenuHandler h;
  Wire(h);

  ExpectNotFound(gone);
  EXPECT_FALSE(Open(h, gone));
  // An empty selection counts as a cancelled dialog.
  Chosen = {};  // cancelled
  EXPECT_FALSE(h.FileOpen());
  EXPECT_TRUE(Opened.empty());

  h.OpenDialog.MultiSelect = true;
  Chosen = {gone};  // missing files of a multiple selection are skipped without a word
  EXPECT_FALSE(h.FileOpen());
  Chosen = {b, gone, a};
  EXPECT_TRUE(h.FileOpen());
  EXPECT_EQ(Opened, (Names{b, a}));
  EXPECT_EQ(h.FileName(), a);
  EXPECT_EQ(h.RecentFiles(), (Names{a, b}));
}

// Opening RUN.VXF matches the run.vxf entry, because names compare without case. The entry moves
// to the top but keeps its first spelling, while the current file name takes the new one.
TEST_F(FileMenuHandlerTest, NamesInTheListCompareWithoutCase) {
  const std::string lower = MakeFile("run.vxf"), upper = MakeFile("RUN.VXF"), other = MakeFile("other.vxf");
  TFileMenuHandler h;
  Wire(h);
  Open(h, lower);
  Open(h, other);
  Open(h, upper);
  EXPECT_EQ(h.FileName(), upper);
  EXPECT_EQ(h.RecentFiles(), (Names{lower, other}));  // the entry moved up, as first written
}

TEST_F(FileMenuHandlerTest, SaveAsTakesTheNameTheSaveSettlesThenSaveAsksNothing) {
  TFileMenuHandler h;
  Wire(h);
  // Appending the extension lets the test show that the handler keeps the name that OnSave leaves
  // in its reference argument.
  h.OnSave = [this](std::string& name) {
    Saved.push_back(name);
    if (!name.ends_with(".VXF")) name += ".VXF";
    return true;
  };
  h.FileNew();
  h.SetModified(true);
  // Saving a never-saved document runs the save dialog, which proposes the default name and here
  // answers run1.
  SaveAnswers = {Data + "/run1"};
  EXPECT_TRUE(h.FileSave());  // never saved: the dialog runs
  EXPECT_EQ(SaveProposals, Names{"Untitled"});
  EXPECT_EQ(h.FileName(), Data + "/run1.VXF");
  EXPECT_FALSE(h.Modified());
  EXPECT_FALSE(h.NewFile());
  EXPECT_EQ(Captions.back(), Data + "/run1.VXF");
  EXPECT_EQ(h.RecentFiles(), Names{Data + "/run1.VXF"});

  h.SetModified(true);
  EXPECT_TRUE(h.FileSave());  // named: no dialog
  EXPECT_EQ(SaveProposals.size(), 1u);
  // Saved holds each name as OnSave received it, before the extension was appended.
  EXPECT_EQ(Saved, (Names{Data + "/run1", Data + "/run1.VXF"}));
  // OnBeforeSave runs before the dialog, so it sees "Untitled" for the never-saved document and
  // the settled name on the second save.
  EXPECT_EQ(BeforeSave, (Names{"new Untitled", "named " + Data + "/run1.VXF"}));
  EXPECT_FALSE(h.Modified());
}

// Switching the menu list off hides the separator and all items while the list itself keeps
// growing; switching it back on renders the whole list again.
TEST_F(FileMenuHandlerTest, MenuListSwitchedOffAndOn) {
  TFileMenuHandler h;
  Wire(h);
  const std::string a = MakeFile("a"), b = MakeFile("b");
  Open(h, a);
  h.SetEnableMenuList(false);
  EXPECT_FALSE(Rendered.SeparatorVisible);
  EXPECT_TRUE(Rendered.Items.empty());
  Open(h, b);  // the list is still kept
  EXPECT_TRUE(Rendered.Items.empty());
  EXPECT_EQ(h.RecentFiles(), (Names{b, a}));
  h.SetEnableMenuList(true);
  EXPECT_TRUE(Rendered.SeparatorVisible);
  EXPECT_EQ(CaptionsOf(Rendered), (Names{"&1 " + b, "&2 " + a}));
}

}  // namespace
}  // namespace elx
