// The text record file: its layout, values that look like structure, multi-line and very long
// values, data blocks and fields left out of a file.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/core/TestTypes.h"

namespace elx::test {
namespace {

class TextFile : public TRecordTest {};

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto l : lines) (out += l) += "\r\n";
  return out;
}

TEST_F(TextFile, RecordsAreWrittenFieldByFieldAndIndentedByLevel) {
  TVXFObj root;
  TVXObj* limits = root.Add(TSVID)->Add(TSVLID);
  Put(*limits, "FixedView", "True");
  Put(*limits, "MaxX", "10");
  Put(*limits, "MaxY", "0.001");
  const std::string expected = Lines({
      "TSV begin", "  Name=", "  Tag=0", "  Flags=26624000", "  Options=0", "  CreateTime=0", "  ChangeTime=0",
      "  TSVL begin", "    Name=", "    Tag=0", "    Flags=17170496", "    Options=0", "    CreateTime=0",
      "    ChangeTime=0", "    FixedView=True", "    MinX=0", "    MinY=0", "    MaxX=10", "    MaxY=0.001",
      "  end", "end",
  });
  EXPECT_EQ(TextOf(root), expected);

  // Read back, also with bare line feeds.
  std::string lf = expected;
  for (size_t p; (p = lf.find('\r')) != std::string::npos;) lf.erase(p, 1);
  for (const std::string& text : {expected, lf}) {
    SCOPED_TRACE(text == expected ? "CR LF line ends" : "bare line feeds");
    TVXFObj loaded;
    LoadText(loaded, text);
    EXPECT_EQ(TextOf(loaded), expected);
    EXPECT_FALSE(loaded.Modified());
  }
}

TEST_F(TextFile, DataStreamIsWrittenIn36ByteLinesOfHexDigits) {
  TVXFObj root;
  TVXObj* line = root.Add(TSAID)->Add(TSADID);
  FillData(*line, 37, 0xF0);
  std::string hex;
  line->DataStream().Seek(0);
  for (int i = 0; i < 37; ++i) {
    uint8_t b;
    line->DataStream().Read(&b, 1);
    char two[3];
    std::snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  const std::string text = TextOf(root);
  const std::string block = Lines({"    Data begin", "      " + hex.substr(0, 72), "      " + hex.substr(72), "    end"});
  EXPECT_NE(text.find("    AddY=0\r\n" + block + "  end\r\nend\r\n"), std::string::npos) << text;
  EXPECT_EQ(hex.size(), 74u);

  TVXFObj loaded;
  LoadText(loaded, text);
  EXPECT_EQ(BinaryOf(loaded), BinaryOf(root));
}

TEST_F(TextFile, FieldsMissingFromTheTextKeepTheirDefaults) {
  TVXFObj root;
  LoadText(root, Lines({"TSAD begin", "  DataName=x", "end"}));
  ASSERT_EQ(root.Count(), 1);
  TVXObj* line = root.Child(0);
  EXPECT_EQ(Raw(*line, "DataName"), "x");
  EXPECT_EQ(Raw(*line, "MultiplyY"), "1");
  EXPECT_EQ(line->Flags(), 0x41800024u);
  EXPECT_EQ(line->DataStream().Size(), 0u);
}

TEST_F(TextFile, EmptyTextAndValuesWithEqualSigns) {
  TVXFObj root;
  LoadText(root, Lines({"TSTL begin", "  Item=", "  Desc=a=b", "end"}));
  TVXObj* item = root.Child(0);
  EXPECT_EQ(Raw(*item, "Item"), "");
  EXPECT_EQ(Raw(*item, "Desc"), "a=b");
  EXPECT_NE(TextOf(root).find("\r\n  Item=\r\n  Desc=a=b\r\n"), std::string::npos);
}

struct TFieldLineCase {
  std::string_view Name;
  std::string_view Line;
  std::string_view Options;  // the value read, or empty when the line fails
  std::string_view Error;
};

// The field name is the text before the first "=" without the blanks before it; blanks after
// it are part of the name.
TEST_F(TextFile, FieldNameIsTheTextBeforeTheEqualSignWithoutLeadingBlanks) {
  const TFieldLineCase cases[] = {
      {"at the field indentation", "  Options=5", "5", ""},
      {"less indented", " Options=5", "5", ""},
      {"not indented", "Options=5", "5", ""},
      {"blank after the equal sign", "  Options= 5", "5", ""},
      {"blank before the equal sign", "  Options =5", "", "TSV 4027 Options =5"},
      {"tab before the equal sign", "  Options\t=5", "", "TSV 4027 Options\t=5"},
      {"case differs", "  options=5", "", "TSV 4027 options=5"},
  };
  for (const TFieldLineCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVXFObj root;
    std::string error = ErrorText([&] { LoadText(root, Lines({"TSV begin", c.Line, "end"})); });
    if (c.Error.empty()) {
      EXPECT_EQ(error, "(no EVXObj)");
      EXPECT_EQ(root.Count(), 1);
      if (root.Count() == 1) {
        EXPECT_EQ(root.Child(0)->GetFieldText("Options"), c.Options);
      }
    } else {
      EXPECT_EQ(error, c.Error);
    }
  }
}

// Values that the reader could take for structure, line breaks in every position, and lines of
// any length: each is written and read back unchanged, and the records after it are intact.
TEST_F(TextFile, AnyTextValueReadsBackUnchanged) {
  const std::string values[] = {
      "line one\r\nline two\r\nline three",
      "x begin",
      "Data begin",
      "end",
      "  end",
      "TSV begin",
      "first\r\nTSV begin\r\nend\r\nData begin\r\n  end\r\nk=v",
      "a\r\n\r\nb",
      "a\r\n",
      "\r\nb",
      "\r\n\r\n",
      "  leading\r\n  blanks  ",
      "tab\there",
      std::string(100000, 'x'),
      std::string(300, 'y') + "\r\n" + std::string(70000, 'z'),
  };
  for (std::string_view field : {"Memo", "Short"}) {
    for (const std::string& v : values) {
      if (field == "Short" && v.size() > 10) continue;
      SCOPED_TRACE(std::string(field) + ": " + v.substr(0, 40));
      [&] {
        TVXFObj root;
        TVXObj* box = root.Add(StrToRecID("TSTK"));
        TVXObj* a = box->Add(StrToRecID("TSTA"));
        Put(*a, field, v);
        box->Add(StrToRecID("TSTA"))->SetName("after");
        root.Add(TSVID);
        const std::string text = TextOf(root);

        TVXFObj loaded;
        LoadText(loaded, text);
        ASSERT_EQ(loaded.Count(), 2);
        ASSERT_EQ(loaded.Child(0)->Count(), 2);
        EXPECT_EQ(Raw(*loaded.Child(0)->Child(0), field), v);
        EXPECT_EQ(loaded.Child(0)->Child(1)->GetName(), "after");
        EXPECT_EQ(TextOf(loaded), text);
      }();
    }
  }
  // A plain text field (no multi-line option) keeps its line breaks too.
  TVXFObj root;
  Put(*root.Add(StrToRecID("TSTL")), "Desc", "one\r\n\r\nend");
  TVXFObj loaded;
  LoadText(loaded, TextOf(root));
  EXPECT_EQ(Raw(*loaded.Child(0), "Desc"), "one\r\n\r\nend");
}

// A value of many lines (a file of a megabyte) is read line by line, not rebuilt for every line.
TEST_F(TextFile, ValueOfManyLinesReadsBack) {
  std::string memo = "first";
  for (int i = 0; i < 50000; ++i) memo += "\r\nline " + std::to_string(i);
  TVXFObj root;
  Put(*root.Add(StrToRecID("TSTA")), "Memo", memo);
  const std::string text = TextOf(root);
  TVXFObj loaded;
  LoadText(loaded, text);
  EXPECT_EQ(Raw(*loaded.Child(0), "Memo"), memo);
}

TEST_F(TextFile, MultiLineValueContinuesBehindTheWidthOfItsName) {
  TVXFObj root;
  Put(*root.Add(StrToRecID("TSTA")), "Memo", "one\r\n\r\nthree");
  const std::string text = TextOf(root);
  EXPECT_NE(text.find("\r\n  Memo=one\r\n       \r\n       three\r\n"), std::string::npos) << text;
}

TEST_F(TextFile, SaveAsTextKeepsModifiedAndLoadClearsIt) {
  TTempDir dir;
  TVXFObj root;
  BuildFullTree(root);
  ASSERT_TRUE(root.Modified());
  root.SaveToFile(dir / "tree.ASC");
  EXPECT_TRUE(root.Modified());
  TVXFObj loaded;
  loaded.LoadFromFile(dir / "tree.ASC");
  EXPECT_FALSE(loaded.Modified());
  EXPECT_EQ(ChildrenText(loaded), ChildrenText(root));
  root.SaveToFile(dir / "tree.VXF");
  EXPECT_FALSE(root.Modified());
}

}  // namespace
}  // namespace elx::test

namespace elx {
namespace {

// A value of an enumeration that this program has no name for (a file of a newer version)
// travels through the text form as its number and comes back unchanged.
TEST(TextEnumerations, UnnamedValuesSurviveTheTextForm) {
  test::RegisterTestTypes();
  TVXFObj root;
  TVXObj* rec = root.Add(StrToRecID("TSTA"));  // Shade names six values
  rec->SetOrd(rec->Desc().FieldByName("Shade"), 7);
  TVXMemoryStream text;
  root.SaveToStream(text, soText);
  std::string s(text.Bytes().begin(), text.Bytes().end());
  EXPECT_NE(s.find("Shade=7\r\n"), std::string::npos);
  TVXFObj back;
  back.LoadFromBytes(text.Bytes(), true);
  EXPECT_EQ(back.Child(0)->GetOrd(back.Child(0)->Desc().FieldByName("Shade")), 7);
  EXPECT_THROW(back.Child(0)->SetFieldText("Shade", "256"), EConvertError);
  EXPECT_THROW(back.Child(0)->SetFieldText("Shade", "shNever"), EConvertError);
}

}  // namespace
}  // namespace elx
