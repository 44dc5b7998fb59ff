// The compiler: programs, units, declarations and types.
#include <algorithm>
#include <cctype>

#include "platform/pascal/PasParser.h"

namespace elx::pas::impl {

namespace {

constexpr int MaxNesting = 200;    // nested expressions and statements in the source
// 2u << 20 is 2 MiB of native stack, measured by TNest from the StackBase that CompileProgram
// records before any parsing starts.
constexpr size_t ParseStackBudget = 2u << 20;
// Bounds the chain of units being compiled at once through uses clauses; UseUnit checks it before
// it starts a nested TParser.
constexpr size_t MaxUnitDepth = 64;

// These are the types whose slots need a prepared starting value: sets, records and arrays, and
// ordinals whose range lies wholly above zero, such as 1..10, where a zero default would fall
// outside the range.
bool NeedsInit(const TType* t) {
  return t->Kind == TKind::Set || t->Kind == TKind::Record || t->Kind == TKind::Array || (t->IsOrdinal() && t->Lo > 0);
}

struct TBuiltinName {
  const char* Name;
  TBuiltin Id;
};
// The keys are lowercase because scope lookups use lowercased names; CompileProgram enters each
// pair into the Builtins scope.
const TBuiltinName BuiltinNames[] = {
    {"length", TBuiltin::Length}, {"copy", TBuiltin::Copy}, {"pos", TBuiltin::Pos},
    {"uppercase", TBuiltin::UpperCase}, {"lowercase", TBuiltin::LowerCase}, {"trim", TBuiltin::Trim},
    {"trimleft", TBuiltin::TrimLeft}, {"trimright", TBuiltin::TrimRight},
    {"inttostr", TBuiltin::IntToStr}, {"strtoint", TBuiltin::StrToInt}, {"strtointdef", TBuiltin::StrToIntDef},
    {"floattostr", TBuiltin::FloatToStr}, {"format", TBuiltin::Format}, {"round", TBuiltin::Round},
    {"trunc", TBuiltin::Trunc}, {"frac", TBuiltin::Frac}, {"int", TBuiltin::Int}, {"abs", TBuiltin::AbsInt},
    {"sqr", TBuiltin::SqrInt}, {"sqrt", TBuiltin::Sqrt}, {"sin", TBuiltin::Sin}, {"cos", TBuiltin::Cos},
    {"arctan", TBuiltin::ArcTan}, {"exp", TBuiltin::Exp}, {"ln", TBuiltin::Ln}, {"ord", TBuiltin::Ord},
    {"chr", TBuiltin::Chr}, {"succ", TBuiltin::Succ}, {"pred", TBuiltin::Pred}, {"odd", TBuiltin::Odd},
    {"random", TBuiltin::Random}, {"randomize", TBuiltin::Randomize}, {"high", TBuiltin::High},
    {"low", TBuiltin::Low}, {"inttohex", TBuiltin::IntToHex}, {"stringofchar", TBuiltin::StringOfChar},
    {"pi", TBuiltin::Pi}, {"strtofloat", TBuiltin::StrToFloat}, {"inc", TBuiltin::Inc}, {"dec", TBuiltin::Dec},
    {"setlength", TBuiltin::SetLength}, {"delete", TBuiltin::Delete}, {"insert", TBuiltin::Insert},
    {"assigned", TBuiltin::Assigned}};

}  // namespace

// ---- tokens and errors ------------------------------------------------------------------

TParser::TNest::TNest(TParser& p) : P(p) {
  // Counts one level, then measures stack use as the distance between a local in this frame and
  // StackBase, taken either way so the direction of stack growth does not matter. On overflow the
  // count is undone before Error throws, because the destructor of an object whose constructor
  // throws never runs.
  ++P.FNesting;
  char probe = 0;
  const char* here = &probe;
  size_t used = P.S.StackBase > here ? static_cast<size_t>(P.S.StackBase - here) : static_cast<size_t>(here - P.S.StackBase);
  if (P.FNesting > MaxNesting || used > ParseStackBudget) {
    --P.FNesting;
    P.Error(TPasError::Syntax, "expressions or statements nested too deeply");
  }
}

std::string TParser::Describe(const TToken& t) const {
  switch (t.Kind) {
    case TTok::End: return "end of text";
    // String literals are cut to 40 characters so long text does not swamp the message.
    case TTok::Str: return "string '" + t.StrVal.substr(0, 40) + "'";
    case TTok::Int:
    case TTok::Float:
    case TTok::Sym:
    case TTok::Ident:
    case TTok::Keyword: return "'" + t.Text + "'";
  }
  return "?";
}

// Always throws. The error carries the unit being compiled and the innermost routine's name, which
// stays empty at program or unit level, where FRoutines holds only the null entry pushed by the
// constructor.
void TParser::ErrorAt(TPasError code, const std::string& text, int line, int col) const {
  std::string routine;
  if (FRoutines.size() > 0 && FRoutines.back().Rt) routine = FRoutines.back().Rt->Name;
  throw TCompileError{code, text, line, col, FUnit, routine};
}
void TParser::Error(TPasError code, const std::string& text) const { ErrorAt(code, text, Tok().Line, Tok().Col); }
void TParser::Unexpected(const std::string& what) const {
  Error(TPasError::Syntax, what + " expected but " + Describe(Tok()) + " found");
}
// The Accept forms consume a token only when it matches; the Expect forms below turn a miss into
// an "X expected but Y found" syntax error.
bool TParser::AcceptSym(const char* s) {
  if (!IsSym(s)) return false;
  ++FPos;
  return true;
}
bool TParser::AcceptKw(const char* s) {
  if (!IsKw(s)) return false;
  ++FPos;
  return true;
}
void TParser::ExpectSym(const char* s) {
  if (!AcceptSym(s)) Unexpected(std::string("'") + s + "'");
}
void TParser::ExpectKw(const char* s) {
  if (!AcceptKw(s)) Unexpected(std::string("'") + s + "'");
}
std::string TParser::ExpectIdent() {
  if (Tok().Kind != TTok::Ident) Unexpected("identifier");
  return FToks[FPos++].Text;
}

// ---- arena and scopes -------------------------------------------------------------------

TType* TParser::NewType(TKind kind) {
  // Types are owned by the program's Types list so they outlive the parser; callers keep only the
  // raw pointer.
  auto t = std::make_unique<TType>();
  t->Kind = kind;
  TType* raw = t.get();
  P.Types.push_back(std::move(t));
  return raw;
}
// Symbols and scopes are owned by the shared compile state rather than by this parser, so the
// scope of a finished unit stays valid for later parsers that use it.
TSymbol* TParser::NewSymbol(TSymKind kind, const std::string& name) {
  auto s = std::make_unique<TSymbol>();
  s->Kind = kind;
  s->Name = name;
  TSymbol* raw = s.get();
  S.Symbols.push_back(std::move(s));
  return raw;
}
TScope* TParser::NewScope() {
  S.ScopeStore.push_back(std::make_unique<TScope>());
  return S.ScopeStore.back().get();
}

// Searches from the innermost scope outward, so a local hides a unit, host or builtin name of the
// same spelling. The key must already be lowercase.
TSymbol* TParser::Lookup(const std::string& lower) const {
  for (auto it = FChain.rbegin(); it != FChain.rend(); ++it) {
    auto f = (*it)->Names.find(lower);
    if (f != (*it)->Names.end()) return f->second;
  }
  return nullptr;
}

// Duplicates are checked in the given scope only, so hiding a name from an outer scope is allowed.
void TParser::Declare(TScope* scope, const std::string& name, TSymbol* sym, int line, int col) {
  std::string key = Lower(name);
  if (scope->Names.count(key)) ErrorAt(TPasError::Duplicate, "identifier redeclared: " + name, line, col);
  scope->Names[key] = sym;
}

// With no current routine the variable is global, and its slot is its index in GlobalTypes, which
// begins after the host variables that CompileProgram placed there. Inside a routine the slot is
// the next frame index after Result and the parameters. Only types that need initialisation count
// toward the cell limits.
size_t TParser::AllocSlot(TType* t) {
  TRoutine* rt = FRoutines.back().Rt;
  int64_t cells = NeedsInit(t) ? t->Cells : 0;
  if (!rt) {
    P.GlobalCells += cells;
    if (P.GlobalCells > MaxGlobalCells) Error(TPasError::OutOfMemory, "global variables too large");
    P.GlobalTypes.push_back(t);
    return P.GlobalTypes.size() - 1;
  }
  rt->FrameCells += cells;
  // Plain stays true only while every local is ordinal, float or string list.
  if (!t->IsOrdinal() && t->Kind != TKind::Float && t->Kind != TKind::StringList) rt->Plain = false;
  if (rt->FrameCells > MaxFrameCells) Error(TPasError::OutOfMemory, "local variables of " + rt->Name + " too large");
  size_t slot = rt->FrameSize++;
  if (NeedsInit(t)) rt->InitSlots.emplace_back(slot, t);
  return slot;
}

TParser::TParser(TCompileShared& shared, std::string_view source, std::string unitName)
    : S(shared), P(*shared.Prog), B(*shared.In->Basic), FUnit(std::move(unitName)) {
  try {
    FToks = Tokenize(source);
  } catch (TCompileError& e) {
    // Tokenizer errors get the unit name here, since the tokenizer does not know which unit it is
    // reading.
    e.Unit = FUnit;
    throw;
  }
  // The null entry marks top level for AllocSlot and ErrorAt. The chain starts with builtins and
  // SYSTEM host names, so every name declared later is searched before them.
  FRoutines.push_back({nullptr, 0});
  FChain = {&S.Builtins, &S.SystemHost};
}

// Order of resolution: SYSTEM is already in the chain; a host unit adds its scope; a unit still
// being compiled is a cycle; a unit compiled earlier reuses its cached interface scope; otherwise
// the resolver supplies the source and a nested TParser compiles it.
void TParser::UseUnit(const std::string& name, int line, int col) {
  std::string low = Lower(name);
  std::string up = Upper(name);
  if (up == "SYSTEM") return;
  auto host = S.HostUnits.find(up);
  if (host != S.HostUnits.end()) {
    FChain.push_back(host->second.get());
    return;
  }
  // The stack is checked before the cache because a unit in a cycle, as in A uses B uses A, is not
  // yet in UnitScopes.
  if (std::find(S.UnitStack.begin(), S.UnitStack.end(), low) != S.UnitStack.end())
    ErrorAt(TPasError::CircularUses, "circular unit reference: " + name, line, col);
  auto done = S.UnitScopes.find(low);
  if (done != S.UnitScopes.end()) {
    FChain.push_back(done->second);
    return;
  }
  if (!S.In->Resolver || !*S.In->Resolver) ErrorAt(TPasError::UnitNotFound, "unit not found: " + name, line, col);
  if (S.UnitStack.size() >= MaxUnitDepth) ErrorAt(TPasError::UnitError, "units nested too deeply: " + name, line, col);
  TPasUnitSource src = (*S.In->Resolver)(name);
  if (!src.Found)
    ErrorAt(TPasError::UnitNotFound, "unit not found: " + name + (src.Error.empty() ? "" : " (" + src.Error + ")"), line, col);
  // The name is pushed before compiling so CompileUnit can match the declared unit name and deeper
  // uses see the cycle. Only the interface scope is cached and added to the chain, so
  // implementation names stay private to the unit.
  S.UnitStack.push_back(low);
  TParser unit(S, src.Text, name);
  TScope* scope = unit.CompileUnit();
  S.UnitStack.pop_back();
  S.UnitScopes[low] = scope;
  FChain.push_back(scope);
}

void TParser::ParseUses() {
  if (!AcceptKw("uses")) return;
  do {
    int line = Tok().Line, col = Tok().Col;
    std::string name = ExpectIdent();
    // The file name after 'in' is checked to be a string and then ignored; the resolver is asked
    // by unit name only.
    if (AcceptKw("in")) {  // uses X in 'file'
      if (Tok().Kind != TTok::Str) Unexpected("file name");
      ++FPos;
    }
    UseUnit(name, line, col);
  } while (AcceptSym(","));
  ExpectSym(";");
}

// Runs at the end of each declaration part. Any routine declared forward or in an interface that
// got no body in that part is reported at the position of its heading.
void TParser::CheckForwards() {
  for (TRoutine* rt : FForwards)
    if (!rt->HasBody) ErrorAt(TPasError::Syntax, "unsatisfied forward or interface declaration: " + rt->Name, rt->DeclLine, rt->DeclCol);
  FForwards.clear();
}

void TParser::CompileMain(std::string_view name) {
  std::string progName(name);
  // The given name is the default program name, replaced by the name in a 'program' heading; the
  // heading's parameter list is skipped unread.
  if (AcceptKw("program")) {
    progName = ExpectIdent();
    if (AcceptSym("(")) {  // program X(input, output);
      while (!IsSym(")") && Tok().Kind != TTok::End) ++FPos;
      ExpectSym(")");
    }
    ExpectSym(";");
  }
  if (FUnit.empty()) FUnit = progName;
  P.Name = progName;
  ParseUses();
  // Program globals get their own scope above the used units, so they can hide unit names.
  FChain.push_back(NewScope());
  ParseDeclarations(false);
  if (!IsKw("begin")) Unexpected("'begin'");
  P.Main = ParseCompound();
  ExpectSym(".");
  // Forwards are checked first, so each procedure published below already has a body.
  CheckForwards();
  // what CallProcedure may call
  for (auto& [key, sym] : Top()->Names)
    if (sym->Kind == TSymKind::Routine && !sym->Rt->IsFunction && sym->Rt->Params.empty()) P.Procedures[key] = sym->Rt;
}

TScope* TParser::CompileUnit() {
  ExpectKw("unit");
  int line = Tok().Line, col = Tok().Col;
  std::string name = ExpectIdent();
  // UnitStack.back() holds the lowercased name from the uses clause, so 'unit Foo' matches 'uses
  // foo' regardless of case.
  if (Lower(name) != S.UnitStack.back())
    ErrorAt(TPasError::Syntax, "unit name " + name + " does not match " + FUnit, line, col);
  ExpectSym(";");
  ExpectKw("interface");
  ParseUses();
  // Interface declarations go into the scope that is returned and cached; implementation
  // declarations go into a separate scope pushed above it, so they reach the interface names but
  // are not exported.
  TScope* iface = NewScope();
  FChain.push_back(iface);
  ParseDeclarations(true);
  ExpectKw("implementation");
  ParseUses();
  FChain.push_back(NewScope());
  ParseDeclarations(false);
  CheckForwards();
  TStmt* init = nullptr;
  // Statements of 'initialization' or 'begin' are kept; a finalization part is parsed for syntax
  // only and its result dropped.
  if (AcceptKw("initialization") || AcceptKw("begin")) {
    init = ParseStatementList("end", "finalization");
    if (AcceptKw("finalization")) ParseStatementList("end");
  } else if (AcceptKw("finalization")) {
    ParseStatementList("end");
  }
  ExpectKw("end");
  ExpectSym(".");
  // A used unit finishes compiling inside its user's ParseUses, so Inits lists dependencies before
  // the units that use them.
  if (init) P.Inits.emplace_back(FUnit, init);
  return iface;
}

// ---- declarations -----------------------------------------------------------------------

void TParser::ParseDeclarations(bool interfacePart) {
  // Sections may repeat and interleave in any order; the first token that starts none of them ends
  // the part.
  for (;;) {
    if (AcceptKw("const")) ParseConstSection();
    else if (AcceptKw("type")) ParseTypeSection();
    else if (AcceptKw("var")) ParseVarSection();
    else if (AcceptKw("procedure")) ParseRoutine(false, interfacePart);
    else if (AcceptKw("function")) ParseRoutine(true, interfacePart);
    else return;
  }
}

// A typed constant parses a value shaped by its type; an untyped one must be a constant expression
// and takes that expression's type. The name is declared only after its value, so the value cannot
// refer to it.
void TParser::ParseConstSection() {
  do {
    int line = Tok().Line, col = Tok().Col;
    std::string name = ExpectIdent();
    TSymbol* sym = NewSymbol(TSymKind::Const, name);
    if (AcceptSym(":")) {
      TType* t = ParseType();
      ExpectSym("=");
      sym->Type = t;
      sym->Value = ParseTypedConstValue(t);
    } else {
      ExpectSym("=");
      TExpr* e = ParseExpr();
      if (!e->IsConst()) ErrorAt(TPasError::InvalidConstant, "constant expression expected for " + name, line, col);
      sym->Type = e->Type;
      sym->Value = static_cast<TConst*>(e)->Value;
    }
    ExpectSym(";");
    Declare(Top(), name, sym, line, col);
  } while (Tok().Kind == TTok::Ident);
}

// Starts from the type's default value, so record fields left out keep their defaults. An array
// needs exactly Count() values in parentheses, such as three for array[1..3]; a record takes name:
// value pairs split by semicolons, in any order.
TValue TParser::ParseTypedConstValue(TType* t) {
  TNest nest(*this);
  TValue v;
  InitValue(t, v);
  if (t->Kind == TKind::Array) {
    ExpectSym("(");
    for (int64_t i = 0; i < t->Count(); ++i) {
      if (i) ExpectSym(",");
      // Items are stored from index 0 whatever the array's low bound.
      v.A->Items[static_cast<size_t>(i)] = ParseTypedConstValue(t->Elem);
    }
    ExpectSym(")");
    return v;
  }
  if (t->Kind == TKind::Record) {
    ExpectSym("(");
    while (!IsSym(")")) {
      int line = Tok().Line, col = Tok().Col;
      std::string f = Lower(ExpectIdent());
      ExpectSym(":");
      size_t i = 0;
      while (i < t->Fields.size() && Lower(t->Fields[i].Name) != f) ++i;
      if (i == t->Fields.size()) ErrorAt(TPasError::UnknownIdentifier, "unknown field " + f, line, col);
      v.A->Items[i] = ParseTypedConstValue(t->Fields[i].Type);
      // Without a ';' the list ends and the ')' below is required.
      if (!AcceptSym(";")) break;
    }
    ExpectSym(")");
    return v;
  }
  int line = Tok().Line, col = Tok().Col;
  // A scalar is coerced to the type, then folded, then range-checked if ordinal; a run error from
  // FitOrdinal becomes a compile error at the constant.
  TExpr* e = Coerce(ParseExpr(), t, "constant");
  e = Fold(e);
  if (!e->IsConst()) ErrorAt(TPasError::InvalidConstant, "constant expression expected", line, col);
  TValue c = static_cast<TConst*>(e)->Value;
  if (t->IsOrdinal()) {
    try {
      c.I = FitOrdinal(t, c.I, S.Folder, line, col);
    } catch (TRunError& err) {
      ErrorAt(TPasError::InvalidConstant, err.Text, line, col);
    }
  }
  // Single-precision constants are rounded now, so the stored value matches what a Single variable
  // would hold.
  if (t->Kind == TKind::Float && t->Store == TStoreKind::Single) c.F = ToSingle(c.F);
  return c;
}

void TParser::ParseTypeSection() {
  do {
    int line = Tok().Line, col = Tok().Col;
    std::string name = ExpectIdent();
    ExpectSym("=");
    TType* t = ParseType();
    // A type built by this declaration takes the declared name. An alias of a built-in scalar,
    // string list or exception keeps its own name, so 'type TI = integer' does not rename integer
    // everywhere, since the alias shares the same TType.
    if (t->Name.empty() || (t->Kind != TKind::StringList && t->Kind != TKind::Exception && t->Kind != TKind::Integer &&
                            t->Kind != TKind::Float && t->Kind != TKind::String && t->Kind != TKind::Char &&
                            t->Kind != TKind::Boolean))
      t->Name = name;
    TSymbol* sym = NewSymbol(TSymKind::Type, name);
    sym->Type = t;
    ExpectSym(";");
    Declare(Top(), name, sym, line, col);
  } while (Tok().Kind == TTok::Ident);
}

void TParser::ParseVarSection() {
  do {
    // Each name keeps its own position, so a redeclaration error points at that identifier.
    std::vector<std::pair<std::string, std::pair<int, int>>> names;
    do {
      int line = Tok().Line, col = Tok().Col;
      names.push_back({ExpectIdent(), {line, col}});
    } while (AcceptSym(","));
    ExpectSym(":");
    TType* t = ParseType();
    std::optional<TValue> init;
    if (AcceptSym("=")) {
      // An initial value is allowed only for one global at a time and is recorded in GlobalValues
      // against that variable's slot.
      if (Level() != 0 || names.size() != 1) Error(TPasError::Syntax, "only single global variables can be initialised");
      init = ParseTypedConstValue(t);
    }
    ExpectSym(";");
    // All names in a group share one TType pointer but each gets its own slot.
    for (auto& [name, pos] : names) {
      TSymbol* sym = NewSymbol(TSymKind::Var, name);
      sym->Type = t;
      sym->Level = Level();
      sym->Slot = AllocSlot(t);
      Declare(Top(), name, sym, pos.first, pos.second);
      if (init) P.GlobalValues.emplace_back(sym->Slot, *init);
    }
  } while (Tok().Kind == TTok::Ident);
}

void TParser::ParseParams(TRoutine& rt) {
  if (!AcceptSym("(")) return;
  // Empty parentheses mean no parameters.
  if (AcceptSym(")")) return;
  do {
    bool isVar = AcceptKw("var");
    bool isConst = !isVar && AcceptKw("const");
    // 'out' is matched as an identifier, not a keyword, and is treated like var.
    if (!isVar && !isConst && Tok().Kind == TTok::Ident && Tok().Lower == "out") {
      isVar = true;
      ++FPos;
    }
    std::vector<std::string> names;
    do names.push_back(ExpectIdent());
    while (AcceptSym(","));
    ExpectSym(":");
    TType* t = ParseType();
    for (auto& n : names) rt.Params.push_back({n, t, isVar, isConst});
  } while (AcceptSym(";"));
  ExpectSym(")");
}

// A name already in the current scope, or, at unit top level, a bodiless interface routine one
// scope below, makes this heading the body of that earlier declaration. Otherwise a new routine
// and symbol are created.
void TParser::ParseRoutine(bool isFunction, bool interfacePart) {
  int line = Tok().Line, col = Tok().Col;
  std::string name = ExpectIdent();
  TSymbol* existing = nullptr;
  if (auto f = Top()->Names.find(Lower(name)); f != Top()->Names.end()) existing = f->second;
  // implementation of an interface routine: the interface scope is one below
  if (!existing && FChain.size() >= 2 && FRoutines.size() == 1) {
    auto* below = FChain[FChain.size() - 2];
    if (auto f = below->Names.find(Lower(name)); f != below->Names.end() && f->second->Kind == TSymKind::Routine &&
                                                  !f->second->Rt->HasBody && below != &S.SystemHost && below != &S.Builtins)
      existing = f->second;
  }
  auto rt = std::make_unique<TRoutine>();
  rt->Name = name;
  rt->Unit = FUnit;
  rt->IsFunction = isFunction;
  rt->Level = Level() + 1;
  rt->DeclLine = line;
  rt->DeclCol = col;
  ParseParams(*rt);
  // When completing an earlier declaration the result type may be left out. The heading parsed
  // into rt is then dropped and target keeps its first parameters and result.
  if (isFunction) {
    if (AcceptSym(":")) rt->Result = ParseType();
    else if (!existing) Unexpected("':' and the result type");
  }
  ExpectSym(";");
  TRoutine* target = nullptr;
  if (existing) {
    if (existing->Kind != TSymKind::Routine || existing->Rt->HasBody || interfacePart)
      ErrorAt(TPasError::Duplicate, "identifier redeclared: " + name, line, col);
    target = existing->Rt;
    // Omitting the parameter list is allowed; a list that is given must have the same count as
    // before.
    if (!rt->Params.empty() && rt->Params.size() != target->Params.size())
      ErrorAt(TPasError::TypeMismatch, "declaration of " + name + " differs from its previous declaration", line, col);
  } else {
    target = rt.get();
    P.Routines.push_back(std::move(rt));
    TSymbol* sym = NewSymbol(TSymKind::Routine, name);
    sym->Rt = target;
    Declare(Top(), name, sym, line, col);
  }
  // Interface headings are only recorded as pending; their bodies must come in the implementation
  // part before CheckForwards runs.
  if (interfacePart) {
    FForwards.push_back(target);
    return;
  }
  if (Tok().Kind == TTok::Keyword && Tok().Lower == "forward") {
    ++FPos;
    ExpectSym(";");
    target->Forward = true;
    FForwards.push_back(target);
    return;
  }
  // 'forward' arrives as a keyword token, while 'external' is checked as an identifier and always
  // rejected.
  for (const char* word : {"external"}) {
    if (Tok().Kind == TTok::Ident && Tok().Lower == word)
      Error(TPasError::NotSupported, "external routines are not available: scripts cannot call external libraries");
  }
  target->Body = ParseRoutineBody(target);
  target->HasBody = true;
  ExpectSym(";");
}

TStmt* TParser::ParseRoutineBody(TRoutine* rt) {
  TScope* scope = NewScope();
  FChain.push_back(scope);
  FRoutines.push_back({rt, rt->Level});
  // The frame layout puts Result in slot 0, whether or not the routine is a function, the
  // parameters in slots 1..n in order, and locals from n+1 through AllocSlot. For example, in
  // function F(a, b) a is in slot 1, b in slot 2, and the first local in slot 3.
  rt->FrameSize = 1 + rt->Params.size();
  for (size_t i = 0; i < rt->Params.size(); ++i) {
    const auto& p = rt->Params[i];
    TSymbol* sym = NewSymbol(TSymKind::Var, p.Name);
    sym->Type = p.Type;
    sym->Level = rt->Level;
    sym->Slot = i + 1;
    sym->IsRef = p.IsVar;
    // Var parameters and parameters that are not ordinal, float or string list make the routine
    // not Plain.
    if (p.IsVar || (!p.Type->IsOrdinal() && p.Type->Kind != TKind::Float && p.Type->Kind != TKind::StringList)) rt->Plain = false;
    sym->ReadOnly = p.IsConst;
    Declare(scope, p.Name, sym, rt->DeclLine, rt->DeclCol);
  }
  if (rt->IsFunction) {
    if (!rt->Result->IsOrdinal() && rt->Result->Kind != TKind::Float && rt->Result->Kind != TKind::StringList) rt->Plain = false;
    // Result is prepared like a local when its type needs initialisation, and its cells count
    // toward the frame limit.
    if (NeedsInit(rt->Result)) {
      rt->InitSlots.emplace_back(0, rt->Result);
      rt->FrameCells += rt->Result->Cells;
    }
    TSymbol* res = NewSymbol(TSymKind::Var, "Result");
    res->Type = rt->Result;
    res->Level = rt->Level;
    res->Slot = 0;
    // Result is entered under its lowercase key after the parameters; a local declared later under
    // that name is reported as a duplicate by Declare.
    scope->Names["result"] = res;
  }
  // The enclosing level's pending forwards are set aside, so CheckForwards here judges only this
  // routine's nested declarations; they are restored afterwards.
  std::vector<TRoutine*> outerForwards;
  outerForwards.swap(FForwards);
  ParseDeclarations(false);
  CheckForwards();
  FForwards.swap(outerForwards);
  if (!IsKw("begin")) Unexpected("'begin'");
  TStmt* body = ParseCompound();
  // Both pops happen only after the body is parsed, so names in it resolve against the routine's
  // scope and frame.
  FRoutines.pop_back();
  FChain.pop_back();
  return body;
}

// ---- types ------------------------------------------------------------------------------

TType* TParser::ParseTypeIdent() {
  int line = Tok().Line, col = Tok().Col;
  std::string name = ExpectIdent();
  TSymbol* sym = Lookup(Lower(name));
  if (!sym) ErrorAt(TPasError::UnknownIdentifier, "unknown type " + name, line, col);
  // NotSupported symbols carry their own explanation, which becomes the error text.
  if (sym->Kind == TSymKind::NotSupported) ErrorAt(TPasError::NotSupported, sym->Text, line, col);
  if (sym->Kind != TSymKind::Type) ErrorAt(TPasError::TypeMismatch, name + " is not a type", line, col);
  // The length in string[n] is parsed and ignored, and the plain string type is returned.
  if (sym->Type->Kind == TKind::String && AcceptSym("[")) {  // string[n]
    ParseExpr();
    ExpectSym("]");
  }
  return sym->Type;
}

// The first token chooses the form: array, record, set, '(' for an enumeration, a name that looks
// up to a type, and otherwise a subrange of two constant expressions.
TType* TParser::ParseType() {
  TNest nest(*this);
  int line = Tok().Line, col = Tok().Col;
  if (IsKw("array")) return ParseArrayType();
  if (AcceptKw("record")) return ParseRecordType();
  if (AcceptKw("set")) {
    ExpectKw("of");
    int l2 = Tok().Line, c2 = Tok().Col;
    TType* e = ParseType();
    // Set elements are limited to 0..255, so set of 1..10 passes while set of 0..300 fails at its
    // high bound.
    if (!e->IsOrdinal() || e->Lo < 0 || e->Hi > 255)
      ErrorAt(TPasError::TypeMismatch, "set elements must be ordinals in 0..255, not " + TypeName(e), l2, c2);
    TType* t = NewType(TKind::Set);
    t->Elem = e;
    t->Store = TStoreKind::Str;
    return t;
  }
  if (IsSym("(")) {  // enumeration
    ++FPos;
    // Each name becomes a constant of the new type, valued by its position and declared in the
    // current scope: (red, green) gives red = 0, green = 1 and Hi = 1.
    TType* t = NewType(TKind::Enum);
    t->Store = TStoreKind::Ord;
    std::vector<TSymbol*> consts;
    do {
      int l = Tok().Line, c = Tok().Col;
      std::string n = ExpectIdent();
      TSymbol* sym = NewSymbol(TSymKind::Const, n);
      sym->Type = t;
      sym->Value.I = static_cast<int64_t>(t->EnumNames.size());
      t->EnumNames.push_back(n);
      Declare(Top(), n, sym, l, c);
      if (t->EnumNames.size() > 65536) ErrorAt(TPasError::InvalidConstant, "too many enumeration values", l, c);
    } while (AcceptSym(","));
    ExpectSym(")");
    t->Hi = static_cast<int64_t>(t->EnumNames.size()) - 1;
    return t;
  }
  // A name that is not a type, such as a constant N in N..M, falls through and is parsed as the
  // low bound of a subrange.
  if (Tok().Kind == TTok::Ident) {
    TSymbol* sym = Lookup(Tok().Lower);
    if (sym && (sym->Kind == TSymKind::Type || sym->Kind == TSymKind::NotSupported)) return ParseTypeIdent();
  }
  // subrange lo..hi
  TExpr* lo = ParseSimple();
  ExpectSym("..");
  TExpr* hi = ParseSimple();
  // Both bounds must be constant ordinals with the same root type, except that two integer
  // constants always pass.
  if (!lo->IsConst() || !hi->IsConst() || !lo->Type->IsOrdinal() || lo->Type->Root() != hi->Type->Root())
    if (!(lo->Type->Kind == TKind::Integer && hi->Type->Kind == TKind::Integer && lo->IsConst() && hi->IsConst()))
      ErrorAt(TPasError::InvalidConstant, "constant ordinal bounds expected in a subrange", line, col);
  TType* t = NewType(lo->Type->Kind);
  t->Lo = static_cast<TConst*>(lo)->Value.I;
  t->Hi = static_cast<TConst*>(hi)->Value.I;
  if (t->Lo > t->Hi) ErrorAt(TPasError::InvalidConstant, "low bound above high bound in a subrange", line, col);
  // Subranges are checked stores. Integer subranges take Int64 as base, and enum subranges copy
  // the root's names, so red..green still prints its values by name.
  t->Store = TStoreKind::Checked;
  const TType* root = lo->Type->Root();
  t->Base = const_cast<TType*>(t->Kind == TKind::Integer ? &B.Int64 : root);
  if (t->Kind == TKind::Enum) t->EnumNames = root->EnumNames;
  return t;
}

TType* TParser::ParseArrayType() {
  int line = Tok().Line, col = Tok().Col;
  ExpectKw("array");
  // 'array of T' is a dynamic array held by reference.
  if (AcceptKw("of")) {
    TType* t = NewType(TKind::DynArray);
    t->Store = TStoreKind::Ref;
    if (AcceptKw("const")) {  // array of const: Format's arguments
      t->Elem = &B.String;
      return t;
    }
    t->Elem = ParseType();
    return t;
  }
  ExpectSym("[");
  std::vector<TType*> indexes;
  do {
    int l = Tok().Line, c = Tok().Col;
    TType* ix = ParseType();
    if (!ix->IsOrdinal()) ErrorAt(TPasError::TypeMismatch, "array index must be an ordinal type", l, c);
    // The index count must be between 1 and MaxStaticCells.
    if (ix->Count() > MaxStaticCells || ix->Count() <= 0)
      ErrorAt(TPasError::InvalidConstant, "array too large", l, c);
    indexes.push_back(ix);
  } while (AcceptSym(","));
  ExpectSym("]");
  ExpectKw("of");
  TType* elem = ParseType();
  // Several indexes nest from the last inward: array[1..2, 1..3] of T becomes array[1..2] of
  // array[1..3] of T, whose Cells are 2 × 3 × T's cells.
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
    TType* t = NewType(TKind::Array);
    t->Store = TStoreKind::Agg;
    t->Index = *it;
    t->Lo = (*it)->Lo;
    t->Hi = (*it)->Hi;
    t->Elem = elem;
    // The count is tested on its own first, so the product is formed only from a bounded count.
    if (t->Count() > MaxStaticCells || t->Count() * elem->Cells > MaxStaticCells)
      ErrorAt(TPasError::InvalidConstant, "array too large", line, col);
    t->Cells = t->Count() * elem->Cells;
    elem = t;
  }
  return elem;
}

TType* TParser::ParseRecordType() {
  TType* t = NewType(TKind::Record);
  t->Store = TStoreKind::Agg;
  while (!AcceptKw("end")) {
    std::vector<std::pair<std::string, std::pair<int, int>>> names;
    do {
      int l = Tok().Line, c = Tok().Col;
      names.push_back({ExpectIdent(), {l, c}});
    } while (AcceptSym(","));
    ExpectSym(":");
    TType* ft = ParseType();
    for (auto& [n, pos] : names) {
      // Field names are compared without regard to case against every field so far.
      for (auto& f : t->Fields)
        if (Lower(f.Name) == Lower(n)) ErrorAt(TPasError::Duplicate, "field redeclared: " + n, pos.first, pos.second);
      t->Fields.push_back({n, ft});
      // Record size is the sum of its fields' cells, checked after each field.
      t->Cells += ft->Cells;
      if (t->Cells > MaxStaticCells) ErrorAt(TPasError::InvalidConstant, "record too large", pos.first, pos.second);
    }
    // The last field may leave out its ';' before 'end'.
    if (!AcceptSym(";")) {
      ExpectKw("end");
      break;
    }
  }
  if (t->Fields.size() > 100000) Error(TPasError::InvalidConstant, "record too large");
  return t;
}

// ---- entry points -----------------------------------------------------------------------

void CompileProgram(const TCompileInput& in, std::string_view source, std::string_view name, TProgram& program) {
  // Fills the shared scopes with builtin routines, type names, constants, refused names, host
  // routines and host variables, then compiles the source as the main program.
  TCompileShared shared;
  shared.In = &in;
  shared.Prog = &program;
  char probe = 0;
  // The address of this local is the stack base from which TNest and the folder measure stack
  // depth.
  shared.StackBase = &probe;
  shared.Folder.StackBase = &probe;
  // Type of an empty set literal, with elements typed as Byte.
  shared.EmptySet.Kind = TKind::Set;
  shared.EmptySet.Name = "set";
  shared.EmptySet.Elem = &in.Basic->Byte;
  shared.EmptySet.Store = TStoreKind::Str;
  TBasicTypes& b = *in.Basic;

  auto add = [&](TScope& scope, const std::string& key, std::unique_ptr<TSymbol> sym) {
    scope.Names[key] = sym.get();
    shared.Symbols.push_back(std::move(sym));
  };
  for (const auto& bn : BuiltinNames) {
    auto s = std::make_unique<TSymbol>();
    s->Kind = TSymKind::Builtin;
    s->Name = bn.Name;
    s->Builtin = bn.Id;
    add(shared.Builtins, bn.Name, std::move(s));
  }
  // Every listed name is bound to whatever Basic's Find returns for it, under its lowercase key.
  for (const char* tn : {"integer", "longint", "cardinal", "longword", "dword", "int64", "byte", "word", "smallint", "shortint",
                         "boolean", "char", "ansichar", "double", "extended", "real", "single", "string", "ansistring",
                         "shortstring", "tifstringlist", "exception"}) {
    auto s = std::make_unique<TSymbol>();
    s->Kind = TSymKind::Type;
    s->Name = tn;
    s->Type = b.Find(tn);
    add(shared.Builtins, tn, std::move(s));
  }
  auto addConst = [&](const char* n, TType* t, int64_t i, double f) {
    auto s = std::make_unique<TSymbol>();
    s->Kind = TSymKind::Const;
    s->Name = n;
    s->Type = t;
    if (t->Kind == TKind::Float) s->Value.F = f;
    else s->Value.I = i;
    add(shared.Builtins, n, std::move(s));
  };
  addConst("true", &b.Boolean, 1, 0);
  addConst("false", &b.Boolean, 0, 0);
  // Both names give the 32-bit maximum.
  addConst("maxint", &b.Integer, INT32_MAX, 0);
  addConst("maxlongint", &b.Integer, INT32_MAX, 0);
  const char* ole = "CreateOleObject is not available: this system has no OLE automation";
  const char* lib = "LoadLibrary is not available: scripts cannot call external libraries";
  // These names are entered as NotSupported symbols, so any use fails with the stored text; two of
  // them replace the shared library text with one that names them.
  for (auto [n, text] : {std::pair{"createoleobject", ole}, {"getactiveoleobject", ole}, {"idispatch", ole},
                         {"variant", ole}, {"loadlibrary", lib}, {"maplibraryproc", lib}, {"closelibrary", lib},
                         {"resourcepointer", lib}}) {
    auto s = std::make_unique<TSymbol>();
    s->Kind = TSymKind::NotSupported;
    s->Name = n;
    s->Text = text;
    if (std::string_view(n) == "maplibraryproc") s->Text = "MapLibraryProc is not available: scripts cannot call external libraries";
    if (std::string_view(n) == "closelibrary") s->Text = "CloseLibrary is not available: scripts cannot call external libraries";
    add(shared.Builtins, n, std::move(s));
  }
  // SYSTEM host routines go to SystemHost, which is always in the chain. Each other unit gets its
  // own scope, made on first sight and reached only through a uses clause.
  for (const auto& h : *in.Hosts) {
    auto s = std::make_unique<TSymbol>();
    s->Kind = TSymKind::Host;
    s->Name = h->Name;
    s->Host = h.get();
    TScope* scope = &shared.SystemHost;
    if (h->Unit != "SYSTEM") {
      auto& u = shared.HostUnits[h->Unit];
      if (!u) u = std::make_unique<TScope>();
      scope = u.get();
    }
    add(*scope, Lower(h->Name), std::move(s));
  }
  // Host variables take global slots 0..n-1 in order, so globals that AllocSlot later allocates
  // for the script follow them.
  for (size_t i = 0; i < in.HostVars->size(); ++i) {
    const THostVar& v = (*in.HostVars)[i];
    auto s = std::make_unique<TSymbol>();
    s->Kind = TSymKind::Var;
    s->Name = v.Name;
    s->Type = v.Type;
    s->Level = 0;
    s->Slot = i;
    program.GlobalTypes.push_back(v.Type);
    add(shared.SystemHost, Lower(v.Name), std::move(s));
  }
  // The unit name starts as the given name, and CompileMain passes the same name as the default
  // program name.
  TParser parser(shared, source, std::string(name));
  parser.CompileMain(name);
}

// Reads a single procedure or function heading for a host routine, with types resolved only by
// name through Basic's Find; errors carry no unit or routine.
void ParseHostDeclaration(TBasicTypes& basic, std::string_view text, THostDecl& decl) {
  std::vector<TToken> toks = Tokenize(text);
  size_t pos = 0;
  auto fail = [&](const std::string& what) -> void {
    // The error points at the current token, clamped to the last one.
    const TToken& t = toks[std::min(pos, toks.size() - 1)];
    throw TCompileError{TPasError::Syntax, what, t.Line, t.Col, {}, {}};
  };
  auto kw = [&](const char* s) {
    if (toks[pos].Kind == TTok::Keyword && toks[pos].Lower == s) {
      ++pos;
      return true;
    }
    return false;
  };
  auto sym = [&](const char* s) {
    if (toks[pos].Kind == TTok::Sym && toks[pos].Text == s) {
      ++pos;
      return true;
    }
    return false;
  };
  auto ident = [&]() {
    if (toks[pos].Kind != TTok::Ident) fail("identifier expected in the declaration");
    return toks[pos++].Text;
  };
  auto type = [&]() -> TType* {
    std::string n = Lower(ident());
    TType* t = basic.Find(n);
    if (!t) fail("unknown type " + n + " in the declaration");
    return t;
  };
  bool isFunction = kw("function");
  if (!isFunction && !kw("procedure")) fail("'procedure' or 'function' expected");
  decl.Name = ident();
  // "()" counts as no parameters.
  if (sym("(") && !sym(")")) {
    do {
      bool isVar = kw("var");
      bool isConst = !isVar && kw("const");
      std::vector<std::string> names;
      do names.push_back(ident());
      while (sym(","));
      if (!sym(":")) fail("':' expected in the declaration");
      TType* t = type();
      for (auto& n : names) decl.Params.push_back({n, t, isVar, isConst});
    } while (sym(";"));
    if (!sym(")")) fail("')' expected in the declaration");
  }
  if (isFunction) {
    if (!sym(":")) fail("':' and the result type expected in the declaration");
    decl.Result = type();
  }
  // A trailing ';' is optional; any text after it is an error.
  sym(";");
  if (toks[pos].Kind != TTok::End) fail("unexpected text after the declaration");
}

}  // namespace elx::pas::impl
