// Fields edited through the file, folder, colour and set dialogs, with the dialogs played from a
// script.
#include <gtest/gtest.h>

#include "core/VXObjDesc.h"
#include "tests/core/FakeWindows.h"

namespace elx::test {
namespace {

// Fixture that gives each test a new TSTB record under its own root and sets the Method field's
// default folder to Dir / "data". The folder is set on the field's descriptor, not on the record,
// so TearDown sets it back to empty.
class FieldDialogs : public TScriptedWindowsTest {
 protected:
  void SetUp() override {
    TScriptedWindowsTest::SetUp();
    // Rec is owned by Root and is valid only while the fixture lives.
    Rec = Root.Add(StrToRecID("TSTB"));
    Base = Dir / "data";
    Rec->FieldByName("Method").Descriptor().SetDefDir(Base);
  }
  void TearDown() override {
    Rec->FieldByName("Method").Descriptor().SetDefDir("");
    TScriptedWindowsTest::TearDown();
  }
  TVXObjField& F(std::string_view name) { return Rec->FieldByName(name); }

  TVXFObj Root;
  TVXObj* Rec = nullptr;
  // Dir / "data", the folder that stored Method names are relative to.
  std::string Base;
};

// The field holds the bare "m1", yet the dialog opens on Dir/data/m1.VXM, so the default folder
// and the .VXM extension are added first. On the way back, a .VXM file in that folder is stored as
// its stem. A file in another folder keeps its path but loses the extension. A file with another
// extension keeps its whole name. Choosing the same file, or cancelling, leaves "m1" with no
// notice.
TEST_F(FieldDialogs, FileNameChosenInTheDialogIsStoredRelative) {
  struct TRow {
    const char* name;
    std::optional<std::string> chosen;
    bool changed;
    std::string stored;
  };
  const TRow rows[] = {
      {"another file in the base folder", Dir / "data/m2.VXM", true, "m2"},
      {"a file elsewhere", "/other/m3.VXM", true, "/other/m3"},
      {"another extension is kept", Dir / "data/m4.TXT", true, "m4.TXT"},
      {"the same file", Dir / "data/m1.VXM", false, "m1"},
      {"cancelled", std::nullopt, false, "m1"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Reset before the logging user is made, so this Put is not counted.
    Put(*Rec, "Method", "m1");
    TLogUsr user(Rec);
    Win.Calls.clear();
    Win.FileParams.clear();
    // One scripted answer per row; nullopt plays a cancelled dialog.
    Win.FileAnswers = {row.chosen};
    EXPECT_EQ(F("Method").BrowseFileName(), row.changed);
    EXPECT_EQ(Raw(*Rec, "Method"), row.stored);
    EXPECT_EQ(user.CountOf(vxnFileBrowsed), row.changed ? 1 : 0);
    EXPECT_EQ(user.CountOf(vxnChanged), row.changed ? 1 : 0);
    // The dialog opens on the full name; its folder is known, so no initial folder is given.
    EXPECT_EQ(Win.Calls, std::vector<std::string>{"open " + Dir / "data/m1.VXM"});
    ASSERT_EQ(Win.FileParams.size(), 1u);
    EXPECT_EQ(Win.FileParams[0].Title, "Method file");
    EXPECT_EQ(Win.FileParams[0].Filter, "Method (*.VXM)|*.VXM");
    EXPECT_EQ(Win.FileParams[0].InitialDir, "");
  }
}

// BrowseFileNameFrom works only on the caller's string. A name without a folder makes the dialog
// start in the default folder; a name with a folder gives no initial folder. It returns true
// whenever the dialog is accepted, even when the name comes back unchanged.
TEST_F(FieldDialogs, FileDialogFromANameStartsInTheBaseFolderOnlyForABareName) {
  struct TRow {
    const char* name;
    std::string given;
    std::optional<std::string> chosen;
    std::string initialDir, result;
    bool accepted;
  };
  const TRow rows[] = {
      {"bare name, accepted", "m1.VXM", "/x/m2.VXM", Dir / "data", "/x/m2.VXM", true},
      {"name with a folder, accepted", "/y/m1.VXM", "/x/m2.VXM", "", "/x/m2.VXM", true},
      {"accepted unchanged", "m1.VXM", "m1.VXM", Dir / "data", "m1.VXM", true},
      {"cancelled", "m1.VXM", std::nullopt, Dir / "data", "m1.VXM", false},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    TLogUsr user(Rec);
    Win.FileParams.clear();
    Win.FileAnswers = {row.chosen};
    std::string name = row.given;
    EXPECT_EQ(F("Method").BrowseFileNameFrom(name), row.accepted);
    EXPECT_EQ(name, row.result);
    ASSERT_EQ(Win.FileParams.size(), 1u);
    EXPECT_EQ(Win.FileParams[0].InitialDir, row.initialDir);
    EXPECT_EQ(Raw(*Rec, "Method"), "");  // the field itself is left alone
    EXPECT_TRUE(user.Codes.empty());
  }
}

// The dialog opens on the stored folder, and the answer is stored with a slash added when it lacks
// one. "/data/old" therefore equals the stored "/data/old/" and is neither stored nor announced.
TEST_F(FieldDialogs, FolderIsStoredWithATrailingSlashWhenItChanged) {
  struct TRow {
    const char* name;
    std::optional<std::string> chosen;
    bool changed;
    std::string stored;
  };
  const TRow rows[] = {
      {"another folder", "/data/new", true, "/data/new/"},
      {"another folder with its slash", "/data/new/", true, "/data/new/"},
      {"the same folder without the slash", "/data/old", false, "/data/old/"},
      {"cancelled", std::nullopt, false, "/data/old/"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    Put(*Rec, "Folder", "/data/old/");
    TLogUsr user(Rec);
    Win.Calls.clear();
    Win.DialogTitles.clear();
    Win.FolderAnswers = {row.chosen};
    EXPECT_EQ(F("Folder").BrowseFolder(), row.changed);
    EXPECT_EQ(Raw(*Rec, "Folder"), row.stored);
    EXPECT_EQ(user.CountOf(vxnFolderBrowsed), row.changed ? 1 : 0);
    EXPECT_EQ(user.CountOf(vxnChanged), row.changed ? 1 : 0);
    EXPECT_EQ(Win.Calls, std::vector<std::string>{"folder /data/old/"});
    EXPECT_EQ(Win.DialogTitles, std::vector<std::string>{"Data folder"});
  }
  // BrowseFolderFrom adds the slash to the caller's string as well.
  std::string name = "/start";
  Win.FolderAnswers = {"/chosen"};
  EXPECT_TRUE(F("Folder").BrowseFolderFrom(name));
  EXPECT_EQ(name, "/chosen/");
}

// As the recorded calls show, both dialogs open on the current integer: 5 for the colour and 2 for
// the set. Choosing that same value, or cancelling, returns false and sends no vxnChanged.
TEST_F(FieldDialogs, ColourAndSetAreStoredOnlyWhenTheyChanged) {
  struct TRow {
    const char* name;
    bool colour;  // else the set
    std::optional<int64_t> chosen;
    bool changed;
    int64_t stored;
    std::string call;
  };
  const TRow rows[] = {
      {"another colour", true, 0x00FF00, true, 0x00FF00, "color 5"},
      {"the same colour", true, 5, false, 5, "color 5"},
      {"colour cancelled", true, std::nullopt, false, 5, "color 5"},
      {"another set", false, 0b101, true, 0b101, "set 2"},
      {"the same set", false, 2, false, 2, "set 2"},
      {"set cancelled", false, std::nullopt, false, 2, "set 2"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    F("Colour").SetInteger(5);
    F("Shades").SetInteger(2);
    TLogUsr user(Rec);
    Win.Calls.clear();
    bool changed;
    if (row.colour) {
      // The colour script holds uint32_t answers, so the row's value is narrowed; nullopt stays a
      // cancel.
      Win.ColorAnswers = {row.chosen ? std::optional<uint32_t>(uint32_t(*row.chosen)) : std::nullopt};
      changed = F("Colour").BrowseColor();
      EXPECT_EQ(F("Colour").GetInteger(), row.stored);
    } else {
      Win.SetAnswers = {row.chosen};
      changed = F("Shades").EditSet();
      EXPECT_EQ(F("Shades").GetInteger(), row.stored);
    }
    EXPECT_EQ(changed, row.changed);
    EXPECT_EQ(user.CountOf(vxnChanged), row.changed ? 1 : 0);
    EXPECT_EQ(Win.Calls, std::vector<std::string>{row.call});
  }
  // SetNames is never cleared, so its three entries come from the three set rows, the cancelled
  // one included. Each entry holds the Shades value names in order.
  ASSERT_EQ(Win.SetNames.size(), 3u);
  EXPECT_EQ(Win.SetNames[0], (std::vector<std::string>{"shNone", "shLow", "shMid", "shHigh", "shMax", "shOver"}));
  EXPECT_EQ(Win.DialogTitles[0], "Shades");
}

// With no windows service, every dialog call returns false and leaves the field, the string and
// the notices alone.
TEST_F(FieldDialogs, WithoutWindowsEveryDialogIsCancelled) {
  Services().Windows = nullptr;
  Put(*Rec, "Method", "m1");
  Put(*Rec, "Folder", "/data/");
  F("Colour").SetInteger(5);
  TLogUsr user(Rec);
  std::string name = "m1.VXM";
  EXPECT_FALSE(F("Method").BrowseFileNameFrom(name));
  EXPECT_FALSE(F("Method").BrowseFileName());
  EXPECT_FALSE(F("Folder").BrowseFolderFrom(name));
  EXPECT_FALSE(F("Folder").BrowseFolder());
  EXPECT_FALSE(F("Colour").BrowseColor());
  EXPECT_FALSE(F("Shades").EditSet());
  EXPECT_EQ(name, "m1.VXM");
  EXPECT_EQ(user.CountOf(vxnChanged), 0);
  EXPECT_EQ(user.CountOf(vxnFileBrowsed) + user.CountOf(vxnFolderBrowsed), 0);
}

}  // namespace
}  // namespace elx::test
