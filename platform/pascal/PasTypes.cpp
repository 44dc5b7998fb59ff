// Types, values, the value stack and the run state's slow paths.
#include <cmath>

#include "platform/pascal/PasCore.h"

namespace elx::pas::impl {

namespace {

// Sets only these five fields, so anything else in t keeps the value it had.
void MakeInt(TType& t, const char* name, int64_t lo, int64_t hi, TStoreKind store) {
  t.Kind = TKind::Integer;
  t.Name = name;
  t.Lo = lo;
  t.Hi = hi;
  t.Store = store;
}

}  // namespace

// Boolean and Char keep Lo at its default and get Hi 1 and 255. Both set types point Elem at
// members of this same object, so a copy of it would still point into the original.
TBasicTypes::TBasicTypes() {
  MakeInt(Integer, "Integer", INT32_MIN, INT32_MAX, TStoreKind::Int32);
  MakeInt(Cardinal, "Cardinal", 0, UINT32_MAX, TStoreKind::UInt32);
  MakeInt(Int64, "Int64", INT64_MIN, INT64_MAX, TStoreKind::Int64);
  MakeInt(Byte, "Byte", 0, 255, TStoreKind::UInt8);
  MakeInt(Word, "Word", 0, 65535, TStoreKind::UInt16);
  MakeInt(SmallInt, "SmallInt", INT16_MIN, INT16_MAX, TStoreKind::Int16);
  MakeInt(ShortInt, "ShortInt", INT8_MIN, INT8_MAX, TStoreKind::Int8);
  Boolean.Kind = TKind::Boolean;
  Boolean.Name = "Boolean";
  Boolean.Hi = 1;
  Boolean.EnumNames = {"False", "True"};
  Char.Kind = TKind::Char;
  Char.Name = "Char";
  Char.Hi = 255;
  Double.Kind = TKind::Float;
  Double.Name = "Double";
  Double.Store = TStoreKind::Float;
  Single.Kind = TKind::Float;
  Single.Name = "Single";
  Single.Store = TStoreKind::Single;
  String.Kind = TKind::String;
  String.Name = "string";
  String.Store = TStoreKind::Str;
  StringList.Kind = TKind::StringList;
  StringList.Name = "TIfStringList";
  StringList.Store = TStoreKind::Obj;
  Exception.Kind = TKind::Exception;
  Exception.Name = "Exception";
  Exception.Store = TStoreKind::Str;
  Nil.Kind = TKind::Nil;
  Nil.Name = "nil";
  Nil.Store = TStoreKind::Obj;
  Void.Kind = TKind::Void;
  Void.Name = "(no value)";
  CharSet.Kind = TKind::Set;
  CharSet.Name = "set of Char";
  CharSet.Elem = &Char;
  CharSet.Store = TStoreKind::Str;
  ByteSet.Kind = TKind::Set;
  ByteSet.Name = "set of Byte";
  ByteSet.Elem = &Byte;
  ByteSet.Store = TStoreKind::Str;
}

// The name must already be lower case: "Integer" finds nothing. Several spellings map to one type,
// for example "longint" and "integer" both give Integer. Unknown names give null.
TType* TBasicTypes::Find(const std::string& n) {
  if (n == "integer" || n == "longint") return &Integer;
  if (n == "cardinal" || n == "longword" || n == "dword") return &Cardinal;
  if (n == "int64") return &Int64;
  if (n == "byte") return &Byte;
  if (n == "word") return &Word;
  if (n == "smallint") return &SmallInt;
  if (n == "shortint") return &ShortInt;
  if (n == "boolean") return &Boolean;
  if (n == "char" || n == "ansichar") return &Char;
  if (n == "double" || n == "extended" || n == "real") return &Double;
  if (n == "single") return &Single;
  if (n == "string" || n == "ansistring" || n == "shortstring") return &String;
  if (n == "tifstringlist") return &StringList;
  if (n == "exception") return &Exception;
  return nullptr;
}

// Two distinct type objects count as equal for the Float, String, StringList and Exception kinds,
// which makes Single equal to Double. Dynamic arrays and sets compare their element types, and
// sets also match when those share a Root. Every other kind must be the very same object.
bool SameType(const TType* a, const TType* b) {
  if (a == b) return true;
  if (!a || !b || a->Kind != b->Kind) return false;
  switch (a->Kind) {
    case TKind::DynArray:
    case TKind::Set:
      return SameType(a->Elem, b->Elem) ||
             (a->Kind == TKind::Set && a->Elem->Root() == b->Elem->Root());
    case TKind::Float:
    case TKind::String:
    case TKind::StringList:
    case TKind::Exception:
      return true;
    default:
      return false;
  }
}

// A named type gives its name. An unnamed one is described from its structure, e.g. an array with
// Lo 1 and Hi 10 of Integer gives "array[1..10] of Integer"; any other unnamed kind prints as
// "Lo..Hi".
std::string TypeName(const TType* t) {
  if (!t) return "?";
  if (!t->Name.empty()) return t->Name;
  switch (t->Kind) {
    case TKind::DynArray: return "array of " + TypeName(t->Elem);
    case TKind::Array: return "array[" + std::to_string(t->Lo) + ".." + std::to_string(t->Hi) + "] of " + TypeName(t->Elem);
    case TKind::Set: return "set of " + TypeName(t->Elem);
    case TKind::Record: return "record";
    case TKind::Enum: return "(enumeration)";
    default: return std::to_string(t->Lo) + ".." + std::to_string(t->Hi);
  }
}

// All three parts of v are reset first, so the result never depends on what v held. Records and
// static arrays get a fresh aggregate whose items are initialised recursively, while a dynamic
// array stays null.
void InitValue(const TType* t, TValue& v) {
  v.I = 0;
  v.S.clear();
  v.A.reset();
  switch (t->Kind) {
    case TKind::Set:
      // A set is a string of SetBytes zero bytes: the empty set.
      v.S.assign(SetBytes, '\0');
      break;
    case TKind::Record: {
      v.A = std::make_shared<TAgg>();
      v.A->Items.resize(t->Fields.size());
      for (size_t i = 0; i < t->Fields.size(); ++i) InitValue(t->Fields[i].Type, v.A->Items[i]);
      break;
    }
    case TKind::Array: {
      v.A = std::make_shared<TAgg>();
      v.A->Items.resize(static_cast<size_t>(t->Count()));
      for (auto& item : v.A->Items) InitValue(t->Elem, item);
      break;
    }
    case TKind::Integer:
    case TKind::Char:
    case TKind::Enum:
      // A subrange 5..9 starts at 5; when Lo is 0 or negative the value stays 0.
      if (t->Lo > 0) v.I = t->Lo;  // a subrange starts at its low bound
      break;
    default:
      break;
  }
}

// Records and static arrays are copied deeply into a new aggregate, so later writes to the copy
// leave the source unchanged. A dynamic array shares the source's aggregate. Only the part of
// TValue that the kind uses is written.
void CopyValue(const TType* t, const TValue& from, TValue& to) {
  switch (t->Kind) {
    case TKind::Float:
      to.F = from.F;
      break;
    case TKind::String:
    case TKind::Set:
    case TKind::Exception:
      to.S = from.S;
      break;
    case TKind::Record: {
      auto agg = std::make_shared<TAgg>();
      agg->Items.resize(t->Fields.size());
      // When the source has no aggregate, the items stay default-constructed and are not set up by
      // InitValue.
      if (from.A)
        for (size_t i = 0; i < t->Fields.size(); ++i) CopyValue(t->Fields[i].Type, from.A->Items[i], agg->Items[i]);
      to.A = std::move(agg);
      break;
    }
    case TKind::Array: {
      auto agg = std::make_shared<TAgg>();
      agg->Items.resize(static_cast<size_t>(t->Count()));
      if (from.A)
        for (size_t i = 0; i < agg->Items.size(); ++i) CopyValue(t->Elem, from.A->Items[i], agg->Items[i]);
      to.A = std::move(agg);
      break;
    }
    case TKind::DynArray:
      to.A = from.A;
      break;
    default:
      to.I = from.I;
      break;
  }
}

// Runs when the current chunk has fewer than n free slots. It moves to the first later chunk of at
// least n slots, or appends a chunk of max(ChunkSize, n). The frame then starts at slot 0 of that
// chunk, so a frame larger than ChunkSize gets a chunk of exactly n slots.
TValue* TValueStack::PushSlow(size_t n) {
  // next chunk (a frame never spans two)
  size_t next = FChunks.empty() ? 0 : FChunk + 1;
  while (next < FChunks.size() && FSizes[next] < n) ++next;
  if (next >= FChunks.size()) {
    size_t size = std::max(ChunkSize, n);
    FChunks.push_back(std::make_unique<TValue[]>(size));
    FSizes.push_back(size);
    next = FChunks.size() - 1;
  }
  FChunk = next;
  FCur = FChunks[next].get();
  FCurSize = FSizes[next];
  // FTop counts the slots used in the current chunk, which here are the n just pushed.
  FTop = n;
  return FCur;
}

// Strings whose buffer grew past 4096 bytes give their memory back; smaller ones keep their
// capacity for the next use.
void TValueStack::ClearSlots(TValue* slots, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    slots[i].A.reset();
    slots[i].I = 0;
    if (slots[i].S.capacity() > 4096) std::string().swap(slots[i].S);
    else slots[i].S.clear();
  }
}

// Counter restarts at Interval, or 1 when Interval is 0. Stop is checked before and after the
// hook, so a Stop() made inside the hook ends the run at this same statement.
void TRun::Slow(int line, int col) {
  if (StopPending) Fail(TPasError::Stopped, "the script was stopped", line, col);
  Counter = Interval > 0 ? Interval : 1;
  if (HookFn) HookFn(HookCtx);
  if (StopPending) Fail(TPasError::Stopped, "the script was stopped", line, col);
}

// Always throws, tagging the error with the current Routine; the default Eval methods below rely
// on it never returning.
void TRun::Fail(TPasError code, std::string text, int line, int col) const {
  throw TRunError{code, std::move(text), line, col, Routine};
}

void TRun::StackOverflow(int line, int col) const {
  Fail(TPasError::StackOverflow, "stack overflow: calls nested too deeply", line, col);
}

// ---- default evaluation -----------------------------------------------------------------

int64_t TExpr::EvalInt(TRun& r) {
  // Reaching this default means the expression was asked for an ordinal value it does not provide,
  // which is reported as an internal type mismatch.
  r.Fail(TPasError::TypeMismatch, "internal: no ordinal value", Line, Col);
}
// By default the value is the ordinal value widened to double.
double TExpr::EvalFloat(TRun& r) { return static_cast<double>(EvalInt(r)); }
const std::string& TExpr::EvalStr(TRun& r, std::string&) {
  r.Fail(TPasError::TypeMismatch, "internal: no string value", Line, Col);
}
TValue* TExpr::Ref(TRun& r) { r.Fail(TPasError::TypeMismatch, "internal: not a variable", Line, Col); }

// Dispatches on the static Type. String-like kinds may fill out.S directly, and a copy is made
// only when EvalStr returned a different string. Aggregates go through Ref and CopyValue, so
// records and static arrays are copied deeply while dynamic arrays share.
void TExpr::EvalValue(TRun& r, TValue& out) {
  switch (Type->Kind) {
    case TKind::Float:
      out.F = EvalFloat(r);
      break;
    case TKind::String:
    case TKind::Set:
    case TKind::Exception: {
      const std::string& s = EvalStr(r, out.S);
      if (&s != &out.S) out.S = s;
      break;
    }
    case TKind::Record:
    case TKind::Array:
    case TKind::DynArray:
      CopyValue(Type, *Ref(r), out);
      break;
    default:
      out.I = EvalInt(r);
      break;
  }
}

}  // namespace elx::pas::impl
