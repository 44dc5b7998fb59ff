// The binary record file: exact bytes, record lengths of other type versions, transient records,
// round trips through the text form and between file versions.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/TestUtil.h"
#include "tests/core/TestTypes.h"

namespace elx::test {
namespace {

class BinaryFile : public TRecordTest {};

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A TSV holding one TSVL with FixedView true, MinX 0, MinY 0, MaxX 10, MaxY 1.
void BuildView(TVXObj& root) {
  TVXObj* limits = root.Add(TSVID)->Add(TSVLID);
  Put(*limits, "FixedView", "True");
  Put(*limits, "MaxX", "10");
  Put(*limits, "MaxY", "1");
}

TEST_F(BinaryFile, ViewExampleIsWrittenByteForByteInBothFileVersions) {
  const std::vector<uint8_t> view = Concat({
      Header("TSV", 40, 0x01964000, 57, 40),
      Header("TSVL", 57, 0x01060040, 0, 57),
      Bytes({0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0x80, 0x3F}),
  });
  ASSERT_EQ(view.size(), 97u);
  const std::vector<uint8_t> withRoot = Concat({Header("VXF", 44, 0x01800000, 97, 44), Bytes({1, 0, 0, 0}), view});
  ASSERT_EQ(withRoot.size(), 141u);

  TTempDir dir;
  for (int version : {0, 1}) {
    SCOPED_TRACE(version);
    TRecordingServices services({.FileVersion = version});
    TVXFObj root;
    BuildView(root);
    std::string name = dir / ("view" + std::to_string(version) + ".VXF");
    root.SaveToFile(name);
    EXPECT_EQ(ReadBytes(name), version ? withRoot : view);

    TVXFObj loaded;
    loaded.LoadFromFile(name);
    EXPECT_EQ(BinaryOf(loaded), version ? withRoot : view);
  }
  // Both files hold the same tree.
  TVXFObj a, b;
  a.LoadFromFile(dir / "view0.VXF");
  b.LoadFromFile(dir / "view1.VXF");
  EXPECT_EQ(ChildrenText(a), ChildrenText(b));
  EXPECT_EQ(b.Version(), 1);
}

TEST_F(BinaryFile, EmptyFileLoadsAsEmptyTree) {
  TTempDir dir;
  WriteBytes(dir / "empty.VXF", "");
  TVXFObj root;
  BuildView(root);
  root.LoadFromFile(dir / "empty.VXF");
  EXPECT_EQ(root.Count(), 0);
  EXPECT_FALSE(root.Modified());
  EXPECT_EQ(root.FileName(), dir / "empty.VXF");
}

TEST_F(BinaryFile, EmptyTrailingPartsGiveNoChildrenAndAnEmptyStream) {
  TVXFObj root;
  root.LoadFromBytes(Concat({Header("TSV", 40, 0x00964000, 0, 40), Header("TSA", 65, 0x00B60002, 0, 40)}), false);
  ASSERT_EQ(root.Count(), 2);
  EXPECT_EQ(root.Child(0)->Count(), 0);
  EXPECT_EQ(Raw(*root.Child(1), "MultiplyFactor"), "1");  // no field bytes: defaults
  TVXFObj again;
  again.LoadFromBytes(Concat({Header("TSAD", 56, 0x40800024, 0, 40)}), false);
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again.Child(0)->DataStream().Size(), 0u);
}

// A sample with one data line: the line's own fields can be made longer or shorter than this
// program's type, as files of other versions have them.
struct TLineImage {
  std::vector<uint8_t> Bytes;
  size_t LineAt = 0;     // offset of the TSAD record
  size_t FieldsEnd = 0;  // offset after its fields
};

TLineImage SampleWithLine() {
  TVXFObj root;
  TVXObj* sample = root.Add(TSAID);
  sample->SetName("S");
  TVXObj* line = sample->Add(TSADID);
  Put(*line, "DataName", "L");
  Put(*line, "MultiplyY", "2.5");
  Put(*line, "AddY", "0.5");
  FillData(*line, 8, 'A');
  root.Add(TSVID);  // a record after the sample
  TLineImage img;
  img.Bytes = BinaryOf(root);
  img.LineAt = GetLE32(img.Bytes, 32);
  img.FieldsEnd = img.LineAt + GetLE32(img.Bytes, img.LineAt + 32);
  return img;
}

TEST_F(BinaryFile, ExtraFieldBytesOfANewerTypeAreSkipped) {
  TLineImage img = SampleWithLine();
  std::vector<uint8_t>& b = img.Bytes;
  b.insert(b.begin() + std::ptrdiff_t(img.FieldsEnd), 6, 0xEE);
  SetLE32(b, img.LineAt + 32, GetLE32(b, img.LineAt + 32) + 6);
  SetLE32(b, 28, GetLE32(b, 28) + 6);  // the sample's DataLen

  TVXFObj root;
  root.LoadFromBytes(b, false);
  ASSERT_EQ(root.Count(), 2);
  TVXObj* line = root.Child(0)->Child(0);
  EXPECT_EQ(Raw(*line, "DataName"), "L");
  EXPECT_EQ(Raw(*line, "AddY"), "0.5");
  std::vector<uint8_t> data(8);
  line->DataStream().Seek(0);
  line->DataStream().Read(data.data(), 8);
  EXPECT_EQ(std::string(data.begin(), data.end()), "AHOV]dkr");
  EXPECT_EQ(root.Child(1)->TagText(), "TSV");
  EXPECT_EQ(line->GetRecLen(), 57);  // what this program reads and writes
}

TEST_F(BinaryFile, FieldsMissingFromAnOlderTypeKeepTheirDefaults) {
  TLineImage img = SampleWithLine();
  std::vector<uint8_t>& b = img.Bytes;
  // Drop MultiplyY and AddY (the last 8 bytes of the fields).
  b.erase(b.begin() + std::ptrdiff_t(img.FieldsEnd - 8), b.begin() + std::ptrdiff_t(img.FieldsEnd));
  SetLE32(b, img.LineAt + 32, GetLE32(b, img.LineAt + 32) - 8);
  SetLE32(b, 28, GetLE32(b, 28) - 8);

  TVXFObj root;
  root.LoadFromBytes(b, false);
  ASSERT_EQ(root.Count(), 2);
  TVXObj* line = root.Child(0)->Child(0);
  EXPECT_EQ(Raw(*line, "DataName"), "L");
  EXPECT_EQ(Raw(*line, "MultiplyY"), "1");  // the creation default, not zero
  EXPECT_EQ(Raw(*line, "AddY"), "0");
  EXPECT_EQ(line->DataStream().Size(), 8u);
  EXPECT_EQ(root.Child(1)->TagText(), "TSV");
  // Saved again, the record has all its fields.
  EXPECT_EQ(BinaryOf(root).size(), b.size() + 8);
}

TEST_F(BinaryFile, RecLenCountsTheBytesWrittenNotTheDeclaredSize) {
  TVXFObj root;
  TVXObj* box = root.Add(StrToRecID("TSTK"));
  TVXObj* first = box->Add(StrToRecID("TSTR"));
  Put(*first, "Num", "7");
  TVXObj* second = box->Add(StrToRecID("TSTR"));
  Put(*second, "Num", "8");
  Put(*second, "Note", "ab");
  std::vector<uint8_t> b = BinaryOf(root);
  // TSTK: 40 + Title(4); each TSTR: header with RecSize 64 and RecLen 48 / 50.
  ASSERT_EQ(b.size(), 44u + 48 + 50);
  EXPECT_EQ(GetLE32(b, 44 + 4), 64u);
  EXPECT_EQ(GetLE32(b, 44 + 32), 48u);
  // A text of length 0 is four zero bytes.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 44 + 40, b.begin() + 44 + 48), Bytes({7, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 92 + 44, b.begin() + 92 + 50), Bytes({2, 0, 0, 0, 'a', 'b'}));

  TVXFObj loaded;
  loaded.LoadFromBytes(b, false);
  TVXObj* lbox = loaded.Child(0);
  ASSERT_EQ(lbox->Count(), 2);
  EXPECT_EQ(Raw(*lbox->Child(0), "Num"), "7");
  EXPECT_EQ(Raw(*lbox->Child(1), "Num"), "8");
  EXPECT_EQ(Raw(*lbox->Child(1), "Note"), "ab");
  EXPECT_EQ(lbox->Child(1)->RecSize(), 64);
}

TEST_F(BinaryFile, TransientRecordsAreLeftOut) {
  for (int version : {0, 1}) {
    SCOPED_TRACE(version);
    TRecordingServices services({.FileVersion = version});
    TVXFObj with, without;
    BuildView(with);
    BuildView(without);
    // A transient top-level subtree, and a transient child inside a kept container.
    TVXObj* gone = with.Add(TSVID);
    gone->Add(TSVLID);
    gone->SetFlag(rfTransient, true);
    TVXObj* hidden = with.Child(0)->Add(TSVLID);
    Put(*hidden, "MaxX", "99");
    hidden->SetFlag(rfTransient, true);
    EXPECT_EQ(BinaryOf(with), BinaryOf(without));
    EXPECT_EQ(TextOf(with), TextOf(without));
  }
}

TEST_F(BinaryFile, BinaryTextBinaryRoundTripIsByteIdentical) {
  for (int version : {0, 1}) {
    SCOPED_TRACE(version);
    TRecordingServices services({.FileVersion = version});
    TVXFObj built;
    BuildFullTree(built);
    std::vector<uint8_t> original = BinaryOf(built);
    // Values that only a binary file can carry at full width: an 80-bit third, a comp beyond
    // the 53 bits of a double and the largest currency.
    size_t first = version ? 44 : 0;
    const TVXObjDesc& d = built.Child(0)->Desc();
    long double third = 1.0L / 3.0L;
    std::memcpy(original.data() + first + size_t(d.FieldByName("Ext").Offset()), &third, 10);
    int64_t big = (int64_t(1) << 53) + 1;
    std::memcpy(original.data() + first + size_t(d.FieldByName("Cmp").Offset()), &big, 8);
    int64_t most = INT64_MAX;
    std::memcpy(original.data() + first + size_t(d.FieldByName("Cur").Offset()), &most, 8);

    TVXFObj fromBinary;
    fromBinary.LoadFromBytes(original, false);
    std::string text = TextOf(fromBinary);
    TVXFObj fromText;
    LoadText(fromText, text);
    EXPECT_EQ(BinaryOf(fromText), original);
    EXPECT_EQ(TextOf(fromText), text);
  }
}

TEST_F(BinaryFile, FileVersionsReadEachOther) {
  TTempDir dir;
  for (int saveAs : {0, 1}) {
    SCOPED_TRACE(saveAs);
    std::string name = dir / ("tree" + std::to_string(saveAs) + ".VXF");
    std::string expected;
    {
      TRecordingServices services({.FileVersion = saveAs});
      TVXFObj root;
      BuildFullTree(root);
      expected = ChildrenText(root);
      root.SaveToFile(name);
    }
    TRecordingServices services({.FileVersion = 1 - saveAs});
    TVXFObj loaded;
    loaded.LoadFromFile(name);
    EXPECT_EQ(ChildrenText(loaded), expected);
    EXPECT_FALSE(loaded.Modified());
  }
}

}  // namespace
}  // namespace elx::test
