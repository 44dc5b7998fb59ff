#pragma once
// The evaluator: expression and statement nodes with every name already resolved to a slot
// and every operation to its typed form. The compiler builds them; they live in the compiled
// program's arena.
#include <functional>
#include <string>
#include <vector>

#include "platform/pascal/PasCore.h"

namespace elx::pas::impl {

// Writes the value of `src` (already of a compatible type) into `dst` as type `t` stores it.
void Store(const TType* t, TValue& dst, TExpr* src, TRun& r);
// Fits an ordinal into the type: wraps integers, checks subranges.
int64_t FitOrdinal(const TType* t, int64_t v, TRun& r, int line, int col);

// ---- leaves -----------------------------------------------------------------------------

struct TConst final : TExpr {
  TValue Value;
  int64_t EvalInt(TRun&) override { return Value.I; }
  double EvalFloat(TRun&) override { return Value.F; }
  const std::string& EvalStr(TRun&, std::string&) override { return Value.S; }
  void EvalValue(TRun&, TValue& out) override { CopyValue(Type, Value, out); }
  TValue* Ref(TRun&) override { return &Value; }  // typed constants of arrays and records
  bool IsConst() const override { return true; }
};

// Base of variable accesses: everything is read through the final class's Ref().
template <class D>
struct TVarBase : TExpr {
  int64_t EvalInt(TRun& r) override { return static_cast<D*>(this)->D::Ref(r)->I; }
  double EvalFloat(TRun& r) override { return static_cast<D*>(this)->D::Ref(r)->F; }
  const std::string& EvalStr(TRun& r, std::string&) override { return static_cast<D*>(this)->D::Ref(r)->S; }
  void EvalValue(TRun& r, TValue& out) override { CopyValue(Type, *static_cast<D*>(this)->D::Ref(r), out); }
  bool IsLValue() const override { return true; }
};

struct TGlobalVar final : TVarBase<TGlobalVar> {
  size_t Slot = 0;
  TValue* Ref(TRun& r) override { return &r.Globals[Slot]; }
  int64_t EvalInt(TRun& r) override { return r.Globals[Slot].I; }
  double EvalFloat(TRun& r) override { return r.Globals[Slot].F; }
};
struct TLocalVar final : TVarBase<TLocalVar> {
  size_t Slot = 0;
  TValue* Ref(TRun& r) override { return &r.Slots[Slot]; }
  int64_t EvalInt(TRun& r) override { return r.Slots[Slot].I; }
  double EvalFloat(TRun& r) override { return r.Slots[Slot].F; }
};
struct TOuterVar final : TVarBase<TOuterVar> {
  size_t Slot = 0;
  int Hops = 1;
  TValue* Ref(TRun& r) override {
    TFrame* f = r.Frame;
    for (int i = 0; i < Hops; ++i) f = f->Link;
    return &f->Slots[Slot];
  }
};
// var parameters: the slot points at the variable
struct TLocalRefVar final : TVarBase<TLocalRefVar> {
  size_t Slot = 0;
  TValue* Ref(TRun& r) override { return r.Slots[Slot].Ref; }
  TValue* RefKeep(TRun& r, std::shared_ptr<TAgg>& keep) override {
    keep = r.Slots[Slot].A;
    return r.Slots[Slot].Ref;
  }
};
struct TOuterRefVar final : TVarBase<TOuterRefVar> {
  size_t Slot = 0;
  int Hops = 1;
  TValue* Ref(TRun& r) override {
    TFrame* f = r.Frame;
    for (int i = 0; i < Hops; ++i) f = f->Link;
    return f->Slots[Slot].Ref;
  }
};

struct TFieldAccess final : TVarBase<TFieldAccess> {
  TExpr* Base = nullptr;
  size_t Index = 0;
  TValue* Ref(TRun& r) override { return &Base->Ref(r)->A->Items[Index]; }
  TValue* RefKeep(TRun& r, std::shared_ptr<TAgg>& keep) override { return &Base->RefKeep(r, keep)->A->Items[Index]; }
};

struct TArrayIndex final : TVarBase<TArrayIndex> {
  TExpr* Base = nullptr;
  TExpr* Index = nullptr;
  int64_t Lo = 0, Count = 0;
  bool Dynamic = false;
  // shortcuts for a base and an index that are plain variables
  enum : uint8_t { ByNode, ByLocal, ByLocalRef, ByGlobal };
  uint8_t BaseMode = ByNode, IndexMode = ByNode;
  size_t BaseSlot = 0, IndexSlot = 0;
  TValue* Locate(TRun& r, TValue* base, int64_t i) {
    if (Dynamic) {
      if (base->A && i >= 0 && static_cast<uint64_t>(i) < base->A->Items.size()) return &base->A->Items[static_cast<size_t>(i)];
    } else if (uint64_t at = static_cast<uint64_t>(i) - static_cast<uint64_t>(Lo); at < static_cast<uint64_t>(Count)) {
      return &base->A->Items[static_cast<size_t>(at)];  // unsigned: i - Lo must not overflow past the check
    }
    OutOfRange(r, base, i);
  }
  [[noreturn]] void OutOfRange(TRun& r, TValue* base, int64_t i);
  TValue* Ref(TRun& r) override {
    int64_t i = IndexMode == ByLocal ? r.Slots[IndexSlot].I : IndexMode == ByGlobal ? r.Globals[IndexSlot].I : Index->EvalInt(r);
    TValue* b = BaseMode == ByLocal      ? &r.Slots[BaseSlot]
                : BaseMode == ByLocalRef ? r.Slots[BaseSlot].Ref
                : BaseMode == ByGlobal   ? &r.Globals[BaseSlot]
                                         : Base->Ref(r);
    return Locate(r, b, i);
  }
  TValue* RefKeep(TRun& r, std::shared_ptr<TAgg>& keep) override {
    int64_t i = Index->EvalInt(r);
    TValue* b = Base->RefKeep(r, keep);
    if (Dynamic) keep = b->A;
    return Locate(r, b, i);
  }
};

// a[i] where the array and the index are plain variables: no calls inside
template <uint8_t BaseMode, uint8_t IndexMode, bool Dynamic>
struct TArrayIndexAt final : TVarBase<TArrayIndexAt<BaseMode, IndexMode, Dynamic>> {
  TArrayIndex* General = nullptr;  // the same access through nodes (errors, var arguments)
  TValue* Ref(TRun& r) override {
    int64_t i = IndexMode == TArrayIndex::ByLocal ? r.Slots[General->IndexSlot].I : r.Globals[General->IndexSlot].I;
    TValue* b = BaseMode == TArrayIndex::ByLocal      ? &r.Slots[General->BaseSlot]
                : BaseMode == TArrayIndex::ByLocalRef ? r.Slots[General->BaseSlot].Ref
                                                      : &r.Globals[General->BaseSlot];
    if constexpr (Dynamic) {
      if (b->A && static_cast<uint64_t>(i) < b->A->Items.size()) return &b->A->Items[static_cast<size_t>(i)];
    } else {
      uint64_t at = static_cast<uint64_t>(i) - static_cast<uint64_t>(General->Lo);
      if (at < static_cast<uint64_t>(General->Count)) return &b->A->Items[static_cast<size_t>(at)];
    }
    General->OutOfRange(r, b, i);
  }
  TValue* RefKeep(TRun& r, std::shared_ptr<TAgg>& keep) override { return General->RefKeep(r, keep); }
};

// s[i] of a string (a Char value)
struct TStrIndex final : TExpr {
  TExpr* Base = nullptr;
  TExpr* Index = nullptr;
  int64_t EvalInt(TRun& r) override;
};

// ---- conversions ------------------------------------------------------------------------

struct TIntToFloat final : TExpr {
  TExpr* Arg = nullptr;
  double EvalFloat(TRun& r) override { return static_cast<double>(Arg->EvalInt(r)); }
};
struct TLocalIntAsFloat final : TExpr {
  size_t Slot = 0;
  double EvalFloat(TRun& r) override { return static_cast<double>(r.Slots[Slot].I); }
};
struct TGlobalIntAsFloat final : TExpr {
  size_t Slot = 0;
  double EvalFloat(TRun& r) override { return static_cast<double>(r.Globals[Slot].I); }
};
struct TCharToStr final : TExpr {
  TExpr* Arg = nullptr;
  const std::string& EvalStr(TRun& r, std::string& tmp) override {
    tmp.assign(1, static_cast<char>(Arg->EvalInt(r)));
    return tmp;
  }
};
// Integer(x), Byte(x), Char(x), enum(x): fits the ordinal into the type
struct TOrdCast final : TExpr {
  TExpr* Arg = nullptr;
  int64_t EvalInt(TRun& r) override;
};
// Checks an ordinal against a subrange when it is passed on (e.g. to a parameter)
struct TFloatToSingle final : TExpr {
  TExpr* Arg = nullptr;
  double EvalFloat(TRun& r) override { return ToSingle(Arg->EvalFloat(r)); }
};

// ---- operators --------------------------------------------------------------------------

enum class TOp : uint8_t { Add, Sub, Mul, Div, IntDiv, Mod, And, Or, Xor, Shl, Shr, Eq, Ne, Lt, Le, Gt, Ge, In };

inline int64_t IntArith(TOp op, int64_t a, int64_t b) {
  auto ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
  switch (op) {
    case TOp::Add: return static_cast<int64_t>(ua + ub);
    case TOp::Sub: return static_cast<int64_t>(ua - ub);
    case TOp::Mul: return static_cast<int64_t>(ua * ub);
    case TOp::And: return a & b;
    case TOp::Or: return a | b;
    case TOp::Xor: return a ^ b;
    case TOp::Shl: return b >= 64 || b < 0 ? 0 : static_cast<int64_t>(ua << b);
    case TOp::Shr: return b >= 64 || b < 0 ? 0 : static_cast<int64_t>(ua >> b);
    case TOp::Eq: return a == b;
    case TOp::Ne: return a != b;
    case TOp::Lt: return a < b;
    case TOp::Le: return a <= b;
    case TOp::Gt: return a > b;
    case TOp::Ge: return a >= b;
    default: return 0;
  }
}

struct TIntBinBase : TExpr {
  TExpr* L = nullptr;
  TExpr* R = nullptr;
};
template <TOp Op>
struct TIntBin final : TIntBinBase {
  int64_t EvalInt(TRun& r) override { return IntArith(Op, L->EvalInt(r), R->EvalInt(r)); }
};
// an integer operation with a constant right operand (i + 1, i < n ...)
struct TIntBinKBase : TExpr {
  TExpr* L = nullptr;
  int64_t K = 0;
};
template <TOp Op>
struct TIntBinK final : TIntBinKBase {
  int64_t EvalInt(TRun& r) override { return IntArith(Op, L->EvalInt(r), K); }
};
// a local or global integer and a constant
struct TIntBinVKBase : TExpr {
  size_t A = 0;
  int64_t K = 0;
};
template <TOp Op>
struct TIntBinLK final : TIntBinVKBase {
  int64_t EvalInt(TRun& r) override { return IntArith(Op, r.Slots[A].I, K); }
};
template <TOp Op>
struct TIntBinGK final : TIntBinVKBase {
  int64_t EvalInt(TRun& r) override { return IntArith(Op, r.Globals[A].I, K); }
};
// a local integer against a local integer
struct TIntBinLLBase : TExpr {
  size_t A = 0, B = 0;
};
template <TOp Op>
struct TIntBinLL final : TIntBinLLBase {
  int64_t EvalInt(TRun& r) override { return IntArith(Op, r.Slots[A].I, r.Slots[B].I); }
};

// a global integer against a global integer
template <TOp Op>
struct TIntBinGG final : TIntBinLLBase {
  int64_t EvalInt(TRun& r) override { return IntArith(Op, r.Globals[A].I, r.Globals[B].I); }
};

struct TIntDivMod final : TExpr {
  TExpr* L = nullptr;
  TExpr* R = nullptr;
  bool IsMod = false;
  int64_t EvalInt(TRun& r) override;
};

struct TFloatBinBase : TExpr {
  TExpr* L = nullptr;
  TExpr* R = nullptr;
};
template <TOp Op>
struct TFloatBin final : TFloatBinBase {
  double EvalFloat(TRun& r) override {
    double a = L->EvalFloat(r), b = R->EvalFloat(r);
    if constexpr (Op == TOp::Add) return a + b;
    if constexpr (Op == TOp::Sub) return a - b;
    if constexpr (Op == TOp::Mul) return a * b;
    return 0;
  }
  int64_t EvalInt(TRun& r) override {  // comparisons
    double a = L->EvalFloat(r), b = R->EvalFloat(r);
    if constexpr (Op == TOp::Eq) return a == b;
    if constexpr (Op == TOp::Ne) return a != b;
    if constexpr (Op == TOp::Lt) return a < b;
    if constexpr (Op == TOp::Le) return a <= b;
    if constexpr (Op == TOp::Gt) return a > b;
    if constexpr (Op == TOp::Ge) return a >= b;
    return 0;
  }
};
// x div k, x mod k with a constant k other than 0 and -1
struct TIntDivModK final : TExpr {
  TExpr* L = nullptr;
  int64_t K = 1;
  bool IsMod = false;
  int64_t EvalInt(TRun& r) override {
    int64_t v = L->EvalInt(r);
    if (v == static_cast<int32_t>(v) && K == static_cast<int32_t>(K)) {  // the short division is much faster
      auto a = static_cast<int32_t>(v), b = static_cast<int32_t>(K);
      return IsMod ? a % b : a / b;
    }
    return IsMod ? v % K : v / K;
  }
};
struct TFloatDivideK final : TExpr {
  TExpr* L = nullptr;
  double K = 1;
  double EvalFloat(TRun& r) override { return L->EvalFloat(r) / K; }
};
// x + k, x - k, x * k with a constant k
struct TFloatBinK final : TExpr {
  TExpr* L = nullptr;
  double K = 0;
  TOp Op = TOp::Add;
  double EvalFloat(TRun& r) override {
    double a = L->EvalFloat(r);
    return Op == TOp::Add ? a + K : Op == TOp::Sub ? a - K : a * K;
  }
};
struct TFloatDivide final : TExpr {
  TExpr* L = nullptr;
  TExpr* R = nullptr;
  double EvalFloat(TRun& r) override;
};

struct TStrCmp final : TExpr {
  TExpr* L = nullptr;
  TExpr* R = nullptr;
  TOp Op = TOp::Eq;
  int64_t EvalInt(TRun& r) override;
};
// a + b + c ... of strings (and Chars converted)
struct TStrConcat final : TExpr {
  std::vector<TExpr*> Parts;
  const std::string& EvalStr(TRun& r, std::string& tmp) override;
};

struct TBoolAndOr final : TExpr {  // short-circuit
  TExpr* L = nullptr;
  TExpr* R = nullptr;
  bool IsOr = false;
  int64_t EvalInt(TRun& r) override { return IsOr ? (L->EvalInt(r) || R->EvalInt(r)) : (L->EvalInt(r) && R->EvalInt(r)); }
};
struct TUnary final : TExpr {
  enum TWhat : uint8_t { NotBool, NotInt, NegInt, NegFloat } What = NotBool;
  TExpr* Arg = nullptr;
  int64_t EvalInt(TRun& r) override {
    int64_t v = Arg->EvalInt(r);
    if (What == NotBool) return !v;
    if (What == NotInt) return ~v;
    return static_cast<int64_t>(0 - static_cast<uint64_t>(v));
  }
  double EvalFloat(TRun& r) override { return -Arg->EvalFloat(r); }
};

// sets: 32-byte strings of bits
struct TSetBin final : TExpr {
  TExpr* L = nullptr;
  TExpr* R = nullptr;
  TOp Op = TOp::Add;
  const std::string& EvalStr(TRun& r, std::string& tmp) override;
  int64_t EvalInt(TRun& r) override;  // comparisons
};
struct TSetIn final : TExpr {
  TExpr* Elem = nullptr;
  TExpr* Set = nullptr;
  int64_t EvalInt(TRun& r) override;
};
struct TSetLiteral final : TExpr {
  std::vector<std::pair<TExpr*, TExpr*>> Items;  // second null: one element
  const std::string& EvalStr(TRun& r, std::string& tmp) override;
};
// obj = nil, arr = nil, obj1 = obj2
struct TRefCmp final : TExpr {
  TExpr* L = nullptr;
  TExpr* R = nullptr;
  bool Ne = false;
  int64_t EvalInt(TRun& r) override;
};

// ---- calls ------------------------------------------------------------------------------

struct TCall final : TExpr {
  TRoutine* Rt = nullptr;
  std::vector<TExpr*> Args;
  // How each argument is passed, decided when the call is compiled (one per item of Args).
  enum class TArgMode : uint8_t { Var, Int32, Int64, Float, Other };
  std::vector<TArgMode> ArgModes;
  int Hops = 0;  // static links to follow from the caller's frame to the callee's parent
  template <class Get>
  auto Invoke(TRun& r, Get get);
  [[noreturn]] void TooDeep(TRun& r) const;
  [[noreturn]] void TooManyCells(TRun& r) const;
  int64_t EvalInt(TRun& r) override;
  double EvalFloat(TRun& r) override;
  const std::string& EvalStr(TRun& r, std::string& tmp) override;
  void EvalValue(TRun& r, TValue& out) override;
};

struct THostDecl;
struct THostCall final : TExpr {
  const THostDecl* Decl = nullptr;
  std::vector<TExpr*> Args;
  void Call(TRun& r, TValue& result);
  int64_t EvalInt(TRun& r) override;
  double EvalFloat(TRun& r) override;
  const std::string& EvalStr(TRun& r, std::string& tmp) override;
  void EvalValue(TRun& r, TValue& out) override;
};

enum class TBuiltin : uint8_t {
  Length, Copy, Pos, UpperCase, LowerCase, Trim, TrimLeft, TrimRight, IntToStr, StrToInt, StrToIntDef, FloatToStr,
  Format, Round, Trunc, Frac, Int, AbsInt, AbsFloat, SqrInt, SqrFloat, Sqrt, Sin, Cos, ArcTan, Exp, Ln,
  Ord, Chr, Succ, Pred, Odd, Random, RandomFloat, Randomize, High, Low, IntToHex, StringOfChar, Pi, StrToFloat,
  // procedures
  Inc, Dec, SetLength, Delete, Insert, Writeln, Assigned
};

struct TBuiltinCall final : TExpr {
  TBuiltin Id = TBuiltin::Length;
  std::vector<TExpr*> Args;
  std::vector<TType*> ArgTypes;  // Format: the types of the open array's items
  int64_t EvalInt(TRun& r) override;
  double EvalFloat(TRun& r) override;
  const std::string& EvalStr(TRun& r, std::string& tmp) override;
  void EvalValue(TRun& r, TValue& out) override;
  void Perform(TRun& r);  // procedures
};

// TIfStringList and Exception
enum class TMethod : uint8_t { Create, Free, Add, Count, Get, Put, GetText, SetText, Clear, IndexOf, Delete, Sort, ExcCreate, ExcMessage };
struct TMethodCall final : TExpr {
  TMethod Id = TMethod::Create;
  TExpr* Obj = nullptr;
  std::vector<TExpr*> Args;
  int64_t EvalInt(TRun& r) override;
  const std::string& EvalStr(TRun& r, std::string& tmp) override;
  void Perform(TRun& r);
};

// ---- statements -------------------------------------------------------------------------

struct TBlock final : TStmt {
  std::vector<TStmt*> Items;
  TFlow Exec(TRun& r) override {
    for (TStmt* s : Items) {
      r.Tick(s->Line, s->Col);
      TFlow f = s->Exec(r);
      if (f != TFlow::Normal) return f;
    }
    return TFlow::Normal;
  }
};
struct TEmpty final : TStmt {
  TFlow Exec(TRun&) override { return TFlow::Normal; }
};
struct TAssign final : TStmt {
  TExpr* Target = nullptr;
  TExpr* Src = nullptr;
  TFlow Exec(TRun& r) override;
};
// local := integer expression (the commonest statement)
struct TAssignLocalInt final : TStmt {
  size_t Slot = 0;
  TStoreKind Kind = TStoreKind::Int64;
  TExpr* Src = nullptr;
  TFlow Exec(TRun& r) override;
};
// local := expression, for Integer and Int64 without a switch
template <bool Narrow>
struct TAssignLocalIntOf final : TStmt {
  size_t Slot = 0;
  TExpr* Src = nullptr;
  TFlow Exec(TRun& r) override {
    int64_t v = Src->EvalInt(r);
    r.Slots[Slot].I = Narrow ? static_cast<int32_t>(v) : v;
    return TFlow::Normal;
  }
};
// any variable := expression, for Integer and Int64 (array elements, fields, var parameters)
template <bool Narrow>
struct TAssignIntOf final : TStmt {
  TExpr* Target = nullptr;
  TExpr* Src = nullptr;
  TFlow Exec(TRun& r) override {
    int64_t v = Src->EvalInt(r);
    Target->Ref(r)->I = Narrow ? static_cast<int32_t>(v) : v;
    return TFlow::Normal;
  }
};
struct TAssignGlobalInt final : TStmt {
  size_t Slot = 0;
  TStoreKind Kind = TStoreKind::Int64;
  TExpr* Src = nullptr;
  TFlow Exec(TRun& r) override;
};
struct TAssignGlobalFloat final : TStmt {
  size_t Slot = 0;
  TExpr* Src = nullptr;
  TFlow Exec(TRun& r) override {
    r.Globals[Slot].F = Src->EvalFloat(r);
    return TFlow::Normal;
  }
};
struct TAssignLocalFloat final : TStmt {
  size_t Slot = 0;
  TExpr* Src = nullptr;
  TFlow Exec(TRun& r) override {
    r.Slots[Slot].F = Src->EvalFloat(r);
    return TFlow::Normal;
  }
};
// s := s + x
struct TAppendStr final : TStmt {
  TExpr* Target = nullptr;
  std::vector<TExpr*> Parts;
  TFlow Exec(TRun& r) override;
};
struct TAssignStrChar final : TStmt {
  TExpr* Target = nullptr;
  TExpr* Index = nullptr;
  TExpr* Src = nullptr;
  TFlow Exec(TRun& r) override;
};
struct TExprStmt final : TStmt {
  TExpr* Expr = nullptr;
  TFlow Exec(TRun& r) override;
};
struct TIf final : TStmt {
  TExpr* Cond = nullptr;
  TStmt* Then = nullptr;
  TStmt* Else = nullptr;
  TFlow Exec(TRun& r) override {
    if (Cond->EvalInt(r)) return Then->Exec(r);
    return Else ? Else->Exec(r) : TFlow::Normal;
  }
};
struct TWhile final : TStmt {
  TExpr* Cond = nullptr;
  TStmt* Body = nullptr;
  TFlow Exec(TRun& r) override;
};
struct TRepeat final : TStmt {
  TExpr* Cond = nullptr;
  TStmt* Body = nullptr;
  TFlow Exec(TRun& r) override;
};
struct TFor final : TStmt {
  TExpr* Var = nullptr;  // an ordinal variable
  TExpr* From = nullptr;
  TExpr* To = nullptr;
  bool Down = false;
  TStmt* Body = nullptr;
  TFlow Exec(TRun& r) override;
};
struct TCase final : TStmt {
  TExpr* Selector = nullptr;
  struct TLabel {
    int64_t Lo, Hi;
    size_t Branch;
  };
  std::vector<TLabel> Labels;
  std::vector<TStmt*> Branches;
  TStmt* Else = nullptr;
  TFlow Exec(TRun& r) override;
};
struct TTryExcept final : TStmt {
  TStmt* Body = nullptr;
  struct THandler {
    size_t Slot = 0;  // the exception variable (Ref-less slot); SIZE_MAX: none
    bool Global = false;
    TStmt* Body = nullptr;
  };
  std::vector<THandler> Handlers;  // "on E: Exception do"; empty: Else handles all
  TStmt* Else = nullptr;
  TFlow Exec(TRun& r) override;
};
struct TTryFinally final : TStmt {
  TStmt* Body = nullptr;
  TStmt* Finally = nullptr;
  TFlow Exec(TRun& r) override;
};
struct TRaise final : TStmt {
  TExpr* Exc = nullptr;  // null: re-raise
  TFlow Exec(TRun& r) override;
};
struct TFlowStmt final : TStmt {
  TFlow Flow = TFlow::Break;
  TFlow Exec(TRun&) override { return Flow; }
};
// Exit(value)
struct TExitValue final : TStmt {
  TExpr* Result = nullptr;  // the Result variable
  TExpr* Value = nullptr;
  TFlow Exec(TRun& r) override {
    Store(Result->Type, *Result->Ref(r), Value, r);
    return TFlow::Exit;
  }
};
// with: evaluates the record/object once into a hidden slot
struct TWithSet final : TStmt {
  TExpr* Hidden = nullptr;  // slot holding Ref (records) or the object id
  TExpr* Subject = nullptr;
  bool IsObject = false;
  TStmt* Body = nullptr;
  TFlow Exec(TRun& r) override;
};
struct TIncDec final : TStmt {
  TExpr* Target = nullptr;
  TExpr* Step = nullptr;  // null: 1
  bool Dec = false;
  TFlow Exec(TRun& r) override;
};
// a procedure of the run-time library or a method used as a statement
struct TPerform final : TStmt {
  TBuiltinCall* Builtin = nullptr;
  TMethodCall* Method = nullptr;
  TFlow Exec(TRun& r) override {
    if (Builtin) Builtin->Perform(r);
    else Method->Perform(r);
    return TFlow::Normal;
  }
};

// Deref of a with-slot pointing at a record
struct TWithRef final : TVarBase<TWithRef> {
  TExpr* Hidden = nullptr;
  TValue* Ref(TRun& r) override { return Hidden->Ref(r)->Ref; }
};

}  // namespace elx::pas::impl
