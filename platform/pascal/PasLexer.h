#pragma once
// Splits a script text into tokens. Identifiers and keywords are case-insensitive: `Lower`
// holds the lower-case form that the compiler compares.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pascal/PasCore.h"

namespace elx::pas::impl {

enum class TTok : uint8_t { Ident, Keyword, Int, Float, Str, Sym, End };

struct TToken {
  TTok Kind = TTok::End;
  std::string Text;   // identifiers as written; symbols
  std::string Lower;  // identifiers and keywords in lower case
  int64_t IntVal = 0;
  double FloatVal = 0;
  std::string StrVal;  // string literal (a one-byte literal is a Char constant)
  int Line = 0, Col = 0;
};

// Tokens of `source`, ending with one End token. Throws TCompileError on a bad character,
// an unterminated string or comment or a number out of range.
std::vector<TToken> Tokenize(std::string_view source);

bool IsKeyword(const std::string& lower);

}  // namespace elx::pas::impl
