#pragma once
// The Pascal-dialect script engine: compiles program and unit texts and runs them.
//
// Standard C++ only; it knows nothing of records, devices or windows. The host registers its
// functions (with their Pascal declaration text), its units and its variables, resolves the
// units a script uses, and is called back periodically while a script runs.
//
// Strings are byte strings (one byte per Char, the text encoding is the host's business).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace elx::pas {

// Error codes of the engine. Codes 36 (stopped), 100 and 101 (set by hosts) are fixed; the
// others group the engine's own failures.
enum class TPasError : int {
  None = 0,
  // compile errors
  Syntax = 1,             // unexpected token, missing ';' and the like
  UnknownIdentifier = 2,  // name not declared (message names it)
  TypeMismatch = 3,       // incompatible types, wrong argument count, not an l-value ...
  Duplicate = 4,          // identifier declared twice in one scope
  UnitNotFound = 5,       // the unit resolver knows no such unit
  CircularUses = 6,       // a unit uses itself, directly or through others
  NotSupported = 7,       // a feature this engine refuses (OLE automation, external libraries)
  InvalidConstant = 8,    // constant expression expected / overflow in a constant
  UnitError = 9,          // a used unit failed to compile (message has the unit's error)
  // run errors
  RangeError = 20,        // index or subrange out of range, string index, Chr/Succ/Pred ...
  DivisionByZero = 21,    // div, mod or / by zero
  NilAccess = 22,         // use of an object variable that holds nil
  StackOverflow = 23,     // call depth above the limit
  ConversionError = 24,   // StrToInt and friends on bad text
  Exception = 25,         // an exception raised by the script (raise) and not handled
  HostError = 26,         // a host function reported a failure
  OutOfMemory = 27,       // SetLength or string growth beyond the engine's limits
  Stopped = 36,           // the host stopped the run
  // set by hosts
  EmptyCommand = 100,
  FileNotReadable = 101,
};

// Where an error happened. Line and column count from 1; 0 when unknown.
struct TPasPosition {
  std::string Unit;     // unit name, or the program name ("" for the main text without a name)
  std::string Routine;  // routine name, "" for the main block
  int Line = 0;
  int Col = 0;
};

struct TPasErrorInfo {
  TPasError Code = TPasError::None;
  std::string Text;  // one line, English, without the position
  TPasPosition Pos;
  // "line:col" as hosts show it after the routine name.
  std::string PositionText() const;
  bool Failed() const { return Code != TPasError::None; }
};

// Arguments and result of one call of a host function. Index i counts the declared
// parameters from 0. Reading a parameter as a type it does not have is a programming error of
// the host (asserted); the engine converts the script's arguments to the declared types before
// the call.
class TPasCall {
 public:
  virtual int64_t Int(size_t i) const = 0;      // ordinal parameters (integers, Char, Boolean, enums)
  virtual double Float(size_t i) const = 0;     // Single, Double, Extended, Real (integers widen)
  virtual std::string Str(size_t i) const = 0;  // string (Char widens to a one-byte string)
  virtual bool Bool(size_t i) const = 0;
  // var parameters: write back.
  virtual void SetInt(size_t i, int64_t v) = 0;
  virtual void SetFloat(size_t i, double v) = 0;
  virtual void SetStr(size_t i, std::string v) = 0;
  virtual void SetBool(size_t i, bool v) = 0;
  // function result (of the declared result type)
  virtual void ResultInt(int64_t v) = 0;
  virtual void ResultFloat(double v) = 0;
  virtual void ResultStr(std::string v) = 0;
  virtual void ResultBool(bool v) = 0;
  // Ends the run with a run error (code HostError unless given) at the calling statement.
  virtual void Fail(std::string text, TPasError code = TPasError::HostError) = 0;

 protected:
  ~TPasCall() = default;
};

using THostFunction = std::function<void(TPasCall&)>;

// Text of a unit the script uses, as the host's resolver finds it.
struct TPasUnitSource {
  bool Found = false;
  std::string Text;      // the unit's source
  std::string FileName;  // for messages; may be empty
  std::string Error;     // why it was not found/readable (used when Found is false)
};
using TPasUnitResolver = std::function<TPasUnitSource(std::string_view unitName)>;

class TPasEngine {
 public:
  TPasEngine();
  ~TPasEngine();
  TPasEngine(const TPasEngine&) = delete;
  TPasEngine& operator=(const TPasEngine&) = delete;

  // --- what the host offers (before Compile) -----------------------------------------------
  // Registers a host function or procedure from its declaration text, for example
  // "function ImportTest(S1:string;s2:Longint;s3:Byte;s4:Word;var s5:string):string;".
  // `unit` "SYSTEM" is always visible; any other name becomes a host unit that a script
  // sees after "uses NAME" (case-insensitive). A host function replaces a built-in routine of
  // the same name. Returns false (and sets Error()) when the declaration does not parse.
  bool AddFunction(std::string_view declaration, THostFunction fn,
                   std::string_view unit = "SYSTEM");
  // Declares a global variable visible to scripts compiled afterwards: `typeName` is a type
  // of the language ("string", "Integer", "Double", "Boolean", ...) or a class of the
  // engine ("TIfStringList": the variable gets a new instance). False for an unknown type.
  bool AddVariable(std::string_view name, std::string_view typeName);
  // Value of a host-declared variable (string/number types; false when unknown or mismatched).
  bool SetVariable(std::string_view name, std::string_view value);
  bool SetVariable(std::string_view name, int64_t value);
  bool SetVariable(std::string_view name, double value);
  // True when the engine has a class of that name (case-insensitive).
  bool HasClass(std::string_view className) const;
  // Finds the units of "uses" clauses that are not host units. Without a resolver only host
  // units exist.
  void SetUnitResolver(TPasUnitResolver resolver);

  // --- compile and run ---------------------------------------------------------------------
  // Compiles a program text (or a text without "program" header: then the text is a block
  // of declarations and a main "begin ... end."). Replaces what was compiled before and its
  // run-time data. False with Error() set on a compile error.
  bool Compile(std::string_view source, std::string_view name = "");
  bool Compiled() const;
  // Runs the main block. False with Error() set on a run error (Stopped included).
  bool Run();
  // Calls a parameterless procedure of the compiled program by name (case-insensitive). False
  // with error UnknownIdentifier when there is none (nothing runs), or on a run error.
  bool CallProcedure(std::string_view name);
  // Whether the compiled program has a parameterless procedure of that name (case-insensitive).
  bool HasProcedure(std::string_view name) const;
  // Releases the run-time data (globals, objects); the compiled program stays.
  void Cleanup();

  // --- control while running ---------------------------------------------------------------
  // Called from the running script at statement boundaries (every statement and every loop
  // iteration counts; the engine calls the hook every `interval` of them, and whenever a stop
  // is pending). The hook may process window events, call Stop(), even start nothing else
  // on this engine. Empty: no hook.
  void SetStatementHook(std::function<void()> hook, unsigned interval = 1024);
  // Ends the running script at its next statement with error Stopped (36). Safe to call from
  // the hook or from a host function; has no effect when nothing runs.
  void Stop();
  bool Running() const;
  // Limit of nested calls of script routines; beyond it the run fails with StackOverflow.
  void SetMaxCallDepth(int depth);

  // --- errors ------------------------------------------------------------------------------
  const TPasErrorInfo& Error() const;
  // Sets (or with None clears) the error, for hosts that fail before compiling (codes 100, 101).
  void SetError(TPasError code, std::string text = {});

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace elx::pas
