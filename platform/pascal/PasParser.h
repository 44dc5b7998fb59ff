/*
 * Holds the parser for one Pascal source text and the state it shares with the other units
 * compiled for the same program. TCompileShared is shared by reference across those parsers: one
 * input, one output program, the built-in and host scopes, the units already compiled, the stack
 * of units still being compiled, and the stores that own scopes and symbols. A TParser walks its
 * own token vector with a cursor, keeps a chain of open scopes whose last entry is the current
 * one, and keeps a stack of routine contexts that gives the current level. Every node made through
 * New is owned by the program's Nodes vector, so the parser hands out only raw pointers.
 */
#pragma once
// The parser class shared by the compiler's sources (declarations, expressions, statements).
#include <set>

#include "platform/pascal/PasCompiler.h"

namespace elx::pas::impl {

// State shared by the program and the units it compiles.
struct TCompileShared {
  // The compile input; null until it is set, so it must be assigned before any parser uses this
  // state.
  const TCompileInput* In = nullptr;
  TProgram* Prog = nullptr;
  TScope Builtins;
  TScope SystemHost;
  std::map<std::string, std::unique_ptr<TScope>> HostUnits;  // upper-case unit name -> its functions
  std::map<std::string, TScope*> UnitScopes;                 // compiled source units (lower case)
  std::vector<std::string> UnitStack;                        // units being compiled (lower case)
  // Owns the scopes and symbols that parsers create, so raw TScope and TSymbol pointers stay valid
  // as long as this state lives.
  std::vector<std::unique_ptr<TScope>> ScopeStore;
  std::vector<std::unique_ptr<TSymbol>> Symbols;
  const char* StackBase = nullptr;
  TRun Folder;  // evaluates constant expressions
  TType EmptySet;
};

// One parser per source text; the program and each unit get their own parser but share a single
// TCompileShared through S.
class TParser {
 public:
  TParser(TCompileShared& shared, std::string_view source, std::string unitName);
  void CompileMain(std::string_view name);  // a program
  TScope* CompileUnit();                      // a unit: returns its interface scope

  // ---- declarations (PasCompiler.cpp) ----
 private:
  TCompileShared& S;
  // New moves every node it makes into P.Nodes, so the program, not the parser, owns the syntax
  // tree.
  TProgram& P;
  TBasicTypes& B;
  std::vector<TToken> FToks;
  // Index of the current token in FToks; Tok reads FToks at this index without a bounds check.
  size_t FPos = 0;
  std::string FUnit;  // name of this text for positions
  // Open scopes, innermost last; Top reads back(), so the chain must not be empty when Top is
  // called.
  std::vector<TScope*> FChain;
  // Decremented by the TNest destructor, so a TNest on the stack restores the depth on every exit,
  // including when an exception unwinds it.
  int FNesting = 0;

  struct TRoutineCtx {
    TRoutine* Rt = nullptr;  // null: main level
    int Level = 0;
  };
  // Level reads back(), so this stack needs at least one entry (the main-level context) before
  // Level is called.
  std::vector<TRoutineCtx> FRoutines;
  int FLoopDepth = 0;
  std::vector<TRoutine*> FForwards;

  // tokens
  const TToken& Tok() const { return FToks[FPos]; }
  // Lookahead is clamped to the last token: with 10 tokens and FPos 9, Peek(3) still returns
  // FToks[9]; FToks must not be empty.
  const TToken& Peek(size_t n = 1) const { return FToks[std::min(FPos + n, FToks.size() - 1)]; }
  // Symbols compare against the exact token text, while IsKw compares against the lower-cased
  // text, so keyword arguments must be given in lower case.
  bool IsSym(const char* s) const { return Tok().Kind == TTok::Sym && Tok().Text == s; }
  bool IsKw(const char* s) const { return Tok().Kind == TTok::Keyword && Tok().Lower == s; }
  bool AcceptSym(const char* s);
  bool AcceptKw(const char* s);
  void ExpectSym(const char* s);
  void ExpectKw(const char* s);
  std::string ExpectIdent();
  [[noreturn]] void Error(TPasError code, const std::string& text) const;
  [[noreturn]] void ErrorAt(TPasError code, const std::string& text, int line, int col) const;
  [[noreturn]] void Unexpected(const std::string& what) const;
  std::string Describe(const TToken& t) const;
  struct TNest {
    TParser& P;
    explicit TNest(TParser& p);
    ~TNest() { --P.FNesting; }
  };

  // arena
  template <class T>
  T* New(int line, int col) {
    // Line and column are set here before the node is stored, so every node carries its source
    // position; the returned raw pointer stays valid while P.Nodes holds the node.
    auto n = std::make_unique<T>();
    n->Line = line;
    n->Col = col;
    T* raw = n.get();
    P.Nodes.push_back(std::move(n));
    return raw;
  }
  // NewAt stamps the node with the position of the current token, not of any token already
  // consumed.
  template <class T>
  T* NewAt() { return New<T>(Tok().Line, Tok().Col); }
  TType* NewType(TKind kind);
  TSymbol* NewSymbol(TSymKind kind, const std::string& name);
  TScope* NewScope();

  // scopes
  TSymbol* Lookup(const std::string& lower) const;
  void Declare(TScope* scope, const std::string& name, TSymbol* sym, int line, int col);
  TScope* Top() const { return FChain.back(); }
  int Level() const { return FRoutines.back().Level; }
  size_t AllocSlot(TType* t);
  void SetupScopes();
  void ParseUses();
  void UseUnit(const std::string& name, int line, int col);

  void ParseDeclarations(bool interfacePart);
  void ParseConstSection();
  void ParseTypeSection();
  void ParseVarSection();
  void ParseRoutine(bool isFunction, bool interfacePart);
  void ParseParams(TRoutine& rt);
  TType* ParseType();
  TType* ParseTypeIdent();
  TType* ParseArrayType();
  TType* ParseRecordType();
  TValue ParseTypedConstValue(TType* t);
  TStmt* ParseRoutineBody(TRoutine* rt);
  void CheckForwards();

  // ---- expressions (PasCompilerExpr.cpp) ----
  TExpr* ParseExpr();
  TExpr* ParseSimple();
  TExpr* ParseTerm();
  TExpr* ParseFactor();
  TExpr* ParseIdentExpr();
  TExpr* ParseSelectors(TExpr* e);
  TExpr* FastIndex(TArrayIndex* n);
  TExpr* ParseSetLiteral();
  TExpr* MakeBinary(TOp op, TExpr* l, TExpr* r, int line, int col);
  TExpr* MakeConcat(TExpr* l, TExpr* r, int line, int col);
  TExpr* MakeVarAccess(const TSymbol* sym, int line, int col);
  TExpr* MakeConst(TType* t, const TValue& v, int line, int col);
  TExpr* MakeIntConst(int64_t v, int line, int col);
  TExpr* Fold(TExpr* e);
  TExpr* Coerce(TExpr* e, TType* target, const std::string& what);
  TExpr* ToStr(TExpr* e);
  TExpr* ToFloat(TExpr* e);
  void RequireOrdinal(TExpr* e, const std::string& what);
  void RequireBool(TExpr* e, const std::string& what);
  void CheckVarArg(TExpr* e, const TType* t, const std::string& what);
  std::vector<TExpr*> ParseArgList();
  TExpr* ParseCall(TRoutine* rt, int line, int col);
  TExpr* ParseHostCall(const THostDecl* h, int line, int col);
  TExpr* ParseBuiltin(TBuiltin id, const std::string& name, int line, int col);
  TExpr* ParseMethod(TExpr* obj, int line, int col);
  TExpr* ParseTypeUse(TSymbol* sym, int line, int col);
  int64_t ConstInt(TExpr* e, const std::string& what);
  TExpr* ResultVar(int line, int col);
  bool InFunctionNamed(const TSymbol* sym) const;

  // ---- statements (PasCompilerStmt.cpp) ----
  TStmt* ParseStatement();
  TBlock* ParseStatementList(const char* end1, const char* end2 = nullptr);
  TStmt* ParseCompound();
  TStmt* ParseAssignOrCall();
  TStmt* MakeAssign(TExpr* target, TExpr* src, int line, int col);
  TStmt* ParseIf();
  TStmt* ParseWhile();
  TStmt* ParseRepeat();
  TStmt* ParseFor();
  TStmt* ParseCase();
  TStmt* ParseTry();
  TStmt* ParseRaise();
  TStmt* ParseWith();
  TStmt* ParseExit();
};

}  // namespace elx::pas::impl
