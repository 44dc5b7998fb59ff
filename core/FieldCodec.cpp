/*
 * Converts field values between a record's raw byte buffer and text. Fixed-width integers, floats
 * and length-prefixed strings are read and written in native byte order at a field's offset.
 * GetText and SetText dispatch on the field descriptor's kind and type. A field with a text slot
 * uses the separate string list instead of the buffer. SetText reports whether the stored bytes or
 * string actually changed.
 */
#include "core/FieldCodec.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/EVXObj.h"
#include "core/NumText.h"
#include "core/VXObjDesc.h"

namespace elx::codec {

// memcpy lets the buffer be read at any offset, with no alignment needed.
template <class T>
static T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
static void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Sign extension depends on the type. With stored byte 0xFF, Int8 reads -1 while UInt8, Char,
// Boolean, Enum and Set8 read 255. Types not listed read 0.
int64_t GetOrd(const uint8_t* p, TVXFieldType t) {
  switch (t) {
    case TVXFieldType::Int8: return Load<int8_t>(p);
    case TVXFieldType::UInt8:
    case TVXFieldType::Char:
    case TVXFieldType::Boolean:
    case TVXFieldType::Enum:
    case TVXFieldType::Set8: return Load<uint8_t>(p);
    case TVXFieldType::Int16: return Load<int16_t>(p);
    case TVXFieldType::UInt16:
    case TVXFieldType::WideChar:
    case TVXFieldType::Set16: return Load<uint16_t>(p);
    case TVXFieldType::Int32: return Load<int32_t>(p);
    case TVXFieldType::UInt32:
    case TVXFieldType::Set32: return Load<uint32_t>(p);
    default: return 0;
  }
}

// Only the width matters here: the value is cut to 8, 16 or 32 bits. So -1 stored as UInt32 holds
// 0xFFFFFFFF, and GetOrd reads it back as 4294967295.
void PutOrd(uint8_t* p, TVXFieldType t, int64_t v) {
  switch (t) {
    case TVXFieldType::Int8:
    case TVXFieldType::UInt8:
    case TVXFieldType::Char:
    case TVXFieldType::Boolean:
    case TVXFieldType::Enum:
    case TVXFieldType::Set8: Store<uint8_t>(p, uint8_t(v)); break;
    case TVXFieldType::Int16:
    case TVXFieldType::UInt16:
    case TVXFieldType::WideChar:
    case TVXFieldType::Set16: Store<uint16_t>(p, uint16_t(v)); break;
    case TVXFieldType::Int32:
    case TVXFieldType::UInt32:
    case TVXFieldType::Set32: Store<uint32_t>(p, uint32_t(v)); break;
    default: break;
  }
}

// Comp is a whole int64. Currency is an int64 count of ten-thousandths, so a stored 12345 reads as
// 1.2345.
double GetFloat(const uint8_t* p, TVXFieldType t) {
  switch (t) {
    case TVXFieldType::Single: return Load<float>(p);
    case TVXFieldType::Double:
    case TVXFieldType::DateTime: return Load<double>(p);
    case TVXFieldType::Extended: {
      long double v = 0;
      std::memcpy(&v, p, 10);
      return double(v);
    }
    case TVXFieldType::Comp: return double(Load<int64_t>(p));
    case TVXFieldType::Currency: return double(Load<int64_t>(p)) / 10000.0;
    default: return 0;
  }
}

// The 9.2e18 bound stays below the int64 limit, so the cast is defined. NaN, infinities and
// anything larger throw EConvertError.
static int64_t RoundToInt64(double v) {
  if (!std::isfinite(v) || std::fabs(v) >= 9.2e18) throw EConvertError("Floating point value out of range");
  return int64_t(std::nearbyint(v));
}

void PutFloat(uint8_t* p, TVXFieldType t, double v) {
  switch (t) {
    case TVXFieldType::Single: Store<float>(p, float(v)); break;
    case TVXFieldType::Double:
    case TVXFieldType::DateTime: Store<double>(p, v); break;
    case TVXFieldType::Extended: {
      long double e = v;
      std::memcpy(p, &e, 10);
      break;
    }
    case TVXFieldType::Comp: Store<int64_t>(p, RoundToInt64(v)); break;
    case TVXFieldType::Currency: Store<int64_t>(p, RoundToInt64(v * 10000.0)); break;
    default: break;
  }
}

// The first byte is the length, clamped to maxLen; the characters follow it.
std::string GetShortStr(const uint8_t* p, int maxLen) {
  int n = p[0];
  if (n > maxLen) n = maxLen;
  return std::string(reinterpret_cast<const char*>(p + 1), size_t(n));
}

// The buffer needs maxLen+1 bytes. All of them are zeroed first, so bytes past the new text are
// always zero.
void PutShortStr(uint8_t* p, int maxLen, std::string_view s) {
  size_t n = s.size() < size_t(maxLen) ? s.size() : size_t(maxLen);
  std::memset(p, 0, size_t(maxLen) + 1);
  p[0] = uint8_t(n);
  std::memcpy(p + 1, s.data(), n);
}

// An enumeration value outside the name list is written as its number. A Char of 0 gives an empty
// text, and WChar and Method fields give none.
std::string OrdToText(const TVXObjFldDesc& f, int64_t v) {
  switch (f.Kind()) {
    case TVXFieldKind::Enumeration: {
      const TVXEnumType* e = f.EnumType();
      if (e && v >= 0 && size_t(v) < e->Values.size()) return std::string(e->Values[size_t(v)]);
      return std::to_string(v);
    }
    case TVXFieldKind::Char: return v ? std::string(1, char(v)) : std::string();
    case TVXFieldKind::WChar:
    case TVXFieldKind::Method: return {};
    default: return std::to_string(v);
  }
}

// An enumeration is matched by its trimmed name first. Without an enum type the text is read as a
// plain integer.
int64_t TextToOrd(const TVXObjFldDesc& f, std::string_view text) {
  switch (f.Kind()) {
    case TVXFieldKind::Enumeration: {
      if (const TVXEnumType* e = f.EnumType()) {
        std::string_view t = Trim(text);
        for (size_t i = 0; i < e->Values.size(); ++i)
          if (e->Values[i] == t) return int64_t(i);
        // A number within the value range is accepted as well.
        int64_t v = 0;
        try {
          v = StrToInt64(t);
        } catch (const EConvertError&) {
          throw EConvertError("'" + std::string(text) + "' is not a valid " + std::string(e->Name) + " value");
        }
        // A value this program has no name for (written by a newer version) is kept as it is.
        if (v < 0 || v > 255)
          throw EConvertError("'" + std::string(text) + "' is not a valid " + std::string(e->Name) + " value");
        return v;
      }
      return StrToInt64(text);
    }
    // Only the first byte of the text is kept; an empty text stores 0.
    case TVXFieldKind::Char: return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
    case TVXFieldKind::WChar:
    case TVXFieldKind::Method: return 0;
    // The text must fit the field type's range. For example, "-1" passes for a UInt32 field, and
    // PutOrd then stores 0xFFFFFFFF.
    default: {
      int64_t v = StrToInt64(text);
      int64_t lo = 0, hi = 0;
      switch (f.Type()) {
        case TVXFieldType::Int8: lo = INT8_MIN; hi = INT8_MAX; break;
        case TVXFieldType::UInt8: case TVXFieldType::Set8: lo = 0; hi = UINT8_MAX; break;
        case TVXFieldType::Int16: lo = INT16_MIN; hi = INT16_MAX; break;
        case TVXFieldType::UInt16: case TVXFieldType::Set16: lo = 0; hi = UINT16_MAX; break;
        case TVXFieldType::Int32: lo = INT32_MIN; hi = INT32_MAX; break;
        // Flag words and sets are written unsigned; a signed text of the same bits is accepted.
        default: lo = INT32_MIN; hi = UINT32_MAX; break;
      }
      if (v < lo || v > hi) throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
      return v;
    }
  }
}

// Comp is written as a whole number, DateTime as a date text, and Single at float precision.
std::string FloatToText(TVXFieldType t, double v) {
  switch (t) {
    case TVXFieldType::Single: return FloatToStr(float(v));
    case TVXFieldType::DateTime: return DateTimeToStr(v);
    case TVXFieldType::Comp: return std::to_string(int64_t(v));
    default: return FloatToStr(v);
  }
}

// Currency: a 64-bit count of ten-thousandths, written exactly.
static std::string CurrencyToText(int64_t c) {
  // The magnitude is taken in unsigned arithmetic, so INT64_MIN is handled as well. For example,
  // -10500 gives "1" plus ".0500" with trailing zeros cut, so "-1.05".
  bool neg = c < 0;
  uint64_t u = neg ? 0 - uint64_t(c) : uint64_t(c);
  std::string s = std::to_string(u / 10000);
  if (uint64_t frac = u % 10000) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%04u", unsigned(frac));
    std::string f(buf);
    while (f.back() == '0') f.pop_back();
    s += f;
  }
  return neg ? "-" + s : s;
}

// The sign is taken from the text, not from w. For "-0.5", w is 0 and f is 5000, giving -5000.
// Commas count as decimal points.
static int64_t CurrencyFromText(std::string_view text) {
  // Plain decimals are read exactly; anything else (an exponent) through a double.
  std::string t(Trim(text));
  for (char& c : t)
    if (c == ',') c = '.';
  size_t dot = t.find('.');
  std::string whole = t.substr(0, dot), frac = dot == std::string::npos ? "" : t.substr(dot + 1);
  bool plain = frac.size() <= 4 && frac.find_first_not_of("0123456789") == std::string::npos &&
               !whole.empty() && whole != "-" && whole != "+";
  // Any EConvertError here is caught: a whole part that cannot be read, or one that is out of
  // range. That text then goes through the double path below, which throws itself if the value is
  // too large.
  if (plain) {
    try {
      bool neg = whole[0] == '-';
      int64_t w = StrToInt64(whole);
      // Pads the fraction to four digits: "5" becomes "5000".
      frac.resize(4, '0');
      int64_t f = StrToInt64(frac);
      // The whole range of a currency is read exactly, its extremes included.
      if (neg ? w < (INT64_MIN + f) / 10000 : w > (INT64_MAX - f) / 10000) throw EConvertError("out of range");
      return w * 10000 + (neg ? -f : f);
    } catch (const EConvertError&) {
    }
  }
  return RoundToInt64(StrToFloat(text) * 10000.0);
}

// A comp holds a whole number: read exactly when the text is an integer.
static int64_t CompFromText(std::string_view text) {
  // "42" is read exactly. "4.2e1" fails as an integer and is read through a double, rounding to
  // 42.
  try {
    return StrToInt64(text);
  } catch (const EConvertError&) {
    return RoundToInt64(StrToFloat(text));
  }
}

// Commas become dots. Empty text and the NaN and infinity words go to StrToFloat. Any other text
// must be consumed entirely by strtold, or it is rejected.
static long double StrToLongDouble(std::string_view text) {
  std::string t(Trim(text));
  for (char& c : t)
    if (c == ',') c = '.';
  if (t.empty() || t == "NAN" || t == "INF" || t == "-INF" || t == "-NAN") return (long double)StrToFloat(t);
  char* end = nullptr;
  long double v = std::strtold(t.c_str(), &end);
  if (end != t.c_str() + t.size()) throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return v;
}

// A field with a text slot reads from `texts`. A field with a negative offset and no slot reads as
// empty.
std::string GetText(const TVXObjFldDesc& f, const std::vector<uint8_t>& buf, const std::vector<std::string>& texts) {
  if (f.TextSlot() >= 0) return texts[size_t(f.TextSlot())];
  if (f.Offset() < 0) return {};
  const uint8_t* p = buf.data() + f.Offset();
  switch (f.Kind()) {
    case TVXFieldKind::ShortString: return GetShortStr(p, f.MaxLen());
    case TVXFieldKind::Float:
      switch (f.Type()) {
        case TVXFieldType::Extended: {
          long double e = 0;
          std::memcpy(&e, p, 10);
          return FloatToStr(e);
        }
        // Comp is written straight from its int64 rather than through a double, so values above
        // 2^53 keep every digit.
        case TVXFieldType::Comp: return std::to_string(Load<int64_t>(p));
        case TVXFieldType::Currency: return CurrencyToText(Load<int64_t>(p));
        default: return FloatToText(f.Type(), GetFloat(p, f.Type()));
      }
    default: return OrdToText(f, GetOrd(p, f.Type()));
  }
}

// Returns true only when the stored value differs afterwards.
bool SetText(const TVXObjFldDesc& f, TVXFieldStore store, std::string_view text) {
  if (f.TextSlot() >= 0) {
    std::string& slot = store.Texts[size_t(f.TextSlot())];
    if (slot == text) return false;
    slot.assign(text);
    return true;
  }
  if (f.Offset() < 0) return false;
  uint8_t* p = store.Buf.data() + f.Offset();
  switch (f.Kind()) {
    case TVXFieldKind::ShortString: {
      // The text is cut to MaxLen before comparing. A longer text whose first MaxLen characters
      // match the stored ones counts as unchanged.
      std::string_view cut = text.substr(0, size_t(f.MaxLen()));
      if (GetShortStr(p, f.MaxLen()) == cut) return false;
      PutShortStr(p, f.MaxLen(), cut);
      return true;
    }
    case TVXFieldKind::Float: {
      // Parsed at the field's own precision, so that every stored value reads back exactly.
      uint8_t value[10] = {};
      const size_t w = size_t(f.Width());
      switch (f.Type()) {
        case TVXFieldType::Extended: {
          long double e = Trim(text).empty() ? 0.0L : StrToLongDouble(text);
          std::memcpy(value, &e, 10);
          break;
        }
        case TVXFieldType::Comp: Store<int64_t>(value, Trim(text).empty() ? 0 : CompFromText(text)); break;
        case TVXFieldType::Currency: Store<int64_t>(value, Trim(text).empty() ? 0 : CurrencyFromText(text)); break;
        default: PutFloat(value, f.Type(), Trim(text).empty() ? 0.0 : StrToFloat(text)); break;
      }
      if (std::memcmp(value, p, w) == 0) return false;
      std::memcpy(p, value, w);
      return true;
    }
    case TVXFieldKind::Method: return false;
    default: {
      // Change is judged on the value read back after narrowing. For example, storing 256 into a
      // UInt8 that holds 0 reads back 0, so it reports no change.
      int64_t v = TextToOrd(f, text);
      int64_t old = GetOrd(p, f.Type());
      PutOrd(p, f.Type(), v);
      return GetOrd(p, f.Type()) != old;
    }
  }
}

}  // namespace elx::codec
