// Record nodes: sizes and flags of new records, change announcement and update locks, users,
// auto-numbering, sorted insert and sorting, deleting, selecting, paths and error texts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/EVXObj.h"
#include "core/NumText.h"
#include "tests/TestUtil.h"
#include "tests/core/TestTypes.h"

namespace elx::test {
namespace {

class RecordNode : public TRecordTest {};

// ---------------------------------------------------------------- new records

struct TNewCase {
  std::string_view Tag;
  // The size the type declares, as RecSize reports it.
  int32_t RecSize;
  // The length GetRecLen computes from the fields, which for TSTR is below the declared size.
  int32_t RecLen;
  uint32_t Flags;
  int Kind;
};

// Each type is added under a TSTK box and checked as created. The file root itself reports 44
// bytes and the container kind.
TEST_F(RecordNode, NewRecordHasDeclaredSizeFlagsAndKind) {
  const TNewCase cases[] = {
      {"TSV", 40, 40, 0x01964000, rkContainer},   // no own fields
      {"TSVL", 57, 57, 0x01060040, rkLeaf},
      {"TSAD", 56, 56, 0x41800024, rkData},       // two empty texts count 4 each
      {"TSTA", 133, 133, 0x01000000, rkLeaf},     // every encoding
      {"TSTR", 64, 48, 0x01000000, rkLeaf},       // declares more than its fields hold
  };
  TVXFObj root;
  TVXObj* box = root.Add(StrToRecID("TSTK"));
  for (const TNewCase& c : cases) {
    SCOPED_TRACE(c.Tag);
    TVXObj* r = box->Add(StrToRecID(c.Tag));
    EXPECT_EQ(r->RecSize(), c.RecSize);
    EXPECT_EQ(r->GetRecLen(), c.RecLen);
    EXPECT_EQ(r->Flags(), c.Flags);
    EXPECT_EQ(r->Kind(), c.Kind);
  }
  EXPECT_EQ(root.RecSize(), 44);
  EXPECT_EQ(root.GetRecLen(), 44);
  EXPECT_EQ(root.Flags(), 0x01800000u);
  EXPECT_EQ(root.Kind(), rkContainer);
}

// The length counts text bytes. The empty TSAD line is 56; "abc" makes it 59, "xy" in a second
// text makes it 61, and emptying the first text gives 58. RecSize stays at the declared 56
// throughout.
TEST_F(RecordNode, RecLenFollowsTextLengths) {
  TVXFObj root;
  TVXObj* line = root.Add(TSAID)->Add(TSADID);
  Put(*line, "DataName", "abc");
  EXPECT_EQ(line->GetRecLen(), 59);
  Put(*line, "PropDesc", "xy");
  EXPECT_EQ(line->GetRecLen(), 61);
  Put(*line, "DataName", "");
  EXPECT_EQ(line->GetRecLen(), 58);
  EXPECT_EQ(line->RecSize(), 56);

  // TSTR has 48 bytes from its fields, plus the 5 bytes of "hello", giving 53.
  TVXObj* roomy = root.Add(StrToRecID("TSTK"))->Add(StrToRecID("TSTR"));
  Put(*roomy, "Note", "hello");
  EXPECT_EQ(roomy->GetRecLen(), 53);  // from the fields, not from the declared 64
  EXPECT_EQ(roomy->RecSize(), 64);
}

// ---------------------------------------------------------------- changes and locks

TEST_F(RecordNode, AddingAndDeletingAChildAreChangesOfTheOwner) {
  // Adding or deleting a child is announced to the owner and to the root, and sets the root's
  // Modified. Under a lock the adds are held back and announced once, at unlock.
  TVXFObj root;
  TVXObj* view = root.Add(TSVID);
  EXPECT_TRUE(root.Modified());
  root.SetModified(false);
  TLogUsr onRoot(&root), onView(view);
  view->Add(TSVLID);
  EXPECT_EQ(onView.CountOf(vxnChanged), 1);
  EXPECT_EQ(onRoot.CountOf(vxnChanged), 1);
  EXPECT_TRUE(root.Modified());
  root.SetModified(false);
  // Two records added under one lock: one announcement at unlock.
  view->UpdateLock();
  view->Add(TSVLID);
  view->Add(TSVLID);
  EXPECT_EQ(onView.CountOf(vxnChanged), 1);
  view->UpdateUnlock();
  EXPECT_EQ(onView.CountOf(vxnChanged), 2);
  root.SetModified(false);
  view->DeleteChild(0);
  EXPECT_EQ(onView.CountOf(vxnChanged), 3);
  EXPECT_TRUE(root.Modified());
}

// Nested locks are counted: only the outermost lock and unlock notify. An unlock with no lock left
// throws 4021 without a notice.
TEST_F(RecordNode, OnlyTheOutermostLockIsAnnounced) {
  TVXFObj root;
  TVXObj* view = root.Add(TSVID);
  TLogUsr usr(view);
  view->UpdateLock();
  view->UpdateLock();
  view->UpdateUnlock();
  EXPECT_EQ(usr.Codes, std::vector<int>({vxnLocked}));
  view->UpdateUnlock();
  EXPECT_EQ(usr.Codes, std::vector<int>({vxnLocked, vxnUnlocked}));
  EXPECT_FALSE(view->IsLocked());
  EXPECT_EQ(ErrorText([&] { view->UpdateUnlock(); }), "TSV 4021 TVXObj.UpdateUnlock");
  EXPECT_EQ(usr.Codes, std::vector<int>({vxnLocked, vxnUnlocked}));
}

// While the record is locked, its field changes reach no user and do not mark the file modified.
// Unlocking announces one change each on the record, its owner and the root, and the last value is
// kept.
TEST_F(RecordNode, ChangesUnderALockAreAnnouncedOncePerRecordUpToTheRoot) {
  TVXFObj root;
  TVXObj* view = root.Add(TSVID);
  TVXObj* limits = view->Add(TSVLID);
  root.SetModified(false);
  TLogUsr onRoot(&root), onView(view), onLimits(limits);

  limits->UpdateLock();
  for (int i = 1; i <= 10; ++i) Put(*limits, "MaxX", std::to_string(i));
  EXPECT_EQ(onLimits.CountOf(vxnChanged) + onView.CountOf(vxnChanged) + onRoot.CountOf(vxnChanged), 0);
  EXPECT_FALSE(root.Modified());
  limits->UpdateUnlock();

  EXPECT_EQ(onLimits.CountOf(vxnChanged), 1);
  EXPECT_EQ(onView.CountOf(vxnChanged), 1);
  EXPECT_EQ(onRoot.CountOf(vxnChanged), 1);
  EXPECT_TRUE(root.Modified());
  EXPECT_EQ(Raw(*limits, "MaxX"), "10");
}

// Changes to two children under their owner's lock become one announcement each at the owner and
// at the root, at unlock.
TEST_F(RecordNode, ChangesOfChildrenUnderTheParentsLockReachTheRootOnce) {
  TVXFObj root;
  TVXObj* view = root.Add(TSVID);
  TVXObj* a = view->Add(TSVLID);
  TVXObj* b = view->Add(TSVLID);
  TLogUsr onRoot(&root), onView(view);
  view->UpdateLock();
  for (int i = 1; i <= 5; ++i) {
    Put(*a, "MinX", std::to_string(i));
    Put(*b, "MinY", std::to_string(i));
  }
  EXPECT_EQ(onView.CountOf(vxnChanged) + onRoot.CountOf(vxnChanged), 0);
  view->UpdateUnlock();
  EXPECT_EQ(onView.CountOf(vxnChanged), 1);
  EXPECT_EQ(onRoot.CountOf(vxnChanged), 1);
}

// A user that leaves its record while being told of a change.
class TLeavingUsr : public TLogUsr {
 public:
  using TLogUsr::TLogUsr;

 protected:
  // Detaches itself from inside the change handler.
  void VXObjChanged() override { SetVXObj(nullptr); }
};

// The leaving user is placed first, in the middle and last. Every user still hears the change
// exactly once, so removing a user during the walk over the users skips no one, and two users
// remain afterwards.
TEST_F(RecordNode, AUserLeavingDuringANotificationDoesNotMakeTheNextOneMissIt) {
  for (int leaving = 0; leaving < 3; ++leaving) {
    SCOPED_TRACE(leaving);
    TVXFObj root;
    TVXObj* limits = root.Add(TSVID)->Add(TSVLID);
    std::vector<std::unique_ptr<TLogUsr>> users;
    for (int i = 0; i < 3; ++i)
      users.push_back(i == leaving ? std::make_unique<TLeavingUsr>(limits) : std::make_unique<TLogUsr>(limits));
    Put(*limits, "MaxY", "5");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(users[size_t(i)]->CountOf(vxnChanged), 1) << "user " << i;
    EXPECT_EQ(limits->UserCount(), 2);
    EXPECT_EQ(users[size_t(leaving)]->VXObj(), nullptr);
  }
}

// A user that changes its record again while being told of a change.
class TMeddlingUsr : public TLogUsr {
 public:
  using TLogUsr::TLogUsr;

 protected:
  // Raises Options by one from inside the change handler, which starts a second change of the same
  // record.
  void VXObjChanged() override { VXObj()->SetOptions(VXObj()->Options() + 1); }
};

// A user that answers the browser's "about to add" query with a number.
class TAnsweringUsr : public TLogUsr {
 public:
  TAnsweringUsr(TVXObj* rec, intptr_t answer) : TLogUsr(rec), FAnswer(answer) {}

 protected:
  // Answers vxnBeforeAdd with the stored number.
  intptr_t BeforeAdd() override { return FAnswer; }

 private:
  intptr_t FAnswer;
};

// Setting 10 makes the meddling user raise the value to 11. The record applies that second change
// but does not tell its users again while it is still dispatching vxnChanged, whereas the root
// hears both changes.
TEST_F(RecordNode, ARecordDoesNotDispatchTheCodeItIsDispatching) {
  TVXFObj root;
  TVXObj* limits = root.Add(TSVID)->Add(TSVLID);
  TMeddlingUsr usr(limits);
  TLogUsr onRoot(&root);
  limits->SetOptions(10);
  EXPECT_EQ(usr.CountOf(vxnChanged), 1);
  EXPECT_EQ(limits->Options(), 11);
  EXPECT_EQ(onRoot.CountOf(vxnChanged), 2);
}

// UsersNotify asks every user and keeps the last non-zero answer, so of 0, 5, 0, 7, 0 the result
// is 7.
TEST_F(RecordNode, TheLastNonZeroAnswerOfTheUsersIsTheResult) {
  TVXFObj root;
  TVXObj* view = root.Add(TSVID);
  std::vector<std::unique_ptr<TAnsweringUsr>> users;
  for (intptr_t answer : {0, 5, 0, 7, 0}) users.push_back(std::make_unique<TAnsweringUsr>(view, answer));
  EXPECT_EQ(view->UsersNotify(vxnBeforeAdd, view), 7);
  for (auto& u : users) EXPECT_EQ(u->CountOf(vxnBeforeAdd), 1);
  EXPECT_EQ(view->UsersNotify(vxnBeforeAdd, nullptr), 0);  // from another sender: no one answers
}

struct TSameValueCase {
  std::string_view Field;
  std::string_view Value;
};

// Each value is set once, which is announced, and then set again. The second set finds the value
// equal, so it sends nothing and leaves the file unmodified, for every field encoding in TSTA.
TEST_F(RecordNode, SettingAFieldToItsCurrentValueAnnouncesNothing) {
  const TSameValueCase cases[] = {
      {"I8", "-7"},       {"U32", "4000000000"}, {"Ch", "Q"},      {"Flag", "True"},
      {"Shade", "shMid"}, {"S16", "513"},        {"Sng", "0.1"},   {"Dbl", "2.5"},
      {"When", "45000.5"}, {"Ext", "1.25"},      {"Cmp", "77"},    {"Cur", "1.5"},
      {"Short", "abc"},   {"Memo", "one\r\ntwo"}, {"Name", "nm"},  {"Options", "3"},
  };
  TVXFObj root;
  TVXObj* rec = root.Add(StrToRecID("TSTK"))->Add(StrToRecID("TSTA"));
  TLogUsr usr(rec);
  for (const TSameValueCase& c : cases) {
    SCOPED_TRACE(c.Field);
    usr.Codes.clear();
    rec->SetFieldText(c.Field, c.Value);
    EXPECT_EQ(usr.CountOf(vxnChanged), 1);  // a real change is announced
    root.SetModified(false);
    usr.Codes.clear();
    rec->SetFieldText(c.Field, c.Value);
    EXPECT_TRUE(usr.Codes.empty());
    EXPECT_FALSE(root.Modified());
  }
  // Header setters compare as well.
  usr.Codes.clear();
  // Both header values are set to what they already are.
  rec->SetOptions(rec->Options());
  rec->SetFlag(rfSelected, false);
  EXPECT_TRUE(usr.Codes.empty());
}

// ---------------------------------------------------------------- auto-numbering

struct TAutoCase {
  std::string_view Tag;
  std::vector<int> Siblings;
  int Expected;  // 0: fails 8004
};

// Setting osNew gives the record the smallest positive No that no sibling of the same tag holds,
// whatever the siblings' order or duplicates. {4, 1, 2} gives 3, and {1, 3, 3} gives 2. TSTM has
// no free number once 1, 2 and 3 are taken, and fails with 8004.
TEST_F(RecordNode, AutoNumberTakesTheSmallestFreeNumberAmongTheSiblings) {
  const TAutoCase cases[] = {
      {"TSTN", {}, 1},        {"TSTN", {1, 2, 4}, 3}, {"TSTN", {1, 2, 3}, 4}, {"TSTN", {4, 1, 2}, 3},
      {"TSTN", {2, 3}, 1},    {"TSTN", {1, 3, 3}, 2}, {"TSTM", {1, 3}, 2},    {"TSTM", {1, 2, 3}, 0},
  };
  for (const TAutoCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Siblings));
    TVXFObj root;
    TVXObj* box = root.Add(StrToRecID("TSTK"));
    // Each sibling is a record of the case's tag with its No set.
    for (int v : c.Siblings) Put(*box->Add(StrToRecID(c.Tag)), "No", std::to_string(v));
    TVXObj* fresh = box->Add(StrToRecID(c.Tag));
    TLogUsr usr(fresh);
    if (c.Expected == 0) {
      EXPECT_EQ(ErrorText([&] { fresh->SetState(osNew, true); }), std::string(c.Tag) + " 8004 Too many records");
      continue;
    }
    fresh->SetState(osNew, true);
    EXPECT_EQ(Raw(*fresh, "No"), std::to_string(c.Expected));
    EXPECT_EQ(usr.CountOf(vxnAutoNumber), 1);
  }
}

// ---------------------------------------------------------------- sorting

std::unique_ptr<TVXObj> Entry(std::string_view key, double val = 0) {
  // A detached TTSTEObj with the given Key and Val, for Insert to take over.
  auto e = std::make_unique<TTSTEObj>();
  Put(*e, "Key", key);
  Put(*e, "Val", FloatToStr(val));
  return e;
}

// The children's keys joined by commas, with '*' after the marked one.
std::string Keys(const TVXObj& box, const TVXObj* marked = nullptr) {
  std::string out;
  for (int i = 0; i < box.Count(); ++i) {
    if (i) out += ",";
    out += box.Child(i)->GetFieldText("Key");
    if (box.Child(i) == marked) out += "*";
  }
  return out;
}

struct TInsertCase {
  std::vector<std::string_view> Existing;
  std::string_view Key;
  std::string_view Expected;
};

// Insert places the record before the first sibling whose name compares greater, so a new equal
// name goes after the ones already there. The comparison is by byte value: for {"B", "a"} the new
// "C" falls between them, because 'B' < 'C' < 'a'.
TEST_F(RecordNode, SortedInsertGoesBeforeTheFirstGreaterSortName) {
  const TInsertCase cases[] = {
      {{"a", "c"}, "b", "a,b*,c"},
      {{"a", "b", "b"}, "b", "a,b,b,b*"},   // equal names go after
      {{"b", "c"}, "a", "a*,b,c"},
      {{"a", "b"}, "z", "a,b,z*"},
      {{"", "a"}, "", ",*,a"},
      {{"B", "a"}, "C", "B,C*,a"},          // ordinal: upper case before lower case
      {{}, "x", "x*"},
  };
  for (const TInsertCase& c : cases) {
    SCOPED_TRACE(c.Expected);
    TVXFObj root;
    TVXObj* box = root.Add(StrToRecID("TSTK"))->Add(StrToRecID("TSTO"));
    for (auto k : c.Existing) box->Insert(Entry(k));
    TVXObj* added = box->Insert(Entry(c.Key));
    EXPECT_EQ(Keys(*box, added), c.Expected);
  }
}

// Sorting a TSTP box orders the children by Val and keeps equal values in their earlier order: 0
// (e), then 1 (b, d, f), then 2 (a, c). One vxnSorted is sent.
TEST_F(RecordNode, SortByValueKeepsEqualValuesInTheirOrder) {
  TVXFObj root;
  TVXObj* box = root.Add(StrToRecID("TSTK"))->Add(StrToRecID("TSTP"));
  const std::pair<std::string_view, double> entries[] = {{"a", 2}, {"b", 1}, {"c", 2}, {"d", 1}, {"e", 0}, {"f", 1}};
  // Inserted in the order given (the names ascend, so the insert keeps it).
  for (auto [k, v] : entries) box->Insert(Entry(k, v));
  ASSERT_EQ(Keys(*box), "a,b,c,d,e,f");
  TLogUsr usr(box);
  box->Sort();
  EXPECT_EQ(Keys(*box), "e,b,d,f,a,c");
  EXPECT_EQ(usr.CountOf(vxnSorted), 1);
}

// The five keys are renamed so that two pairs share a name. Sorting by byte value puts "B" first
// and keeps each pair in its previous order, as the Val suffixes show.
TEST_F(RecordNode, SortByNameIsOrdinalAndStable) {
  TVXFObj root;
  TVXObj* box = root.Add(StrToRecID("TSTK"))->Add(StrToRecID("TSTO"));
  for (auto k : {"1", "2", "3", "4", "5"}) box->Insert(Entry(k));
  // Rename after insertion, then sort: equal names keep their relative order (Val tells them apart).
  const std::pair<std::string_view, double> renames[] = {{"m", 1}, {"b", 2}, {"m", 3}, {"B", 4}, {"b", 5}};
  for (int i = 0; i < 5; ++i) {
    Put(*box->Child(i), "Key", renames[i].first);
    Put(*box->Child(i), "Val", FloatToStr(renames[i].second));
  }
  box->Sort();
  std::string order;
  for (int i = 0; i < box->Count(); ++i) order += Raw(*box->Child(i), "Key") + Raw(*box->Child(i), "Val") + " ";
  EXPECT_EQ(order, "B4 b2 b5 m1 m3 ");
}

// Setting the sort field to the Val column reorders the children at once and compares them as
// numbers, giving "-1 9 9 10" instead of the text order that puts "10" before "9". Column -2
// throws 4028 with the column as detail, and a column past the last field means no sort column.
TEST_F(RecordNode, SortFieldComparesTheColumnByItsKind) {
  TVXFObj root;
  TVXObj* box = root.Add(StrToRecID("TSTK"));
  // Numeric order differs from text order: 10 > 9.
  for (auto v : {"10", "9", "-1", "9"}) Put(*box->Add(StrToRecID("TSTE")), "Val", v);
  int valColumn = box->Child(0)->Fields().IndexOf("Val");
  box->SetSortField(valColumn);
  std::string order;
  for (int i = 0; i < box->Count(); ++i) order += Raw(*box->Child(i), "Val") + " ";
  EXPECT_EQ(order, "-1 9 9 10 ");
  EXPECT_EQ(ErrorText([&] { box->SetSortColumn(-2); }), "TSTK 4028 -2");
  box->SetSortColumn(99);  // beyond the fields: none
  EXPECT_EQ(box->SortColumn(), -1);
}

// ---------------------------------------------------------------- deleting children

// Answers the deletion query with a veto.
class TVetoUsr : public TLogUsr {
 public:
  using TLogUsr::TLogUsr;

 protected:
  // Vetoes every vxnCanDelete query by answering 1.
  intptr_t OtherNotification(int code, TVXSender*) override { return code == vxnCanDelete ? 1 : 0; }
};

struct TDeleteCase {
  std::string_view Tag;
  uint32_t Mask;
  std::string_view Remaining;
};

// The box has five children: plain, kept (rfNoDelete), vetoed (by its user), data (TSTD) and
// marked (rfColorByState). DeleteChildren removes the children that match the tag (0 for any) and
// the flag mask (0 for any), skips the protected and vetoed ones, and returns the count. No child
// has tag TSTN, so that case deletes and announces nothing.
TEST_F(RecordNode, DeleteChildrenSkipsProtectedAndVetoedRecords) {
  const TDeleteCase cases[] = {
      {"", 0, "kept,vetoed"},
      {"TSTA", 0, "kept,vetoed,data"},
      {"", rfColorByState, "plain,kept,vetoed,data"},
      {"TSTD", 0, "plain,kept,vetoed,marked"},
      {"TSTN", 0, "plain,kept,vetoed,data,marked"},
  };
  for (const TDeleteCase& c : cases) {
    SCOPED_TRACE(c.Remaining);
    TVXFObj root;
    TVXObj* box = root.Add(StrToRecID("TSTK"));
    auto add = [&](std::string_view tag, std::string_view name) {
      TVXObj* r = box->Add(StrToRecID(tag));
      r->SetName(std::string(name));
      return r;
    };
    TVXObj* plain = add("TSTA", "plain");
    add("TSTA", "kept")->SetFlag(rfNoDelete, true);
    TVetoUsr veto(add("TSTA", "vetoed"));
    add("TSTD", "data");
    add("TSTA", "marked")->SetFlag(rfColorByState, true);
    TLogUsr onPlain(plain), onBox(box);

    // The remaining names are the commas plus one, so "kept,vetoed" leaves 2, which means 5 - 1 -
    // 1 = 3 were deleted.
    int expectedDeleted = 5 - int(std::count(c.Remaining.begin(), c.Remaining.end(), ',')) - 1;
    EXPECT_EQ(box->DeleteChildren(c.Tag.empty() ? 0 : StrToRecID(c.Tag), c.Mask), expectedDeleted);
    std::string names;
    for (int i = 0; i < box->Count(); ++i) names += (i ? "," : "") + box->Child(i)->GetName();
    EXPECT_EQ(names, c.Remaining);
    // One vxnChildrenDeleted per call, however many children went, and none when nothing did.
    EXPECT_EQ(onBox.CountOf(vxnChildrenDeleted), expectedDeleted ? 1 : 0);
    bool plainGone = c.Remaining.find("plain") == std::string_view::npos;
    // A deleted record's users hear of it before it goes, and are detached.
    EXPECT_EQ(onPlain.CountOf(vxnBeforeDelete), plainGone ? 1 : 0);
    EXPECT_EQ(onPlain.VXObj() == nullptr, plainGone);
  }
}

// ---------------------------------------------------------------- selection

struct TSelectCase {
  std::string_view Before;
  int Index;
  int Mode;
  std::string_view After;
};

// As the cases show, mode 0 selects the index alone and clears the others, or clears the index
// when it was already selected. Mode 4 toggles the index and keeps the rest. Mode 1 selects from
// the first selected record to the index and clears the rest, or selects the index alone when
// nothing is selected. An index outside the children changes nothing.
TEST_F(RecordNode, SelectTogglesAddsAndSelectsRanges) {
  const TSelectCase cases[] = {
      {".....", 2, 0, "..x.."}, {"x....", 2, 0, "..x.."}, {"..x..", 2, 0, "....."},
      {"x....", 2, 4, "x.x.."}, {"x.x..", 2, 4, "x...."}, {".....", 3, 1, "...x."},
      {".x...", 3, 1, ".xxx."}, {"...x.", 1, 1, ".xxx."}, {".x..x", 3, 1, ".xxx."},
      {"x....", 5, 0, "x...."}, {"x....", -1, 0, "x...."},
  };
  // Runs once with rfSelectionNotify off and once with it on, for every child.
  for (bool selectionNotify : {false, true})
    for (const TSelectCase& c : cases) {
      SCOPED_TRACE(std::string(c.Before) + " " + std::to_string(c.Index) + "/" + std::to_string(c.Mode) +
                   (selectionNotify ? " 0x400" : ""));
      TVXFObj root;
      TVXObj* box = root.Add(StrToRecID("TSTK"));
      for (char s : c.Before) {
        TVXObj* child = box->Add(StrToRecID("TSTA"));
        child->SetFlag(rfSelectionNotify, selectionNotify);
        child->SetFlag(rfSelected, s == 'x');
      }
      TLogUsr usr(box);
      box->Select(c.Index, c.Mode);
      std::string after;
      for (int i = 0; i < box->Count(); ++i) after += box->Child(i)->HasFlags(rfSelected) ? 'x' : '.';
      EXPECT_EQ(after, c.After);
      // One announcement per call: a selection change for records flagged 0x400, else a change.
      int expected = c.Before == c.After ? 0 : 1;
      EXPECT_EQ(usr.CountOf(vxnSelectionChanged), selectionNotify ? expected : 0);
      EXPECT_EQ(usr.CountOf(vxnChanged), selectionNotify ? 0 : expected);
    }
}

// Extract hands the child to the caller with no owner, so a later field change must not reach the
// destroyed old owner. Inserting the record into another view makes that view its owner and
// announces one change there.
TEST_F(RecordNode, AnExtractedRecordNoLongerBelongsToItsOwner) {
  std::unique_ptr<TVXObj> orphan;
  TVXFObj other;
  TVXObj* otherView = other.Add(TSVID);
  {
    TVXFObj root;
    TVXObj* view = root.Add(TSVID);
    view->Add(TSVLID);
    view->Add(TSVLID);
    orphan = view->Extract(0);
    EXPECT_EQ(view->Count(), 1);
    EXPECT_EQ(orphan->Owner(), nullptr);
  }  // the old owner is gone: the record must not reach it
  Put(*orphan, "MaxX", "3");
  TLogUsr onOther(otherView);
  TVXObj* moved = otherView->Insert(std::move(orphan));
  EXPECT_EQ(moved->Owner(), otherView);
  EXPECT_EQ(onOther.CountOf(vxnChanged), 1);
  EXPECT_EQ(Raw(*moved, "MaxX"), "3");
}

// ---------------------------------------------------------------- finding descendants

TEST_F(RecordNode, FindDescendantByScopeAndFlags) {
  // FindDescendant takes rec as both the record to start after and the record found; each case
  // name tells what its flags ask for.
  TVXFObj root;
  auto add = [](TVXObj* owner, TRecID tag, const std::string& name) {
    TVXObj* r = owner->Add(tag);
    r->SetName(name);
    return r;
  };
  TVXObj* s1 = add(&root, TSAID, "s1");
  TVXObj* l1 = add(s1, TSADID, "l1");
  TVXObj* l2 = add(s1, TSADID, "l2");
  TVXObj* s2 = add(&root, TSAID, "s2");
  TVXObj* l3 = add(s2, TSADID, "l3");
  struct TCase {
    std::string_view Name;
    TVXObj* From;
    TRecID Tag;
    int Flags;
    TVXObj* Start;
    std::string Named;
    TVXObj* Expected;
  };
  const TCase cases[] = {
      {"first below", s1, TSADID, 0, nullptr, "", l1},
      {"the scope itself", s1, TSAID, 0, nullptr, "", s1},
      {"descendants only", s1, TSAID, 1, nullptr, "", nullptr},
      {"direct children only", &root, TSADID, 1 | 2, nullptr, "", nullptr},
      {"depth first", &root, TSADID, 1, nullptr, "", l1},
      {"by name", &root, TSADID, 1, nullptr, "l3", l3},
      {"next in the whole file", l1, TSADID, 4 | 8, l2, "", l3},
      {"owner's scope", l2, TSADID, 0x10, nullptr, "", l1},
      {"next in the owner's scope", l2, TSADID, 0x10 | 8, l1, "", l2},
      {"nothing after the last", l1, TSADID, 4 | 8, l3, "", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVXObj* rec = c.Start;
    EXPECT_EQ(c.From->FindDescendant(c.Tag, c.Flags, rec, c.Named), c.Expected != nullptr);
    if (c.Expected) {
      EXPECT_EQ(rec, c.Expected);
    }
  }
  // FindChild looks only at direct children, so the root, whose children are samples, has no TSAD
  // child. FindOrAddChild adds a named child once and returns that same child on the next call.
  EXPECT_EQ(s1->FindChild(TSADID, "l2"), l2);
  EXPECT_EQ(root.FindChild(TSADID), nullptr);
  TVXObj* made = s2->FindOrAddChild(TSADID, "l4");
  EXPECT_EQ(s2->Count(), 2);
  EXPECT_EQ(made->GetName(), "l4");
  EXPECT_EQ(s2->FindOrAddChild(TSADID, "l4"), made);
}

// ---------------------------------------------------------------- modified, assign

TEST_F(RecordNode, ModifiedIsSeenFromAboveAndClearedBelow) {
  // A change below shows as Modified on each owner above it but not on a sibling, and clearing a
  // record clears its descendants.
  TVXFObj root;
  TVXObj* view = root.Add(TSVID);
  TVXObj* limits = view->Add(TSVLID);
  TVXObj* other = root.Add(TSVID);
  root.SetModified(false);
  Put(*limits, "MinX", "1");
  root.SetModified(false);
  EXPECT_FALSE(root.Modified());
  limits->SetOptions(4);
  EXPECT_TRUE(view->Modified());
  EXPECT_FALSE(other->Modified());
  view->SetModified(false);  // a direct child of the root clears the root too
  EXPECT_FALSE(limits->Modified());
  EXPECT_FALSE(root.Modified());
}

// Assign replaces the target's children, copies the source's name, fields and data stream, takes
// only the children the target's type allows, and sends one vxnChanged. CreateCopy adds a copy
// beside the original, under the same owner.
TEST_F(RecordNode, AssignCopiesFieldsStreamAndAllowedChildren) {
  TVXFObj root;
  TVXObj* src = root.Add(TSAID);
  src->SetName("source");
  TVXObj* line = src->Add(TSADID);
  Put(*line, "DataName", "L");
  Put(*line, "MultiplyY", "3");
  // Puts data into the line's stream, which the copy must carry as well.
  FillData(*line, 11, 9);
  src->Add(TSVID)->Add(TSVLID);
  src->Add(TSVLID);  // a type the sample does not allow
  TVXObj* dst = root.Add(TSAID);
  dst->Add(TSADID);
  TLogUsr usr(dst);
  dst->Assign(*src);
  EXPECT_EQ(usr.CountOf(vxnChanged), 1);
  EXPECT_EQ(dst->GetName(), "source");
  ASSERT_EQ(dst->Count(), 2);  // the old line is gone, the TSVL was not allowed
  EXPECT_EQ(BinaryOf(*dst->Child(0)), BinaryOf(*line));
  EXPECT_EQ(dst->Child(1)->TagText(), "TSV");
  EXPECT_EQ(dst->Child(1)->Count(), 1);

  TVXObj* copy = line->CreateCopy();
  EXPECT_EQ(copy->Owner(), src);
  EXPECT_EQ(BinaryOf(*copy), BinaryOf(*line));

  // Between types: the fields of the same name.
  TVXObj* item = root.Add(StrToRecID("TSTL"));
  Put(*item, "Item", "shared");
  Put(*item, "Desc", "only here");
  TVXObj* chooser = root.Add(StrToRecID("TSTS"));
  chooser->Assign(*item);
  // Item, a field of both types, is copied across.
  EXPECT_EQ(Raw(*chooser, "Item"), "shared");
}

// ---------------------------------------------------------------- paths

class Paths : public TRecordTest {
 public:
  // Builds two samples, with two lines and one line, a sample "a.b" with a line "x y" whose names
  // paths must quote, and an unnamed view with its limits, which are found through ClassDesc.
  void SetUp() override {
    TRecordTest::SetUp();
    S1 = Sample("Sample1");
    S1L1 = Line(S1, "Line1");
    S1L2 = Line(S1, "Line2");
    S2 = Sample("Sample2");
    S2L1 = Line(S2, "Line1");
    Dotted = Sample("a.b");
    Spaced = Line(Dotted, "x y");
    View = Root.Add(TSVID);
    Limits = View->Add(TSVLID);
  }
  TVXObj* Sample(const std::string& name) {
    TVXObj* s = Root.Add(TSAID);
    s->SetName(name);
    return s;
  }
  TVXObj* Line(TVXObj* s, const std::string& name) {
    TVXObj* l = s->Add(TSADID);
    l->SetName(name);
    return l;
  }
  // Every record of the file, root first, to resolve paths from.
  std::vector<TVXObj*> All() { return {&Root, S1, S1L1, S1L2, S2, S2L1, Dotted, Spaced, View, Limits}; }

  TVXFObj Root;
  TVXObj *S1, *S1L1, *S1L2, *S2, *S2L1, *Dotted, *Spaced, *View, *Limits;
};

TEST_F(Paths, AbsolutePathsResolveFromAnyRecordOfTheFile) {
  // Each path is paired with the fixture member it must find, read through this->*member.
  const std::pair<std::string_view, TVXObj* Paths::*> cases[] = {
      {"/TSA:Sample1.TSAD:Line1", &Paths::S1L1},
      {"/TSA:Sample2.TSAD:Line1", &Paths::S2L1},
      {"/TSA:Sample1", &Paths::S1},
      {"/TSAD:Line2", &Paths::S1L2},  // an element of another tag is looked for below
      {"/TSA:SampleName=Sample2", &Paths::S2},
      {"/TSA:\"a.b\".TSAD:\"x y\"", &Paths::Spaced},
      {"/TSV:ClassDesc=\"View options\".TSVL:ClassDesc=\"View Limits\"", &Paths::Limits},
  };
  for (auto [path, member] : cases)
    for (TVXObj* from : All()) {
      SCOPED_TRACE(std::string(path) + " from " + from->GetPath());
      // An absolute path resolves the same way from every record of the file.
      EXPECT_EQ(from->FindObj(path), this->*member);
    }
}

// Each finds nothing: a wrong line name, a missing sample, the unquoted "a.b" split at its dot,
// and an element below a line.
TEST_F(Paths, PathsThatMatchNothingFindNothing) {
  for (std::string_view path : {"/TSA:Sample1.TSAD:Line3", "/TSA:Sample3", "/TSA:a.b", "/TSA:Sample1.TSAD:Line1.TSAD:Line1"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(S1L1->FindObj(path), nullptr);
  }
}

// ".." starts at the owner, and a bare element starts at the record itself. The root has no owner,
// so ".." from it throws 4011 with the path as detail.
TEST_F(Paths, RelativePathsStartAtTheRecordOrItsOwner) {
  EXPECT_EQ(S1L1->FindObj("../TSAD:Line2"), S1L2);
  EXPECT_EQ(S1->FindObj("TSAD:Line2"), S1L2);
  EXPECT_EQ(S2->FindObj("TSAD:Line2"), nullptr);
  EXPECT_EQ(ErrorText([&] { Root.FindObj("../TSA:Sample1"); }), "VXF 4011 ../TSA:Sample1");
}

// Quoted names and ClassDesc keys appear in the path, and the path of each record other than the
// root finds that record again.
TEST_F(Paths, GetPathNamesEveryRecordSoThatFindObjFindsItAgain) {
  EXPECT_EQ(S1L1->GetPath(), "/TSA:Sample1.TSAD:Line1");
  EXPECT_EQ(Spaced->GetPath(), "/TSA:\"a.b\".TSAD:\"x y\"");
  EXPECT_EQ(Limits->GetPath(), "/TSV:ClassDesc=\"View options\".TSVL:ClassDesc=\"View Limits\"");
  EXPECT_EQ(Root.GetPath(), "/");
  for (TVXObj* r : All()) {
    if (r == &Root) continue;
    SCOPED_TRACE(r->GetPath());
    EXPECT_EQ(Root.FindObj(r->GetPath()), r);
  }
}

// A quote inside a name, or one left open, throws 4032 with the element as detail. Text after a
// closing quote throws 4033 with the rest of the path.
TEST_F(Paths, MisplacedQuotesFail) {
  EXPECT_EQ(ErrorText([&] { S1->FindObj("/TSA:Sam\"ple\""); }), "VXF 4032 TSA:Sam\"ple\"");
  EXPECT_EQ(ErrorText([&] { S1->FindObj("/TSA:\"Sample1"); }), "VXF 4032 TSA:\"Sample1");
  EXPECT_EQ(ErrorText([&] { S1->FindObj("/TSA:\"Sample1\"x.TSAD:Line1"); }), "VXF 4033 x.TSAD:Line1");
}

// ---------------------------------------------------------------- errors

TEST(EVXObjText, TagCodeAndDetail) {
  // The text is tag, code and detail separated by single spaces, keeping the trailing space when
  // the detail is empty; with code 4002 the tag is written as "id:None".
  const std::tuple<std::string_view, int, std::string, std::string> cases[] = {
      {"TSA", 4021, "TVXObj.UpdateUnlock", "TSA 4021 TVXObj.UpdateUnlock"},
      {"TSAD", 4019, "Foo", "TSAD 4019 Foo"},
      {"TSA", 4002, "EmptyRec", "id:None 4002 EmptyRec"},
      {"VXF", 4042, "", "VXF 4042 "},
  };
  for (auto& [tag, code, detail, text] : cases) {
    SCOPED_TRACE(text);
    EVXObj e(StrToRecID(tag), code, detail);
    EXPECT_EQ(std::string(e.what()), text);
    EXPECT_EQ(e.Code(), code);
  }
}

// Each misuse throws with the record's tag, the code, and a detail naming the call or value, as
// the table lists.
TEST_F(RecordNode, MisuseFailsWithItsCodeAndDetail) {
  TVXFObj root;
  TVXObj* view = root.Add(TSVID);
  TVXObj* limits = view->Add(TSVLID);
  TVXObj* line = root.Add(TSAID)->Add(TSADID);
  TLogUsr stranger;
  // A record made outside any file, so it has no top owner.
  auto loose = std::make_unique<TTestObj<TSVLDesc>>();
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { limits->Add(TSAID); }, "TSVL 4006 Add TSA"},
      {[&] { limits->SetDataLen(5); }, "TSVL 4006 SetDataLen 5"},
      {[&] { view->DataStream(); }, "TSV 4007 Data 2"},
      {[&] { limits->FieldByName("Nope"); }, "TSVL 4019 Nope"},
      {[&] { limits->UserUnregister(&stranger); }, "TSVL 4018 VXObj: Trying unregister unregistered user."},
      {[&] { loose->GetTopOwner(); }, "TSVL 4010 GetTopOwner"},
      {[&] { line->SetFlag(rfExternalData, true); line->DataStream(); }, "TSAD 4016 DataStreamInit"},
  };
  for (auto& [action, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorText(action), text);
  }
  // Only the end of the text is checked here, and the failed Add leaves the view with its one
  // child.
  std::string unknown = ErrorText([&] { view->Add(StrToRecID("ZZZZ")); });
  EXPECT_NE(unknown.find(" 4003 Invalid RecID ZZZZ"), std::string::npos) << unknown;
  EXPECT_EQ(view->Count(), 1);
}

struct TUnknownTagCase {
  std::string_view Name;
  std::function<void()> Action;
  std::string_view Error;
};

// The root whose registry creates the records names itself; the tag follows in full, a short
// one without its zero padding.
// An options root of the test's own: a container whose tag makes it a root of its children.
inline constexpr TVXRecDesc TestOptionsDesc{
    .Tag = "VXO", .ClassName = "TTestOptionsObj", .RecSize = 40, .Caption = "Options", .Flags = rfTrailing,
};

TEST_F(RecordNode, UnknownTagIsReportedByTheRootThatCreatesTheRecord) {
  // Registers the VXO type so that a VXO record can be added under the file root.
  RegisterRecordType(TestOptionsDesc, MakeRecord<TTestObj<TestOptionsDesc>>);
  TVXFObj root;
  TVXObj* view = root.Add(TSVID);
  TVXObj* options = root.Add(StrToRecID("VXO"));
  // The text starts with the tag of the root that creates the record, not of the record it is
  // added to. That is VXF under the file root, VXO inside the options root, the root asked of
  // CreateRecord, or VXF when none is given. A control byte is written as \x01.
  const TUnknownTagCase cases[] = {
      {"child of the file root", [&] { root.Add(StrToRecID("ZZZZ")); }, "VXF 4003 Invalid RecID ZZZZ"},
      {"grandchild of the file root", [&] { view->Add(StrToRecID("ZZZZ")); }, "VXF 4003 Invalid RecID ZZZZ"},
      {"three characters", [&] { view->Add(StrToRecID("ZZZ")); }, "VXF 4003 Invalid RecID ZZZ"},
      {"two characters", [&] { view->Add(StrToRecID("ZZ")); }, "VXF 4003 Invalid RecID ZZ"},
      {"no characters", [&] { view->Add(TRecID(0)); }, "VXF 4003 Invalid RecID "},
      {"control character inside", [&] { view->Add(StrToRecID("Z\x01Z")); }, "VXF 4003 Invalid RecID Z\\x01Z"},
      {"inside an options root", [&] { options->Add(StrToRecID("ZZZZ")); }, "VXO 4003 Invalid RecID ZZZZ"},
      {"the file root's own registry", [&] { root.CreateObj(StrToRecID("ZZ")); }, "VXF 4003 Invalid RecID ZZ"},
      {"registry without a root", [&] { CreateRecord(StrToRecID("ZZZZ")); }, "VXF 4003 Invalid RecID ZZZZ"},
      {"registry asked for a root", [&] { CreateRecord(StrToRecID("ZZ"), StrToRecID("VXR")); },
       "VXR 4003 Invalid RecID ZZ"},
  };
  for (const TUnknownTagCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string text = ErrorText(c.Action);
    EXPECT_EQ(text, c.Error);
    EXPECT_EQ(text.find('\0'), std::string::npos);
  }
  // No failed Add left a record behind.
  EXPECT_EQ(view->Count(), 0);
  EXPECT_EQ(options->Count(), 0);
}

// ---------------------------------------------------------------- destruction

// A user that ignores the destruction notice and stays registered.
class TStickyUsr : public TLogUsr {
 public:
  using TLogUsr::TLogUsr;

 protected:
  // Does nothing on destruction, so it stays registered.
  void VXObjDestroyed() override {}
};

// A user whose destruction handler fails.
class TThrowingUsr : public TLogUsr {
 public:
  using TLogUsr::TLogUsr;

 protected:
  // Throws from the destruction handler.
  void VXObjDestroyed() override { throw std::runtime_error("handler failed"); }
};

// Deleting the limits record clears the view's current record and announces that. Every user, the
// sticky ones included, hears of the destruction once and is detached and unregistered. When the
// view goes with the root, the throwing handler does not stop its own user being detached. The
// users left over are logged with code 4030.
TEST_F(RecordNode, DestroyingARecordWithUsersLeftLogsAndDetachesThem) {
  // Captures the log lines checked at the end.
  TRecordingServices services;
  // Declared before the root so that they outlive the records they use.
  TStickyUsr first, second;
  TThrowingUsr throwing;
  TLogUsr polite;
  {
    TVXFObj root;
    TVXObj* view = root.Add(TSVID);
    TVXObj* limits = view->Add(TSVLID);
    first.SetVXObj(limits);
    polite.SetVXObj(limits);
    second.SetVXObj(limits);
    throwing.SetVXObj(view);
    view->SetCurrent(limits);
    TLogUsr onView(view);
    view->DeleteChild(0);
    EXPECT_EQ(view->Count(), 0);
    EXPECT_EQ(view->CurrentIndex(), -1);
    EXPECT_EQ(onView.CountOf(vxnCurrentChanged), 1);
    onView.SetVXObj(nullptr);
  }  // the view goes with the root: its user's handler throws
  for (auto [name, u] : {std::pair<const char*, TLogUsr*>{"first sticky user", &first},
                         std::pair<const char*, TLogUsr*>{"second sticky user", &second},
                         std::pair<const char*, TLogUsr*>{"polite user", &polite},
                         std::pair<const char*, TLogUsr*>{"throwing user", &throwing}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(u->CountOf(vxnDestroyed), 1);
    EXPECT_EQ(u->VXObj(), nullptr);
    EXPECT_FALSE(u->Registered());
  }
  bool logged4030 = false;
  for (auto& l : services.LogLines)
    if (l.find("TSVL 4030 View Limits(2): TObject,TObject,") != std::string::npos) logged4030 = true;
  EXPECT_TRUE(logged4030) << ::testing::PrintToString(services.LogLines);
}

}  // namespace
}  // namespace elx::test
