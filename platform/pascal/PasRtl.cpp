// Run-time library routines, host function calls and the methods of the built-in classes.
#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <exception>

#include "platform/pascal/PasNodes.h"
#include "platform/pascal/PasRtl.h"

namespace elx::pas::impl {

namespace {

// EvalStr may hand back either tmp or some other string it already holds; a reference to tmp is
// moved out and any other reference is copied, so the result never aliases evaluator storage.
std::string Str(TExpr* e, TRun& r) {
  std::string tmp;
  const std::string& s = e->EvalStr(r, tmp);
  return &s == &tmp ? std::move(tmp) : s;
}

// Lvalues and constants are read in place through Ref, so the array is not copied; other
// expressions are first evaluated into a temporary. A null aggregate counts as an empty array.
size_t ArrayLength(TExpr* e, TRun& r) {
  if (e->IsLValue() || e->IsConst()) {
    TValue* v = e->Ref(r);
    return v->A ? v->A->Items.size() : 0;
  }
  TValue tmp;
  e->EvalValue(r, tmp);
  return tmp.A ? tmp.A->Items.size() : 0;
}

// A zero state stays zero under these shifts, so the state must never become zero; Randomize
// guards against that. Only the returned value is multiplied, and the state keeps the unmultiplied
// bits.
uint64_t NextRandom(TRun& r) {  // xorshift64*
  uint64_t x = r.RandomState;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  r.RandomState = x;
  return x * 0x2545F4914F6CDD1Dull;
}

// Every byte up to and including space counts as blank, control characters included. The unsigned
// cast keeps bytes above 127 from turning negative and being treated as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

int64_t TBuiltinCall::EvalInt(TRun& r) {
  switch (Id) {
    case TBuiltin::Length:
      if (Args[0]->Type->Kind == TKind::String) {
        std::string tmp;
        return static_cast<int64_t>(Args[0]->EvalStr(r, tmp).size());
      }
      return static_cast<int64_t>(ArrayLength(Args[0], r));
    // Strings are indexed from 1, so High of a string is its length. For an array it is length
    // minus one, so an empty array gives -1.
    case TBuiltin::High:  // of a dynamic array or a string
      if (Args[0]->Type->Kind == TKind::String) {
        std::string tmp;
        return static_cast<int64_t>(Args[0]->EvalStr(r, tmp).size());
      }
      return static_cast<int64_t>(ArrayLength(Args[0], r)) - 1;
    // The two arguments use separate temporaries because both references must stay alive at once.
    // The result is 1-based: Pos('lo', 'hello') finds offset 3 and returns 4. It returns 0 when
    // there is no match or the substring is empty.
    case TBuiltin::Pos: {
      std::string ta, tb;
      const std::string& sub = Args[0]->EvalStr(r, ta);
      const std::string& s = Args[1]->EvalStr(r, tb);
      if (sub.empty()) return 0;
      size_t p = s.find(sub);
      return p == std::string::npos ? 0 : static_cast<int64_t>(p) + 1;
    }
    case TBuiltin::StrToInt:
    case TBuiltin::StrToIntDef: {
      std::string s = Str(Args[0], r);
      int64_t v = 0;
      // Values that parse but fall outside the 32-bit range are handled like text that does not
      // parse: StrToIntDef then returns its second argument, and StrToInt fails.
      if (TextToInt(s, v) && v >= INT32_MIN && v <= INT32_MAX) return v;
      if (Id == TBuiltin::StrToIntDef) return Args[1]->EvalInt(r);
      r.Fail(TPasError::ConversionError, "'" + s.substr(0, 80) + "' is not a valid integer value", Line, Col);
    }
    case TBuiltin::Round:
    case TBuiltin::Trunc: {
      double f = Args[0]->EvalFloat(r);
      double v = Id == TBuiltin::Round ? RoundHalfEven(f) : std::trunc(f);
      // The negated test also rejects NaN, because every comparison with NaN is false. The range
      // is [-2^63, 2^63): -2^63 fits in int64_t and 2^63 does not, so 1e19 fails.
      if (!(v >= -9.2233720368547758e18 && v < 9.2233720368547758e18))
        r.Fail(TPasError::RangeError, std::string(Id == TBuiltin::Round ? "Round" : "Trunc") + " of a value out of the integer range", Line, Col);
      return static_cast<int64_t>(v);
    }
    case TBuiltin::AbsInt: {
      int64_t v = Args[0]->EvalInt(r);
      // The negation is done in unsigned arithmetic so it never overflows as a signed value;
      // INT64_MIN wraps back to itself.
      return v < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : v;
    }
    case TBuiltin::SqrInt: {
      auto v = static_cast<uint64_t>(Args[0]->EvalInt(r));
      // The square is taken in unsigned arithmetic, so an overflow wraps modulo 2^64 instead of
      // overflowing as a signed value.
      return static_cast<int64_t>(v * v);
    }
    case TBuiltin::Ord:
      return Args[0]->EvalInt(r);
    case TBuiltin::Chr: {
      int64_t v = Args[0]->EvalInt(r);
      if (v < 0 || v > 255) r.Fail(TPasError::RangeError, "Chr(" + std::to_string(v) + ") out of range 0..255", Line, Col);
      return v;
    }
    case TBuiltin::Succ:
    case TBuiltin::Pred: {
      int64_t v = Args[0]->EvalInt(r);
      const TType* t = Type;
      // The step is added as uint64_t, where the all-ones value for Pred acts as -1. Plain
      // integers whose store is not Checked wrap freely; any other result is checked against the
      // Lo..Hi of the call's type. For example, with Lo 0 and Hi 2, Succ(2) gives 3 and fails.
      int64_t n = static_cast<int64_t>(static_cast<uint64_t>(v) + (Id == TBuiltin::Succ ? 1u : static_cast<uint64_t>(-1)));
      if (t->Kind == TKind::Integer && t->Store != TStoreKind::Checked) return n;
      if (n < t->Lo || n > t->Hi)
        r.Fail(TPasError::RangeError, std::string(Id == TBuiltin::Succ ? "Succ" : "Pred") + " out of range of " + TypeName(t), Line, Col);
      return n;
    }
    case TBuiltin::Odd:
      // Odd values give 1 even when negative, because two's complement keeps the low bit: -3 & 1
      // is 1.
      return Args[0]->EvalInt(r) & 1;
    case TBuiltin::Random: {
      int64_t n = Args[0]->EvalInt(r);
      // A bound of zero or below returns 0 and leaves the random state unchanged; otherwise the
      // result lies in 0..n-1.
      if (n <= 0) return 0;
      return static_cast<int64_t>(NextRandom(r) % static_cast<uint64_t>(n));
    }
    case TBuiltin::Assigned: {
      // A dynamic array counts as assigned only when it has at least one item; any other argument
      // is compared with zero.
      if (Args[0]->Type->Kind == TKind::DynArray) return ArrayLength(Args[0], r) > 0;
      return Args[0]->EvalInt(r) != 0;
    }
    default:
      r.Fail(TPasError::TypeMismatch, "internal: routine has no ordinal value", Line, Col);
  }
}

double TBuiltinCall::EvalFloat(TRun& r) {
  switch (Id) {
    // The fraction keeps the sign of the argument: Frac(-2.5) is -0.5.
    case TBuiltin::Frac: {
      double v = Args[0]->EvalFloat(r);
      return v - std::trunc(v);
    }
    case TBuiltin::Int: return std::trunc(Args[0]->EvalFloat(r));
    case TBuiltin::AbsFloat: return std::fabs(Args[0]->EvalFloat(r));
    case TBuiltin::SqrFloat: {
      double v = Args[0]->EvalFloat(r);
      return v * v;
    }
    case TBuiltin::Sqrt: {
      double v = Args[0]->EvalFloat(r);
      // Negative input is reported as a range error instead of returning NaN; -0.0 passes, because
      // -0.0 < 0 is false.
      if (v < 0) r.Fail(TPasError::RangeError, "Sqrt of a negative number", Line, Col);
      return std::sqrt(v);
    }
    case TBuiltin::Sin: return std::sin(Args[0]->EvalFloat(r));
    case TBuiltin::Cos: return std::cos(Args[0]->EvalFloat(r));
    case TBuiltin::ArcTan: return std::atan(Args[0]->EvalFloat(r));
    case TBuiltin::Exp: return std::exp(Args[0]->EvalFloat(r));
    case TBuiltin::Ln: {
      double v = Args[0]->EvalFloat(r);
      if (v <= 0) r.Fail(TPasError::RangeError, "Ln of a number not above zero", Line, Col);
      return std::log(v);
    }
    // The shift keeps the top 53 of 64 bits, and dividing by 2^53 maps them into [0, 1).
    case TBuiltin::RandomFloat: return static_cast<double>(NextRandom(r) >> 11) * (1.0 / 9007199254740992.0);
    case TBuiltin::Pi: return 3.14159265358979323846;
    case TBuiltin::StrToFloat: {
      std::string s = Str(Args[0], r);
      double v = 0;
      if (!TextToFloat(s, v)) r.Fail(TPasError::ConversionError, "'" + s.substr(0, 80) + "' is not a valid floating point value", Line, Col);
      return v;
    }
    default:
      r.Fail(TPasError::TypeMismatch, "internal: routine has no float value", Line, Col);
  }
}

const std::string& TBuiltinCall::EvalStr(TRun& r, std::string& tmp) {
  switch (Id) {
    // Positions are 1-based and a start below 1 is raised to 1. A missing count means the rest of
    // the string, and a negative count or a start past the end gives an empty string. For example,
    // Copy('hello', 2, 10) starts at offset 1 and takes min(10, 4) = 4 bytes, giving 'ello'.
    case TBuiltin::Copy: {
      std::string t;
      const std::string& s = Args[0]->EvalStr(r, t);
      int64_t i = Args[1]->EvalInt(r);
      int64_t n = Args.size() > 2 ? Args[2]->EvalInt(r) : INT64_MAX;
      if (i < 1) i = 1;
      if (n < 0 || i > static_cast<int64_t>(s.size())) {
        tmp.clear();
        return tmp;
      }
      size_t start = static_cast<size_t>(i - 1);
      size_t len = std::min<uint64_t>(static_cast<uint64_t>(n), s.size() - start);
      std::string out = s.substr(start, len);
      tmp = std::move(out);
      return tmp;
    }
    // Only ASCII letters change case; every other byte, including those above 127, is left as it
    // is.
    case TBuiltin::UpperCase:
    case TBuiltin::LowerCase: {
      std::string s = Str(Args[0], r);
      for (auto& c : s) {
        if (Id == TBuiltin::UpperCase && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (Id == TBuiltin::LowerCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      }
      tmp = std::move(s);
      return tmp;
    }
    case TBuiltin::Trim:
    case TBuiltin::TrimLeft:
    case TBuiltin::TrimRight: {
      std::string t;
      const std::string& s = Args[0]->EvalStr(r, t);
      size_t a = 0, b = s.size();
      // The left edge moves right and the right edge moves left. The b > a test stops them
      // crossing, so a string that is all blanks trims to empty.
      if (Id != TBuiltin::TrimRight)
        while (a < b && IsBlank(s[a])) ++a;
      if (Id != TBuiltin::TrimLeft)
        while (b > a && IsBlank(s[b - 1])) --b;
      std::string out = s.substr(a, b - a);
      tmp = std::move(out);
      return tmp;
    }
    case TBuiltin::IntToStr:
      tmp = std::to_string(Args[0]->EvalInt(r));
      return tmp;
    case TBuiltin::FloatToStr:
      tmp = FloatToText(Args[0]->EvalFloat(r));
      return tmp;
    case TBuiltin::IntToHex: {
      // The value is read as unsigned 64-bit, so -1 prints as sixteen F digits. The do-while gives
      // at least one digit, so 0 prints as '0'.
      auto v = static_cast<uint64_t>(Args[0]->EvalInt(r));
      int64_t digits = Args[1]->EvalInt(r);
      static const char hex[] = "0123456789ABCDEF";
      std::string out;
      do {
        out.insert(out.begin(), hex[v & 15]);
        v >>= 4;
      } while (v);
      // The requested width only pads with zeros and never cuts digits: IntToHex(255, 4) builds
      // 'FF' and pads it to '00FF'. Widths above 64 are capped at 64.
      if (digits > 64) digits = 64;
      while (static_cast<int64_t>(out.size()) < digits) out.insert(out.begin(), '0');
      tmp = std::move(out);
      return tmp;
    }
    case TBuiltin::StringOfChar: {
      // Only the low byte of the character argument is kept. A negative count gives an empty
      // string.
      auto c = static_cast<char>(Args[0]->EvalInt(r));
      int64_t n = Args[1]->EvalInt(r);
      if (n < 0) n = 0;
      if (static_cast<uint64_t>(n) > MaxStringBytes) r.Fail(TPasError::OutOfMemory, "string too long", Line, Col);
      tmp.assign(static_cast<size_t>(n), c);
      return tmp;
    }
    case TBuiltin::Format: {
      std::string fmt = Str(Args[0], r);
      std::vector<TFormatArg> args;
      for (size_t i = 1; i < Args.size(); ++i) {
        TFormatArg a;
        const TType* t = Args[i]->Type;
        // Each argument is tagged by its static type: floats, strings, chars as one-character
        // strings, and every other type as an integer.
        if (t->Kind == TKind::Float) {
          a.IsFloat = true;
          a.F = Args[i]->EvalFloat(r);
        } else if (t->Kind == TKind::String) {
          a.IsStr = true;
          a.S = Str(Args[i], r);
        } else if (t->Kind == TKind::Char) {
          a.IsStr = true;
          a.S.assign(1, static_cast<char>(Args[i]->EvalInt(r)));
        } else {
          a.I = Args[i]->EvalInt(r);
        }
        args.push_back(std::move(a));
      }
      std::string out;
      // When FormatText fails, out holds the message that is reported.
      if (!FormatText(fmt, args, out)) r.Fail(TPasError::ConversionError, out, Line, Col);
      tmp = std::move(out);
      return tmp;
    }
    default:
      r.Fail(TPasError::TypeMismatch, "internal: routine has no string value", Line, Col);
  }
}

void TBuiltinCall::EvalValue(TRun& r, TValue& out) {
  switch (Type->Kind) {
    case TKind::Float: out.F = EvalFloat(r); break;
    case TKind::String: {
      // EvalStr may return out.S itself or other storage, so the copy happens only when the two
      // differ. Void routines run only for their effects.
      const std::string& s = EvalStr(r, out.S);
      if (&s != &out.S) out.S = s;
      break;
    }
    case TKind::Void: Perform(r); break;
    default: out.I = EvalInt(r); break;
  }
}

void TBuiltinCall::Perform(TRun& r) {
  switch (Id) {
    case TBuiltin::SetLength: {
      int64_t n = Args[1]->EvalInt(r);
      // A negative length is treated as zero. Strings grow with spaces, while new array items are
      // set by InitValue.
      if (n < 0) n = 0;
      TValue* v = Args[0]->Ref(r);
      if (Args[0]->Type->Kind == TKind::String) {
        if (static_cast<uint64_t>(n) > MaxStringBytes) r.Fail(TPasError::OutOfMemory, "SetLength: string too long", Line, Col);
        v->S.resize(static_cast<size_t>(n), ' ');
        return;
      }
      // Dividing the limit by the cells per element, instead of multiplying n by them, keeps the
      // test from overflowing.
      if (n > MaxArrayItems / Args[0]->Type->Elem->Cells) r.Fail(TPasError::OutOfMemory, "SetLength: array too large (" + std::to_string(n) + " items)", Line, Col);
      const TType* elem = Args[0]->Type->Elem;
      size_t old = v->A ? v->A->Items.size() : 0;
      auto size = static_cast<size_t>(n);
      // When the aggregate is shared with other values, a new one is built: the first old items
      // are copied and the rest are initialized, so other holders keep their contents. A null
      // aggregate also takes this path, with old at 0, so it is never dereferenced.
      if (v->A && v->A.use_count() == 1) {
        // nobody else sees this array: grow or shrink in place
        v->A->Items.resize(size);
        for (size_t i = old; i < size; ++i) InitValue(elem, v->A->Items[i]);
        return;
      }
      auto agg = std::make_shared<TAgg>();
      agg->Items.resize(size);
      for (size_t i = 0; i < size; ++i) {
        if (i < old) CopyValue(elem, v->A->Items[i], agg->Items[i]);
        else InitValue(elem, agg->Items[i]);
      }
      v->A = std::move(agg);
      return;
    }
    case TBuiltin::Delete: {
      int64_t i = Args[1]->EvalInt(r);
      int64_t n = Args[2]->EvalInt(r);
      std::string& s = Args[0]->Ref(r)->S;
      // Positions are 1-based. A start outside 1..length, or a count of zero or below, leaves the
      // string unchanged. The count is capped at the remaining bytes: with 'hello', Delete(s, 4,
      // 10) erases min(10, 2) bytes and leaves 'hel'.
      if (i < 1 || i > static_cast<int64_t>(s.size()) || n <= 0) return;
      s.erase(static_cast<size_t>(i - 1), static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(s.size()) - i + 1)));
      return;
    }
    case TBuiltin::Insert: {
      // The inserted text and the position are evaluated before the reference to the target string
      // is taken.
      std::string sub = Str(Args[0], r);
      int64_t i = Args[2]->EvalInt(r);
      std::string& s = Args[1]->Ref(r)->S;
      if (s.size() + sub.size() > MaxStringBytes) r.Fail(TPasError::OutOfMemory, "string too long", Line, Col);
      // The position is clamped into 1..length+1, so any position past the end appends.
      if (i < 1) i = 1;
      if (i > static_cast<int64_t>(s.size())) i = static_cast<int64_t>(s.size()) + 1;
      s.insert(static_cast<size_t>(i - 1), sub);
      return;
    }
    case TBuiltin::Randomize:
      // The address of the run object is mixed into the state, and a zero result is replaced by 1
      // because NextRandom cannot leave a zero state.
      r.RandomState ^= reinterpret_cast<uintptr_t>(&r) ^ 0x5DEECE66Dull;
      if (!r.RandomState) r.RandomState = 1;
      return;
    // A value-returning routine used as a statement is evaluated, and its value is discarded.
    default: {
      TValue tmp;
      EvalValue(r, tmp);
      return;
    }
  }
}

// ---- host functions ---------------------------------------------------------------------

namespace {

// Gives a host function its arguments and result through the TPasCall interface. Ptr[i] points
// either at a copy in Values (value parameters) or straight at the caller's variable (var
// parameters), so the setters write var arguments back in place. Failures are recorded rather than
// thrown, and Call raises them after the host function returns.
class THostArgs final : public TPasCall {
 public:
  THostArgs(const THostDecl& d, TRun& r, TValue& result, int line, int col) : D(d), R(r), Res(result), Line(line), Col(col) {}
  const THostDecl& D;
  TRun& R;
  TValue& Res;
  int Line, Col;
  std::vector<TValue> Values;
  std::vector<TValue*> Ptr;
  bool Failed = false;
  std::string FailText;
  TPasError FailCode = TPasError::HostError;

  const TType* T(size_t i) const {
    assert(i < D.Params.size());
    return D.Params[i].Type;
  }
  int64_t Int(size_t i) const override {
    assert(T(i)->IsOrdinal());
    return Ptr[i]->I;
  }
  double Float(size_t i) const override {
    // Float reads also accept ordinal parameters and convert them.
    return T(i)->Kind == TKind::Float ? Ptr[i]->F : static_cast<double>(Ptr[i]->I);
  }
  std::string Str(size_t i) const override {
    // A Char parameter is read as a one-character string.
    if (T(i)->Kind == TKind::Char) return std::string(1, static_cast<char>(Ptr[i]->I));
    assert(T(i)->Kind == TKind::String);
    return Ptr[i]->S;
  }
  bool Bool(size_t i) const override { return Ptr[i]->I != 0; }
  // A Float parameter receives the value converted. Otherwise FitOrdinal fits the value to the
  // parameter type, and any TRunError it throws is recorded as a failure instead of unwinding
  // through host code.
  void SetInt(size_t i, int64_t v) override {
    if (T(i)->Kind == TKind::Float) {
      SetFloat(i, static_cast<double>(v));
      return;
    }
    try {
      Ptr[i]->I = FitOrdinal(T(i), v, R, Line, Col);
    } catch (TRunError& e) {
      Fail(e.Text, e.Code);
    }
  }
  void SetFloat(size_t i, double v) override {
    assert(T(i)->Kind == TKind::Float);
    // Values stored as Single are narrowed through ToSingle.
    Ptr[i]->F = T(i)->Store == TStoreKind::Single ? ToSingle(v) : v;
  }
  void SetStr(size_t i, std::string v) override {
    if (T(i)->Kind == TKind::Char) {
      // A Char target takes the first byte of the string, or 0 when the string is empty.
      Ptr[i]->I = v.empty() ? 0 : static_cast<unsigned char>(v[0]);
      return;
    }
    assert(T(i)->Kind == TKind::String);
    Ptr[i]->S = std::move(v);
  }
  void SetBool(size_t i, bool v) override { Ptr[i]->I = v ? 1 : 0; }
  // With a Float result the integer is converted. Without a declared result the value is dropped;
  // otherwise it is fitted as in SetInt.
  void ResultInt(int64_t v) override {
    if (D.Result && D.Result->Kind == TKind::Float) {
      ResultFloat(static_cast<double>(v));
      return;
    }
    if (D.Result) {
      try {
        Res.I = FitOrdinal(D.Result, v, R, Line, Col);
      } catch (TRunError& e) {
        Fail(e.Text, e.Code);
      }
    }
  }
  void ResultFloat(double v) override {
    Res.F = D.Result && D.Result->Store == TStoreKind::Single ? ToSingle(v) : v;
  }
  void ResultStr(std::string v) override {
    if (D.Result && D.Result->Kind == TKind::Char) Res.I = v.empty() ? 0 : static_cast<unsigned char>(v[0]);
    else Res.S = std::move(v);
  }
  void ResultBool(bool v) override { Res.I = v ? 1 : 0; }
  // Only the first failure is kept, and a None code is reported as HostError.
  void Fail(std::string text, TPasError code) override {
    if (Failed) return;
    Failed = true;
    FailText = std::move(text);
    FailCode = code == TPasError::None ? TPasError::HostError : code;
  }
};

}  // namespace

void THostCall::Call(TRun& r, TValue& result) {
  THostArgs call(*Decl, r, result, Line, Col);
  size_t n = Args.size();
  // Values is sized before any address is taken and is not resized afterward, so the pointers
  // stored in Ptr stay valid.
  call.Values.resize(n);
  call.Ptr.resize(n);
  std::vector<std::shared_ptr<TAgg>> keep(n);
  for (size_t i = 0; i < n; ++i) {
    const auto& p = Decl->Params[i];
    if (p.IsVar) {
      // keep[i] is handed to RefKeep and lives until Call returns, for the whole host call.
      call.Ptr[i] = Args[i]->RefKeep(r, keep[i]);
    } else {
      Store(p.Type, call.Values[i], Args[i], r);
      call.Ptr[i] = &call.Values[i];
    }
  }
  // A host function that is not set is skipped, which leaves the result as it was.
  try {
    if (Decl->Fn) Decl->Fn(call);
  } catch (TRunError&) {
    throw;
  } catch (std::exception& e) {
    call.Fail(std::string(Decl->Name) + ": " + e.what(), TPasError::HostError);
  }
  // The failure is raised only after the host function has returned, using the recorded code and
  // text.
  if (call.Failed) r.Fail(call.FailCode, call.FailText, Line, Col);
}

// Each evaluation builds a fresh TValue and reads from it only the field that fits the result
// kind.
int64_t THostCall::EvalInt(TRun& r) {
  TValue v;
  Call(r, v);
  return v.I;
}
double THostCall::EvalFloat(TRun& r) {
  TValue v;
  Call(r, v);
  return v.F;
}
const std::string& THostCall::EvalStr(TRun& r, std::string& tmp) {
  TValue v;
  Call(r, v);
  tmp = std::move(v.S);
  return tmp;
}
void THostCall::EvalValue(TRun& r, TValue& out) { Call(r, out); }

// ---- methods ----------------------------------------------------------------------------

namespace {

// The object expression evaluates to an integer id, which is looked up among the run's lists. An
// id of 0 is reported as nil, and any other id that is not found is reported as freed.
std::vector<std::string>& List(TRun& r, TExpr* obj, int line, int col) {
  int64_t id = obj->EvalInt(r);
  auto* l = r.Lists ? r.Lists->Find(id) : nullptr;
  if (!l) r.Fail(TPasError::NilAccess, id == 0 ? "TIfStringList object is nil" : "TIfStringList object was freed", line, col);
  return *l;
}

// Indexes are 0-based and the negative test comes before the unsigned cast: with a count of 3,
// index 3 fails and -1 fails.
size_t CheckIndex(TRun& r, const std::vector<std::string>& l, int64_t i, int line, int col) {
  if (i < 0 || static_cast<uint64_t>(i) >= l.size())
    r.Fail(TPasError::RangeError, "list index " + std::to_string(i) + " out of range (count " + std::to_string(l.size()) + ")", line, col);
  return static_cast<size_t>(i);
}

}  // namespace

int64_t TMethodCall::EvalInt(TRun& r) {
  switch (Id) {
    case TMethod::Create: {
      // A run can hold at most 1,000,000 lists at once.
      if (!r.Lists || r.Lists->Count() >= 1'000'000) r.Fail(TPasError::OutOfMemory, "too many TIfStringList objects", Line, Col);
      return r.Lists->Create();
    }
    case TMethod::Add: {
      // The argument is evaluated before the list is looked up, so no script code runs between
      // taking the reference l and using it.
      std::string s = Str(Args[0], r);
      auto& l = List(r, Obj, Line, Col);
      if (l.size() >= static_cast<size_t>(MaxArrayItems)) r.Fail(TPasError::OutOfMemory, "TIfStringList too long", Line, Col);
      l.push_back(std::move(s));
      // Add returns the 0-based index of the new item.
      return static_cast<int64_t>(l.size()) - 1;
    }
    case TMethod::Count: return static_cast<int64_t>(List(r, Obj, Line, Col).size());
    case TMethod::IndexOf: {
      std::string s = Str(Args[0], r);
      return ListIndexOf(List(r, Obj, Line, Col), s);
    }
    default: Perform(r); return 0;
  }
}

const std::string& TMethodCall::EvalStr(TRun& r, std::string& tmp) {
  switch (Id) {
    case TMethod::Get: {
      int64_t i = Args[0]->EvalInt(r);
      auto& l = List(r, Obj, Line, Col);
      // The reference points into the list item itself, so tmp is not used and nothing is copied.
      return l[CheckIndex(r, l, i, Line, Col)];
    }
    case TMethod::GetText: tmp = ListText(List(r, Obj, Line, Col)); return tmp;
    // The message argument's string is returned as it is.
    case TMethod::ExcCreate: return Args[0]->EvalStr(r, tmp);
    case TMethod::ExcMessage: return Obj->EvalStr(r, tmp);
    default: r.Fail(TPasError::TypeMismatch, "internal: method has no string value", Line, Col);
  }
}

void TMethodCall::Perform(TRun& r) {
  switch (Id) {
    case TMethod::Free: {
      int64_t id = Obj->EvalInt(r);
      // An id of 0 means nil and is ignored. Any other id that Free does not accept is reported as
      // freed twice.
      if (id == 0) return;  // Free of nil does nothing
      if (!r.Lists || !r.Lists->Free(id)) r.Fail(TPasError::NilAccess, "TIfStringList object freed twice", Line, Col);
      return;
    }
    case TMethod::Clear: List(r, Obj, Line, Col).clear(); return;
    case TMethod::Delete: {
      int64_t i = Args[0]->EvalInt(r);
      auto& l = List(r, Obj, Line, Col);
      // Erasing shifts every later item down one place.
      l.erase(l.begin() + static_cast<std::ptrdiff_t>(CheckIndex(r, l, i, Line, Col)));
      return;
    }
    case TMethod::Sort: SortList(List(r, Obj, Line, Col)); return;
    // The order is index, then string, then list, so the list reference is taken only after both
    // arguments are evaluated.
    case TMethod::Put: {
      int64_t i = Args[0]->EvalInt(r);
      std::string s = Str(Args[1], r);
      auto& l = List(r, Obj, Line, Col);
      l[CheckIndex(r, l, i, Line, Col)] = std::move(s);
      return;
    }
    case TMethod::SetText: {
      std::string s = Str(Args[0], r);
      SetListText(List(r, Obj, Line, Col), s);
      return;
    }
    // Methods that return a value, when used as statements, run through EvalInt. The rest fall
    // through to EvalStr, and their values are discarded.
    case TMethod::Add:
    case TMethod::Count:
    case TMethod::IndexOf:
    case TMethod::Create: EvalInt(r); return;
    default: {
      std::string tmp;
      EvalStr(r, tmp);
      return;
    }
  }
}

}  // namespace elx::pas::impl
