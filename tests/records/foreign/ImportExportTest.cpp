// Files in and out by their extension: the definitions, the legacy analyser's header with its
// line files, the record file, delimited text and AIA, and exports that never leave half files.
#include <filesystem>

#include "core/NumText.h"
#include "core/VXObjFields.h"
#include "records/Devices.h"
#include "records/Sequences.h"
#include "records/foreign/AiaFile.h"
#include "records/foreign/DelimitedText.h"
#include "records/foreign/Export.h"
#include "records/foreign/Import.h"
#include "tests/records/foreign/ForeignFixture.h"

namespace elx::test {
namespace {

namespace fs = std::filesystem;

// A short string of `capacity` characters at its place in a Dovra header.
void PutShort(std::vector<uint8_t>& b, size_t offset, size_t capacity, const std::string& s, int lengthByte = -1) {
  // The length byte is the text's own length unless lengthByte overrides it. Characters past
  // capacity are not written, so a text longer than its field keeps its full length in the byte
  // but only capacity characters.
  b[offset] = uint8_t(lengthByte >= 0 ? lengthByte : int(s.size()));
  for (size_t i = 0; i < s.size() && i < capacity; ++i) b[offset + 1 + i] = uint8_t(s[i]);
}

std::string DovraHeader(const std::string& name, const std::string& desc, const std::string& user,
                        const std::string& date, const std::string& prg) {
  // Each field is one length byte plus its capacity: 9+1+36 = 46, 46+1+36 = 83, 83+1+8 = 92,
  // 92+1+8 = 101 and 101+1+11 = 113, which ends the header record exactly.
  std::vector<uint8_t> b(113, 0);
  for (size_t i = 0; i < 9; ++i) b[i] = 0xEE;  // not used
  PutShort(b, 9, 36, name);
  PutShort(b, 46, 36, desc);
  PutShort(b, 83, 8, user);
  PutShort(b, 92, 8, date);
  PutShort(b, 101, 11, prg);
  b.push_back(0x55);  // later records are not read
  return std::string(b.begin(), b.end());
}

class ImportTest : public TForeignFixture {
 protected:
  TVXFObj Root;
  // Root is declared before Sample, so Root is constructed when this initializer adds the sample
  // to it. Swapping the two members would bind Sample into an object not yet constructed.
  TVXAObj& Sample = *Root.AddNew<TVXAObj>();
  TVXMemoryStream Target;

  // Every import goes into the same sample and the same Target stream, so a check sees only the
  // outcome of the latest import.
  bool Import(const std::string& name, const TImportOptions& o = {}) { return ImportFile(Path(name), Sample, Target, o); }
  // Returns the message of the EVXObj the import throws. If the import returns normally, whatever
  // its result, it returns the marker "(no failure)", so a test compares one string.
  std::string ImportFails(const std::string& name, const TImportOptions& o = {}) {
    try {
      Import(name, o);
    } catch (const EVXObj& e) {
      return e.what();
    }
    return "(no failure)";
  }
  // dynamic_cast skips children that are not lines, such as the instrument the Dovra import adds.
  // Returns the first line with that name, or nullptr.
  TVXADObj* Line(const std::string& name) {
    for (int i = 0; i < Sample.Count(); ++i)
      if (auto* l = dynamic_cast<TVXADObj*>(Sample.Child(i)); l && Get(*l, TVXADObj::DataName) == name) return l;
    return nullptr;
  }
};

TEST_F(ImportTest, ByTheUpperCasedExtension) {
  // The 16-bit values 10000 and 20000 come back as 1.0 and 2.0 at x 0 and 1. The line file is read
  // as counts divided by 10000 at index positions.
  WriteBytes(Path("run.b"), TBytes().I16(10000).I16(20000).Str());
  EXPECT_TRUE(Import("run.b"));
  EXPECT_EQ(PointsOf(Target), std::vector<TPt>({{0, 1.0f}, {1, 2.0f}}));

  WriteBytes(Path("data.Txt"), "1.5;0.25\n");
  EXPECT_TRUE(Import("data.Txt"));
  EXPECT_EQ(PointsOf(Target), std::vector<TPt>({{1.5f, 0.25f}}));

  // After 708 zero bytes, a 32-bit 2500 and a single 7 read as the point (2.5, 7), so this x count
  // is divided by 1000.
  WriteBytes(Path("acq.VXD"), TBytes().Zeros(708).I32(2500).F32(7).Str());
  EXPECT_TRUE(Import("acq.VXD"));
  EXPECT_EQ(PointsOf(Target), std::vector<TPt>({{2.5f, 7}}));

  WriteBytes(Path("other.xyz"), "1;2\n");
  // Emptied first, so the size check after the two refused names shows that neither refused import
  // wrote to Target.
  Target.SetSize(0);
  EXPECT_FALSE(Import("other.xyz"));
  EXPECT_FALSE(Import("no extension"));
  EXPECT_EQ(Target.Size(), 0u);

  // Only the start of the message is fixed, hence find(...) == 0.
  EXPECT_EQ(ImportFails("missing.DAT").find("Cannot open file " + Path("missing.DAT")), 0u);
}

TEST_F(ImportTest, RecordFileGivesTheFirstLineOfTheFirstSample) {
  {
    TVXFObj file;
    TVXObj* sample = file.Add(VXAID);
    TVXMemoryStream pts = StreamOf({{1, 2}, {3, 4}});
    pts.CopyAllTo(sample->Add(VXADID)->DataStream());
    TVXMemoryStream second = StreamOf({{9, 9}});
    second.CopyAllTo(sample->Add(VXADID)->DataStream());
    file.SaveToFile(Path("src.VXF"));
    TVXFObj empty;
    empty.SaveToFile(Path("empty.vxf"));
  }
  // Only the first line's points arrive; the second line's (9, 9) is not read.
  EXPECT_TRUE(Import("src.VXF"));
  EXPECT_EQ(PointsOf(Target), std::vector<TPt>({{1, 2}, {3, 4}}));
  // A record file with no sample is no failure: the import returns true and leaves Target empty.
  EXPECT_TRUE(Import("empty.vxf"));
  EXPECT_EQ(Target.Size(), 0u);
  WriteBytes(Path("bad.VXF"), "not a record file at all");
  EXPECT_NE(ImportFails("bad.VXF"), "(no failure)");
}

TEST_F(ImportTest, DovraHeaderAndLineFilesFoundInAnyCase) {
  // The three files differ only in the case of stem and extension. The name given is longer than
  // the 20 characters the sample keeps.
  WriteBytes(Path("run.hea"), DovraHeader("Hydrolysate 12 of the long series", "standard", "jn", "24.12.99", "PRG-HYDRO"));
  WriteBytes(Path("RUN.G"), TBytes().I16(10000).I16(-5000).Str());
  WriteBytes(Path("Run.b"), TBytes().I16(20000).Str());
  // A line without a name becomes "G"; "B" is found by its name; both are emptied first.
  TVXADObj* unnamed = static_cast<TVXADObj*>(Sample.Add(VXADID));
  TVXMemoryStream old = StreamOf({{5, 5}});
  old.CopyAllTo(unnamed->DataStream());
  auto* b = static_cast<TVXADObj*>(Sample.Add(VXADID));
  Set(*b, TVXADObj::DataName, std::string("B"));
  old.CopyAllTo(b->DataStream());

  ASSERT_TRUE(Import("run.hea"));
  // The 33-character name is cut to its first 20 characters.
  EXPECT_EQ(Get(Sample, TVXAObj::SampleName), "Hydrolysate 12 of th");
  EXPECT_EQ(Get(Sample, TVXAObj::SampleDesc), "standard");
  EXPECT_EQ(Get(Sample, TVXAObj::UserName), "jn");
  EXPECT_EQ(DosDateTimeToDays(uint32_t(Get(Sample, TVXAObj::DateTime))), double(DaysFromCivil(1999, 12, 24)));
  TVXObj* instrument = Sample.FindChild(VXIID);
  ASSERT_NE(instrument, nullptr);
  TVXObj* program = instrument->FindChild(AAPGID);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(Get(*program, TAAPGObj::PrgName), "PRG-HYDRO");

  EXPECT_EQ(Get(*unnamed, TVXADObj::DataName), "G");
  EXPECT_EQ(Get(*unnamed, TVXADObj::Color), 0x008000);
  // -5000 gives -0.5 by the same division by 10000 as above.
  EXPECT_EQ(PointsOf(unnamed->DataStream()), std::vector<TPt>({{0, 1.0f}, {1, -0.5f}}));
  EXPECT_EQ(Get(*b, TVXADObj::Color), 0xFF0000);
  EXPECT_EQ(PointsOf(b->DataStream()), std::vector<TPt>({{0, 2.0f}}));
  // No line was added, because lines named "G" and "B" already existed after the import.
  EXPECT_EQ(Sample.Count(), 3);  // the two lines and the instrument
}

// The sample starts with no lines, so the import has to add one named "G" and one named "B".
TEST_F(ImportTest, DovraLinesAreMadeWhenMissing) {
  WriteBytes(Path("x.HEA"), DovraHeader("s", "", "", "", ""));
  WriteBytes(Path("x.G"), TBytes().I16(1).Str());
  WriteBytes(Path("x.B"), TBytes().I16(2).Str());
  ASSERT_TRUE(Import("x.HEA"));
  ASSERT_NE(Line("G"), nullptr);
  ASSERT_NE(Line("B"), nullptr);
  EXPECT_EQ(Get(Sample, TVXAObj::DateTime), 0);  // no date
}

TEST_F(ImportTest, DovraFailures) {
  // Each row writes a header and, as its flags say, the G and B line files, then names the exact
  // message the import must throw.
  struct {
    const char* Name;
    std::string Header;
    bool G, B;
    std::string Message;
  } rows[] = {
      {"header shorter than its record", std::string(112, '\0'), true, true, "Read beyond end of file: " + Path("d.HEA")},
      {"no G line file", DovraHeader("s", "", "", "", ""), false, true, "DovraToVXA Could not convert G line file " + Path("d.G")},
      {"no B line file", DovraHeader("s", "", "", "", ""), true, false, "DovraToVXA Could not convert B line file " + Path("d.B")},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    // All three files are removed for each row, so a line file written for an earlier row cannot
    // satisfy a later one.
    for (const char* f : {"d.HEA", "d.G", "d.B"}) fs::remove(Path(f));
    WriteBytes(Path("d.HEA"), r.Header);
    if (r.G) WriteBytes(Path("d.G"), TBytes().I16(1).Str());
    if (r.B) WriteBytes(Path("d.B"), TBytes().I16(1).Str());
    EXPECT_EQ(ImportFails("d.HEA"), r.Message);
  }
}

TEST_F(ImportTest, DovraLengthBytesBeyondTheirFieldsAreCut) {
  // Every length byte is 255 and every other byte is 'A', so each text is clipped at its capacity
  // of 36, 36, 8, 8 and 11 characters instead of running into the next field.
  std::vector<uint8_t> b(113, 'A');
  b[9] = b[46] = b[83] = b[92] = b[101] = 255;
  const TDovraHeader h = ParseDovraHeader(b, "h");
  EXPECT_EQ(h.SampleName.size(), 36u);
  EXPECT_EQ(h.SampleDesc.size(), 36u);
  EXPECT_EQ(h.UserName.size(), 8u);
  EXPECT_EQ(h.DateText.size(), 8u);
  EXPECT_EQ(h.PrgName.size(), 11u);
}

TEST(DovraDate, PartsCenturyAndValidity) {
  struct {
    const char* Text;
    int Y, M, D;  // 0: no date
  } rows[] = {
      {"24.12.99", 1999, 12, 24}, {"1-2-03", 2003, 2, 1},   {"5/6/85", 1985, 6, 5}, {"5/6/70", 0, 0, 0},  {"5/6/69", 2069, 6, 5},
      {"29.02.2000", 2000, 2, 29}, {"31.1.2024", 2024, 1, 31}, {"29.02.01", 0, 0, 0},  {"32.1.99", 0, 0, 0},
      {"1.13.99", 0, 0, 0},        {"0.1.99", 0, 0, 0},       {"1.1", 0, 0, 0},        {"1.1.1.1", 0, 0, 0},
      {"a.b.c", 0, 0, 0},          {"", 0, 0, 0},             {"1..99", 0, 0, 0},      {"1.1.1979", 0, 0, 0},
      {"1.1.2108", 0, 0, 0},       {"1.1.80", 1980, 1, 1},
  };
  // Parts are day first, separated by '.', '-' or '/'. Two-digit years 80..99 fall in the 1900s
  // and 00..69 in the 2000s. 70 (1970), 1979 and 2108 give no date, because a packed DOS date
  // holds only 1980 to 2107. 29 February is valid in 2000 and invalid in 2001.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Text);
    const uint32_t packed = DovraDateToDos(r.Text);
    if (r.Y == 0) {
      // A text that is no valid date packs to 0, the value the Dovra import leaves in DateTime.
      EXPECT_EQ(packed, 0u);
    } else {
      EXPECT_EQ(DosDateTimeToDays(packed), double(DaysFromCivil(r.Y, r.M, r.D)));
    }
  }
}

// The routing of ".CSV", ".TSV" and ".CDF": the same outcome as the reader of the format.
TEST_F(ImportTest, DelimitedAndAiaFilesGoThroughTheirReaders) {
  // The expectation is whatever ReadDelimitedText makes of this text with Y from column 2, either
  // its points or its message. The test therefore checks the routing, not the reader.
  const std::string text = "Sample Name,Test mix\nTime (min),Signal\n0.5,1.25\n1.0,2.5\n";
  TDelimitedImportParams params;
  params.YColumn = "2";
  std::string expected;
  std::vector<TPt> expectedPoints;
  // "old" is expected when the reader finds no sample name, because the import then leaves the
  // name as it was set.
  std::string expectedName = "old";
  try {
    TDelimitedImportResult r = ReadDelimitedText(text, params);
    for (const auto& p : r.Points) expectedPoints.push_back({p.X, p.Y});
    if (!r.SampleName.empty()) expectedName = r.SampleName;
  } catch (const EForeignFormat& e) {
    expected = e.what();
  }
  TImportOptions o;
  o.Delimited = params;
  for (const char* name : {"a.csv", "a.TSV", "a.dat"}) {
    SCOPED_TRACE(name);
    WriteBytes(Path(name), text);
    // Reset before each file, so a name left by the previous import cannot pass for this one.
    Set(Sample, TVXAObj::SampleName, std::string("old"));
    o.ForceDelimited = std::string(name) == "a.dat";  // else the ".DAT" definition would take it
    if (!expected.empty()) {
      EXPECT_EQ(ImportFails(name, o), expected);
    } else {
      EXPECT_TRUE(Import(name, o));
      EXPECT_EQ(PointsOf(Target), expectedPoints);
      EXPECT_EQ(Get(Sample, TVXAObj::SampleName), expectedName);
    }
  }

  // The content begins like a classic netCDF file and then breaks off. ReadAiaFile fails on it,
  // and the import must fail with the same message.
  WriteBytes(Path("x.cdf"), "CDF\x01 damaged");
  std::string aiaFailure = "(no failure)";
  try {
    ReadAiaFile(Path("x.cdf"));
  } catch (const EForeignFormat& e) {
    aiaFailure = e.what();
  }
  EXPECT_EQ(ImportFails("x.cdf"), aiaFailure);
}

// A definition for ".CSV" takes the extension before the delimited reader.
TEST_F(ImportTest, DefinitionComesBeforeTheBuiltInFormats) {
  // This definition maps ".CSV" to text conversion, so the "1;2" line is read through it as the
  // point (1, 2).
  auto* d = ForeignDefinitions().Root().AddNew<TVXEObj>();
  Set(*d, TVXEObj::ExtName, std::string(".CSV"));
  Set(*d, TVXEObj::FileFormatKind, TFileFormatKind::fkText);
  WriteBytes(Path("a.csv"), "1;2\n");
  EXPECT_TRUE(Import("a.csv"));
  EXPECT_EQ(PointsOf(Target), std::vector<TPt>({{1, 2}}));
}

// ---------------------------------------------------------------- export

class ExportTest : public ImportTest {
 protected:
  // Points at x 1.5 and 2 with y 0.25 and -1, shared by every export case.
  TVXMemoryStream Points = StreamOf({{1.5f, 0.25f}, {2, -1}});
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    // Sorted names of all files in the test directory, so any leftover file shows up in the
    // comparison.
    for (auto& e : fs::directory_iterator(Dir.Path())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ExportTest, ThroughTheDefinitionOfTheExtension) {
  ASSERT_TRUE(ExportFile(Path("out.txt"), &Points, &Sample));
  // Text exports write each coordinate in scientific form with 14 decimals and a four-digit
  // exponent. A space stands in place of a plus sign, a comma separates the two values, and each
  // line ends with CRLF.
  EXPECT_EQ(ReadBytes(Path("out.txt")) == TBytes()
                                             .Text(" 1.50000000000000E+0000, 2.50000000000000E-0001\r\n")
                                             .Text(" 2.00000000000000E+0000,-1.00000000000000E+0000\r\n")
                                             .Get(),
            true);
  ASSERT_TRUE(ExportFile(Path("out.DAT"), &Points, &Sample));
  // This definition writes, pair after pair, x as a 32-bit integer in thousandths (1.5 becomes
  // 1500) and y as a single.
  EXPECT_EQ(ReadBytes(Path("out.DAT")), TBytes().I32(1500).F32(0.25f).I32(2000).F32(-1).Get());
  // ... and read back to the same points.
  for (const char* name : {"out.txt", "out.DAT"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Import(name));
    EXPECT_EQ(PointsOf(Target), PointsOf(Points));
  }
  // An unknown extension is refused with false, and Entries shows that no file was created.
  EXPECT_FALSE(ExportFile(Path("out.xyz"), &Points, &Sample));
  EXPECT_EQ(Entries(), std::vector<std::string>({"out.DAT", "out.txt"}));
}

TEST_F(ExportTest, FailedExportKeepsTheOldFileAndLeavesNoTemporary) {
  // This content must survive both failing exports below.
  WriteBytes(Path("keep.HEA"), "old");
  try {
    ExportFile(Path("keep.HEA"), &Points, &Sample);  // the header of the analyser is no conversion
    ADD_FAILURE() << "exported";
  } catch (const EForeignFormat& e) {
    EXPECT_STREQ(e.what(), "VXConvertTo Invalid FileFormatKind");
  }
  try {
    // A null points stream is refused, and Entries below shows that new.TXT never appeared.
    ExportFile(Path("new.TXT"), nullptr, &Sample);
    ADD_FAILURE() << "exported";
  } catch (const EForeignFormat& e) {
    EXPECT_STREQ(e.what(), "VXConverTo nil params");
  }
  EXPECT_EQ(ReadBytes(Path("keep.HEA")), TBytes().Text("old").Get());
  EXPECT_EQ(Entries(), std::vector<std::string>({"keep.HEA"}));
}

// The routing of ".CSV", ".TSV" and ".CDF": the writer of the format, or its failure, and never
// a half file.
TEST_F(ExportTest, DelimitedAndAiaFilesGoThroughTheirWriters) {
  // The export takes its sample name from the sample; params.SampleName matches it in the expected
  // text.
  Set(Sample, TVXAObj::SampleName, std::string("mix"));
  for (auto [name, delimiter] : {std::pair{"out.csv", ','}, std::pair{"out.tsv", '\t'}}) {
    SCOPED_TRACE(name);
    TDelimitedExportParams params;
    params.Delimiter = delimiter;
    params.SampleName = "mix";
    try {
      // The expected bytes come straight from WriteDelimitedText. If that writer throws, the
      // export must throw the same message and leave no file.
      const std::string text = WriteDelimitedText({{1.5f, 0.25f}, {2, -1}}, params);
      ASSERT_TRUE(ExportFile(Path(name), &Points, &Sample));
      EXPECT_EQ(ReadBytes(Path(name)), TBytes().Text(text).Get());
    } catch (const EForeignFormat& e) {
      try {
        ExportFile(Path(name), &Points, &Sample);
        ADD_FAILURE() << "exported";
      } catch (const EForeignFormat& again) {
        EXPECT_STREQ(again.what(), e.what());
      }
      EXPECT_FALSE(fs::exists(Path(name)));
    }
  }
  try {
    // On the round trip, the interval 0.5 is the step from x 1.5 to x 2, the delay 1.5 is the
    // first x, and the y values come back as they were.
    ASSERT_TRUE(ExportFile(Path("out.cdf"), &Points, &Sample));
    const TAiaChromatogram back = ReadAiaFile(Path("out.cdf"));
    EXPECT_EQ(back.Values, std::vector<float>({0.25f, -1}));
    EXPECT_DOUBLE_EQ(back.SamplingInterval, 0.5);
    EXPECT_DOUBLE_EQ(back.DelayTime, 1.5);
    EXPECT_EQ(back.SampleName, "mix");
  } catch (const EForeignFormat&) {
    EXPECT_FALSE(fs::exists(Path("out.cdf")));
  }
  // No entry may contain ".TMP", however the exports above ended.
  for (const std::string& e : Entries()) EXPECT_EQ(e.find(".TMP"), std::string::npos) << e;
}

}  // namespace
}  // namespace elx::test
