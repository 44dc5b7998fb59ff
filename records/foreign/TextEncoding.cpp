/*
 * Converts foreign text between UTF-8 and Windows-1252 record text, and reads the date texts of
 * exports into a day count. Utf8ToRecordText hands the work to the shared text-file rule and
 * reports how many characters were replaced. RecordTextToUtf8 encodes each byte on its own.
 * ParseDateText splits a date into numbers and AM/PM words, picks the field order from digit
 * counts and separators, then checks that the day exists by a round trip through the civil-day
 * functions.
 */
#include "records/foreign/TextEncoding.h"

#include <array>
#include <cctype>
#include <vector>

#include "core/CodePage.h"
#include "core/NumText.h"

namespace elx {

TForeignText Utf8ToRecordText(std::string_view text) {
  // The same rule as for text files taken into record text, the byte order mark included.
  TRecordText converted = TextFileToRecordText(text);
  // The replacement count is the number of entries in the converter's Replaced list.
  return {std::move(converted.Text), converted.Replaced.size()};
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
    // A byte below 0x80, or from 0xA0 on, is the code point of the same value; only bytes
    // 0x80..0x9F go through the table.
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

// A run of digits becomes a number together with the character that follows it. A run of letters
// only sets the AM or PM flag. Every other character is skipped.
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
    // A "+" after at least five numbers starts a zone offset, whose digits must not be counted as
    // date fields.
    if (s[i] == '+' && !t.Numbers.empty() && t.Numbers.size() >= 5) break;  // a zone
    ++i;
  }
  return t;
}

// A run of more than four digits gives -1, so stoi never sees a number too large for an int.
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
  // A seventh number, such as the fraction in "14:02:11.123", is accepted and ignored.
  if (t.Numbers.size() < 3 || t.Numbers.size() > 7) return false;
  for (const std::string& n : t.Numbers)
    if (n.size() > 4) return false;
  int y, m, d;
  const int a = ToInt(t.Numbers[0]), b = ToInt(t.Numbers[1]), c = ToInt(t.Numbers[2]);
  if (t.Numbers[0].size() == 4) {
    y = a, m = b, d = c;
  } else if (t.Numbers[2].size() == 4) {
    y = c;
    // With the year last, "3/15/2024" has "/" after 3 and 3 <= 12, so it is month 3, day 15.
    // "15/03/2024" has 15 > 12, so it is day 15. "15.03.2024" is read day first because of its
    // separator.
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
  // On the 12-hour clock, 2 PM gives 14, 12 AM gives 0, and 12 PM stays 12.
  if (t.Pm && hh >= 1 && hh < 12) hh += 12;
  if (t.Am && hh == 12) hh = 0;
  if (m < 1 || m > 12 || d < 1 || d > 31 || hh > 23 || mm > 59 || ss > 59 || y < 1601) return false;
  int cy, cm, cd;
  // A day past the month's end becomes a later date in the round trip, so "2023-02-30" comes back
  // different and is refused.
  CivilFromDays(DaysFromCivil(y, m, d), cy, cm, cd);
  if (cy != y || cm != m || cd != d) return false;
  // The time of day is the fraction: 14:02:11 adds 50531 / 86400.
  days = double(DaysFromCivil(y, m, d)) + (hh * 3600 + mm * 60 + ss) / 86400.0;
  return true;
}

}  // namespace elx
