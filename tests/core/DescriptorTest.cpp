// Record and field descriptors: captions, field lists, child types visible in user mode, names,
// enumeration display names and the checks of calculated-field definitions.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/EVXObj.h"
#include "tests/core/TestTypes.h"

namespace elx::test {
namespace {

// A type declared without a static description.
inline constexpr TVXFldDesc TSTUFields[] = {
    {.FieldName = "Alpha", .Type = TVXFieldType::Int32},
    {.FieldName = "Beta", .Type = TVXFieldType::Text},
};
// Described is false. The test below shows the tag used as caption in place of Caption, and no
// child types.
inline constexpr TVXRecDesc TSTUDesc{
    .Tag = "TSTU", .ClassName = "TTSTUObj", .RecSize = 48, .Caption = "Ignored", .FldDescs = TSTUFields,
    .Described = false,
};

// Containers whose user-visible child list hides everything, or names one type.
inline constexpr TVXRecDesc TSTVDesc{
    .Tag = "TSTV", .ClassName = "TTSTVObj", .RecSize = 40, .Caption = "Hidden children",
    .ChildRecIDsStr = "TSTAID", .Flags = rfTrailing, .BrowseChildRecIDs = "0",
};
// Mode keeps its stored enumeration names with the "sh" prefix. StripPrefix removes it only for
// display in user mode.
inline constexpr TVXFldDesc TSTYFields[] = {
    {.FieldName = "Num", .Type = TVXFieldType::Int32},
    {.FieldName = "Note", .Type = TVXFieldType::Text, .Caption = "Remark"},
    {.FieldName = "Mode", .Type = TVXFieldType::Enum, .EnumType = &ShadeEnum, .StripPrefix = "sh"},
    {.FieldName = "On", .Type = TVXFieldType::Boolean},
};
// The browse list names Note, an unknown Nope, an empty entry and Num. The unknown and empty names
// are dropped, and the rest keep the list's order.
inline constexpr TVXRecDesc TSTYDesc{
    .Tag = "TSTY", .ClassName = "TTSTYObj", .RecSize = 50, .Caption = "Some children",
    .ChildRecIDsStr = "TSTAID, TSTDID", .Flags = rfTrailing, .FldDescs = TSTYFields,
    .BrowseFieldList = "Note, Nope, , Num", .BrowseChildRecIDs = "TSTAID",
};

// Calculated fields defined wrongly.
inline constexpr TVXFldDesc TSX1Fields[] = {
    {.FieldName = "Item", .Type = TVXFieldType::Text, .Flags = foSource},
    {.FieldName = "Calc", .Type = TVXFieldType::None, .Flags = foCalculated, .LinkField = "Missing", .SourceField = "Desc"},
};
// Item lacks foSource here; the check reports code 4039 with the calculated field and its link.
inline constexpr TVXFldDesc TSX2Fields[] = {
    {.FieldName = "Item", .Type = TVXFieldType::Text},
    {.FieldName = "Calc", .Type = TVXFieldType::None, .Flags = foCalculated, .LinkField = "Item", .SourceField = "Desc"},
};
// No SourceField is given; the check reports code 4038 with the calculated field alone.
inline constexpr TVXFldDesc TSX3Fields[] = {
    {.FieldName = "Item", .Type = TVXFieldType::Text, .Flags = foSource},
    {.FieldName = "Calc", .Type = TVXFieldType::None, .Flags = foCalculated, .LinkField = "Item"},
};
// TSX1's LinkField names no field of the record; the check reports code 4037 with both names.
inline constexpr TVXRecDesc TSX1Desc{.Tag = "TSX1", .ClassName = "TTSX1Obj", .RecSize = 44, .FldDescs = TSX1Fields};
inline constexpr TVXRecDesc TSX2Desc{.Tag = "TSX2", .ClassName = "TTSX2Obj", .RecSize = 44, .FldDescs = TSX2Fields};
inline constexpr TVXRecDesc TSX3Desc{.Tag = "TSX3", .ClassName = "TTSX3Obj", .RecSize = 44, .FldDescs = TSX3Fields};

// Registers six extra record types on top of those TRecordTest sets up. The base SetUp runs first.
class Descriptors : public TRecordTest {
 protected:
  void SetUp() override {
    TRecordTest::SetUp();
    RegisterRecordType(TSTUDesc, MakeRecord<TTestObj<TSTUDesc>>);
    RegisterRecordType(TSTVDesc, MakeRecord<TTestObj<TSTVDesc>>);
    RegisterRecordType(TSTYDesc, MakeRecord<TTestObj<TSTYDesc>>);
    RegisterRecordType(TSX1Desc, MakeRecord<TTestObj<TSX1Desc>>);
    RegisterRecordType(TSX2Desc, MakeRecord<TTestObj<TSX2Desc>>);
    RegisterRecordType(TSX3Desc, MakeRecord<TTestObj<TSX3Desc>>);
  }
};

// The cases show a blank inserted only where an upper-case letter follows a character that is not
// upper case. "PeakNr2Area" splits before N and A, while "ISTDAmount" and "X1" stay whole, and an
// empty name gives an empty caption.
TEST(Captions, BlankBeforeAnUpperCaseLetterThatFollowsAnotherCharacter) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"SampleName", "Sample Name"}, {"ISTDAmount", "ISTDAmount"}, {"X1", "X1"},
      {"PeakNr2Area", "Peak Nr2 Area"}, {"aB", "a B"}, {"", ""}};
  for (auto [name, caption] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CaptionFromName(name), caption);
  }
}

// A type without a description falls back to its tag for the caption and to "Name" for the name
// field. TSTU has no field called Name, so GetName stays empty even after a field is set. The
// extension is ".TST" and the save filter follows the "caption (*ext)|*ext" pattern.
TEST_F(Descriptors, TypeWithoutDescriptionUsesItsTagAndAllFields) {
  TVXFObj root;
  TVXObj* r = root.Add(StrToRecID("TSTU"));
  const TVXObjDesc& d = r->Desc();
  EXPECT_EQ(d.Caption(), "TSTU");
  EXPECT_EQ(d.ChildTagCount(), 0);
  EXPECT_EQ(d.NameFieldName(), "Name");
  ASSERT_EQ(d.BrowseFields().size(), 2u);
  EXPECT_EQ(d.BrowseFields()[1]->Caption(), "Beta");
  EXPECT_EQ(r->FieldCount(), 2);
  Put(*r, "Alpha", "5");
  EXPECT_EQ(r->GetName(), "");
  EXPECT_EQ(d.Extension(), ".TST");
  EXPECT_EQ(d.SaveFilter(), "TSTU (*.TST)|*.TST");
}

// Browse fields follow the list minus the unknown names. Edit fields have no list, so all four
// appear. ChildTag is indexed from 0 over the two child IDs, and index 2 throws.
TEST_F(Descriptors, FieldListsLeaveOutUnknownNames) {
  TVXFObj root;
  const TVXObjDesc& d = root.Add(StrToRecID("TSTY"))->Desc();
  std::string names;
  for (const TVXObjFldDesc* f : d.BrowseFields()) names += f->Name() + "/" + f->Caption() + " ";
  EXPECT_EQ(names, "Note/Remark Num/Num ");
  EXPECT_EQ(d.EditFields().size(), 4u);  // no list: every field
  EXPECT_EQ(d.ChildTag(1), StrToRecID("TSTD"));
  EXPECT_THROW(d.ChildTag(2), std::out_of_range);
  // FieldByName on an unknown name fails with code 4019 and the name as detail.
  EXPECT_EQ(ErrorText([&] { d.FieldByName("Nope"); }), "TSTY 4019 Nope");
}

// With a list on the owner, the list alone decides; "0" hides every child. Without a list, the
// child's default-visibility flag decides. Outside user mode everything is visible.
TEST_F(Descriptors, ChildrenVisibleInUserMode) {
  // Columns: user mode, owner's list, child tag, child has 0x20000 -> visible.
  const std::tuple<bool, std::string_view, std::string_view, bool, bool> cases[] = {
      {true, "TSTV", "TSTA", true, false},   // "0": none is visible
      {true, "TSTY", "TSTA", false, true},   // listed
      {true, "TSTY", "TSTD", true, false},   // not listed
      {true, "TSTK", "TSTA", true, true},    // no list: the child's flag decides
      {true, "TSTK", "TSTA", false, false},
      {false, "TSTV", "TSTA", false, true},  // outside user mode everything is visible
  };
  // Each row builds a fresh tree under its own services, so user mode applies only to that row.
  for (auto [userMode, owner, child, flag, visible] : cases) {
    SCOPED_TRACE(std::string(owner) + "/" + std::string(child) + (userMode ? " user" : "") + (flag ? " flag" : ""));
    TRecordingServices services({.UserMode = userMode});
    TVXFObj root;
    TVXObj* c = root.Add(StrToRecID(owner))->Add(StrToRecID(child));
    c->SetFlag(rfVisibleByDefault, flag);
    // The stored bit is set to the opposite of the expected result, so the check proves HasFlags
    // derives it rather than reading it.
    c->SetFlag(rfUserVisible, !visible);  // the stored bit is ignored
    EXPECT_EQ(c->HasFlags(rfUserVisible), visible);
  }
}

// The stored value always keeps the prefix; only the text shown and accepted in user mode drops
// it. DisplayNames at index 4 is "Max" in both modes, and booleans read "True" either way.
TEST_F(Descriptors, EnumerationDisplayNamesInUserMode) {
  for (bool userMode : {true, false}) {
    SCOPED_TRACE(userMode);
    TRecordingServices services({.UserMode = userMode});
    TVXFObj root;
    TVXObj* r = root.Add(StrToRecID("TSTY"));
    TVXObjField& mode = r->FieldByName("Mode");
    mode.SetAsString("shHigh");
    EXPECT_EQ(mode.GetText(), userMode ? "High" : "shHigh");
    mode.SetText(userMode ? "Low" : "shLow");
    EXPECT_EQ(mode.GetAsString(), "shLow");
    EXPECT_EQ(mode.Descriptor().DisplayNames()[4], "Max");
    r->FieldByName("On").SetText("True");
    EXPECT_EQ(r->FieldByName("On").GetText(), "True");
  }
}

// TSA takes its name from its first field, TSAD through NameProp, and TSV has no name field. For
// TSV, SetName is ignored and the display name falls back to the caption.
TEST_F(Descriptors, NamesComeFromTheNameField) {
  TVXFObj root;
  TVXObj* sample = root.Add(TSAID);  // name in the first field
  sample->SetName("S1");
  EXPECT_EQ(Raw(*sample, "SampleName"), "S1");
  TVXObj* line = sample->Add(TSADID);  // named by NameProp
  line->SetName("L1");
  EXPECT_EQ(Raw(*line, "DataName"), "L1");
  TVXObj* view = root.Add(TSVID);  // no name field: setting does nothing
  view->SetName("V");
  EXPECT_EQ(view->GetName(), "");
  EXPECT_EQ(view->GetDisplayName(), "View options");
}

// The descriptor checks of calculated fields run only when Fields() builds the field objects, not
// when the record is added.
TEST_F(Descriptors, CalculatedFieldsAreCheckedWhenTheirFieldObjectIsMade) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"TSX1", "TSX1 4037 Calc,Missing"},
      {"TSX2", "TSX2 4039 Calc,Item"},
      {"TSX3", "TSX3 4038 Calc"},
  };
  for (auto [tag, text] : cases) {
    SCOPED_TRACE(tag);
    TVXFObj root;
    TVXObj* r = root.Add(StrToRecID(tag));
    EXPECT_EQ(ErrorText([&] { r->Fields(); }), text);
  }
}

}  // namespace
}  // namespace elx::test
