#pragma once
// Inside of the script engine: types, run-time values, the run state and the bases of the
// evaluator's nodes. Not exported; only the engine's own sources include it.
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pascal/Pascal.h"

namespace elx::pas::impl {

// Names compare without regard to case (ASCII letters only).
inline std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}
inline std::string Upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// ---- types ------------------------------------------------------------------------------

enum class TKind : uint8_t {
  Integer, Boolean, Char, Enum,  // ordinals
  Float, String, Set, Record, Array, DynArray,
  StringList,  // the built-in class TIfStringList (value: object id, 0 = nil)
  Exception,   // an exception object (value: its message)
  Nil, Void
};

struct TType;
struct TField {
  std::string Name;  // as declared
  TType* Type = nullptr;
};

// How a value of a type is written into a variable.
enum class TStoreKind : uint8_t {
  Int64, Int32, UInt32, Int16, UInt16, Int8, UInt8,  // wrap-around
  Checked,                                           // subrange: range error outside Lo..Hi
  Ord,                                               // Boolean, Char, enums: as is
  Float, Single, Str, Agg, Ref, Obj
};

struct TType {
  TKind Kind = TKind::Void;
  std::string Name;
  int64_t Lo = 0, Hi = 0;  // ordinals: bounds; static arrays: index bounds
  TStoreKind Store = TStoreKind::Ord;
  TType* Elem = nullptr;   // arrays: element; sets: element ordinal type
  TType* Index = nullptr;  // static arrays: index type
  TType* Base = nullptr;   // subranges and enums: the host type (itself for a plain type)
  std::vector<TField> Fields;          // records
  std::vector<std::string> EnumNames;  // enums (on the base type)
  int64_t Cells = 1;                   // value slots of one value (records and static arrays)

  bool IsOrdinal() const {
    return Kind == TKind::Integer || Kind == TKind::Boolean || Kind == TKind::Char || Kind == TKind::Enum;
  }
  bool IsNumeric() const { return Kind == TKind::Integer || Kind == TKind::Float; }
  // Number of values; 0 when there are too many to count.
  int64_t Count() const {
    uint64_t n = static_cast<uint64_t>(Hi) - static_cast<uint64_t>(Lo) + 1;
    return n > static_cast<uint64_t>(INT64_MAX) ? 0 : static_cast<int64_t>(n);
  }
  const TType* Root() const { return Base ? Base : this; }
};

// The types every program knows (engine-lifetime, shared by all compiled programs).
struct TBasicTypes {
  TBasicTypes();
  TType Integer, Cardinal, Int64, Byte, Word, SmallInt, ShortInt;
  TType Boolean, Char, Double, Single, String, StringList, Exception, Nil, Void;
  TType CharSet;  // set of Char: the type of literals of Char elements
  TType ByteSet;  // set of 0..255
  // Finds a type by its (lower-case) name; null when there is none.
  TType* Find(const std::string& lower);
};

bool SameType(const TType* a, const TType* b);
std::string TypeName(const TType* t);

// ---- values -----------------------------------------------------------------------------

struct TAgg;
// One variable slot. Ordinals and objects use I, floats F (they share the bytes), strings and
// sets (32 bytes) S,
// records, static and dynamic arrays A; var parameters point with Ref at their variable (A then
// keeps the array alive that holds it).
struct TValue {
  union {
    int64_t I = 0;
    double F;
    TValue* Ref;
  };
  std::string S;
  std::shared_ptr<TAgg> A;
};
struct TAgg {
  std::vector<TValue> Items;
};

constexpr size_t SetBytes = 32;
// Limits against hostile scripts.
constexpr size_t MaxStringBytes = 256u << 20;
constexpr int64_t MaxArrayItems = (256 << 20) / static_cast<int64_t>(sizeof(TValue));  // SetLength
constexpr int64_t MaxStaticCells = 1 << 20;   // one record or static array type
constexpr int64_t MaxGlobalCells = 4 << 20;   // all global variables
constexpr int64_t MaxFrameCells = 4 << 20;    // records and static arrays of all live frames

// Rounds to single precision; beyond its range to an infinity.
inline double ToSingle(double v) {
  if (std::isfinite(v) && std::fabs(v) > FLT_MAX) return v > 0 ? HUGE_VAL : -HUGE_VAL;
  return static_cast<float>(v);
}

void InitValue(const TType* t, TValue& v);                      // default value of a fresh slot
void CopyValue(const TType* t, const TValue& from, TValue& to);  // assignment (value semantics)

// ---- errors -----------------------------------------------------------------------------

struct TRoutine;
// A run error or an exception raised by the script; thrown through the evaluator.
struct TRunError {
  TPasError Code = TPasError::None;
  std::string Text;
  int Line = 0, Col = 0;
  const TRoutine* Routine = nullptr;
  bool Catchable() const { return Code != TPasError::Stopped && Code != TPasError::StackOverflow; }
};
struct TCompileError {
  TPasError Code = TPasError::Syntax;
  std::string Text;
  int Line = 0, Col = 0;
  std::string Unit;
  std::string Routine;
};

// ---- run state --------------------------------------------------------------------------

class TStringLists;

// The value stack: frames of slots in chunks that never move while a frame lives.
class TValueStack {
 public:
  struct TMark {
    size_t Chunk = 0, Top = 0;
  };
  TMark Mark() const { return {FChunk, FTop}; }
  TValue* Push(size_t n) {
    if (FCur && FTop + n <= FCurSize) {
      TValue* slots = FCur + FTop;
      FTop += n;
      return slots;
    }
    return PushSlow(n);
  }
  // Back to `m`; `clear`: the n slots at `slots` held strings, arrays or references.
  void Release(TMark m, TValue* slots, size_t n, bool clear) {
    if (clear) ClearSlots(slots, n);
    if (m.Chunk != FChunk) {
      FCur = FChunks[m.Chunk].get();
      FCurSize = FSizes[m.Chunk];
    }
    FChunk = m.Chunk;
    FTop = m.Top;
  }

 private:
  static constexpr size_t ChunkSize = 16384;
  TValue* PushSlow(size_t n);
  static void ClearSlots(TValue* slots, size_t n);
  std::vector<std::unique_ptr<TValue[]>> FChunks;
  std::vector<size_t> FSizes;
  size_t FChunk = 0, FTop = 0;
  TValue* FCur = nullptr;
  size_t FCurSize = 0;
};

struct TFrame {
  TValue* Slots = nullptr;
  TFrame* Link = nullptr;  // frame of the enclosing routine
};

struct TStmt;
// Everything a run needs; one per engine, alive between Run/CallProcedure until Cleanup.
struct TRun {
  TValue* Slots = nullptr;  // current frame
  TFrame* Frame = nullptr;
  std::vector<TValue> Globals;
  TValueStack Stack;
  int Counter = 1024;        // statements until the next hook call
  bool StopPending = false;  // set by Stop(): the next statement fails
  int Depth = 0;
  int MaxDepth = 1000;
  int64_t FrameCells = 0;  // value slots in records and static arrays of the live frames
  const char* StackBase = nullptr;
  size_t StackBudget = 3u << 20;
  const TRoutine* Routine = nullptr;  // running routine (null: a main block)
  std::vector<const TRunError*> Handling;  // exceptions being handled (for "raise;")
  TStringLists* Lists = nullptr;
  uint64_t RandomState = 0x9E3779B97F4A7C15ull;

  // the hook, installed by the engine
  void (*HookFn)(void*) = nullptr;
  void* HookCtx = nullptr;
  int Interval = 1024;

  // One statement or loop iteration.
  void Tick(int line, int col) {
    if (--Counter <= 0) Slow(line, col);
  }
  void Slow(int line, int col);
  [[noreturn]] void Fail(TPasError code, std::string text, int line, int col) const;
  void CheckStack(int line, int col) {
    char probe = 0;
    const char* here = &probe;
    size_t used = StackBase > here ? static_cast<size_t>(StackBase - here) : static_cast<size_t>(here - StackBase);
    if (used > StackBudget) StackOverflow(line, col);
  }
  [[noreturn]] void StackOverflow(int line, int col) const;
};

// ---- nodes ------------------------------------------------------------------------------

struct TNode {
  virtual ~TNode() = default;
  int Line = 0, Col = 0;
};

struct TExpr : TNode {
  TType* Type = nullptr;
  virtual int64_t EvalInt(TRun& r);
  virtual double EvalFloat(TRun& r);
  // Strings and sets: a reference to the value (to a variable or to `tmp`).
  virtual const std::string& EvalStr(TRun& r, std::string& tmp);
  // Any type (records and arrays are copied).
  virtual void EvalValue(TRun& r, TValue& out);
  // Variables: their slot; keeps the dynamic array holding it alive in `keep` when asked.
  virtual TValue* Ref(TRun& r);
  virtual TValue* RefKeep(TRun& r, std::shared_ptr<TAgg>& keep) { return Ref(r); }
  virtual bool IsLValue() const { return false; }
  virtual bool IsConst() const { return false; }
  bool ReadOnly = false;  // const parameters and parts of constants
};

enum class TFlow : uint8_t { Normal, Break, Continue, Exit };

struct TStmt : TNode {
  virtual TFlow Exec(TRun& r) = 0;
};

struct TRoutine {
  std::string Name;
  std::string Unit;
  int Level = 1;           // 1: a routine of the main level; +1 per nesting
  bool IsFunction = false;
  bool HasBody = false;
  bool Forward = false;
  int DeclLine = 0, DeclCol = 0;
  struct TParam {
    std::string Name;
    TType* Type = nullptr;
    bool IsVar = false;
    bool IsConst = false;
  };
  std::vector<TParam> Params;  // slots 1..n; slot 0 is the result
  TType* Result = nullptr;
  size_t FrameSize = 1;
  bool Plain = true;  // every slot an ordinal or a float: nothing to clear after a call
  int64_t FrameCells = 0;  // value slots its records and static arrays take
  std::vector<std::pair<size_t, TType*>> InitSlots;  // locals that need more than zeroing
  TStmt* Body = nullptr;
};

}  // namespace elx::pas::impl
