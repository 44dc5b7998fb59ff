// The layout file: reading, writing back, errors with their lines, limits.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/report/Report.h"
#include "platform/report/ReportLayout.h"
#include "tests/TestUtil.h"

namespace elx::report {
namespace {

// Binary mode keeps line endings byte for byte. A file that cannot be opened yields an empty
// string, which the parser then reports as an empty layout.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads the layout shipped with the program from the directory given by ELX_REPORT_LAYOUTS; the
// other tests use it as a realistic, complete input.
std::string DefaultLayoutText() { return ReadText(std::string(ELX_REPORT_LAYOUTS) + "/report.dfm"); }

// Checks the shipped layout against what the chromatogram report fills: page setup, the per-peak
// fields, the sample-level fields, a label, an image and the five fixed bands besides the detail
// band.
TEST(DefaultLayout, HoldsTheChromatogramReportComponents) {
  TLayoutResult r = ParseReportLayout(DefaultLayoutText());
  ASSERT_TRUE(r.ok()) << r.error.Text();
  const TReportLayout& l = *r.layout;
  EXPECT_EQ(l.page.size, "A4");
  EXPECT_EQ(l.page.orientation, TOrientation::orPortrait);

  const TBand* detail = l.FindBand(TBandKind::bkDetail);
  ASSERT_NE(detail, nullptr);
  // The seven per-peak fields must be data fields and must sit in the detail band, since only that
  // band repeats once per peak row.
  for (const char* name : {"PeakNr", "PeakName", "Time", "Area", "Percent", "Response", "Amount"}) {
    SCOPED_TRACE(name);
    const TComponent* c = l.FindComponent(name);
    EXPECT_TRUE(c && c->kind == TComponentKind::ckDataField);
    // The test relies on FindComponent pointing into a band's own components vector: a pointer
    // inside the detail band's data range shows that the field lives in that band and not in
    // another.
    EXPECT_TRUE(c && c >= detail->components.data() && c < detail->components.data() + detail->components.size())
        << "per-peak fields repeat in the detail band";
  }
  // These fields only have to exist as data fields; which band holds them is not checked.
  for (const char* name : {"SampleName", "SampleDesc", "DateTime", "FileName", "CalStandard", "UserName",
                           "MultiplyFactor", "DivideFactor", "PeakCount", "AreaSum"}) {
    SCOPED_TRACE(name);
    const TComponent* c = l.FindComponent(name);
    EXPECT_TRUE(c && c->kind == TComponentKind::ckDataField);
  }
  const TComponent* version = l.FindComponent("VersionLbl");
  EXPECT_TRUE(version && version->kind == TComponentKind::ckLabel);
  const TComponent* image = l.FindComponent("ReportImage");
  // The image box must be larger than 100 by 60 in the layout's units, so the picture gets real
  // room on the page.
  EXPECT_TRUE(image && image->kind == TComponentKind::ckImage && image->width > 100 && image->height > 60);
  // The detail band was checked above; the other five kinds must each appear, and a missing one is
  // named in the failure message.
  for (TBandKind kind : {TBandKind::bkPageHeader, TBandKind::bkTitle, TBandKind::bkColumnHeader,
                         TBandKind::bkSummary, TBandKind::bkPageFooter})
    EXPECT_NE(l.FindBand(kind), nullptr) << BandKindName(kind);
}

// Round trip: text written from the parsed layout must parse again and write out identically, so
// one pass through writer and reader loses nothing the reader keeps.
TEST(LayoutText, WrittenLayoutReadsBackTheSame) {
  TLayoutResult first = ParseReportLayout(DefaultLayoutText());
  ASSERT_TRUE(first.ok()) << first.error.Text();
  const std::string written = WriteReportLayout(*first.layout);
  TLayoutResult second = ParseReportLayout(written);
  ASSERT_TRUE(second.ok()) << second.error.Text() << "\n" << written;
  EXPECT_EQ(WriteReportLayout(*second.layout), written);
  EXPECT_EQ(second.layout->bands.size(), first.layout->bands.size());
  // FooterFileName shows the FileName field, so an explicit Field that differs from the component
  // name must survive writing.
  EXPECT_EQ(second.layout->FindComponent("FooterFileName")->Source(), "FileName");
}

// One sample of each value form: a quoted text with a doubled quote, bare words in mixed case,
// decimals, #RRGGBB colours, a bracketed set, a boolean and None.
TEST(LayoutText, ReadsValuesOfEveryKind) {
  const char* text =
      "// a comment\n"
      "object R: treport\n"
      "  Title = 'It''s a title'\n"
      "  pagesize = letter\n"
      "  Orientation = Landscape\n"
      "  MarginLeft = 7.5\n"
      "  object Rows: TBand\n"
      "    Kind = detail\n"
      "    Height = 6\n"
      "    Fill = #0A0B0C\n"
      "    object Amount: TDataField\n"
      "      Left = 1.25\n"
      "      Field = 'Amt'\n"
      "      Font.Name = 'DejaVu Serif'\n"
      "      Font.Size = 8.5\n"
      "      Font.Style = [Italic, bold]\n"
      "      Alignment = Right\n"
      "      Layout = Bottom\n"
      "      Color = #ff0080\n"
      "      Fill = None\n"
      "    end\n"
      "    object Pic: TImage\n"
      "      KeepAspect = false\n"
      "    end\n"
      "    object Rule: TShape\n"
      "      Shape = VLine\n"
      "      PenWidth = 0.2\n"
      "    end\n"
      "  end\n"
      "end\n";
  // Names of kinds, properties and values are read without case.
  TLayoutResult r = ParseReportLayout(text);
  ASSERT_TRUE(r.ok()) << r.error.Text();
  const TReportLayout& l = *r.layout;
  // Two quotes inside a quoted text stand for one.
  EXPECT_EQ(l.title, "It's a title");
  // The paper name is stored in its canonical spelling, whatever case the file used.
  EXPECT_EQ(l.page.size, "Letter");
  // Letter is 215.9 by 279.4 mm; in landscape the paper width is the long side, 279.4.
  EXPECT_DOUBLE_EQ(l.page.PaperWidth(), 279.4);
  EXPECT_DOUBLE_EQ(l.page.marginLeft, 7.5);
  const TBand& band = l.bands.at(0);
  EXPECT_EQ(band.kind, TBandKind::bkDetail);
  // A colour #RRGGBB becomes the integer 0xRRGGBB, here 0x0A0B0C.
  EXPECT_EQ(band.fill, 0x0A0B0Cu);
  const TComponent& amount = band.components.at(0);
  EXPECT_DOUBLE_EQ(amount.left, 1.25);
  EXPECT_EQ(amount.Source(), "Amt");
  EXPECT_EQ(amount.font.name, "DejaVu Serif");
  EXPECT_TRUE(amount.font.bold && amount.font.italic);
  EXPECT_EQ(amount.align, THAlign::haRight);
  EXPECT_EQ(amount.valign, TVAlign::vaBottom);
  EXPECT_EQ(amount.color, 0xFF0080u);
  // Fill = None leaves the optional fill empty instead of storing a colour.
  EXPECT_FALSE(amount.fill.has_value());
  EXPECT_FALSE(band.components.at(1).keepAspect);
  // Without a Field property, Source falls back to the component's own name, here Pic.
  EXPECT_EQ(band.components.at(1).Source(), "Pic");
  EXPECT_EQ(band.components.at(2).shape, TShapeKind::skVLine);
  // Lookup by component name also ignores case.
  EXPECT_NE(l.FindComponent("AMOUNT"), nullptr);
}

// A report with one band around `inner` (lines 3 onwards).
std::string InBand(const std::string& inner) {
  return "object R: TReport\n"
         "  object B: TBand\n"
         "    Kind = Detail\n"
         "    Height = 5\n" +
         inner + "  end\nend\n";
}

TEST(LayoutText, ErrorsNameTheirLine) {
  struct {
    const char* name;
    std::string text;
    int line;
    const char* message;
  } rows[] = {
      {"empty text", "", 0, "empty layout"},
      {"only comments", "// nothing\n\n", 2, "empty layout"},
      {"not a report", "object R: TBand\nend\n", 1, "expected \"object Name: TReport\""},
      {"no end", "object R: TReport\n  Title = 'x'\n", 2, "missing \"end\" of R"},
      {"text after the end", "object R: TReport\nend\nend\n", 3, "text after the end of the report"},
      {"unknown report property", "object R: TReport\n  Colour = #000000\nend\n", 2, "unknown property \"Colour\" of R"},
      {"unknown paper", "object R: TReport\n  PageSize = B7\nend\n", 2, "PageSize: unknown paper \"B7\""},
      {"bad orientation", "object R: TReport\n  Orientation = Upside\nend\n", 2,
       "Orientation: \"Upside\" is not one of Portrait, Landscape"},
      {"negative margin", "object R: TReport\n  MarginTop = -1\nend\n", 2, "MarginTop: -1 is out of range"},
      {"number with junk", "object R: TReport\n  MarginTop = 12mm\nend\n", 2, "MarginTop: expected a number, found \"12mm\""},
      {"exponent", "object R: TReport\n  MarginTop = 1e3\nend\n", 2, "MarginTop: expected a number"},
      {"property twice", "object R: TReport\n  MarginTop = 1\n  margintop = 2\nend\n", 3, "margintop: set twice"},
      {"no value", "object R: TReport\n  MarginTop =\nend\n", 2, "MarginTop: missing value"},
      {"no equals sign", "object R: TReport\n  MarginTop 5\nend\n", 2, "expected \"Property = value\" after \"MarginTop\""},
      {"garbage line", "object R: TReport\n  = 5\nend\n", 2, "expected \"object\", \"end\" or a property"},
      {"object without kind", "object R\nend\n", 1, "object R: expected \": TKind\""},
      {"object with two kinds", "object R: TReport TBand\nend\n", 1, "object R: expected \": TKind\""},
      {"component on the report", "object R: TReport\n  object L: TLabel\n  end\nend\n", 2,
       "object L: a report holds only TBand objects"},
      {"band without kind", "object R: TReport\n  object B: TBand\n    Height = 5\n  end\nend\n", 2, "band B: Kind missing"},
      {"band without height", "object R: TReport\n  object B: TBand\n    Kind = Title\n  end\nend\n", 2,
       "band B: Height missing"},
      {"two bands of a kind",
       "object R: TReport\n  object A: TBand\n    Kind = Title\n    Height = 5\n  end\n"
       "  object B: TBand\n    Kind = Title\n    Height = 5\n  end\nend\n",
       6, "band B: a second band of kind Title"},
      {"band too high for the page",
       "object R: TReport\n  object H: TBand\n    Kind = PageHeader\n    Height = 100\n  end\n"
       "  object T: TBand\n    Kind = Title\n    Height = 200\n  end\nend\n",
       6, "band T: 200 mm high does not fit on a page"},
      {"margins eat the page", "object R: TReport\n  MarginLeft = 110\n  MarginRight = 100\nend\n", 0,
       "the margins leave no room on the page"},
      {"unknown component kind", InBand("    object X: TButton\n    end\n"), 5, "object X: unknown kind \"TButton\""},
      {"duplicate name without case", InBand("    object b: TLabel\n    end\n"), 5, "duplicate name \"b\""},
      {"object inside a component", InBand("    object L: TLabel\n      object M: TLabel\n      end\n    end\n"), 6,
       "object M: components hold no objects"},
      {"caption on an image", InBand("    object P: TImage\n      Caption = 'x'\n    end\n"), 6,
       "unknown property \"Caption\" of P"},
      {"font on a shape", InBand("    object S: TShape\n      Font.Size = 9\n    end\n"), 6,
       "unknown property \"Font.Size\" of S"},
      {"field on a label", InBand("    object L: TLabel\n      Field = 'x'\n    end\n"), 6, "unknown property \"Field\" of L"},
      {"unquoted text", InBand("    object L: TLabel\n      Caption = hello\n    end\n"), 6, "Caption: expected a quoted text"},
      {"unterminated text", InBand("    object L: TLabel\n      Caption = 'hello\n    end\n"), 6,
       "Caption: expected a quoted text"},
      {"unpaired quote", InBand("    object L: TLabel\n      Caption = 'it's'\n    end\n"), 6,
       "Caption: text with an unpaired quote"},
      {"bad colour", InBand("    object L: TLabel\n      Color = red\n    end\n"), 6, "Color: expected a colour #RRGGBB"},
      {"no colour for text", InBand("    object L: TLabel\n      Color = None\n    end\n"), 6,
       "Color: expected a colour #RRGGBB"},
      {"unknown font style", InBand("    object L: TLabel\n      Font.Style = [Bold, Blink]\n    end\n"), 6,
       "Font.Style: \"Blink\" is not one of Bold, Italic"},
      {"empty set element", InBand("    object L: TLabel\n      Font.Style = [Bold,]\n    end\n"), 6,
       "Font.Style: empty set element"},
      {"zero font size", InBand("    object L: TLabel\n      Font.Size = 0\n    end\n"), 6, "Font.Size: must be above 0"},
      {"not a boolean", InBand("    object P: TImage\n      KeepAspect = yes\n    end\n"), 6,
       "KeepAspect: expected True or False"},
      {"component without end", "object R: TReport\n  object B: TBand\n    Kind = Detail\n    Height = 5\n"
                                "    object L: TLabel\n", 5, "missing \"end\" of L"},
      {"control character", "object R: TReport\n  Title = 'a\x01'\nend\n", 2, "control character in the text"},
      {"binary zero", std::string("object R: TReport\0end\n", 22), 0, "not a text file"},
  };
  // Messages are matched as substrings, so an object name or position may stand around the
  // fragment; the line must match exactly.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TLayoutResult r = ParseReportLayout(row.text);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error.line, row.line);
    EXPECT_NE(r.error.message.find(row.message), std::string::npos) << r.error.message;
  }
}

// Each row goes just past one limit from TLayoutLimits.
TEST(LayoutText, RefusesWhatIsBeyondTheLimits) {
  std::string manyComponents;
  for (std::size_t i = 0; i <= TLayoutLimits::kMaxComponentsPerBand; ++i)
    manyComponents += "    object L" + std::to_string(i) + ": TLabel\n    end\n";
  // The file row pads a valid report with kMaxFileBytes spaces, so the whole text is larger than
  // the limit; the Title line holds kMaxLineLength x's plus its 12 other characters; the title
  // text is one over kMaxStringLength and the name one over kMaxNameLength. The 2000.5 mm row
  // shows that the upper bound of a margin lies below that value.
  struct {
    const char* name;
    std::string text;
    int line;
    const char* message;
  } rows[] = {
      {"file too large", "object R: TReport\n" + std::string(TLayoutLimits::kMaxFileBytes, ' ') + "\nend\n", 0,
       "layout file too large"},
      {"line too long", "object R: TReport\n  Title = '" + std::string(TLayoutLimits::kMaxLineLength, 'x') + "'\nend\n",
       2, "line too long"},
      {"text too long",
       "object R: TReport\n  Title = '" + std::string(TLayoutLimits::kMaxStringLength + 1, 'x') + "'\nend\n", 2,
       "Title: text too long"},
      {"name too long", "object " + std::string(TLayoutLimits::kMaxNameLength + 1, 'N') + ": TReport\nend\n", 1,
       "object: name too long"},
      {"too many components", InBand(manyComponents), 5 + 2 * int(TLayoutLimits::kMaxComponentsPerBand),
       "band B: too many components"},
      {"too many millimetres", "object R: TReport\n  MarginTop = 2000.5\nend\n", 2, "MarginTop: 2000.5 is out of range"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TLayoutResult r = ParseReportLayout(row.text);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error.line, row.line);
    EXPECT_NE(r.error.message.find(row.message), std::string::npos) << r.error.message;
  }
}

// Load reports failures as EReport: an unreadable path gives "cannot read" and the path, a parse
// error the path, the line and the parser's message.
TEST(LayoutFile, LoadFailsWithTheFileAndLine) {
  test::TTempDir dir;
  try {
    TReport::Load(dir / "missing.dfm");
    // Reached only if Load returned normally.
    ADD_FAILURE() << "no exception";
  } catch (const EReport& e) {
    EXPECT_EQ(std::string(e.what()), "cannot read " + dir / "missing.dfm");
  }
  test::WriteBytes(dir / "bad.dfm", "object R: TReport\n  Nonsense = 1\nend\n");
  try {
    TReport::Load(dir / "bad.dfm");
    ADD_FAILURE() << "no exception";
  } catch (const EReport& e) {
    // The / operator binds tighter than +, so the path is built first and the message appended to
    // it.
    EXPECT_EQ(std::string(e.what()), dir / "bad.dfm" + ": line 2: unknown property \"Nonsense\" of R");
  }
  // The shipped layout loads, and the layout keeps the name of its report object.
  EXPECT_EQ(TReport::Load(std::string(ELX_REPORT_LAYOUTS) + "/report.dfm").Layout().name, "ChromatogramReport");
}

}  // namespace
}  // namespace elx::report
