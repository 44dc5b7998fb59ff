// What the host offers and controls: functions, variables, units, the statement hook and
// stopping, procedures called by name, run-time data.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "tests/platform/pascal/PascalTestUtil.h"

namespace elx::pas::test {
namespace {

// A host function is declared with a Pascal header plus a callback that reads arguments by
// position. Results and var parameters are written back through the same call object.
TEST(PascalHost, ImportTestJoinsItsArgumentsAndSetsTheVarParameter) {
  TScriptRunner r;
  // With 'x', 7, 8, 9 the callback builds "x 7 8 9 - OK!" and returns it as the function result.
  // It stores that text plus " - OK2!" through the var parameter at index 4, so y gets the longer
  // line and x the shorter one.
  ASSERT_TRUE(r.Engine.AddFunction("function ImportTest(S1:string;s2:Longint;s3:Byte;s4:Word;var s5:string):string;", [](TPasCall& c) {
    std::string joined = c.Str(0) + " " + std::to_string(c.Int(1)) + " " + std::to_string(c.Int(2)) + " " + std::to_string(c.Int(3)) + " - OK!";
    c.SetStr(4, joined + " - OK2!");
    c.ResultStr(joined);
  }));
  auto res = r.Run("var x, y: string; begin x := ImportTest('x', 7, 8, 9, y); Writeln(x); Writeln(y); end.");
  EXPECT_TRUE(res.Ran) << Describe(res.Error);
  EXPECT_EQ(res.Output, "x 7 8 9 - OK!\nx 7 8 9 - OK! - OK2!\n");
}

// Arguments reach the callback already converted to the declared parameter types, and the host
// reads each with the accessor matching that type.
TEST(PascalHost, ArgumentsAreConvertedToTheDeclaredTypes) {
  TScriptRunner r;
  std::string seen;
  // 300 passed to a Byte arrives as 300 - 256 = 44. The integer 3 passed to a Double arrives as
  // 3.0, which std::to_string prints as "3.000000". So seen must be "44 3.000000 c T".
  r.Engine.AddFunction("procedure Take(b: Byte; d: Double; s: string; f: Boolean; var i: Integer)", [&](TPasCall& c) {
    seen = std::to_string(c.Int(0)) + " " + std::to_string(c.Float(1)) + " " + c.Str(2) + " " + (c.Bool(3) ? "T" : "F");
    // The var parameter holds the script's current value 41 when read; the host writes 42 back,
    // and the script prints that.
    c.SetInt(4, c.Int(4) + 1);
  });
  // ResultFloat gives a Double result, so Half(5) is 5 / 2 = 2.5 and FloatToStr prints "2.5".
  r.Engine.AddFunction("function Half(x: Double): Double", [](TPasCall& c) { c.ResultFloat(c.Float(0) / 2); });
  r.Engine.AddFunction("function Yes: Boolean", [](TPasCall& c) { c.ResultBool(true); });
  auto res = r.Run("var i: Integer; begin i := 41; Take(300, 3, 'c', True, i); Writeln(IntToStr(i)); Writeln(FloatToStr(Half(5))); if Yes then Writeln('y'); end.");
  EXPECT_TRUE(res.Ran) << Describe(res.Error);
  EXPECT_EQ(seen, "44 3.000000 c T");
  EXPECT_EQ(res.Output, "42\n2.5\ny\n");
}

TEST(PascalHost, VarParametersAndResultsFitTheirTypes) {
  TScriptRunner r;
  // Values written through var parameters are fitted to each parameter's type. 300 into a Byte
  // keeps 44 and -1 into a Word becomes 65535. A three-letter string into a Char keeps only 'x'.
  // 0.1 into a Single is rounded to single precision, which shows as 0.10000000149011612 once
  // widened to Double.
  r.Engine.AddFunction("procedure Set300(var b: Byte; var w: Word; var c: Char; var d: Single)", [](TPasCall& c) {
    c.SetInt(0, 300);
    c.SetInt(1, -1);
    c.SetStr(2, "xyz");
    c.SetFloat(3, 0.1);
  });
  // A function result is fitted to the declared result type as well: 200 returned as ShortInt
  // wraps to 200 - 256 = -56.
  r.Engine.AddFunction("function Big: ShortInt", [](TPasCall& c) { c.ResultInt(200); });
  auto res = r.Run("var b: Byte; w: Word; c: Char; d: Single; x: Double; begin Set300(b, w, c, d); x := d; Writeln(IntToStr(b) + ' ' + IntToStr(w) + ' ' + c + ' ' + FloatToStr(x) + ' ' + IntToStr(Big)); end.");
  EXPECT_TRUE(res.Ran) << Describe(res.Error);
  EXPECT_EQ(res.Output, "44 65535 x 0.10000000149011612 -56\n");
}

TEST(PascalHost, BadDeclarationIsRefused) {
  TPasEngine e;
  // A header without a routine name is refused, and the engine is left holding a failed error.
  EXPECT_FALSE(e.AddFunction("function (a: Integer): Integer;", [](TPasCall&) {}));
  EXPECT_TRUE(e.Error().Failed());
  // A parameter of an unknown type also makes the whole declaration fail.
  EXPECT_FALSE(e.AddFunction("procedure P(a: TNoType)", [](TPasCall&) {}));
}

TEST(PascalHost, FailEndsTheRunAtTheCallAndIsCatchable) {
  TScriptRunner r;
  r.Engine.AddFunction("procedure Boom(s: string)", [](TPasCall& c) { c.Fail("boom: " + c.Str(0)); });
  auto res = r.Run("begin\n  Writeln('a');\n  Boom('x');\nend.");
  EXPECT_EQ(res.Error.Code, TPasError::HostError);
  EXPECT_EQ(res.Error.Text, "boom: x");
  EXPECT_EQ(res.Error.PositionText(), "3:3");
  // The same failure raised inside try is caught as an ordinary Exception whose Message is the
  // Fail text, so the run completes and prints it.
  res = r.Run("begin try Boom('y'); except on E: Exception do Writeln(E.Message); end; end.");
  EXPECT_TRUE(res.Ran);
  EXPECT_EQ(res.Output, "boom: y\n");
}

TEST(PascalHost, HostFunctionReplacesTheBuiltInOfTheSameName) {
  TScriptRunner r;
  // The built-in Random(10) returns values below 10 on every one of the 100 calls, so n reaches
  // 100.
  auto res = r.Run("var i, n: Integer; begin n := 0; for i := 1 to 100 do if Random(10) < 10 then n := n + 1; Writeln(IntToStr(n)); end.");
  EXPECT_EQ(res.Output, "100\n");
  // Once a host function named Random is added, calls resolve to it instead of the built-in, so
  // Random(5) returns 5 - 1 = 4.
  r.Engine.AddFunction("function Random(I: Longint): Longint", [](TPasCall& c) { c.ResultInt(c.Int(0) - 1); });
  res = r.Run("begin Writeln(IntToStr(Random(5))); end.");
  EXPECT_EQ(res.Output, "4\n");
}

TEST(PascalHost, HostUnitIsVisibleOnlyAfterUses) {
  TScriptRunner r;
  // The trailing argument places Line in a host unit named Graph. The callback appends to the
  // runner's Output directly instead of calling Writeln.
  r.Engine.AddFunction("procedure Line(x1, y1, x2, y2, color: Integer);", [&](TPasCall& c) { r.Output += "line " + std::to_string(c.Int(4)) + "\n"; }, "Graph");
  auto res = r.Run("begin Line(0, 0, 1, 1, 5); end.");
  // Without a uses clause the unit's routines are not visible, and compiling fails on the unknown
  // name.
  EXPECT_EQ(res.Error.Code, TPasError::UnknownIdentifier);
  // The unit name in uses matches regardless of case, so graph finds Graph.
  res = r.Run("uses graph; begin Line(0, 0, 1, 1, 5); end.");
  EXPECT_TRUE(res.Ran) << Describe(res.Error);
  EXPECT_EQ(res.Output, "line 5\n");
}

// One row of the resolver table: the main program, the expected error code, the unit the error
// position must name, and the expected output.
struct TUnitCase {
  const char* Name;
  const char* Source;
  TPasError Code;
  // Only compared when Code is neither None nor UnitNotFound.
  const char* ErrorUnit;
  const char* Output;
};

TEST(PascalHost, SourceUnitsFromTheResolver) {
  // Keys are upper case because the resolver upper-cases each requested name before looking it up.
  std::map<std::string, std::string> units = {
      {"MATHS", "unit Maths; interface function Twice(x: Integer): Integer; var Calls: Integer;\n"
                "implementation function Twice(x: Integer): Integer; begin Calls := Calls + 1; Result := x * 2; end;\n"
                "initialization Writeln('maths init'); Calls := 0; end."},
      {"TEXTS", "unit Texts; interface uses Maths; function Quad(x: Integer): string;\n"
                "implementation function Quad(x: Integer): string; begin Result := IntToStr(Twice(Twice(x))); end;\n"
                "initialization Writeln('texts init'); end."},
      {"LOOPA", "unit LoopA; interface uses LoopB; implementation end."},
      {"LOOPB", "unit LoopB; interface uses LoopA; implementation end."},
      {"SELF", "unit Self; interface uses Self; implementation end."},
      {"BROKEN", "unit Broken; interface\nimplementation\nprocedure P; begin x := 1; end;\nend."},
      {"PLAIN", "unit Plain; interface const Answer = 42; implementation end."},
  };
  // The first row lists Texts before Maths, yet Maths initialises first because Texts uses it.
  // Quad(3) is Twice(Twice(3)) = 12, and Calls ends at 2. Circular uses are reported in the unit
  // where the loop closes: LoopB for LoopA → LoopB → LoopA, and Self for a unit that uses itself.
  std::vector<TUnitCase> table = {
      {"found, initialization in uses order", "uses Texts, Maths; begin Writeln(Quad(3)); Writeln(IntToStr(Calls)); end.", TPasError::None, "",
       "maths init\ntexts init\n12\n2\n"},
      {"case-insensitive", "uses pLaIn; begin Writeln(IntToStr(answer)); end.", TPasError::None, "", "42\n"},
      {"missing", "uses Nowhere; begin end.", TPasError::UnitNotFound, "", ""},
      {"circular", "uses LoopA; begin end.", TPasError::CircularUses, "LoopB", ""},
      {"uses itself", "uses Self; begin end.", TPasError::CircularUses, "Self", ""},
      {"unit with a compile error", "uses Broken; begin end.", TPasError::UnknownIdentifier, "Broken", ""},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.Name);
    TScriptRunner r;
    // Each row gets a fresh runner whose resolver answers Found with the unit text, or an Error
    // text when the upper-cased name has no entry.
    r.Engine.SetUnitResolver([&](std::string_view name) {
      std::string up(name);
      for (auto& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      TPasUnitSource src;
      auto it = units.find(up);
      if (it == units.end()) {
        src.Error = "no file " + up + ".IFS";
        return src;
      }
      src.Found = true;
      src.Text = it->second;
      return src;
    });
    auto res = r.Run(c.Source);
    EXPECT_EQ(res.Error.Code, c.Code) << Describe(res.Error);
    // Rows expecting UnitNotFound leave the error unit unchecked; every other failing row must
    // name the unit it expects.
    if (c.Code != TPasError::None && c.Code != TPasError::UnitNotFound) {
      EXPECT_EQ(res.Error.Pos.Unit, c.ErrorUnit);
    }
    EXPECT_EQ(res.Output, c.Output);
  }
}

TEST(PascalHost, UnitErrorKeepsTheUnitsPosition) {
  TScriptRunner r;
  r.Engine.SetUnitResolver([](std::string_view) { return TPasUnitSource{true, "unit Broken; interface\nimplementation\nprocedure P; begin x := 1; end;\nend.", "", ""}; });
  auto res = r.Run("uses Broken; begin end.");
  EXPECT_EQ(res.Error.Code, TPasError::UnknownIdentifier);
  EXPECT_EQ(res.Error.Pos.Unit, "Broken");
  EXPECT_EQ(res.Error.Pos.Routine, "P");
  EXPECT_EQ(res.Error.PositionText(), "3:20");
}

TEST(PascalHost, StopFromTheHookEndsEveryEndlessLoop) {
  // Each source loops with no natural end, including loops inside a procedure and inside
  // try/finally and try/except. The hook runs every 100 statements and calls Stop on its fifth
  // call. The run must end with Stopped, which the except blocks do not catch.
  for (const char* src : {"begin while true do; end.", "begin repeat until false; end.", "var i: Integer; begin for i := 0 to MaxInt do ; end.",
                          "var i: Integer; begin i := 0; while i >= 0 do begin i := i + 1; if i > 1000 then i := 0; end; end.",
                          "procedure P; begin while True do ; end; begin P; end.",
                          "begin while true do try while true do ; finally end; end.",
                          "begin while true do try while true do ; except end; end."}) {
    SCOPED_TRACE(src);
    TScriptRunner r;
    int calls = 0;
    r.Engine.SetStatementHook([&] {
      // Running() reports true while the hook executes inside a run.
      EXPECT_TRUE(r.Engine.Running());
      if (++calls == 5) r.Engine.Stop();
    }, 100);
    auto res = r.Run(src);
    EXPECT_EQ(res.Error.Code, TPasError::Stopped);
    // Pins the raw numeric value of Stopped as well as the enumerator.
    EXPECT_EQ(static_cast<int>(res.Error.Code), 36);
    // Exactly five hook calls: no further interval comes round after Stop.
    EXPECT_EQ(calls, 5);
    EXPECT_FALSE(r.Engine.Running());
  }
}

TEST(PascalHost, StopFromAHostFunctionEndsAtTheNextStatement) {
  TScriptRunner r;
  // Stop called inside a host function takes effect before the next statement. Writeln('b') never
  // runs and the except block does not catch it, so only "a" is written.
  r.Engine.AddFunction("procedure Halt", [&](TPasCall&) { r.Engine.Stop(); });
  auto res = r.Run("begin Writeln('a'); try Halt; Writeln('b'); except Writeln('caught'); end; Writeln('c'); end.");
  EXPECT_EQ(res.Error.Code, TPasError::Stopped);
  EXPECT_EQ(res.Output, "a\n");
  // the next run is not stopped
  EXPECT_TRUE(r.Run("begin Writeln('d'); end.").Ran);
}

// Stop called while no run is active is not carried into the next run.
TEST(PascalHost, StopWithoutARunDoesNothing) {
  TScriptRunner r;
  r.Engine.Stop();
  EXPECT_TRUE(r.Run("begin Writeln('x'); end.").Ran);
}

TEST(PascalHost, HookCountsStatementsAndLoopIterations) {
  TScriptRunner r;
  int calls = 0;
  // With an interval of 1 the hook fires at least once per iteration even when the loop body is
  // empty, so ten iterations give ten or more calls.
  r.Engine.SetStatementHook([&] { ++calls; }, 1);
  EXPECT_TRUE(r.Run("var i: Integer; begin for i := 1 to 10 do ; end.").Ran);
  EXPECT_GE(calls, 10);
}

TEST(PascalHost, HookMayRunAnotherEngine) {
  TScriptRunner outer;
  int inner = 0;
  // Every 10 statements the hook runs a complete script in a second engine. The outer run is
  // unaffected (100 × 2 = 200), and each inner run sums 1..100 to 5050.
  outer.Engine.SetStatementHook([&] {
    TScriptRunner other;
    auto res = other.Run("var i, n: Integer; begin n := 0; for i := 1 to 100 do n := n + i; Writeln(IntToStr(n)); end.");
    if (res.Output == "5050\n") ++inner;
  }, 10);
  auto res = outer.Run("var i, n: Integer; begin n := 0; for i := 1 to 100 do n := n + 2; Writeln(IntToStr(n)); end.");
  EXPECT_EQ(res.Output, "200\n");
  EXPECT_GT(inner, 5);
}

TEST(PascalHost, HookThatThrowsEndsTheRun) {
  TScriptRunner r;
  // A C++ exception thrown from the hook ends the run with HostError and leaves the engine not
  // running.
  r.Engine.SetStatementHook([] { throw std::runtime_error("window gone"); }, 10);
  auto res = r.Run("begin while True do ; end.");
  EXPECT_EQ(res.Error.Code, TPasError::HostError);
  EXPECT_FALSE(r.Engine.Running());
  // Clearing the hook with an empty function lets the same engine run again.
  r.Engine.SetStatementHook({});
  EXPECT_TRUE(r.Run("begin Writeln('again'); end.").Ran);
}

TEST(PascalHost, CallProcedureByName) {
  TScriptRunner r;
  // Compile alone does not execute the main block, so "main" never appears in the output.
  ASSERT_TRUE(r.Engine.Compile("var n: Integer; procedure Test; begin n := n + 1; Writeln('test ' + IntToStr(n)); end; begin Writeln('main'); end."));
  // Procedure names match regardless of case. The global n keeps its value between calls, so the
  // output shows 1 and then 2.
  EXPECT_TRUE(r.Engine.CallProcedure("TEST"));
  EXPECT_TRUE(r.Engine.CallProcedure("test"));
  EXPECT_EQ(r.Output, "test 1\ntest 2\n");
  // An unknown name fails with UnknownIdentifier and runs nothing, leaving the output unchanged.
  EXPECT_FALSE(r.Engine.CallProcedure("missing"));
  EXPECT_EQ(r.Engine.Error().Code, TPasError::UnknownIdentifier);
  EXPECT_EQ(r.Output, "test 1\ntest 2\n");
}

TEST(PascalHost, VariablesOfTheHost) {
  TScriptRunner r;
  // Host variables are declared by name and type name; the type may be a class such as
  // TIfStringList.
  ASSERT_TRUE(r.Engine.AddVariable("Demo", "string"));
  ASSERT_TRUE(r.Engine.AddVariable("Count", "Integer"));
  ASSERT_TRUE(r.Engine.AddVariable("MyStringList", "TIfStringList"));
  EXPECT_FALSE(r.Engine.AddVariable("Bad", "TNoSuchType"));
  EXPECT_TRUE(r.Engine.SetVariable("Demo", std::string_view("Demo 1.0")));
  // SetVariable finds the variable regardless of case. It refuses a value whose kind does not fit
  // the declared type, and a name never declared.
  EXPECT_TRUE(r.Engine.SetVariable("count", int64_t{5}));
  EXPECT_FALSE(r.Engine.SetVariable("Demo", int64_t{5}));
  EXPECT_FALSE(r.Engine.SetVariable("Nobody", std::string_view("x")));
  // The script reads the host-set values and calls Add on MyStringList without creating it first.
  auto res = r.Run("begin Writeln(Demo + ' ' + IntToStr(Count)); MyStringList.Add('one'); Writeln(IntToStr(MyStringList.Count)); end.");
  EXPECT_TRUE(res.Ran) << Describe(res.Error);
  EXPECT_EQ(res.Output, "Demo 1.0 5\n1\n");
  // HasClass matches class names regardless of case.
  EXPECT_TRUE(r.Engine.HasClass("TIFStringList"));
  EXPECT_FALSE(r.Engine.HasClass("TForm"));
}

TEST(PascalHost, CleanupThenRunAgain) {
  TScriptRunner r;
  // Each run starts from fresh globals: n goes from 0 to 1 and the new list holds one item, so
  // every run prints "11".
  ASSERT_TRUE(r.Engine.Compile("var l: TIfStringList; n: Integer; begin n := n + 1; l := TIfStringList.Create; l.Add('x'); Writeln(IntToStr(n) + IntToStr(l.Count)); end."));
  EXPECT_TRUE(r.Engine.Run());
  // Cleanup keeps the compiled program, so Run works again without another Compile.
  r.Engine.Cleanup();
  EXPECT_TRUE(r.Engine.Compiled());
  EXPECT_TRUE(r.Engine.Run());
  EXPECT_TRUE(r.Engine.Run());
  EXPECT_EQ(r.Output, "11\n11\n11\n");
}

TEST(PascalHost, SetErrorForHostFailures) {
  TPasEngine e;
  // The host can record its own error code and text on the engine; the next line pins the raw
  // value of FileNotReadable.
  e.SetError(TPasError::FileNotReadable, "cannot read x.IFS");
  EXPECT_EQ(static_cast<int>(e.Error().Code), 101);
  EXPECT_EQ(e.Error().Text, "cannot read x.IFS");
  // Setting None without text clears the failed state.
  e.SetError(TPasError::None);
  EXPECT_FALSE(e.Error().Failed());
}

TEST(PascalHost, CompileErrorDropsTheOldProgram) {
  TScriptRunner r;
  ASSERT_TRUE(r.Engine.Compile("begin end."));
  // A failed Compile discards the program compiled before it, so Run fails instead of running the
  // old one.
  EXPECT_FALSE(r.Engine.Compile("begin x end."));
  EXPECT_FALSE(r.Engine.Compiled());
  EXPECT_FALSE(r.Engine.Run());
}

}  // namespace
}  // namespace elx::pas::test
