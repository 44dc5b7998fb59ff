// Record users: child users that follow the record tree, root users that own their file, and the
// files they write when they go.
#include "core/RecordUsers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/DocumentWindows.h"
#include "tests/core/TestTypes.h"

namespace elx::test {
namespace {

namespace fs = std::filesystem;

// Tests the record-user layer. A user attached to a record mirrors that record's children with
// child users made by its child-user class, and a root user owns a file root that it loads from a
// path or creates there. Destroying a user writes no file. The fixture runs each test inside a
// fresh temporary directory and sends every operator prompt through a script of expected
// questions, failing on any question that is unscripted or never asked. Test users record their
// hook calls in Events and count live instances through a shared counter, so tests can check that
// whole user trees are built and released.
constexpr TRecID TSTKID = StrToRecID("TSTK");
constexpr TRecID TSTAID = StrToRecID("TSTA");

// A user that mirrors its record's children with users of its own class (tag 0: any record),
// counting the live ones and keeping what its hooks were told.
class TMirrorUsr : public TVXObjUsr {
 public:
  // A non-null live pointer is counted up here and down in the destructor, so the fixture's Live
  // equals the number of users still alive.
  explicit TMirrorUsr(TRecID classTag = 0, int* live = nullptr) : FClassTag(classTag), FLive(live) {
    if (FLive) ++*FLive;
    // The factory captures the same counter and makes mirror users in turn, so users at every
    // depth mirror their own record's children and all count in Live. Children get tag 0, which
    // the class comment calls any record.
    SetChildUsrClass({0, [live](TVXObjUsr&, TVXObj&) -> std::unique_ptr<TVXObjUsr> {
                        return std::make_unique<TMirrorUsr>(0, live);
                      }});
  }
  ~TMirrorUsr() override {
    if (FLive) --*FLive;
  }
  TRecID ClassRecID() const override { return FClassTag; }
  void ChildAdded() override { Events.push_back("ChildAdded"); }
  void FileNameChanged() override { Events.push_back("FileNameChanged"); }
  void GridOpened(TVXSender*) override { Events.push_back("GridOpened"); }
  void ChildUsrDestroyed(TVXObjUsr&) override { Events.push_back("ChildUsrDestroyed"); }
  void AfterFileCreate() override { Events.push_back("AfterFileCreate"); }
  void BeforeRefresh() override { Events.push_back("BeforeRefresh"); }
  // The answer to vxnAllowChange: the test expects UsersNotify to return 0 while this is true and
  // -1 once it is false.
  bool AllowChange(TVXSender*) override { return Allow; }

  std::vector<std::string> Events;
  bool Allow = true;

 private:
  TRecID FClassTag;
  int* FLive;
};

// A root user of test boxes (default file "TSTK.TST").
class TBoxUsr : public TMirrorUsr {
 public:
  explicit TBoxUsr(int* live = nullptr) : TMirrorUsr(TSTKID, live) {}
};

// A root user without a class of child users.
class TBareUsr : public TVXObjUsr {
 public:
  TRecID ClassRecID() const override { return TSTKID; }
};

// Questions the test expects, in order, with the answers to give; anything else fails the test.
class TScript {
 public:
  void Expect(std::string text, int answer) { FSteps.push_back({std::move(text), answer}); }
  // Takes the next scripted step and checks its text, kind and buttons. An unscripted question
  // fails the test and gets prCancel, so the code under test sees a refusal rather than a made-up
  // yes.
  int Answer(TPromptKind kind, std::string_view text, TPromptButtons buttons) {
    if (FSteps.empty()) {
      ADD_FAILURE() << "unexpected question: " << text;
      return prCancel;
    }
    auto step = FSteps.front();
    FSteps.pop_front();
    EXPECT_EQ(text, step.first);
    EXPECT_EQ(kind, TPromptKind::Confirmation) << text;
    EXPECT_EQ(buttons, TPromptButtons::YesNo) << text;
    return step.second;
  }
  // Called after each row and in TearDown, so a leftover step is reported where it should have
  // been used. Clearing it keeps the same step from being reported twice.
  void Done() {
    for (const auto& s : FSteps) ADD_FAILURE() << "question not asked: " << s.first;
    FSteps.clear();
  }

 private:
  std::deque<std::pair<std::string, int>> FSteps;
};

// The current directory for the lifetime of the object.
class TInDirectory {
 public:
  // FSaved is taken before the directory changes, and the destructor puts it back, so relative
  // names such as "TSTK.TST" resolve inside the temporary directory only for this object's
  // lifetime.
  explicit TInDirectory(const fs::path& dir) : FSaved(fs::current_path()) { fs::current_path(dir); }
  ~TInDirectory() { fs::current_path(FSaved); }

 private:
  fs::path FSaved;
};

// The file's inode: a save puts a new file in place, so a changed inode means it was written.
ino_t InodeOf(const std::string& path) {
  struct stat st{};
  // A failed stat gives 0 instead of an error, so a missing file can still be compared.
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Takes the list by value and erase-remove drops every copy of drop. The tests use it to compare
// the remaining hooks no matter how many FileNameChanged calls came in.
std::vector<std::string> Without(std::vector<std::string> events, const std::string& drop) {
  events.erase(std::remove(events.begin(), events.end(), drop), events.end());
  return events;
}

template <class F>
std::string UsrErrorText(F&& action, int* code = nullptr) {
  try {
    action();
  } catch (const EVXObjUsr& e) {
    if (code) *code = e.Code();
    return e.what();
  }
  return "(no EVXObjUsr)";
}

class RecordUsersTest : public TRecordTest {
 protected:
  void SetUp() override {
    TRecordTest::SetUp();
    // The prompt hook captures this, so it is valid only while the fixture, which owns Script, is
    // alive.
    Services().Prompt = [this](TPromptKind k, std::string_view t, TPromptButtons b) { return Script.Answer(k, t, b); };
  }
  void TearDown() override { Script.Done(); }

  // A file holding a box titled `title` with `items` entries.
  std::string MakeBoxFile(const std::string& name, const std::string& title, int items) {
    TVXFObj root;
    TVXObj* box = root.Add(TSTKID);
    box->SetName(title);
    for (int i = 0; i < items; ++i) box->Add(TSTAID)->SetName("item" + std::to_string(i));
    // The box is the root's only child, so a root user that later loads this file finds its record
    // at Child(0).
    const std::string path = Dir / name;
    root.SaveToFile(path);
    return path;
  }
  bool Logged(const std::string& part) const {
    for (const std::string& l : Recorded.LogLines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  // Members are built in order, so Dir exists before Cwd enters it. They are destroyed in reverse,
  // so the old directory is restored before Dir goes away.
  TTempDir Dir;
  TInDirectory Cwd{Dir.Path()};
  TScript Script;
  int Live = 0;
};

// ---------------------------------------------------------------- child users

TEST_F(RecordUsersTest, RecordsAddedUnderOneLockGetTheirUsersAtUnlockInRecordOrder) {
  auto box = TVXObjUsr::Create<TBoxUsr>(TSTKID, &Live);
  TVXObj& rec = *box->VXObj();
  // While the lock holds, added records get no users; the count of 0 before the unlock checks that
  // they are handed out only when it is released.
  rec.UpdateLock();
  TVXObj* first = rec.Add(TSTAID);
  TVXObj* second = rec.Add(TSTKID);
  EXPECT_EQ(box->ChildUsrCount(), 0);
  rec.UpdateUnlock();
  ASSERT_EQ(box->ChildUsrCount(), 2);
  EXPECT_EQ(box->ChildUsr(0)->VXObj(), first);
  EXPECT_EQ(box->ChildUsr(1)->VXObj(), second);
  EXPECT_EQ(box->ChildUsr(0)->Parent(), box.get());
  // The second record has tag TSTKID, and its mirror user reports that tag even though the mirror
  // class was built with tag 0.
  EXPECT_EQ(box->ChildUsr(1)->UsrRecID(), TSTKID);
}

TEST_F(RecordUsersTest, RecordAddedWithoutLockGetsItsUserAtOnceInItsPlace) {
  auto box = TVXObjUsr::Create<TBoxUsr>(TSTKID, &Live);
  TVXObj& rec = *box->VXObj();
  rec.Add(TSTAID);
  rec.Add(TSTAID);
  // With current at index 1 and osInsertAtCurrent set, the new record lands at index 1 between the
  // two items. The user list must follow that index, not append, which the loop below checks for
  // all three places.
  rec.SetCurrent(rec.Child(1));
  rec.SetState(osInsertAtCurrent, true);
  TVXObj* middle = rec.Add(TSTKID);
  ASSERT_EQ(rec.IndexOf(middle), 1);
  ASSERT_EQ(box->ChildUsrCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(box->ChildUsr(i)->VXObj(), rec.Child(i)) << i;
}

TEST_F(RecordUsersTest, DeletingARecordFreesItsUserAndTheUsersBelowIt) {
  auto box = TVXObjUsr::Create<TBoxUsr>(TSTKID, &Live);
  TVXObj& rec = *box->VXObj();
  TVXObj* inner = rec.Add(TSTKID);
  inner->Add(TSTAID);
  inner->Add(TSTAID);
  rec.Add(TSTAID);
  // Deleting the inner box must free it and its two items, so 5 - 3 = 2 users remain: the box and
  // the last item.
  ASSERT_EQ(Live, 5);  // the box, the inner box with its two items, the item
  ASSERT_EQ(box->ChildUsr(0)->ChildUsrCount(), 2);
  box->Events.clear();

  rec.DeleteChild(0);
  EXPECT_EQ(Live, 2);
  ASSERT_EQ(box->ChildUsrCount(), 1);
  EXPECT_EQ(box->ChildUsr(0)->VXObj(), rec.Child(0));
  // Only the box's direct child ends, so the box hears ChildUsrDestroyed once; the two item users
  // are released below the inner box.
  EXPECT_EQ(box->Events, std::vector<std::string>{"ChildUsrDestroyed"});
}

TEST_F(RecordUsersTest, ReplacingARecordUnderALockKeepsTheUsersInStep) {
  // Same number of children before and after, but two changes were released at once.
  auto box = TVXObjUsr::Create<TBoxUsr>(TSTKID, &Live);
  TVXObj& rec = *box->VXObj();
  rec.Add(TSTAID);
  rec.UpdateLock();
  // A delete and an add under one lock leave the count at 1, so a check by count alone would miss
  // the change. The test expects the user to follow the fresh record and the old one to be freed,
  // giving Live 2.
  rec.DeleteChild(0);
  TVXObj* fresh = rec.Add(TSTKID);
  rec.UpdateUnlock();
  ASSERT_EQ(box->ChildUsrCount(), 1);
  EXPECT_EQ(box->ChildUsr(0)->VXObj(), fresh);
  EXPECT_EQ(Live, 2);
}

TEST_F(RecordUsersTest, MirrorOffOrAddingLeavesTheChildUsersAlone) {
  auto box = TVXObjUsr::Create<TBoxUsr>(TSTKID, &Live);
  // With mirroring off the new record gets no user, and switching it back on does not catch up
  // until Refresh.
  box->SetMirror(false);
  box->VXObj()->Add(TSTAID);
  EXPECT_EQ(box->ChildUsrCount(), 0);
  box->SetMirror(true);
  box->Refresh();
  EXPECT_EQ(box->ChildUsrCount(), 1);
}

TEST_F(RecordUsersTest, AddAndGetChildUsers) {
  auto box = TVXObjUsr::Create<TBoxUsr>(TSTKID, &Live);
  TVXObj& rec = *box->VXObj();

  // AddChildUsr adds the named record itself and returns its user, and the mirror does not make a
  // second one for that record.
  TVXObjUsr* named = box->AddChildUsr(nullptr, TSTKID, "alpha");
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(rec.Count(), 1);
  EXPECT_EQ(named->VXObj(), rec.Child(0));
  EXPECT_EQ(rec.Child(0)->GetName(), "alpha");
  EXPECT_EQ(box->ChildUsrCount(), 1);  // the user's own addition did not create a second one

  EXPECT_EQ(box->GetOrAddChildUsr(TSTKID, "alpha"), named);
  // Without a name, the existing user of that tag is returned, here alpha. A new name adds a
  // record and a user.
  EXPECT_EQ(box->GetOrAddChildUsr(TSTKID), named);
  TVXObjUsr* beta = box->GetOrAddChildUsr(TSTKID, "beta");
  EXPECT_NE(beta, named);
  EXPECT_EQ(rec.Count(), 2);
  EXPECT_EQ(beta->GetName(), "beta");

  TVXObjUsr* found = nullptr;
  EXPECT_TRUE(box->FindChildUsr(rec.Child(1), found));
  EXPECT_EQ(found, beta);
  // The box's own record is not one of its children, so the search fails and also resets found to
  // nullptr.
  EXPECT_FALSE(box->FindChildUsr(&rec, found));
  EXPECT_EQ(found, nullptr);
}

TEST_F(RecordUsersTest, ChildUserMadeByTheParentAddsItsOwnRecord) {
  auto box = TVXObjUsr::Create<TBoxUsr>(TSTKID, &Live);
  // Given a parent, a tag and no record, the new user adds its own record under the box's record
  // and becomes the box's only child user.
  TMirrorUsr& item = TVXObjUsr::Create<TMirrorUsr>(*box, TSTAID, nullptr, TSTAID, &Live);
  ASSERT_EQ(box->VXObj()->Count(), 1);
  EXPECT_EQ(item.VXObj(), box->VXObj()->Child(0));
  EXPECT_EQ(item.UsrRecID(), TSTAID);
  ASSERT_EQ(box->ChildUsrCount(), 1);
  EXPECT_EQ(box->ChildUsr(0), &item);
}

TEST_F(RecordUsersTest, InconsistentConstructionFails) {
  TVXFObj other;
  TVXObj* stray = other.Add(TSTAID);
  struct TRow {
    const char* name;
    std::function<void(TBoxUsr&)> action;
    int code;
    std::string text;
  };
  // Each row must throw EVXObjUsr with exactly this code and message, compared byte for byte.
  const TRow rows[] = {
      {"record without parent",
       [stray](TBoxUsr&) { TBoxUsr u; u.Init(nullptr, stray, true, 0); }, 8001,
       "TVXObj(Basic)Usr 8001 (AObj <> nil) and (AOwner = nil)"},
      {"record of another tag",
       [stray](TBoxUsr& box) { TVXObjUsr::Create<TMirrorUsr>(box, TSTKID, stray); }, 8001,
       "TVXObj(Basic)Usr 8001 AObj.RecID <> ARecID)"},
      {"child user without a class",
       [](TBoxUsr& box) {
         // An empty child-user class makes the mirror fail with 8005 as soon as a record is added.
         box.SetChildUsrClass({});
         box.VXObj()->Add(TSTAID);
       },
       8005, "TVXObj(Basic)Usr 8005 Test box.CreateChildUsr: no child user class"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    auto box = TVXObjUsr::Create<TBoxUsr>(TSTKID, &Live);
    int code = 0;
    EXPECT_EQ(UsrErrorText([&] { row.action(*box); }, &code), row.text);
    EXPECT_EQ(code, row.code);
    // Each row uses a fresh box, and after the failure only that box may be alive, with no child
    // user left behind.
    EXPECT_EQ(box->ChildUsrCount(), 0);  // a failed child user leaves nothing behind
    EXPECT_EQ(Live, 1);
  }
  // The stray record ends with no users, so neither failed attach left a registration on it.
  EXPECT_EQ(stray->UserCount(), 0);
}

// ---------------------------------------------------------------- root users and files

TEST_F(RecordUsersTest, RootUserLoadsItsDefaultFileFoundInAnyCase) {
  // The file is written in lower case, yet the root user opens it and reports the name as found on
  // disk.
  MakeBoxFile("tstk.tst", "stored", 2);
  {
    auto box = TVXObjUsr::Create<TBoxUsr>(TSTKID, &Live);
    ASSERT_NE(box->FileRoot(), nullptr);
    EXPECT_EQ(box->VXObj()->Owner(), box->FileRoot());
    EXPECT_EQ(box->VXObj()->GetName(), "stored");
    EXPECT_EQ(box->ChildUsrCount(), 2);
    EXPECT_TRUE(box->FileRoot()->HasState(osDefaultFile));
    EXPECT_EQ(box->FileName(), "tstk.tst");
  }
  // The checked .ASC name is the one a write would make; its absence shows that destroying the
  // user wrote nothing.
  EXPECT_FALSE(fs::exists(Dir / "tstk.ASC"));  // going away writes nothing
  EXPECT_EQ(TVXObjUsr::DefaultFileName(StrToRecID("VXD")), "VXD.VXD");
}

TEST_F(RecordUsersTest, DestroyingARootUserWritesNothingSaveDoes) {
  struct TRow {
    const char* name;
    bool modify;
    bool removeFile;
  };
  // Unchanged, changed in memory, and file removed while open: destruction must leave the file as
  // it was, or absent.
  const TRow rows[] = {{"unmodified", false, false}, {"modified", true, false}, {"file gone", false, true}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = MakeBoxFile(std::string(row.name) + ".tst", "kept", 1);
    const std::string asc = Dir / (std::string(row.name) + ".ASC");
    const std::vector<uint8_t> before = ReadBytes(path);
    // A save puts a new file in place, so unchanged bytes plus an unchanged inode show the file
    // was not rewritten, not even with the same content.
    const ino_t inode = InodeOf(path);
    {
      auto box = TVXObjUsr::CreateFor<TBoxUsr>(path, &Live);
      EXPECT_FALSE(box->FileRoot()->Modified());
      if (row.modify) box->VXObj()->SetName("changed");
      // Removing the file while the user lives checks that going away does not recreate it.
      if (row.removeFile) fs::remove(path);
    }
    EXPECT_EQ(Live, 0);
    EXPECT_FALSE(fs::exists(asc));
    EXPECT_EQ(fs::exists(path), !row.removeFile);
    if (!row.removeFile) {
      EXPECT_EQ(ReadBytes(path), before);  // byte for byte, and not written again
      EXPECT_EQ(InodeOf(path), inode);
    }
  }
  // Save writes the owned root under its name.
  const std::string path = MakeBoxFile("saved.tst", "kept", 1);
  {
    auto box = TVXObjUsr::CreateFor<TBoxUsr>(path, &Live);
    box->VXObj()->SetName("changed");
    box->Save();
    EXPECT_FALSE(box->FileRoot()->Modified());
  }
  TVXFObj binary;
  binary.LoadFromFile(path);
  // The saved document keeps the box as the root's first child, so the change is read back at
  // Child(0).
  EXPECT_EQ(binary.Child(0)->GetName(), "changed");
}

TEST_F(RecordUsersTest, MissingFileIsCreatedOnlyWhenTheOperatorAgrees) {
  struct TRow {
    const char* name;
    int answer;
    bool created;
  };
  const TRow rows[] = {{"no", prNo, false}, {"yes", prYes, true}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = Dir / (std::string(row.name) + ".tst");
    const std::string asc = Dir / (std::string(row.name) + ".ASC");
    // The question carries the full path. Answering No makes the user fail with 8003 and the path,
    // and leaves no live user and no file.
    Script.Expect("File " + path + " not found. Create?", row.answer);
    std::unique_ptr<TBoxUsr> box;
    int code = 0;
    const std::string error = UsrErrorText([&] { box = TVXObjUsr::CreateFor<TBoxUsr>(path, &Live); }, &code);
    Script.Done();
    if (row.created) {
      EXPECT_EQ(error, "(no EVXObjUsr)");
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->FileName(), path);
      // Creating the file ends with the AfterFileCreate hook.
      EXPECT_EQ(box->Events.back(), "AfterFileCreate");
      box.reset();
    } else {
      EXPECT_EQ(error, "TVXObj(Basic)Usr 8003 " + path);
      EXPECT_EQ(code, 8003);
    }
    EXPECT_EQ(Live, 0);
    EXPECT_EQ(fs::exists(path), row.created);  // made when the operator agreed
    EXPECT_FALSE(fs::exists(asc));
  }
}

TEST_F(RecordUsersTest, MissingDefaultFileIsCreatedWithoutAsking) {
  {
    // Nothing is scripted, so any question asked while the default file is created would fail the
    // test.
    auto box = TVXObjUsr::CreateFor<TBoxUsr>("TSTK.TST", &Live);
    EXPECT_EQ(box->FileName(), "TSTK.TST");
    EXPECT_TRUE(fs::exists(Dir / "TSTK.TST"));
  }
  EXPECT_TRUE(fs::exists(Dir / "TSTK.TST"));
  EXPECT_FALSE(fs::exists(Dir / "TSTK.ASC"));
}

TEST_F(RecordUsersTest, CorruptedFileIsIgnoredOnlyWhenTheOperatorSaysSo) {
  const std::string damaged = "this is not a record file";
  struct TRow {
    const char* name;
    int answer;
  };
  const TRow rows[] = {{"answer No", prNo}, {"answer Yes", prYes}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row has its own file, so the Yes row never sees the No row's leftovers.
    const std::string stem = row.answer == prYes ? "yes" : "no";
    const std::string path = Dir / (stem + ".tst");
    WriteBytes(path, damaged);
    Script.Expect("File " + path + " corrupted. Ignore?", row.answer);
    std::unique_ptr<TBoxUsr> box;
    bool failed = false;
    // Any std::exception counts, since the test does not fix the type thrown after a refusal.
    try {
      box = TVXObjUsr::CreateFor<TBoxUsr>(path, &Live);
    } catch (const std::exception&) {
      failed = true;
    }
    Script.Done();
    if (row.answer == prNo) {
      EXPECT_TRUE(failed);
      EXPECT_EQ(Live, 0);
      // Nothing was written over the damaged file.
      const std::vector<uint8_t> bytes = ReadBytes(path);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), damaged);
      EXPECT_FALSE(fs::exists(Dir / (stem + ".ASC")));
    } else {
      EXPECT_FALSE(failed);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->FileName(), path);
      EXPECT_EQ(box->VXObj()->Count(), 0);
      // Ignoring the damage starts an empty document, refreshed before the file-create hook runs.
      EXPECT_EQ(Without(box->Events, "FileNameChanged"), (std::vector<std::string>{"BeforeRefresh", "AfterFileCreate"}));
      // The document now stands for the file: going away leaves it as it is, a save replaces
      // the damaged content.
      box.reset();
      const std::vector<uint8_t> bytes = ReadBytes(path);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), damaged);
      // The file on disk is still damaged, so reopening it asks the same question again.
      Script.Expect("File " + path + " corrupted. Ignore?", prYes);
      box = TVXObjUsr::CreateFor<TBoxUsr>(path, &Live);
      Script.Done();
      box->Save();
      box.reset();
      TVXFObj reread;
      reread.LoadFromFile(path);
      // After the save the file reads back with one child, the box record, in place of the damaged
      // bytes.
      EXPECT_EQ(reread.Count(), 1);
    }
  }
}

TEST_F(RecordUsersTest, CreateForFileWithoutNameStartsANewDocument) {
  auto box = TVXObjUsr::CreateFor<TBoxUsr>("", &Live);
  // An empty name starts a document named NONAME.TST.
  EXPECT_EQ(box->FileName(), "NONAME.TST");
  EXPECT_EQ(Without(box->Events, "FileNameChanged"), (std::vector<std::string>{"BeforeRefresh", "AfterFileCreate"}));
}

TEST_F(RecordUsersTest, LoadFromFileAssignsTheRecordAndClearsModified) {
  const std::string path = MakeBoxFile("load.tst", "loaded", 3);
  auto box = TVXObjUsr::CreateFor<TBoxUsr>("", &Live);
  TVXObj* rec = box->VXObj();
  // Live becomes 3: the box, the inner box and its item. After the load it is 4, the box plus
  // three file items, so the old child users were freed.
  rec->Add(TSTKID)->Add(TSTAID);
  ASSERT_EQ(Live, 3);
  ASSERT_TRUE(rec->Modified());

  box->LoadFromFile(path);
  // The user keeps the same record object, so pointers to it stay valid across the load.
  EXPECT_EQ(box->VXObj(), rec);  // the same record, now holding the file's content
  EXPECT_EQ(rec->GetName(), "loaded");
  ASSERT_EQ(rec->Count(), 3);
  EXPECT_FALSE(rec->Modified());
  EXPECT_FALSE(box->FileRoot()->Modified());
  EXPECT_EQ(box->FileName(), path);
  EXPECT_FALSE(box->Loading());
  ASSERT_EQ(box->ChildUsrCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(box->ChildUsr(i)->VXObj(), rec->Child(i)) << i;
  EXPECT_EQ(Live, 4);
}

TEST_F(RecordUsersTest, ChildUserLoadsIntoItsRecordAndKeepsTheDocumentsName) {
  const std::string path = MakeBoxFile("part.tst", "part", 2);
  auto box = TVXObjUsr::CreateFor<TBoxUsr>("", &Live);
  TVXObjUsr* child = box->AddChildUsr(nullptr, TSTKID, "empty");
  child->LoadFromFile(path);
  EXPECT_EQ(child->VXObj()->GetName(), "part");
  EXPECT_EQ(child->ChildUsrCount(), 2);
  // The child's load does not rename the document, which keeps NONAME.TST.
  EXPECT_EQ(box->FileName(), "NONAME.TST");
}

TEST_F(RecordUsersTest, NewEmptiesTheRecordAndNamesTheDocumentNoname) {
  const std::string path = MakeBoxFile("full.tst", "full", 2);
  auto box = TVXObjUsr::CreateFor<TBoxUsr>(path, &Live);
  box->New();
  EXPECT_EQ(box->VXObj()->Count(), 0);
  EXPECT_EQ(box->ChildUsrCount(), 0);
  EXPECT_EQ(box->FileName(), "NONAME.TST");
}

TEST_F(RecordUsersTest, SaveWritesTheOwnedRootUnderItsName) {
  auto box = TVXObjUsr::CreateFor<TBoxUsr>("", &Live);
  box->VXObj()->SetName("saved");
  const std::string path = Dir / "saved.tst";
  box->SetFileName(path);
  box->Save();
  EXPECT_FALSE(box->FileRoot()->Modified());
  TVXFObj reread;
  reread.LoadFromFile(path);
  EXPECT_EQ(reread.Child(0)->GetName(), "saved");
}

TEST_F(RecordUsersTest, AChangedRootUserGoingAwayTriesNoSave) {
  {
    auto box = TVXObjUsr::CreateFor<TBoxUsr>("", &Live);
    box->VXObj()->SetName("changed");
    // The path lies under a directory that does not exist. If the destructor tried to save, it
    // would log a Save line or make that directory.
    box->SetFileName((Dir / "no-such-dir") + "/x.tst");
  }
  EXPECT_FALSE(Logged("Save"));
  EXPECT_FALSE(fs::exists(Dir / "no-such-dir"));
}

TEST_F(RecordUsersTest, AssignFromCopiesTheRecordAndRefreshes) {
  auto source = TVXObjUsr::CreateFor<TBoxUsr>("", &Live);
  source->VXObj()->SetName("source");
  source->VXObj()->Add(TSTAID);
  source->VXObj()->Add(TSTAID);
  auto target = TVXObjUsr::CreateFor<TBoxUsr>("", &Live);
  target->Assign(*source);
  EXPECT_EQ(target->VXObj()->GetName(), "source");
  EXPECT_EQ(target->ChildUsrCount(), 2);
}

TEST_F(RecordUsersTest, OwnedRootDestroyedByOthersLetsTheOwnerFreeTheUser) {
  auto box = TVXObjUsr::CreateFor<TBoxUsr>("", &Live);
  box->VXObj()->Add(TSTAID);
  TVXFObj* root = box->FileRoot();
  std::unique_ptr<TVXFObj> rootHere;
  // The hook runs after the user has been detached from both the root and its record, so it may
  // free the user and must take over the root.
  box->OnFileRootDestroyed = [&](TVXObjUsr& u) {
    EXPECT_EQ(&u, box.get());
    EXPECT_EQ(u.FileRoot(), nullptr);
    EXPECT_EQ(u.VXObj(), nullptr);
    rootHere.reset(root);  // whoever destroys the root owns it now (here: the test)
    box.reset();
  };
  // The root announces its end as its destruction does.
  root->UsersNotify(vxnDestroyed, root);
  EXPECT_EQ(box, nullptr);
  EXPECT_EQ(Live, 0);
  EXPECT_EQ(root->UserCount(), 0);
  // Neither the root nor its child keeps a user once the owner freed the user tree.
  EXPECT_EQ(root->Child(0)->UserCount(), 0);
  // Deletes the root, which the callback took over.
  rootHere.reset();
}

// ---------------------------------------------------------------- notifications and hooks

class TNamedSender : public TVXSender {};

TEST_F(RecordUsersTest, BrowserNotificationsReachTheirHooks) {
  auto box = TVXObjUsr::CreateFor<TBoxUsr>("", &Live);
  TVXObj& rec = *box->VXObj();
  TNamedSender grid;
  // Activation records the grid as the user's Grid, and deactivation clears it.
  rec.UsersNotify(vxnBrowserActivated, &grid);
  EXPECT_EQ(box->Grid(), &grid);
  rec.UsersNotify(vxnBrowserDeactivated, &grid);
  EXPECT_EQ(box->Grid(), nullptr);
  rec.UsersNotify(vxnGridCreated, &grid);

  EXPECT_EQ(rec.UsersNotify(vxnAllowChange, &rec), 0);
  box->Allow = false;
  // With Allow false the user refuses, and UsersNotify returns -1.
  EXPECT_EQ(rec.UsersNotify(vxnAllowChange, &rec), -1);

  // 7334: the user of the record's current child is told.
  rec.Add(TSTAID);
  TVXObj* added = rec.Add(TSTAID);
  rec.SetCurrent(added);
  // vxnAdded on the parent reaches the user of the current child, not the first one.
  rec.UsersNotify(vxnAdded, &rec);
  auto* current = static_cast<TMirrorUsr*>(box->CurrentChildUsr());
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->VXObj(), added);
  EXPECT_EQ(current->Events, std::vector<std::string>{"ChildAdded"});

  box->Events.clear();
  box->SetFileName(Dir / "renamed.tst");  // the root tells its users and its children's
  // The box gets FileNameChanged twice while the current child's last event is still ChildAdded.
  EXPECT_EQ(box->Events, (std::vector<std::string>{"FileNameChanged", "FileNameChanged"}));
  EXPECT_EQ(current->Events.back(), "ChildAdded");
  rec.UsersNotify(vxnGridCreated, &grid);
  EXPECT_EQ(box->Events.back(), "GridOpened");
}

TEST_F(RecordUsersTest, LogLinesCarryTheUsersName) {
  auto box = TVXObjUsr::CreateFor<TBoxUsr>("", &Live);
  box->VXObj()->SetName("Column A");
  box->Log("started");
  box->LogError("stopped");
  TBareUsr bare;
  bare.Log("alone");
  // A user's log lines are prefixed with its record's name and a dot, errors also with "ERR: ". A
  // user built directly, without Create, uses "TVXObjUsr".
  EXPECT_EQ(Recorded.LogLines, (std::vector<std::string>{"Column A.started", "ERR: Column A.stopped",
                                                         "TVXObjUsr.alone"}));
}

// ---------------------------------------------------------------- the open dialog

class TOpenDialog : public IDocumentWindows {
 public:
  intptr_t MainNotify(int, TVXSender*) override { return 0; }
  bool ActiveFormIsModal() override { return false; }
  void RestoreMaximisedChild() override {}
  TExportedEditor FindExportedEditor(std::string_view) override { return {}; }
  int OpenEditForm(TVXObj&, const std::string&, bool) override { return mrNone; }
  int OpenBrowser(TVXObj&, bool) override { return mrNone; }
  // Keeps the parameters and the start name for checks. An empty Answer acts as a cancel and
  // leaves name as it was.
  bool OpenFileDialog(const TFileDialogParams& p, std::string& name) override {
    Asked = p;
    StartName = name;
    if (Answer.empty()) return false;
    name = Answer;
    return true;
  }
  bool SaveFileDialog(const TFileDialogParams&, std::string&) override { return false; }
  bool FolderDialog(const std::string&, std::string&) override { return false; }
  bool ColorDialog(uint32_t&) override { return false; }
  bool SetDialog(const std::string&, const std::vector<std::string>&, int64_t&) override { return false; }

  TFileDialogParams Asked;
  std::string StartName, Answer;
};

TEST_F(RecordUsersTest, OpenWithDialogLoadsTheChosenFile) {
  const std::string path = MakeBoxFile("chosen.tst", "chosen", 1);
  TOpenDialog dialogs;
  Services().Windows = &dialogs;
  auto box = TVXObjUsr::CreateFor<TBoxUsr>("", &Live);
  box->SetFileName(Dir / "sub/current.tst");

  EXPECT_FALSE(box->OpenWithDialog());  // cancelled: nothing changes
  EXPECT_EQ(dialogs.Asked.Title, "Test box");
  // The start directory is the folder of the current file name, with its trailing slash, and the
  // start name is the full current name.
  EXPECT_EQ(dialogs.Asked.InitialDir, Dir / "sub/");
  EXPECT_EQ(dialogs.StartName, Dir / "sub/current.tst");
  EXPECT_EQ(box->VXObj()->GetName(), "");

  dialogs.Answer = path;
  EXPECT_TRUE(box->OpenWithDialog());
  // The loaded record's name shows that the chosen file was read into the user.
  EXPECT_EQ(box->VXObj()->GetName(), "chosen");
  EXPECT_EQ(box->FileName(), path);
  box->SetFileName("");  // nothing to write at the end
  // Resets the service so it no longer points at this function's local dialog object.
  Services().Windows = nullptr;
}

}  // namespace
}  // namespace elx::test
