/*
 * Turns Pascal source text into a flat vector of tokens, each stamped with its 1-based line and
 * column, and ends the vector with a default token that has no text. TLexer walks the text once.
 * SkipBlanks consumes whitespace and comments, then the first remaining character decides between
 * identifier or keyword, number, string or symbol scanning. Identifiers keep their original text
 * plus a lower-cased copy, which is checked against the keyword set, so keywords match regardless
 * of case. Every lexical error is thrown as a TCompileError carrying the position where the
 * offending construct began.
 */
#include "platform/pascal/PasLexer.h"

#include <cctype>
#include <charconv>
#include <set>

namespace elx::pas::impl {

namespace {

// Built once on first use. The entries are lower case, so callers must pass lower-cased text.
const std::set<std::string>& Keywords() {
  static const std::set<std::string> words = {
      "and", "array", "begin", "case", "const", "div", "do", "downto", "else", "end", "except",
      "finally", "for", "forward", "function", "if", "implementation", "in", "initialization",
      "interface", "mod", "nil", "not", "of", "on", "or", "procedure", "program", "raise",
      "record", "repeat", "set", "shl", "shr", "then", "to", "try", "type", "unit", "until", "uses",
      "var", "while", "with", "xor", "finalization"};
  return words;
}

class TLexer {
 public:
  explicit TLexer(std::string_view s) : FSrc(s) {}

  std::vector<TToken> Run() {
    std::vector<TToken> out;
    for (;;) {
      SkipBlanks();
      TToken t;
      t.Line = FLine;
      t.Col = Col();
      // The end of the input yields a default token carrying only the end position, and scanning
      // stops there.
      if (FPos >= FSrc.size()) {
        out.push_back(std::move(t));
        return out;
      }
      char c = FSrc[FPos];
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        size_t start = FPos;
        while (FPos < FSrc.size() && (std::isalnum(static_cast<unsigned char>(FSrc[FPos])) || FSrc[FPos] == '_')) ++FPos;
        t.Text = std::string(FSrc.substr(start, FPos - start));
        t.Lower = t.Text;
        for (auto& ch : t.Lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        t.Kind = IsKeyword(t.Lower) ? TTok::Keyword : TTok::Ident;
      } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '$') {
        Number(t);
      } else if (c == '\'' || c == '#') {
        String(t);
      } else {
        Symbol(t);
      }
      out.push_back(std::move(t));
      // More than four million tokens raises a syntax error.
      if (out.size() > 4'000'000) Error("script too long", t.Line, t.Col);
    }
  }

 private:
  std::string_view FSrc;
  size_t FPos = 0;
  int FLine = 1;
  // The offset of the current line's first character, so Col() is 1-based: FPos equal to
  // FLineStart is column 1.
  size_t FLineStart = 0;

  int Col() const { return static_cast<int>(FPos - FLineStart) + 1; }
  [[noreturn]] void Error(const std::string& text, int line, int col) {
    throw TCompileError{TPasError::Syntax, text, line, col, {}, {}};
  }
  // Called while FPos still sits on the '\n', so the next line starts one character past it.
  void NewLine() {
    ++FLine;
    FLineStart = FPos + 1;
  }

  // Skips whitespace, where NUL also counts as blank, then "//" line comments, "{...}" and
  // "(*...*)". Comments do not nest; the first matching closer ends them.
  void SkipBlanks() {
    while (FPos < FSrc.size()) {
      char c = FSrc[FPos];
      if (c == '\n') {
        NewLine();
        ++FPos;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\0') {
        ++FPos;
      } else if (c == '/' && FPos + 1 < FSrc.size() && FSrc[FPos + 1] == '/') {
        while (FPos < FSrc.size() && FSrc[FPos] != '\n') ++FPos;
      } else if (c == '{') {
        Comment("}");
      } else if (c == '(' && FPos + 1 < FSrc.size() && FSrc[FPos + 1] == '*') {
        Comment("*)");
      } else {
        return;
      }
    }
  }

  // The opening position is kept for the error message. The opener's length is taken from the
  // closer's: one character for "{", two for "(*".
  void Comment(std::string_view close) {
    int line = FLine, col = Col();
    FPos += close.size() == 1 ? 1 : 2;
    while (FPos < FSrc.size()) {
      if (FSrc.substr(FPos, close.size()) == close) {
        FPos += close.size();
        return;
      }
      // Newlines inside comments are counted so later tokens get correct lines.
      if (FSrc[FPos] == '\n') NewLine();
      ++FPos;
    }
    Error("unterminated comment", line, col);
  }

  // A "$" number takes at most 16 hex digits, and its bits are kept, so $FFFFFFFFFFFFFFFF becomes
  // -1. A decimal number becomes a float only when '.' is followed by a digit, so "1..5" lexes as
  // 1, "..", 5. An 'e' without following digits is left for the next token.
  void Number(TToken& t) {
    t.Kind = TTok::Int;
    size_t start = FPos;
    if (FSrc[FPos] == '$') {
      ++FPos;
      uint64_t v = 0;
      size_t digits = 0;
      while (FPos < FSrc.size() && std::isxdigit(static_cast<unsigned char>(FSrc[FPos]))) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(FSrc[FPos])));
        v = v * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        if (++digits > 16) throw TCompileError{TPasError::InvalidConstant, "hexadecimal number too large", t.Line, t.Col, {}, {}};
        ++FPos;
      }
      if (digits == 0) Error("hexadecimal digits expected after '$'", t.Line, t.Col);
      t.IntVal = static_cast<int64_t>(v);
      t.Text = std::string(FSrc.substr(start, FPos - start));
      return;
    }
    while (FPos < FSrc.size() && std::isdigit(static_cast<unsigned char>(FSrc[FPos]))) ++FPos;
    bool isFloat = false;
    if (FPos + 1 < FSrc.size() && FSrc[FPos] == '.' && std::isdigit(static_cast<unsigned char>(FSrc[FPos + 1]))) {
      isFloat = true;
      ++FPos;
      while (FPos < FSrc.size() && std::isdigit(static_cast<unsigned char>(FSrc[FPos]))) ++FPos;
    }
    if (FPos < FSrc.size() && (FSrc[FPos] == 'e' || FSrc[FPos] == 'E')) {
      size_t p = FPos + 1;
      if (p < FSrc.size() && (FSrc[p] == '+' || FSrc[p] == '-')) ++p;
      if (p < FSrc.size() && std::isdigit(static_cast<unsigned char>(FSrc[p]))) {
        isFloat = true;
        FPos = p;
        while (FPos < FSrc.size() && std::isdigit(static_cast<unsigned char>(FSrc[FPos]))) ++FPos;
      }
    }
    t.Text = std::string(FSrc.substr(start, FPos - start));
    if (isFloat) {
      t.Kind = TTok::Float;
      auto res = std::from_chars(t.Text.data(), t.Text.data() + t.Text.size(), t.FloatVal);
      // A float that from_chars reports out of range, such as 1e400, is rejected.
      if (res.ec != std::errc()) throw TCompileError{TPasError::InvalidConstant, "number out of range: " + t.Text, t.Line, t.Col, {}, {}};
      return;
    }
    auto res = std::from_chars(t.Text.data(), t.Text.data() + t.Text.size(), t.IntVal);
    // A decimal integer beyond int64, such as 9223372036854775808, is rejected.
    if (res.ec != std::errc()) throw TCompileError{TPasError::InvalidConstant, "number out of range: " + t.Text, t.Line, t.Col, {}, {}};
  }

  // Directly adjacent quoted parts and #codes merge into one token, e.g. 'It''s'#13#10 gives It's
  // followed by CR and LF. A quoted part cannot cross a line break, and a doubled quote stands for
  // one quote.
  void String(TToken& t) {
    t.Kind = TTok::Str;
    while (FPos < FSrc.size() && (FSrc[FPos] == '\'' || FSrc[FPos] == '#')) {
      if (FSrc[FPos] == '\'') {
        int line = FLine, col = Col();
        ++FPos;
        for (;;) {
          if (FPos >= FSrc.size() || FSrc[FPos] == '\n') Error("unterminated string", line, col);
          if (FSrc[FPos] == '\'') {
            if (FPos + 1 < FSrc.size() && FSrc[FPos + 1] == '\'') {
              t.StrVal += '\'';
              FPos += 2;
              continue;
            }
            ++FPos;
            break;
          }
          t.StrVal += FSrc[FPos++];
        }
      } else {
        int col = Col();
        ++FPos;
        int64_t v = 0;
        size_t digits = 0;
        // "#$" takes hex digits. The code is checked after each digit, so anything above 255 is
        // rejected at once.
        bool hex = FPos < FSrc.size() && FSrc[FPos] == '$';
        if (hex) ++FPos;
        while (FPos < FSrc.size() && (hex ? std::isxdigit(static_cast<unsigned char>(FSrc[FPos]))
                                          : std::isdigit(static_cast<unsigned char>(FSrc[FPos])))) {
          char c = static_cast<char>(std::tolower(static_cast<unsigned char>(FSrc[FPos])));
          v = v * (hex ? 16 : 10) + (c <= '9' ? c - '0' : c - 'a' + 10);
          if (v > 255) throw TCompileError{TPasError::InvalidConstant, "character code above 255", FLine, col, {}, {}};
          ++digits;
          ++FPos;
        }
        if (digits == 0) Error("character code expected after '#'", FLine, col);
        t.StrVal += static_cast<char>(v);
      }
    }
  }

  // Two-character operators are tried first, so ":=" is not split into ':' and '='. Any character
  // outside the single-character set is an error, shown as #code when it is not printable.
  void Symbol(TToken& t) {
    t.Kind = TTok::Sym;
    static const char* two[] = {":=", "<=", ">=", "<>", ".."};
    for (const char* s : two) {
      if (FSrc.substr(FPos, 2) == s) {
        t.Text = s;
        FPos += 2;
        return;
      }
    }
    char c = FSrc[FPos];
    if (std::string_view("+-*/=<>()[],;:.^@").find(c) == std::string_view::npos) {
      std::string shown = std::isprint(static_cast<unsigned char>(c)) ? std::string(1, c) : "#" + std::to_string(static_cast<unsigned char>(c));
      Error("illegal character '" + shown + "'", t.Line, t.Col);
    }
    t.Text = std::string(1, c);
    ++FPos;
  }
};

}  // namespace

bool IsKeyword(const std::string& lower) { return Keywords().count(lower) > 0; }

std::vector<TToken> Tokenize(std::string_view source) { return TLexer(source).Run(); }

}  // namespace elx::pas::impl
