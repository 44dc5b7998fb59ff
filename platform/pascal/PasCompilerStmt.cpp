// The compiler: statements.
#include "platform/pascal/PasParser.h"

namespace elx::pas::impl {

namespace {

// Reports whether two expressions name the same slot. Only a local against a local or a global
// against a global can match. Any other kind of expression, or a local compared with a global,
// yields false. MakeAssign then keeps a full assignment rather than an append.
bool SameVariable(const TExpr* a, const TExpr* b) {
  if (auto* x = dynamic_cast<const TLocalVar*>(a))
    if (auto* y = dynamic_cast<const TLocalVar*>(b)) return x->Slot == y->Slot;
  if (auto* x = dynamic_cast<const TGlobalVar*>(a))
    if (auto* y = dynamic_cast<const TGlobalVar*>(b)) return x->Slot == y->Slot;
  return false;
}

}  // namespace

// A keyword that cannot start a statement, such as end, until, except or else, yields a TEmpty
// without consuming it, so the enclosing list can see its terminator. A ';' or the end of input
// also yields a TEmpty and is left unconsumed.
TStmt* TParser::ParseStatement() {
  TNest nest(*this);
  int line = Tok().Line, col = Tok().Col;
  if (Tok().Kind == TTok::Keyword) {
    const std::string& k = Tok().Lower;
    if (k == "begin") return ParseCompound();
    if (k == "if") return ParseIf();
    if (k == "while") return ParseWhile();
    if (k == "repeat") return ParseRepeat();
    if (k == "for") return ParseFor();
    if (k == "case") return ParseCase();
    if (k == "try") return ParseTry();
    if (k == "raise") return ParseRaise();
    if (k == "with") return ParseWith();
    return New<TEmpty>(line, col);  // before end, until, except ...
  }
  if (Tok().Kind == TTok::Ident) {
    const std::string& k = Tok().Lower;
    TSymbol* sym = Lookup(k);
    // break, continue and exit count as statements only when no user symbol of that name is
    // visible. A user variable or routine named "exit" goes through ParseAssignOrCall instead.
    bool userName = sym && sym->Kind != TSymKind::Builtin;
    if (!userName && (k == "break" || k == "continue")) {
      // FLoopDepth is raised only around loop bodies, so a break in a while condition or after a
      // loop fails here, at compile time.
      if (FLoopDepth == 0) Error(TPasError::Syntax, Tok().Text + " outside a loop");
      ++FPos;
      auto* s = New<TFlowStmt>(line, col);
      s->Flow = k == "break" ? TFlow::Break : TFlow::Continue;
      return s;
    }
    if (!userName && k == "exit") return ParseExit();
    return ParseAssignOrCall();
  }
  if (IsSym(";") || Tok().Kind == TTok::End) return New<TEmpty>(line, col);
  Unexpected("statement");
}

// Returns without consuming the terminator, which the caller must expect. Empty statements are
// dropped, so "begin ; ; end" gives an empty block. A ';' is needed between statements, while a
// trailing one is accepted: "a; b; end" checks for end after the ';' and returns the items [a, b].
TBlock* TParser::ParseStatementList(const char* end1, const char* end2) {
  auto* b = NewAt<TBlock>();
  for (;;) {
    if (IsKw(end1) || (end2 && IsKw(end2))) return b;
    TStmt* s = ParseStatement();
    if (!dynamic_cast<TEmpty*>(s)) b->Items.push_back(s);
    if (IsKw(end1) || (end2 && IsKw(end2))) return b;
    if (!AcceptSym(";")) Unexpected("';'");
  }
}

TStmt* TParser::ParseCompound() {
  ExpectKw("begin");
  // The block itself is the statement. ParseStatementList stops before "end", so it is consumed
  // here.
  TBlock* b = ParseStatementList("end");
  ExpectKw("end");
  return b;
}

// A bare Exit becomes a TFlowStmt. Exit(value) stores the value, coerced to the result's type,
// into the result variable through TExitValue. That form is rejected when there is no result
// variable or the enclosing routine is not a function.
TStmt* TParser::ParseExit() {
  int line = Tok().Line, col = Tok().Col;
  ++FPos;
  if (AcceptSym("(")) {
    TExpr* res = ResultVar(line, col);
    if (!res || FRoutines.back().Rt == nullptr || !FRoutines.back().Rt->IsFunction)
      ErrorAt(TPasError::TypeMismatch, "Exit with a value outside a function", line, col);
    auto* s = New<TExitValue>(line, col);
    s->Result = res;
    s->Value = Coerce(ParseExpr(), res->Type, "Exit");
    ExpectSym(")");
    return s;
  }
  auto* s = New<TFlowStmt>(line, col);
  s->Flow = TFlow::Exit;
  return s;
}

TStmt* TParser::ParseAssignOrCall() {
  int line = Tok().Line, col = Tok().Col;
  TExpr* target = nullptr;
  TSymbol* sym = Lookup(Tok().Lower);
  // "F := x" inside function F assigns the result: slot 0 at F's level. A throwaway symbol carries
  // the type, level and slot to MakeVarAccess. Only the name is consumed, leaving ':=' for the
  // AcceptSym below.
  if (sym && Peek().Kind == TTok::Sym && Peek().Text == ":=" && InFunctionNamed(sym)) {
    ++FPos;
    TSymbol res;
    res.Type = sym->Rt->Result;
    res.Level = sym->Rt->Level;
    res.Slot = 0;
    target = MakeVarAccess(&res, line, col);
  } else {
    target = ParseIdentExpr();
  }
  if (AcceptSym(":=")) {
    TExpr* src = ParseExpr();
    return MakeAssign(target, src, line, col);
  }
  // Inc(x) and Inc(x, n) become TIncDec, whose Step is null when no second argument is given.
  // Every other builtin is run for its effect through TPerform.
  if (auto* b = dynamic_cast<TBuiltinCall*>(target)) {
    if (b->Id == TBuiltin::Inc || b->Id == TBuiltin::Dec) {
      auto* s = New<TIncDec>(line, col);
      s->Target = b->Args[0];
      s->Step = b->Args.size() > 1 ? b->Args[1] : nullptr;
      s->Dec = b->Id == TBuiltin::Dec;
      return s;
    }
    auto* s = New<TPerform>(line, col);
    s->Builtin = b;
    return s;
  }
  if (auto* m = dynamic_cast<TMethodCall*>(target)) {
    // These methods produce a value and have no effect worth a statement, so calling them alone is
    // rejected.
    if (m->Id == TMethod::Create || m->Id == TMethod::ExcCreate || m->Id == TMethod::Get || m->Id == TMethod::GetText ||
        m->Id == TMethod::ExcMessage || m->Id == TMethod::Count)
      ErrorAt(TPasError::Syntax, "statement expected, a value found", line, col);
    auto* s = New<TPerform>(line, col);
    s->Method = m;
    return s;
  }
  // Routine calls and host calls run as expression statements. Any other expression, such as a
  // bare variable, is an error.
  if (dynamic_cast<TCall*>(target) || dynamic_cast<THostCall*>(target)) {
    auto* s = New<TExprStmt>(line, col);
    s->Expr = target;
    return s;
  }
  ErrorAt(TPasError::Syntax, "statement expected but an expression found", line, col);
}

// Order matters. Writing into one char of a string comes first. Then a Get/GetText call on the
// left becomes a Put/SetText call. Then the general lvalue and read-only checks run. After those,
// the node is picked by target kind and store, from the most specialised (plain local Int32/Int64)
// to the generic TAssign.
TStmt* TParser::MakeAssign(TExpr* target, TExpr* src, int line, int col) {
  if (auto* si = dynamic_cast<TStrIndex*>(target)) {
    // Writing one char mutates the base string, so the base itself must be a writable variable.
    if (!si->Base->IsLValue() || si->Base->ReadOnly) ErrorAt(TPasError::TypeMismatch, "cannot assign to this string", line, col);
    auto* s = New<TAssignStrChar>(line, col);
    s->Target = si->Base;
    s->Index = si->Index;
    s->Src = Coerce(src, &B.Char, "assignment");
    return s;
  }
  if (auto* m = dynamic_cast<TMethodCall*>(target)) {
    if (m->Id == TMethod::Get || m->Id == TMethod::GetText) {
      // Rewrites the parsed call node in place. The source, coerced to String, is added as the
      // last argument, so "L.Strings[i] := s" becomes a Put call that carries i and s.
      m->Id = m->Id == TMethod::Get ? TMethod::Put : TMethod::SetText;
      m->Args.push_back(Coerce(src, &B.String, "assignment"));
      auto* s = New<TPerform>(line, col);
      s->Method = m;
      return s;
    }
  }
  if (!target->IsLValue()) ErrorAt(TPasError::TypeMismatch, "left side cannot be assigned to", line, col);
  if (target->ReadOnly) ErrorAt(TPasError::TypeMismatch, "cannot assign to a constant or const parameter", line, col);
  const TType* t = target->Type;
  // Coerce takes a non-const type. The source is converted once here and shared by every branch
  // below.
  src = Coerce(src, const_cast<TType*>(t), "assignment");
  if (auto* lv = dynamic_cast<TLocalVar*>(target)) {
    if (t->Store == TStoreKind::Int32 || t->Store == TStoreKind::Int64) {
      if (t->Store == TStoreKind::Int32) {
        auto* s = New<TAssignLocalIntOf<true>>(line, col);
        s->Slot = lv->Slot;
        s->Src = src;
        return s;
      }
      auto* s = New<TAssignLocalIntOf<false>>(line, col);
      s->Slot = lv->Slot;
      s->Src = src;
      return s;
    }
    // Checked subrange stores are excluded, so they reach the generic TAssign path. This includes
    // the Int32/Int64 stores, which are already handled above.
    if (t->Kind == TKind::Integer && t->Store != TStoreKind::Checked) {
      auto* s = New<TAssignLocalInt>(line, col);
      s->Slot = lv->Slot;
      s->Kind = t->Store;
      s->Src = src;
      return s;
    }
    // Only Float-stored variables take the fast path; Single-stored ones do not.
    if (t->Kind == TKind::Float && t->Store == TStoreKind::Float) {
      auto* s = New<TAssignLocalFloat>(line, col);
      s->Slot = lv->Slot;
      s->Src = src;
      return s;
    }
  }
  if (auto* gv = dynamic_cast<TGlobalVar*>(target)) {
    // Global Int32/Int64 targets are also handled here, with Kind telling the node how to store
    // the value.
    if (t->Kind == TKind::Integer && t->Store != TStoreKind::Checked) {
      auto* s = New<TAssignGlobalInt>(line, col);
      s->Slot = gv->Slot;
      s->Kind = t->Store;
      s->Src = src;
      return s;
    }
    if (t->Kind == TKind::Float && t->Store == TStoreKind::Float) {
      auto* s = New<TAssignGlobalFloat>(line, col);
      s->Slot = gv->Slot;
      s->Src = src;
      return s;
    }
  }
  // Int32/Int64 targets reaching this point are neither plain locals nor plain globals, for
  // example record fields or array elements.
  if (t->Store == TStoreKind::Int32) {
    auto* s = New<TAssignIntOf<true>>(line, col);
    s->Target = target;
    s->Src = src;
    return s;
  }
  if (t->Store == TStoreKind::Int64) {
    auto* s = New<TAssignIntOf<false>>(line, col);
    s->Target = target;
    s->Src = src;
    return s;
  }
  if (t->Kind == TKind::String) {
    // "s := s + x" becomes an append to s. When the concatenation's first part is the target
    // variable itself, only the remaining parts are kept, so parts [s, x] give an append of [x].
    if (auto* c = dynamic_cast<TStrConcat*>(src); c && SameVariable(c->Parts[0], target)) {
      auto* s = New<TAppendStr>(line, col);
      s->Target = target;
      s->Parts.assign(c->Parts.begin() + 1, c->Parts.end());
      return s;
    }
  }
  auto* s = New<TAssign>(line, col);
  s->Target = target;
  s->Src = src;
  return s;
}

// A nested if consumes the first "else" in its own ParseStatement, so else binds to the nearest
// if.
TStmt* TParser::ParseIf() {
  auto* s = NewAt<TIf>();
  ExpectKw("if");
  s->Cond = ParseExpr();
  RequireBool(s->Cond, "if");
  ExpectKw("then");
  s->Then = ParseStatement();
  if (AcceptKw("else")) s->Else = ParseStatement();
  return s;
}

TStmt* TParser::ParseWhile() {
  auto* s = NewAt<TWhile>();
  ExpectKw("while");
  s->Cond = ParseExpr();
  RequireBool(s->Cond, "while");
  ExpectKw("do");
  ++FLoopDepth;
  s->Body = ParseStatement();
  --FLoopDepth;
  return s;
}

// The loop depth covers only the body, so break in the until condition is rejected.
TStmt* TParser::ParseRepeat() {
  auto* s = NewAt<TRepeat>();
  ExpectKw("repeat");
  ++FLoopDepth;
  s->Body = ParseStatementList("until");
  --FLoopDepth;
  ExpectKw("until");
  s->Cond = ParseExpr();
  RequireBool(s->Cond, "until");
  return s;
}

TStmt* TParser::ParseFor() {
  auto* s = NewAt<TFor>();
  ExpectKw("for");
  int line = Tok().Line, col = Tok().Col;
  std::string name = ExpectIdent();
  // ExpectIdent has already advanced past the name, so its lower-case spelling is read back from
  // the previous token.
  TSymbol* sym = Lookup(FToks[FPos - 1].Lower);
  if (!sym) ErrorAt(TPasError::UnknownIdentifier, "unknown identifier " + name, line, col);
  // The loop variable must be an ordinal variable declared at the current routine's level and not
  // a reference parameter. Variables of enclosing routines and var parameters are refused.
  if (sym->Kind != TSymKind::Var || sym->IsRef || sym->Level != Level() || !sym->Type->IsOrdinal())
    ErrorAt(TPasError::TypeMismatch, "for loop variable " + name + " must be a local ordinal variable", line, col);
  s->Var = MakeVarAccess(sym, line, col);
  ExpectSym(":=");
  s->From = Coerce(ParseExpr(), sym->Type, "for");
  if (AcceptKw("downto")) s->Down = true;
  else ExpectKw("to");
  s->To = Coerce(ParseExpr(), sym->Type, "for");
  ExpectKw("do");
  ++FLoopDepth;
  s->Body = ParseStatement();
  --FLoopDepth;
  return s;
}

TStmt* TParser::ParseCase() {
  auto* s = NewAt<TCase>();
  ExpectKw("case");
  s->Selector = ParseExpr();
  RequireOrdinal(s->Selector, "case");
  ExpectKw("of");
  while (!IsKw("end") && !IsKw("else") && !(Tok().Kind == TTok::Ident && Tok().Lower == "otherwise")) {
    // Every label in this group records the index of the branch about to be appended.
    size_t branch = s->Branches.size();
    do {
      // For integer selectors, labels are taken as Int64, so a label outside a narrow selector
      // type is still accepted here rather than failing the coercion.
      TExpr* a = Coerce(ParseExpr(), s->Selector->Type->Kind == TKind::Integer ? &B.Int64 : s->Selector->Type, "case label");
      int64_t lo = ConstInt(a, "case label");
      int64_t hi = lo;
      if (AcceptSym("..")) hi = ConstInt(Coerce(ParseExpr(), a->Type, "case label"), "case label");
      // Checks overlap against every earlier label of the whole case. With 1..5 already present,
      // label 3 gives 3 <= 5 and 3 >= 1, so it is a duplicate.
      for (const auto& l : s->Labels)
        if (lo <= l.Hi && hi >= l.Lo) ErrorAt(TPasError::Duplicate, "duplicate case label", a->Line, a->Col);
      s->Labels.push_back({lo, hi, branch});
    } while (AcceptSym(","));
    ExpectSym(":");
    s->Branches.push_back(ParseStatement());
    // A branch without a following ';' must be the last one. The loop then stops and else/end is
    // expected.
    if (!AcceptSym(";")) break;
  }
  // "otherwise" is an identifier, not a keyword, so the comma expression consumes it only when it
  // matches.
  if (AcceptKw("else") || (Tok().Kind == TTok::Ident && Tok().Lower == "otherwise" && (++FPos, true)))
    s->Else = ParseStatementList("end");
  ExpectKw("end");
  return s;
}

TStmt* TParser::ParseTry() {
  int line = Tok().Line, col = Tok().Col;
  ExpectKw("try");
  // One statement list serves both forms; which keyword stopped it decides the node.
  TBlock* body = ParseStatementList("except", "finally");
  if (AcceptKw("finally")) {
    auto* s = New<TTryFinally>(line, col);
    s->Body = body;
    s->Finally = ParseStatementList("end");
    ExpectKw("end");
    return s;
  }
  ExpectKw("except");
  auto* s = New<TTryExcept>(line, col);
  s->Body = body;
  if (IsKw("on")) {
    while (AcceptKw("on")) {
      TTryExcept::THandler h;
      // SIZE_MAX marks a handler that names no variable.
      h.Slot = SIZE_MAX;
      int l2 = Tok().Line, c2 = Tok().Col;
      std::string first = ExpectIdent();
      std::string varName;
      if (AcceptSym(":")) {
        // In "on E: EClass do", the first identifier was the variable. The class name follows, and
        // the error position moves to it.
        varName = first;
        l2 = Tok().Line;
        c2 = Tok().Col;
        first = ExpectIdent();
      }
      TSymbol* cls = Lookup(FToks[FPos - 1].Lower);
      if (!cls || cls->Kind != TSymKind::Type || cls->Type->Kind != TKind::Exception)
        ErrorAt(TPasError::UnknownIdentifier, "exception class expected, " + first + " found", l2, c2);
      ExpectKw("do");
      // The variable lives in a scope of its own, pushed only while the handler body is parsed.
      // Its slot comes from the current routine, or from the globals at level 0, as recorded in
      // Global.
      TScope* scope = NewScope();
      if (!varName.empty()) {
        TSymbol* v = NewSymbol(TSymKind::Var, varName);
        v->Type = &B.Exception;
        v->Level = Level();
        v->Slot = AllocSlot(&B.Exception);
        h.Slot = v->Slot;
        h.Global = Level() == 0;
        std::string key = varName;
        for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        scope->Names[key] = v;
      }
      FChain.push_back(scope);
      h.Body = ParseStatement();
      FChain.pop_back();
      s->Handlers.push_back(h);
      if (!AcceptSym(";")) break;
    }
    if (AcceptKw("else")) s->Else = ParseStatementList("end");
  } else {
    // Without "on" handlers, the whole except part runs for any caught exception.
    s->Else = ParseStatementList("end");
  }
  ExpectKw("end");
  return s;
}

TStmt* TParser::ParseRaise() {
  auto* s = NewAt<TRaise>();
  ExpectKw("raise");
  // A bare raise, followed by ';' or a closing keyword, leaves Exc null. TRun::Handling keeps the
  // exceptions being handled for this form.
  if (IsSym(";") || IsKw("end") || IsKw("else") || IsKw("except") || IsKw("finally") || IsKw("until")) return s;
  TExpr* e = ParseExpr();
  if (e->Type->Kind != TKind::Exception && !(e->Type->Kind == TKind::String || e->Type->Kind == TKind::Char))
    ErrorAt(TPasError::TypeMismatch, "exception expected after raise, " + TypeName(e->Type) + " found", e->Line, e->Col);
  // A String or Char operand is converted to a string and raised as the message.
  s->Exc = e->Type->Kind == TKind::Exception ? e : ToStr(e);
  return s;
}

TStmt* TParser::ParseWith() {
  int line = Tok().Line, col = Tok().Col;
  ExpectKw("with");
  std::vector<TWithSet*> sets;
  size_t pushed = 0;
  do {
    TExpr* subject = ParseExpr();
    const TType* t = subject->Type;
    bool isObject = t->Kind == TKind::StringList;
    if (t->Kind != TKind::Record && !isObject)
      ErrorAt(TPasError::TypeMismatch, "record or object expected in with, " + TypeName(t) + " found", subject->Line, subject->Col);
    if (!isObject && !subject->IsLValue() && !subject->IsConst())
      ErrorAt(TPasError::TypeMismatch, "variable expected in with", subject->Line, subject->Col);
    TSymbol hidden;
    // The hidden slot holds the subject while the body runs. It is allocated as Void and then
    // retyped to the subject's type on the access expression.
    hidden.Type = isObject ? &B.StringList : &B.Void;
    hidden.Level = Level();
    hidden.Slot = AllocSlot(&B.Void);
    // The hidden slot may hold strings or aggregates, so the routine can no longer skip clearing
    // its frame after a call.
    if (FRoutines.back().Rt) FRoutines.back().Rt->Plain = false;
    TExpr* access = MakeVarAccess(&hidden, subject->Line, subject->Col);
    access->Type = const_cast<TType*>(t);
    auto* w = New<TWithSet>(line, col);
    w->Hidden = access;
    w->Subject = subject;
    w->IsObject = isObject;
    sets.push_back(w);
    TScope* scope = NewScope();
    if (isObject) {
      // A StringList subject exposes this fixed set of method names without a prefix.
      for (const char* m : {"free", "add", "count", "strings", "text", "clear", "indexof", "delete", "sort"}) {
        TSymbol* sym = NewSymbol(TSymKind::WithObject, m);
        sym->Hidden = access;
        scope->Names[m] = sym;
      }
    } else {
      for (size_t i = 0; i < t->Fields.size(); ++i) {
        TSymbol* sym = NewSymbol(TSymKind::WithField, t->Fields[i].Name);
        sym->Hidden = access;
        sym->Field = i;
        sym->Type = t->Fields[i].Type;
        // Fields of a const subject or a read-only subject stay read-only through the with.
        sym->ReadOnly = subject->ReadOnly || subject->IsConst();
        std::string key = t->Fields[i].Name;
        for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        scope->Names[key] = sym;
      }
    }
    FChain.push_back(scope);
    ++pushed;
  } while (AcceptSym(","));
  ExpectKw("do");
  TStmt* body = ParseStatement();
  // Pops exactly the scopes pushed for this with, one per subject.
  for (size_t i = 0; i < pushed; ++i) FChain.pop_back();
  // Wraps inside-out, so the first subject ends up outermost. For sets [w1, w2], the result is w1
  // around w2 around the body.
  for (auto it = sets.rbegin(); it != sets.rend(); ++it) {
    (*it)->Body = body;
    body = *it;
  }
  return body;
}

}  // namespace elx::pas::impl
