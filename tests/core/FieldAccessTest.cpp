// Field access: display text, typed access, file names, values sources, calculated fields and
// cell colours.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/EVXObj.h"
#include "tests/core/TestTypes.h"

namespace elx::test {
namespace {

// Tests how record fields turn stored raw strings into shown text, typed values and file names,
// and how a field finds its values source and calculated value. The FieldAccess tests add fresh
// test-type records under their own Root and call the field getters and setters directly. The
// ValuesSource fixture builds TSTG lists of TSTL items as sources for a TSTS chooser's Item field.
// It clears the descriptor's source before and after each test, just as the file-name test resets
// the default directory it set, so no later test starts with a setting left over.
class FieldAccess : public TRecordTest {
 protected:
  // Each call adds another TSTF record under Root, so every test works on an unused record.
  TVXObj& Display() { return *Root.Add(StrToRecID("TSTF")); }
  // Adds a TSTK record and a TSTA record inside it, and returns the inner TSTA record.
  TVXObj& All() { return *Root.Add(StrToRecID("TSTK"))->Add(StrToRecID("TSTA")); }
  TVXFObj Root;
};

// With coefficient 60, raw 90 shows as 90/60 = 1.5 with two decimals, "1.50", and raw 1 shows
// 0.0166… rounded to "0.02".
TEST_F(FieldAccess, ScaledFieldsShowAndTakeTheValueDividedByTheCoefficient) {
  TVXObj& r = Display();
  TVXObjField& f = r.FieldByName("Minutes");  // UserCoef 60, NumDec 2
  const std::pair<std::string_view, std::string_view> shown[] = {
      {"90", "1.50"}, {"0", "0.00"}, {"-30", "-0.50"}, {"6000", "100.00"}, {"1", "0.02"}};
  for (auto [raw, text] : shown) {
    SCOPED_TRACE(raw);
    f.SetAsString(std::string(raw));
    EXPECT_EQ(f.GetText(), text);
  }
  // Entering text multiplies back: 2.25 × 60 = 135, a decimal comma counts as a point, and empty
  // text stores 0.
  const std::pair<std::string_view, std::string_view> entered[] = {
      {"2.25", "135"}, {"2,25", "135"}, {"-0.5", "-30"}, {"", "0"}, {"100", "6000"}};
  for (auto [text, raw] : entered) {
    SCOPED_TRACE(text);
    f.SetText(std::string(text));
    EXPECT_EQ(f.GetAsString(), raw);
  }
}

struct TDigitsCase {
  std::string_view Name;
  std::string_view Field;
  std::string_view Raw;
  std::string_view Shown;
};

// A scaled value is shown with its decimals and at most its significant digits (BrowseWidth,
// 10 when not given): places beyond them show as zeros.
TEST_F(FieldAccess, ScaledDisplayShowsAtMostTheSignificantDigits) {
  TVXObj& r = *Root.Add(StrToRecID("TSTW"));
  // Wide has no BrowseWidth and so keeps ten significant digits: "1234567.891234" has seven whole
  // digits, so three decimals stay and the rest show as zeros. Narrow keeps four digits, and a
  // whole part longer than that switches to exponent form, as in 12345.6 giving "1.235E+04".
  const TDigitsCase cases[] = {
      {"ten digits by default, decimals cut", "Wide", "1234567.891234", "1234567.891000"},
      {"ten digits by default, decimals rounded", "Wide", "1234.56789876", "1234.567899"},
      {"ten digits by default, not reached", "Wide", "12.5", "12.500000"},
      {"ten digits by default, small value", "Wide", "0.000123456789", "0.000123"},
      {"four digits, decimals rounded", "Narrow", "12.34567", "12.350"},
      {"four digits, negative", "Narrow", "-12.34567", "-12.350"},
      {"four digits, not reached", "Narrow", "0.123456", "0.123"},
      {"four digits, whole part as long as the limit", "Narrow", "1234.5678", "1235.000"},
      {"four digits, rounding carries", "Narrow", "9.99951", "10.000"},
      {"four digits, whole part longer than the limit", "Narrow", "12345.6", "1.235E+04"},
      {"four digits, rounding makes the whole part longer", "Narrow", "9999.7", "1.000E+04"},
      {"four digits, tiny negative is zero", "Narrow", "-0.0001", "0.000"},
      {"three digits after the coefficient", "Minutes", "100", "1.6700"},
      {"three digits after the coefficient, exact", "Minutes", "90", "1.5000"},
      {"no decimals given: shortest form", "Shortest", "100", "1.6666666666666667"},
  };
  // In a TSTW record, Minutes shows 100/60 with four decimals but only three significant digits,
  // "1.6700". Shortest has no decimals given and prints the value's shortest exact form.
  for (const TDigitsCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVXObjField& f = r.FieldByName(c.Field);
    f.SetAsString(std::string(c.Raw));
    EXPECT_EQ(f.GetText(), c.Shown);
  }
}

// Raw 0 stands for "no date": it shows as empty text, and empty text stores "0" again.
TEST_F(FieldAccess, FileDateZeroIsEmpty) {
  TVXObj& r = Display();
  TVXObjField& f = r.FieldByName("Stamp");
  EXPECT_EQ(f.GetText(), "");
  f.SetText("2024-03-05 14:30:10");
  EXPECT_NE(f.GetAsString(), "0");
  EXPECT_EQ(f.GetText(), "2024-03-05 14:30:10");
  f.SetText("");
  EXPECT_EQ(f.GetAsString(), "0");
  EXPECT_EQ(f.GetText(), "");
}

struct TNameCase {
  std::string_view Name;
  std::string_view Base;
  std::string_view Stored;
};

// The base is stripped only at a separator boundary, so "/database" is not under "/data". The
// comparison ignores case, ".." segments are resolved, and only a matching ".VXM" extension is
// dropped, which leaves "m1.TXT" whole.
TEST_F(FieldAccess, FileNamesAreStoredRelativeToTheBaseDirectory) {
  const TNameCase relative[] = {
      {"/data/m1.VXM", "/data/", "m1"},
      {"/other/m1.VXM", "/data/", "/other/m1"},
      {"/database/m1.VXM", "/data/", "/database/m1"},  // the base ends at a separator
      {"/database/m1.VXM", "/data", "/database/m1"},
      {"/data/m1.VXM", "/data", "m1"},
      {"/data/sub/m1.VXM", "/data/", "sub/m1"},
      {"/DATA/m1.vxm", "/data/", "m1"},
      {"/data/m1.TXT", "/data/", "m1.TXT"},
      {"/data/x/../m1.VXM", "/data/", "m1"},
      {"", "/data/", ""},
  };
  for (const TNameCase& c : relative) {
    SCOPED_TRACE(std::string(c.Name) + " in " + std::string(c.Base));
    EXPECT_EQ(RelativeFileName(std::string(c.Name), std::string(c.Base), ".VXM"), c.Stored);
  }

  // The reverse direction adds the base only to relative names and the extension only when none is
  // given. An empty name stays empty either way.
  const TNameCase full[] = {
      {"/data/m1.VXM", "/data/", "m1"},
      {"/data/m1.VXM", "/data", "m1"},
      {"/other/m1.VXM", "/data/", "/other/m1"},
      {"/data/sub/m1.VXM", "/data/", "sub/m1"},
      {"/data/m1.TXT", "/data/", "m1.TXT"},
      {"m1.VXM", "", "m1"},
      {"", "/data/", ""},
  };
  for (const TNameCase& c : full) {
    SCOPED_TRACE(std::string(c.Stored) + " in " + std::string(c.Base));
    EXPECT_EQ(FullFileName(std::string(c.Stored), std::string(c.Base), ".VXM"), c.Name);
  }
}

// Sets the base directory of file-name fields when asked (7337).
class TDirUsr : public TLogUsr {
 public:
  using TLogUsr::TLogUsr;
  // Base directory handed to each file-name field that this user is asked to resolve.
  std::string Dir;

 protected:
  // Runs on every resolve, so a change to Dir takes effect the next time the field is read.
  void FieldResolve(TVXObjField& f) override { f.Descriptor().SetDefDir(Dir); }
};

// The field asks its record's users for the base directory and stores names relative to what they
// answer.
TEST_F(FieldAccess, FileNameFieldAsksItsUsersForTheBaseDirectory) {
  TVXObj& r = Display();
  TDirUsr usr(&r);
  usr.Dir = "/data/";
  TVXObjField& f = r.FieldByName("Method");
  f.SetText("/data/m1.VXM");
  EXPECT_EQ(f.GetAsString(), "m1");
  EXPECT_EQ(f.GetText(), "m1");
  EXPECT_EQ(f.GetFullFileName(), "/data/m1.VXM");
  f.SetText("/other/m1.VXM");
  EXPECT_EQ(f.GetAsString(), "/other/m1");
  EXPECT_EQ(f.GetFullFileName(), "/other/m1.VXM");
  // With the base now "/other", the stored "/other/m1" is shown as "m1" without being stored
  // again.
  usr.Dir = "/other";
  EXPECT_EQ(f.GetText(), "m1");
  // The directory stays set on the descriptor, so it is cleared here to keep it out of later
  // tests.
  f.Descriptor().SetDefDir("");
}

// Typed access to a kind that does not support it throws. The error text names the record type,
// the method and the field.
TEST_F(FieldAccess, TypedAccessOfTheWrongKindFails) {
  TVXObj& r = All();
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { r.FieldByName("Shade").GetFloat(); }, "TSTA 4031 GetFloat Fld: Shade"},
      {[&] { r.FieldByName("Flag").GetFloat(); }, "TSTA 4031 GetFloat Fld: Flag"},
      {[&] { r.FieldByName("Shade").SetFloat(1); }, "TSTA 4031 SetFloat Fld: Shade"},
      {[&] { r.FieldByName("Sng").GetInteger(); }, "TSTA 4031 GetInteger Fld: Sng"},
      {[&] { r.FieldByName("Sng").SetInteger(1); }, "TSTA 4031 SetInteger Sng Fld: Sng"},
      {[&] { r.FieldByName("Act").GetInteger(); }, "TSTA 4031 GetInteger Fld: Act"},
  };
  for (auto& [action, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorText(action), text);
  }
}

// Text fields parse with surrounding spaces trimmed and a decimal comma accepted, and empty text
// reads as 0. An enumeration name reads as its integer, so shMax gives 4. A double stores its
// shortest form, "0.1".
TEST_F(FieldAccess, TypedAccessConvertsBetweenKinds) {
  TVXObj& r = All();
  Put(r, "Memo", "12");
  EXPECT_EQ(r.FieldByName("Memo").GetInteger(), 12);
  Put(r, "Short", " 7 ");
  EXPECT_EQ(r.FieldByName("Short").GetInteger(), 7);
  Put(r, "Memo", "1,5");
  EXPECT_EQ(r.FieldByName("Memo").GetFloat(), 1.5);
  Put(r, "Memo", "");
  EXPECT_EQ(r.FieldByName("Memo").GetFloat(), 0.0);
  r.FieldByName("Memo").SetInteger(-42);
  EXPECT_EQ(Raw(r, "Memo"), "-42");
  Put(r, "Shade", "shMax");
  EXPECT_EQ(r.FieldByName("Shade").GetInteger(), 4);
  Put(r, "I16", "-300");
  EXPECT_EQ(r.FieldByName("I16").GetFloat(), -300.0);
  r.FieldByName("Dbl").SetFloat(0.1);
  EXPECT_EQ(Raw(r, "Dbl"), "0.1");
}

// Exact halves go to the even neighbour (2.5 → 2, 3.5 → 4, −2.5 → −2), and other values go to the
// nearest integer (−0.6 → −1).
TEST_F(FieldAccess, SetFloatOnAnIntegerRoundsHalfToEven) {
  TVXObj& r = All();
  TVXObjField& f = r.FieldByName("I32");
  const std::pair<double, std::string_view> cases[] = {
      {2.5, "2"}, {3.5, "4"}, {-1.5, "-2"}, {-2.5, "-2"}, {0.5, "0"}, {1.49, "1"}, {-0.6, "-1"}};
  for (auto [x, raw] : cases) {
    SCOPED_TRACE(x);
    f.SetFloat(x);
    EXPECT_EQ(f.GetAsString(), raw);
  }
  // 3e9 lies outside the 32-bit range: the call throws and the last stored value, −1 from −0.6,
  // stays.
  EXPECT_THROW(f.SetFloat(3e9), std::range_error);
  EXPECT_EQ(f.GetAsString(), "-1");
}

// A comma works as the decimal point for each floating kind. Mixing thousands and decimal
// separators, as in "1.234,5", is rejected.
TEST_F(FieldAccess, DecimalCommaIsAcceptedAndBadNumbersChangeNothing) {
  TVXObj& r = All();
  const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
      {"Sng", "1,5", "1.5"}, {"Dbl", "-0,25", "-0.25"}, {"When", "45000,5", "45000.5"},
      {"Ext", "2,5", "2.5"}, {"Cur", "3,25", "3.25"},   {"Dbl", "", "0"},
  };
  for (auto [field, text, raw] : cases) {
    SCOPED_TRACE(std::string(field) + " " + std::string(text));
    Put(r, field, text);
    EXPECT_EQ(Raw(r, field), raw);
  }
  Put(r, "Dbl", "7");
  EXPECT_THROW(Put(r, "Dbl", "1.234,5"), EConvertError);
  EXPECT_THROW(Put(r, "I32", "12x"), EConvertError);
  // The failed Put calls left Dbl at the 7 stored before them.
  EXPECT_EQ(Raw(r, "Dbl"), "7");
}

// Only shNone and shMid have a colour pair, so shHigh and shOver report no colours; a plain
// integer field never has any.
TEST_F(FieldAccess, EnumerationColoursOnlyForValuesWithAPair) {
  TVXObj& r = All();
  TVXObjField& f = r.FieldByName("Shade");  // three pairs for six values
  const std::tuple<std::string_view, bool, uint32_t, uint32_t> cases[] = {
      {"shNone", true, 1, 101}, {"shMid", true, 3, 103}, {"shHigh", false, 0, 0}, {"shOver", false, 0, 0}};
  for (auto [value, has, text, back] : cases) {
    SCOPED_TRACE(value);
    Put(r, "Shade", value);
    uint32_t t = 0, b = 0;
    EXPECT_EQ(f.GetColors(t, b), has);
    if (has) {
      EXPECT_EQ(t, text);
      EXPECT_EQ(b, back);
    }
  }
  uint32_t t = 0, b = 0;
  EXPECT_FALSE(r.FieldByName("I32").GetColors(t, b));
}

// ---------------------------------------------------------------- values sources

class ValuesSource : public TRecordTest {
 protected:
  // Each test starts with a new chooser record and no source on Item's descriptor.
  void SetUp() override {
    TRecordTest::SetUp();
    Chooser = Root.Add(StrToRecID("TSTS"));
    Item = &Chooser->FieldByName("Item");
    Item->Descriptor().SetValuesSource(nullptr);
  }
  void TearDown() override { Item->Descriptor().SetValuesSource(nullptr); }

  // Adds one TSTG group under owner with a TSTL record per (Item, Desc) pair, in order, and
  // returns the group.
  TVXObj* List(TVXObj& owner, std::initializer_list<std::pair<std::string_view, std::string_view>> items) {
    TVXObj* g = owner.Add(StrToRecID("TSTG"));
    for (auto [item, desc] : items) {
      TVXObj* l = g->Add(StrToRecID("TSTL"));
      Put(*l, "Item", item);
      Put(*l, "Desc", desc);
    }
    return g;
  }

  TVXFObj Root;
  TVXObj* Chooser = nullptr;
  TVXObjField* Item = nullptr;
};

// A handle in Item_Src_Ptr takes precedence over the descriptor's source. Reading it sends exactly
// one vxnValuesSource notification to the record's users.
TEST_F(ValuesSource, SourcePointerFieldWinsOverTheDescriptorsSource) {
  TVXObj* general = List(Root, {{"a", "A"}, {"b", "B"}});
  TVXObj* special = List(Root, {{"x", "X"}, {"y", "Y"}});
  Item->Descriptor().SetValuesSource(general);
  EXPECT_EQ(&Item->GetValuesSource(), general);

  Put(*Chooser, "Item_Src_Ptr", std::to_string(special->Handle()));
  TLogUsr usr(Chooser);
  EXPECT_EQ(&Item->GetValuesSource(), special);
  EXPECT_EQ(usr.CountOf(vxnValuesSource), 1);

  // Choosing "y" fills the list from the special source, and Item_Ptr then holds the handle of its
  // second child, the one at index 1.
  Put(*Chooser, "Item", "y");
  std::vector<std::string> list;
  Chooser->GetValuesList(Chooser->Fields().IndexOf("Item"), list);
  EXPECT_EQ(list, std::vector<std::string>({"x", "y"}));
  EXPECT_EQ(TVXObj::FromHandle(int32_t(Chooser->FieldByName("Item_Ptr").GetInteger())), special->Child(1));
}

// A handle whose record was deleted, or a number that never was a handle, makes the field fall
// back to the descriptor's source.
TEST_F(ValuesSource, PointerToADestroyedRecordIsNotTrusted) {
  TVXObj* general = List(Root, {{"a", "A"}});
  TVXObj* gone = List(Root, {{"x", "X"}});
  Item->Descriptor().SetValuesSource(general);
  Put(*Chooser, "Item_Src_Ptr", std::to_string(gone->Handle()));
  ASSERT_EQ(&Item->GetValuesSource(), gone);
  Root.DeleteChild(Root.IndexOf(gone));
  EXPECT_EQ(&Item->GetValuesSource(), general);
  // A number that was never a handle is not trusted either.
  Put(*Chooser, "Item_Src_Ptr", "123456789");
  EXPECT_EQ(&Item->GetValuesSource(), general);
}

// With no source set and no list found, Item and Item_Ptr fail with different error codes.
TEST_F(ValuesSource, FoundInOpenFilesOrFails) {
  EXPECT_EQ(ErrorText([&] { Item->GetValuesSource(); }), "TSTS 4025 GetValuesSource Item");
  EXPECT_EQ(ErrorText([&] { Chooser->FieldByName("Item_Ptr").GetValuesSource(); }),
            "TSTS 4024 GetValuesSource Item_Ptr");
  {
    // A list in another open file is found and remembered on the descriptor until that file is
    // destroyed at the end of this block.
    TVXFObj other;
    TVXObj* elsewhere = List(other, {{"k", "K"}});
    EXPECT_EQ(&Item->GetValuesSource(), elsewhere);
    EXPECT_EQ(Item->Descriptor().ValuesSourceRecord(), elsewhere);
  }
  // The descriptor forgets a source that went away.
  EXPECT_EQ(Item->Descriptor().ValuesSourceRecord(), nullptr);
  EXPECT_EQ(ErrorText([&] { Item->GetValuesSource(); }), "TSTS 4025 GetValuesSource Item");
}

// ItemDesc takes the Desc of the list record whose Item matches the chooser's Item. It is worked
// out again on each read, so edits, a new link and deletions show at once, and text written to it
// is discarded.
TEST_F(ValuesSource, CalculatedFieldFollowsItsSourceRecord) {
  TVXObj* list = List(Root, {{"one", "first"}, {"two", "second"}, {"three", "third"}});
  Item->Descriptor().SetValuesSource(list);
  TVXObjField& desc = Chooser->FieldByName("ItemDesc");
  Put(*Chooser, "Item", "two");
  EXPECT_EQ(desc.GetAsString(), "second");

  Put(*list->Child(1), "Desc", "2nd");  // the source record changed
  EXPECT_EQ(desc.GetAsString(), "2nd");

  Put(*Chooser, "Item", "three");  // the link changed
  EXPECT_EQ(desc.GetAsString(), "third");

  list->DeleteChild(2);  // the source record went away
  EXPECT_EQ(desc.GetAsString(), "");

  desc.SetAsString("ignored");
  EXPECT_EQ(desc.GetText(), "");
}

}  // namespace
}  // namespace elx::test
