// The definitions root: made with the predefined formats when missing, saved in both forms
// when modified, read back from the text form first, and a damaged file set aside.
#include <filesystem>

#include "core/VXObjFields.h"
#include "tests/records/foreign/ForeignFixture.h"

namespace elx::test {
namespace {

namespace fs = std::filesystem;
using enum TFileFormatKind;
using enum TXValueType;
using enum TYValueType;

// Lists the extension field of each child of the root in order, so the tests check both which
// formats exist and where they stand.
std::vector<std::string> ExtNames(const TVXEDefinitions& d) {
  std::vector<std::string> out;
  for (int i = 0; i < d.Root().Count(); ++i) out.push_back(Get(*d.Root().Child(i), TVXEObj::ExtName));
  return out;
}

// The order in which the predefined formats are created, and in which any missing ones are
// appended after formats read from file.
const std::vector<std::string> kPredefinedExts = {".VXD", ".TXT", ".DAT", ".B", ".G", ".TOM", ".VXF", ".HEA"};

class DefinitionsTest : public TForeignFixture {};

// With no files in the folder, the constructor builds the eight predefined formats and marks the
// set modified; that mark is what makes its release at the end of the block write both files.
TEST_F(DefinitionsTest, MissingFilesGiveThePredefinedFormatsSavedInBothForms) {
  {
    TVXEDefinitions defs(Dir.Path().string());
    EXPECT_EQ(ExtNames(defs), kPredefinedExts);
    EXPECT_TRUE(defs.Modified());
    struct {
      const char* Ext;
      TFileFormatKind Kind;
      TXValueType X;
      TYValueType Y;
      float XCoef, YCoef;
      int32_t Head;
      float Interval;
    } rows[] = {
        {".VXD", fkBinary, xtInt32, ytSingle, 0.001f, 0, 708, 0},
        {".TXT", fkText, xtNone, ytNone, 0, 0, 0, 0},
        {".DAT", fkBinary, xtInt32, ytSingle, 0.001f, 0, 0, 0},
        {".B", fkBinary, xtNone, ytInt16, 0, 0.0001f, 0, 1},
        {".G", fkBinary, xtNone, ytInt16, 0, 0.0001f, 0, 1},
        {".TOM", fkBinary, xtNone, ytInt32, 0, 1.25e-7f, 116, 0.02f},
        {".VXF", fkBinary, xtSingle, ytSingle, 0, 0, 0, 0},
        {".HEA", fkDOSDovra, xtSingle, ytSingle, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
      SCOPED_TRACE(r.Ext);
      TVXEObj* d = defs.FindByExt(r.Ext);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(Get(*d, TVXEObj::DefName), r.Ext);
      EXPECT_EQ(Get(*d, TVXEObj::FileFormatKind), r.Kind);
      EXPECT_EQ(Get(*d, TVXEObj::XValueType), r.X);
      EXPECT_EQ(Get(*d, TVXEObj::YValueType), r.Y);
      EXPECT_EQ(Get(*d, TVXEObj::XCoef), r.XCoef);
      EXPECT_EQ(Get(*d, TVXEObj::YCoef), r.YCoef);
      EXPECT_EQ(Get(*d, TVXEObj::HeadLen), r.Head);
      EXPECT_EQ(Get(*d, TVXEObj::XInterval), r.Interval);
      EXPECT_EQ(Get(*d, TVXEObj::XOffs), 0);
      EXPECT_EQ(Get(*d, TVXEObj::TailLen), 0);
      EXPECT_EQ(Get(*d, TVXEObj::ValueDelimiter), "");
    }
    EXPECT_FALSE(fs::exists(Path("VXE.VXE")));  // written when released
  }
  ASSERT_TRUE(fs::exists(Path("VXE.VXE")));
  ASSERT_TRUE(fs::exists(Path("VXE.ASC")));
  // Both forms hold the same eight records in the same order; child 5 is ".TOM", which is checked
  // by its Y coefficient.
  for (const char* name : {"VXE.VXE", "VXE.ASC"}) {
    SCOPED_TRACE(name);
    TVXFObj root;
    root.LoadFromFile(Path(name));
    ASSERT_EQ(root.Count(), 8);
    EXPECT_EQ(root.Child(0)->RecID(), VXEID);
    EXPECT_EQ(Get(*root.Child(5), TVXEObj::YCoef), 1.25e-7f);
  }
  // Read back unchanged, it is not written again.
  const auto before = fs::last_write_time(Path("VXE.VXE"));
  // With the text form removed, the set is read from the binary form and stays unmodified, so on
  // release neither file is written again and the text form is not recreated.
  fs::remove(Path("VXE.ASC"));
  {
    TVXEDefinitions defs(Dir.Path().string());
    EXPECT_EQ(ExtNames(defs), kPredefinedExts);
    EXPECT_FALSE(defs.Modified());
  }
  EXPECT_FALSE(fs::exists(Path("VXE.ASC")));
  EXPECT_EQ(fs::last_write_time(Path("VXE.VXE")), before);
}

// The text form is named in lower case and is still found. When it loads, the ".XYZ" of the binary
// form is ignored, its own ".txt" stands in for ".TXT" because FindByExt matches either case, and
// the seven other predefined formats follow in their usual order, which marks the set modified.
TEST_F(DefinitionsTest, TextFormComesFirstAndMissingFormatsAreAdded) {
  {
    TVXFObj text, binary;
    auto* own = text.AddNew<TVXEObj>();
    Set(*own, TVXEObj::DefName, std::string("Mine"));
    Set(*own, TVXEObj::ExtName, std::string(".txt"));  // takes the place of ".TXT"
    Set(*own, TVXEObj::ValueDelimiter, std::string("$09"));
    text.SaveToFile(Path("vxe.asc"));  // found in any case
    auto* other = binary.AddNew<TVXEObj>();
    Set(*other, TVXEObj::ExtName, std::string(".XYZ"));
    binary.SaveToFile(Path("VXE.VXE"));
  }
  TVXEDefinitions defs(Dir.Path().string());
  EXPECT_EQ(ExtNames(defs), std::vector<std::string>({".txt", ".VXD", ".DAT", ".B", ".G", ".TOM", ".VXF", ".HEA"}));
  EXPECT_EQ(Get(*defs.FindByExt(".TXT"), TVXEObj::DefName), "Mine");
  EXPECT_EQ(defs.FindByExt(".XYZ"), nullptr);
  EXPECT_EQ(defs.FindByExt(""), nullptr);
  EXPECT_TRUE(defs.Modified());
}

// The text form cannot be parsed, so it is renamed with ".bad", an error is logged, and the binary
// form is read instead; ".XYZ" plus the eight predefined formats makes 9 records.
TEST_F(DefinitionsTest, DamagedFileIsSetAsideAndTheOtherFormRead) {
  WriteBytes(Path("VXE.ASC"), "VXE\n  this is no record text\n\x01\x02");
  {
    TVXFObj binary;
    Set(*binary.AddNew<TVXEObj>(), TVXEObj::ExtName, std::string(".XYZ"));
    binary.SaveToFile(Path("VXE.VXE"));
  }
  {
    TVXEDefinitions defs(Dir.Path().string());
    EXPECT_NE(defs.FindByExt(".XYZ"), nullptr);
    EXPECT_EQ(defs.Root().Count(), 9);
    EXPECT_TRUE(Logged("ERR: Export/import definitions " + Path("VXE.ASC") + " cannot be read"));
  }
  EXPECT_TRUE(fs::exists(Path("VXE.ASC.bad")));
  TVXFObj saved;
  saved.LoadFromFile(Path("VXE.ASC"));  // a good one written at the end
  EXPECT_EQ(saved.Count(), 9);
}

// Changing the folder releases the current definitions, which saves their change in the old
// folder; the next call to ForeignDefinitions() loads the new folder, and going back to the old
// folder reads the saved delimiter again.
TEST_F(DefinitionsTest, ProcessWideDefinitionsFollowTheFolder) {
  TTempDir other;
  SetForeignDefinitionsFolder(other.Path().string());
  EXPECT_EQ(ForeignDefinitions().Folder(), other.Path().string());
  EXPECT_EQ(&ForeignDefinitions(), &ForeignDefinitions());  // loaded once
  Set(*ForeignDefinitions().FindByExt(".TXT"), TVXEObj::ValueDelimiter, std::string(";"));
  SetForeignDefinitionsFolder(Dir.Path().string());  // releases the first: saved there
  EXPECT_TRUE(fs::exists(other / "VXE.VXE"));
  EXPECT_FALSE(fs::exists(Path("VXE.VXE")));
  EXPECT_EQ(ForeignDefinitions().Folder(), Dir.Path().string());
  EXPECT_EQ(Get(*ForeignDefinitions().FindByExt(".TXT"), TVXEObj::ValueDelimiter), "");
  SetForeignDefinitionsFolder(other.Path().string());
  EXPECT_EQ(Get(*ForeignDefinitions().FindByExt(".TXT"), TVXEObj::ValueDelimiter), ";");
  ReleaseForeignDefinitions();
}

}  // namespace
}  // namespace elx::test
