// The compiler: calls of the run-time library's routines.
#include "platform/pascal/PasParser.h"

namespace elx::pas::impl {

// Parses the argument list that follows a built-in name, checks the number and kinds of the
// arguments, coerces them, and sets the result type on a TBuiltinCall. High, Low and Format read
// their own syntax because they take a type name or a bracketed list. The other built-ins share
// ParseArgList. A pure call whose arguments are all constant is folded to a constant.
TExpr* TParser::ParseBuiltin(TBuiltin id, const std::string& name, int line, int col) {
  auto* n = New<TBuiltinCall>(line, col);
  n->Id = id;
  // Raises an error unless the argument count lies in [lo, hi]. For example, Copy accepts 2 or 3
  // arguments, and Randomize accepts exactly 0.
  auto argc = [&](size_t lo, size_t hi) {
    if (n->Args.size() < lo || n->Args.size() > hi)
      ErrorAt(TPasError::TypeMismatch, "wrong number of arguments for " + name, line, col);
  };
  auto str = [&](size_t i) { n->Args[i] = Coerce(n->Args[i], &B.String, name); };
  auto intArg = [&](size_t i) { n->Args[i] = Coerce(n->Args[i], &B.Int64, name); };
  auto flt = [&](size_t i) { n->Args[i] = Coerce(n->Args[i], &B.Double, name); };
  // The argument must be an assignable place that is not read-only, so a const parameter or a
  // literal is refused for Inc, SetLength, Delete and Insert.
  auto variable = [&](size_t i) {
    TExpr* e = n->Args[i];
    if (!e->IsLValue() || e->ReadOnly) ErrorAt(TPasError::TypeMismatch, "variable expected in " + name, e->Line, e->Col);
  };
  // Set to false for built-ins with side effects or run-time state (Random, Randomize, Inc, Dec,
  // SetLength, Delete, Insert, Assigned). This stops the constant folding at the end, so these
  // calls are evaluated each time they run.
  bool pure = true;

  if (id == TBuiltin::High || id == TBuiltin::Low) {
    ExpectSym("(");
    TType* t = nullptr;
    TExpr* e = nullptr;
    // A lone identifier directly followed by ")" that names a type is taken as the type itself. In
    // every other case the argument is parsed as an expression, and that expression's type is
    // used.
    if (Tok().Kind == TTok::Ident && Peek().Kind == TTok::Sym && Peek().Text == ")") {
      if (TSymbol* sym = Lookup(Tok().Lower); sym && sym->Kind == TSymKind::Type) {
        t = sym->Type;
        // Only the type identifier is consumed here; ExpectSym below takes the ")".
        ++FPos;
      }
    }
    if (!t) {
      e = ParseExpr();
      t = e->Type;
    }
    ExpectSym(")");
    bool high = id == TBuiltin::High;
    // Ordinal types and static arrays have fixed bounds, so the answer is a constant. For an array
    // it is typed as the array's index type: High of array[1..10] gives the constant 10 of the
    // index type.
    if (t->IsOrdinal() || t->Kind == TKind::Array) {
      TValue v;
      v.I = high ? t->Hi : t->Lo;
      return MakeConst(t->Kind == TKind::Array ? t->Index : t, v, line, col);
    }
    // Low of a string is the constant 1 and Low of a dynamic array is the constant 0. High depends
    // on the current length, so it needs an expression and becomes a run-time call typed Int64.
    if (t->Kind == TKind::DynArray || t->Kind == TKind::String) {
      if (!high) return MakeIntConst(t->Kind == TKind::String ? 1 : 0, line, col);
      if (!e) ErrorAt(TPasError::TypeMismatch, "High needs a variable here", line, col);
      n->Args.push_back(e);
      n->Type = &B.Int64;
      return n;
    }
    ErrorAt(TPasError::TypeMismatch, name + " not applicable to " + TypeName(t), line, col);
  }
  // The format text is coerced to a string. It is followed by a bracketed list of values, each of
  // which must be an integer, float, string, char, Boolean or enum value. An empty list "[]" is
  // accepted.
  if (id == TBuiltin::Format) {
    ExpectSym("(");
    n->Args.push_back(Coerce(ParseExpr(), &B.String, name));
    ExpectSym(",");
    ExpectSym("[");
    if (!IsSym("]")) {
      do {
        TExpr* a = ParseExpr();
        const TType* t = a->Type;
        if (!(t->Kind == TKind::Integer || t->Kind == TKind::Float || t->Kind == TKind::String || t->Kind == TKind::Char ||
              t->Kind == TKind::Boolean || t->Kind == TKind::Enum))
          ErrorAt(TPasError::TypeMismatch, "Format cannot show " + TypeName(t), a->Line, a->Col);
        n->Args.push_back(a);
      } while (AcceptSym(","));
    }
    ExpectSym("]");
    ExpectSym(")");
    n->Type = &B.String;
    // Format is folded only when the format text and every listed value are constant.
    bool allConst = true;
    for (TExpr* a : n->Args) allConst = allConst && a->IsConst();
    return allConst ? Fold(n) : n;
  }
  // A name with no parenthesis gets an empty argument list, which argc then checks, so Pi and
  // Randomize may be written without "()".
  n->Args = ParseArgList();
  switch (id) {
    case TBuiltin::Length: {
      argc(1, 1);
      const TType* t = n->Args[0]->Type;
      // Length of a Char is always 1, and of a static array its element count; both are returned
      // as constants. Only string and dynamic-array lengths are computed at run time.
      if (t->Kind == TKind::Char) return MakeIntConst(1, line, col);
      if (t->Kind == TKind::Array) return MakeIntConst(t->Count(), line, col);
      if (t->Kind != TKind::String && t->Kind != TKind::DynArray)
        ErrorAt(TPasError::TypeMismatch, "Length not applicable to " + TypeName(t), line, col);
      n->Type = &B.Integer;
      break;
    }
    case TBuiltin::Copy:
      argc(2, 3);
      str(0);
      intArg(1);
      if (n->Args.size() > 2) intArg(2);
      n->Type = &B.String;
      break;
    case TBuiltin::Pos:
      argc(2, 2);
      str(0);
      str(1);
      n->Type = &B.Integer;
      break;
    case TBuiltin::UpperCase:
    case TBuiltin::LowerCase:
    case TBuiltin::Trim:
    case TBuiltin::TrimLeft:
    case TBuiltin::TrimRight:
      argc(1, 1);
      str(0);
      n->Type = &B.String;
      break;
    case TBuiltin::IntToStr:
      argc(1, 1);
      intArg(0);
      n->Type = &B.String;
      break;
    case TBuiltin::StrToInt:
      argc(1, 1);
      str(0);
      n->Type = &B.Integer;
      break;
    case TBuiltin::StrToIntDef:
      argc(2, 2);
      str(0);
      intArg(1);
      n->Type = &B.Integer;
      break;
    case TBuiltin::StrToFloat:
      argc(1, 1);
      str(0);
      n->Type = &B.Double;
      break;
    case TBuiltin::FloatToStr:
      argc(1, 1);
      flt(0);
      n->Type = &B.String;
      break;
    case TBuiltin::Round:
    case TBuiltin::Trunc:
      argc(1, 1);
      flt(0);
      n->Type = &B.Int64;
      break;
    case TBuiltin::Frac:
    case TBuiltin::Int:
    case TBuiltin::Sqrt:
    case TBuiltin::Sin:
    case TBuiltin::Cos:
    case TBuiltin::ArcTan:
    case TBuiltin::Exp:
    case TBuiltin::Ln:
      argc(1, 1);
      flt(0);
      n->Type = &B.Double;
      break;
    case TBuiltin::AbsInt:
    case TBuiltin::SqrInt:
      argc(1, 1);
      // A float argument switches the call to the float variant with a Double result. Any other
      // argument must coerce to Int64, and the result is Int64.
      if (n->Args[0]->Type->Kind == TKind::Float) {
        n->Id = id == TBuiltin::AbsInt ? TBuiltin::AbsFloat : TBuiltin::SqrFloat;
        n->Type = &B.Double;
      } else {
        intArg(0);
        n->Type = &B.Int64;
      }
      break;
    case TBuiltin::Ord:
      argc(1, 1);
      RequireOrdinal(n->Args[0], name);
      n->Type = &B.Int64;
      break;
    case TBuiltin::Chr:
      argc(1, 1);
      intArg(0);
      n->Type = &B.Char;
      break;
    case TBuiltin::Succ:
    case TBuiltin::Pred:
      argc(1, 1);
      RequireOrdinal(n->Args[0], name);
      n->Type = n->Args[0]->Type;
      // Succ and Pred keep the argument's type, so enums and chars stay as they are. Integer types
      // whose Store is not Checked are widened to Int64.
      if (n->Type->Kind == TKind::Integer && n->Type->Store != TStoreKind::Checked) n->Type = &B.Int64;
      break;
    case TBuiltin::Odd:
      argc(1, 1);
      intArg(0);
      n->Type = &B.Boolean;
      break;
    case TBuiltin::Random:
      pure = false;
      argc(0, 1);
      // Random without an argument becomes RandomFloat and returns a Double. Random(n) returns an
      // Integer.
      if (n->Args.empty()) {
        n->Id = TBuiltin::RandomFloat;
        n->Type = &B.Double;
      } else {
        intArg(0);
        n->Type = &B.Integer;
      }
      break;
    case TBuiltin::Randomize:
      pure = false;
      argc(0, 0);
      n->Type = &B.Void;
      break;
    case TBuiltin::IntToHex:
      argc(2, 2);
      intArg(0);
      intArg(1);
      n->Type = &B.String;
      break;
    case TBuiltin::StringOfChar:
      argc(2, 2);
      n->Args[0] = Coerce(n->Args[0], &B.Char, name);
      intArg(1);
      n->Type = &B.String;
      break;
    case TBuiltin::Pi:
      argc(0, 0);
      n->Type = &B.Double;
      break;
    case TBuiltin::Inc:
    case TBuiltin::Dec:
      pure = false;
      argc(1, 2);
      variable(0);
      RequireOrdinal(n->Args[0], name);
      // The optional step of Inc/Dec is coerced to Int64.
      if (n->Args.size() > 1) intArg(1);
      n->Type = &B.Void;
      break;
    case TBuiltin::SetLength:
      pure = false;
      argc(2, 2);
      variable(0);
      if (n->Args[0]->Type->Kind != TKind::String && n->Args[0]->Type->Kind != TKind::DynArray)
        ErrorAt(TPasError::TypeMismatch, "SetLength needs a string or a dynamic array", line, col);
      intArg(1);
      n->Type = &B.Void;
      break;
    case TBuiltin::Delete:
      pure = false;
      argc(3, 3);
      variable(0);
      if (n->Args[0]->Type->Kind != TKind::String) ErrorAt(TPasError::TypeMismatch, "Delete needs a string variable", line, col);
      intArg(1);
      intArg(2);
      n->Type = &B.Void;
      break;
    case TBuiltin::Insert:
      pure = false;
      argc(3, 3);
      // For Insert(source, s, index), the source text is the first argument and the string
      // variable being changed is the second.
      str(0);
      variable(1);
      if (n->Args[1]->Type->Kind != TKind::String) ErrorAt(TPasError::TypeMismatch, "Insert needs a string variable", line, col);
      intArg(2);
      n->Type = &B.Void;
      break;
    case TBuiltin::Assigned: {
      argc(1, 1);
      TKind k = n->Args[0]->Type->Kind;
      // Assigned accepts string lists, dynamic arrays and nil. It is marked impure, so it is never
      // folded, not even for a constant nil.
      if (k != TKind::StringList && k != TKind::DynArray && k != TKind::Nil)
        ErrorAt(TPasError::TypeMismatch, "Assigned needs an object or a dynamic array", line, col);
      pure = false;
      n->Type = &B.Boolean;
      break;
    }
    default:
      ErrorAt(TPasError::UnknownIdentifier, "unknown identifier " + name, line, col);
  }
  // Procedures (Void result) are never folded. Fold gives back the unfolded node if evaluating it
  // raises a run error.
  if (pure) {
    bool allConst = true;
    for (TExpr* a : n->Args) allConst = allConst && a->IsConst();
    if (allConst && n->Type->Kind != TKind::Void) return Fold(n);
  }
  return n;
}

}  // namespace elx::pas::impl
