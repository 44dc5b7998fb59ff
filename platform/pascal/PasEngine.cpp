// TPasEngine: what the host registers, compiling, running, stopping, errors.
#include <cctype>
#include <new>
#include <stdexcept>

#include "platform/pascal/PasCompiler.h"
#include "platform/pascal/PasCore.h"
#include "platform/pascal/PasNodes.h"
#include "platform/pascal/PasRtl.h"

namespace elx::pas {

using namespace impl;

std::string TPasErrorInfo::PositionText() const { return std::to_string(Pos.Line) + ":" + std::to_string(Pos.Col); }

// The host's declarations and the compiled program persist across runs, while Run and Lists hold
// the per-run globals and string lists that MakeRunData rebuilds.
struct TPasEngine::TImpl {
  TBasicTypes Basic;
  std::vector<std::unique_ptr<THostDecl>> Hosts;
  // The first CompiledHostVars entries map by index onto Run->Globals, so entry i is global slot
  // i; VarIndex, MakeRunData and StoreHostValue rely on this.
  std::vector<THostVar> HostVars;
  TPasUnitResolver Resolver;
  std::unique_ptr<TProgram> Prog;
  // Records how many host variables existed at the last successful Compile. Variables added
  // afterwards have no global slot until the next compile, so they are skipped when run data is
  // seeded or updated.
  size_t CompiledHostVars = 0;
  // run-time data
  std::unique_ptr<TRun> Run;
  std::unique_ptr<TStringLists> Lists;
  std::function<void()> Hook;
  // The number of statements between hook calls. Execute replaces 0 or any value of 2^30 and above
  // with 1024.
  unsigned Interval = 1024;
  int MaxDepth = 1000;
  // True only inside Execute. Compile, Run and CallProcedure refuse to start while it is set, and
  // Stop acts only while it is set.
  bool Running = false;
  std::string MainUnit;  // unit of the main block that runs (for positions)
  TPasErrorInfo Err;

  // A case-insensitive linear search, e.g. "count" finds a variable registered as "Count"; returns
  // null when no variable matches.
  THostVar* FindVar(std::string_view name) {
    std::string low = Lower(name);
    for (auto& v : HostVars)
      if (Lower(v.Name) == low) return &v;
    return nullptr;
  }
  // Pointer difference into HostVars, so it is only meaningful for a pointer just obtained from
  // FindVar.
  size_t VarIndex(const THostVar* v) const { return static_cast<size_t>(v - HostVars.data()); }

  // Stored in TRun::HookFn with this as HookCtx, so run code can reach the std::function hook
  // through a plain function pointer; does nothing once the hook is cleared.
  static void CallHook(void* ctx) {
    auto* self = static_cast<TImpl*>(ctx);
    if (self->Hook) self->Hook();
  }

  // Builds state in three layers. Every global is first given its type's default. Host-variable
  // slots then take a new string-list handle for StringList types, or the host's current value
  // otherwise. Finally the program's own initial values overwrite their slots.
  void MakeRunData() {
    // Run is dropped before Lists is replaced because the old TRun holds a raw pointer to the old
    // lists.
    Run.reset();
    Lists = std::make_unique<TStringLists>();
    Run = std::make_unique<TRun>();
    Run->Lists = Lists.get();
    Run->Globals.resize(Prog->GlobalTypes.size());
    for (size_t i = 0; i < Prog->GlobalTypes.size(); ++i) InitValue(Prog->GlobalTypes[i], Run->Globals[i]);
    for (size_t i = 0; i < CompiledHostVars && i < HostVars.size(); ++i) {
      if (HostVars[i].Type->Kind == TKind::StringList) Run->Globals[i].I = Lists->Create();
      else CopyValue(HostVars[i].Type, HostVars[i].Value, Run->Globals[i]);
    }
    for (const auto& [slot, value] : Prog->GlobalValues) CopyValue(Prog->GlobalTypes[slot], value, Run->Globals[slot]);
  }

  // When the error carries no routine, the position is charged to MainUnit, which RunInits points
  // at the unit whose initialization is executing.
  void SetRunError(const TRunError& e) {
    Err.Code = e.Code;
    Err.Text = e.Text;
    Err.Pos.Line = e.Line;
    Err.Pos.Col = e.Col;
    Err.Pos.Routine = e.Routine ? e.Routine->Name : "";
    Err.Pos.Unit = e.Routine ? e.Routine->Unit : MainUnit;
  }

  // Runs `body` with the run state prepared; false with Err set on a run error.
  template <class Body>
  bool Execute(Body body) {
    Running = true;
    TRun& r = *Run;
    // The address of this local becomes StackBase, a reference point on the native stack for the
    // duration of body.
    char probe = 0;
    r.StackBase = &probe;
    r.MaxDepth = MaxDepth;
    // The check keeps the int cast from overflowing: 5000 stays 5000, while 0 or 2^31 become 1024.
    r.Interval = static_cast<int>(Interval > 0 && Interval < 1u << 30 ? Interval : 1024);
    r.Counter = r.Interval;
    r.HookFn = Hook ? &TImpl::CallHook : nullptr;
    r.HookCtx = this;
    // CallProcedure can reuse a TRun, so anything left over from an earlier run is cleared before
    // body starts.
    r.StopPending = false;
    r.Depth = 0;
    r.Slots = nullptr;
    r.Frame = nullptr;
    r.Routine = nullptr;
    r.Handling.clear();
    // Cleared so that a successful run reports no error.
    Err = {};
    bool ok = true;
    struct TEnd {  // the run ends also when a host callback throws something of its own
      TImpl& E;
      // Runs on every exit, including an exception that none of the handlers below catch, so a
      // later CallProcedure on the same TRun starts with no frames and zero depth.
      ~TEnd() {
        if (E.Run) {
          E.Run->StopPending = false;
          E.Run->Slots = nullptr;
          E.Run->Frame = nullptr;
          E.Run->Routine = nullptr;
          E.Run->Depth = 0;
          E.Run->FrameCells = 0;
        }
        E.Running = false;
      }
    } end{*this};
    try {
      body(r);
    } catch (const TRunError& e) {
      SetRunError(e);
      ok = false;
    } catch (const std::bad_alloc&) {
      SetRunError(TRunError{TPasError::OutOfMemory, "out of memory", 0, 0, r.Routine});
      ok = false;
    } catch (const std::length_error&) {
      SetRunError(TRunError{TPasError::OutOfMemory, "out of memory", 0, 0, r.Routine});
      ok = false;
    } catch (const std::exception& e) {
      SetRunError(TRunError{TPasError::HostError, std::string("host failure: ") + e.what(), 0, 0, r.Routine});
      ok = false;
    }
    return ok;
  }

  // Executes each unit's initialization statement in the listed order and sets MainUnit to that
  // unit while it runs, so errors without a routine point there. It then restores the program
  // name.
  void RunInits(TRun& r) {
    for (const auto& [unit, stmt] : Prog->Inits) {
      MainUnit = unit;
      if (stmt->Exec(r) != TFlow::Normal) {
      }
    }
    MainUnit = Prog->Name;
  }
};

TPasEngine::TPasEngine() : FImpl(std::make_unique<TImpl>()) {}
TPasEngine::~TPasEngine() = default;

// On a parse failure, Err receives the compile error with up to 120 characters of the declaration
// appended, and nothing is registered.
bool TPasEngine::AddFunction(std::string_view declaration, THostFunction fn, std::string_view unit) {
  auto decl = std::make_unique<THostDecl>();
  try {
    ParseHostDeclaration(FImpl->Basic, declaration, *decl);
  } catch (const TCompileError& e) {
    FImpl->Err = {};
    FImpl->Err.Code = e.Code;
    FImpl->Err.Text = e.Text + " (host declaration \"" + std::string(declaration.substr(0, 120)) + "\")";
    FImpl->Err.Pos.Line = e.Line;
    FImpl->Err.Pos.Col = e.Col;
    return false;
  }
  // An empty unit means SYSTEM. Units are stored in upper case, so the duplicate check below can
  // compare them exactly.
  decl->Unit = unit.empty() ? "SYSTEM" : Upper(unit);
  decl->Fn = std::move(fn);
  std::string low = Lower(decl->Name);
  // A declaration whose name matches case-insensitively within the same unit replaces the earlier
  // one instead of being added twice.
  for (auto& h : FImpl->Hosts) {
    if (Lower(h->Name) == low && h->Unit == decl->Unit) {
      h = std::move(decl);
      return true;
    }
  }
  FImpl->Hosts.push_back(std::move(decl));
  return true;
}

// Only basic types, other than Exception, can be registered, and the name must not be empty.
// Registering an existing name again succeeds only with the same type, and it keeps the variable's
// current value.
bool TPasEngine::AddVariable(std::string_view name, std::string_view typeName) {
  TType* t = FImpl->Basic.Find(Lower(typeName));
  if (!t || t->Kind == TKind::Exception || name.empty()) return false;
  if (THostVar* v = FImpl->FindVar(name)) {
    if (v->Type != t) return false;
    return true;
  }
  THostVar v;
  v.Name = std::string(name);
  v.Type = t;
  // A new variable starts at its type's default. It gets a global slot only at the next Compile.
  InitValue(t, v.Value);
  FImpl->HostVars.push_back(std::move(v));
  return true;
}

namespace {

// The converter writes the host copy first. If it rejects the value, nothing changes. If the
// variable existed at compile time and run data exists, the new value is also copied into its
// global slot.
bool StoreHostValue(THostVar& v, TRun* run, size_t index, size_t compiled, const std::function<bool(const TType*, TValue&)>& set) {
  if (!set(v.Type, v.Value)) return false;
  if (run && index < compiled && index < run->Globals.size()) CopyValue(v.Type, v.Value, run->Globals[index]);
  return true;
}

}  // namespace

// Accepts String variables, and Char variables only for a one-character text. Any other kind
// returns false with the value untouched.
bool TPasEngine::SetVariable(std::string_view name, std::string_view value) {
  THostVar* v = FImpl->FindVar(name);
  if (!v) return false;
  return StoreHostValue(*v, FImpl->Run.get(), FImpl->VarIndex(v), FImpl->CompiledHostVars, [&](const TType* t, TValue& dst) {
    if (t->Kind == TKind::String) dst.S = std::string(value);
    else if (t->Kind == TKind::Char && value.size() == 1) dst.I = static_cast<unsigned char>(value[0]);
    else return false;
    return true;
  });
}

// Float takes the converted number, Integer is fitted to the variable's type by FitOrdinal, and
// Boolean becomes 1 for any nonzero value. Char accepts only 0..255, so 300 is refused.
bool TPasEngine::SetVariable(std::string_view name, int64_t value) {
  THostVar* v = FImpl->FindVar(name);
  if (!v) return false;
  return StoreHostValue(*v, FImpl->Run.get(), FImpl->VarIndex(v), FImpl->CompiledHostVars, [&](const TType* t, TValue& dst) {
    if (t->Kind == TKind::Float) dst.F = static_cast<double>(value);
    else if (t->Kind == TKind::Integer) {
      // FitOrdinal needs a TRun, so a local one is passed, which works even when no run data
      // exists.
      TRun scratch;
      dst.I = FitOrdinal(t, value, scratch, 0, 0);
    } else if (t->Kind == TKind::Boolean) dst.I = value != 0;
    else if (t->Kind == TKind::Char && value >= 0 && value <= 255) dst.I = value;
    else return false;
    return true;
  });
}

// Only Float variables accept a double; Single-stored variables receive the value rounded through
// ToSingle.
bool TPasEngine::SetVariable(std::string_view name, double value) {
  THostVar* v = FImpl->FindVar(name);
  if (!v) return false;
  return StoreHostValue(*v, FImpl->Run.get(), FImpl->VarIndex(v), FImpl->CompiledHostVars, [&](const TType* t, TValue& dst) {
    if (t->Kind != TKind::Float) return false;
    dst.F = t->Store == TStoreKind::Single ? ToSingle(value) : value;
    return true;
  });
}

// Exactly these two names are reported, compared case-insensitively.
bool TPasEngine::HasClass(std::string_view className) const {
  std::string low = Lower(className);
  return low == "tifstringlist" || low == "exception";
}

void TPasEngine::SetUnitResolver(TPasUnitResolver resolver) { FImpl->Resolver = std::move(resolver); }

// Unless a script is running, the previous program and its run data are discarded before
// compiling, so after a failed compile Compiled() returns false.
bool TPasEngine::Compile(std::string_view source, std::string_view name) {
  if (FImpl->Running) {
    FImpl->Err = {};
    FImpl->Err.Code = TPasError::Syntax;
    FImpl->Err.Text = "cannot compile while a script runs";
    return false;
  }
  FImpl->Run.reset();
  FImpl->Lists.reset();
  FImpl->Prog.reset();
  FImpl->Err = {};
  auto prog = std::make_unique<TProgram>();
  TCompileInput in;
  in.Basic = &FImpl->Basic;
  in.Hosts = &FImpl->Hosts;
  in.HostVars = &FImpl->HostVars;
  in.Resolver = &FImpl->Resolver;
  try {
    CompileProgram(in, source, name, *prog);
  } catch (const TCompileError& e) {
    FImpl->Err.Code = e.Code;
    FImpl->Err.Text = e.Text;
    FImpl->Err.Pos.Unit = e.Unit;
    FImpl->Err.Pos.Routine = e.Routine;
    FImpl->Err.Pos.Line = e.Line;
    FImpl->Err.Pos.Col = e.Col;
    return false;
  } catch (const std::bad_alloc&) {
    FImpl->Err.Code = TPasError::OutOfMemory;
    FImpl->Err.Text = "out of memory while compiling";
    return false;
  } catch (const std::length_error&) {
    FImpl->Err.Code = TPasError::OutOfMemory;
    FImpl->Err.Text = "out of memory while compiling";
    return false;
  }
  // Host variables registered after this point lie beyond CompiledHostVars and have no slot in
  // this program's globals.
  FImpl->CompiledHostVars = FImpl->HostVars.size();
  FImpl->Prog = std::move(prog);
  FImpl->MainUnit = FImpl->Prog->Name;
  return true;
}

bool TPasEngine::Compiled() const { return FImpl->Prog != nullptr; }

// Every Run builds fresh run data, so globals restart from their initial values. Unit
// initializations then run, followed by the main block.
bool TPasEngine::Run() {
  if (FImpl->Running || !FImpl->Prog) {
    FImpl->Err = {};
    FImpl->Err.Code = TPasError::Syntax;
    FImpl->Err.Text = FImpl->Running ? "a script is already running" : "no script compiled";
    return false;
  }
  FImpl->MakeRunData();
  return FImpl->Execute([this](TRun& r) {
    FImpl->RunInits(r);
    FImpl->MainUnit = FImpl->Prog->Name;
    FImpl->Prog->Main->Exec(r);
  });
}

bool TPasEngine::HasProcedure(std::string_view name) const {
  return FImpl->Prog && FImpl->Prog->Procedures.count(Lower(name)) > 0;
}

// Looks the routine up by its lower-cased name and calls it with no arguments. Existing run data
// is reused, so globals keep their values after Run or an earlier call. Only when no run data
// exists are the globals built and the unit initializations run first.
bool TPasEngine::CallProcedure(std::string_view name) {
  if (FImpl->Running || !FImpl->Prog) {
    FImpl->Err = {};
    FImpl->Err.Code = FImpl->Prog ? TPasError::Syntax : TPasError::UnknownIdentifier;
    FImpl->Err.Text = FImpl->Running ? "a script is already running" : "no script compiled";
    return false;
  }
  auto it = FImpl->Prog->Procedures.find(Lower(name));
  if (it == FImpl->Prog->Procedures.end()) {
    FImpl->Err = {};
    FImpl->Err.Code = TPasError::UnknownIdentifier;
    FImpl->Err.Text = "procedure " + std::string(name) + " not found";
    FImpl->Err.Pos.Unit = FImpl->Prog->Name;
    return false;
  }
  TRoutine* rt = it->second;
  bool fresh = !FImpl->Run;
  if (fresh) FImpl->MakeRunData();
  return FImpl->Execute([this, rt, fresh](TRun& r) {
    if (fresh) FImpl->RunInits(r);
    TCall call;
    call.Rt = rt;
    // The result type is Void. The call is evaluated through EvalInt and its return value is
    // discarded.
    call.Type = &FImpl->Basic.Void;
    call.Hops = 0;
    call.EvalInt(r);
  });
}

// The compiled program is kept. The next CallProcedure therefore rebuilds the globals and reruns
// the initializations. The call is ignored while a script is running.
void TPasEngine::Cleanup() {
  if (FImpl->Running) return;
  FImpl->Run.reset();
  FImpl->Lists.reset();
}

// An interval of 0 becomes 1, meaning a hook call after every statement. If run data exists, the
// hook and interval take effect on it at once, with values of 2^30 and above becoming 1024 as in
// Execute. Counter is left as it is.
void TPasEngine::SetStatementHook(std::function<void()> hook, unsigned interval) {
  FImpl->Hook = std::move(hook);
  FImpl->Interval = interval == 0 ? 1 : interval;
  if (FImpl->Run) {
    FImpl->Run->HookFn = FImpl->Hook ? &TImpl::CallHook : nullptr;
    FImpl->Run->Interval = static_cast<int>(FImpl->Interval < 1u << 30 ? FImpl->Interval : 1024);
  }
}

// Sets StopPending and zeroes Counter, the statement countdown that Execute starts at Interval.
// Outside a run the call does nothing.
void TPasEngine::Stop() {
  if (!FImpl->Running || !FImpl->Run) return;
  FImpl->Run->StopPending = true;
  FImpl->Run->Counter = 0;
}

bool TPasEngine::Running() const { return FImpl->Running; }

// Values below 1 are clamped, e.g. 0 or -5 become 1. The new limit applies from the next Execute.
void TPasEngine::SetMaxCallDepth(int depth) { FImpl->MaxDepth = depth < 1 ? 1 : depth; }

const TPasErrorInfo& TPasEngine::Error() const { return FImpl->Err; }

// Replaces the whole error, which also clears its position.
void TPasEngine::SetError(TPasError code, std::string text) {
  FImpl->Err = {};
  FImpl->Err.Code = code;
  FImpl->Err.Text = std::move(text);
}

}  // namespace elx::pas
