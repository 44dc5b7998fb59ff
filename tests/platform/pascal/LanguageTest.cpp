// Scripts and the lines they write: the language, its conversions and the run-time library.
#include <gtest/gtest.h>

#include "tests/platform/pascal/PascalTestUtil.h"

namespace elx::pas::test {
namespace {

// One script together with the exact text its Writeln calls must produce.
struct TOutputCase {
  const char* Name;
  const char* Source;
  const char* Output;
};

// Each row runs in a fresh runner, so no globals or output carry from one row to the next.
// SCOPED_TRACE puts the row's name into any failure message.
void RunTable(const std::vector<TOutputCase>& table) {
  for (const auto& c : table) {
    SCOPED_TRACE(c.Name);
    TScriptRunner r;
    auto res = r.Run(c.Source);
    EXPECT_TRUE(res.Ran) << Describe(res.Error);
    EXPECT_EQ(res.Output, c.Output);
  }
}

// The var-section row gives i = 2, b = True and d = 2 / 4 = 0.5, printing "x20.5". In the while
// row the even values 0..8 add 20 and the five odd ones subtract 5, giving 15.
TEST(PascalLanguage, BasicsOfTheSlice) {
  // An empty for range never assigns i, which keeps its starting value 0. Assigning to the
  // function name sets its result like Result does. Swap exchanges x and y and App runs twice,
  // giving "21a!!". Fib(20) = 6765.
  RunTable({
      {"program with var section", "program P; var i: Integer; s: string; b: Boolean; d: Double;\n"
                                    "begin i := 2; s := 'x'; b := i > 1; d := i / 4;\n"
                                    "if b then Writeln(s + IntToStr(i) + FloatToStr(d)); end.",
       "x20.5\n"},
      {"text without header", "begin Writeln('hi') end.", "hi\n"},
      {"while and if else", "var i, n: Integer; begin i := 0; n := 0; while i < 10 do begin if i mod 2 = 0 then n := n + i else n := n - 1; i := i + 1; end; Writeln(IntToStr(n)); end.",
       "15\n"},
      {"for downto", "var i: Integer; s: string; begin for i := 3 downto 1 do s := s + IntToStr(i); Writeln(s); end.", "321\n"},
      {"for with empty range", "var i: Integer; begin for i := 3 to 1 do Writeln('no'); Writeln(IntToStr(i)); end.", "0\n"},
      {"procedure and function", "function Twice(x: Integer): Integer; begin Result := x * 2; end;\n"
                                 "procedure Say(s: string); begin Writeln('<' + s + '>'); end;\n"
                                 "begin Say(IntToStr(Twice(21))); end.",
       "<42>\n"},
      {"assignment to the function name", "function F(a: Integer): string; begin F := 'v' + IntToStr(a); end; begin Writeln(F(3)); end.", "v3\n"},
      {"var parameters", "procedure Swap(var a, b: Integer); var t: Integer; begin t := a; a := b; b := t; end;\n"
                         "procedure App(var s: string); begin s := s + '!'; end;\n"
                         "var x, y: Integer; s: string; begin x := 1; y := 2; Swap(x, y); s := 'a'; App(s); App(s);\n"
                         "Writeln(IntToStr(x) + IntToStr(y) + s); end.",
       "21a!!\n"},
      {"recursion", "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;\n"
                    "begin Writeln(IntToStr(Fib(20))); end.",
       "6765\n"},
      {"case-insensitive names", "VAR Abc: INTEGER; BEGIN abc := 5; WRITELN(inttostr(ABC)); END.", "5\n"},
      {"comments", "{ a } (* b *) // c\nbegin { x } Writeln('ok'); // d\n end.", "ok\n"},
  });
}

// $FF + $10 = 255 + 16 = 271. 'a'#13#10'b' has length 4, with codes 13 and 10 at positions 2 and
// 3, so it prints "4", "13" and "10".
TEST(PascalLanguage, Lexical) {
  // A hex code and a decimal code can stand beside a quoted literal with no operator between them.
  // A doubled quote inside a literal gives one quote. An exponent may be written with e or E.
  RunTable({
      {"hex numbers", "begin Writeln(IntToStr($FF + $10)); end.", "271\n"},
      {"character codes", "var s: string; begin s := 'a'#13#10'b'; Writeln(IntToStr(Length(s)) + IntToStr(Ord(s[2])) + IntToStr(Ord(s[3]))); end.",
       "41310\n"},
      {"hex character code", "begin Writeln(#$41#66'C'); end.", "ABC\n"},
      {"doubled quote", "begin Writeln('it''s'); end.", "it's\n"},
      {"float literals", "begin Writeln(FloatToStr(1.5e-3) + ' ' + FloatToStr(2E3)); end.", "0.0015 2000\n"},
      {"empty string", "var s: string; begin s := ''; Writeln('[' + s + ']'); end.", "[]\n"},
  });
}

// Each integer type keeps only its own range when stored. A Byte holding 300 keeps 44, and 0 - 1
// becomes 255. ShortInt 127 + 1 becomes -128, and Word 65535 + 2 becomes 1. Inc at SmallInt 32767
// gives -32768, and Integer MaxInt + 1 gives -2147483648.
TEST(PascalLanguage, IntegerTypesWrapAround) {
  // Cardinal 0 - 1 gives 4294967295, printed without a sign. 2000000000 + 2000000000 is computed
  // in 64 bits before the store into Int64, giving 4000000000. Inc/Dec give 10 + 5 - 1 = 14, and
  // the Byte 250 + 10 = 260 keeps 4. div and mod truncate toward zero, so the remainder takes the
  // dividend's sign: -3, -1 and 1. (1 shl 4) or 3 = 19, 256 shr 2 = 64, 6 and 3 = 2, 6 xor 3 = 5.
  RunTable({
      {"Byte", "var b: Byte; begin b := 300; Writeln(IntToStr(b)); b := 0; b := b - 1; Writeln(IntToStr(b)); end.", "44\n255\n"},
      {"ShortInt", "var b: ShortInt; begin b := 127; b := b + 1; Writeln(IntToStr(b)); end.", "-128\n"},
      {"Word", "var w: Word; begin w := 65535; w := w + 2; Writeln(IntToStr(w)); end.", "1\n"},
      {"SmallInt", "var w: SmallInt; begin w := 32767; Inc(w); Writeln(IntToStr(w)); end.", "-32768\n"},
      {"Integer", "var i: Integer; begin i := MaxInt; i := i + 1; Writeln(IntToStr(i)); end.", "-2147483648\n"},
      {"Longint is Integer", "var i: Longint; begin i := -1; Writeln(IntToStr(i)); end.", "-1\n"},
      {"Cardinal", "var c: Cardinal; begin c := 0; c := c - 1; Writeln(IntToStr(c)); end.", "4294967295\n"},
      {"Int64", "var c: Int64; begin c := 2147483647; c := c * 4; Writeln(IntToStr(c)); end.", "8589934588\n"},
      {"arithmetic in 64 bits", "var a, b: Integer; c: Int64; begin a := 2000000000; b := 2000000000; c := a + b; Writeln(IntToStr(c)); end.",
       "4000000000\n"},
      {"Inc and Dec with step", "var i: Integer; b: Byte; begin i := 10; Inc(i, 5); Dec(i); b := 250; Inc(b, 10); Writeln(IntToStr(i) + ' ' + IntToStr(b)); end.",
       "14 4\n"},
      {"div and mod signs", "begin Writeln(IntToStr(-7 div 2) + ' ' + IntToStr(-7 mod 2) + ' ' + IntToStr(7 mod -2)); end.", "-3 -1 1\n"},
      {"shl shr and or xor", "begin Writeln(IntToStr((1 shl 4) or 3) + ' ' + IntToStr(256 shr 2) + ' ' + IntToStr(6 and 3) + ' ' + IntToStr(6 xor 3)); end.",
       "19 64 2 5\n"},
  });
}

// An Integer assigned to a Double widens, so 3 + 3 * 2 = 9, and FloatToStr prints a whole value
// without decimals. The / operator gives a float even for two integers: 7 / 2 = 3.5.
TEST(PascalLanguage, FloatsAndConversions) {
  // Round sends halves to the even neighbour: 2.5 → 2, 3.5 → 4, -2.5 → -2, 2.6 → 3, giving
  // "24-23". Trunc and Int drop the fraction toward zero (-2.7 → -2), and Frac(2.25) = 0.25.
  // FloatToStr writes the shortest text that reads back as the same double, with an upper-case E
  // for 1e20 and 1.5e-7.
  RunTable({
      {"integer widens to float", "var d: Double; i: Integer; begin i := 3; d := i; d := d + i * 2; Writeln(FloatToStr(d)); end.", "9\n"},
      {"slash is always float", "begin Writeln(FloatToStr(7 / 2)); end.", "3.5\n"},
      {"Single rounds on store", "var s: Single; d: Double; begin s := 0.1; d := s; Writeln(FloatToStr(d)); end.", "0.10000000149011612\n"},
      {"Round half to even", "begin Writeln(IntToStr(Round(2.5)) + IntToStr(Round(3.5)) + IntToStr(Round(-2.5)) + IntToStr(Round(2.6))); end.", "24-23\n"},
      {"Trunc Frac Int", "begin Writeln(IntToStr(Trunc(-2.7)) + ' ' + FloatToStr(Frac(2.25)) + ' ' + FloatToStr(Int(-2.7))); end.", "-2 0.25 -2\n"},
      {"FloatToStr shortest", "begin Writeln(FloatToStr(0.1) + ' ' + FloatToStr(1/3) + ' ' + FloatToStr(1e20) + ' ' + FloatToStr(1.5e-7) + ' ' + FloatToStr(-2.5)); end.",
       "0.1 0.3333333333333333 1E20 1.5E-7 -2.5\n"},
      {"math", "begin Writeln(FloatToStr(Sqrt(16)) + ' ' + FloatToStr(Abs(-2.5)) + ' ' + IntToStr(Abs(-3)) + ' ' + IntToStr(Sqr(5)) + ' ' + FloatToStr(Sqr(1.5)) + ' ' + FloatToStr(Exp(0)) + ' ' + FloatToStr(Ln(1)) + ' ' + FloatToStr(Sin(0)) + ' ' + FloatToStr(Cos(0))); end.",
       "4 2.5 3 25 2.25 1 0 0 1\n"},
      {"mixed comparison", "var i: Integer; begin i := 2; if i < 2.5 then Writeln('less'); end.", "less\n"},
      {"Extended and Real", "var e: Extended; r: Real; begin e := 1.25; r := e * 2; Writeln(FloatToStr(r)); end.", "2.5\n"},
      {"Pi", "begin Writeln(FloatToStr(Pi)); end.", "3.141592653589793\n"},
  });
}

// Assigning a string copies it, so changing b[1] leaves a as 'one'. Comparison goes by byte value:
// 'B' sorts before 'a', and a prefix sorts before the longer string. Char ranges compare the same
// way.
TEST(PascalLanguage, StringsAndChars) {
  // Copy clips its range. A start of 5 is past the end of 'abc' and gives ''. A count of 100 is
  // cut to 'bc'. A start of 0 acts as 1 and gives 'a'. UpperCase leaves byte 228 unchanged.
  // StrToInt accepts a leading space and $ hex: 42 - 2 + 7 + 16 = 63. For 'abcd', Length and High
  // are 4 and Low is 1.
  RunTable({
      {"index and assignment", "var s: string; begin s := 'abc'; s[2] := 'X'; Writeln(s + s[1]); end.", "aXca\n"},
      {"copy semantics", "var a, b: string; begin a := 'one'; b := a; b[1] := 'O'; Writeln(a + ' ' + b); end.", "one One\n"},
      {"Char to string and concatenation", "var c: Char; s: string; begin c := 'z'; s := c; s := s + c + 'y'; Writeln(s); end.", "zzy\n"},
      {"comparison in byte order", "begin if ('abc' < 'abd') and ('B' < 'a') and ('ab' < 'abc') and not ('x' = 'X') then Writeln('ok'); end.", "ok\n"},
      {"char comparison", "var c: Char; begin c := 'm'; if (c >= 'a') and (c <= 'z') then Writeln('lower'); end.", "lower\n"},
      {"Copy Pos Delete Insert", "var s: string; begin s := 'Hello World'; Writeln(Copy(s, 7, 5) + IntToStr(Pos('World', s)) + IntToStr(Pos('x', s)));\n"
                                 "Delete(s, 1, 6); Insert('New ', s, 1); Writeln(s); end.",
       "World70\nNew World\n"},
      {"Copy out of range", "begin Writeln('[' + Copy('abc', 5, 2) + '][' + Copy('abc', 2, 100) + '][' + Copy('abc', 0, 1) + ']'); end.", "[][bc][a]\n"},
      {"UpperCase LowerCase Trim", "begin Writeln(UpperCase('abc' + #228) + LowerCase('XyZ') + '[' + Trim('  a b  ') + ']'); end.", "ABC\xE4xyz[a b]\n"},
      {"Ord and Chr", "begin Writeln(IntToStr(Ord('A')) + Chr(66) + Chr(Ord('a') + 2)); end.", "65Bc\n"},
      {"StrToInt and StrToIntDef", "begin Writeln(IntToStr(StrToInt(' 42') + StrToInt('-2') + StrToIntDef('x', 7) + StrToInt('$10'))); end.", "63\n"},
      {"IntToHex StringOfChar", "begin Writeln(IntToHex(255, 4) + StringOfChar('*', 3)); end.", "00FF***\n"},
      {"SetLength on a string", "var s: string; begin s := 'abcdef'; SetLength(s, 3); Writeln(s + IntToStr(Length(s))); end.", "abc3\n"},
      {"Length and High of strings", "var s: string; begin s := 'abcd'; Writeln(IntToStr(Length(s)) + IntToStr(High(s)) + IntToStr(Low(s))); end.", "441\n"},
  });
}

// %f defaults to two decimals, so 2.5 prints as 2.50. The numbers before the dot set the field
// width.
TEST(PascalLanguage, Format) {
  // %5d pads on the left and %-5d on the right. %.3f rounds 3.14159 to 3.142. %x prints upper-case
  // hex, %% prints a literal percent, and %.2s cuts 'abc' to 'ab'. %g prints 0.5 and 1E20.
  RunTable({
      {"d s f", "begin Writeln(Format('%d-%s-%f', [42, 'x', 2.5])); end.", "42-x-2.50\n"},
      {"width precision flags", "begin Writeln(Format('[%5d][%-5d][%.3f][%8.2f][%x][%%][%.2s]', [7, 7, 3.14159, 2.5, 255, 'abc'])); end.",
       "[    7][7    ][3.142][    2.50][FF][%][ab]\n"},
      {"g", "begin Writeln(Format('%g %g', [0.5, 1e20])); end.", "0.5 1E20\n"},
      {"char and negative", "begin Writeln(Format('%s%d', ['c', -5])); end.", "c-5\n"},
  });
}

// Constant expressions fold at declaration: N = 10 and M = 10 * 2 + 1 = 21. With the typed
// constant T = 5 the sum is 36, and S joins to 'abc'.
TEST(PascalLanguage, Declarations) {
  // A typed array constant gives A[2] + A[3] = 50. Inner runs twice and takes Outer's n from 1 to
  // 3; D2, two levels down, reads it as 30. Walk adds 4 + 3 + 2 + 1 + 0 = 10 into the enclosing
  // total. Exit leaves Result as already set, so F(1) = 1 and F(0) = 2. Exit('pos') sets the
  // result and returns in one step.
  RunTable({
      {"untyped and typed constants", "const N = 10; M = N * 2 + 1; S = 'ab' + 'c'; T: Integer = 5; F = 1.5;\n"
                                      "begin Writeln(IntToStr(N + M + T) + S + FloatToStr(F)); end.",
       "36abc1.5\n"},
      {"typed array constant", "const A: array[1..3] of Integer = (10, 20, 30); begin Writeln(IntToStr(A[2] + A[3])); end.", "50\n"},
      {"nested routines see the enclosing locals", "procedure Outer; var n: Integer;\n"
                                                   "  procedure Inner; begin n := n + 1; end;\n"
                                                   "  function Deep: Integer; function D2: Integer; begin D2 := n * 10; end; begin Deep := D2; end;\n"
                                                   "begin n := 1; Inner; Inner; Writeln(IntToStr(n) + ' ' + IntToStr(Deep)); end;\n"
                                                   "begin Outer; end.",
       "3 30\n"},
      {"nested recursion", "procedure Outer; var total: Integer;\n"
                           "  procedure Walk(d: Integer); begin total := total + d; if d > 0 then Walk(d - 1); end;\n"
                           "begin total := 0; Walk(4); Writeln(IntToStr(total)); end;\n"
                           "begin Outer; end.",
       "10\n"},
      {"forward declarations", "function IsEven(n: Integer): Boolean; forward;\n"
                               "function IsOdd(n: Integer): Boolean; begin if n = 0 then Result := False else Result := IsEven(n - 1); end;\n"
                               "function IsEven(n: Integer): Boolean; begin if n = 0 then Result := True else Result := IsOdd(n - 1); end;\n"
                               "begin if IsEven(10) and IsOdd(7) then Writeln('ok'); end.",
       "ok\n"},
      {"Exit and Exit with a value", "function F(x: Integer): Integer; begin Result := 1; if x > 0 then Exit; Result := 2; end;\n"
                                     "function G(x: Integer): string; begin if x > 0 then Exit('pos'); Result := 'neg'; end;\n"
                                     "begin Writeln(IntToStr(F(1)) + IntToStr(F(0)) + G(1) + G(-1)); end.",
       "12posneg\n"},
      {"const parameters", "function Len(const s: string): Integer; begin Result := Length(s); end; begin Writeln(IntToStr(Len('abc'))); end.", "3\n"},
      {"globals initialised", "var g: Integer = 7; begin Writeln(IntToStr(g)); end.", "7\n"},
  });
}

// repeat runs its body before testing, so i steps 3, 6, 9, 12 and stops at 12.
TEST(PascalLanguage, Statements) {
  // Continue skips 3 and Break stops at 6, so the sum is 1 + 2 + 4 + 5 = 12. The while loop breaks
  // at i = 5, and the repeat loop then counts on to 8. Over 0..6 the case row yields z, a, a, b,
  // b, e, e. Boom never runs, so "boom" is absent. b < a holds because False orders before True. 2
  // + 3 * 4 - 10 div 3 = 2 + 12 - 3 = 11.
  RunTable({
      {"repeat until", "var i: Integer; begin i := 0; repeat i := i + 3 until i > 10; Writeln(IntToStr(i)); end.", "12\n"},
      {"break and continue", "var i, s: Integer; begin s := 0; for i := 1 to 10 do begin if i = 3 then Continue; if i = 6 then Break; s := s + i; end; Writeln(IntToStr(s)); end.",
       "12\n"},
      {"break in while and repeat", "var i: Integer; begin i := 0; while True do begin i := i + 1; if i = 5 then Break; end; repeat i := i + 1; if i > 7 then Break; until False; Writeln(IntToStr(i)); end.",
       "8\n"},
      {"case with lists ranges else", "var i: Integer; s: string; begin for i := 0 to 6 do case i of 0: s := s + 'z'; 1, 2: s := s + 'a'; 3..4: s := s + 'b'; else s := s + 'e'; end; Writeln(s); end.",
       "zaabbee\n"},
      {"case on Char", "var c: Char; begin c := 'x'; case c of 'a'..'m': Writeln('low'); 'n'..'z': Writeln('high'); end; end.", "high\n"},
      {"nested compound", "var i: Integer; begin begin begin i := 1; end; end; Writeln(IntToStr(i)); end.", "1\n"},
      {"short-circuit and or", "function Boom: Boolean; begin Writeln('boom'); Result := True; end;\n"
                               "begin if False and Boom then Writeln('x'); if True or Boom then Writeln('y'); end.",
       "y\n"},
      {"boolean operators", "var a, b: Boolean; begin a := True; b := not a; if (a xor b) and (a <> b) and (b < a) then Writeln('ok'); end.", "ok\n"},
      {"not binds tighter than and", "begin if not False and True then Writeln('ok'); end.", "ok\n"},
      {"precedence", "begin Writeln(IntToStr(2 + 3 * 4 - 10 div 3) + ' ' + IntToStr(-2 * 3) + ' ' + IntToStr((2 + 3) * 4)); end.", "11 -6 20\n"},
  });
}

// Enum values take ordinals from 0 in declaration order, so Ord(Green) is 1 and Succ/Pred step by
// one.
TEST(PascalLanguage, EnumsSubrangesSets) {
  // Looping Red..Blue takes n through 1, 12, 123. A case label may list several enum values. Set
  // operators are union (+), intersection (*), difference (-) and subset (<=, >=). In the 0..255
  // set, 5 joins 1, 3 and 200, giving 1 + 3 + 200 + 5 = 209.
  RunTable({
      {"enum ord succ pred compare", "type TColor = (Red, Green, Blue); var c: TColor; begin c := Green; if (c > Red) and (Succ(c) = Blue) and (Pred(c) = Red) then Writeln(IntToStr(Ord(c))); end.",
       "1\n"},
      {"for over enum", "type TColor = (Red, Green, Blue); var c: TColor; n: Integer; begin n := 0; for c := Red to Blue do n := n * 10 + Ord(c) + 1; Writeln(IntToStr(n)); end.",
       "123\n"},
      {"case on enum", "type TL = (A, B, C); var t: TL; begin t := C; case t of A: Writeln('a'); B, C: Writeln('bc'); end; end.", "bc\n"},
      {"subrange", "type TDigit = 0..9; var d: TDigit; begin d := 9; Writeln(IntToStr(d)); end.", "9\n"},
      {"set of char", "var s: set of Char; begin s := ['a'..'c', 'x']; if ('b' in s) and not ('d' in s) and ('x' in s) then Writeln('ok'); end.", "ok\n"},
      {"set operations", "type TE = (A, B, C, D); TS = set of TE; var x, y: TS; begin x := [A, B]; y := [B, C];\n"
                         "if (x + y = [A..C]) and (x * y = [B]) and (x - y = [A]) and ([B] <= x) and (x >= [A]) and (x <> y) then Writeln('ok'); end.",
       "ok\n"},
      {"set of 0..255", "var s: set of 0..255; i, n: Integer; begin s := [1, 3, 200]; s := s + [5]; n := 0; for i := 0 to 255 do if i in s then n := n + i; Writeln(IntToStr(n)); end.",
       "209\n"},
      {"empty set", "var s: set of Char; begin s := []; if not ('a' in s) and (s = []) then Writeln('empty'); end.", "empty\n"},
      {"in with literal", "var c: Char; begin c := '5'; if c in ['0'..'9'] then Writeln('digit'); end.", "digit\n"},
  });
}

// Assigning a record copies all its fields, strings included, so a keeps 1 and 'a' after b
// changes.
TEST(PascalLanguage, RecordsAndArrays) {
  // Integer stores wrap wherever they land. a[0] = 2147483647 + 1 gives -2147483648. Put stores
  // 4294967297 through an Integer var parameter, keeping 4294967297 - 4294967296 = 1. The Int64
  // element 2147483647 × 4 = 8589934588 does not wrap. p.X = 2147483647 × 2 = 4294967294 wraps to
  // -2, and Y copies -2. array[5..7] gives 25 + 49 = 74, and m[2, 3] + m[3][1] = 23 + 31 = 54.
  // Dynamic arrays share on assignment, so a sees 7. Static arrays and array fields copy. A static
  // array passed by value is copied, but a dynamic one shares, so Fill sets a[2] = 2.
  RunTable({
      {"record value copy", "type TP = record X, Y: Integer; Name: string; end; var a, b: TP;\n"
                            "begin a.X := 1; a.Name := 'a'; b := a; b.X := 2; b.Name := 'b'; Writeln(IntToStr(a.X) + a.Name + IntToStr(b.X) + b.Name); end.",
       "1a2b\n"},
      {"Integer stores wrap in elements, fields and var parameters",
       "type TP = record X: Integer; Y: Int64; end; var a: array of Integer; b: array[0..0] of Int64; p: TP;\n"
       "procedure Put(var v: Integer; x: Int64); begin v := x; end;\n"
       "begin SetLength(a, 2); a[0] := 2147483647; a[0] := a[0] + 1; Put(a[1], 4294967297); b[0] := 2147483647; b[0] := b[0] * 4;\n"
       "  p.X := 2147483647; p.X := p.X * 2; p.Y := p.X; Writeln(IntToStr(a[0]) + ' ' + IntToStr(a[1]) + ' ' + IntToStr(b[0]) + ' ' + IntToStr(p.Y)); end.",
       "-2147483648 1 8589934588 -2\n"},
      {"static array with offset", "var a: array[5..7] of Integer; i: Integer; begin for i := 5 to 7 do a[i] := i * i; Writeln(IntToStr(a[5] + a[7])); end.", "74\n"},
      {"char indexed array", "var a: array['a'..'c'] of Integer; begin a['b'] := 4; Writeln(IntToStr(a['b'])); end.", "4\n"},
      {"multi-dimensional", "var m: array[1..3, 1..3] of Integer; i, j: Integer; begin for i := 1 to 3 do for j := 1 to 3 do m[i, j] := i * 10 + j; Writeln(IntToStr(m[2, 3] + m[3][1])); end.",
       "54\n"},
      {"static array value copy", "var a, b: array[0..1] of Integer; begin a[0] := 1; b := a; b[0] := 2; Writeln(IntToStr(a[0]) + IntToStr(b[0])); end.", "12\n"},
      {"dynamic arrays share", "var a, b: array of Integer; begin SetLength(a, 3); a[2] := 5; b := a; b[2] := 7; Writeln(IntToStr(a[2]) + IntToStr(Length(a)) + IntToStr(High(a)) + IntToStr(Low(a))); end.",
       "7320\n"},
      {"SetLength keeps items", "var a: array of string; begin SetLength(a, 2); a[0] := 'x'; SetLength(a, 5); a[4] := 'y'; SetLength(a, 1); Writeln(a[0] + IntToStr(Length(a))); end.",
       "x1\n"},
      {"array of records", "type TR = record N: Integer; end; var a: array of TR; begin SetLength(a, 2); a[1].N := 9; Writeln(IntToStr(a[1].N)); end.", "9\n"},
      {"record with array field", "type TR = record V: array[0..2] of Integer; end; var r, q: TR; begin r.V[1] := 3; q := r; r.V[1] := 4; Writeln(IntToStr(q.V[1]) + IntToStr(r.V[1])); end.",
       "34\n"},
      {"with on a record", "type TP = record X, Y: Integer; end; var p: TP; begin with p do begin X := 3; Y := X * 2; end; Writeln(IntToStr(p.Y)); end.", "6\n"},
      {"nil dynamic array", "var a: array of Integer; begin a := nil; if a = nil then Writeln(IntToStr(Length(a))); end.", "0\n"},
      {"array parameter by var and value", "type TA = array[0..1] of Integer;\n"
                                           "procedure Mod1(a: TA); begin a[0] := 9; end; procedure Mod2(var a: TA); begin a[0] := 9; end;\n"
                                           "var a: TA; begin Mod1(a); Writeln(IntToStr(a[0])); Mod2(a); Writeln(IntToStr(a[0])); end.",
       "0\n9\n"},
      {"dynamic array parameter", "procedure Fill(a: array of Integer); var i: Integer; begin for i := 0 to High(a) do a[i] := i; end;\n"
                                  "var a: array of Integer; begin SetLength(a, 3); Fill(a); Writeln(IntToStr(a[2])); end.",
       "2\n"},
      {"function returning a record", "type TP = record X: Integer; end; function Make(v: Integer): TP; begin Result.X := v; end;\n"
                                      "var p: TP; begin p := Make(4); Writeln(IntToStr(p.X)); end.",
       "4\n"},
  });
}

// A run error such as 5 div 0 is caught by a bare except like a raised Exception.
TEST(PascalLanguage, Exceptions) {
  // finally runs before the outer handler sees the exception. A bare raise passes the same
  // exception on, so the outer handler still reads 'inner'. Exit and Break both leave through
  // finally: at i = 2 Break still prints 2 before the loop ends.
  RunTable({
      {"except catches raise", "begin try raise Exception.Create('bad'); Writeln('no'); except on E: Exception do Writeln('caught ' + E.Message); end; end.",
       "caught bad\n"},
      {"except catches run errors", "var i: Integer; begin i := 0; try i := 5 div i; except Writeln('div'); end; end.", "div\n"},
      {"finally runs", "begin try try raise Exception.Create('x'); finally Writeln('fin'); end; except Writeln('outer'); end; end.", "fin\nouter\n"},
      {"re-raise", "begin try try raise Exception.Create('inner'); except Writeln('first'); raise; end; except on E: Exception do Writeln('second ' + E.Message); end; end.",
       "first\nsecond inner\n"},
      {"exit through finally", "procedure P; begin try Exit; finally Writeln('fin'); end; Writeln('no'); end; begin P; end.", "fin\n"},
      {"exception in a called routine", "procedure P; begin raise Exception.Create('deep'); end; begin try P; except on E: Exception do Writeln(E.Message); end; Writeln('after'); end.",
       "deep\nafter\n"},
      {"break through finally", "var i: Integer; begin for i := 1 to 3 do try if i = 2 then Break; finally Writeln(IntToStr(i)); end; end.", "1\n2\n"},
  });
}

// TIfStringList is created and freed by the script itself, and its items are numbered from 0.
TEST(PascalLanguage, StringList) {
  // Add returns the new item's index, so the second Add gives 1, and l[1] reads the same item as
  // Strings[1]. Setting Text splits on CR LF, LF or CR alone, giving 4 lines with 'w' last.
  // Reading Text puts CR LF after each line, so 'a' and 'b' give length 6. IndexOf ignores case
  // and returns -1 when nothing matches. Sort gives Apple, fig, pear; deleting the first item and
  // renaming the next leaves "F\r\npear\r\n".
  RunTable({
      {"add count strings", "var l: TIfStringList; i: Integer; begin l := TIfStringList.Create; l.Add('b'); i := l.Add('a'); Writeln(IntToStr(i) + IntToStr(l.Count) + l.Strings[0] + l[1]); l.Free; end.",
       "12ba\n"},
      {"text read and write", "var l: TIfStringList; begin l := TIfStringList.Create; l.Text := 'x'#13#10'y'#10'z'#13'w'; Writeln(IntToStr(l.Count) + l.Strings[3]); l.Clear; l.Add('a'); l.Add('b'); Writeln(IntToStr(Length(l.Text))); l.Free; end.",
       "4w\n6\n"},
      {"indexof delete sort", "var l: TIfStringList; begin l := TIfStringList.Create; l.Add('pear'); l.Add('Apple'); l.Add('fig');\n"
                              "Writeln(IntToStr(l.IndexOf('APPLE')) + IntToStr(l.IndexOf('none'))); l.Sort; Writeln(l.Strings[0] + l.Strings[2]); l.Delete(0); l.Strings[0] := 'F'; Writeln(l.Text); l.Free; end.",
       "1-1\nApplepear\nF\r\npear\r\n\n"},
      {"with on an object", "var l: TIfStringList; begin l := TIfStringList.Create; with l do begin Add('q'); Add('r'); Writeln(IntToStr(Count)); end; l.Free; end.", "2\n"},
      {"nil object compare", "var l: TIfStringList; begin if l = nil then Writeln('nil'); l := TIfStringList.Create; if l <> nil then Writeln('set'); l.Free; end.", "nil\nset\n"},
  });
}


// High and Low accept type names as well as values: 255, -128, the last TC ordinal 2, 65535 and
// Char ordinal 255. For array[-2..4], Low is -2, High is 4 and Length is 7, printing "-247".
TEST(PascalLanguage, MoreRoutinesOfTheLibrary) {
  // Over 1000 draws, Random(7) stays within 0..6 and Random without an argument within [0, 1).
  // Int64 $7FFFFFFFFFFFFFFF + 1 wraps to the smallest Int64. Inc(R, 2) reaches ordinal 2, and
  // Dec('c') gives 'b'. Casts reinterpret ordinals: Byte(-1) = 255 and Integer('A') = 65.
  RunTable({
      {"High and Low of types", "type TC = (R, G, B); begin Writeln(IntToStr(High(Byte)) + ' ' + IntToStr(Low(ShortInt)) + ' ' + IntToStr(Ord(High(TC))) + ' ' + IntToStr(High(Word)) + ' ' + IntToStr(Ord(High(Char)))); end.",
       "255 -128 2 65535 255\n"},
      {"High and Low of a static array", "var a: array[-2..4] of Integer; begin Writeln(IntToStr(Low(a)) + IntToStr(High(a)) + IntToStr(Length(a))); end.", "-247\n"},
      {"Odd Succ Pred on chars and integers", "begin if Odd(3) and not Odd(4) then Writeln(Succ('a') + Pred('c') + IntToStr(Pred(10))); end.", "bb9\n"},
      {"Copy to the end", "begin Writeln(Copy('abcdef', 3)); end.", "cdef\n"},
      {"Random stays in range", "var i, n: Integer; d: Double; ok: Boolean; begin ok := True; for i := 1 to 1000 do begin n := Random(7); d := Random; if (n < 0) or (n > 6) or (d < 0) or (d >= 1) then ok := False; end; if ok then Writeln('ok'); end.",
       "ok\n"},
      {"Assigned", "var l: TIfStringList; a: array of Integer; begin if not Assigned(l) and not Assigned(a) then Writeln('none'); l := TIfStringList.Create; SetLength(a, 1); if Assigned(l) and Assigned(a) then Writeln('both'); l.Free; end.",
       "none\nboth\n"},
      {"StrToFloat", "begin Writeln(FloatToStr(StrToFloat('2.5') * 2)); end.", "5\n"},
      {"Int64 wraps", "var c: Int64; begin c := $7FFFFFFFFFFFFFFF; c := c + 1; Writeln(IntToStr(c)); end.", "-9223372036854775808\n"},
      {"Inc and Dec on enums and chars", "type TC = (R, G, B); var c: TC; ch: Char; begin c := R; Inc(c, 2); ch := 'c'; Dec(ch); Writeln(IntToStr(Ord(c)) + ch); end.", "2b\n"},
      {"ordinal casts", "var b: Byte; c: Char; begin b := Byte(-1); c := Char(65); Writeln(IntToStr(b) + c + IntToStr(Integer('A'))); end.", "255A65\n"},
  });
}

// A with list opens each record in turn, so X resolves to a.X and Y to b.Y, giving 1 + 2 = 3. with
// also accepts an array element.
TEST(PascalLanguage, MoreStatements) {
  // otherwise acts as else in case. Exit in the main block ends the program. for b := 250 to 255
  // runs 6 times and stops at the Byte's top instead of wrapping. Break leaves i at 3. A local x
  // shadows the global, which stays 1. Raising a plain string gives an Exception with that
  // Message. In the nested try row, odd i add 1 + 10 (33 in all) and even i add 10 + 100 (220),
  // totalling 253.
  RunTable({
      {"with two records", "type TA = record X: Integer; end; TB = record Y: Integer; end; var a: TA; b: TB;\n"
                           "begin with a, b do begin X := 1; Y := X + 1; end; Writeln(IntToStr(a.X + b.Y)); end.",
       "3\n"},
      {"with on an array element", "type TR = record N: Integer; end; var a: array of TR; begin SetLength(a, 2); with a[1] do N := 5; Writeln(IntToStr(a[1].N)); end.", "5\n"},
      {"typed record constant", "type TP = record X, Y: Integer; end; const P: TP = (X: 1; Y: 2); begin Writeln(IntToStr(P.X + P.Y)); end.", "3\n"},
      {"otherwise in case", "var i: Integer; begin i := 9; case i of 1: Writeln('one'); otherwise Writeln('other'); end; end.", "other\n"},
      {"exit from the main block", "begin Writeln('a'); Exit; Writeln('b'); end.", "a\n"},
      {"for over chars", "var c: Char; s: string; begin for c := 'a' to 'e' do s := s + c; Writeln(s); end.", "abcde\n"},
      {"for over a Byte to its top", "var b: Byte; n: Integer; begin n := 0; for b := 250 to 255 do n := n + 1; Writeln(IntToStr(n)); end.", "6\n"},
      {"loop variable keeps its last value", "var i: Integer; begin for i := 1 to 5 do if i = 3 then Break; Writeln(IntToStr(i)); end.", "3\n"},
      {"string building with append", "var s: string; i: Integer; begin for i := 1 to 5 do s := s + IntToStr(i) + ','; s := s + s; Writeln(s); end.", "1,2,3,4,5,1,2,3,4,5,\n"},
      {"global and local of the same name", "var x: Integer; procedure P; var x: Integer; begin x := 5; end; begin x := 1; P; Writeln(IntToStr(x)); end.", "1\n"},
      {"exception variable in a routine", "procedure P; begin try raise Exception.Create('in P'); except on E: Exception do Writeln(E.Message); end; end; begin P; end.", "in P\n"},
      {"raise a text", "begin try raise 'plain'; except on E: Exception do Writeln(E.Message); end; end.", "plain\n"},
      {"nested try in loops", "var i, n: Integer; begin n := 0; for i := 1 to 5 do try try if i mod 2 = 0 then raise Exception.Create('e'); n := n + 1; finally n := n + 10; end; except n := n + 100; end; Writeln(IntToStr(n)); end.",
       "253\n"},
  });
}

}  // namespace
}  // namespace elx::pas::test
