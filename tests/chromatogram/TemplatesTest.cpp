// The default templates of a template folder and its listing: what is made, what counts as
// present, and that every template made opens as a new document naming its channel.
#include <gtest/gtest.h>

#include <filesystem>

#include "chromatogram/Templates.h"
#include "core/NumText.h"
#include "tests/chromatogram/ChromFixture.h"

namespace elx {
namespace {

namespace fs = std::filesystem;

class TemplatesTest : public test::TChromFixture {
 protected:
  // The instrument record as the template file holds it.
  struct TStored {
    std::string Channel;
    TSequenceKind Kind;
    int Lines;
  };
  TStored Stored(const std::string& name) {
    TVXFObj file;
    file.LoadFromFile(Path(name));
    TVXObj* sample = file.FindChild(VXAID);
    TVXObj* inst = sample ? sample->FindChild(VXIID) : nullptr;
    if (!inst) {
      ADD_FAILURE() << name << " has no instrument";
      return {};
    }
    return {Get(*inst, TVXIObj::ChannelName), Get(*inst, TVXIObj::SequenceKind),
            int(test::Children(*sample, VXADID).size())};
  }
  std::string Tmpl() const { return Dir.Path().string() + "/"; }
};

TEST_F(TemplatesTest, AnEmptyFolderGetsTheFourDefaultTemplatesNamingTheirChannels) {
  const std::vector<std::string> made = EnsureDefaultTemplates(Tmpl(), false);
  EXPECT_EQ(made, (std::vector<std::string>{"VexnetDefaultTemplate.VXT", "PasiveDefaultTemplate.VXT", "Empty.VXT",
                                            "FromFile.VXT"}));
  struct Row {
    const char* File;
    const char* Channel;
  };
  const Row rows[] = {
      {"VexnetDefaultTemplate.VXT", "Vexnet Default Channel"},
      {"PasiveDefaultTemplate.VXT", "Pasive Default Channel"},
      {"Empty.VXT", ""},
      {"FromFile.VXT", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.File);
    const TStored s = Stored(row.File);
    EXPECT_EQ(s.Channel, row.Channel);
    EXPECT_EQ(s.Kind, TSequenceKind::skStandalone);
    EXPECT_EQ(s.Lines, 0);
    // A new document from the template asks for the lines of the channel the template names.
    std::string asked = "<not asked>";
    ChromOptions().LinesByDevices = [&](TAcqData& doc) { asked = Get(doc.Instrument(), TVXIObj::ChannelName); };
    TAcqData doc(Path(row.File), TDataFile::dmNew);
    EXPECT_EQ(asked, row.Channel);
    EXPECT_EQ(Get(doc.Instrument(), TVXIObj::SequenceKind), TSequenceKind::skStandalone);
    EXPECT_NE(UpperCase(doc.FileName()).find("NONAME_"), std::string::npos);
  }
}

TEST_F(TemplatesTest, OnlyMissingTemplatesAreMadeAndANameInAnotherCaseCountsAsPresent) {
  // The operator's own network template, saved under another case, stays as it is.
  CreateTemplate(Path("vexnetdefaulttemplate.vxt"), "Column 7");
  const auto before = test::ReadBytes(Path("vexnetdefaulttemplate.vxt"));
  EXPECT_EQ(EnsureDefaultTemplates(Tmpl(), false),
            (std::vector<std::string>{"PasiveDefaultTemplate.VXT", "Empty.VXT", "FromFile.VXT"}));
  EXPECT_FALSE(fs::exists(Path("VexnetDefaultTemplate.VXT")));
  EXPECT_EQ(test::ReadBytes(Path("vexnetdefaulttemplate.vxt")), before);
  // Everything is there now: a second pass makes nothing.
  EXPECT_TRUE(EnsureDefaultTemplates(Tmpl(), false).empty());
}

TEST_F(TemplatesTest, WithAnotherDeviceModeTheNetworkTemplateIsLeftOut) {
  // The folder name without its closing "/" works as well.
  EXPECT_EQ(EnsureDefaultTemplates(Dir.Path().string(), true),
            (std::vector<std::string>{"PasiveDefaultTemplate.VXT", "Empty.VXT", "FromFile.VXT"}));
  EXPECT_FALSE(fs::exists(Path("VexnetDefaultTemplate.VXT")));
}

TEST_F(TemplatesTest, EachPluginDeviceGetsATemplateNamingItsChannel) {
  const std::vector<std::string> devices{"Refract.RI2", "Fluor"};
  const std::vector<std::string> made = EnsureDefaultTemplates(Tmpl(), true, devices);
  EXPECT_EQ(made.size(), 5u);
  EXPECT_EQ(made[3], "Refract.RI2.VXT");
  EXPECT_EQ(made[4], "Fluor.VXT");
  EXPECT_EQ(Stored("Refract.RI2.VXT").Channel, "Refract.RI2");
  EXPECT_EQ(Stored("Fluor.VXT").Kind, TSequenceKind::skStandalone);
  EXPECT_TRUE(EnsureDefaultTemplates(Tmpl(), true, devices).empty());
}

TEST_F(TemplatesTest, AFolderThatCannotBeWrittenFailsWithTheFilesError) {
  EXPECT_ANY_THROW(EnsureDefaultTemplates(Path("missing/folder/"), false));
}

TEST_F(TemplatesTest, TemplatesAreListedForAnalysesOrSequencesByTheirName) {
  for (const char* name : {"Pasive.VXT", "aaa_seq.vxt", "Amino.VXT", "SeqGradient.VXT", "notes.txt", "old.VXT.bak"})
    test::WriteBytes(Path(name), "x");
  fs::create_directories(Path("folder.VXT"));
  const TTemplateLists lists = ListTemplates(Tmpl());
  EXPECT_EQ(lists.Analysis, (std::vector<std::string>{"Amino.VXT", "Pasive.VXT"}));
  EXPECT_EQ(lists.Sequence, (std::vector<std::string>{"aaa_seq.vxt", "SeqGradient.VXT"}));

  const TTemplateLists none = ListTemplates(Path("missing/"));
  EXPECT_TRUE(none.Analysis.empty());
  EXPECT_TRUE(none.Sequence.empty());
}

}  // namespace
}  // namespace elx
