// Opening editors and browsers of records, window captions, and the questions and saves before a
// document window closes, with the application's windows and the operator played from a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/DocumentOps.h"
#include "core/VXObjDesc.h"
#include "tests/core/FakeWindows.h"

namespace elx::test {
namespace {

namespace fs = std::filesystem;

// Keeps its record's notifications, answers some of them, and writes the answered ones into a
// shared trail (to see their order among the window calls).
class TAnswerUsr : public TLogUsr {
 public:
  // trail may be null; answers are then given without being logged.
  TAnswerUsr(TVXObj* rec, std::vector<std::string>* trail = nullptr) : TLogUsr(rec), FTrail(trail) {}
  std::map<int, intptr_t> Answers;
  // Every notification goes to TLogUsr first, so it is counted even when answered. An answer is
  // given, and logged as "user <code>", only for this record's own notifications that have an
  // entry in Answers. Others return the base result.
  intptr_t Notify(int code, TVXSender* sender) override {
    intptr_t r = TLogUsr::Notify(code, sender);
    auto it = Answers.find(code);
    if (sender != VXObj() || it == Answers.end()) return r;
    if (FTrail) FTrail->push_back("user " + std::to_string(code));
    return it->second;
  }

 private:
  std::vector<std::string>* FTrail;
};

// Turns a braced list into a vector for comparison with the recorded calls.
std::vector<std::string> Strings(std::initializer_list<std::string> l) { return l; }

class DocumentOps : public TScriptedWindowsTest {
 protected:
  // The file folder is the test's temporary folder, so captions and save dialogs are relative to
  // it.
  void SetUp() override {
    TScriptedWindowsTest::SetUp();
    ObjDescOf(VXFDesc).SetDefDir(Dir.Path().string());
  }
  void TearDown() override {
    // The default folders of these three descriptors are reset after each test because they live
    // on past the fixture.
    TScriptedWindowsTest::TearDown();
    for (const TVXRecDesc* d : {&VXFDesc, &TSMDesc, &TSADesc}) ObjDescOf(*d).SetDefDir("");
  }

  // A method part with two entries, and a sample with a data line.
  static TVXObj* AddMethod(TVXObj& root, const std::string& title) {
    // The method part gets two TSTE entries named e1 and e2. Several tests check e1 as the first
    // entry after saving or reverting.
    TVXObj* m = root.Add(TSMID);
    m->SetName(title);
    for (const char* key : {"e1", "e2"}) m->Add(StrToRecID("TSTE"))->SetName(key);
    return m;
  }
  static TVXObj* AddSample(TVXObj& root) {
    TVXObj* s = root.Add(TSAID);
    s->SetName("S1");
    s->Add(TSADID)->SetName("Line1");
    return s;
  }
  // The document saved under `name`, then changed: the first entry of its first method part
  // renamed.
  static void SaveThenChange(TVXFObj& root, const std::string& name) {
    // ASSERT_TRUE inside a void helper returns only from the helper; the calling test goes on.
    root.SaveToFile(name);
    root.Child(0)->Child(0)->SetName("changed");
    ASSERT_TRUE(root.Modified());
  }
  static std::string FirstEntry(TVXObj& root) { return root.Child(0)->Child(0)->GetName(); }
  // Dir joins the name onto the temporary folder path.
  std::string Path(const std::string& name) const { return Dir / name; }
  // Loads a separate tree so the file's contents can be checked without touching the open
  // document.
  static std::unique_ptr<TVXFObj> Load(const std::string& name) {
    auto r = std::make_unique<TVXFObj>();
    r->LoadFromFile(name);
    return r;
  }
};

// ---------------------------------------------------------------- editors

TEST_F(DocumentOps, EditAsksTheMainWindowThenTheUsersAndStopsWhenEitherAnswers) {
  // main and user are the answers to the main window and to the record's user; result and trail
  // are what Edit returns and the calls seen.
  struct TRow {
    const char* name;
    intptr_t main, user;
    int result;
    std::vector<std::string> trail;
  };
  // A nonzero answer from either stops Edit with mrCancel before any form is opened. Only when
  // neither answers is the window restored and a modeless form opened, returning mrOK.
  const TRow rows[] = {
      {"main window handles it", 1, 0, mrCancel, {"main 7305"}},
      {"an editor is already open", 0, 1, mrCancel, {"main 7305", "user 7308"}},
      {"nobody has it", 0, 0, mrOK, {"main 7305", "user 7308", "restore", "form [doc]:Test box modeless"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TVXFObj root;
    root.SetFileName(Path("doc.VXF"));
    TVXObj* box = root.Add(StrToRecID("TSTK"));
    Win.Calls.clear();
    Win.MainAnswers = {{vxnBeforeEdit, row.main}};
    // Shares the window trail so the user's answer shows up between the window calls.
    TAnswerUsr user(box, &Win.Calls);
    user.Answers = {{vxnIsEditorOpen, row.user}};
    EXPECT_EQ(Edit(*box), row.result);
    EXPECT_EQ(Win.Calls, row.trail);
  }
}

TEST_F(DocumentOps, EditorIsModalForFlaggedRecordsModalFormsAndEditModal) {
  TVXFObj root;
  root.SetFileName(Path("doc.VXF"));
  TVXObj* box = root.Add(StrToRecID("TSTK"));
  // The limits record is flagged for modal editing.
  TVXObj* limits = root.Add(TSVID)->Add(TSVLID);  // flag 0x40
  struct TRow {
    const char* name;
    TVXObj* rec;
    bool activeModal;
    std::function<int(TVXObj&)> open;
    std::vector<std::string> calls;
  };
  // The trails show modal forms opened without a "restore" call, except when a modal form is
  // already active. In that case the window is restored and the form still opens modal.
  const TRow rows[] = {
      {"plain record", box, false, Edit, {"main 7305", "restore", "form [doc]:Test box modeless"}},
      {"record flagged for modal editing", limits, false, Edit,
       {"main 7305", "form [doc]:View options/View Limits modal"}},
      {"a modal form is active", box, true, Edit, {"main 7305", "restore", "form [doc]:Test box modal"}},
      {"EditModal", box, false, EditModal, {"main 7305", "form [doc]:Test box modal"}},
      {"EditObj not modal", box, false, [](TVXObj& r) { return EditObj(r, false); },
       {"main 7305", "restore", "form [doc]:Test box modeless"}},
      {"the root's EditObj", box, false, [&root](TVXObj& r) { return root.EditObj(r, true); },
       {"main 7305", "form [doc]:Test box modal"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    Win.Calls.clear();
    Win.ActiveModal = row.activeModal;
    // Forms return mrCancel here, so each opener returning mrCancel shows the form's result is
    // passed through.
    Win.FormResult = mrCancel;
    EXPECT_EQ(row.open(*row.rec), mrCancel);  // the form's result
    EXPECT_EQ(Win.Calls, row.calls);
  }
}

// The editor is looked up by the tag plus "EDIT", and its return value is returned by Edit.
TEST_F(DocumentOps, ExportedEditorIsPreferredAndNamedByTheTag) {
  TVXFObj root;
  root.SetFileName(Path("doc.VXF"));
  TVXObj* box = root.Add(StrToRecID("TSTK"));
  TVXObj* view = root.Add(TSVID);
  TVXObj* edited = nullptr;
  // Records which record the editor was given.
  Win.Editors["TSTKEDIT"] = [&](TVXObj& r) {
    edited = &r;
    return 7;
  };
  EXPECT_EQ(Edit(*box), 7);
  EXPECT_EQ(edited, box);
  EXPECT_EQ(Win.Calls, Strings({"main 7305", "restore", "editor TSTKEDIT"}));
  // A three-character tag gives a three-character prefix; no editor there: the generated form.
  Win.Calls.clear();
  Win.LookedUp.clear();
  // No TSVEDIT is registered, so the lookup fails and the generated form opens with mrOK.
  EXPECT_EQ(Edit(*view), mrOK);
  EXPECT_EQ(Win.LookedUp, Strings({"TSVEDIT"}));
  EXPECT_EQ(Win.Calls, Strings({"main 7305", "restore", "form [doc]:View options modeless"}));
}

// While the exported editor is opening, the root reports its record through OpeningEditorOf. The
// Edit call inside the editor therefore goes to the generated form instead of back to the editor.
// Afterwards OpeningEditorOf is null again.
TEST_F(DocumentOps, ExportedEditorFallingBackToTheGenericEditGetsTheForm) {
  TVXFObj root;
  root.SetFileName(Path("doc.VXF"));
  TVXObj* box = root.Add(StrToRecID("TSTK"));
  TVXObj* openingInside = nullptr;
  Win.Editors["TSTKEDIT"] = [&](TVXObj& r) {
    openingInside = root.OpeningEditorOf();
    return Edit(r);
  };
  EXPECT_EQ(root.OpeningEditorOf(), nullptr);
  EXPECT_EQ(Edit(*box), mrOK);
  EXPECT_EQ(openingInside, box);
  EXPECT_EQ(root.OpeningEditorOf(), nullptr);
  EXPECT_EQ(Win.Calls, Strings({"main 7305", "restore", "editor TSTKEDIT", "main 7305", "restore",
                                "form [doc]:Test box modeless"}));
}

// The first run throws. The opening record must still be cleared, or the second Edit would be
// taken for the fallback inside the editor and skip it.
TEST_F(DocumentOps, FailingEditorIsForgotten) {
  TVXFObj root;
  TVXObj* box = root.Add(StrToRecID("TSTK"));
  int runs = 0;
  Win.Editors["TSTKEDIT"] = [&](TVXObj&) -> int {
    if (++runs == 1) throw std::runtime_error("editor broke");
    return 3;
  };
  EXPECT_THROW(Edit(*box), std::runtime_error);
  EXPECT_EQ(root.OpeningEditorOf(), nullptr);
  // The record is not taken for one whose editor is still opening.
  EXPECT_EQ(Edit(*box), 3);
  EXPECT_EQ(runs, 2);
}

// A nonzero answer to the open-browser query stops Browse with mrCancel. Otherwise the browser
// opens modal when the record is flagged or a modal form is active, and its result (5 here) is
// returned.
TEST_F(DocumentOps, BrowserAsksTheUsersAndIsModalWhenFlaggedOrFromAModalForm) {
  TVXFObj root;
  TVXObj* box = root.Add(StrToRecID("TSTK"));
  TVXObj* modalBox = root.Add(StrToRecID("TSTK"));
  modalBox->SetFlag(rfModalBrowse, true);
  struct TRow {
    const char* name;
    TVXObj* rec;
    bool activeModal;
    intptr_t user;
    std::function<int(TVXObj&)> open;
    int result;
    std::vector<std::string> calls;
  };
  const TRow rows[] = {
      {"a browser is already open", box, false, 1, Browse, mrCancel, {"user 7309"}},
      {"plain record", box, false, 0, Browse, 5, {"user 7309", "browser modeless"}},
      {"record flagged for modal browsing", modalBox, false, 0, Browse, 5, {"user 7309", "browser modal"}},
      {"a modal form is active", box, true, 0, Browse, 5, {"user 7309", "browser modal"}},
      {"the root's BrowseObj", box, false, 0, [&root](TVXObj& r) { return root.BrowseObj(r); }, 5,
       {"user 7309", "browser modeless"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    Win.Calls.clear();
    Win.ActiveModal = row.activeModal;
    Win.BrowserResult = 5;
    // The user is made per row on that row's record, so only that record's notifications are
    // answered.
    TAnswerUsr user(row.rec, &Win.Calls);
    user.Answers = {{vxnIsBrowserOpen, row.user}};
    EXPECT_EQ(row.open(*row.rec), row.result);
    EXPECT_EQ(Win.Calls, row.calls);
  }
}

// Without windows every opener returns mrNone, saves return false and main-window notifications
// return 0.
TEST_F(DocumentOps, WithoutWindowsNothingOpensAndDialogsCountAsCancelled) {
  Services().Windows = nullptr;
  TVXFObj root;
  TVXObj* m = AddMethod(root, "m");
  EXPECT_EQ(Edit(*m), mrNone);
  EXPECT_EQ(EditModal(*m), mrNone);
  EXPECT_EQ(Browse(*m), mrNone);
  EXPECT_FALSE(SaveAs(*m));
  EXPECT_FALSE(Save(*m));
  EXPECT_EQ(MainWindowNotify(vxnAccepted, m), 0);
  // CanClose still asks whether to discard; the answer No keeps the document open.
  Prompt.Expect(TPromptKind::Confirmation, "Discard the file?", TPromptButtons::YesNo, prNo);
  EXPECT_FALSE(CanClose(*m));
}

// Each notification is sent to the main window. The answer is its configured value, and 0 when it
// has none.
TEST_F(DocumentOps, MainWindowNotificationsGoToTheWindows) {
  TVXFObj root;
  TVXObj* m = AddMethod(root, "m");
  Win.MainAnswers = {{vxnEditFormOK, 1}};
  EXPECT_EQ(MainWindowNotify(vxnEditFormOK, m), 1);
  EXPECT_EQ(MainWindowNotify(vxnEditedInBrowser, m), 0);
  EXPECT_EQ(Win.Calls, Strings({"main 7306", "main 7311"}));
}

// The record belongs to no tree. Every operation fails with code 4010, naming the step that needed
// the top owner, and no window call is made.
TEST_F(DocumentOps, RecordWithoutRootFails4010) {
  TTestObj<TSVLDesc> loose;
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { Edit(loose); }, "TSVL 4010 Edit"},
      {[&] { EditModal(loose); }, "TSVL 4010 EditModal"},
      {[&] { Browse(loose); }, "TSVL 4010 Browse"},
      {[&] { EditObj(loose, false); }, "TSVL 4010 GetTopOwner"},
      {[&] { WindowCaption(loose); }, "TSVL 4010 GetTopOwner"},
      {[&] { Save(loose); }, "TSVL 4010 GetTopOwner"},
      {[&] { SaveAs(loose); }, "TSVL 4010 GetTopOwner"},
      {[&] { Revert(loose); }, "TSVL 4010 GetTopOwner"},
  };
  for (auto& [action, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorText(action), text);
  }
  EXPECT_TRUE(Win.Calls.empty());
  // A record outside any document closes without questions.
  EXPECT_TRUE(CanClose(loose));  // not part of a document: nothing to ask
}

// The file name is shown relative to the file folder. For the binary extension, in either case,
// the extension is dropped; a text file keeps it. The owners' captions from the top level down
// follow after a colon.
TEST_F(DocumentOps, CaptionIsTheFileNameRelativeToTheFileFolderThenTheOwnersCaptions) {
  struct TRow {
    const char* name;
    std::string file;
    bool ofRoot;
    std::string caption;
  };
  const TRow rows[] = {
      {"file in the file folder", Path("doc.VXF"), false, "[doc]:View options/View Limits"},
      {"file in a subfolder, extension in lower case", Path("sub/doc.vxf"), false, "[sub/doc]:View options/View Limits"},
      {"file elsewhere", "/elsewhere/doc.VXF", false, "[/elsewhere/doc]:View options/View Limits"},
      {"text form keeps its extension", Path("doc.ASC"), false, "[doc.ASC]:View options/View Limits"},
      {"the root itself", Path("doc.VXF"), true, "[doc]:File"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TVXFObj root;
    root.SetFileName(row.file);
    TVXObj* limits = root.Add(TSVID)->Add(TSVLID);
    TLogUsr rootUsr(&root);
    EXPECT_EQ(WindowCaption(row.ofRoot ? root : *limits), row.caption);
    // Building the caption sends vxnBeforeSaveAs once to the root.
    EXPECT_EQ(rootUsr.CountOf(vxnBeforeSaveAs), 1);
  }
}

// ---------------------------------------------------------------- closing

TEST_F(DocumentOps, ClosingAnUnnamedDocumentOffersSaveAsThenDiscarding) {
  // saveAs answers the Save As dialog and discard answers the prompt that follows a cancelled
  // dialog. A NONAME file name counts as unnamed, like an empty one.
  struct TRow {
    const char* name;
    std::string file;
    std::optional<std::string> saveAs;  // nullopt: the dialog is cancelled
    std::optional<int> discard;         // the answer to "Discard the file?", when asked
    bool closes;
  };
  const TRow rows[] = {
      {"cancelled, then not discarded", "", std::nullopt, prNo, false},
      {"cancelled, then discarded", "", std::nullopt, prYes, true},
      {"NONAME document discarded", Path("NONAME3.VXF"), std::nullopt, prYes, true},
      {"saved under a name", "", Path("kept.VXF"), std::nullopt, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TVXFObj root;
    root.SetFileName(row.file);
    TVXObj* m = AddMethod(root, "m");
    // Unchanged documents without a real name still go through the Save As question.
    root.SetModified(false);  // unchanged: still asked
    TLogUsr user(m);
    Win.Calls.clear();
    // A nullopt answer cancels the dialog.
    Win.FileAnswers = {row.saveAs};
    if (row.discard) Prompt.Expect(TPromptKind::Confirmation, "Discard the file?", TPromptButtons::YesNo, *row.discard);
    EXPECT_EQ(CanClose(*m), row.closes);
    // Neither discarding nor closing removes the record from the document.
    EXPECT_EQ(root.Count(), 1);  // nothing was taken out of the document
    // vxnDiscarded reaches the record's user only when the discard prompt is answered Yes.
    EXPECT_EQ(user.CountOf(vxnDiscarded), row.discard == prYes ? 1 : 0);
    EXPECT_FALSE(root.Modified());
    // Only the one save dialog is shown per row; the discard question goes to the prompt script,
    // not the windows.
    ASSERT_EQ(Win.Calls.size(), 1u);
    EXPECT_EQ(Win.Calls[0].rfind("save ", 0), 0u);
    if (row.saveAs) {
      EXPECT_TRUE(fs::exists(*row.saveAs));
      EXPECT_EQ(root.FileName(), *row.saveAs);
    }
    // Done checks that every scripted prompt and dialog answer was used.
    Prompt.Done();
    Win.Done();
  }
}

// Discarding clears Modified even when the document had real changes.
TEST_F(DocumentOps, DiscardingAChangedUnnamedDocumentClearsModified) {
  TVXFObj root;
  TVXObj* m = AddMethod(root, "m");
  ASSERT_TRUE(root.Modified());
  Win.FileAnswers = {std::nullopt};
  Prompt.Expect(TPromptKind::Confirmation, "Discard the file?", TPromptButtons::YesNo, prYes);
  EXPECT_TRUE(CanClose(*m));
  EXPECT_FALSE(root.Modified());
}

// A read-only document never writes its own file. No discards the changes only by clearing
// Modified, and Yes goes through Save As to another file.
TEST_F(DocumentOps, ClosingAModifiedReadOnlyDocument) {
  struct TRow {
    const char* name;
    int answer;
    // Outer nullopt: no dialog is expected. Inner nullopt: the dialog is cancelled.
    std::optional<std::optional<std::string>> saveAs;  // the dialog, when it is shown
    bool closes, modified;
  };
  const std::string other = Path("other.VXF");
  const TRow rows[] = {
      {"Cancel keeps it open", prCancel, std::nullopt, false, true},
      {"No discards the changes without writing", prNo, std::nullopt, true, false},
      {"Yes, save as cancelled", prYes, std::optional<std::string>(), false, true},
      {"Yes, saved to another file", prYes, other, true, false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Removes the file of an earlier row so fs::exists below reflects only this row.
    fs::remove(other);
    const std::string file = Path("ro.VXF");
    TVXFObj root;
    AddMethod(root, "m");
    SaveThenChange(root, file);
    root.SetReadOnly(true);
    const auto before = ReadBytes(file);
    Prompt.Expect(TPromptKind::Confirmation, file + " was opened Read Only but modified. Save to other file?",
                  TPromptButtons::YesNoCancel, row.answer);
    if (row.saveAs) Win.FileAnswers = {*row.saveAs};
    EXPECT_EQ(CanClose(*root.Child(0)), row.closes);
    EXPECT_EQ(root.Modified(), row.modified);
    // The original file is the same in every row, whatever the answer.
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(FirstEntry(root), "changed");  // nothing reverted
    // True only when a dialog was expected and given a file name.
    const bool savedOther = row.saveAs && *row.saveAs;
    EXPECT_EQ(fs::exists(other), savedOther);
    if (savedOther) {
      EXPECT_EQ(FirstEntry(*Load(other)), "changed");
    }
    Prompt.Done();
    Win.Done();
  }
}

// Cancel leaves the change in memory. No reloads the document from its file, so the entry is e1
// again. Yes writes the change. None of these answers opens a dialog.
TEST_F(DocumentOps, ClosingAModifiedDocumentAsksToSave) {
  struct TRow {
    const char* name;
    int answer;
    bool closes, modified;
    std::string inMemory, inFile;  // the first entry's name afterwards
  };
  const TRow rows[] = {
      {"Cancel keeps it open", prCancel, false, true, "changed", "e1"},
      {"No reverts to the file", prNo, true, false, "e1", "e1"},
      {"Yes saves", prYes, true, false, "changed", "changed"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = Path("doc.VXF");
    TVXFObj root;
    AddMethod(root, "m");
    SaveThenChange(root, file);
    Prompt.Expect(TPromptKind::Confirmation, "File modified, save changes? " + file, TPromptButtons::YesNoCancel,
                  row.answer);
    EXPECT_EQ(CanClose(*root.Child(0)), row.closes);
    EXPECT_EQ(root.Modified(), row.modified);
    EXPECT_EQ(FirstEntry(root), row.inMemory);
    EXPECT_EQ(FirstEntry(*Load(file)), row.inFile);
    EXPECT_TRUE(Win.Calls.empty());  // no dialog
    Prompt.Done();
  }
}

// When saving fails after Yes, an error is shown and the document stays open and modified. A
// read-only document also keeps its old file name.
TEST_F(DocumentOps, FailedSaveAfterYesKeepsTheDocumentOpenAndModified) {
  const std::string missing = Path("gone/doc.VXF");  // its folder does not exist
  {
    SCOPED_TRACE("save under its own name");
    TVXFObj root;
    AddMethod(root, "m");
    root.SetFileName(missing);
    Prompt.Expect(TPromptKind::Confirmation, "File modified, save changes? " + missing, TPromptButtons::YesNoCancel,
                  prYes);
    // The failing write is expected to be reported through an error prompt.
    Prompt.ExpectError();
    EXPECT_FALSE(CanClose(*root.Child(0)));
    EXPECT_TRUE(root.Modified());
    Prompt.Done();
  }
  {
    SCOPED_TRACE("read-only document saved to another file");
    const std::string file = Path("ro.VXF");
    TVXFObj root;
    AddMethod(root, "m");
    SaveThenChange(root, file);
    root.SetReadOnly(true);
    Prompt.Expect(TPromptKind::Confirmation, file + " was opened Read Only but modified. Save to other file?",
                  TPromptButtons::YesNoCancel, prYes);
    Win.FileAnswers = {missing};
    Prompt.ExpectError();
    EXPECT_FALSE(CanClose(*root.Child(0)));
    EXPECT_TRUE(root.Modified());
    EXPECT_EQ(root.FileName(), file);
  }
  // No save attempt created the missing folder.
  EXPECT_FALSE(fs::exists(Path("gone")));
}

// Only the view that owns the record's close prompt asks. With no view, one always asks. A grid
// asks for records in a grid and an edit form for records in an edit form. Any view asks when the
// record has the always-prompt flag.
TEST_F(DocumentOps, OnlyTheViewThatOwnsTheClosePromptAsks) {
  struct TRow {
    const char* name;
    TViewKind view;
    int state;
    bool alwaysPrompt, asks;
  };
  const TRow rows[] = {
      {"no view", TViewKind::None, 0, false, true},
      {"grid, record in no grid", TViewKind::Grid, 0, false, false},
      {"grid, record in a grid", TViewKind::Grid, osInGrid, false, true},
      {"edit form, record in a grid", TViewKind::EditForm, osInGrid, false, false},
      {"edit form, record in an edit form", TViewKind::EditForm, osInEditForm, false, true},
      {"other window, record in a grid", TViewKind::Other, osInGrid, false, false},
      {"other window, record always prompts", TViewKind::Other, 0, true, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = Path("doc.VXF");
    TVXFObj root;
    TVXObj* m = AddMethod(root, "m");
    SaveThenChange(root, file);
    // The state bits mark where the record is shown; 0 means in no grid or form.
    m->SetState(row.state, true);
    m->SetFlag(rfAlwaysClosePrompt, row.alwaysPrompt);
    if (row.asks)
      Prompt.Expect(TPromptKind::Confirmation, "File modified, save changes? " + file, TPromptButtons::YesNoCancel,
                    prCancel);
    // The prompt is answered Cancel, so CanClose is false exactly when the question was asked.
    EXPECT_EQ(CanClose(*m, row.view), !row.asks);
    Prompt.Done();
  }
}

// Neither an entry inside a method part nor the root itself counts as a closable document here, so
// nothing is asked even though the tree is modified.
TEST_F(DocumentOps, RecordsThatAreNoDocumentCloseWithoutQuestions) {
  TVXFObj root;
  TVXObj* m = AddMethod(root, "m");
  ASSERT_TRUE(root.Modified());
  EXPECT_TRUE(CanClose(*m->Child(0)));  // an entry of the method
  EXPECT_TRUE(CanClose(root));
  EXPECT_TRUE(Win.Calls.empty());
}

// ---------------------------------------------------------------- saving

TEST_F(DocumentOps, SaveAsOffersTheTypeOfTheRecordAndItsDocumentUnit) {
  // Default folders are set on the descriptors of the method part, the sample and the file; the
  // raw data line keeps an empty one.
  ObjDescOf(TSMDesc).SetDefDir("/methods");
  ObjDescOf(TSADesc).SetDefDir("/samples");
  ObjDescOf(VXFDesc).SetDefDir("/files");
  TVXFObj root;
  root.SetFileName(Path("doc.VXF"));
  TVXObj* m = AddMethod(root, "m");
  TVXObj* sample = AddSample(root);
  TVXObj* line = sample->Child(0);
  struct TRow {
    const char* name;
    TVXObj* rec;
    std::string title, filter, dir, ext, offered;
    std::vector<TVXObj*> toldBeforeSaveAs;
  };
  // A part of the file is offered its own type and the file type, and the file and the part are
  // told before saving. A document unit is offered only its own type. A record inside a unit is
  // offered its type with the unit's extension, plus the unit's type, and the unit and the record
  // are told.
  const TRow rows[] = {
      {"part of the file", m, "Test method", "Test method (*.TSM)|*.TSM|File (*.VXF)|*.VXF", "/methods", ".TSM",
       Path("doc.TSM"), {&root, m}},
      {"a document unit", sample, "Sample", "Sample (*.TSA)|*.TSA", "/samples", ".TSA", Path("doc.TSA"), {sample}},
      {"inside a document unit", line, "Raw Data", "Raw Data (*.TSA)|*.TSA|Sample (*.TSA)|*.TSA", "", ".TSA",
       Path("doc.TSA"), {sample, line}},
      {"the file", &root, "File", "File (*.VXF)|*.VXF", "/files", ".VXF", Path("doc.VXF"), {&root}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::unique_ptr<TLogUsr>> users;
    // A log user on each of the four records, to count who is told vxnBeforeSaveAs.
    for (TVXObj* r : {static_cast<TVXObj*>(&root), m, sample, line}) users.push_back(std::make_unique<TLogUsr>(r));
    Win.Calls.clear();
    Win.FileParams.clear();
    // Each dialog is cancelled, so SaveAs returns false.
    Win.FileAnswers = {std::nullopt};
    EXPECT_FALSE(SaveAs(*row.rec));
    EXPECT_EQ(Win.Calls, Strings({"save " + row.offered}));
    ASSERT_EQ(Win.FileParams.size(), 1u);
    const TFileDialogParams& p = Win.FileParams[0];
    EXPECT_EQ(p.Title, row.title);
    EXPECT_EQ(p.Filter, row.filter);
    EXPECT_EQ(p.InitialDir, row.dir);
    EXPECT_EQ(p.DefaultExt, row.ext);
    for (auto& u : users) {
      const bool told = std::find(row.toldBeforeSaveAs.begin(), row.toldBeforeSaveAs.end(), u->VXObj()) !=
                        row.toldBeforeSaveAs.end();
      EXPECT_EQ(u->CountOf(vxnBeforeSaveAs), told ? 1 : 0) << u->VXObj()->TagText();
    }
  }
  // Cancelled dialogs wrote nothing into the temporary folder.
  EXPECT_EQ(fs::directory_iterator(Dir.Path()), fs::directory_iterator());  // nothing written
}

// A name with the record's own extension, in any case, writes only that record's subtree and
// leaves the document's name alone. The file's extensions, binary or text, write the whole
// document and rename it.
TEST_F(DocumentOps, SaveAsUnderTheRecordsExtensionWritesOnlyItsSubtree) {
  struct TRow {
    const char* name;
    std::string chosen;
    bool alone;
  };
  const TRow rows[] = {
      {"record's own extension", Path("m.TSM"), true},
      {"record's extension in lower case", Path("m2.tsm"), true},
      {"file extension", Path("whole.VXF"), false},
      {"text form of the file", Path("whole.ASC"), false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TVXFObj root;
    root.SetFileName(Path("doc.VXF"));
    TVXObj* m = AddMethod(root, "m");
    AddSample(root);
    Win.FileAnswers = {row.chosen};
    EXPECT_TRUE(SaveAs(*m));
    auto loaded = Load(row.chosen);
    if (row.alone) {
      ASSERT_EQ(loaded->Count(), 1);
      EXPECT_EQ(loaded->Child(0)->RecID(), TSMID);
      EXPECT_EQ(loaded->Child(0)->Count(), 2);
      EXPECT_EQ(root.FileName(), Path("doc.VXF"));  // the document keeps its name
    } else {
      ASSERT_EQ(loaded->Count(), 2);
      EXPECT_EQ(loaded->Child(0)->RecID(), TSMID);
      EXPECT_EQ(loaded->Child(1)->RecID(), TSAID);
      EXPECT_EQ(root.FileName(), row.chosen);
    }
    // Neither kind of Save As writes the document under its old name.
    EXPECT_FALSE(fs::exists(Path("doc.VXF")));
  }
}

// A named document is written without a dialog. An empty name or a noname name opens Save As
// instead.
TEST_F(DocumentOps, SaveWritesANamedDocumentAndAsksForAName) {
  {
    SCOPED_TRACE("named");
    TVXFObj root;
    root.SetFileName(Path("doc.VXF"));
    TVXObj* m = AddMethod(root, "m");
    EXPECT_TRUE(Save(*m));
    EXPECT_FALSE(root.Modified());
    EXPECT_EQ(Load(Path("doc.VXF"))->Count(), 1);
    EXPECT_TRUE(Win.Calls.empty());
  }
  for (const std::string& unnamed : {std::string(), Path("noname1.VXF")}) {
    SCOPED_TRACE("unnamed: " + unnamed);
    TVXFObj root;
    root.SetFileName(unnamed);
    TVXObj* m = AddMethod(root, "m");
    Win.Calls.clear();
    Win.FileAnswers = {std::nullopt};
    // The dialog is cancelled, so Save fails and the document stays modified.
    EXPECT_FALSE(Save(*m));
    EXPECT_EQ(Win.Calls.size(), 1u);
    EXPECT_TRUE(root.Modified());
  }
  // The noname path is never written.
  EXPECT_FALSE(fs::exists(Path("noname1.VXF")));
}

// Revert reloads the file and replaces the record with the one there of the same tag and name. The
// added entry and the rename go, and the other method part stays.
TEST_F(DocumentOps, RevertTakesTheRecordOfTheSameTagAndNameFromTheFile) {
  const std::string file = Path("doc.VXF");
  TVXFObj root;
  AddMethod(root, "a");
  TVXObj* b = AddMethod(root, "b");
  Put(*b, "Title", "b");
  b->Child(0)->SetName("b1");
  root.SaveToFile(file);
  b->Child(0)->SetName("changed");
  b->Add(StrToRecID("TSTE"))->SetName("extra");
  Revert(*b);
  ASSERT_EQ(b->Count(), 2);
  EXPECT_EQ(b->Child(0)->GetName(), "b1");
  EXPECT_EQ(b->Child(1)->GetName(), "e2");
  EXPECT_EQ(root.Count(), 2);
}

// With no file to read, Revert removes the record's children but keeps its fields. It clears
// Modified without creating the file.
TEST_F(DocumentOps, RevertWithoutAFileClearsTheRecord) {
  TVXFObj root;
  root.SetFileName(Path("missing.VXF"));
  TVXObj* m = AddMethod(root, "m");
  ASSERT_TRUE(root.Modified());
  Revert(*m);
  EXPECT_EQ(m->Count(), 0);
  EXPECT_EQ(Raw(*m, "Title"), "m");  // only the children go
  EXPECT_FALSE(root.Modified());
  EXPECT_FALSE(fs::exists(Path("missing.VXF")));
}

}  // namespace
}  // namespace elx::test
