/*
 * Reads a layout file's text into a TReportLayout and writes a layout back as text.
 * ParseReportLayout runs a TParser that pulls lines one at a time through Next and ReadLine, which
 * sorts each line into blank, object, end or property. ReadReport, ReadBand and ReadComponent
 * follow the nesting, and TValue converts each property value to the type its key wants. Every
 * fault is thrown as a TFault carrying its line and is caught only in ParseReportLayout, so a
 * layout is returned only when the whole text passed, including the final Validate.
 * WriteReportLayout emits the same syntax, indented two spaces per level, in forms the reader
 * accepts.
 */
#include "platform/report/ReportLayout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace elx::report {

namespace {

// ASCII only: every byte outside A-Z, including UTF-8 bytes, passes unchanged, so SameName
// compares non-ASCII bytes exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

struct TPaper {
  std::string_view name;
  double width, height;
};
// Portrait width and height in millimetres. TPageSetup stores the table's own spelling, so "a4" in
// a file becomes "A4".
constexpr TPaper kPapers[] = {
    {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6},
};

// Matches without case; the pointer is into the static table, or null for an unknown name.
const TPaper* FindPaper(std::string_view name) {
  for (const auto& p : kPapers)
    if (SameName(p.name, name)) return &p;
  return nullptr;
}

// Each enumerator with its spelling in the file; reading (ValueOf), writing (NameOf) and error
// texts (Choices) all use these tables, so the spellings stay in step.
constexpr std::pair<TBandKind, std::string_view> kBandKinds[] = {
    {TBandKind::bkPageHeader, "PageHeader"}, {TBandKind::bkTitle, "Title"},
    {TBandKind::bkColumnHeader, "ColumnHeader"}, {TBandKind::bkDetail, "Detail"},
    {TBandKind::bkSummary, "Summary"}, {TBandKind::bkPageFooter, "PageFooter"},
};
constexpr std::pair<TComponentKind, std::string_view> kComponentKinds[] = {
    {TComponentKind::ckLabel, "TLabel"}, {TComponentKind::ckDataField, "TDataField"},
    {TComponentKind::ckSystemField, "TSystemField"}, {TComponentKind::ckImage, "TImage"},
    {TComponentKind::ckShape, "TShape"},
};
constexpr std::pair<THAlign, std::string_view> kHAligns[] = {
    {THAlign::haLeft, "Left"}, {THAlign::haCenter, "Center"}, {THAlign::haRight, "Right"}};
constexpr std::pair<TVAlign, std::string_view> kVAligns[] = {
    {TVAlign::vaTop, "Top"}, {TVAlign::vaCenter, "Center"}, {TVAlign::vaBottom, "Bottom"}};
constexpr std::pair<TShapeKind, std::string_view> kShapes[] = {
    {TShapeKind::skHLine, "HLine"}, {TShapeKind::skVLine, "VLine"}, {TShapeKind::skRectangle, "Rectangle"}};
constexpr std::pair<TOrientation, std::string_view> kOrientations[] = {
    {TOrientation::orPortrait, "Portrait"}, {TOrientation::orLandscape, "Landscape"}};

// Returns an empty view for a value that is not in the table.
template <class E, std::size_t N>
std::string_view NameOf(const std::pair<E, std::string_view> (&table)[N], E value) {
  for (const auto& [v, n] : table)
    if (v == value) return n;
  return {};
}

// The first entry whose name matches without case; nullopt when none, which TValue::Enum turns
// into a fault listing the choices.
template <class E, std::size_t N>
std::optional<E> ValueOf(const std::pair<E, std::string_view> (&table)[N], std::string_view name) {
  for (const auto& [v, n] : table)
    if (SameName(n, name)) return v;
  return std::nullopt;
}

// For error messages: kHAligns gives "Left, Center, Right".
template <class E, std::size_t N>
std::string Choices(const std::pair<E, std::string_view> (&table)[N]) {
  std::string out;
  for (const auto& [v, n] : table) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

// '\n' is not included because lines are already split at it; '\r' counts as space, so CRLF files
// read like LF files.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// A fault found while reading; carries its line to the top.
struct TFault {
  // 0 when the fault concerns the whole text (size, NUL bytes, margins).
  int line;
  std::string message;
};

// The single throw point of the parser; ParseReportLayout is where it is caught and turned into a
// TLayoutError.
[[noreturn]] void Fail(int line, std::string message) { throw TFault{line, std::move(message)}; }

// One "Key = value" line's value, by the type the key wants.
class TValue {
 public:
  // Holds views into the file text and the key, so it must not outlive the parser's text.
  TValue(std::string_view text, int line, std::string_view key) : text_(text), line_(line), key_(key) {}

  // A quoted text with '' standing for one quote: 'it''s' reads as it's. The length limit counts
  // the text after unescaping.
  std::string String() const {
    if (text_.size() < 2 || text_.front() != '\'' || text_.back() != '\'')
      Fail(line_, std::string(key_) + ": expected a quoted text");
    std::string out;
    for (std::size_t i = 1; i + 1 < text_.size(); ++i) {
      if (text_[i] == '\'') {
        // The check keeps the closing quote from pairing: "'a''" (4 chars) reaches the quote at
        // index 2 with index 3 being the closer, so it fails as unpaired.
        if (i + 2 < text_.size() && text_[i + 1] == '\'') {
          out += '\'';
          ++i;
          continue;
        }
        Fail(line_, std::string(key_) + ": text with an unpaired quote (write '' for a quote)");
      }
      out += text_[i];
    }
    if (out.size() > TLayoutLimits::kMaxStringLength) Fail(line_, std::string(key_) + ": text too long");
    return out;
  }

  // Fixed notation only, the whole text consumed, bounds inclusive: "12.5" passes, "1e3" fails
  // because parsing stops at 'e', and "-3" parses but fails the range when low is 0.
  double Number(double low, double high) const {
    double v = 0;
    const char* first = text_.data();
    const char* last = first + text_.size();
    // from_chars does not accept a leading '+', so it is skipped here; a lone "+" then leaves
    // nothing and fails.
    if (first != last && *first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::fixed);
    if (ec != std::errc() || ptr != last || first == last || !std::isfinite(v))
      Fail(line_, std::string(key_) + ": expected a number, found \"" + std::string(text_) + "\"");
    if (v < low || v > high)
      Fail(line_, std::string(key_) + ": " + std::string(text_) + " is out of range");
    return v;
  }

  template <class E, std::size_t N>
  E Enum(const std::pair<E, std::string_view> (&table)[N]) const {
    // Fail never returns, so no value is needed after it.
    if (auto v = ValueOf(table, text_)) return *v;
    Fail(line_, std::string(key_) + ": \"" + std::string(text_) + "\" is not one of " + Choices(table));
  }

  bool Bool() const {
    if (SameName(text_, "True")) return true;
    if (SameName(text_, "False")) return false;
    Fail(line_, std::string(key_) + ": expected True or False");
  }

  // Exactly '#' and six hex digits, e.g. "#FF8000" gives 0xFF8000. With noneAllowed false the
  // result always holds a value, which ReadComponent relies on for Color.
  std::optional<TColor> Color(bool noneAllowed) const {
    if (noneAllowed && SameName(text_, "None")) return std::nullopt;
    if (text_.size() == 7 && text_[0] == '#') {
      unsigned v = 0;
      auto [ptr, ec] = std::from_chars(text_.data() + 1, text_.data() + 7, v, 16);
      if (ec == std::errc() && ptr == text_.data() + 7) return v;
    }
    Fail(line_, std::string(key_) + ": expected a colour #RRGGBB" + (noneAllowed ? " or None" : ""));
  }

  // "[Bold, Italic]": a set of names, each checked by `accept`.
  std::vector<std::string> Set() const {
    // Elements are split at commas and trimmed. "[]" yields an empty list, but "[,A]" fails at its
    // first element and "[A,]" fails after the comma.
    if (text_.size() < 2 || text_.front() != '[' || text_.back() != ']')
      Fail(line_, std::string(key_) + ": expected a set [A, B]");
    std::vector<std::string> out;
    std::string_view inner = Trim(text_.substr(1, text_.size() - 2));
    while (!inner.empty()) {
      std::size_t comma = inner.find(',');
      std::string_view item = Trim(inner.substr(0, comma));
      if (item.empty()) Fail(line_, std::string(key_) + ": empty set element");
      out.emplace_back(item);
      if (comma == std::string_view::npos) break;
      inner = Trim(inner.substr(comma + 1));
      if (inner.empty()) Fail(line_, std::string(key_) + ": empty set element");
    }
    return out;
  }

 private:
  std::string_view text_;
  int line_;
  std::string_view key_;
};

// What a line says.
struct TLine {
  // lkBlank also marks the end of the text when returned by Next.
  enum { lkBlank, lkObject, lkEnd, lkProperty } kind = lkBlank;
  std::string_view name, type;  // object
  std::string_view key, value;  // property
};

// Length and control characters are checked on the raw line before trimming. Blank and "//" lines
// are lkBlank. "object" and "end" must be lower case, unlike keys, which are compared without case
// later.
TLine ReadLine(std::string_view raw, int line) {
  if (raw.size() > TLayoutLimits::kMaxLineLength) Fail(line, "line too long");
  for (char c : raw)
    if ((unsigned char)c < 0x20 && c != '\t' && c != '\r') Fail(line, "control character in the text");
  std::string_view s = Trim(raw);
  TLine out;
  if (s.empty() || s.starts_with("//")) return out;
  // Takes the longest run of name characters and dots, so "Font.Style" is one word, then trims
  // what follows, which allows spaces around ':' and '='.
  auto word = [&](std::string_view& rest) {
    std::size_t n = 0;
    while (n < rest.size() && (IsNameChar(rest[n]) || rest[n] == '.')) ++n;
    std::string_view w = rest.substr(0, n);
    rest = Trim(rest.substr(n));
    return w;
  };
  std::string_view rest = s;
  std::string_view first = word(rest);
  if (first.empty()) Fail(line, "expected \"object\", \"end\" or a property");
  // "end" with more text after it falls through and fails for want of '='.
  if (first == "end" && rest.empty()) {
    out.kind = TLine::lkEnd;
    return out;
  }
  if (first == "object") {
    out.kind = TLine::lkObject;
    out.name = word(rest);
    // An object name must start with a letter or underscore and hold no dot; the kind after ':'
    // must be the rest of the line.
    if (out.name.empty() || !IsNameStart(out.name[0]) || out.name.find('.') != std::string_view::npos)
      Fail(line, "object: expected a name");
    if (out.name.size() > TLayoutLimits::kMaxNameLength) Fail(line, "object: name too long");
    if (rest.empty() || rest[0] != ':') Fail(line, "object " + std::string(out.name) + ": expected \": TKind\"");
    rest = Trim(rest.substr(1));
    out.type = word(rest);
    if (out.type.empty() || !rest.empty()) Fail(line, "object " + std::string(out.name) + ": expected \": TKind\"");
    return out;
  }
  // The value is everything after '=', trimmed; whether the key is known is decided by the caller.
  if (rest.empty() || rest[0] != '=') Fail(line, "expected \"Property = value\" after \"" + std::string(first) + "\"");
  out.kind = TLine::lkProperty;
  out.key = first;
  out.value = Trim(rest.substr(1));
  if (out.value.empty()) Fail(line, std::string(first) + ": missing value");
  return out;
}

class TParser {
 public:
  // Keeps a view: the text must outlive Run.
  explicit TParser(std::string_view text) : text_(text) {}

  TReportLayout Run() {
    if (text_.size() > TLayoutLimits::kMaxFileBytes) Fail(0, "layout file too large");
    if (text_.find('\0') != std::string_view::npos) Fail(0, "not a text file");
    if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
    TLine l = Next();
    if (l.kind == TLine::lkBlank) Fail(line_, "empty layout: expected \"object Name: TReport\"");
    if (l.kind != TLine::lkObject || !SameName(l.type, "TReport"))
      Fail(line_, "expected \"object Name: TReport\"");
    TReportLayout layout;
    layout.name = std::string(l.name);
    Claim(l.name);
    ReadReport(layout);
    if (Next().kind != TLine::lkBlank) Fail(line_, "text after the end of the report");
    Validate(layout);
    return layout;
  }

 private:
  // The next non-blank line; blank with line_ past the end at the end of the text.
  TLine Next() {
    // pos_ one past the end marks exhaustion, so later calls keep returning blank. line_ counts
    // every physical line, blanks included, so messages name real file lines; after the end it
    // stays at the last line read.
    while (pos_ <= text_.size()) {
      if (pos_ == text_.size()) {
        pos_ = text_.size() + 1;
        break;
      }
      std::size_t nl = text_.find('\n', pos_);
      std::string_view raw = text_.substr(pos_, nl == std::string_view::npos ? std::string_view::npos : nl - pos_);
      pos_ = nl == std::string_view::npos ? text_.size() + 1 : nl + 1;
      ++line_;
      TLine l = ReadLine(raw, line_);
      if (l.kind != TLine::lkBlank) return l;
    }
    return TLine{};
  }

  // Names are unique across the report, its bands and components, compared without case, because
  // lookups by name ignore case.
  void Claim(std::string_view name) {
    if (!names_.insert(LowerText(name)).second) Fail(line_, "duplicate name \"" + std::string(name) + "\"");
  }

  // Each property once per object.
  void Once(std::set<std::string>& seen, std::string_view key) {
    // Keys are lower-cased, so "Height" then "height" in one object counts as set twice.
    if (!seen.insert(LowerText(key)).second) Fail(line_, std::string(key) + ": set twice");
  }

  [[noreturn]] void Unknown(std::string_view key, std::string_view what) {
    Fail(line_, "unknown property \"" + std::string(key) + "\" of " + std::string(what));
  }

  [[noreturn]] void Unterminated(std::string_view what) {
    Fail(line_, "missing \"end\" of " + std::string(what));
  }

  // Properties may come before, between or after bands. The duplicate-kind check runs after the
  // band's body, because Kind is only known then.
  void ReadReport(TReportLayout& layout) {
    std::set<std::string> seen;
    for (;;) {
      TLine l = Next();
      if (l.kind == TLine::lkBlank) Unterminated(layout.name);
      if (l.kind == TLine::lkEnd) return;
      if (l.kind == TLine::lkObject) {
        if (!SameName(l.type, "TBand"))
          Fail(line_, "object " + std::string(l.name) + ": a report holds only TBand objects");
        Claim(l.name);
        TBand band;
        band.name = std::string(l.name);
        // Saved before ReadBand moves line_ to the band's end; errors about the band as a whole
        // point at its opening line.
        int bandLine = line_;
        ReadBand(band, bandLine);
        for (const auto& other : layout.bands)
          if (other.kind == band.kind)
            Fail(bandLine, "band " + band.name + ": a second band of kind " + std::string(BandKindName(band.kind)));
        // Kept parallel to layout.bands, index for index, for Validate's messages.
        bandLines_.push_back(bandLine);
        layout.bands.push_back(std::move(band));
        continue;
      }
      Once(seen, l.key);
      TValue v(l.value, line_, l.key);
      TPageSetup& p = layout.page;
      constexpr double kMax = TLayoutLimits::kMaxMillimetres;
      if (SameName(l.key, "Title")) layout.title = v.String();
      else if (SameName(l.key, "PageSize")) {
        // The paper name is taken unquoted, unlike Title.
        std::string_view name = l.value;
        const TPaper* paper = FindPaper(name);
        if (!paper) Fail(line_, "PageSize: unknown paper \"" + std::string(name) + "\" (A3, A4, A5, Letter, Legal)");
        p.size = std::string(paper->name);
      } else if (SameName(l.key, "Orientation")) p.orientation = v.Enum(kOrientations);
      else if (SameName(l.key, "MarginLeft")) p.marginLeft = v.Number(0, kMax);
      else if (SameName(l.key, "MarginTop")) p.marginTop = v.Number(0, kMax);
      else if (SameName(l.key, "MarginRight")) p.marginRight = v.Number(0, kMax);
      else if (SameName(l.key, "MarginBottom")) p.marginBottom = v.Number(0, kMax);
      else Unknown(l.key, layout.name);
    }
  }

  // Kind and Height are required and checked after "end", reported at the band's opening line;
  // components keep file order.
  void ReadBand(TBand& band, int bandLine) {
    std::set<std::string> seen;
    for (;;) {
      TLine l = Next();
      if (l.kind == TLine::lkBlank) Unterminated(band.name);
      if (l.kind == TLine::lkEnd) break;
      if (l.kind == TLine::lkObject) {
        auto kind = ValueOf(kComponentKinds, l.type);
        if (!kind)
          Fail(line_, "object " + std::string(l.name) + ": unknown kind \"" + std::string(l.type) + "\" (" +
                          Choices(kComponentKinds) + ")");
        // Checked before reading, so the 500th component is accepted and the 501st refused.
        if (band.components.size() >= TLayoutLimits::kMaxComponentsPerBand)
          Fail(line_, "band " + band.name + ": too many components");
        Claim(l.name);
        TComponent c;
        c.name = std::string(l.name);
        c.kind = *kind;
        ReadComponent(c);
        band.components.push_back(std::move(c));
        continue;
      }
      Once(seen, l.key);
      TValue v(l.value, line_, l.key);
      if (SameName(l.key, "Kind")) band.kind = v.Enum(kBandKinds);
      else if (SameName(l.key, "Height")) band.height = v.Number(0, TLayoutLimits::kMaxMillimetres);
      else if (SameName(l.key, "Fill")) band.fill = v.Color(true);
      else Unknown(l.key, band.name);
    }
    if (!seen.contains("kind")) Fail(bandLine, "band " + band.name + ": Kind missing");
    if (!seen.contains("height")) Fail(bandLine, "band " + band.name + ": Height missing");
  }

  // Fonts and alignment belong to the components that print text.
  void TextOnly(const TComponent& c, std::string_view key) {
    // Font and alignment keys on an image or shape are reported as unknown, just like misspelled
    // keys.
    if (c.kind != TComponentKind::ckLabel && c.kind != TComponentKind::ckDataField &&
        c.kind != TComponentKind::ckSystemField)
      Unknown(key, c.name);
  }

  // No property is required: anything unset keeps TComponent's defaults. Position, size and
  // colours apply to every kind; the other keys depend on the kind.
  void ReadComponent(TComponent& c) {
    std::set<std::string> seen;
    constexpr double kMax = TLayoutLimits::kMaxMillimetres;
    for (;;) {
      TLine l = Next();
      if (l.kind == TLine::lkBlank) Unterminated(c.name);
      if (l.kind == TLine::lkEnd) return;
      if (l.kind == TLine::lkObject) Fail(line_, "object " + std::string(l.name) + ": components hold no objects");
      Once(seen, l.key);
      TValue v(l.value, line_, l.key);
      const std::string_view k = l.key;
      // A key valid for other kinds is reported as unknown for this one.
      auto only = [&](std::initializer_list<TComponentKind> kinds) {
        if (std::find(kinds.begin(), kinds.end(), c.kind) == kinds.end()) Unknown(k, c.name);
      };
      if (SameName(k, "Left")) c.left = v.Number(0, kMax);
      else if (SameName(k, "Top")) c.top = v.Number(0, kMax);
      else if (SameName(k, "Width")) c.width = v.Number(0, kMax);
      else if (SameName(k, "Height")) c.height = v.Number(0, kMax);
      else if (SameName(k, "Color")) c.color = *v.Color(false);
      else if (SameName(k, "Fill")) c.fill = v.Color(true);
      else if (SameName(k, "Font.Name")) {
        TextOnly(c, k);
        c.font.name = v.String();
        if (c.font.name.empty() || c.font.name.size() > TLayoutLimits::kMaxNameLength)
          Fail(line_, "Font.Name: empty or too long");
      } else if (SameName(k, "Font.Size")) {
        TextOnly(c, k);
        // Number's bounds are inclusive, so 0 is refused separately.
        c.font.size = v.Number(0, TLayoutLimits::kMaxFontSize);
        if (c.font.size <= 0) Fail(line_, "Font.Size: must be above 0");
      } else if (SameName(k, "Font.Style")) {
        TextOnly(c, k);
        // The set replaces the style: "[]" clears both flags, and a repeated name changes nothing.
        c.font.bold = c.font.italic = false;
        for (const auto& s : v.Set()) {
          if (SameName(s, "Bold")) c.font.bold = true;
          else if (SameName(s, "Italic")) c.font.italic = true;
          else Fail(line_, "Font.Style: \"" + s + "\" is not one of Bold, Italic");
        }
      } else if (SameName(k, "Alignment")) {
        TextOnly(c, k);
        c.align = v.Enum(kHAligns);
      } else if (SameName(k, "Layout")) {
        TextOnly(c, k);
        c.valign = v.Enum(kVAligns);
      } else if (SameName(k, "Caption")) {
        only({TComponentKind::ckLabel, TComponentKind::ckSystemField});
        c.caption = v.String();
      } else if (SameName(k, "Field")) {
        only({TComponentKind::ckDataField});
        c.field = v.String();
      } else if (SameName(k, "Picture")) {
        only({TComponentKind::ckImage});
        c.picture = v.String();
      } else if (SameName(k, "KeepAspect")) {
        only({TComponentKind::ckImage});
        c.keepAspect = v.Bool();
      } else if (SameName(k, "Shape")) {
        only({TComponentKind::ckShape});
        c.shape = v.Enum(kShapes);
      } else if (SameName(k, "PenWidth")) {
        only({TComponentKind::ckShape});
        c.penWidth = v.Number(0, 50);
      } else {
        Unknown(k, c.name);
      }
    }
  }

  // What only the whole layout shows: the page leaves room, every band fits on a page.
  void Validate(const TReportLayout& layout) {
    // Content height is paper height minus the top and bottom margins. Page header and footer take
    // their height from every page, so other bands get what remains; the detail band also loses
    // the column header repeated above it. A4 portrait: 297 - 12 - 12 = 273; with a 20 mm header
    // and a 10 mm footer a title may be 243 mm, and with an 8 mm column header a detail band 235
    // mm.
    const TPageSetup& p = layout.page;
    double contentHeight = p.PaperHeight() - p.marginTop - p.marginBottom;
    if (p.ContentWidth() <= 0 || contentHeight <= 0) Fail(0, "the margins leave no room on the page");
    double fixed = 0;
    for (const auto& b : layout.bands)
      if (b.kind == TBandKind::bkPageHeader || b.kind == TBandKind::bkPageFooter) fixed += b.height;
    for (std::size_t i = 0; i < layout.bands.size(); ++i) {
      const TBand& b = layout.bands[i];
      bool pageBand = b.kind == TBandKind::bkPageHeader || b.kind == TBandKind::bkPageFooter;
      double room = pageBand ? contentHeight : contentHeight - fixed;
      if (b.kind == TBandKind::bkDetail)
        if (const TBand* h = layout.FindBand(TBandKind::bkColumnHeader)) room -= h->height;
      // The small tolerance keeps a band that exactly fills the room from failing on rounding; the
      // message rounds the height up to whole millimetres.
      if (b.height > room + 1e-9)
        Fail(bandLines_[i], "band " + b.name + ": " + std::to_string(int(std::ceil(b.height))) +
                                 " mm high does not fit on a page");
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 0;
  std::set<std::string> names_;
  std::vector<int> bandLines_;
};

// Fixed notation without a precision gives the shortest text that reads back to the same double,
// in the form TValue::Number accepts.
void AppendNumber(std::string& out, double v) {
  char buf[64];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  out.append(buf, ptr);
}

// Doubles each quote, the reverse of TValue::String: it's becomes 'it''s'.
void AppendQuoted(std::string& out, std::string_view s) {
  out += '\'';
  for (char c : s) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

// nullopt is written as None; otherwise '#' and six upper-case hex digits from the top nibble
// down, so 0xFF8000 becomes #FF8000. Only the low 24 bits are written.
void AppendColor(std::string& out, std::optional<TColor> c) {
  if (!c) {
    out += "None";
    return;
  }
  static const char* digits = "0123456789ABCDEF";
  out += '#';
  for (int shift = 20; shift >= 0; shift -= 4) out += digits[(*c >> shift) & 0xF];
}

}  // namespace

// An image shows its picture, the other kinds their field; an empty one falls back to the
// component's name. The reference is to a member of this component.
const std::string& TComponent::Source() const {
  const std::string& s = kind == TComponentKind::ckImage ? picture : field;
  return s.empty() ? name : s;
}

// An unknown size falls back to A4; landscape swaps the sides, so A4 landscape is 297 wide and 210
// high.
double TPageSetup::PaperWidth() const {
  const TPaper* p = FindPaper(size);
  if (!p) p = FindPaper("A4");
  return orientation == TOrientation::orPortrait ? p->width : p->height;
}

double TPageSetup::PaperHeight() const {
  const TPaper* p = FindPaper(size);
  if (!p) p = FindPaper("A4");
  return orientation == TOrientation::orPortrait ? p->height : p->width;
}

// The first band of that kind; a parsed layout holds at most one of each.
const TBand* TReportLayout::FindBand(TBandKind kind) const {
  for (const auto& b : bands)
    if (b.kind == kind) return &b;
  return nullptr;
}

// Bands in order, then their components; the first match wins, and in a parsed layout names are
// unique.
const TComponent* TReportLayout::FindComponent(std::string_view name) const {
  for (const auto& b : bands)
    for (const auto& c : b.components)
      if (SameName(c.name, name)) return &c;
  return nullptr;
}

// Reuses the const search; the cast is sound because *this is not const here.
TComponent* TReportLayout::FindComponent(std::string_view name) {
  return const_cast<TComponent*>(std::as_const(*this).FindComponent(name));
}

std::string TLayoutError::Text() const {
  return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

bool SameName(std::string_view a, std::string_view b) {
  // Sizes are compared first, then each byte after ASCII case folding.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view BandKindName(TBandKind kind) { return NameOf(kBandKinds, kind); }

TLayoutResult ParseReportLayout(std::string_view text) {
  TLayoutResult result;
  try {
    result.layout = TParser(text).Run();
  } catch (const TFault& f) {
    result.error = {f.line, f.message};
  }
  return result;
}

// Margins, positions, sizes and colours are always written, even at defaults; Title and the Fills
// only when set. Text properties are written only for text kinds and Picture, Shape and the like
// only for their kinds, so the output meets ReadComponent's kind checks.
std::string WriteReportLayout(const TReportLayout& layout) {
  std::string out;
  // Appends two spaces per depth, the key and " = ", and returns the buffer so the value can be
  // appended in the same expression.
  auto prop = [&](int depth, std::string_view key) -> std::string& {
    out.append(std::size_t(depth) * 2, ' ');
    out += key;
    out += " = ";
    return out;
  };
  out += "object " + layout.name + ": TReport\n";
  // The comma operator appends the newline after the value.
  if (!layout.title.empty()) AppendQuoted(prop(1, "Title"), layout.title), out += '\n';
  prop(1, "PageSize") += layout.page.size + "\n";
  prop(1, "Orientation") += std::string(NameOf(kOrientations, layout.page.orientation)) + "\n";
  AppendNumber(prop(1, "MarginLeft"), layout.page.marginLeft), out += '\n';
  AppendNumber(prop(1, "MarginTop"), layout.page.marginTop), out += '\n';
  AppendNumber(prop(1, "MarginRight"), layout.page.marginRight), out += '\n';
  AppendNumber(prop(1, "MarginBottom"), layout.page.marginBottom), out += '\n';
  for (const auto& b : layout.bands) {
    out += "  object " + b.name + ": TBand\n";
    prop(2, "Kind") += std::string(BandKindName(b.kind)) + "\n";
    AppendNumber(prop(2, "Height"), b.height), out += '\n';
    if (b.fill) AppendColor(prop(2, "Fill"), b.fill), out += '\n';
    for (const auto& c : b.components) {
      out += "    object " + c.name + ": " + std::string(NameOf(kComponentKinds, c.kind)) + "\n";
      AppendNumber(prop(3, "Left"), c.left), out += '\n';
      AppendNumber(prop(3, "Top"), c.top), out += '\n';
      AppendNumber(prop(3, "Width"), c.width), out += '\n';
      AppendNumber(prop(3, "Height"), c.height), out += '\n';
      bool text = c.kind == TComponentKind::ckLabel || c.kind == TComponentKind::ckDataField ||
                  c.kind == TComponentKind::ckSystemField;
      // An empty caption is written as '', which String reads back as an empty text.
      if (c.kind == TComponentKind::ckLabel || c.kind == TComponentKind::ckSystemField)
        AppendQuoted(prop(3, "Caption"), c.caption), out += '\n';
      if (c.kind == TComponentKind::ckDataField && !c.field.empty()) AppendQuoted(prop(3, "Field"), c.field), out += '\n';
      if (c.kind == TComponentKind::ckImage) {
        if (!c.picture.empty()) AppendQuoted(prop(3, "Picture"), c.picture), out += '\n';
        prop(3, "KeepAspect") += c.keepAspect ? "True\n" : "False\n";
      }
      if (c.kind == TComponentKind::ckShape) {
        prop(3, "Shape") += std::string(NameOf(kShapes, c.shape)) + "\n";
        AppendNumber(prop(3, "PenWidth"), c.penWidth), out += '\n';
      }
      if (text) {
        AppendQuoted(prop(3, "Font.Name"), c.font.name), out += '\n';
        AppendNumber(prop(3, "Font.Size"), c.font.size), out += '\n';
        // With neither flag the style is "[]", which Set reads as an empty list.
        std::string style = "[";
        if (c.font.bold) style += "Bold";
        if (c.font.italic) style += c.font.bold ? ", Italic" : "Italic";
        prop(3, "Font.Style") += style + "]\n";
        prop(3, "Alignment") += std::string(NameOf(kHAligns, c.align)) + "\n";
        prop(3, "Layout") += std::string(NameOf(kVAligns, c.valign)) + "\n";
      }
      // Color always holds a value, so "None" never appears here, as ReadComponent requires.
      AppendColor(prop(3, "Color"), c.color), out += '\n';
      if (c.fill) AppendColor(prop(3, "Fill"), c.fill), out += '\n';
      out += "    end\n";
    }
    out += "  end\n";
  }
  out += "end\n";
  return out;
}

}  // namespace elx::report
