#pragma once
// The compiler: a recursive-descent parser that resolves names in scopes, checks types, folds
// constants and builds the evaluator's nodes in one pass over the tokens.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/pascal/PasCore.h"
#include "platform/pascal/PasLexer.h"
#include "platform/pascal/PasNodes.h"
#include "platform/pascal/PasRtl.h"

namespace elx::pas::impl {

// What a compile produces; owns every node, type and routine.
struct TProgram {
  std::vector<std::unique_ptr<TNode>> Nodes;
  std::vector<std::unique_ptr<TType>> Types;
  std::vector<std::unique_ptr<TRoutine>> Routines;
  std::vector<TType*> GlobalTypes;  // one per global slot
  int64_t GlobalCells = 0;
  std::vector<std::pair<size_t, TValue>> GlobalValues;  // initialised globals (typed constants)
  std::vector<std::pair<std::string, TStmt*>> Inits;    // unit initializations in uses order
  TStmt* Main = nullptr;
  std::string Name;
  std::map<std::string, TRoutine*> Procedures;  // lower-case names of parameterless procedures
};

// A variable the host declared: global slot `index` in the order of declaration.
struct THostVar {
  std::string Name;
  TType* Type = nullptr;
  TValue Value;
};

enum class TSymKind : uint8_t { Var, Const, Type, Routine, Host, Builtin, WithField, WithObject, NotSupported };

struct TSymbol {
  TSymKind Kind = TSymKind::Var;
  std::string Name;
  TType* Type = nullptr;
  // variables
  int Level = 0;
  size_t Slot = 0;
  bool IsRef = false;     // var parameter
  bool ReadOnly = false;  // const parameter
  // constants
  TValue Value;
  TRoutine* Rt = nullptr;
  const THostDecl* Host = nullptr;
  TBuiltin Builtin = TBuiltin::Length;
  // with
  TExpr* Hidden = nullptr;
  size_t Field = 0;
  std::string Text;  // NotSupported: the message
};

struct TScope {
  std::unordered_map<std::string, TSymbol*> Names;
};

struct TCompileInput {
  TBasicTypes* Basic = nullptr;
  const std::vector<std::unique_ptr<THostDecl>>* Hosts = nullptr;
  const std::vector<THostVar>* HostVars = nullptr;
  const TPasUnitResolver* Resolver = nullptr;
};

// Compiles `source` into `program`; throws TCompileError.
void CompileProgram(const TCompileInput& in, std::string_view source, std::string_view name, TProgram& program);

// Parses a host function's declaration ("function F(a: string; var b: Integer): Boolean;").
// Throws TCompileError.
void ParseHostDeclaration(TBasicTypes& basic, std::string_view text, THostDecl& decl);

}  // namespace elx::pas::impl
