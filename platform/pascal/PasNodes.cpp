// Evaluation of the operators, variables, calls and statements.
#include "platform/pascal/PasNodes.h"

#include <cmath>
#include <cstring>

#include "platform/pascal/PasRtl.h"

namespace elx::pas::impl {

// Narrows by casting to the stored width, so out-of-width values wrap rather than fail: 300 into a
// UInt8 type gives 44, and 200 into an Int8 type gives -56. Only Checked types compare against
// Lo..Hi and raise a RangeError. Int64 and every other store kind pass the value unchanged.
int64_t FitOrdinal(const TType* t, int64_t v, TRun& r, int line, int col) {
  switch (t->Store) {
    case TStoreKind::Int64: return v;
    case TStoreKind::Int32: return static_cast<int32_t>(v);
    case TStoreKind::UInt32: return static_cast<uint32_t>(v);
    case TStoreKind::Int16: return static_cast<int16_t>(v);
    case TStoreKind::UInt16: return static_cast<uint16_t>(v);
    case TStoreKind::Int8: return static_cast<int8_t>(v);
    case TStoreKind::UInt8: return static_cast<uint8_t>(v);
    case TStoreKind::Checked:
      if (v < t->Lo || v > t->Hi)
        r.Fail(TPasError::RangeError, "value " + std::to_string(v) + " out of range " + std::to_string(t->Lo) + ".." + std::to_string(t->Hi) + " of " + TypeName(t), line, col);
      return v;
    default: return v;
  }
}

// The source is evaluated in the form the destination type keeps, for example a double for Float
// or a shared aggregate pointer for Agg and Ref. Ord values are stored without any range check.
// Every remaining kind goes through FitOrdinal, which reports errors at the source expression's
// position.
void Store(const TType* t, TValue& dst, TExpr* src, TRun& r) {
  switch (t->Store) {
    case TStoreKind::Float:
      dst.F = src->EvalFloat(r);
      break;
    case TStoreKind::Single:
      dst.F = ToSingle(src->EvalFloat(r));
      break;
    case TStoreKind::Str: {
      const std::string& s = src->EvalStr(r, dst.S);
      // dst.S is handed to the source as its scratch buffer, so a source that built its result
      // there has already written it in place. Only a result living elsewhere, such as another
      // variable's string, needs the copy.
      if (&s != &dst.S) dst.S = s;
      break;
    }
    case TStoreKind::Agg: {
      TValue tmp;
      src->EvalValue(r, tmp);
      dst.A = std::move(tmp.A);
      break;
    }
    case TStoreKind::Ref:
      if (src->Type->Kind == TKind::Nil) {
        // A nil literal is never evaluated; it just drops the destination's aggregate.
        dst.A.reset();
      } else {
        TValue tmp;
        src->EvalValue(r, tmp);
        dst.A = std::move(tmp.A);
      }
      break;
    case TStoreKind::Obj:
      // nil stands for object id 0, matching the comparison in TRefCmp.
      dst.I = src->Type->Kind == TKind::Nil ? 0 : src->EvalInt(r);
      break;
    case TStoreKind::Ord:
      dst.I = src->EvalInt(r);
      break;
    default:
      dst.I = FitOrdinal(t, src->EvalInt(r), r, src->Line, src->Col);
      break;
  }
}

// A null dynamic array is reported as length 0. For a static array the message shows the declared
// bounds: Lo 1 and Count 10 print "1..10".
void TArrayIndex::OutOfRange(TRun& r, TValue* base, int64_t i) {
  if (Dynamic) {
    size_t n = base->A ? base->A->Items.size() : 0;
    r.Fail(TPasError::RangeError, "index " + std::to_string(i) + " out of range of a dynamic array of length " + std::to_string(n), Line, Col);
  }
  r.Fail(TPasError::RangeError, "index " + std::to_string(i) + " out of range " + std::to_string(Lo) + ".." + std::to_string(Lo + Count - 1), Line, Col);
}

// The index is evaluated before the base. It is 1-based. The byte is returned as unsigned char, so
// characters above 127 come back as 128..255 and never as negatives.
int64_t TStrIndex::EvalInt(TRun& r) {
  int64_t i = Index->EvalInt(r);
  std::string tmp;
  const std::string& s = Base->EvalStr(r, tmp);
  if (i < 1 || static_cast<uint64_t>(i) > s.size())
    r.Fail(TPasError::RangeError, "string index " + std::to_string(i) + " out of range 1.." + std::to_string(s.size()), Line, Col);
  return static_cast<unsigned char>(s[static_cast<size_t>(i - 1)]);
}

// For Checked and Ord types, Boolean collapses any nonzero value to 1, and the other types are
// range-checked instead of wrapped. Remaining store kinds wrap through FitOrdinal.
int64_t TOrdCast::EvalInt(TRun& r) {
  int64_t v = Arg->EvalInt(r);
  if (Type->Store == TStoreKind::Checked || Type->Store == TStoreKind::Ord) {
    if (Type->Kind == TKind::Boolean) return v != 0;
    if (v < Type->Lo || v > Type->Hi)
      r.Fail(TPasError::RangeError, "value " + std::to_string(v) + " out of range of " + TypeName(Type), Line, Col);
    return v;
  }
  return FitOrdinal(Type, v, r, Line, Col);
}

int64_t TIntDivMod::EvalInt(TRun& r) {
  // Both operands are evaluated, left first, before the zero test.
  int64_t a = L->EvalInt(r), b = R->EvalInt(r);
  if (b == 0) r.Fail(TPasError::DivisionByZero, IsMod ? "mod by zero" : "division by zero", Line, Col);
  // A divisor of -1 is handled apart because the lowest Int64 divided by -1 overflows in C++.
  // Negating through uint64_t maps that value to itself, and any number mod -1 is 0. Other
  // divisors truncate toward zero: -7 div 2 is -3 and -7 mod 2 is -1.
  if (b == -1) return IsMod ? 0 : static_cast<int64_t>(0 - static_cast<uint64_t>(a));
  return IsMod ? a % b : a / b;
}

double TFloatDivide::EvalFloat(TRun& r) {
  double a = L->EvalFloat(r), b = R->EvalFloat(r);
  // The test also catches -0.0, so a zero divisor raises an error instead of producing an infinity
  // or NaN.
  if (b == 0) r.Fail(TPasError::DivisionByZero, "division by zero", Line, Col);
  return a / b;
}

int64_t TStrCmp::EvalInt(TRun& r) {
  // Separate scratch strings keep the right operand from overwriting a left result that lives in
  // scratch.
  std::string ta, tb;
  const std::string& a = L->EvalStr(r, ta);
  const std::string& b = R->EvalStr(r, tb);
  int c = a.compare(b);  // byte order: char_traits<char> compares as unsigned char
  switch (Op) {
    case TOp::Eq: return c == 0;
    case TOp::Ne: return c != 0;
    case TOp::Lt: return c < 0;
    case TOp::Le: return c <= 0;
    case TOp::Gt: return c > 0;
    default: return c >= 0;
  }
}

const std::string& TStrConcat::EvalStr(TRun& r, std::string& tmp) {
  // The result is built in a local string and moved into tmp only at the end. A caller may pass as
  // tmp the very string a part reads, as Store does with dst.S, and writing into tmp early would
  // change that part while it is still being read.
  std::string out;
  std::string part;
  for (TExpr* p : Parts) {
    const std::string& s = p->EvalStr(r, part);
    // The limit is checked before each append, so a too-long result fails without ever being
    // built.
    if (out.size() + s.size() > MaxStringBytes) r.Fail(TPasError::OutOfMemory, "string too long", Line, Col);
    out += s;
  }
  tmp = std::move(out);
  return tmp;
}

// ---- sets -------------------------------------------------------------------------------

const std::string& TSetBin::EvalStr(TRun& r, std::string& tmp) {
  // Each operand is read as SetBytes bytes of bits. Add is union, Sub is difference, and every
  // other Op is intersection. With bytes 0x05 and 0x03 these give 0x07, 0x04 and 0x01.
  std::string ta, tb;
  const std::string& a = L->EvalStr(r, ta);
  const std::string& b = R->EvalStr(r, tb);
  std::string out(SetBytes, '\0');
  for (size_t i = 0; i < SetBytes; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    out[i] = static_cast<char>(Op == TOp::Add ? (x | y) : Op == TOp::Sub ? (x & ~y) : (x & y));
  }
  tmp = std::move(out);
  return tmp;
}

int64_t TSetBin::EvalInt(TRun& r) {
  std::string ta, tb;
  const std::string& a = L->EvalStr(r, ta);
  const std::string& b = R->EvalStr(r, tb);
  // sub stays true while every bit of the left operand is also in the right one; sup is the
  // reverse. Le then means subset, Eq means both, and the default, Ge, means superset.
  bool sub = true, sup = true;
  for (size_t i = 0; i < SetBytes; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x & ~y) sub = false;
    if (y & ~x) sup = false;
  }
  switch (Op) {
    case TOp::Eq: return sub && sup;
    case TOp::Ne: return !(sub && sup);
    case TOp::Le: return sub;
    default: return sup;
  }
}

int64_t TSetIn::EvalInt(TRun& r) {
  int64_t v = Elem->EvalInt(r);
  std::string t;
  const std::string& s = Set->EvalStr(r, t);
  // Values outside 0..255 count as not members rather than errors. Element 10 reads bit 2 of byte
  // 1.
  if (v < 0 || v > 255) return 0;
  return (static_cast<unsigned char>(s[static_cast<size_t>(v >> 3)]) >> (v & 7)) & 1;
}

const std::string& TSetLiteral::EvalStr(TRun& r, std::string& tmp) {
  std::string out(SetBytes, '\0');
  for (auto& [lo, hi] : Items) {
    int64_t a = lo->EvalInt(r);
    int64_t b = hi ? hi->EvalInt(r) : a;
    // A range like 5..3 is empty and adds nothing, even with bounds outside 0..255. Otherwise both
    // bounds must lie in 0..255, and the lower one is reported if it is negative. [3..5] sets byte
    // 0 to 0x38.
    if (a > b) continue;
    if (a < 0 || b > 255) r.Fail(TPasError::RangeError, "set element " + std::to_string(a < 0 ? a : b) + " out of range 0..255", lo->Line, lo->Col);
    for (int64_t v = a; v <= b; ++v) out[static_cast<size_t>(v >> 3)] = static_cast<char>(out[static_cast<size_t>(v >> 3)] | (1 << (v & 7)));
  }
  tmp = std::move(out);
  return tmp;
}

int64_t TRefCmp::EvalInt(TRun& r) {
  bool eq;
  auto isArr = [](TExpr* e) { return e->Type->Kind == TKind::DynArray; };
  // For dynamic arrays a nil side stays an empty TValue. A nil array and a length-0 array compare
  // equal, and two non-empty arrays are equal only when they share one aggregate. Objects compare
  // by id, with nil as 0.
  if (isArr(L) || isArr(R)) {
    TValue a, b;
    if (L->Type->Kind != TKind::Nil) L->EvalValue(r, a);
    if (R->Type->Kind != TKind::Nil) R->EvalValue(r, b);
    auto empty = [](const TValue& v) { return !v.A || v.A->Items.empty(); };
    eq = (empty(a) && empty(b)) || a.A == b.A;
  } else {
    int64_t a = L->Type->Kind == TKind::Nil ? 0 : L->EvalInt(r);
    int64_t b = R->Type->Kind == TKind::Nil ? 0 : R->EvalInt(r);
    eq = a == b;
  }
  return Ne ? !eq : eq;
}

// ---- calls ------------------------------------------------------------------------------

void TCall::TooDeep(TRun& r) const {
  r.Fail(TPasError::StackOverflow, "stack overflow: more than " + std::to_string(r.MaxDepth) + " nested calls (" + Rt->Name + ")", Line, Col);
}
void TCall::TooManyCells(TRun& r) const {
  r.Fail(TPasError::OutOfMemory, "local arrays and records of the nested calls too large (" + Rt->Name + ")", Line, Col);
}

template <class Get>
auto TCall::Invoke(TRun& r, Get get) {
  const TRoutine* rt = Rt;
  // The call depth, the native stack and the frame-cell budget are all checked before any slot is
  // pushed.
  if (r.Depth >= r.MaxDepth) [[unlikely]]
    TooDeep(r);
  r.CheckStack(Line, Col);
  const int64_t cells = rt->FrameCells;
  if (r.FrameCells + cells > MaxFrameCells) [[unlikely]]
    TooManyCells(r);
  // Slot 0 receives the result and slots 1..argc the parameters. The callee's other locals follow.
  const size_t n = rt->FrameSize;
  auto mark = r.Stack.Mark();
  TValue* slots = r.Stack.Push(n);
  // Puts the caller's state back however the callee ends (normally or by an exception).
  struct TGuard {
    TRun& R;
    TValueStack::TMark Mark;
    TValue* Slots;
    size_t N;
    TValue* SavedSlots;
    TFrame* SavedFrame;
    const TRoutine* SavedRoutine;
    int64_t Cells;
    bool Clear;
    bool Entered = false;
    ~TGuard() {
      R.FrameCells -= Cells;
      if (Entered) {
        R.Slots = SavedSlots;
        R.Frame = SavedFrame;
        R.Routine = SavedRoutine;
        --R.Depth;
      }
      R.Stack.Release(Mark, Slots, N, Clear);
    }
  } guard{r, mark, slots, n, r.Slots, r.Frame, r.Routine, cells, !rt->Plain};
  // The cells are added only after the guard exists, so its destructor's subtraction always pairs
  // with this addition.
  r.FrameCells += cells;
  // Zeroing comes first so that no value left on the value stack by an earlier call appears in a
  // local. InitValue then prepares the slots listed in InitSlots.
  for (size_t i = 0; i < n; ++i) slots[i].I = 0;
  for (auto& [slot, type] : rt->InitSlots) InitValue(type, slots[slot]);
  const size_t argc = ArgModes.size();
  // Arguments are evaluated while r.Slots and r.Frame are still the caller's, so they read the
  // caller's variables.
  for (size_t i = 0; i < argc; ++i) {
    TValue& dst = slots[i + 1];
    TExpr* arg = Args[i];
    switch (ArgModes[i]) {
      // Int32 mode truncates to 32 bits: 4294967297 arrives as 1.
      case TArgMode::Int32: dst.I = static_cast<int32_t>(arg->EvalInt(r)); break;
      case TArgMode::Int64: dst.I = arg->EvalInt(r); break;
      case TArgMode::Float: dst.F = arg->EvalFloat(r); break;
      // The slot points at the caller's variable. dst.A receives whatever owner RefKeep returns
      // for it, such as a dynamic array holding the element.
      case TArgMode::Var: dst.Ref = arg->RefKeep(r, dst.A); break;
      case TArgMode::Other: Store(rt->Params[i].Type, dst, arg, r); break;
    }
  }
  TFrame frame{slots, nullptr};
  // A level-1 routine keeps a null static link. A nested one follows Hops links from the caller's
  // frame; with Hops 0 the parent is the caller's own frame, as when a routine calls one declared
  // inside it.
  if (rt->Level > 1) {
    TFrame* link = r.Frame;
    for (int h = 0; h < Hops; ++h) link = link->Link;
    frame.Link = link;
  }
  r.Slots = slots;
  r.Frame = &frame;
  r.Routine = rt;
  ++r.Depth;
  // Entered turns true only once the state has switched. A failure during argument evaluation
  // therefore restores nothing, but still returns the cells and slots.
  guard.Entered = true;
  rt->Body->Exec(r);
  // get reads the result before the guard releases the slots.
  return get(slots[0]);
}

int64_t TCall::EvalInt(TRun& r) {
  return Invoke(r, [](TValue& v) { return v.I; });
}
double TCall::EvalFloat(TRun& r) {
  return Invoke(r, [](TValue& v) { return v.F; });
}
const std::string& TCall::EvalStr(TRun& r, std::string& tmp) {
  // Moving is enough because slot 0 is released right after.
  tmp = Invoke(r, [](TValue& v) { return std::move(v.S); });
  return tmp;
}
void TCall::EvalValue(TRun& r, TValue& out) {
  Invoke(r, [&out](TValue& v) {
    out.I = v.I;
    out.S = std::move(v.S);
    out.A = std::move(v.A);
    return 0;
  });
}

// ---- statements -------------------------------------------------------------------------

TFlow TAssign::Exec(TRun& r) {
  // The target's address is taken only after the source is evaluated, so anything the source does,
  // such as a call, runs before that pointer exists.
  const TType* t = Target->Type;
  switch (t->Store) {
    case TStoreKind::Float:
    case TStoreKind::Single: {
      double v = Src->EvalFloat(r);
      Target->Ref(r)->F = t->Store == TStoreKind::Single ? ToSingle(v) : v;
      break;
    }
    case TStoreKind::Str: {
      std::string tmp;
      const std::string& s = Src->EvalStr(r, tmp);
      TValue* dst = Target->Ref(r);
      // A result built in tmp is swapped in without copying. A result living elsewhere, possibly
      // the target's own string, is copied.
      if (&s == &tmp) dst->S.swap(tmp);
      else dst->S = s;
      break;
    }
    case TStoreKind::Agg:
    case TStoreKind::Ref: {
      TValue tmp;
      // A nil source leaves tmp.A null, so the assignment clears the target.
      if (Src->Type->Kind != TKind::Nil) Src->EvalValue(r, tmp);
      Target->Ref(r)->A = std::move(tmp.A);
      break;
    }
    case TStoreKind::Obj: {
      int64_t v = Src->Type->Kind == TKind::Nil ? 0 : Src->EvalInt(r);
      Target->Ref(r)->I = v;
      break;
    }
    default: {
      int64_t v = FitOrdinal(t, Src->EvalInt(r), r, Src->Line, Src->Col);
      Target->Ref(r)->I = v;
      break;
    }
  }
  return TFlow::Normal;
}

namespace {
// Behaves like FitOrdinal's wrapping, but with no subrange check and no error. Checked and every
// other unlisted kind pass through unchanged.
inline int64_t Wrap(TStoreKind k, int64_t v) {
  switch (k) {
    case TStoreKind::Int32: return static_cast<int32_t>(v);
    case TStoreKind::UInt32: return static_cast<uint32_t>(v);
    case TStoreKind::Int16: return static_cast<int16_t>(v);
    case TStoreKind::UInt16: return static_cast<uint16_t>(v);
    case TStoreKind::Int8: return static_cast<int8_t>(v);
    case TStoreKind::UInt8: return static_cast<uint8_t>(v);
    default: return v;
  }
}
}  // namespace

TFlow TAssignLocalInt::Exec(TRun& r) {
  r.Slots[Slot].I = Wrap(Kind, Src->EvalInt(r));
  return TFlow::Normal;
}

TFlow TAssignGlobalInt::Exec(TRun& r) {
  r.Globals[Slot].I = Wrap(Kind, Src->EvalInt(r));
  return TFlow::Normal;
}

TFlow TAppendStr::Exec(TRun& r) {
  std::string tmp;
  for (TExpr* p : Parts) {
    const std::string& s = p->EvalStr(r, tmp);
    // The target is located again for each part, after that part has been evaluated.
    TValue* dst = Target->Ref(r);
    if (dst->S.size() + s.size() > MaxStringBytes) r.Fail(TPasError::OutOfMemory, "string too long", Line, Col);
    // When a part is the target's own string (s := s + s), a copy is appended.
    if (&s == &dst->S) {
      std::string copy = s;
      dst->S += copy;
    } else {
      dst->S += s;
    }
  }
  return TFlow::Normal;
}

TFlow TAssignStrChar::Exec(TRun& r) {
  int64_t c = Src->EvalInt(r);
  int64_t i = Index->EvalInt(r);
  std::string& s = Target->Ref(r)->S;
  if (i < 1 || static_cast<uint64_t>(i) > s.size())
    r.Fail(TPasError::RangeError, "string index " + std::to_string(i) + " out of range 1.." + std::to_string(s.size()), Index->Line, Index->Col);
  // The character is stored as its low byte, and the length never changes.
  s[static_cast<size_t>(i - 1)] = static_cast<char>(c);
  return TFlow::Normal;
}

TFlow TExprStmt::Exec(TRun& r) {
  // Ordinal kinds are read with EvalInt. Any other kind is evaluated into a temporary, and both
  // results are discarded.
  switch (Expr->Type->Kind) {
    case TKind::Void:
    case TKind::Integer:
    case TKind::Boolean:
    case TKind::Char:
    case TKind::Enum:
    case TKind::StringList:
      Expr->EvalInt(r);
      break;
    default: {
      TValue tmp;
      Expr->EvalValue(r, tmp);
      break;
    }
  }
  return TFlow::Normal;
}

TFlow TWhile::Exec(TRun& r) {
  for (;;) {
    // Tick runs once per iteration, before the condition. Break ends the loop normally, Exit
    // propagates, and any other flow goes on to the next test.
    r.Tick(Line, Col);
    if (!Cond->EvalInt(r)) return TFlow::Normal;
    TFlow f = Body->Exec(r);
    if (f == TFlow::Break) return TFlow::Normal;
    if (f == TFlow::Exit) return f;
  }
}

TFlow TRepeat::Exec(TRun& r) {
  for (;;) {
    r.Tick(Line, Col);
    TFlow f = Body->Exec(r);
    if (f == TFlow::Break) return TFlow::Normal;
    if (f == TFlow::Exit) return f;
    // The body runs at least once, and the loop ends when the condition becomes true.
    if (Cond->EvalInt(r)) return TFlow::Normal;
  }
}

TFlow TFor::Exec(TRun& r) {
  int64_t a = From->EvalInt(r);
  int64_t b = To->EvalInt(r);
  // The bounds are evaluated once, From first. An empty range returns before the bounds are
  // checked against the type.
  if (Down ? a < b : a > b) return TFlow::Normal;
  const TType* t = Var->Type;
  // the bounds must fit the variable's type
  FitOrdinal(t, a, r, From->Line, From->Col);
  FitOrdinal(t, b, r, To->Line, To->Col);
  TValue* v = Var->Ref(r);
  // The counter is the local i, not the variable, so changes the body makes to the variable do not
  // steer the loop. Testing i == b after the body means i never steps past b, even when b is the
  // largest Int64. For 1 to 3 the body sees 1, 2 and 3.
  for (int64_t i = a;; Down ? --i : ++i) {
    v->I = i;
    r.Tick(Line, Col);
    TFlow f = Body->Exec(r);
    if (f == TFlow::Break) return TFlow::Normal;
    if (f == TFlow::Exit) return f;
    if (i == b) return TFlow::Normal;
  }
}

TFlow TCase::Exec(TRun& r) {
  int64_t v = Selector->EvalInt(r);
  // Labels are tried in order, and the first range holding the value picks its branch. Several
  // labels may name the same branch.
  for (const auto& l : Labels)
    if (v >= l.Lo && v <= l.Hi) return Branches[l.Branch]->Exec(r);
  return Else ? Else->Exec(r) : TFlow::Normal;
}

namespace {
// Where the run stood when a try statement began; a raise unwinds the frames above it.
struct TRunPlace {
  const TRoutine* Routine;
  TValue* Slots;
  TFrame* Frame;
  int Depth;
  explicit TRunPlace(const TRun& r) : Routine(r.Routine), Slots(r.Slots), Frame(r.Frame), Depth(r.Depth) {}
  // Only these four fields are reset. The frame cells and the value stack are given back by each
  // TCall guard the exception passes.
  void Restore(TRun& r) const {
    r.Routine = Routine;
    r.Slots = Slots;
    r.Frame = Frame;
    r.Depth = Depth;
  }
};
}  // namespace

TFlow TTryExcept::Exec(TRun& r) {
  const TRunPlace place(r);
  try {
    return Body->Exec(r);
  } catch (TRunError& e) {
    // Errors that are not catchable pass through untouched.
    if (!e.Catchable()) throw;
    // the frames between the raise and here are gone
    place.Restore(r);
    // The error is moved into a local so that a bare raise inside the handler can find it through
    // r.Handling. TPop removes it however the handler ends.
    TRunError caught = std::move(e);
    r.Handling.push_back(&caught);
    struct TPop {
      TRun& R;
      ~TPop() { R.Handling.pop_back(); }
    } pop{r};
    // Only the first handler runs, and its variable, if it has one, receives the message text.
    // With no handlers, Else handles the error, or nothing does.
    if (!Handlers.empty()) {
      const THandler& h = Handlers.front();
      if (h.Slot != SIZE_MAX) {
        TValue& var = h.Global ? r.Globals[h.Slot] : r.Slots[h.Slot];
        var.S = caught.Text;
      }
      return h.Body->Exec(r);
    }
    return Else ? Else->Exec(r) : TFlow::Normal;
  }
}

TFlow TTryFinally::Exec(TRun& r) {
  const TRunPlace place(r);
  TFlow f;
  try {
    f = Body->Exec(r);
  } catch (TRunError&) {
    place.Restore(r);
    TFlow g = Finally->Exec(r);
    if (g != TFlow::Normal) return g;  // Exit/Break in finally drops the error, as in the language
    throw;
  }
  TFlow g = Finally->Exec(r);
  // A non-Normal flow from finally overrides the body's flow: an Exit in the body followed by a
  // Break in finally yields Break.
  return g != TFlow::Normal ? g : f;
}

TFlow TRaise::Exec(TRun& r) {
  if (!Exc) {
    if (r.Handling.empty()) r.Fail(TPasError::Exception, "raise without an exception being handled", Line, Col);
    // A bare raise throws a copy of the innermost error being handled.
    TRunError again = *r.Handling.back();
    throw again;
  }
  std::string tmp;
  std::string text = Exc->EvalStr(r, tmp);
  r.Fail(TPasError::Exception, std::move(text), Line, Col);
}

TFlow TWithSet::Exec(TRun& r) {
  // The subject is evaluated once. For records the hidden slot keeps the pointer together with the
  // owner that RefKeep supplied.
  TValue* hidden = Hidden->Ref(r);
  if (IsObject) {
    hidden->I = Subject->EvalInt(r);
  } else {
    std::shared_ptr<TAgg> keep;
    hidden->Ref = Subject->RefKeep(r, keep);
    hidden->A = std::move(keep);
  }
  return Body->Exec(r);
}

TFlow TIncDec::Exec(TRun& r) {
  // The step is evaluated before the target is located. The arithmetic runs in uint64_t, so
  // overflow wraps instead of being undefined.
  int64_t step = Step ? Step->EvalInt(r) : 1;
  TValue* v = Target->Ref(r);
  uint64_t x = static_cast<uint64_t>(v->I);
  x = Dec ? x - static_cast<uint64_t>(step) : x + static_cast<uint64_t>(step);
  const TType* t = Target->Type;
  if (t->Kind == TKind::Integer) {
    // Integer types wrap or check through FitOrdinal: Inc on 127 stored as Int8 gives -128.
    v->I = FitOrdinal(t, static_cast<int64_t>(x), r, Line, Col);
  } else {
    auto nv = static_cast<int64_t>(x);
    // Other ordinals are checked against Lo..Hi, so Inc on an enum's last value raises a
    // RangeError.
    if (nv < t->Lo || nv > t->Hi) r.Fail(TPasError::RangeError, (Dec ? "Dec" : "Inc") + std::string(" out of range of ") + TypeName(t), Line, Col);
    v->I = nv;
  }
  return TFlow::Normal;
}

}  // namespace elx::pas::impl
