// Scripts that fail: compile errors and run errors with their codes and positions.
#include <gtest/gtest.h>

#include "tests/platform/pascal/PascalTestUtil.h"

namespace elx::pas::test {
namespace {

// One expected failure; RunTable checks each field against the error result of running Source in a
// fresh runner.
struct TErrorCase {
  const char* Name;
  const char* Source;
  TPasError Code;
  int Line, Col;
  // Defaults to empty, so a case that sets nothing asserts that the script printed nothing at all
  // before failing.
  const char* Output = "";  // what ran before the error
};

// compileError selects which phase must fail: true expects Compiled false, and false expects a
// script that compiles and then stops while running.
void RunTable(const std::vector<TErrorCase>& table, bool compileError) {
  for (const auto& c : table) {
    // Labels any failing expectation with the case name, because all cases share one test body.
    SCOPED_TRACE(c.Name);
    // A new runner per case keeps output, error state and engine settings from leaking between
    // cases.
    TScriptRunner r;
    auto res = r.Run(c.Source);
    EXPECT_EQ(res.Compiled, !compileError) << Describe(res.Error);
    // Ran is false for both kinds of failure, including run errors partway through the script.
    EXPECT_FALSE(res.Ran);
    EXPECT_EQ(res.Error.Code, c.Code) << Describe(res.Error);
    EXPECT_EQ(res.Error.Pos.Line, c.Line) << Describe(res.Error);
    EXPECT_EQ(res.Error.Pos.Col, c.Col) << Describe(res.Error);
    EXPECT_FALSE(res.Error.Text.empty());
    // Error texts must be a single line.
    EXPECT_EQ(res.Error.Text.find('\n'), std::string::npos);
    EXPECT_EQ(res.Output, c.Output);
  }
}

TEST(PascalErrors, CompileErrors) {
  RunTable(
      {
          {"missing semicolon", "var i: Integer;\nbegin\n  i := 1\n  i := 2;\nend.", TPasError::Syntax, 4, 3},
          {"unknown identifier", "begin\n  Foo := 1;\nend.", TPasError::UnknownIdentifier, 2, 3},
          {"unknown type", "var x: TNothing;\nbegin end.", TPasError::UnknownIdentifier, 1, 8},
          {"float to integer", "var i: Integer;\nbegin\n  i := 2.5;\nend.", TPasError::TypeMismatch, 3, 8},
          {"float to integer argument", "procedure P(i: Integer); begin end;\nbegin P(1 / 2); end.", TPasError::TypeMismatch, 2, 11},
          {"string to integer", "var i: Integer;\nbegin i := 'a'; end.", TPasError::TypeMismatch, 2, 12},
          {"integer to string", "var s: string;\nbegin s := 1; end.", TPasError::TypeMismatch, 2, 12},
          {"wrong argument count", "procedure P(a: Integer); begin end;\nbegin P(1, 2); end.", TPasError::TypeMismatch, 2, 7},
          {"var argument not a variable", "procedure P(var a: Integer); begin end;\nbegin P(1 + 2); end.", TPasError::TypeMismatch, 2, 11},
          {"duplicate", "var a: Integer;\n    A: string;\nbegin end.", TPasError::Duplicate, 2, 5},
          {"unterminated string", "begin\n  Writeln('abc);\nend.", TPasError::Syntax, 2, 11},
          {"unterminated comment", "begin { never closed\nend.", TPasError::Syntax, 1, 7},
          {"missing end", "begin\n  Writeln('a');\n", TPasError::Syntax, 3, 1},
          {"non-constant constant", "var v: Integer;\nconst C = v;\nbegin end.", TPasError::InvalidConstant, 2, 7},
          {"assignment to constant", "const C = 1;\nbegin C := 2; end.", TPasError::TypeMismatch, 2, 7},
          {"field of a constant in with", "type TP = record X: Integer; end; const P: TP = (X: 1);\nbegin with P do X := 2; end.", TPasError::TypeMismatch, 2, 17},
          {"break outside a loop", "begin\n  Break;\nend.", TPasError::Syntax, 2, 3},
          {"for variable not ordinal", "var d: Double;\nbegin for d := 1 to 2 do ; end.", TPasError::TypeMismatch, 2, 11},
          {"if needs Boolean", "begin\n  if 1 then ;\nend.", TPasError::TypeMismatch, 2, 6},
          {"OLE automation", "var o: Integer;\nbegin\n  CreateOleObject('Word.Application');\nend.", TPasError::NotSupported, 3, 3},
          {"external libraries", "begin\n  LoadLibrary('x.dll', r);\nend.", TPasError::NotSupported, 2, 3},
          {"unsolved forward", "procedure P; forward;\nbegin end.", TPasError::Syntax, 1, 11},
          {"illegal character", "begin\n  ?\nend.", TPasError::Syntax, 2, 3},
          {"number too large", "begin Writeln(IntToStr(99999999999999999999)); end.", TPasError::InvalidConstant, 1, 24},
      },
      true);
}

TEST(PascalErrors, DeeplyNestedSourceIsACompileError) {
  // Each opener is repeated 100000 times and never closed. The check is that such deep nesting
  // still ends in a Syntax error result.
  for (const char* open : {"(", "begin ", "if True then "}) {
    SCOPED_TRACE(open);
    std::string src = "var i: Integer; begin i := ";
    std::string inner;
    for (int k = 0; k < 100000; ++k) inner += open;
    TScriptRunner r;
    // For "(", the nesting sits inside the expression after "i := " and ends with the literal 1.
    // For the other two openers, src is not used and the text is "begin " followed by the openers.
    auto res = r.Run(std::string(open) == "(" ? src + inner + "1" : "begin " + inner);
    EXPECT_FALSE(res.Compiled);
    EXPECT_EQ(res.Error.Code, TPasError::Syntax);
  }
}

// The first two checks pin the exact text. The MapLibraryProc check only requires the NotSupported
// code.
TEST(PascalErrors, NotSupportedTextsNameTheFeature) {
  TScriptRunner r;
  EXPECT_FALSE(r.Run("begin CreateOleObject('x'); end.").Compiled);
  // Error() on the engine returns the same error that the preceding Run reported.
  EXPECT_EQ(r.Engine.Error().Text, "CreateOleObject is not available: this system has no OLE automation");
  EXPECT_FALSE(r.Run("begin LoadLibrary('x', y); end.").Compiled);
  EXPECT_EQ(r.Engine.Error().Text, "LoadLibrary is not available: scripts cannot call external libraries");
  EXPECT_FALSE(r.Run("begin MapLibraryProc(a, 'b', 'c'); end.").Compiled);
  EXPECT_EQ(r.Engine.Error().Code, TPasError::NotSupported);
}

TEST(PascalErrors, RunErrors) {
  RunTable(
      {
          {"static array index", "var a: array[1..3] of Integer; i: Integer;\nbegin i := 4;\n  a[i] := 1;\nend.", TPasError::RangeError, 3, 4},
          {"static array index far above a negative low bound", "var a: array[-5..5] of Integer; i: Int64;\nbegin i := 9223372036854775807;\n  a[i] := 7;\nend.", TPasError::RangeError, 3, 4},
          {"static array index far above, read through an expression", "var a: array[-5..5] of Integer; i: Int64;\nbegin i := 9223372036854775800;\n  Writeln(IntToStr(a[i + 7]));\nend.", TPasError::RangeError, 3, 21},
          {"static array index far below a positive low bound", "var a: array[5..9] of Integer; i: Int64;\nbegin i := -9223372036854775807 - 1;\n  a[i] := 7;\nend.", TPasError::RangeError, 3, 4},
          {"dynamic array index", "var a: array of Integer;\nbegin SetLength(a, 2);\n  Writeln(IntToStr(a[2]));\nend.", TPasError::RangeError, 3, 21},
          {"string index", "var s: string;\nbegin s := 'ab';\n  Writeln(s[3]);\nend.", TPasError::RangeError, 3, 12},
          {"string index assignment", "var s: string; i: Integer;\nbegin i := 0;\n  s[i] := 'x';\nend.", TPasError::RangeError, 3, 5},
          {"subrange", "type T = 1..5; var v: T; i: Integer;\nbegin i := 6;\n  v := i;\nend.", TPasError::RangeError, 3, 8},
          {"div by zero", "var i: Integer;\nbegin i := 0;\n  i := 5 div i;\nend.", TPasError::DivisionByZero, 3, 10},
          {"mod by zero", "var i: Integer;\nbegin i := 0;\n  i := 5 mod i;\nend.", TPasError::DivisionByZero, 3, 10},
          {"float division by zero", "var d: Double;\nbegin d := 0;\n  d := 1 / d;\nend.", TPasError::DivisionByZero, 3, 10},
          {"nil object", "var l: TIfStringList;\nbegin\n  l.Add('x');\nend.", TPasError::NilAccess, 3, 5},
          {"double free", "var l: TIfStringList;\nbegin l := TIfStringList.Create; l.Free;\n  l.Free;\nend.", TPasError::NilAccess, 3, 5},
          {"use after free", "var l: TIfStringList;\nbegin l := TIfStringList.Create; l.Free;\n  Writeln(IntToStr(l.Count));\nend.", TPasError::NilAccess, 3, 22},
          {"list index", "var l: TIfStringList;\nbegin l := TIfStringList.Create;\n  Writeln(l.Strings[0]);\nend.", TPasError::RangeError, 3, 13},
          {"conversion", "begin\n  Writeln(IntToStr(StrToInt('12x')));\nend.", TPasError::ConversionError, 2, 20},
          {"unhandled raise", "begin Writeln('a');\n  raise Exception.Create('my text');\nend.", TPasError::Exception, 2, 3, "a\n"},
          {"Chr out of range", "var i: Integer;\nbegin i := 256; Writeln(Chr(i)); end.", TPasError::RangeError, 2, 25},
          {"Succ of the last enum", "type T = (A, B); var v: T;\nbegin v := B; v := Succ(v); end.", TPasError::RangeError, 2, 20},
          {"stack overflow", "procedure R(n: Integer); begin R(n + 1); end;\nbegin\n  R(0);\nend.", TPasError::StackOverflow, 1, 32},
          {"string growth", "var s: string;\nbegin s := 'x';\n  while True do s := s + s;\nend.", TPasError::OutOfMemory, 3, 17},
          {"Format argument", "begin\n  Writeln(Format('%d', ['x']));\nend.", TPasError::ConversionError, 2, 11},
          {"StrToFloat", "begin\n  Writeln(FloatToStr(StrToFloat('1,5')));\nend.", TPasError::ConversionError, 2, 22},
          {"SetLength too large", "var a: array of Integer;\nbegin\n  SetLength(a, 1000000000);\nend.", TPasError::OutOfMemory, 3, 3},
      },
      false);
}

TEST(PascalErrors, RunErrorNamesUnitAndRoutine) {
  TScriptRunner r;
  auto res = r.Run("program Demo;\nprocedure Inner;\nvar a: array[0..1] of Integer; i: Integer;\nbegin i := 2;\n  a[i] := 0;\nend;\nbegin Inner; end.");
  EXPECT_EQ(res.Error.Code, TPasError::RangeError);
  EXPECT_EQ(res.Error.Pos.Unit, "Demo");
  EXPECT_EQ(res.Error.Pos.Routine, "Inner");
  // The position text is line:column. Column 4 of "  a[i] := 0;" is the '[', matching where the
  // index cases in RunTable point.
  EXPECT_EQ(res.Error.PositionText(), "5:4");
}

TEST(PascalErrors, UnhandledExceptionCarriesItsMessage) {
  TScriptRunner r;
  auto res = r.Run("begin raise Exception.Create('disk full'); end.");
  EXPECT_EQ(res.Error.Code, TPasError::Exception);
  EXPECT_EQ(res.Error.Text, "disk full");
}

TEST(PascalErrors, StackOverflowIsNotCatchable) {
  TScriptRunner r;
  // A try/except wraps the runaway recursion.
  auto res = r.Run("procedure R; begin R; end;\nbegin try R; except Writeln('caught'); end; end.");
  EXPECT_EQ(res.Error.Code, TPasError::StackOverflow);
  // Empty output shows the except branch never ran, so the overflow passed straight through the
  // handler.
  EXPECT_EQ(res.Output, "");
}

// R(1) recurses until n reaches 60, making 60 nested calls. That exceeds a limit of 50 but stays
// under 100.
TEST(PascalErrors, CallDepthLimitIsTheHostsToSet) {
  TScriptRunner r;
  r.Engine.SetMaxCallDepth(50);
  const char* src = "var d: Integer; procedure R(n: Integer); begin d := n; if n < 60 then R(n + 1); end;\nbegin R(1); end.";
  EXPECT_EQ(r.Run(src).Error.Code, TPasError::StackOverflow);
  // The limit set on the same runner takes effect on the next Run, without recreating the engine.
  r.Engine.SetMaxCallDepth(100);
  EXPECT_TRUE(r.Run(src).Ran);
}

TEST(PascalErrors, DeepRecursionWithBigFramesStaysWithinTheStack) {
  TScriptRunner r;
  // The limit is raised far above the earlier values. F never stops recursing, and each call holds
  // nested subexpressions. The run must still end in a StackOverflow error result rather than any
  // other outcome.
  r.Engine.SetMaxCallDepth(1000000);
  auto res = r.Run("function F(n: Integer): Integer; begin Result := 1 + F(n + 1) * 2 - (3 + (4 * (5 + F(n)))); end;\nbegin Writeln(IntToStr(F(0))); end.");
  EXPECT_EQ(res.Error.Code, TPasError::StackOverflow);
}

}  // namespace
}  // namespace elx::pas::test
