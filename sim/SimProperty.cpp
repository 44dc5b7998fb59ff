/*
 * Reads a type descriptor into a kind, a byte size, a scale and a count of decimals, and keeps a
 * property's value in device units, converting it to and from user units, fixed-decimal text and
 * little-endian bytes. Every numeric write passes through SetRaw, either directly or via SetUser
 * and SetType, so the stored value always fits its type. A program memory instead keeps a byte
 * block whose high-water mark limits what UserText shows. The number helpers here avoid locales:
 * to_chars and from_chars always use '.'.
 */
#include "sim/SimProperty.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace elx::sim {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The number right after the suffix character, as the workstation reads it (digits only).
int SuffixNumber(std::string_view s) {
  // Digits are read up to the first non-digit, so "25x" gives 25 and "" gives 0. The cap of
  // 1000000 keeps long digit runs from overflowing int.
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    n = std::min(n * 10 + (c - '0'), 1000000);
  }
  return n;
}

}  // namespace

TSimTypeInfo ParseTypeDescriptor(std::string_view d) {
  TSimTypeInfo info;
  if (d == "e") {
    info.Kind = TSimValueKind::Command;
    return info;
  }
  if (StartsWith(d, "prgbytes")) {
    info.Kind = TSimValueKind::Program;
    return info;
  }
  if (StartsWith(d, "u2")) {
    info.Kind = TSimValueKind::Word, info.Size = 2;
  } else if (StartsWith(d, "f4")) {
    info.Kind = TSimValueKind::Single, info.Size = 4;
  } else if (StartsWith(d, "s2")) {
    info.Kind = TSimValueKind::Int16, info.Size = 2;
  } else if (StartsWith(d, "s4")) {
    info.Kind = TSimValueKind::Int32, info.Size = 4;
  } else {
    return info;
  }
  const auto slash = d.find('/');
  if (slash != std::string_view::npos && slash + 1 < d.size()) {
    // The check above ensures slash + 2 is at most d.size(), so rest may be empty. For example,
    // "u2/." gives 0 decimals and no scaling.
    const std::string_view rest = d.substr(slash + 2);
    if (d[slash + 1] == '.') {
      info.Decimals = std::min(SuffixNumber(rest), 9);
      // "/.2" gives Decimals 2 and Scale 100. "/.0" leaves Scale 0, meaning no scaling.
      info.Scale = info.Decimals == 0 ? 0 : std::pow(10.0, info.Decimals);
    } else if (d[slash + 1] == '*') {
      info.Scale = SuffixNumber(rest);
      info.Decimals = 2;
    }
  }
  return info;
}

std::string ShortFloatText(float value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string FixedText(double value, int decimals) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  std::string s(buf, r.ptr);
  // Negative values that round to zero, such as -0.004 with 2 decimals, would print as "-0.00";
  // they become "0.00".
  if (s.starts_with('-') && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);  // no "-0.0"
  return s;
}

std::optional<double> ParseNumber(std::string_view text) {
  std::string s(text);
  std::replace(s.begin(), s.end(), ',', '.');
  std::string_view v = s;
  // from_chars rejects a leading '+', so one is removed here. A second one, as in "++1", is
  // refused.
  if (v.starts_with('+')) v.remove_prefix(1);
  if (v.empty() || v.starts_with('+')) return std::nullopt;
  double d = 0;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), d);
  // The whole text must be consumed. "inf" and "nan" parse but are refused as not finite.
  if (r.ec != std::errc() || r.ptr != v.data() + v.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

TSimProperty::TSimProperty(uint16_t id, std::string name, std::string type, bool input, bool output)
    : FId(id), FName(std::move(name)), FType(std::move(type)), FInput(input), FOutput(output),
      FInfo(ParseTypeDescriptor(FType)) {}

void TSimProperty::SetType(std::string type) {
  // The user value is read under the old scale and written back under the new one. For example,
  // raw 1234 with "u2/.2" is 12.34; under "s4/.1" it becomes raw 123.4, which rounds to 123.
  const double user = User();
  FType = std::move(type);
  FInfo = ParseTypeDescriptor(FType);
  // SetRaw leaves FRaw untouched for commands, memories and unknown kinds, so this zero is what
  // such a type ends up with.
  FRaw = 0;
  SetUser(user);
}

void TSimProperty::SetRaw(double raw) {
  if (!std::isfinite(raw)) raw = 0;
  switch (FInfo.Kind) {
    case TSimValueKind::Word:
      FRaw = std::clamp(std::nearbyint(raw), 0.0, 65535.0);
      break;
    case TSimValueKind::Int16:
      FRaw = std::clamp(std::nearbyint(raw), -32768.0, 32767.0);
      break;
    case TSimValueKind::Int32:
      FRaw = std::clamp(std::nearbyint(raw), -2147483648.0, 2147483647.0);
      break;
    case TSimValueKind::Single: {
      const double lim = std::numeric_limits<float>::max();
      // Clamping to float's range before the cast keeps large doubles from becoming infinity. The
      // cast also rounds to single precision.
      FRaw = static_cast<float>(std::clamp(raw, -lim, lim));
      break;
    }
    default:
      break;
  }
}

double TSimProperty::User() const { return FInfo.Scale == 0 ? FRaw : FRaw / FInfo.Scale; }

void TSimProperty::SetUser(double user) { SetRaw(FInfo.Scale == 0 ? user : user * FInfo.Scale); }

std::string TSimProperty::UserText() const {
  static const char* kHex = "0123456789ABCDEF";
  switch (FInfo.Kind) {
    case TSimValueKind::Word:
    case TSimValueKind::Int16:
    case TSimValueKind::Int32:
      if (FInfo.Scale == 0) return FixedText(FRaw, 0);
      return FixedText(User(), FInfo.Decimals);
    case TSimValueKind::Single:
      if (FInfo.Scale == 0) return ShortFloatText(static_cast<float>(FRaw));
      return FixedText(User(), FInfo.Decimals);
    case TSimValueKind::Program: {
      std::string s;
      for (std::size_t i = 0; i < FMemoryUsed; ++i) {
        s += kHex[FMemory[i] >> 4];
        s += kHex[FMemory[i] & 15];
      }
      return s;
    }
    default:
      return {};
  }
}

std::vector<uint8_t> TSimProperty::Bytes() const {
  std::vector<uint8_t> out(FInfo.Size);
  uint32_t bits = 0;
  switch (FInfo.Kind) {
    case TSimValueKind::Word:
      bits = static_cast<uint32_t>(FRaw);
      break;
    case TSimValueKind::Int16:
    case TSimValueKind::Int32:
      // Going through int32_t gives negative values two's-complement bits. For example, Int16 -1
      // gives bits 0xFFFFFFFF, and only the low two bytes, FF FF, are sent.
      bits = static_cast<uint32_t>(static_cast<int32_t>(FRaw));
      break;
    case TSimValueKind::Single: {
      const float f = static_cast<float>(FRaw);
      std::memcpy(&bits, &f, 4);
      break;
    }
    default:
      return out;
  }
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
  return out;
}

void TSimProperty::SetBytes(std::span<const uint8_t> bytes) {
  // Input shorter than Size() is ignored. Bytes beyond Size() are not read.
  if (bytes.size() < FInfo.Size) return;
  uint32_t bits = 0;
  for (std::size_t i = 0; i < FInfo.Size; ++i) bits |= static_cast<uint32_t>(bytes[i]) << (8 * i);
  switch (FInfo.Kind) {
    case TSimValueKind::Word:
      FRaw = static_cast<uint16_t>(bits);
      break;
    case TSimValueKind::Int16:
      // The low 16 bits are sign-extended, so FF FF reads as -1.
      FRaw = static_cast<int16_t>(static_cast<uint16_t>(bits));
      break;
    case TSimValueKind::Int32:
      FRaw = static_cast<int32_t>(bits);
      break;
    case TSimValueKind::Single: {
      float f;
      std::memcpy(&f, &bits, 4);
      // A NaN or infinity from the wire is kept out of the models' arithmetic.
      FRaw = std::isfinite(f) ? f : 0.0;
      break;
    }
    default:
      break;
  }
}

void TSimProperty::SetMemorySize(std::size_t size) {
  FMemory.resize(size);
  FMemoryUsed = std::min(FMemoryUsed, size);
}

bool TSimProperty::WriteMemory(std::size_t offset, std::span<const uint8_t> bytes) {
  // The test is written as a subtraction so that offset + size cannot overflow.
  if (offset > FMemory.size() || bytes.size() > FMemory.size() - offset) return false;
  std::copy(bytes.begin(), bytes.end(), FMemory.begin() + static_cast<std::ptrdiff_t>(offset));
  // FMemoryUsed only grows here. A 4-byte write at offset 10 makes it at least 14.
  FMemoryUsed = std::max(FMemoryUsed, offset + bytes.size());
  return true;
}

void TSimProperty::ClearMemory() {
  std::fill(FMemory.begin(), FMemory.end(), uint8_t{0});
  FMemoryUsed = 0;
}

}  // namespace elx::sim
