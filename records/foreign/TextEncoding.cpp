#include "records/foreign/TextEncoding.h"

#include <iconv.h>

#include <array>
#include <cctype>
#include <vector>

#include "core/NumText.h"

namespace elx {

namespace {

// The length of the UTF-8 sequence at `s[i]`, 0 when it is none.
size_t SequenceLength(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  if (n == 2 && b < 0xC2) return 0;  // overlong
  return n;
}

bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// One open conversion, closed when it goes.
class TIconv {
 public:
  TIconv() : FCd(iconv_open("WINDOWS-1252", "UTF-8")) {}
  ~TIconv() {
    if (Valid()) iconv_close(FCd);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  bool Valid() const { return FCd != reinterpret_cast<iconv_t>(-1); }
  // One character; false when Windows-1252 has no byte for it.
  bool Convert(std::string_view ch, char& out) {
    char* in = const_cast<char*>(ch.data());
    size_t inLeft = ch.size();
    char* o = &out;
    size_t outLeft = 1;
    iconv(FCd, nullptr, nullptr, nullptr, nullptr);
    return iconv(FCd, &in, &inLeft, &o, &outLeft) != size_t(-1) && inLeft == 0 && outLeft == 0;
  }

 private:
  iconv_t FCd;
};

}  // namespace

TForeignText Utf8ToRecordText(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  TForeignText r;
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || !IsUtf8(text)) {
    r.Text = std::string(text);
    return r;
  }
  TIconv conv;
  for (size_t i = 0; i < text.size();) {
    const size_t n = SequenceLength(text, i);
    char c = '?';
    if (n == 1) {
      c = text[i];
    } else if (!conv.Valid() || !conv.Convert(text.substr(i, n), c)) {
      c = '?';
      ++r.Replaced;
    }
    r.Text += c;
    i += n;
  }
  return r;
}

std::string RecordTextToUtf8(std::string_view text) {
  // Windows-1252 0x80..0x9F; 0 where the code page has no character (kept as "?").
  static constexpr char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                         0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    char32_t c = b;
    if (b >= 0x80 && b < 0xA0) c = kHigh[b - 0x80] ? kHigh[b - 0x80] : U'?';
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {

// The numbers and words of a date text, in order.
struct TDateTokens {
  std::vector<std::string> Numbers;
  std::vector<char> SeparatorsAfter;  // the character after each number
  bool Pm = false, Am = false;
};

TDateTokens Tokenize(std::string_view s) {
  TDateTokens t;
  for (size_t i = 0; i < s.size();) {
    if (std::isdigit(static_cast<unsigned char>(s[i]))) {
      size_t e = i;
      while (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
      t.Numbers.emplace_back(s.substr(i, e - i));
      t.SeparatorsAfter.push_back(e < s.size() ? s[e] : '\0');
      i = e;
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(s[i]))) {
      size_t e = i;
      while (e < s.size() && std::isalpha(static_cast<unsigned char>(s[e]))) ++e;
      std::string w(s.substr(i, e - i));
      for (char& c : w) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (w == "PM") t.Pm = true;
      if (w == "AM") t.Am = true;
      i = e;
      continue;
    }
    if (s[i] == '+' && !t.Numbers.empty() && t.Numbers.size() >= 5) break;  // a zone
    ++i;
  }
  return t;
}

int ToInt(const std::string& s) { return s.size() > 4 ? -1 : std::stoi(s); }

}  // namespace

bool ParseDateText(std::string_view text, double& days) {
  TDateTokens t = Tokenize(text);
  if (t.Numbers.empty()) return false;
  // "YYYYMMDD[hhmmss]"
  if (t.Numbers[0].size() == 8 || t.Numbers[0].size() == 14) {
    const std::string& n = t.Numbers[0];
    std::vector<std::string> split = {n.substr(0, 4), n.substr(4, 2), n.substr(6, 2)};
    if (n.size() == 14) split.insert(split.end(), {n.substr(8, 2), n.substr(10, 2), n.substr(12, 2)});
    t.Numbers = split;
    t.SeparatorsAfter.assign(split.size(), '-');
  }
  if (t.Numbers.size() < 3 || t.Numbers.size() > 7) return false;
  for (const std::string& n : t.Numbers)
    if (n.size() > 4) return false;
  int y, m, d;
  const int a = ToInt(t.Numbers[0]), b = ToInt(t.Numbers[1]), c = ToInt(t.Numbers[2]);
  if (t.Numbers[0].size() == 4) {
    y = a, m = b, d = c;
  } else if (t.Numbers[2].size() == 4) {
    y = c;
    if (t.SeparatorsAfter[0] == '/' && a <= 12) {
      m = a, d = b;  // month first
    } else {
      d = a, m = b;
    }
  } else {
    return false;
  }
  int hh = 0, mm = 0, ss = 0;
  if (t.Numbers.size() >= 5) {
    hh = ToInt(t.Numbers[3]);
    mm = ToInt(t.Numbers[4]);
    if (t.Numbers.size() >= 6) ss = ToInt(t.Numbers[5]);
  } else if (t.Numbers.size() == 4) {
    return false;
  }
  if (t.Pm && hh >= 1 && hh < 12) hh += 12;
  if (t.Am && hh == 12) hh = 0;
  if (m < 1 || m > 12 || d < 1 || d > 31 || hh > 23 || mm > 59 || ss > 59 || y < 1601) return false;
  int cy, cm, cd;
  CivilFromDays(DaysFromCivil(y, m, d), cy, cm, cd);
  if (cy != y || cm != m || cd != d) return false;
  days = double(DaysFromCivil(y, m, d)) + (hh * 3600 + mm * 60 + ss) / 86400.0;
  return true;
}

}  // namespace elx
