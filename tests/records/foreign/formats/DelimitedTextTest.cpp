// Delimited text: what other data systems and spreadsheets write is read, what we write reads
// back to the same singles, and every kind of damage fails with one line naming the row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "records/foreign/DelimitedText.h"

namespace elx::test {
namespace {

// Tests delimited-text export and import. WriteDelimitedText turns points and export options into
// text. ReadDelimitedText detects the delimiter, header, time unit and sample name, and returns
// points with X in seconds together with counts of skipped lines and bad rows. The tests cover
// round trips over thousands of singles, a table of texts in the shapes other programs write, a
// table of exact error messages, and random byte damage. SameBits compares with memcmp, so a round
// trip passes only when every bit is the same; this separates 0 from -0 and treats even one ULP of
// difference as a failure.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Hand-picked edge values (zero, a third, denormals, float max and min) are combined with 2000
// uniform random points and up to 2000 points built from random bit patterns.
std::vector<TForeignPoint> SamplePoints() {
  std::vector<TForeignPoint> p = {
      {0.0f, 0.0f},
      {0.1f, -0.001f},
      {1.0f / 3.0f, 123456.789f},
      {59.999996f, 1e-30f},
      {3600.0f, -7.5e7f},
      {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::max()},
      {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()},
      {std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min()},
      {-2.5f, 0.3f},
  };
  // A fixed seed gives the same points on every run.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<float> t(0.0f, 7200.0f), y(-5.0f, 2000.0f);
  for (int i = 0; i < 2000; ++i) p.push_back({t(rng), y(rng)});
  // Random bit patterns cover every exponent.
  std::uniform_int_distribution<uint32_t> bits;
  for (int i = 0; i < 2000; ++i) {
    uint32_t bx = bits(rng), by = bits(rng);
    TForeignPoint q;
    std::memcpy(&q.X, &bx, 4);
    std::memcpy(&q.Y, &by, 4);
    // Random bits can form NaN or infinity, which the writer refuses, so only pairs that are
    // finite in both values are kept; fewer than 2000 may be added.
    if (std::isfinite(q.X) && std::isfinite(q.Y)) p.push_back(q);
  }
  // In time order, as a data line holds them (a time going backwards is refused on reading).
  std::stable_sort(p.begin(), p.end(), [](const TForeignPoint& a, const TForeignPoint& b) { return a.X < b.X; });
  return p;
}

// One round-trip configuration; the names include delimiters, quotes, padding, leading separators
// or key marks, which the writer must quote or escape so the reader gives them back unchanged.
struct TRoundTripCase {
  const char* Name;
  char Delimiter;
  TTimeUnit Unit;
  std::string SampleName;
  std::string YHeader;
};

TEST(DelimitedText, WrittenTextReadsBackToTheSameSingles) {
  const TRoundTripCase cases[] = {
      {"comma, minutes", ',', TTimeUnit::Minutes, "Std 1", "Signal"},
      {"semicolon, seconds", ';', TTimeUnit::Seconds, "", "UV 254"},
      {"tab, minutes, name with delimiter", '\t', TTimeUnit::Minutes, "A\tB", "mAU"},
      {"comma, name with quotes and comma", ',', TTimeUnit::Seconds, "say \"hi\", twice", "Y, mV"},
      {"semicolon, Auto writes minutes", ';', TTimeUnit::Auto, "x;y", ""},
      {"bar", '|', TTimeUnit::Minutes, " padded ", "Signal"},
      {"tab, name starting with separators", '\t', TTimeUnit::Seconds, ",(", ":Signal"},
      {"comma, name starting with a key mark", ',', TTimeUnit::Seconds, ": x =", "=Y"},
  };
  // Every case writes the same point set.
  const std::vector<TForeignPoint> points = SamplePoints();
  for (const TRoundTripCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDelimitedExportParams out;
    out.Delimiter = c.Delimiter;
    out.XUnit = c.Unit;
    out.SampleName = c.SampleName;
    out.YHeader = c.YHeader;
    std::string text = WriteDelimitedText(points, out);
    // Read without telling the reader anything, except the one delimiter it does not detect.
    TDelimitedImportParams in;
    if (c.Delimiter == '|') in.Delimiter = '|';
    TDelimitedImportResult r = ReadDelimitedText(text, in);
    EXPECT_EQ(r.Delimiter, c.Delimiter);
    EXPECT_EQ(r.SampleName, c.SampleName);
    // Auto writes minutes, so only the Seconds cases expect "Time (s)".
    EXPECT_EQ(r.XHeader, c.Unit == TTimeUnit::Seconds ? "Time (s)" : "Time (min)");
    EXPECT_EQ(r.YHeader, c.YHeader);
    // Written text has no blank or comment lines.
    EXPECT_EQ(r.SkippedLines, 0u);
    ASSERT_EQ(r.Points.size(), points.size());
    // All mismatches are counted, but only the first three are reported, so a broken format does
    // not flood the log.
    size_t differ = 0;
    for (size_t i = 0; i < points.size(); ++i) {
      if (SameBits(r.Points[i].X, points[i].X) && SameBits(r.Points[i].Y, points[i].Y)) continue;
      if (++differ <= 3)
        ADD_FAILURE() << "point " << i << ": wrote (" << points[i].X << ", " << points[i].Y << "), read ("
                      << r.Points[i].X << ", " << r.Points[i].Y << ")";
    }
    EXPECT_EQ(differ, 0u);
  }
}

TEST(DelimitedText, WritesMetadataHeaderAndShortestNumbers) {
  TDelimitedExportParams p;
  p.SampleName = "Run, 7";
  p.YHeader = "Signal";
  // 6 s is written as 0.1 min and 90 s as 1.5 min, in the shortest decimal form; the name
  // containing a comma is quoted, the Sample Name line comes before the header, and lines end in
  // CR LF.
  EXPECT_EQ(WriteDelimitedText({{6.0f, 0.001f}, {90.0f, -2.5f}}, p),
            "Sample Name,\"Run, 7\"\r\nTime (min),Signal\r\n0.1,0.001\r\n1.5,-2.5\r\n");
  p.XUnit = TTimeUnit::Seconds;
  p.Delimiter = '\t';
  p.SampleName.clear();
  // With an empty sample name the Sample Name line is left out; in seconds, 6 s prints as 6.
  EXPECT_EQ(WriteDelimitedText({{6.0f, 0.001f}}, p), "Time (s)\tSignal\r\n6\t0.001\r\n");
}

TEST(DelimitedText, WriteRefusesWhatCannotBeReadBack) {
  TDelimitedExportParams p;
  // A NaN in any point, here the second, makes the whole write throw.
  EXPECT_THROW(WriteDelimitedText({{1, 1}, {2, std::nanf("")}}, p), EForeignFormat);
  EXPECT_THROW(WriteDelimitedText({{std::numeric_limits<float>::infinity(), 1}}, p), EForeignFormat);
  // Space, decimal point, quote, digit, line end, comment mark and NUL would collide with numbers,
  // quoting or line structure, so each is refused as a delimiter.
  for (char d : {' ', '.', '"', '1', '\n', '#', '\0'}) {
    p.Delimiter = d;
    EXPECT_THROW(WriteDelimitedText({{1, 1}}, p), EForeignFormat) << int(d);
  }
}

// ---- texts as other programs write them

struct TReadCase {
  const char* Name;
  std::string Text;
  TDelimitedImportParams Params;
  std::vector<TForeignPoint> Points;  // X in seconds
  std::string SampleName;
  char Delimiter;
  std::string XHeader, YHeader;
  // Counts blank and comment lines the reader passed over.
  size_t Skipped;
  // Counts rows dropped under SkipBadRows; it stays 0 for cases that do not skip.
  size_t BadRows = 0;
};

// The default argument lets it wrap a Columns(...) result as well as default parameters.
TDelimitedImportParams SkipBad(TDelimitedImportParams p = {}) {
  p.SkipBadRows = true;
  return p;
}

// An empty column name and delim 0 leave that choice to the reader, which then detects it.
TDelimitedImportParams Columns(std::string x, std::string y, TTimeUnit unit = TTimeUnit::Auto, char delim = 0) {
  TDelimitedImportParams p;
  p.XColumn = std::move(x);
  p.YColumn = std::move(y);
  p.XUnit = unit;
  p.Delimiter = delim;
  return p;
}

TEST(DelimitedText, ReadsWhatOtherProgramsWrite) {
  const TDelimitedImportParams none;
  // Expected X is always in seconds; for example 0.5 under "Time (min)" is 30. Skipped counts
  // lines such as "# exported", the blank line, "; note", the blank and the spaces-only line, and
  // "# mid", making 6 in that case. A comment line that yields the sample name still counts as
  // skipped.
  const TReadCase cases[] = {
      {"plain, minutes by header", "Time (min),Signal\n0.5,1.25\n1,2\n", none, {{30, 1.25f}, {60, 2}}, "", ',',
       "Time (min)", "Signal", 0},
      {"seconds by header", "Time (s),Signal\n0.5,1.25\n", none, {{0.5f, 1.25f}}, "", ',', "Time (s)", "Signal", 0},
      {"seconds spelt out", "Retention time seconds;Y\n2;3\n", none, {{2, 3}}, "", ';', "Retention time seconds", "Y",
       0},
      {"milliseconds", "t [ms],y\n1500,1\n", none, {{1.5f, 1}}, "", ',', "t [ms]", "y", 0},
      {"no unit word means minutes", "Retention Time,Abs\n2,3\n", none, {{120, 3}}, "", ',', "Retention Time", "Abs",
       0},
      {"unit given overrides the header", "Time (min),Signal\n2,3\n", Columns("", "", TTimeUnit::Seconds),
       {{2, 3}}, "", ',', "Time (min)", "Signal", 0},
      {"European: semicolon and decimal comma", "RT [min];Signal [mV]\n0,5;1,25\n1;-0,75\n", none,
       {{30, 1.25f}, {60, -0.75f}}, "", ';', "RT [min]", "Signal [mV]", 0},
      {"tab and decimal comma", "Time (s)\tmAU\n0,5\t1,25e2\n", none, {{0.5f, 125}}, "", '\t', "Time (s)", "mAU", 0},
      {"byte order mark and CR LF", "\xEF\xBB\xBFTime (s),Y\r\n1,2\r\n3,4\r\n", none, {{1, 2}, {3, 4}}, "", ',',
       "Time (s)", "Y", 0},
      {"old Macintosh CR line ends", "Time (s),Y\r1,2\r3,4", none, {{1, 2}, {3, 4}}, "", ',', "Time (s)", "Y", 0},
      {"no header at all", "0.5,1\n1.0,2\n", none, {{30, 1}, {60, 2}}, "", ',', "", "", 0},
      {"metadata block with sections",
       "[Header]\nSample Name: Std 3\nInjection Volume,10\nDetector;UV\n[Data]\nRT (min),Abs\n1,5\n", none,
       {{60, 5}}, "Std 3", ',', "RT (min)", "Abs", 0},
      {"key and value split by a tab, padded rows", "Sample\tBlank 2\t\t\nTime (s)\tY\t\t\n1\t2\t\t\n", none,
       {{1, 2}}, "Blank 2", '\t', "Time (s)", "Y", 0},
      {"key and value split by a comma, quoted", "\"Sample Name\",\"A, B\",,\nTime (s),Y\n1,2\n", none, {{1, 2}},
       "A, B", ',', "Time (s)", "Y", 0},
      {"the most specific sample key wins", "Name: general\nSample ID: 42\nSample Name: specific\nTime (s),Y\n1,2\n",
       none, {{1, 2}}, "specific", ',', "Time (s)", "Y", 0},
      {"metadata inside comments", "# Sample: from comment\nTime (s),Y\n1,2\n", none, {{1, 2}}, "from comment", ',',
       "Time (s)", "Y", 1},
      {"quoted cells with delimiters and doubled quotes",
       "\"Time (s)\",\"Signal, \"\"raw\"\"\"\n\"1.5\",\" 2 \"\n", none, {{1.5f, 2}}, "", ',', "Time (s)",
       "Signal, \"raw\"", 0},
      {"blank and comment lines are skipped and counted",
       "# exported\n\nTime (s),Y\n; note\n1,2\n\n   \n# mid\n3,4\n", none, {{1, 2}, {3, 4}}, "", ',', "Time (s)", "Y",
       6},
      {"a semicolon line is data when ';' delimits", "Time (s);A;B\n1;2;3\n;5;6\n", SkipBad(Columns("", "3")), {{1, 3}}, "",
       ';', "Time (s)", "B", 0, 1},
      {"trailing text rows are skipped when asked", "Time (s),Y\n1,2\n3,4\nEnd of data\nTotal,99\n", SkipBad(),
       {{1, 2}, {3, 4}}, "", ',', "Time (s)", "Y", 0, 2},
      {"empty and placeholder cells skip the row when asked", "Time (s),Y\n1,2\n3,\n,4\n5,---\n6,7\n", SkipBad(),
       {{1, 2}, {6, 7}}, "", ',', "Time (s)", "Y", 0, 3},
      {"damaged and not finite numbers skip the row when asked", "Time (s),Y\n1,2\n2,1.2.3\n3,nan\n4\n6,7\n",
       SkipBad(), {{1, 2}, {6, 7}}, "", ',', "Time (s)", "Y", 0, 3},
      {"the next section ends the table", "[Data]\nTime (s),Y\n1,2\n\n[Peak Table]\nPeak,Area\n1,55\n", none,
       {{1, 2}}, "", ',', "Time (s)", "Y", 1, 0},
      {"columns by their header names, not by position",
       "Intensity;Flow;R.Time (min)\n5;1;0,5\n6;1;1\n", none, {{30, 5}, {60, 6}}, "", ';', "R.Time (min)",
       "Intensity", 0, 0},
      {"a pandas index column is never the time", ",time,signal\n0,0.5,10\n1,1.0,11\n", none,
       {{30, 10}, {60, 11}}, "", ',', "time", "signal", 0, 0},
      {"a pandas index read and written again", "Unnamed: 0,RT,mAU\n0,2,10\n1,4,11\n", none,
       {{120, 10}, {240, 11}}, "", ',', "RT", "mAU", 0, 0},
      {"an index and unknown names: the first column after the index", ",a,b\n0,1,10\n1,2,11\n", none,
       {{60, 10}, {120, 11}}, "", ',', "a", "b", 0, 0},
      {"the header by its names among key-value lines",
       "[Chromatogram]\nInterval\t500\nPoints\t2\nRT [sec]\tAbsorbance\n1\t2\n2\t3\n", none,
       {{1, 2}, {2, 3}}, "", '\t', "RT [sec]", "Absorbance", 0, 0},
      {"columns by number", "Time (s),A,B,C\n1,2,3,4\n", Columns("1", "4"), {{1, 4}}, "", ',', "Time (s)", "C", 0},
      {"Y by number, X the first other numeric column", "A,Time (s)\n7,1\n", Columns("", "1"), {{1, 7}}, "", ',',
       "Time (s)", "A", 0},
      {"X by number, Y the next numeric column", "id,Time (s),note,Y\n9,1,,2\n", Columns("2", ""), {{1, 2}}, "", ',',
       "Time (s)", "Y", 0},
      {"columns by name without case and blanks", "Time (s), Channel A ,Channel B\n1,2,3\n",
       Columns(" time (S)", "channel b"), {{1, 3}}, "", ',', "Time (s)", "Channel B", 0},
      {"a quoted number is a name", "Time (s),254,280\n1,2,3\n", Columns("", "\"280\""), {{1, 3}}, "", ',',
       "Time (s)", "280", 0},
      {"named columns pass a units row and text columns",
       "Detector,UV\nTime,Signal,Flag\nmin,mV,\n0.5,1,ok\n1,2,peak\n", Columns("Time", "Signal"),
       {{30, 1}, {60, 2}}, "", ',', "Time", "Signal", 0},
      {"the last row holding the names is the header", "Time,12:30\nTime,Signal\n1,2\n", Columns("Time", ""),
       {{60, 2}}, "", ',', "Time", "Signal", 0},
      {"named columns find their delimiter", "Time (s);Signal\n1,5;2\n", Columns("Time (s)", "Signal"), {{1.5f, 2}},
       "", ';', "Time (s)", "Signal", 0},
      {"delimiter given", "Time (s);Y\n1;2\n", Columns("", "", TTimeUnit::Auto, ';'), {{1, 2}}, "", ';', "Time (s)",
       "Y", 0},
      {"signs, exponents and underflow", "Time (s),Y\n.5,1e-50\n+1,-2\n2.,-1E+3\n", none,
       {{0.5f, 0}, {1, -2}, {2, -1000}}, "", ',', "Time (s)", "Y", 0},
      {"blanks around numbers", "Time (s) , Y\n  1 ,  2  \n", none, {{1, 2}}, "", ',', "Time (s)", "Y", 0},
  };
  for (const TReadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDelimitedImportResult r;
    // A throw becomes a failure for this case only, so the remaining cases still run.
    try {
      r = ReadDelimitedText(c.Text, c.Params);
    } catch (const EForeignFormat& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_EQ(r.SampleName, c.SampleName);
    EXPECT_EQ(r.Delimiter, c.Delimiter);
    EXPECT_EQ(r.XHeader, c.XHeader);
    EXPECT_EQ(r.YHeader, c.YHeader);
    EXPECT_EQ(r.SkippedLines, c.Skipped);
    EXPECT_EQ(r.BadRows, c.BadRows);
    EXPECT_EQ(r.Points.size(), c.Points.size());
    // Sizes are compared first, then only the common prefix, so a size mismatch cannot index out
    // of range.
    for (size_t i = 0; i < std::min(r.Points.size(), c.Points.size()); ++i) {
      // EXPECT_FLOAT_EQ allows a few ULPs, because minute values are scaled into seconds.
      EXPECT_FLOAT_EQ(r.Points[i].X, c.Points[i].X) << "point " << i;
      EXPECT_FLOAT_EQ(r.Points[i].Y, c.Points[i].Y) << "point " << i;
    }
  }
}

// ---- failures

struct TErrorCase {
  const char* Name;
  std::string Text;
  TDelimitedImportParams Params;
  std::string Message;  // the whole message
};

TEST(DelimitedText, DamageFailsWithOneLineNamingTheRow) {
  const TDelimitedImportParams none;
  // Rows count from 1 and include the header and blank lines: in the "nan" case, "Time,Y" is row
  // 1, "1,2" row 2, the blank line row 3 and "2,nan" row 4. A long cell is quoted by its first 40
  // characters, "2" and 39 sevens, followed by "...".
  const TErrorCase cases[] = {
      {"empty", "", none, "No data rows found"},
      {"metadata only", "[Header]\nSample Name: A\nTime,Signal\n", none, "No data rows found"},
      {"named column missing", "Time,Signal\n1,2\n", Columns("Time", "Absorbance"),
       "Column \"Absorbance\" not found in the header at row 1"},
      {"named column missing, no header", "1,2\n", Columns("Time", ""), "Column \"Time\" not found"},
      {"no row with both values", "A,B\n1,\n2,\"\"x\n", Columns("1", "2"), "Row 2: \"1,\" is not a row of numbers"},
      {"a text row in the data", "Time,Y\n1,2\nEnd of data\n", none, "Row 3: \"End of data\" is not a row of numbers"},
      {"an empty cell in the data", "Time,Y\n1,2\n3,\n", none, "Row 3: \"3,\" is not a row of numbers"},
      {"time going backwards", "Time (s),Y\n1,2\n2,2\n1.5,2\n", none,
       "Row 4: the time goes backwards (1.5 s after 2 s)"},
      {"nothing but skipped rows", "Time,Y\n1,\n2,x\n", SkipBad(),
       "No data rows with values in both columns (the data start at row 2)"},
      {"header but no data", "Time,Signal\nmin,mV\n", Columns("Time", "Signal"),
       "No data rows after the header at row 1"},
      {"damaged number", "Time,Y\n1,2\n2,1.2.3\n", none, "Row 3: \"1.2.3\" is not a number"},
      {"number with a unit", "Time,Y\n1,2\n2,3 mV\n", none, "Row 3: \"3 mV\" is not a number"},
      {"nan", "Time,Y\n1,2\n\n2,nan\n", none, "Row 4: \"nan\" is not a finite number"},
      {"infinity", "Time,Y\n1,2\n-inf,3\n", none, "Row 3: \"-inf\" is not a finite number"},
      {"overflow of a single", "Time (s),Y\n1,1e39\n", none, "Row 2: \"1e39\" is not a finite number"},
      {"minutes beyond a single", "Time (min),Y\n1e37,1\n", none, "Row 2: \"1e37\" is not a finite number"},
      {"single numeric column", "Signal\n1\n2\n", none,
       "Row 2: a single numeric column; a delimited text needs an X and a Y column"},
      {"column number beyond the row", "A,B\n1,2\n", Columns("1", "5"), "Row 2: 2 columns, column 5 needed"},
      {"cut short row in the data", "Time,Y\n1,2\n3\n", none, "Row 3: 1 column, column 2 needed"},
      {"named header, numeric rows too short", "Time,Y\n1\n", Columns("Time", "Y"),
       "Row 2: 1 column, column 2 needed"},
      {"column number zero", "1,2\n", Columns("0", ""), "X column 0 is no valid column number (columns count from 1)"},
      {"column number absurd", "1,2\n", Columns("", "99999999999999999999"),
       "Y column 99999999999999999999 is no valid column number (columns count from 1)"},
      {"unsupported delimiter", "1 2\n", Columns("", "", TTimeUnit::Auto, ' '),
       "The delimiter \" \" is not supported"},
      {"long cell quoted short", "Time,Y\n0,0\n1,2" + std::string(100, '7') + "x\n", none,
       "Row 3: \"2" + std::string(39, '7') + "...\" is not a number"},
  };
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      ReadDelimitedText(c.Text, c.Params);
      ADD_FAILURE() << "no failure";
    } catch (const EForeignFormat& e) {
      // The whole message must match exactly, not just contain the expected text.
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
}

// Cut, flipped and inserted bytes: the reader gives points or one orderly failure, and never
// reads outside the text (the sanitizer build checks that).
TEST(DelimitedText, DamagedTextFailsInOrder) {
  TDelimitedExportParams out;
  out.SampleName = "S";
  std::vector<TForeignPoint> points;
  for (int i = 0; i < 40; ++i) points.push_back({float(i) * 0.25f, float(i * i) - 3.5f});
  // A section line before the data, a comment line and a trailing "End" row give the damage more
  // structure to hit.
  const std::string valid = "[Header]\r\n# c\r\n" + WriteDelimitedText(points, out) + "End\r\n";
  // Only characters that mean something to the reader are inserted: digits, separators, quotes,
  // the comment mark, line ends, signs, exponent letters, section brackets, the key colon, letters
  // of nan and inf, and the byte order mark bytes.
  const std::string alphabet = "0123456789.,;\t\"#\r\n -+eE[]:naif\xEF\xBB\xBF";
  std::mt19937 rng(7);
  // The same damaged text is read four ways: all detected, columns by name, columns by number in
  // swapped order, and a given delimiter with seconds.
  const TDelimitedImportParams params[] = {{}, Columns("Time (min)", "Signal"), Columns("2", "1"),
                                           Columns("", "", TTimeUnit::Seconds, ';')};
  size_t read = 0, failed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string text = valid;
    // One to four edits are made per round.
    int edits = 1 + int(rng() % 4);
    // Editing stops once the text is empty, because rng() % 0 would be undefined.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      size_t at = rng() % text.size();
      // The four edits are replacing one byte, erasing 1 to 8 bytes (erase stops at the end),
      // inserting one byte, and cutting the text off at that position.
      switch (rng() % 4) {
        case 0: text[at] = alphabet[rng() % alphabet.size()]; break;
        case 1: text.erase(at, 1 + rng() % 8); break;
        case 2: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
        case 3: text.resize(at); break;
      }
    }
    for (const TDelimitedImportParams& p : params) {
      try {
        TDelimitedImportResult r = ReadDelimitedText(text, p);
        // Any points returned must be finite, however damaged the input.
        for (const TForeignPoint& q : r.Points) ASSERT_TRUE(std::isfinite(q.X) && std::isfinite(q.Y));
        ++read;
      } catch (const EForeignFormat& e) {
        // A failure message must stay on a single line.
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
        ++failed;
      }
    }
  }
  // Both outcomes occur, or the damage was not varied enough to mean anything.
  EXPECT_GT(read, 0u);
  // Failures must also occur, otherwise the damage never reached the checks.
  EXPECT_GT(failed, 0u);
}

}  // namespace
}  // namespace elx::test
