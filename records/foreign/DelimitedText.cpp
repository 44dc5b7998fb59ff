// Delimited text import and export.
//
// Reading rules:
// - A UTF-8 byte order mark is ignored; lines end at LF, CR LF or CR.
// - Blank lines are skipped. A line whose first non-blank character is '#' is a comment; so is
//   one that starts with ';' unless ';' is the delimiter (given, or detected from the first data
//   row, from which row on it applies). Skipped lines are counted.
// - Fields are split at the delimiter; blanks around a field are dropped; a field that starts
//   with a quote runs to its closing quote and may hold the delimiter ("" inside is one quote).
//   A quoted field does not run over a line end.
// - Numbers use "." as decimal separator. When the delimiter is ';' or a tab, a field with exactly
//   one ',', between two digits, and no '.' uses the comma as decimal separator ("1,25"). No
//   thousands separators.
// - Without a delimiter given, the first data row decides: the candidate (tab, ';', ',') under
//   which it splits into the most numbers and nothing else, then into the most fields, then the
//   earlier in that list.
// - The lines before the data are metadata: section lines ("[Header]") and key-value lines
//   ("Sample Name: X", "Sample Name,X", "Sample<tab>X"; also inside comment lines). The sample
//   name is the value of the first of the keys in kSampleKeys that occurs; description, date,
//   detector unit and detector (line) name are the first values of the keys in kMetaKeys, unless
//   that line turns out to be the header.
// - Without named columns the data start at the first row whose non-empty fields are all numbers
//   and the header is the nearest row before it, after the last section or blank line, that names
//   a time or signal column (IsTimeHeader, IsSignalHeader), else the last other row before it
//   (section lines and the sample name line aside). With named columns the header is the last row
//   that holds all the named columns and the data start at the first row after it that has
//   numbers in the X and Y columns; rows in between (a row of units, say) are passed over.
// - Default columns: by the header's names, X the first time column and Y the first signal
//   column; without such names X is the first numeric column of the first data row and Y the next
//   one. An unnamed first column (an index) is never a default column. A file with a single
//   numeric column is refused: the X values would have to be invented (the definition-based text
//   import, with its X step, reads such files).
// - Within the data: a row whose X or Y cell is empty or text ("End of data", "---"), a cell that
//   starts like a number but is not one ("1.2.3", "5 mV"), a value that is not finite ("nan",
//   "inf", "1e999") and a numeric row without the X or Y column are errors naming the row, or,
//   with SkipBadRows, skipped and counted. A time before the one of the row before is an error.
//   A section line ends the data.
// - X unit Auto: the first time-unit word of the X header decides ("min", "minutes" -> minutes;
//   "s", "sec", "seconds" -> seconds; "ms" -> milliseconds, "h", "hours" -> hours); no unit
//   word means minutes.
#include "records/foreign/DelimitedText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace elx {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Tried in this order when the delimiter is not given.
constexpr std::array<char, 3> kDelimiters = {'\t', ';', ','};
// Metadata keys that name the sample, the preferred first (compared without case).
constexpr std::array<std::string_view, 8> kSampleKeys = {"sample name", "samplename", "sample_name", "sample",
                                                         "sample id",   "sampleid",   "sample_id",   "name"};
// Column numbers beyond this are taken for a mistake, not a wide file.
constexpr size_t kMaxColumnNumber = 100000;
// Longest cell quoted in a message.
constexpr size_t kMaxQuotedCell = 40;

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool DelimiterSupported(char d) { return d == ',' || d == ';' || d == '\t' || d == '|'; }
bool DecimalComma(char delim) { return delim == ';' || delim == '\t'; }

std::string DelimiterName(char d) {
  if (d == '\t') return "tab";
  if (d >= 0x20 && d < 0x7F) return std::string("\"") + d + "\"";
  return "character " + std::to_string(int(static_cast<unsigned char>(d)));
}

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpaceOrTab(s[b])) ++b;
  while (e > b && IsSpaceOrTab(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Position after the line end at `i` (or `i` itself at the end of the text).
size_t SkipLineEnd(std::string_view text, size_t i) {
  if (i >= text.size()) return i;
  if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
  return i + 1;
}

struct TLine {
  std::string_view Text;  // without its line end
  size_t Next = 0;        // where the next line starts
};

TLine LineAt(std::string_view text, size_t pos) {
  size_t end = pos;
  while (end < text.size() && !IsLineEnd(text[end])) ++end;
  return {text.substr(pos, end - pos), SkipLineEnd(text, end)};
}

// End of the quoted part that opens at s[open] (the position after the closing quote, or the
// size of s when the quote is not closed).
size_t QuotedEnd(std::string_view s, size_t open) {
  size_t i = open + 1;
  while (i < s.size()) {
    if (s[i] == '"') {
      if (i + 1 < s.size() && s[i + 1] == '"') {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return s.size();
}

// The fields of the row that starts at a position of the text, split at the delimiter. The row
// ends at a line end or at the end of the text; fields come raw (blanks and quotes kept).
class TRowScanner {
 public:
  TRowScanner(std::string_view text, size_t pos, char delim) : FText(text), FPos(pos), FDelim(delim) {}

  // The next field; false after the last one.
  bool Next(std::string_view& field) {
    if (FDone) return false;
    const size_t n = FText.size();
    const size_t start = FPos;
    size_t i = start;
    while (i < n && (FText[i] == ' ' || (FText[i] == '\t' && FDelim != '\t'))) ++i;
    if (i < n && FText[i] == '"') {
      for (++i; i < n && !IsLineEnd(FText[i]); ++i) {
        if (FText[i] != '"') continue;
        if (i + 1 < n && FText[i + 1] == '"') {
          ++i;
          continue;
        }
        ++i;
        break;
      }
    }
    while (i < n && FText[i] != FDelim && !IsLineEnd(FText[i])) ++i;
    field = FText.substr(start, i - start);
    if (i < n && FText[i] == FDelim) {
      FPos = i + 1;
    } else {
      FPos = i;
      FDone = true;
    }
    return true;
  }

  // Where the next row starts.
  size_t RowEnd() const {
    size_t i = FPos;
    if (!FDone)
      while (i < FText.size() && !IsLineEnd(FText[i])) ++i;
    return SkipLineEnd(FText, i);
  }

 private:
  std::string_view FText;
  size_t FPos;
  char FDelim;
  bool FDone = false;
};

// The text of a raw field without surrounding blanks and quotes ("" inside stays doubled;
// what the quotes enclose is kept as it is).
std::string_view CellText(std::string_view raw) {
  std::string_view s = TrimBlanks(raw);
  if (!s.empty() && s[0] == '"') {
    size_t end = QuotedEnd(s, 0);
    size_t innerEnd = (end > 1 && s[end - 1] == '"') ? end - 1 : end;
    s = s.substr(1, innerEnd - 1);
  }
  return s;
}

// The same with "" made one quote (for names and metadata, not for numbers).
std::string CellString(std::string_view raw) {
  std::string_view s = CellText(raw);
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '"' && i + 1 < s.size() && s[i + 1] == '"') ++i;
  }
  return out;
}

std::string QuoteForMessage(std::string_view cell) {
  std::string out = "\"";
  out.append(cell.substr(0, kMaxQuotedCell));
  if (cell.size() > kMaxQuotedCell) out += "...";
  return out + "\"";
}

// ---- numbers

enum class TCell : uint8_t {
  Number,     // a finite number
  Empty,      // nothing in the cell
  Text,       // words, "---", ...
  Damaged,    // starts like a number but is none ("1.2.3", "5 mV")
  NotFinite,  // "nan", "inf", beyond the range of the type
};

bool IsNumeric(TCell c) { return c == TCell::Number || c == TCell::NotFinite; }

bool StartsLikeNumber(std::string_view s) {
  size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  return i < s.size() && (IsDigit(s[i]) || s[i] == '.' || s[i] == ',');
}

// A comma between two digits, as in "1,25".
bool IsDecimalComma(std::string_view s, size_t comma) {
  return comma > 0 && comma + 1 < s.size() && IsDigit(s[comma - 1]) && IsDigit(s[comma + 1]);
}

// from_chars over [first, last), which must be used up.
template <class T>
TCell ParseSpan(const char* first, const char* last, T& out) {
  if (first < last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, out);
  if (ec == std::errc::result_out_of_range && ptr == last) {
    // Beyond the range of the type: a negative exponent means a value too small, read as zero.
    for (const char* p = first; p + 1 < last; ++p) {
      if ((*p == 'e' || *p == 'E') && p[1] == '-') {
        out = *first == '-' ? -T(0) : T(0);
        return TCell::Number;
      }
    }
    return TCell::NotFinite;
  }
  if (ec != std::errc() || ptr != last) return TCell::Damaged;
  return std::isfinite(out) ? TCell::Number : TCell::NotFinite;
}

template <class T>
TCell ParseCell(std::string_view raw, bool decimalComma, T& out) {
  // Anything after the closing quote makes a cell text ("" T, "1"2).
  if (std::string_view t = TrimBlanks(raw); !t.empty() && t[0] == '"' && QuotedEnd(t, 0) < t.size())
    return TCell::Text;
  std::string_view s = TrimBlanks(CellText(raw));
  if (s.empty()) return TCell::Empty;
  TCell c = ParseSpan(s.data(), s.data() + s.size(), out);
  if (c != TCell::Damaged) return c;
  if (decimalComma && std::count(s.begin(), s.end(), ',') == 1 && s.find('.') == std::string_view::npos &&
      IsDecimalComma(s, s.find(','))) {
    std::array<char, 64> buf;
    if (s.size() <= buf.size()) {
      std::copy(s.begin(), s.end(), buf.begin());
      *std::find(buf.begin(), buf.begin() + s.size(), ',') = '.';
      c = ParseSpan(buf.data(), buf.data() + s.size(), out);
      if (c != TCell::Damaged) return c;
    }
  }
  return StartsLikeNumber(s) ? TCell::Damaged : TCell::Text;
}

// ---- columns and units

struct TColumnChoice {
  enum class TKind : uint8_t { Default, Number, Name };
  TKind Kind = TKind::Default;
  size_t Index = 0;  // Number: from 0
  std::string Name;  // Name
};

// "" or blanks: default; digits: a number from 1; "\"254\"": the name 254; else a name.
TColumnChoice ParseColumnChoice(std::string_view param, std::string_view which) {
  TColumnChoice choice;
  std::string_view s = TrimBlanks(param);
  if (s.empty()) return choice;
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
    choice.Kind = TColumnChoice::TKind::Name;
    choice.Name = CellString(s);
    return choice;
  }
  if (std::all_of(s.begin(), s.end(), IsDigit)) {
    size_t n = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || n == 0 || n > kMaxColumnNumber)
      throw EForeignFormat(std::string(which) + " column " + std::string(s) +
                           " is no valid column number (columns count from 1)");
    choice.Kind = TColumnChoice::TKind::Number;
    choice.Index = n - 1;
    return choice;
  }
  choice.Kind = TColumnChoice::TKind::Name;
  choice.Name = std::string(s);
  return choice;
}

// Seconds per X unit; Auto reads the first time-unit word of the header.
double SecondsPerXUnit(TTimeUnit unit, std::string_view header) {
  if (unit == TTimeUnit::Seconds) return 1;
  if (unit == TTimeUnit::Minutes) return 60;
  struct TUnitWord {
    std::string_view Word;
    double Seconds;
  };
  static constexpr TUnitWord kWords[] = {
      {"min", 60},      {"mins", 60},      {"minute", 60},       {"minutes", 60},       {"s", 1},
      {"sec", 1},       {"secs", 1},       {"second", 1},        {"seconds", 1},        {"ms", 0.001},
      {"msec", 0.001},  {"millisecond", 0.001}, {"milliseconds", 0.001}, {"h", 3600},  {"hr", 3600},
      {"hrs", 3600},    {"hour", 3600},    {"hours", 3600},
  };
  for (size_t i = 0; i < header.size();) {
    if (!IsLetter(header[i])) {
      ++i;
      continue;
    }
    size_t e = i;
    while (e < header.size() && IsLetter(header[e])) ++e;
    std::string_view word = header.substr(i, e - i);
    for (const TUnitWord& w : kWords)
      if (EqualsNoCase(word, w.Word)) return w.Seconds;
    i = e;
  }
  return 60;
}

struct TKeyValue {
  std::string Key, Value;
};

// "Key: value", "Key,value", "Key;value", "Key<tab>value", "Key=value", "Key|value"; keys and
// values may be quoted. A value ends at the next separator of the same kind (spreadsheets pad rows with
// delimiters).
std::optional<TKeyValue> SplitKeyValue(std::string_view line) {
  static constexpr std::string_view kSeparators = ":,;\t=|";
  std::string_view s = TrimBlanks(line);
  if (s.empty()) return std::nullopt;
  TKeyValue kv;
  std::string_view rest;
  char sep = 0;
  if (s[0] == '"') {
    size_t end = QuotedEnd(s, 0);
    kv.Key = CellString(s.substr(0, end));
    rest = TrimBlanks(s.substr(end));
    if (rest.empty() || kSeparators.find(rest[0]) == std::string_view::npos) return std::nullopt;
    sep = rest[0];
    rest = rest.substr(1);
  } else {
    size_t k = s.find_first_of(kSeparators);
    if (k == std::string_view::npos) return std::nullopt;
    kv.Key = std::string(TrimBlanks(s.substr(0, k)));
    sep = s[k];
    rest = s.substr(k + 1);
  }
  rest = TrimBlanks(rest);
  // "Key<tab>: value", "Key:,value"
  const bool keyMark = sep == ':' || sep == '=';
  if (!rest.empty() && (keyMark ? kDelimiters.end() != std::find(kDelimiters.begin(), kDelimiters.end(), rest[0])
                                : rest[0] == ':' || rest[0] == '='))
    rest = TrimBlanks(rest.substr(1));
  if (rest.empty()) return std::nullopt;
  if (rest[0] == '"') {
    kv.Value = CellString(rest.substr(0, QuotedEnd(rest, 0)));
  } else if (sep == ':' || sep == '=') {
    size_t e = rest.find_last_not_of(",;\t ");
    kv.Value = std::string(rest.substr(0, e + 1));
  } else {
    kv.Value = std::string(TrimBlanks(rest.substr(0, rest.find(sep))));
  }
  kv.Key = std::string(TrimBlanks(kv.Key));
  if (kv.Key.empty() || kv.Value.empty()) return std::nullopt;
  return kv;
}

// Rank of a sample key in kSampleKeys, or none.
std::optional<size_t> SampleKeyRank(std::string_view key) {
  for (size_t i = 0; i < kSampleKeys.size(); ++i)
    if (EqualsNoCase(key, kSampleKeys[i])) return i;
  return std::nullopt;
}

bool IsSectionLine(std::string_view body) {
  size_t e = body.find_last_not_of(",;\t ");
  return e != std::string_view::npos && body[0] == '[' && body[e] == ']';
}

std::string RowText(size_t row) { return "Row " + std::to_string(row) + ": "; }

// ---- header names and metadata keys

// A header or key as words: lower case, what brackets enclose dropped, "_", ".", "-" and "/"
// taken for blanks, one blank between words.
std::string Words(std::string_view s, bool dropBrackets) {
  std::string out;
  int depth = 0;
  for (char c : s) {
    if (dropBrackets && (c == '(' || c == '[' || c == '{')) {
      ++depth;
      c = ' ';
    } else if (dropBrackets && (c == ')' || c == ']' || c == '}')) {
      depth = std::max(depth - 1, 0);
      c = ' ';
    } else if (depth > 0) {
      continue;
    }
    if (c == '_' || c == '.' || c == '-' || c == '/' || c == ':' || c == '\t') c = ' ';
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += LowerAscii(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

template <size_t N>
bool OneOf(std::string_view s, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

constexpr std::array<std::string_view, 14> kTimeUnitWords = {"min", "mins", "minute", "minutes", "s", "sec", "secs",
                                                             "second", "seconds", "ms", "msec", "h", "hr", "hours"};
constexpr std::array<std::string_view, 10> kTimeNames = {
    "time", "r time", "rt", "retention time", "ret time", "retention", "t", "x", "elution time", "acq time"};
constexpr std::array<std::string_view, 11> kSignalUnits = {"mau", "au", "mv", "uv", "v", "pa", "na", "lsu", "lu",
                                                           "counts", "cps"};
constexpr std::array<std::string_view, 11> kSignalWords = {"signal",  "intensity", "absorbance", "abs",
                                                           "response", "value",     "y",          "channel",
                                                           "voltage",  "fluorescence", "amplitude"};

// The words without a unit word at their end ("time min" -> "time").
std::string WithoutTimeUnit(std::string words) {
  const size_t blank = words.rfind(' ');
  if (blank != std::string::npos && OneOf(std::string_view(words).substr(blank + 1), kTimeUnitWords))
    words.resize(blank);
  return words;
}

// The name pandas gives an unnamed index column when the file is read and written again, or
// none at all.
bool IsIndexHeader(std::string_view header) {
  const std::string w = Words(header, false);
  return w.empty() || w.rfind("unnamed", 0) == 0 || w == "index";
}

enum class TMetaKind : uint8_t { Desc, Date, Unit, Line };

struct TMetaKey {
  std::string_view Key;  // as words (see Words)
  TMetaKind Kind;
};

constexpr TMetaKey kMetaKeys[] = {
    {"sample description", TMetaKind::Desc}, {"sample desc", TMetaKind::Desc},
    {"description", TMetaKind::Desc},        {"sample info", TMetaKind::Desc},
    {"sample information", TMetaKind::Desc}, {"comment", TMetaKind::Desc},
    {"acquisition date", TMetaKind::Date},   {"acquisition date and time", TMetaKind::Date},
    {"acquired date", TMetaKind::Date},      {"date acquired", TMetaKind::Date},
    {"acquired", TMetaKind::Date},           {"injection date", TMetaKind::Date},
    {"injection time", TMetaKind::Date},     {"run date", TMetaKind::Date},
    {"acquisition time", TMetaKind::Date},   {"date", TMetaKind::Date},
    {"detector unit", TMetaKind::Unit},      {"detector units", TMetaKind::Unit},
    {"intensity unit", TMetaKind::Unit},     {"intensity units", TMetaKind::Unit},
    {"signal unit", TMetaKind::Unit},        {"signal units", TMetaKind::Unit},
    {"y unit", TMetaKind::Unit},             {"y units", TMetaKind::Unit},
    {"y axis unit", TMetaKind::Unit},        {"unit", TMetaKind::Unit},
    {"units", TMetaKind::Unit},              {"detector name", TMetaKind::Line},
    {"detector", TMetaKind::Line},           {"channel", TMetaKind::Line},
    {"channel name", TMetaKind::Line},       {"signal name", TMetaKind::Line},
    {"trace", TMetaKind::Line},              {"line name", TMetaKind::Line},
};

std::optional<TMetaKind> MetaKindOf(std::string_view key) {
  const std::string w = Words(key, false);
  for (const TMetaKey& k : kMetaKeys)
    if (k.Key == w) return k.Kind;
  return std::nullopt;
}

// One reading of a text: the lines before the data (metadata, header), then the data rows.
class TDelimitedReader {
 public:
  TDelimitedReader(std::string_view text, const TDelimitedImportParams& params)
      : FText(text),
        FX(ParseColumnChoice(params.XColumn, "X")),
        FY(ParseColumnChoice(params.YColumn, "Y")),
        FUnit(params.XUnit),
        FGivenDelim(params.Delimiter),
        FDelim(params.Delimiter),
        FSkipBad(params.SkipBadRows) {
    if (FGivenDelim != 0 && !DelimiterSupported(FGivenDelim))
      throw EForeignFormat("The delimiter " + DelimiterName(FGivenDelim) + " is not supported");
    FNamed = FX.Kind == TColumnChoice::TKind::Name || FY.Kind == TColumnChoice::TKind::Name;
  }

  TDelimitedImportResult Read() {
    size_t pos = FText.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
    size_t row = 0;
    for (; pos < FText.size(); ) {
      TLine line = LineAt(FText, pos);
      ++row;
      if (PreambleLine(line.Text, row)) {
        StartData(row);
        ReadRows(pos, row - 1);
        if (FResult.Points.empty())
          throw EForeignFormat("No data rows with values in both columns (the data start at row " +
                               std::to_string(row) + ")");
        FResult.Delimiter = FDelim;
        return std::move(FResult);
      }
      pos = line.Next;
    }
    throw NoData();
  }

 private:
  struct TRowRef {
    std::string_view Text;
    size_t Row = 0;
  };

  bool IsCommentStart(char c) const { return c == '#' || (c == ';' && FDelim != ';'); }

  // One line before the data; true when it is the first data row.
  bool PreambleLine(std::string_view line, size_t row) {
    std::string_view body = TrimBlanks(line);
    if (body.empty() || IsCommentStart(body[0])) {
      ++FResult.SkippedLines;
      if (!body.empty()) NoteMetadata(body.substr(1), row);
      if (body.empty()) FCandidates.clear();
      return false;
    }
    if (IsSectionLine(body)) {
      FCandidates.clear();
      return false;
    }
    return FNamed ? NamedPreambleRow(line, row) : UnnamedPreambleRow(line, row);
  }

  // Without names: the first all-numeric row starts the data.
  bool UnnamedPreambleRow(std::string_view line, size_t row) {
    char delim = FDelim != 0 ? FDelim : DetectDelimiter(line);
    if (delim != 0 && Classify(line, delim) && AllNumeric()) {
      FDelim = delim;
      FDataRow = {line, row};
      return true;
    }
    if (!NoteMetadata(line, row)) {
      FHeader = {line, row};
      FCandidates.push_back(FHeader);
    }
    return false;
  }

  // With names: the last row holding the names is the header; the first row after it with
  // numbers where the columns are starts the data.
  bool NamedPreambleRow(std::string_view line, size_t row) {
    if (FHeader.Row != 0) {
      Classify(line, FDelim);
      TResolve r = ResolveColumns();
      if (r == TResolve::Ok && IsNumeric(FCells[FXIndex]) && IsNumeric(FCells[FYIndex])) {
        FDataRow = {line, row};
        return true;
      }
      if (r != TResolve::Ok && AllNumeric()) throw ColumnsMissing(row, r);
    }
    for (char d : kDelimiters) {
      if (FGivenDelim != 0 && d != FGivenDelim) continue;
      if (HoldsNames(line, d)) {
        FDelim = d;
        FHeader = {line, row};
        return false;
      }
    }
    // Remembered for the message when a name is never found.
    char delim = FDelim != 0 ? FDelim : DetectDelimiter(line);
    bool numeric = delim != 0 && Classify(line, delim) && AllNumeric();
    if (numeric) {
      if (FFirstNumericRow == 0) FFirstNumericRow = row;
    } else if (!NoteMetadata(line, row) && FFirstNumericRow == 0) {
      FTextRow = {line, row};
    }
    return false;
  }

  // The delimiter under which the row splits into the most numbers with nothing else in it,
  // then into the most fields; 0 when there is none.
  char DetectDelimiter(std::string_view line) {
    char best = 0;
    std::pair<size_t, size_t> bestCounts{0, 0};
    for (char d : kDelimiters) {
      if (!Classify(line, d) || !AllNumeric()) continue;
      std::pair<size_t, size_t> counts{size_t(std::count_if(FCells.begin(), FCells.end(), IsNumeric)),
                                       FCells.size()};
      if (counts > bestCounts) {
        best = d;
        bestCounts = counts;
      }
    }
    return best;
  }

  // Splits a preamble row into FFields and FCells; always true (for chaining).
  bool Classify(std::string_view line, char delim) {
    FFields.clear();
    FCells.clear();
    TRowScanner scan(line, 0, delim);
    std::string_view f;
    double v = 0;
    while (scan.Next(f)) {
      FFields.push_back(f);
      FCells.push_back(ParseCell(f, DecimalComma(delim), v));
    }
    return true;
  }

  bool AllNumeric() const {
    bool any = false;
    for (TCell c : FCells) {
      if (c == TCell::Text || c == TCell::Damaged) return false;
      any = any || IsNumeric(c);
    }
    return any;
  }

  std::optional<size_t> FindName(const std::vector<std::string_view>& fields, const std::string& name) const {
    for (size_t i = 0; i < fields.size(); ++i)
      if (EqualsNoCase(TrimBlanks(CellString(fields[i])), name)) return i;
    return std::nullopt;
  }

  // Does the row, split at `delim`, hold every named column? Sets their indexes.
  bool HoldsNames(std::string_view line, char delim) {
    Classify(line, delim);
    std::optional<size_t> x, y;
    if (FX.Kind == TColumnChoice::TKind::Name && !(x = FindName(FFields, FX.Name))) return false;
    if (FY.Kind == TColumnChoice::TKind::Name && !(y = FindName(FFields, FY.Name))) return false;
    if (x) FXNamed = *x;
    if (y) FYNamed = *y;
    return true;
  }

  enum class TResolve : uint8_t { Ok, BeyondRow, NoNumberLeft };

  // X and Y indexes for the row in FCells: named and numbered columns are fixed, the others
  // are the first numeric columns left.
  TResolve ResolveColumns() {
    auto fixed = [](const TColumnChoice& s, size_t named) -> std::optional<size_t> {
      if (s.Kind == TColumnChoice::TKind::Name) return named;
      if (s.Kind == TColumnChoice::TKind::Number) return s.Index;
      return std::nullopt;
    };
    std::optional<size_t> x = fixed(FX, FXNamed), y = fixed(FY, FYNamed);
    const size_t n = FCells.size();
    if ((x && *x >= n) || (y && *y >= n)) {
      FMissingColumn = std::max(x.value_or(0), y.value_or(0)) + 1;
      return TResolve::BeyondRow;
    }
    if (!x) {
      for (size_t i = 0; i < n && !x; ++i)
        if (IsNumeric(FCells[i]) && (!y || i != *y) && i != FExcluded) x = i;
      if (!x) return TResolve::NoNumberLeft;
    }
    if (!y) {
      for (size_t i = *x + 1; i < n && !y; ++i)
        if (IsNumeric(FCells[i]) && i != FExcluded) y = i;
      // A time column named after the signal: the first numeric one before it.
      for (size_t i = 0; i < *x && !y; ++i)
        if (IsNumeric(FCells[i]) && i != FExcluded) y = i;
      if (!y) return TResolve::NoNumberLeft;
    }
    FXIndex = *x;
    FYIndex = *y;
    return TResolve::Ok;
  }

  // The failure of a numeric row without the columns asked for.
  EForeignFormat ColumnsMissing(size_t row, TResolve r) const {
    if (r == TResolve::BeyondRow) return TooFewColumns(row, FCells.size(), FMissingColumn);
    return EForeignFormat(RowText(row) + "a single numeric column; a delimited text needs an X and a Y column");
  }

  // Notes the sample name when the line names it; true when it does. Other metadata the line
  // names is noted with its row (a header row is no metadata: see StartData).
  bool NoteMetadata(std::string_view line, size_t row) {
    std::optional<TKeyValue> kv = SplitKeyValue(line);
    if (!kv) return false;
    std::optional<size_t> rank = SampleKeyRank(kv->Key);
    if (!rank) {
      if (std::optional<TMetaKind> kind = MetaKindOf(kv->Key))
        FMeta.push_back({*kind, std::move(kv->Value), row});
      return false;
    }
    if (*rank < FSampleRank) {
      FSampleRank = *rank;
      FResult.SampleName = std::move(kv->Value);
    }
    return true;
  }

  // Without names: the nearest row before the data (after the last section or blank line)
  // that names a time or signal column, else the last text row.
  void ChooseHeaderByContent() {
    for (auto it = FCandidates.rbegin(); it != FCandidates.rend(); ++it) {
      Classify(it->Text, FDelim);
      if (FFields.size() < 2) continue;
      for (std::string_view f : FFields) {
        const std::string name = CellString(f);
        if (IsTimeHeader(name) || IsSignalHeader(name)) {
          FHeader = *it;
          return;
        }
      }
    }
  }

  // Columns left to the default are chosen by their header names: time and signal; an unnamed
  // first column (an index) is never taken.
  void ChooseColumnsByHeader() {
    Classify(FHeader.Text, FDelim);
    std::vector<std::string> names;
    for (std::string_view f : FFields) names.push_back(CellString(f));
    if (names.size() > 1 && IsIndexHeader(names[0])) FExcluded = 0;
    auto pick = [&](auto test, std::optional<size_t> other) -> std::optional<size_t> {
      for (size_t i = 0; i < names.size(); ++i)
        if (i != FExcluded && (!other || i != *other) && test(names[i])) return i;
      return std::nullopt;
    };
    std::optional<size_t> x, y;
    if (FX.Kind == TColumnChoice::TKind::Name) x = FXNamed;
    if (FX.Kind == TColumnChoice::TKind::Number) x = FX.Index;
    if (FY.Kind == TColumnChoice::TKind::Name) y = FYNamed;
    if (FY.Kind == TColumnChoice::TKind::Number) y = FY.Index;
    if (FX.Kind == TColumnChoice::TKind::Default)
      if (std::optional<size_t> t = pick([](const std::string& n) { return IsTimeHeader(n); }, y)) {
        FX.Kind = TColumnChoice::TKind::Number;
        FX.Index = *t;
        x = t;
      }
    if (FY.Kind == TColumnChoice::TKind::Default)
      if (std::optional<size_t> v = pick([](const std::string& n) { return IsSignalHeader(n); }, x)) {
        FY.Kind = TColumnChoice::TKind::Number;
        FY.Index = *v;
      }
  }

  // The first data row is in FDataRow: fixes the columns, headers and the X unit.
  void StartData(size_t row) {
    if (!FNamed) ChooseHeaderByContent();
    if (FHeader.Row != 0 && (FX.Kind == TColumnChoice::TKind::Default || FY.Kind == TColumnChoice::TKind::Default))
      ChooseColumnsByHeader();
    for (TMetaNote& m : FMeta) {
      if (m.Row == FHeader.Row) continue;
      std::string* field = m.Kind == TMetaKind::Desc   ? &FResult.SampleDesc
                           : m.Kind == TMetaKind::Date ? &FResult.DateText
                           : m.Kind == TMetaKind::Unit ? &FResult.DetectorUnit
                                                       : &FResult.LineName;
      if (field->empty()) *field = std::move(m.Value);
    }
    Classify(FDataRow.Text, FDelim);
    if (TResolve r = ResolveColumns(); r != TResolve::Ok) throw ColumnsMissing(row, r);
    if (FHeader.Row != 0) {
      Classify(FHeader.Text, FDelim);
      if (FFields.size() > std::max(FXIndex, FYIndex)) {
        FResult.XHeader = CellString(FFields[FXIndex]);
        FResult.YHeader = CellString(FFields[FYIndex]);
      }
    }
    FSecondsPerX = SecondsPerXUnit(FUnit, FResult.XHeader);
  }

  static EForeignFormat TooFewColumns(size_t row, size_t have, size_t needed) {
    return EForeignFormat(RowText(row) + std::to_string(have) + (have == 1 ? " column" : " columns") +
                          ", column " + std::to_string(needed) + " needed");
  }

  EForeignFormat NoData() {
    if (FNamed && FHeader.Row == 0) {
      for (const TColumnChoice* s : {&FX, &FY}) {
        if (s->Kind != TColumnChoice::TKind::Name) continue;
        std::string what = "Column \"" + s->Name + "\" not found";
        if (FTextRow.Row == 0) return EForeignFormat(what);
        bool found = false;
        for (char d : kDelimiters) {
          if (FGivenDelim != 0 && d != FGivenDelim) continue;
          Classify(FTextRow.Text, d);
          found = found || FindName(FFields, s->Name).has_value();
        }
        if (!found) return EForeignFormat(what + " in the header at row " + std::to_string(FTextRow.Row));
      }
    }
    if (FNamed && FHeader.Row != 0)
      return EForeignFormat("No data rows after the header at row " + std::to_string(FHeader.Row));
    return EForeignFormat("No data rows found");
  }

  // The data rows from `pos` on; `row` is the number of the row before.
  void ReadRows(size_t pos, size_t row) {
    const size_t need = std::max(FXIndex, FYIndex) + 1;
    const bool comma = DecimalComma(FDelim);
    const size_t n = FText.size();
    {
      // Room for as many rows as the first one's length suggests.
      size_t first = std::max<size_t>(LineAt(FText, pos).Next - pos, 4);
      FResult.Points.reserve((n - pos) / first + 16);
    }
    while (pos < n) {
      ++row;
      if (FastRow(pos)) {
        CheckOrder(row);
        continue;
      }
      size_t i = pos;
      while (i < n && IsSpaceOrTab(FText[i])) ++i;
      if (i == n || IsLineEnd(FText[i]) || IsCommentStart(FText[i])) {
        ++FResult.SkippedLines;
        pos = LineAt(FText, i).Next;
        continue;
      }
      // The next section of the file ends the table.
      if (IsSectionLine(TrimBlanks(LineAt(FText, i).Text))) break;
      const std::string_view rowText = LineAt(FText, pos).Text;
      TRowScanner scan(FText, pos, FDelim);
      std::string_view f, xs, ys, first;
      size_t k = 0;
      for (; k < need && scan.Next(f); ++k) {
        if (k == 0) first = f;
        if (k == FXIndex) xs = f;
        if (k == FYIndex) ys = f;
      }
      pos = scan.RowEnd();
      if (k < need) {
        double v;
        TCell c = ParseCell(first, comma, v);
        if (c == TCell::Text || c == TCell::Empty) {
          BadRow(row, rowText);
          continue;
        }
        if (FSkipBad) {
          NoteBadRow(row);
          continue;
        }
        throw TooFewColumns(row, k, need);
      }
      TForeignPoint p;
      TCell cx, cy;
      if (FSecondsPerX == 1) {
        cx = ParseCell(xs, comma, p.X);
      } else {
        double x = 0;
        cx = ParseCell(xs, comma, x);
        p.X = float(x * FSecondsPerX);
        if (cx == TCell::Number && !std::isfinite(p.X)) cx = TCell::NotFinite;
      }
      cy = ParseCell(ys, comma, p.Y);
      if (cx == TCell::Number && cy == TCell::Number) {
        FResult.Points.push_back(p);
        CheckOrder(row);
        continue;
      }
      if (FSkipBad) {
        NoteBadRow(row);
        continue;
      }
      for (auto [c, s] : {std::pair{cx, xs}, std::pair{cy, ys}}) {
        if (c == TCell::Damaged) throw EForeignFormat(RowText(row) + QuoteForMessage(CellText(s)) + " is not a number");
        if (c == TCell::NotFinite)
          throw EForeignFormat(RowText(row) + QuoteForMessage(CellText(s)) + " is not a finite number");
      }
      BadRow(row, rowText);
    }
  }

  // A data row without numbers where the columns are: skipped and counted when asked, else the
  // reading fails naming it.
  void BadRow(size_t row, std::string_view text) {
    if (!FSkipBad) throw EForeignFormat(RowText(row) + QuoteForMessage(TrimBlanks(text)) + " is not a row of numbers");
    NoteBadRow(row);
  }

  void NoteBadRow(size_t row) {
    if (FResult.BadRowNumbers.size() < TDelimitedImportResult::kMaxBadRowNumbers) FResult.BadRowNumbers.push_back(row);
    ++FResult.BadRows;
  }

  // Times never go backwards.
  void CheckOrder(size_t row) const {
    const std::vector<TForeignPoint>& pts = FResult.Points;
    if (pts.size() >= 2 && pts.back().X < pts[pts.size() - 2].X)
      throw EForeignFormat(RowText(row) + "the time goes backwards (" + FormatSeconds(pts.back().X) + " s after " +
                           FormatSeconds(pts[pts.size() - 2].X) + " s)");
  }

  static std::string FormatSeconds(float x) {
    std::array<char, 32> buf;
    auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), x);
    return std::string(buf.data(), ptr);
  }

  // A row of plain numbers where the columns are ("1.5,2.25"): parsed in place, each number's
  // end found by the parse itself, so its bytes are looked at once. Adds the point and moves
  // `pos` to the next row; false, with nothing done, for anything else (blanks, quotes, text,
  // decimal commas, values that are not finite), which the general path handles.
  bool FastRow(size_t& pos) {
    if (FXIndex == FYIndex) return false;
    const char* p = FText.data() + pos;
    const char* const end = FText.data() + FText.size();
    const size_t need = std::max(FXIndex, FYIndex) + 1;
    TForeignPoint point;
    for (size_t k = 0; k < need; ++k) {
      if (k == FXIndex || k == FYIndex) {
        if (p == end || *p == ' ' || *p == '"' || *p == '+' || *p == '\t') return false;
        if (k == FYIndex) {
          p = NumberInPlace(p, end, point.Y);
        } else if (FSecondsPerX == 1) {
          p = NumberInPlace(p, end, point.X);
        } else {
          double x = 0;
          p = NumberInPlace(p, end, x);
          point.X = float(x * FSecondsPerX);
        }
        if (!p || !std::isfinite(point.X) || !std::isfinite(point.Y)) return false;
      } else {
        while (p < end && *p != FDelim && !IsLineEnd(*p)) {
          if (*p == '"') return false;
          ++p;
        }
      }
      const bool last = k + 1 == need;
      if (p < end && *p == FDelim) {
        ++p;
      } else if (!last || (p < end && !IsLineEnd(*p))) {
        return false;
      }
    }
    while (p < end && !IsLineEnd(*p)) ++p;
    pos = SkipLineEnd(FText, size_t(p - FText.data()));
    FResult.Points.push_back(point);
    return true;
  }

  // The number at `p` (its end, or null): from_chars, or, when the delimiter allows decimal
  // commas and the parse stops at one, the cell up to its end with that comma made a point.
  template <class T>
  const char* NumberInPlace(const char* p, const char* end, T& out) const {
    auto r = std::from_chars(p, end, out);
    if (r.ec != std::errc()) return nullptr;
    if (r.ptr == end || *r.ptr != ',' || !DecimalComma(FDelim)) return r.ptr;
    if (r.ptr + 1 == end || !IsDigit(r.ptr[1]) || r.ptr == p || !IsDigit(r.ptr[-1])) return nullptr;
    std::array<char, 64> buf;
    size_t len = 0;
    for (const char* q = p; q < end && *q != FDelim && !IsLineEnd(*q); ++q) {
      if (len == buf.size() || *q == '.' || (*q == ',' && q != r.ptr)) return nullptr;
      buf[len++] = *q == ',' ? '.' : *q;
    }
    auto r2 = std::from_chars(buf.data(), buf.data() + len, out);
    if (r2.ec != std::errc() || r2.ptr != buf.data() + len) return nullptr;
    return p + len;
  }

  std::string_view FText;
  TColumnChoice FX, FY;
  TTimeUnit FUnit;
  char FGivenDelim;  // 0: detect
  char FDelim;       // 0 until detected
  bool FSkipBad;
  bool FNamed = false;
  TDelimitedImportResult FResult;

  // Preamble state
  std::vector<std::string_view> FFields;  // of the row last classified
  std::vector<TCell> FCells;
  TRowRef FHeader;                        // Row 0: none
  TRowRef FDataRow;
  TRowRef FTextRow;                       // named mode: last text row before numbers
  size_t FFirstNumericRow = 0;
  size_t FXNamed = 0, FYNamed = 0;        // header indexes of named columns
  size_t FMissingColumn = 0;              // the column a row lacked (from 1)
  size_t FSampleRank = kSampleKeys.size();
  struct TMetaNote {
    TMetaKind Kind;
    std::string Value;
    size_t Row;
  };
  std::vector<TMetaNote> FMeta;
  std::vector<TRowRef> FCandidates;       // text rows since the last section or blank line
  size_t FExcluded = SIZE_MAX;            // an index column, never X or Y by default

  // Data
  size_t FXIndex = 0, FYIndex = 0;
  double FSecondsPerX = 60;
};

// ---- writing

bool NeedsQuotes(std::string_view s, char delim) {
  if (s.empty()) return false;
  if (IsSpaceOrTab(s.front()) || IsSpaceOrTab(s.back())) return true;
  // A metadata value starting with a separator would lose it.
  if (std::string_view(":,;\t=|").find(s.front()) != std::string_view::npos) return true;
  return s.find(delim) != std::string_view::npos || s.find('"') != std::string_view::npos;
}

void AppendCell(std::string& out, std::string_view s, char delim) {
  std::string clean(s);
  std::replace_if(clean.begin(), clean.end(), IsLineEnd, ' ');
  if (!NeedsQuotes(clean, delim)) {
    out += clean;
    return;
  }
  out += '"';
  for (char c : clean) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

template <class T>
void AppendNumber(std::string& out, T v) {
  std::array<char, 64> buf;
  auto [ptr, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  out.append(buf.data(), ptr);
}

}  // namespace

bool IsTimeHeader(std::string_view header) {
  const std::string w = Words(header, true);
  return OneOf(WithoutTimeUnit(w), kTimeNames) || OneOf(w, kTimeUnitWords);
}

bool IsSignalHeader(std::string_view header) {
  std::string w = Words(header, true);
  if (w.empty()) w = Words(header, false);  // "(mAU)"
  const std::string first = w.substr(0, w.find(' '));
  return OneOf(w, kSignalUnits) || OneOf(first, kSignalWords) || OneOf(first, kSignalUnits);
}

TDelimitedImportResult ReadDelimitedText(std::string_view text, const TDelimitedImportParams& params) {
  return TDelimitedReader(text, params).Read();
}

std::string WriteDelimitedText(const std::vector<TForeignPoint>& points, const TDelimitedExportParams& params) {
  std::vector<float> x, y;
  x.reserve(points.size());
  y.reserve(points.size());
  for (const TForeignPoint& p : points) {
    x.push_back(p.X);
    y.push_back(p.Y);
  }
  return WriteDelimitedColumns(x, {y}, {params.YHeader}, params);
}

std::string WriteDelimitedColumns(const std::vector<float>& xs, const std::vector<std::vector<float>>& ys,
                                  const std::vector<std::string>& headers, const TDelimitedExportParams& params) {
  const char d = params.Delimiter;
  if (!DelimiterSupported(d)) throw EForeignFormat("The delimiter " + DelimiterName(d) + " is not supported");
  const bool seconds = params.XUnit == TTimeUnit::Seconds;
  std::string out;
  out.reserve(xs.size() * ((seconds ? 14 : 22) + 14 * ys.size()) + params.SampleName.size() + 128);
  for (auto [key, value] : {std::pair<std::string_view, const std::string*>{"Sample Name", &params.SampleName},
                             {"Sample Description", &params.SampleDesc},
                             {"Acquisition Date", &params.DateText}}) {
    if (value->empty()) continue;
    out += key;
    out += d;
    AppendCell(out, *value, d);
    out += "\r\n";
  }
  out += seconds ? "Time (s)" : "Time (min)";
  for (size_t c = 0; c < ys.size(); ++c) {
    out += d;
    AppendCell(out, c < headers.size() ? headers[c] : std::string("Signal"), d);
  }
  out += "\r\n";
  for (size_t i = 0; i < xs.size(); ++i) {
    const float x = xs[i];
    bool finite = std::isfinite(x);
    for (const std::vector<float>& y : ys) finite = finite && i < y.size() && std::isfinite(y[i]);
    if (!finite) throw EForeignFormat("Point " + std::to_string(i + 1) + " is not a finite number");
    // Minutes as the double nearest to X/60: multiplied by 60 and rounded to single it gives X.
    if (seconds)
      AppendNumber(out, x);
    else
      AppendNumber(out, double(x) / 60.0);
    for (const std::vector<float>& y : ys) {
      out += d;
      AppendNumber(out, y[i]);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace elx
