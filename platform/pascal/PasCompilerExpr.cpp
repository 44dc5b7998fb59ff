// The compiler: expressions, conversions, calls.
#include "platform/pascal/PasParser.h"

namespace elx::pas::impl {

namespace {

// Char counts as string-like, so it can be compared or concatenated with strings after ToStr
// widens it.
bool IsStrLike(const TType* t) { return t->Kind == TKind::String || t->Kind == TKind::Char; }
// These kinds are compared by identity with = and <> only. Nil is included so that "x = nil" works
// for each of them.
bool IsRefLike(const TType* t) {
  return t->Kind == TKind::StringList || t->Kind == TKind::Nil || t->Kind == TKind::DynArray || t->Kind == TKind::Exception;
}

}  // namespace

// ---- helpers ----------------------------------------------------------------------------

TExpr* TParser::MakeConst(TType* t, const TValue& v, int line, int col) {
  auto* c = New<TConst>(line, col);
  c->Type = t;
  c->Value = v;
  return c;
}

TExpr* TParser::MakeIntConst(int64_t v, int line, int col) {
  TValue val;
  val.I = v;
  // The narrowest type is chosen by value: -5 gets Integer, while 2147483648 is above INT32_MAX
  // and gets Int64.
  return MakeConst(v >= INT32_MIN && v <= INT32_MAX ? &B.Integer : &B.Int64, val, line, col);
}

// Evaluates e once with the folder state and replaces it by a constant with the same type and
// position. Kinds not listed, such as records and arrays, are returned unchanged.
TExpr* TParser::Fold(TExpr* e) {
  TValue v;
  try {
    switch (e->Type->Kind) {
      case TKind::Float: v.F = e->EvalFloat(S.Folder); break;
      case TKind::String:
      // Set values are read through EvalStr and kept in the value's S field, like strings.
      case TKind::Set: {
        std::string tmp;
        v.S = e->EvalStr(S.Folder, tmp);
        break;
      }
      case TKind::Integer:
      case TKind::Boolean:
      case TKind::Char:
      case TKind::Enum: v.I = e->EvalInt(S.Folder); break;
      default: return e;
    }
  } catch (TRunError&) {
    return e;  // fails when it runs, with its position
  }
  return MakeConst(e->Type, v, e->Line, e->Col);
}

TExpr* TParser::ToStr(TExpr* e) {
  // Strings pass through unchanged. Any other value is wrapped in TCharToStr; callers reach this
  // only with string-like types.
  if (e->Type->Kind == TKind::String) return e;
  auto* c = New<TCharToStr>(e->Line, e->Col);
  c->Type = &B.String;
  c->Arg = e;
  return e->IsConst() ? Fold(c) : c;
}

TExpr* TParser::ToFloat(TExpr* e) {
  if (e->Type->Kind == TKind::Float) return e;
  // Integer variables in a local or global slot are read directly as floats by one node, instead
  // of a variable node plus a conversion node.
  if (auto* lv = dynamic_cast<TLocalVar*>(e)) {
    auto* c = New<TLocalIntAsFloat>(e->Line, e->Col);
    c->Type = &B.Double;
    c->Slot = lv->Slot;
    return c;
  }
  if (auto* gv = dynamic_cast<TGlobalVar*>(e)) {
    auto* c = New<TGlobalIntAsFloat>(e->Line, e->Col);
    c->Type = &B.Double;
    c->Slot = gv->Slot;
    return c;
  }
  auto* c = New<TIntToFloat>(e->Line, e->Col);
  c->Type = &B.Double;
  c->Arg = e;
  // Any other integer expression gets a TIntToFloat wrapper, which is folded at once when the
  // expression is constant.
  return e->IsConst() ? Fold(c) : c;
}

// Returns e unchanged or wrapped in a conversion so that it fits t, or raises TypeMismatch naming
// `what`. Only widening is done: Integer to Float and Char to String are allowed, but Float to
// Integer fails with a hint to use Round or Trunc.
TExpr* TParser::Coerce(TExpr* e, TType* t, const std::string& what) {
  const TType* s = e->Type;
  auto fail = [&]() -> TExpr* {
    std::string hint;
    if (s->Kind == TKind::Float && t->Kind == TKind::Integer) hint = " (use Round or Trunc)";
    // A Void source is a procedure call used as a value. It is reported with its own message
    // before the general one.
    if (s->Kind == TKind::Void) ErrorAt(TPasError::TypeMismatch, "a procedure has no value (" + what + ")", e->Line, e->Col);
    ErrorAt(TPasError::TypeMismatch, "incompatible types in " + what + ": " + TypeName(t) + " expected, " + TypeName(s) + " found" + hint,
            e->Line, e->Col);
  };
  switch (t->Kind) {
    case TKind::Float:
      if (s->Kind == TKind::Float) return e;
      if (s->Kind == TKind::Integer) return ToFloat(e);
      return fail();
    case TKind::Integer:
      if (s->Kind == TKind::Integer) return e;
      return fail();
    case TKind::Char:
    case TKind::Boolean:
      if (s->Kind == t->Kind) return e;
      return fail();
    case TKind::Enum:
      // Enums fit when they share a root type, so a subrange of an enum is accepted where the enum
      // is expected.
      if (s->Kind == TKind::Enum && s->Root() == t->Root()) return e;
      return fail();
    case TKind::String:
      if (IsStrLike(s)) return ToStr(e);
      return fail();
    case TKind::Set:
      // The empty literal "[]" fits any set type. Sets of integers are compatible with each other
      // whatever their ranges.
      if (s == &S.EmptySet) return e;
      if (s->Kind == TKind::Set && (s->Elem->Root() == t->Elem->Root() ||
                                    (s->Elem->Kind == TKind::Integer && t->Elem->Kind == TKind::Integer)))
        return e;
      return fail();
    case TKind::DynArray:
      // A dynamic array accepts nil or an array that SameType judges equal.
      if (s->Kind == TKind::Nil || SameType(s, t)) return e;
      return fail();
    case TKind::StringList:
    case TKind::Exception:
      if (s->Kind == TKind::Nil || s->Kind == t->Kind) return e;
      return fail();
    default:
      // All remaining kinds, such as records and static arrays, require the very same type object.
      if (s == t) return e;
      return fail();
  }
  return e;
}

void TParser::RequireOrdinal(TExpr* e, const std::string& what) {
  if (!e->Type->IsOrdinal())
    ErrorAt(TPasError::TypeMismatch, "ordinal value expected in " + what + ", " + TypeName(e->Type) + " found", e->Line, e->Col);
}
void TParser::RequireBool(TExpr* e, const std::string& what) {
  if (e->Type->Kind != TKind::Boolean)
    ErrorAt(TPasError::TypeMismatch, "Boolean expected in " + what + ", " + TypeName(e->Type) + " found", e->Line, e->Col);
}

// A var argument must be a writable place, and its type must match in storage: the same type,
// SameType, an ordinal with the same kind, Store and root, or a float with the same Store. A
// variable whose storage differs from the parameter's is refused.
void TParser::CheckVarArg(TExpr* e, const TType* t, const std::string& what) {
  if (!e->IsLValue() || e->ReadOnly)
    ErrorAt(TPasError::TypeMismatch, "variable expected for var parameter " + what, e->Line, e->Col);
  const TType* s = e->Type;
  bool ok = s == t || SameType(s, t) ||
            (s->IsOrdinal() && s->Kind == t->Kind && s->Store == t->Store && s->Root() == t->Root()) ||
            (s->Kind == TKind::Float && t->Kind == TKind::Float && s->Store == t->Store);
  if (!ok)
    ErrorAt(TPasError::TypeMismatch, "var parameter " + what + " needs a variable of type " + TypeName(t) + ", not " + TypeName(s), e->Line,
            e->Col);
}

int64_t TParser::ConstInt(TExpr* e, const std::string& what) {
  // The cast relies on a constant node being a TConst; callers get the ordinal value held in I.
  if (!e->IsConst() || !e->Type->IsOrdinal()) ErrorAt(TPasError::InvalidConstant, "constant expected in " + what, e->Line, e->Col);
  return static_cast<TConst*>(e)->Value.I;
}

// ---- operators --------------------------------------------------------------------------

namespace {
// Turns a run-time operator into the matching template instantiation N<op>. Any operator not
// listed falls to the Ge specialisation.
template <template <TOp> class N>
TExpr* NewIntNode(TOp op) {
  switch (op) {
    case TOp::Add: return new N<TOp::Add>();
    case TOp::Sub: return new N<TOp::Sub>();
    case TOp::Mul: return new N<TOp::Mul>();
    case TOp::And: return new N<TOp::And>();
    case TOp::Or: return new N<TOp::Or>();
    case TOp::Xor: return new N<TOp::Xor>();
    case TOp::Shl: return new N<TOp::Shl>();
    case TOp::Shr: return new N<TOp::Shr>();
    case TOp::Eq: return new N<TOp::Eq>();
    case TOp::Ne: return new N<TOp::Ne>();
    case TOp::Lt: return new N<TOp::Lt>();
    case TOp::Le: return new N<TOp::Le>();
    case TOp::Gt: return new N<TOp::Gt>();
    default: return new N<TOp::Ge>();
  }
}
// True for the six comparison operators; these give Boolean results across MakeBinary.
bool IsCompare(TOp op) { return op == TOp::Eq || op == TOp::Ne || op == TOp::Lt || op == TOp::Le || op == TOp::Gt || op == TOp::Ge; }
}  // namespace

// Flattens nested concatenations into one part list and joins neighbouring constant parts. For
// example, 'a'+'b' folds to 'ab'; then 'ab'+x makes [ 'ab', x ]; then +'c' and +'d' extend it to [
// 'ab', x, 'c', 'd' ], which joins to [ 'ab', x, 'cd' ].
TExpr* TParser::MakeConcat(TExpr* l, TExpr* r, int line, int col) {
  auto* c = New<TStrConcat>(line, col);
  c->Type = &B.String;
  for (TExpr* e : {l, r}) {
    // The parts of an inner concatenation are already strings, so they are copied without ToStr.
    if (auto* inner = dynamic_cast<TStrConcat*>(e)) c->Parts.insert(c->Parts.end(), inner->Parts.begin(), inner->Parts.end());
    else c->Parts.push_back(ToStr(e));
  }
  // neighbouring constants join now
  std::vector<TExpr*> parts;
  for (TExpr* p : c->Parts) {
    if (!parts.empty() && p->IsConst() && parts.back()->IsConst()) {
      TValue v;
      v.S = static_cast<TConst*>(parts.back())->Value.S + static_cast<TConst*>(p)->Value.S;
      parts.back() = MakeConst(&B.String, v, parts.back()->Line, parts.back()->Col);
    } else {
      parts.push_back(p);
    }
  }
  // When everything merged into one constant, that constant is returned instead of a one-part
  // concatenation.
  if (parts.size() == 1) return parts[0];
  c->Parts = std::move(parts);
  return c;
}

// Dispatches on operand kinds in a fixed order: sets, strings, references, floats, Boolean and/or,
// div/mod, then integer and ordinal operators with fused forms. The order decides cases such as
// Char+Char, which reaches the string branch and concatenates.
TExpr* TParser::MakeBinary(TOp op, TExpr* l, TExpr* r, int line, int col) {
  const TType* lt = l->Type;
  const TType* rt = r->Type;
  const bool bothConst = l->IsConst() && r->IsConst();
  auto mismatch = [&]() -> TExpr* {
    // The array is indexed by the TOp value, so its order must follow the declaration order of
    // TOp.
    static const char* names[] = {"+", "-", "*", "/", "div", "mod", "and", "or", "xor", "shl", "shr", "=", "<>", "<", "<=", ">", ">=", "in"};
    ErrorAt(TPasError::TypeMismatch,
            std::string("operator ") + names[static_cast<int>(op)] + " not applicable to " + TypeName(lt) + " and " + TypeName(rt), line, col);
  };
  auto done = [&](TExpr* n) { return bothConst ? Fold(n) : n; };
  // Used for nodes made with plain new through templates. It sets position and type and hands the
  // node to P.Nodes, which holds unique_ptrs.
  auto own = [&](TExpr* n, TType* t) {
    n->Line = line;
    n->Col = col;
    n->Type = t;
    P.Nodes.emplace_back(n);
    return n;
  };
  if (lt->Kind == TKind::Void || rt->Kind == TKind::Void) mismatch();

  // sets
  if (lt->Kind == TKind::Set && rt->Kind == TKind::Set) {
    if (op != TOp::Add && op != TOp::Sub && op != TOp::Mul && op != TOp::Eq && op != TOp::Ne && op != TOp::Le && op != TOp::Ge) mismatch();
    // An empty set on the left takes the right operand's type, so "[] + s" gets the type of s. The
    // right side is then coerced to that type.
    TType* t = lt == &S.EmptySet ? const_cast<TType*>(rt) : const_cast<TType*>(lt);
    r = Coerce(r, t, "set operation");
    auto* n = New<TSetBin>(line, col);
    n->L = l;
    n->R = r;
    n->Op = op;
    n->Type = IsCompare(op) ? &B.Boolean : t;
    return done(n);
  }
  // strings
  if ((IsStrLike(lt) && IsStrLike(rt)) && (lt->Kind == TKind::String || rt->Kind == TKind::String || op == TOp::Add)) {
    if (op == TOp::Add) return MakeConcat(l, r, line, col);
    if (!IsCompare(op)) mismatch();
    auto* n = New<TStrCmp>(line, col);
    n->L = ToStr(l);
    n->R = ToStr(r);
    n->Op = op;
    n->Type = &B.Boolean;
    return done(n);
  }
  // references
  if (IsRefLike(lt) && IsRefLike(rt)) {
    if (op != TOp::Eq && op != TOp::Ne) mismatch();
    auto* n = New<TRefCmp>(line, col);
    n->L = l;
    n->R = r;
    n->Ne = op == TOp::Ne;
    n->Type = &B.Boolean;
    return n;
  }
  // floats
  if (lt->IsNumeric() && rt->IsNumeric() && (lt->Kind == TKind::Float || rt->Kind == TKind::Float || op == TOp::Div)) {
    l = ToFloat(l);
    r = ToFloat(r);
    TExpr* n = nullptr;
    // A constant right operand of +, - or * is stored inline in TFloatBinK, which saves evaluating
    // a child node. When both sides are constant the general node is built instead, so it can be
    // folded.
    if ((op == TOp::Add || op == TOp::Sub || op == TOp::Mul) && r->IsConst() && !l->IsConst()) {
      auto* k = New<TFloatBinK>(line, col);
      k->L = l;
      k->K = static_cast<TConst*>(r)->Value.F;
      k->Op = op;
      k->Type = &B.Double;
      return k;
    }
    switch (op) {
      case TOp::Add: n = own(new TFloatBin<TOp::Add>(), &B.Double); break;
      case TOp::Sub: n = own(new TFloatBin<TOp::Sub>(), &B.Double); break;
      case TOp::Mul: n = own(new TFloatBin<TOp::Mul>(), &B.Double); break;
      case TOp::Div: {
        // Division by a nonzero constant uses TFloatDivideK. A zero constant keeps the general
        // TFloatDivide, so that node handles the division by zero.
        if (r->IsConst() && !l->IsConst() && static_cast<TConst*>(r)->Value.F != 0) {
          auto* k = New<TFloatDivideK>(line, col);
          k->L = l;
          k->K = static_cast<TConst*>(r)->Value.F;
          k->Type = &B.Double;
          return k;
        }
        auto* d = New<TFloatDivide>(line, col);
        d->L = l;
        d->R = r;
        d->Type = &B.Double;
        return done(d);
      }
      case TOp::Eq: n = own(new TFloatBin<TOp::Eq>(), &B.Boolean); break;
      case TOp::Ne: n = own(new TFloatBin<TOp::Ne>(), &B.Boolean); break;
      case TOp::Lt: n = own(new TFloatBin<TOp::Lt>(), &B.Boolean); break;
      case TOp::Le: n = own(new TFloatBin<TOp::Le>(), &B.Boolean); break;
      case TOp::Gt: n = own(new TFloatBin<TOp::Gt>(), &B.Boolean); break;
      case TOp::Ge: n = own(new TFloatBin<TOp::Ge>(), &B.Boolean); break;
      default: mismatch();
    }
    // all TFloatBin<> share the layout of their L and R
    static_cast<TFloatBinBase*>(n)->L = l;
    static_cast<TFloatBinBase*>(n)->R = r;
    return done(n);
  }
  // Booleans
  if (lt->Kind == TKind::Boolean && rt->Kind == TKind::Boolean && (op == TOp::And || op == TOp::Or)) {
    auto* n = New<TBoolAndOr>(line, col);
    n->L = l;
    n->R = r;
    n->IsOr = op == TOp::Or;
    n->Type = &B.Boolean;
    return done(n);
  }
  bool ints = lt->Kind == TKind::Integer && rt->Kind == TKind::Integer;
  // Both operands are ordinals of the same kind, and enums also need a common root. This allows
  // comparisons of Chars, Booleans and enums.
  bool sameOrd = lt->IsOrdinal() && rt->IsOrdinal() && lt->Kind == rt->Kind && (lt->Kind != TKind::Enum || lt->Root() == rt->Root());
  if (op == TOp::IntDiv || op == TOp::Mod) {
    if (!ints) mismatch();
    // A constant divisor is stored inline, except 0 and -1, which stay on the general TIntDivMod.
    // Two constant operands also use the general node so they can fold.
    if (r->IsConst() && !l->IsConst() && static_cast<TConst*>(r)->Value.I != 0 && static_cast<TConst*>(r)->Value.I != -1) {
      auto* k = New<TIntDivModK>(line, col);
      k->L = l;
      k->K = static_cast<TConst*>(r)->Value.I;
      k->IsMod = op == TOp::Mod;
      k->Type = &B.Int64;
      return k;
    }
    auto* n = New<TIntDivMod>(line, col);
    n->L = l;
    n->R = r;
    n->IsMod = op == TOp::Mod;
    n->Type = &B.Int64;
    return done(n);
  }
  // Comparisons accept two integers or matching ordinals, xor accepts two Booleans, and every
  // other operator here needs two integers.
  if (IsCompare(op)) {
    if (!ints && !sameOrd) mismatch();
  } else if (op == TOp::Xor && lt->Kind == TKind::Boolean && rt->Kind == TKind::Boolean) {
    // Boolean xor
  } else if (!ints) {
    mismatch();
  }
  // Comparisons and Boolean xor give Boolean. Integer arithmetic always gives Int64, whatever the
  // operand widths.
  TType* type = IsCompare(op) || lt->Kind == TKind::Boolean ? &B.Boolean : &B.Int64;
  // fused forms for the hot loops
  if (!bothConst && r->IsConst() && op != TOp::Shl && op != TOp::Shr) {
    if (auto* lv = dynamic_cast<TLocalVar*>(l)) {
      TExpr* n = own(NewIntNode<TIntBinLK>(op), type);
      // Every instantiation shares TIntBinVKBase's A (a variable slot) and K (the constant), so
      // they are set through the base.
      static_cast<TIntBinVKBase*>(n)->A = lv->Slot;
      static_cast<TIntBinVKBase*>(n)->K = static_cast<TConst*>(r)->Value.I;
      return n;
    }
    if (auto* gv = dynamic_cast<TGlobalVar*>(l)) {
      TExpr* n = own(NewIntNode<TIntBinGK>(op), type);
      static_cast<TIntBinVKBase*>(n)->A = gv->Slot;
      static_cast<TIntBinVKBase*>(n)->K = static_cast<TConst*>(r)->Value.I;
      return n;
    }
    TExpr* n = own(NewIntNode<TIntBinK>(op), type);
    static_cast<TIntBinKBase*>(n)->L = l;
    static_cast<TIntBinKBase*>(n)->K = static_cast<TConst*>(r)->Value.I;
    return n;
  }
  auto* ll = dynamic_cast<TLocalVar*>(l);
  auto* rl = dynamic_cast<TLocalVar*>(r);
  // Two locals, or two globals below, are read straight from their slots by one node.
  if (ll && rl) {
    TExpr* n = own(NewIntNode<TIntBinLL>(op), type);
    static_cast<TIntBinLLBase*>(n)->A = ll->Slot;
    static_cast<TIntBinLLBase*>(n)->B = rl->Slot;
    return n;
  }
  auto* lg = dynamic_cast<TGlobalVar*>(l);
  auto* rg = dynamic_cast<TGlobalVar*>(r);
  if (lg && rg) {
    TExpr* n = own(NewIntNode<TIntBinGG>(op), type);
    // The global-global nodes use the same A/B slot layout as TIntBinLLBase.
    static_cast<TIntBinLLBase*>(n)->A = lg->Slot;
    static_cast<TIntBinLLBase*>(n)->B = rg->Slot;
    return n;
  }
  TExpr* n = own(NewIntNode<TIntBin>(op), type);
  static_cast<TIntBinBase*>(n)->L = l;
  static_cast<TIntBinBase*>(n)->R = r;
  return done(n);
}

// ---- expressions ------------------------------------------------------------------------

TExpr* TParser::ParseExpr() {
  TNest nest(*this);
  TExpr* l = ParseSimple();
  for (;;) {
    // The operator token's position is kept so that errors point at the operator.
    int line = Tok().Line, col = Tok().Col;
    TOp op;
    if (IsSym("=")) op = TOp::Eq;
    else if (IsSym("<>")) op = TOp::Ne;
    else if (IsSym("<")) op = TOp::Lt;
    else if (IsSym("<=")) op = TOp::Le;
    else if (IsSym(">")) op = TOp::Gt;
    else if (IsSym(">=")) op = TOp::Ge;
    else if (IsKw("in")) op = TOp::In;
    else return l;
    ++FPos;
    TExpr* r = ParseSimple();
    // "in" is checked here rather than in MakeBinary. The right side must be a set and the left an
    // ordinal whose root matches the set's element root. Integers of any range fit integer sets,
    // and the empty set accepts anything.
    if (op == TOp::In) {
      if (r->Type->Kind != TKind::Set) ErrorAt(TPasError::TypeMismatch, "set expected after 'in'", r->Line, r->Col);
      RequireOrdinal(l, "'in'");
      if (r->Type != &S.EmptySet && l->Type->Root() != r->Type->Elem->Root() &&
          !(l->Type->Kind == TKind::Integer && r->Type->Elem->Kind == TKind::Integer))
        ErrorAt(TPasError::TypeMismatch, "incompatible types: " + TypeName(l->Type) + " in " + TypeName(r->Type), line, col);
      auto* n = New<TSetIn>(line, col);
      n->Elem = l;
      n->Set = r;
      n->Type = &B.Boolean;
      // Folded when both the element and the set are constant.
      l = l->IsConst() && r->IsConst() ? Fold(n) : n;
    } else {
      l = MakeBinary(op, l, r, line, col);
    }
  }
}

TExpr* TParser::ParseSimple() {
  TNest nest(*this);
  int line = Tok().Line, col = Tok().Col;
  TExpr* l;
  // A leading minus negates the whole first term, so -2*3 is parsed as 2*3 and then negated,
  // giving -6.
  if (AcceptSym("-")) {
    TExpr* a = ParseTerm();
    if (!a->Type->IsNumeric()) ErrorAt(TPasError::TypeMismatch, "number expected after '-'", line, col);
    auto* n = New<TUnary>(line, col);
    n->Arg = a;
    n->What = a->Type->Kind == TKind::Float ? TUnary::NegFloat : TUnary::NegInt;
    // Negation yields Double for any float and Int64 for any integer type.
    n->Type = a->Type->Kind == TKind::Float ? &B.Double : &B.Int64;
    l = a->IsConst() ? Fold(n) : n;
  } else {
    AcceptSym("+");
    l = ParseTerm();
  }
  for (;;) {
    int opLine = Tok().Line, opCol = Tok().Col;
    TOp op;
    if (IsSym("+")) op = TOp::Add;
    else if (IsSym("-")) op = TOp::Sub;
    else if (IsKw("or")) op = TOp::Or;
    else if (IsKw("xor")) op = TOp::Xor;
    else return l;
    ++FPos;
    l = MakeBinary(op, l, ParseTerm(), opLine, opCol);
  }
}

TExpr* TParser::ParseTerm() {
  TNest nest(*this);
  TExpr* l = ParseFactor();
  for (;;) {
    int line = Tok().Line, col = Tok().Col;
    TOp op;
    if (IsSym("*")) op = TOp::Mul;
    else if (IsSym("/")) op = TOp::Div;
    else if (IsKw("div")) op = TOp::IntDiv;
    else if (IsKw("mod")) op = TOp::Mod;
    else if (IsKw("and")) op = TOp::And;
    else if (IsKw("shl")) op = TOp::Shl;
    else if (IsKw("shr")) op = TOp::Shr;
    else return l;
    ++FPos;
    l = MakeBinary(op, l, ParseFactor(), line, col);
  }
}

TExpr* TParser::ParseFactor() {
  TNest nest(*this);
  const TToken& t = Tok();
  int line = t.Line, col = t.Col;
  switch (t.Kind) {
    case TTok::Int:
      ++FPos;
      // The literal's value decides between Integer and Int64 through MakeIntConst.
      return MakeIntConst(FToks[FPos - 1].IntVal, line, col);
    case TTok::Float: {
      ++FPos;
      TValue v;
      v.F = FToks[FPos - 1].FloatVal;
      return MakeConst(&B.Double, v, line, col);
    }
    case TTok::Str: {
      ++FPos;
      const std::string& s = FToks[FPos - 1].StrVal;
      TValue v;
      // A one-character literal becomes a Char constant holding its byte value, 0 to 255. Longer
      // or empty literals become String constants. Selectors such as an index may follow either.
      if (s.size() == 1) {
        v.I = static_cast<unsigned char>(s[0]);
        return ParseSelectors(MakeConst(&B.Char, v, line, col));
      }
      v.S = s;
      return ParseSelectors(MakeConst(&B.String, v, line, col));
    }
    case TTok::Ident:
      return ParseIdentExpr();
    case TTok::Keyword:
      if (AcceptKw("not")) {
        TExpr* a = ParseFactor();
        auto* n = New<TUnary>(line, col);
        n->Arg = a;
        // "not" is a logical operation on Booleans and a bitwise one on integers; the integer form
        // yields Int64.
        if (a->Type->Kind == TKind::Boolean) {
          n->What = TUnary::NotBool;
          n->Type = &B.Boolean;
        } else if (a->Type->Kind == TKind::Integer) {
          n->What = TUnary::NotInt;
          n->Type = &B.Int64;
        } else {
          ErrorAt(TPasError::TypeMismatch, "'not' needs a Boolean or an integer, not " + TypeName(a->Type), line, col);
        }
        return a->IsConst() ? Fold(n) : n;
      }
      // The nil constant has the Nil type. Coerce accepts it for dynamic arrays, string lists and
      // exceptions.
      if (AcceptKw("nil")) return MakeConst(&B.Nil, TValue{}, line, col);
      break;
    case TTok::Sym:
      if (AcceptSym("(")) {
        TExpr* e = ParseExpr();
        ExpectSym(")");
        return ParseSelectors(e);
      }
      if (IsSym("[")) return ParseSetLiteral();
      // A minus at factor level allows forms such as "a * -b".
      if (AcceptSym("-")) {
        TExpr* a = ParseFactor();
        if (!a->Type->IsNumeric()) ErrorAt(TPasError::TypeMismatch, "number expected after '-'", line, col);
        auto* n = New<TUnary>(line, col);
        n->Arg = a;
        n->What = a->Type->Kind == TKind::Float ? TUnary::NegFloat : TUnary::NegInt;
        n->Type = a->Type->Kind == TKind::Float ? &B.Double : &B.Int64;
        return a->IsConst() ? Fold(n) : n;
      }
      // A unary plus is dropped.
      if (AcceptSym("+")) return ParseFactor();
      if (IsSym("@") || IsSym("^")) Error(TPasError::NotSupported, "pointers are not supported");
      break;
    default:
      break;
  }
  Unexpected("expression");
}

// The literal's type comes from its first element: an integer root gives ByteSet, a Char root
// gives CharSet, and any other root gets a new set type with string storage. Later elements must
// match it, and "[]" keeps EmptySet.
TExpr* TParser::ParseSetLiteral() {
  int line = Tok().Line, col = Tok().Col;
  ExpectSym("[");
  auto* n = New<TSetLiteral>(line, col);
  n->Type = &S.EmptySet;
  bool allConst = true;
  if (!IsSym("]")) {
    do {
      TExpr* a = ParseExpr();
      RequireOrdinal(a, "a set");
      TExpr* b = nullptr;
      if (AcceptSym("..")) {
        b = ParseExpr();
        // The bounds of a range must share a root, or both be integers.
        if (b->Type->Root() != a->Type->Root() && !(a->Type->Kind == TKind::Integer && b->Type->Kind == TKind::Integer))
          ErrorAt(TPasError::TypeMismatch, "incompatible bounds in a set", b->Line, b->Col);
      }
      if (n->Type == &S.EmptySet) {
        const TType* root = a->Type->Root();
        if (root->Kind == TKind::Integer) n->Type = &B.ByteSet;
        else if (root->Kind == TKind::Char) n->Type = &B.CharSet;
        else {
          TType* st = NewType(TKind::Set);
          st->Store = TStoreKind::Str;
          st->Elem = const_cast<TType*>(root);
          n->Type = st;
        }
      } else if (a->Type->Root() != n->Type->Elem->Root() &&
                 !(a->Type->Kind == TKind::Integer && n->Type->Elem->Kind == TKind::Integer)) {
        ErrorAt(TPasError::TypeMismatch, "incompatible element in a set: " + TypeName(a->Type), a->Line, a->Col);
      }
      allConst = allConst && a->IsConst() && (!b || b->IsConst());
      n->Items.push_back({a, b});
    } while (AcceptSym(","));
  }
  ExpectSym("]");
  // Folded when every element and every bound is constant.
  return allConst ? Fold(n) : n;
}

// Chooses the access node by nesting level. Level 0 is a global slot; the current level is a
// local, or a reference for var parameters; any other level reads an outer frame with Hops equal
// to the difference in levels. For example, a level-1 variable used at level 3 gets Hops 2.
TExpr* TParser::MakeVarAccess(const TSymbol* sym, int line, int col) {
  TExpr* e;
  if (sym->Level == 0) {
    auto* g = New<TGlobalVar>(line, col);
    g->Slot = sym->Slot;
    e = g;
  } else if (sym->Level == Level()) {
    if (sym->IsRef) {
      auto* v = New<TLocalRefVar>(line, col);
      v->Slot = sym->Slot;
      e = v;
    } else {
      auto* v = New<TLocalVar>(line, col);
      v->Slot = sym->Slot;
      e = v;
    }
  } else if (sym->IsRef) {
    auto* v = New<TOuterRefVar>(line, col);
    v->Slot = sym->Slot;
    v->Hops = Level() - sym->Level;
    e = v;
  } else {
    auto* v = New<TOuterVar>(line, col);
    v->Slot = sym->Slot;
    v->Hops = Level() - sym->Level;
    e = v;
  }
  e->Type = sym->Type;
  // Carrying ReadOnly onto the access lets var-argument and variable checks refuse const
  // parameters.
  e->ReadOnly = sym->ReadOnly;
  return e;
}

// True when sym names a function that is somewhere on the stack of routines being compiled, not
// only the innermost one.
bool TParser::InFunctionNamed(const TSymbol* sym) const {
  if (sym->Kind != TSymKind::Routine || !sym->Rt->IsFunction) return false;
  for (const auto& ctx : FRoutines)
    if (ctx.Rt == sym->Rt) return true;
  return false;
}

TExpr* TParser::ParseIdentExpr() {
  int line = Tok().Line, col = Tok().Col;
  std::string name = Tok().Text;
  // Lookup uses the lower-cased text, so names are case-insensitive; the error message keeps the
  // original spelling.
  TSymbol* sym = Lookup(Tok().Lower);
  if (!sym) Error(TPasError::UnknownIdentifier, "unknown identifier " + name);
  ++FPos;
  TExpr* e = nullptr;
  switch (sym->Kind) {
    case TSymKind::Var:
      e = MakeVarAccess(sym, line, col);
      break;
    case TSymKind::Const:
      e = MakeConst(sym->Type, sym->Value, line, col);
      break;
    case TSymKind::WithField: {
      // A with field becomes a field access on a TWithRef, which reads the with statement's hidden
      // expression and is typed as the record.
      auto* w = New<TWithRef>(line, col);
      w->Hidden = sym->Hidden;
      w->Type = sym->Hidden->Type;  // the record type, kept on the hidden access
      auto* f = New<TFieldAccess>(line, col);
      f->Base = w;
      f->Index = sym->Field;
      f->Type = sym->Type;
      f->ReadOnly = sym->ReadOnly;
      e = f;
      break;
    }
    case TSymKind::WithObject: {
      // a method or property of the object of a with statement: re-read the name as a member
      --FPos;
      e = ParseMethod(sym->Hidden, line, col);
      break;
    }
    case TSymKind::Routine:
      e = ParseCall(sym->Rt, line, col);
      break;
    case TSymKind::Host:
      e = ParseHostCall(sym->Host, line, col);
      break;
    case TSymKind::Builtin:
      e = ParseBuiltin(sym->Builtin, name, line, col);
      break;
    case TSymKind::Type:
      e = ParseTypeUse(sym, line, col);
      break;
    case TSymKind::NotSupported:
      ErrorAt(TPasError::NotSupported, sym->Text, line, col);
  }
  // Every kind of identifier may be followed by indexes or member selectors.
  return ParseSelectors(e);
}

// "T.Create" builds a string list or an exception. "T(expr)" is a cast: ordinal targets build a
// TOrdCast, folded when constant, and other targets go through Coerce, so only conversions that
// Coerce allows pass.
TExpr* TParser::ParseTypeUse(TSymbol* sym, int line, int col) {
  TType* t = sym->Type;
  if (AcceptSym(".")) {
    int l2 = Tok().Line, c2 = Tok().Col;
    std::string m = ExpectIdent();
    std::string lm = FToks[FPos - 1].Lower;
    if (lm != "create" || (t->Kind != TKind::StringList && t->Kind != TKind::Exception))
      ErrorAt(TPasError::UnknownIdentifier, "unknown member " + sym->Name + "." + m, l2, c2);
    auto* n = New<TMethodCall>(line, col);
    if (t->Kind == TKind::StringList) {
      n->Id = TMethod::Create;
      n->Type = &B.StringList;
      // The parentheses after TIfStringList-style Create are optional and must be empty.
      if (AcceptSym("(")) ExpectSym(")");
      return n;
    }
    n->Id = TMethod::ExcCreate;
    n->Type = &B.Exception;
    // An exception's Create takes exactly one argument, the message, coerced to a string.
    ExpectSym("(");
    n->Args.push_back(Coerce(ParseExpr(), &B.String, "Exception.Create"));
    ExpectSym(")");
    return n;
  }
  if (!AcceptSym("(")) Error(TPasError::TypeMismatch, "type " + sym->Name + " used as a value");
  TExpr* a = ParseExpr();
  ExpectSym(")");
  if (t->IsOrdinal()) {
    RequireOrdinal(a, "a type cast");
    auto* n = New<TOrdCast>(line, col);
    n->Arg = a;
    n->Type = t;
    return a->IsConst() ? Fold(n) : n;
  }
  return Coerce(a, t, "a type cast");
}

namespace {
// This chain turns the run-time base mode, index mode and dynamic flag into template parameters,
// so each combination gets its own TArrayIndexAt. The general node stays reachable through
// General.
template <uint8_t BM, uint8_t IM, bool Dyn>
TExpr* MakeAt(TArrayIndex* n) {
  auto* f = new TArrayIndexAt<BM, IM, Dyn>();
  f->General = n;
  return f;
}
template <uint8_t BM, uint8_t IM>
TExpr* MakeAt(TArrayIndex* n) {
  return n->Dynamic ? MakeAt<BM, IM, true>(n) : MakeAt<BM, IM, false>(n);
}
template <uint8_t BM>
TExpr* MakeAt(TArrayIndex* n) {
  return n->IndexMode == TArrayIndex::ByLocal ? MakeAt<BM, TArrayIndex::ByLocal>(n) : MakeAt<BM, TArrayIndex::ByGlobal>(n);
}
}  // namespace

TExpr* TParser::FastIndex(TArrayIndex* n) {
  // The specialised node is used only when both base and index are read straight from slots;
  // otherwise the general node is kept.
  if (n->BaseMode == TArrayIndex::ByNode || n->IndexMode == TArrayIndex::ByNode) return n;
  TExpr* f = n->BaseMode == TArrayIndex::ByLocal      ? MakeAt<TArrayIndex::ByLocal>(n)
             : n->BaseMode == TArrayIndex::ByLocalRef ? MakeAt<TArrayIndex::ByLocalRef>(n)
                                                      : MakeAt<TArrayIndex::ByGlobal>(n);
  f->Line = n->Line;
  f->Col = n->Col;
  f->Type = n->Type;
  f->ReadOnly = n->ReadOnly;
  P.Nodes.emplace_back(f);
  return f;
}

TExpr* TParser::ParseSelectors(TExpr* e) {
  for (;;) {
    int line = Tok().Line, col = Tok().Col;
    if (IsSym("[")) {
      const TType* t = e->Type;
      ++FPos;
      // Indexing a string list directly, as in L[i], reads Strings[i], and only one index is
      // taken.
      if (t->Kind == TKind::StringList) {  // default property Strings
        auto* n = New<TMethodCall>(line, col);
        n->Id = TMethod::Get;
        n->Obj = e;
        n->Args.push_back(Coerce(ParseExpr(), &B.Int64, "Strings index"));
        n->Type = &B.String;
        ExpectSym("]");
        e = n;
        continue;
      }
      // Comma-separated indexes apply one after another, so a[i, j] is a[i][j]. Each step reads
      // the type of the result so far.
      do {
        t = e->Type;
        if (t->Kind == TKind::String) {
          auto* n = New<TStrIndex>(line, col);
          n->Base = e;
          n->Index = ParseExpr();
          if (n->Index->Type->Kind != TKind::Integer) ErrorAt(TPasError::TypeMismatch, "integer index expected", n->Index->Line, n->Index->Col);
          n->Type = &B.Char;
          e = n;
          continue;
        }
        if (t->Kind != TKind::Array && t->Kind != TKind::DynArray)
          ErrorAt(TPasError::TypeMismatch, "array expected, " + TypeName(t) + " found", line, col);
        // Only variables and constants can be indexed, not results of calls or other computed
        // values.
        if (!e->IsLValue() && !e->IsConst()) ErrorAt(TPasError::TypeMismatch, "only variables can be indexed", line, col);
        auto* n = New<TArrayIndex>(line, col);
        n->Base = e;
        n->Index = ParseExpr();
        if (t->Kind == TKind::Array) {
          // A static array's index must be an ordinal with the array's index root, or any integer
          // when the index type is an integer. Lo and Count are stored for the run-time offset.
          if (!n->Index->Type->IsOrdinal() || n->Index->Type->Root() != t->Index->Root())
            if (!(n->Index->Type->Kind == TKind::Integer && t->Index->Kind == TKind::Integer))
              ErrorAt(TPasError::TypeMismatch, "index of type " + TypeName(t->Index) + " expected", n->Index->Line, n->Index->Col);
          n->Lo = t->Lo;
          n->Count = t->Count();
        } else {
          if (n->Index->Type->Kind != TKind::Integer) ErrorAt(TPasError::TypeMismatch, "integer index expected", n->Index->Line, n->Index->Col);
          n->Dynamic = true;
        }
        n->Type = t->Elem;
        // An element of a read-only or constant array is itself read-only.
        n->ReadOnly = e->ReadOnly || e->IsConst();
        if (auto* v = dynamic_cast<TLocalVar*>(e)) {
          n->BaseMode = TArrayIndex::ByLocal;
          n->BaseSlot = v->Slot;
        } else if (auto* v = dynamic_cast<TLocalRefVar*>(e)) {
          n->BaseMode = TArrayIndex::ByLocalRef;
          n->BaseSlot = v->Slot;
        } else if (auto* v = dynamic_cast<TGlobalVar*>(e)) {
          n->BaseMode = TArrayIndex::ByGlobal;
          n->BaseSlot = v->Slot;
        }
        if (auto* v = dynamic_cast<TLocalVar*>(n->Index)) {
          n->IndexMode = TArrayIndex::ByLocal;
          n->IndexSlot = v->Slot;
        } else if (auto* v = dynamic_cast<TGlobalVar*>(n->Index)) {
          n->IndexMode = TArrayIndex::ByGlobal;
          n->IndexSlot = v->Slot;
        }
        e = FastIndex(n);
      } while (AcceptSym(","));
      ExpectSym("]");
      continue;
    }
    // Members are read only when "." is followed by an identifier; otherwise the selector loop
    // ends and leaves the token to the caller.
    if (IsSym(".") && Peek().Kind == TTok::Ident) {
      const TType* t = e->Type;
      if (t->Kind == TKind::Record) {
        ++FPos;
        std::string f = Tok().Lower;
        std::string shown = Tok().Text;
        ++FPos;
        size_t i = 0;
        // Declared field names are lower-cased before comparison, so field lookup is
        // case-insensitive. The position found becomes the node's Index.
        while (i < t->Fields.size()) {
          std::string fl = t->Fields[i].Name;
          for (auto& c : fl) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          if (fl == f) break;
          ++i;
        }
        // The error is placed one column after the dot, at the field name.
        if (i == t->Fields.size()) ErrorAt(TPasError::UnknownIdentifier, "unknown field " + shown, line, col + 1);
        if (!e->IsLValue() && !e->IsConst()) ErrorAt(TPasError::TypeMismatch, "only record variables have fields here", line, col);
        auto* n = New<TFieldAccess>(line, col);
        n->Base = e;
        n->Index = i;
        n->Type = t->Fields[i].Type;
        n->ReadOnly = e->ReadOnly || e->IsConst();
        e = n;
        continue;
      }
      if (t->Kind == TKind::StringList) {
        ++FPos;
        e = ParseMethod(e, line, col);
        continue;
      }
      if (t->Kind == TKind::Exception) {
        ++FPos;
        // Exceptions expose only Message.
        if (Tok().Lower != "message") Error(TPasError::UnknownIdentifier, "unknown member " + Tok().Text + " of Exception");
        ++FPos;
        auto* n = New<TMethodCall>(line, col);
        n->Id = TMethod::ExcMessage;
        n->Obj = e;
        n->Type = &B.String;
        e = n;
        continue;
      }
    }
    return e;
  }
}

// Maps the member name to a TMethod id and parses exactly its arguments. Count and Text take no
// parentheses at all, Strings needs brackets, and an unknown name is an error.
TExpr* TParser::ParseMethod(TExpr* obj, int line, int col) {
  int l2 = Tok().Line, c2 = Tok().Col;
  std::string shown = ExpectIdent();
  std::string m = FToks[FPos - 1].Lower;
  auto* n = New<TMethodCall>(l2, c2);
  n->Obj = obj;
  // With a count of 0, optional empty parentheses are allowed. Otherwise exactly `count`
  // comma-separated arguments are required inside parentheses.
  auto args = [&](size_t count) {
    if (count == 0) {
      if (AcceptSym("(")) ExpectSym(")");
      return;
    }
    ExpectSym("(");
    for (size_t i = 0; i < count; ++i) {
      if (i) ExpectSym(",");
      n->Args.push_back(ParseExpr());
    }
    ExpectSym(")");
  };
  if (m == "free") {
    n->Id = TMethod::Free;
    n->Type = &B.Void;
    args(0);
  } else if (m == "add") {
    n->Id = TMethod::Add;
    n->Type = &B.Integer;
    args(1);
    n->Args[0] = Coerce(n->Args[0], &B.String, "Add");
  } else if (m == "count") {
    n->Id = TMethod::Count;
    n->Type = &B.Integer;
  } else if (m == "strings") {
    n->Id = TMethod::Get;
    n->Type = &B.String;
    ExpectSym("[");
    n->Args.push_back(Coerce(ParseExpr(), &B.Int64, "Strings index"));
    ExpectSym("]");
  } else if (m == "text") {
    n->Id = TMethod::GetText;
    n->Type = &B.String;
  } else if (m == "clear") {
    n->Id = TMethod::Clear;
    n->Type = &B.Void;
    args(0);
  } else if (m == "indexof") {
    n->Id = TMethod::IndexOf;
    n->Type = &B.Integer;
    args(1);
    n->Args[0] = Coerce(n->Args[0], &B.String, "IndexOf");
  } else if (m == "delete") {
    n->Id = TMethod::Delete;
    n->Type = &B.Void;
    args(1);
    n->Args[0] = Coerce(n->Args[0], &B.Int64, "Delete");
  } else if (m == "sort") {
    n->Id = TMethod::Sort;
    n->Type = &B.Void;
    args(0);
  } else {
    ErrorAt(TPasError::UnknownIdentifier, "unknown member " + shown + " of TIfStringList", l2, c2);
  }
  (void)line;
  (void)col;
  return n;
}

std::vector<TExpr*> TParser::ParseArgList() {
  std::vector<TExpr*> args;
  // Without "(" the list is empty, so routines can be called without parentheses; "()" also gives
  // an empty list.
  if (!AcceptSym("(")) return args;
  if (AcceptSym(")")) return args;
  do args.push_back(ParseExpr());
  while (AcceptSym(","));
  ExpectSym(")");
  return args;
}

TExpr* TParser::ParseCall(TRoutine* rt, int line, int col) {
  std::vector<TExpr*> args = ParseArgList();
  // The argument count must match the parameter count exactly; there are no default parameters.
  if (args.size() != rt->Params.size())
    ErrorAt(TPasError::TypeMismatch, rt->Name + " takes " + std::to_string(rt->Params.size()) + " argument(s), " + std::to_string(args.size()) + " given",
            line, col);
  auto* n = New<TCall>(line, col);
  n->Rt = rt;
  for (size_t i = 0; i < args.size(); ++i) {
    const auto& p = rt->Params[i];
    using TArgMode = TCall::TArgMode;
    // A var argument is passed as the place itself after CheckVarArg. A value argument is coerced
    // and tagged with its parameter's storage kind, with Other for everything not Int32, Int64 or
    // Float.
    if (p.IsVar) {
      CheckVarArg(args[i], p.Type, p.Name + " of " + rt->Name);
      n->Args.push_back(args[i]);
      n->ArgModes.push_back(TArgMode::Var);
    } else {
      n->Args.push_back(Coerce(args[i], p.Type, "argument " + p.Name + " of " + rt->Name));
      n->ArgModes.push_back(p.Type->Store == TStoreKind::Int32   ? TArgMode::Int32
                            : p.Type->Store == TStoreKind::Int64 ? TArgMode::Int64
                            : p.Type->Store == TStoreKind::Float ? TArgMode::Float
                                                                 : TArgMode::Other);
    }
  }
  // Hops is the distance from the current level to the level the routine was declared in,
  // rt->Level - 1. For example, calling a level-2 routine from level-3 code gives 3 - 1 = 2.
  n->Hops = Level() - (rt->Level - 1);
  n->Type = rt->IsFunction ? rt->Result : &B.Void;
  return n;
}

TExpr* TParser::ParseHostCall(const THostDecl* h, int line, int col) {
  std::vector<TExpr*> args = ParseArgList();
  if (args.size() != h->Params.size())
    ErrorAt(TPasError::TypeMismatch, h->Name + " takes " + std::to_string(h->Params.size()) + " argument(s), " + std::to_string(args.size()) + " given",
            line, col);
  auto* n = New<THostCall>(line, col);
  n->Decl = h;
  for (size_t i = 0; i < args.size(); ++i) {
    const auto& p = h->Params[i];
    if (p.IsVar) {
      CheckVarArg(args[i], p.Type, p.Name + " of " + h->Name);
      n->Args.push_back(args[i]);
    } else {
      n->Args.push_back(Coerce(args[i], p.Type, "argument " + p.Name + " of " + h->Name));
    }
  }
  // A host declaration without a Result is a procedure and is typed Void.
  n->Type = h->Result ? h->Result : &B.Void;
  return n;
}

// Finds the innermost function on the stack of routines being compiled; its Result lives in slot 0
// at that function's level. The temporary symbol is read only by MakeVarAccess. Returns nullptr
// when no function encloses the code.
TExpr* TParser::ResultVar(int line, int col) {
  for (auto it = FRoutines.rbegin(); it != FRoutines.rend(); ++it) {
    if (it->Rt && it->Rt->IsFunction) {
      TSymbol sym;
      sym.Type = it->Rt->Result;
      sym.Level = it->Rt->Level;
      sym.Slot = 0;
      return MakeVarAccess(&sym, line, col);
    }
  }
  return nullptr;
}

}  // namespace elx::pas::impl
