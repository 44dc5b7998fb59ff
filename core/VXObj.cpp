/*
 * Implements the record tree: each TVXObj holds a byte buffer with header words and fixed field
 * slots, a list of texts, an owned list of children and a list of registered users that receive
 * notification codes. Changes travel upward: Changed marks a record modified, tells its users,
 * then calls the same on its owner, unless an UpdateLock is held, in which case changes are
 * counted and released as one at the outermost UpdateUnlock. Lookups of types, top owner and
 * absolute paths walk owners up to the nearest record tagged VXF. A process-wide map hands out
 * numeric handles on demand so fields can refer to live records, and each record removes its
 * handle when destroyed. Destruction notifies users, detaches any that stay registered, reports
 * the loss to the owner and then destroys the children last to first.
 */
#include "core/VXObj.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/FieldCodec.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/UiThread.h"
#include "core/VXFObj.h"
#include "core/VXObjFields.h"
#include "core/VXRegistry.h"

namespace elx {

// Tag of root records; many walks up the owner chain stop at the first record carrying it.
static const TRecID VXFID = StrToRecID("VXF");

namespace {
// Live records by handle, for fields that refer to a record. Process-wide: only the
// user-interface thread may touch it.
struct THandles {
  // Handle to live record; entries are removed in the destructor, so a present entry always points
  // at a record not yet destroyed.
  std::unordered_map<int32_t, TVXObj*> Map;
  // Next candidate handle; it starts at 1 so that 0 can mean "no handle".
  int32_t Next = 1;
};
// Checks the thread on every access, then returns the one instance, built on first use.
THandles& Handles() {
  AssertUiThread();
  static THandles h;
  return h;
}
}  // namespace

// ---------------------------------------------------------------- construction

TVXObj::TVXObj(const TVXRecDesc& type) : FDesc(ObjDescOf(type)) {
  // Starts from the descriptor's default field bytes and texts; the header words below then
  // overwrite the defaults.
  FBuf = FDesc.DefaultBuffer();
  FTexts = FDesc.DefaultTexts();
  PutU32(hoRecID, FDesc.Tag());
  PutU32(hoRecSize, uint32_t(FDesc.RecSize()));
  uint32_t flags = rfCreated | FDesc.InitialFlags();
  // Roots always get a trailing part, so Kind() reports them as containers (or data), never as
  // leaves, and Insert accepts children under them.
  if (FDesc.Tag() == VXFID) flags |= rfTrailing;
  PutU32(hoFlags, flags);
  // Computed at once so the header's record length is valid before anything reads it.
  ComputeRecLen(false);
  // Per-descriptor live count, decremented again in the destructor.
  ++FDesc.Instances;
}

TVXObj::~TVXObj() {
  // Set first: children destroyed below, and their Changed calls, test the owner's FDestroying and
  // so stop before reaching this dying record.
  FDestroying = true;
  try {
    // Whatever a user raises here is logged and swallowed, since nothing may leave the destructor.
    if (!FUsers.empty()) UsersNotify(vxnDestroyed, this);
  } catch (const std::exception& e) {
    Log(std::string("Destroy: ") + e.what());
  }
  if (!FUsers.empty()) {
    // Users that stayed registered are detached rather than left pointing at a dead record.
    std::string list;
    // One entry per remaining user: "TObject," for a real one, "nil," for a null slot.
    for (TVXObjBasicUsr* u : FUsers) list += u ? "TObject," : "nil,";
    Log(EVXObj(RecID(), TVXObjError::UsersStillRegistered,
               FDesc.Caption() + "(" + std::to_string(FUsers.size()) + "): " + list).what());
    for (TVXObjBasicUsr* u : FUsers) {
      if (!u) continue;
      // Detached users keep running with no record instead of a dangling pointer.
      u->FVXObj = nullptr;
      u->FRegistered = false;
    }
    FUsers.clear();
  }
  // The owner learns of the loss; DestroyChild sets FOwner back before destruction exactly so this
  // runs after an Extract.
  if (FOwner && !FOwner->FDestroying) {
    try {
      FOwner->Changed();
    } catch (const std::exception& e) {
      Log(std::string("Destroy: ") + e.what());
    }
  }
  --FDesc.Instances;
  // Children go last to first, each popped off the vector before it is destroyed, so the vector
  // never holds a record in mid-destruction.
  while (!FChildren.empty()) {
    std::unique_ptr<TVXObj> c = std::move(FChildren.back());
    FChildren.pop_back();
    c.reset();
  }
  FFields.reset();
  // After this, FromHandle returns null for the old handle.
  if (FHandle) Handles().Map.erase(FHandle);
}

// The base version always throws; records are created through the root's override, reached from
// AddObj.
std::unique_ptr<TVXObj> TVXObj::CreateObj(TRecID) {
  throw EVXObj(RecID(), TVXObjError::NoOwnerOrRegistry, "Only TVXFObj.CreateObj should be used.");
}

// Walks from this record up its owners to the first one tagged VXF, VXR or VXO and passes that
// record's ID to CreateRecord as context; the new record is returned unattached and an owner chain
// without such a tag throws.
std::unique_ptr<TVXObj> TVXObj::AddObj(TRecID tag) {
  for (TVXObj* r = this; r; r = r->FOwner) {
    std::string t = r->TagText();
    if (t == "VXF" || t == "VXR" || t == "VXO") return CreateRecord(tag, r->RecID());
  }
  throw EVXObj(RecID(), TVXObjError::NoRootOwner, "AddObj");
}

TVXObj* TVXObj::Add(TRecID tag) {
  // A leaf has no trailing part, so it can hold no children.
  if (Kind() == rkLeaf) throw EVXObj(RecID(), TVXObjError::LeafHasNoTrailingPart, "Add " + RecIDToPrintable(tag));
  return Insert(AddObj(tag));
}

TVXObj* TVXObj::Insert(std::unique_ptr<TVXObj> child) {
  if (Kind() == rkLeaf) throw EVXObj(RecID(), TVXObjError::LeafHasNoTrailingPart, "Add " + child->TagText());
  // A root can never be nested inside another record.
  if (child->RecID() == VXFID) throw EVXObj(RecID(), TVXObjError::RootInsideRecord, "");
  TVXObj* raw = child.get();
  raw->FOwner = this;
  size_t pos = FChildren.size();
  // Sorted insert places the child before the first one whose sort name is strictly greater, so
  // equal names keep arrival order: with names a, c, c, a new "c" goes to index 3 and a new "b" to
  // index 1.
  if (HasFlags(rfSortedInsert)) {
    std::string name = raw->GetSortName();
    for (size_t i = 0; i < FChildren.size(); ++i)
      if (FChildren[i]->GetSortName() > name) {
        pos = i;
        break;
      }
  } else if (HasState(osInsertAtCurrent)) {
    // One-shot request: FCurrent is used as the slot when it lies in 0..count, and the state bit
    // is cleared whether or not it was used.
    if (FCurrent >= 0 && size_t(FCurrent) <= FChildren.size()) pos = size_t(FCurrent);
    FState &= ~osInsertAtCurrent;
  }
  FChildren.insert(FChildren.begin() + std::ptrdiff_t(pos), std::move(child));
  // Keeps FCurrent on the same child: current 2, insert at 1 gives current 3. An insert at the
  // very end leaves it alone, so a current index equal to the old count then names the new child.
  if (FCurrent >= 0 && pos <= size_t(FCurrent) && pos != FChildren.size() - 1) ++FCurrent;
  // A new record is a change of its owner (counted while the owner is locked, as when loading).
  raw->Changed();
  return raw;
}

int32_t TVXObj::Handle() {
  // Handles are given out lazily and only once per record; the counter restarts at 1 when it
  // reaches zero or below, and numbers still in the map are skipped, so live records never share a
  // handle.
  if (!FHandle) {
    auto& h = Handles();
    do {
      FHandle = h.Next++;
      if (h.Next <= 0) h.Next = 1;
    } while (h.Map.count(FHandle));
    h.Map[FHandle] = this;
  }
  return FHandle;
}

TVXObj* TVXObj::FromHandle(int32_t handle) {
  // Zero is never assigned; zero, unknown and removed handles all give null.
  if (!handle) return nullptr;
  auto it = Handles().Map.find(handle);
  return it == Handles().Map.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- identity

TVXObj* TVXObj::GetTopOwner() {
  // Nearest record tagged VXF, this one included; a chain without one throws.
  for (TVXObj* r = this; r; r = r->FOwner)
    if (r->RecID() == VXFID) return r;
  throw EVXObj(RecID(), TVXObjError::NoRootOwner, "GetTopOwner");
}

// Topmost record whatever its tag; null when that record is not a TVXFObj.
TVXFObj* TVXObj::Root() {
  TVXObj* r = this;
  while (r->FOwner) r = r->FOwner;
  return dynamic_cast<TVXFObj*>(r);
}

const TVXRecDesc* TVXObj::GetVXRecDescOf(TRecID tag) const {
  for (const TVXObj* r = this; r; r = r->FOwner)
    if (r->RecID() == VXFID) return FindRecDesc(tag) ? FindRecDesc(tag) : (tag == VXFID ? r->GetVXRecDesc() : nullptr);
  throw EVXObj(RecID(), TVXObjError::NoRootOwner, "GetVXRecDescOF");
}

// Two schemes: with rfNameInFirstField the first own stored field is the name (empty when there is
// none); otherwise the descriptor names a field, and a missing or unstored field, or one called
// "Name", yields an empty string.
std::string TVXObj::GetName() const {
  if (HasFlags(rfNameInFirstField)) {
    if (FDesc.StoredFieldCount() > fiFirstOwn) return GetStr(FDesc.Field(fiFirstOwn));
    return {};
  }
  std::string nf = FDesc.NameFieldName();
  if (nf == "Name") return {};
  const TVXObjFldDesc* f = FDesc.FindField(nf);
  return f && f->IsStored() ? GetFieldText(*f) : std::string();
}

// Mirrors GetName and silently does nothing in the same cases where GetName returns empty.
void TVXObj::SetName(const std::string& name) {
  if (HasFlags(rfNameInFirstField)) {
    if (FDesc.StoredFieldCount() > fiFirstOwn) SetStr(FDesc.Field(fiFirstOwn), name);
    return;
  }
  std::string nf = FDesc.NameFieldName();
  if (nf == "Name") return;
  if (const TVXObjFldDesc* f = FDesc.FindField(nf); f && f->IsStored()) SetFieldText(*f, name);
}

// Falls back from name to descriptor caption to class name, so the result is never empty unless
// all three are.
std::string TVXObj::GetDisplayName() const {
  std::string n = GetName();
  if (!n.empty()) return n;
  if (!FDesc.Caption().empty()) return FDesc.Caption();
  return ClassName();
}

static std::string QuoteIfNeeded(const std::string& s) {
  // Quotes text containing a dot, colon or space, so FindObj reads separators inside a name as
  // part of it.
  return s.find_first_of(". :") != std::string::npos ? "\"" + s + "\"" : s;
}

// Builds "TAG:element" for each record up to but excluding the root, then joins them in root-first
// order after "/": a child "ABC" named x holding an unnamed "DEF" with caption "Y.Z" gives
// /ABC:x.DEF:ClassDesc="Y.Z", the form FindObj parses.
std::string TVXObj::GetPath() const {
  std::vector<std::string> parts;
  for (const TVXObj* r = this; r && r->RecID() != VXFID; r = r->FOwner) {
    std::string name = r->GetName();
    std::string el = r->TagText() + ":";
    if (!name.empty())
      el += QuoteIfNeeded(name);
    else if (const TVXRecDesc* rd = r->GetVXRecDesc(); rd && !rd->Caption.empty())
      el += "ClassDesc=" + QuoteIfNeeded(r->FDesc.Caption());
    else
      el += "ClassName=" + r->ClassName();
    parts.push_back(el);
  }
  std::string path = "/";
  for (size_t i = parts.size(); i-- > 0;) {
    path += parts[i];
    if (i) path += ".";
  }
  return path;
}

// ---------------------------------------------------------------- header

void TVXObj::SetFlags(uint32_t f) {
  // Every flag change is stored, but only a change of the rfSelected bit is announced: as a
  // selection change when the new flags carry rfSelectionNotify, otherwise as a plain change.
  uint32_t old = Flags();
  if (old == f) return;
  PutU32(hoFlags, f);
  if ((old ^ f) & rfSelected) {
    if (f & rfSelectionNotify)
      SelectionChanged();
    else
      Changed();
  }
}

bool TVXObj::HasFlags(uint32_t mask) const {
  uint32_t f = Flags();
  // rfUserVisible is computed, not read: outside user mode it always holds; in user mode an owned
  // record is visible when the owner's descriptor allows its tag as a user child, or, when the
  // owner lists no such tags, per rfVisibleByDefault; an ownerless record is then hidden.
  if (mask & rfUserVisible) {
    bool visible = !Services().Settings.UserMode;
    if (!visible && FOwner) {
      const auto& users = FOwner->FDesc.UserChildTags();
      visible = users.empty() ? (f & rfVisibleByDefault) != 0 : FOwner->FDesc.AllowsUserChild(RecID());
    }
    f = visible ? (f | rfUserVisible) : (f & ~uint32_t(rfUserVisible));
  }
  // All bits of the mask must be set.
  return (f & mask) == mask;
}

// Goes through SetFlags so selection changes are announced.
void TVXObj::SetFlag(uint32_t mask, bool on) { SetFlags(on ? (Flags() | mask) : (Flags() & ~mask)); }

void TVXObj::SetOptions(int32_t v) {
  // Equal values are not stored and not reported, here and in the two time setters below (exact
  // floating comparison there).
  if (Options() == v) return;
  PutU32(hoOptions, uint32_t(v));
  Changed();
}

void TVXObj::SetCreateTime(double v) {
  if (CreateTime() == v) return;
  PutF64(hoCreateTime, v);
  Changed();
}

void TVXObj::SetChangeTime(double v) {
  if (ChangeTime() == v) return;
  PutF64(hoChangeTime, v);
  Changed();
}

void TVXObj::SetRecSize(int32_t n) {
  if (n < 0) throw EVXObj(RecID(), TVXObjError::NegativeRecSize, std::to_string(n));
  // The buffer only grows, zero-filled, never shrinks; the header takes the new size even when
  // smaller.
  if (size_t(n) > FBuf.size()) FBuf.resize(size_t(n), 0);
  PutU32(hoRecSize, uint32_t(n));
}

int TVXObj::Kind() const {
  uint32_t f = Flags();
  // No trailing part means leaf; with one, rfDataStream chooses a data stream over children.
  if (!(f & rfTrailing)) return rkLeaf;
  return (f & rfDataStream) ? rkData : rkContainer;
}

void TVXObj::SetDataLen(int64_t n) {
  switch (Kind()) {
    case rkLeaf:
      // A leaf accepts only zero; a data record resizes its stream; a container only stores the
      // header value.
      if (n != 0) throw EVXObj(RecID(), TVXObjError::LeafHasNoTrailingPart, "SetDataLen " + std::to_string(n));
      break;
    case rkData:
      DataStream().SetSize(uint64_t(n));
      break;
    default:
      break;
  }
  PutU32(hoDataLen, uint32_t(n));
}

int64_t TVXObj::ComputeDataLen() {
  int64_t n = 0;
  switch (Kind()) {
    case rkData:
      n = FData ? int64_t(FData->Size()) : 0;
      break;
    // A container's trailing length is the sum over its non-transient children of their record
    // length plus their own trailing length, refreshed recursively: children of 40 and 52 bytes,
    // the second holding a 30-byte child, give 40 + 52 + 30 = 122.
    case rkContainer:
      for (auto& c : FChildren)
        if (!c->HasFlags(rfTransient)) {
          c->ComputeRecLen(false);
          n += int64_t(c->GetRecLen()) + c->ComputeDataLen();
        }
      break;
    default:
      break;
  }
  // Stored as 32 bits in the header, the full value is returned.
  PutU32(hoDataLen, uint32_t(n));
  return n;
}

void TVXObj::ComputeRecLen(bool recursive) {
  // The bytes actually written: header, fixed fields and the texts' characters.
  int64_t n = HeaderSize + FDesc.FieldBytes();
  for (const std::string& t : FTexts) n += int64_t(t.size());
  PutU32(hoRecLen, uint32_t(n));
  // Recursion refreshes the whole subtree, not only this record.
  if (recursive)
    for (auto& c : FChildren) c->ComputeRecLen(true);
}

int32_t TVXObj::GetRecLen() {
  // Zero in the header is treated as not yet computed and recomputed on demand.
  if (GetU32(hoRecLen) == 0) ComputeRecLen(false);
  return int32_t(GetU32(hoRecLen));
}

void TVXObj::SetState(int bit, bool on) {
  bool was = (FState & bit) != 0;
  if (on)
    FState |= bit;
  else
    FState &= ~bit;
  // Turning osNew on assigns an auto number, which may throw after the bit is already set; turning
  // osNew or osDefaultFile off after it was on counts as a change.
  if (bit == osNew && on) SetAutoNumber();
  if (bit == osNew && !on && was) Changed();
  if (bit == osDefaultFile && !on && was) Changed();
}

// ---------------------------------------------------------------- children

int TVXObj::IndexOf(const TVXObj* child) const {
  // Linear scan; -1 when the record is not a direct child.
  for (size_t i = 0; i < FChildren.size(); ++i)
    if (FChildren[i].get() == child) return int(i);
  return -1;
}

std::unique_ptr<TVXObj> TVXObj::Extract(int i) {
  // Out of range gives null and changes nothing.
  if (i < 0 || i >= Count()) return nullptr;
  // Removing the current child clears the current index and tells users; removing one before it
  // shifts it down, so current 3 with index 1 removed becomes 2.
  if (FCurrent == i) {
    FCurrent = -1;
    UsersNotify(vxnCurrentChanged, this);
  } else if (FCurrent > i) {
    --FCurrent;
  }
  std::unique_ptr<TVXObj> c = std::move(FChildren[size_t(i)]);
  FChildren.erase(FChildren.begin() + i);
  // No change is reported here; callers that destroy the child get it reported through the
  // destructor.
  c->FOwner = nullptr;  // it may outlive this record
  return c;
}

void TVXObj::DestroyChild(std::unique_ptr<TVXObj> child) {
  // The destruction protocol still announces the change on this record.
  if (child) child->FOwner = this;
  child.reset();
}

void TVXObj::DeleteChild(int i) {
  if (i < 0 || i >= Count()) return;
  // Users of the child see vxnBeforeDelete while it is still in the tree.
  Child(i)->UsersNotify(vxnBeforeDelete, Child(i));
  DestroyChild(Extract(i));
}

void TVXObj::Clear() {
  // The lock gathers the per-child changes into one released at unlock; on an exception the lock
  // is undone before rethrowing so the count stays balanced.
  UpdateLock();
  try {
    while (!FChildren.empty()) DestroyChild(Extract(Count() - 1));
  } catch (...) {
    UpdateUnlock();
    throw;
  }
  UpdateUnlock();
}

bool TVXObj::CanDelete() {
  // Any user answering nonzero to vxnCanDelete vetoes the deletion.
  for (size_t i = 0; i < FUsers.size(); ++i)
    if (FUsers[i] && FUsers[i]->Notify(vxnCanDelete, this) != 0) return false;
  return true;
}

// A zero tag matches any tag and a zero mask any flags; rfNoDelete children and vetoed children
// are kept. The index advances only past kept children because each deletion shifts the later ones
// down. Users get one vxnChildrenDeleted after unlocking, and only when something was deleted; the
// count is returned.
int TVXObj::DeleteChildren(TRecID tag, uint32_t mask) {
  int deleted = 0;
  UpdateLock();
  try {
    for (int i = 0; i < Count();) {
      TVXObj* c = Child(i);
      bool match = (tag == 0 || c->RecID() == tag) && (mask == 0 || (c->Flags() & mask) == mask) &&
                   !c->HasFlags(rfNoDelete) && c->CanDelete();
      if (match) {
        DeleteChild(i);
        ++deleted;
      } else {
        ++i;
      }
    }
    if (deleted) Changed();
  } catch (...) {
    UpdateUnlock();
    throw;
  }
  UpdateUnlock();
  if (deleted) UsersNotify(vxnChildrenDeleted, this);
  return deleted;
}

TVXObj* TVXObj::FindChild(TRecID tag, const std::string& name) {
  TVXObj* r = nullptr;
  // Bits 1 and 2: skip this record itself and look no deeper than its direct children.
  return FindDescendant(tag, 1 | 2, r, name) ? r : nullptr;
}

TVXObj* TVXObj::FindOrAddChild(TRecID tag, const std::string& name) {
  if (TVXObj* c = FindChild(tag, name)) return c;
  TVXObj* c = Add(tag);
  // A new child is only named when it has an own stored field; an empty name finds the first child
  // of the tag.
  if (!name.empty() && c->FDesc.StoredFieldCount() > fiFirstOwn) c->SetName(name);
  return c;
}

// Bit 0x10 starts from the owner (or this when there is none), bit 4 from the topmost record, bit
// 1 excludes the start when it is this record, bit 2 stops below depth 1, bit 8 resumes after rec.
// Visits are depth-first, parents before children; rec is changed only on success.
bool TVXObj::FindDescendant(TRecID tag, int flags, TVXObj*& rec, const std::string& name) {
  TVXObj* scope = this;
  if (flags & 0x10)
    scope = FOwner ? FOwner : this;
  else if (flags & 4) {
    while (scope->FOwner) scope = scope->FOwner;
  }
  bool skipping = (flags & 8) != 0;
  TVXObj* start = rec;
  TVXObj* found = nullptr;
  // Depth-first, parents before children.
  auto visit = [&](auto&& self, TVXObj* r, int depth) -> bool {
    bool candidate = !(r == scope && (flags & 1) && scope == this);
    if (candidate) {
      if (skipping) {
        // The incoming record itself is not a match; matching resumes with the records visited
        // after it, giving the next one of the tag.
        if (r == start) skipping = false;
      } else if (r->RecID() == tag && (name.empty() || r->GetName() == name)) {
        found = r;
        return true;
      }
    }
    if ((flags & 2) && depth >= 1) return false;
    for (auto& c : r->FChildren)
      if (self(self, c.get(), depth + 1)) return true;
    return false;
  };
  visit(visit, scope, 0);
  if (found) rec = found;
  return found != nullptr;
}

bool TVXObj::MatchesElement(std::string_view tagPart, std::string_view keyPart, std::string_view name) const {
  // An empty name matches any record. The key defaults to the descriptor's name-field name; "Name"
  // compares GetName when no key was written, but FName with an explicit "Name="; then the pseudo
  // keys ClassName and ClassDesc, then live fields, then stored descriptor fields; an unknown key
  // never matches.
  if (name.empty()) return true;
  std::string key = keyPart.empty() ? FDesc.NameFieldName() : std::string(keyPart);
  std::string value;
  if (key == "Name")
    value = keyPart.empty() ? GetName() : FName;
  else if (key == "ClassName")
    value = ClassName();
  else if (key == "ClassDesc")
    value = FDesc.Caption();
  else if (TVXObjField* fo = const_cast<TVXObj*>(this)->Fields().Find(key))
    value = fo->GetText();
  else if (const TVXObjFldDesc* f = FDesc.FindField(key); f && f->IsStored())
    value = GetFieldText(*f);
  else
    return false;
  return value == name;
}

bool TVXObj::FindObj(std::string_view path, int flags, TVXObj*& out) {
  // A leading "/" restarts at the top owner with bit 4 added; "../" moves to the owner and throws
  // when there is none.
  if (path.starts_with("/")) return GetTopOwner()->FindObj(path.substr(1), flags | 4, out);
  if (path.starts_with("../")) {
    if (!FOwner) throw EVXObj(RecID(), TVXObjError::NoOwnerOrRegistry, std::string(path));
    return FOwner->FindObj(path.substr(3), flags, out);
  }
  std::string tagPart, keyPart, name, current;
  std::string_view rest;
  size_t i = 0;
  bool done = false;
  // Parses one element, [TAG:][KEY=]NAME or a quoted name, up to the first dot; a colon counts
  // only first and '=' only once, so later ones stay in the name.
  while (i < path.size() && !done) {
    char c = path[i];
    if (c == '"') {
      // A quote must begin the value, must be closed, and may only be followed by the end or a
      // dot.
      if (!current.empty()) throw EVXObj(RecID(), TVXObjError::MisplacedQuote, std::string(path));
      size_t close = path.find('"', i + 1);
      if (close == std::string_view::npos) throw EVXObj(RecID(), TVXObjError::MisplacedQuote, std::string(path));
      current = std::string(path.substr(i + 1, close - i - 1));
      i = close + 1;
      if (i < path.size() && path[i] != '.')
        throw EVXObj(RecID(), TVXObjError::TextAfterQuote, std::string(path.substr(i)));
      if (i < path.size()) rest = path.substr(i + 1);
      done = true;
    } else if (c == ':' && tagPart.empty() && keyPart.empty()) {
      tagPart = current;
      current.clear();
      ++i;
    } else if (c == '=' && keyPart.empty()) {
      keyPart = current;
      current.clear();
      ++i;
    } else if (c == '.') {
      rest = path.substr(i + 1);
      done = true;
    } else {
      current += c;
      ++i;
    }
  }
  name = current;
  // A path beginning with a dot, such as ".abc", is read as the bare name "abc" with nothing left
  // over.
  if (tagPart.empty() && keyPart.empty() && name.empty() && !rest.empty()) {
    name = std::string(rest);
    rest = {};
  }
  auto tryChildren = [&](std::string_view p) {
    for (size_t k = 0; k < FChildren.size(); ++k)
      if (FChildren[k]->FindObj(p, flags, out)) return true;
    return false;
  };
  // A mismatching element tries the whole path on each child in order, so the search descends
  // until some record matches; "ABC:x.DEF:y" from a root passes over the root, matches child ABC
  // named x, then tries "DEF:y" on its children. Without a tag part any tag matches by name.
  if (!tagPart.empty() && tagPart != TagText()) return tryChildren(path);
  if (!MatchesElement(tagPart, keyPart, name)) return tryChildren(path);
  if (rest.empty()) {
    out = this;
    return true;
  }
  return tryChildren(rest);
}

int TVXObj::CompareBySortName(const TVXObj& a, const TVXObj& b) {
  // Sort names compare byte-wise; results are folded to -1, 0 or 1, as are sort values below.
  int c = a.GetSortName().compare(b.GetSortName());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int TVXObj::CompareBySortValue(const TVXObj& a, const TVXObj& b) {
  double x = a.GetSortValue(), y = b.GetSortValue();
  return x < y ? -1 : (x > y ? 1 : 0);
}

int TVXObj::ChildCompareField(const TVXObj& a, const TVXObj& b) {
  if (!a.FOwner) throw EVXObj(a.RecID(), TVXObjError::CompareWithoutOwner, "ChildCompareField");
  // The column comes from the first record's owner; a column out of range for either record makes
  // the two equal.
  int col = a.FOwner->FSortColumn;
  auto& fa = const_cast<TVXObj&>(a).Fields();
  auto& fb = const_cast<TVXObj&>(b).Fields();
  if (col < 0 || col >= fa.Count() || col >= fb.Count()) return 0;
  TVXObjField& x = fa.Field(col);
  TVXObjField& y = fb.Field(col);
  // Integer, enumeration and set fields compare as numbers, floats as floats, every other kind by
  // its text.
  switch (x.Descriptor().Kind()) {
    case TVXFieldKind::Integer:
    case TVXFieldKind::Enumeration:
    case TVXFieldKind::Set: {
      int64_t p = x.GetInteger(), q = y.GetInteger();
      return p < q ? -1 : (p > q ? 1 : 0);
    }
    case TVXFieldKind::Float: {
      double p = x.GetFloat(), q = y.GetFloat();
      return p < q ? -1 : (p > q ? 1 : 0);
    }
    default: {
      int c = x.GetText().compare(y.GetText());
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
  }
}

void TVXObj::Sort() {
  if (FChildren.empty()) return;
  TVXCompareFn cmp = FCompare;
  // An explicit comparer wins; otherwise only rfSortedInsert owners sort, by value or by name;
  // with neither, nothing happens and users are not told.
  if (!cmp && HasFlags(rfSortedInsert)) cmp = HasFlags(rfSortByValue) ? CompareBySortValue : CompareBySortName;
  if (!cmp) return;
  // Stable, so children that compare equal keep their order.
  std::stable_sort(FChildren.begin(), FChildren.end(),
                   [cmp](const std::unique_ptr<TVXObj>& a, const std::unique_ptr<TVXObj>& b) { return cmp(*a, *b) < 0; });
  UsersNotify(vxnSorted, this);
}

void TVXObj::SetCompare(TVXCompareFn f) {
  FCompare = f;
  // A new comparer sorts the children at once.
  Sort();
}

void TVXObj::SetSortColumn(int i) {
  if (i < -1) throw EVXObj(RecID(), TVXObjError::InvalidSortColumn, std::to_string(i));
  // -1 means no column; any column when there are no children, or one past the first child's field
  // count, falls back to -1, while values below -1 throw.
  if (i >= 0 && (FChildren.empty() || i >= FChildren[0]->FieldCount())) i = -1;
  FSortColumn = i;
}

void TVXObj::SetSortField(int i) {
  SetSortColumn(i);
  FSortField = FSortColumn;
  if (FSortColumn < 0) return;
  const TVXObjFldDesc& d = FChildren[0]->Fields().Field(FSortColumn).Descriptor();
  const TVXFldDesc* e = d.Entry();
  TVXCompareFn f = ChildCompareField;
  // Uses the field entry's Compare unless it is already the active comparer; then its Compare2
  // when present, otherwise the generic field comparison.
  if (e && e->Compare && e->Compare != FCompare)
    f = e->Compare;
  else if (e && e->Compare2)
    f = e->Compare2;
  SetCompare(f);
}

void TVXObj::SetCurrent(TVXObj* child) {
  // Null or a non-child gives -1; users are told only when the index actually changes.
  int i = child ? IndexOf(child) : -1;
  if (i == FCurrent) return;
  FCurrent = i;
  UsersNotify(vxnCurrentChanged, this);
}

int TVXObj::CountWithFlags(uint32_t mask) const {
  int n = 0;
  for (auto& c : FChildren)
    if (c->HasFlags(mask)) ++n;
  return n;
}

bool TVXObj::NextWithFlags(uint32_t mask, int& index) const {
  // Searches after index, so starting with -1 finds the first match; index is updated only when
  // one is found.
  for (int i = index + 1; i < Count(); ++i)
    if (FChildren[size_t(i)]->HasFlags(mask)) {
      index = i;
      return true;
    }
  return false;
}

void TVXObj::Select(int index, int mode) {
  if (index < 0 || index >= Count()) return;
  UpdateLock();
  try {
    TVXObj* target = Child(index);
    // Range mode: when another child is already selected (the first one found), exactly the span
    // between it and index is selected and all others cleared: child 1 selected, Select(4, 1)
    // selects 1 through 4. With none selected the target just toggles.
    if (mode & 1) {
      int other = -1;
      for (int i = 0; i < Count() && other < 0; ++i)
        if (i != index && Child(i)->HasFlags(rfSelected)) other = i;
      if (other < 0) {
        target->SetFlag(rfSelected, !target->HasFlags(rfSelected));
      } else {
        int lo = std::min(other, index), hi = std::max(other, index);
        for (int i = 0; i < Count(); ++i) Child(i)->SetFlag(rfSelected, i >= lo && i <= hi);
      }
    } else {
      // Without bit 4 all other children are deselected first; the target then toggles, so
      // clicking an already selected child deselects it.
      if (!(mode & 4))
        for (int i = 0; i < Count(); ++i)
          if (i != index) Child(i)->SetFlag(rfSelected, false);
      target->SetFlag(rfSelected, !target->HasFlags(rfSelected));
    }
  } catch (...) {
    UpdateUnlock();
    throw;
  }
  UpdateUnlock();
}

void TVXObj::SetAutoNumber() {
  const TVXObjFldDesc* field = nullptr;
  // Only the first own stored field with foAutoNumber is numbered; records without one are left
  // unchanged.
  for (int i = fiFirstOwn; i < FDesc.StoredFieldCount() && !field; ++i)
    if (FDesc.Field(i).HasOption(foAutoNumber)) field = &FDesc.Field(i);
  if (!field) return;
  // The record's own value does not count: it is the one being numbered.
  std::vector<int64_t> values;
  if (FOwner)
    for (auto& c : FOwner->FChildren)
      if (c.get() != this && c->RecID() == RecID()) values.push_back(c->GetOrd(*field));
  std::sort(values.begin(), values.end());
  int64_t n = 1;
  if (!values.empty()) {
    n = values.back() + 1;
    // Picks the smallest positive number not in use: siblings 1, 2, 4 give 3; 1, 2, 3 give 4; no
    // siblings give 1.
    for (size_t i = 0; i < values.size(); ++i)
      if (values[i] > int64_t(i) + 1) {
        n = int64_t(i) + 1;
        break;
      }
  }
  int maxValue = field->MaxValue();
  // A nonzero MaxValue caps the number and throws when exceeded.
  if (maxValue != 0 && maxValue < n)
    throw EVXObj(RecID(), TVXObjError::TooManyRecords, std::string(Tr("Too many records")));
  SetOrd(*field, n);
  UsersNotify(vxnAutoNumber, this);
}

// ---------------------------------------------------------------- field values

int64_t TVXObj::GetOrd(const TVXObjFldDesc& f) const {
  // The tag field lives in FTag, not the buffer; fields without a buffer offset read as 0.
  if (f.Index() == fiTag) return FTag;
  if (f.Offset() < 0) return 0;
  return codec::GetOrd(FBuf.data() + f.Offset(), f.Type());
}

void TVXObj::SetOrd(const TVXObjFldDesc& f, int64_t v) {
  if (f.Index() == fiTag) {
    if (FTag != int32_t(v)) {
      FTag = int32_t(v);
      Changed();
    }
    return;
  }
  if (f.Offset() < 0) return;
  int64_t old = codec::GetOrd(FBuf.data() + f.Offset(), f.Type());
  codec::PutOrd(FBuf.data() + f.Offset(), f.Type(), v);
  // A change is reported only when the value read back differs, so a value the type stores
  // identically counts as unchanged; FieldStored runs either way.
  if (codec::GetOrd(FBuf.data() + f.Offset(), f.Type()) != old) Changed();
  FieldStored(f);
}

double TVXObj::GetFloatValue(const TVXObjFldDesc& f) const {
  if (f.Offset() < 0) return 0;
  return codec::GetFloat(FBuf.data() + f.Offset(), f.Type());
}

void TVXObj::SetFloatValue(const TVXObjFldDesc& f, double v) {
  if (f.Offset() < 0) return;
  uint8_t* p = FBuf.data() + f.Offset();
  uint8_t before[10];
  size_t w = size_t(std::min(10, f.Width()));
  std::memcpy(before, p, w);
  codec::PutFloat(p, f.Type(), v);
  // Up to ten stored bytes are compared before and after writing to decide whether anything
  // changed.
  if (std::memcmp(before, p, w) != 0) Changed();
  FieldStored(f);
}

std::string TVXObj::GetStr(const TVXObjFldDesc& f) const {
  // The name field comes from FName; unlike GetFieldText, the tag field is not special here.
  if (f.Index() == fiName) return FName;
  return codec::GetText(f, FBuf, FTexts);
}

void TVXObj::SetStr(const TVXObjFldDesc& f, std::string_view v) { SetFieldText(f, v); }

std::string TVXObj::GetFieldText(const TVXObjFldDesc& f) const {
  if (f.Index() == fiName) return FName;
  // The tag is given as decimal text.
  if (f.Index() == fiTag) return std::to_string(FTag);
  return codec::GetText(f, FBuf, FTexts);
}

void TVXObj::SetFieldText(const TVXObjFldDesc& f, std::string_view text) {
  // Name, tag and flags bypass the codec: the tag text is parsed as an integer, the flags go
  // through SetFlags so selection changes are announced.
  if (f.Index() == fiName) {
    if (FName != text) {
      FName = std::string(text);
      Changed();
    }
    return;
  }
  if (f.Index() == fiTag) {
    SetOrd(f, StrToInt(text));
    return;
  }
  if (f.Index() == fiFlags) {
    SetFlags(uint32_t(codec::TextToOrd(f, text)));
    return;
  }
  // The codec reports whether the stored value changed; text fields also drop the cached record
  // length, since text sizes count in it.
  if (codec::SetText(f, TVXFieldStore{FBuf, FTexts}, text)) {
    if (f.TextSlot() >= 0) InvalidateRecLen();
    Changed();
  }
  FieldStored(f);
}

size_t TVXObj::WriteFields(int first, TVXStream& out) const {
  size_t n = 0;
  // Own stored fields from max(first, fiFirstOwn) on: texts as a 4-byte length in native byte
  // order plus the characters ("abc" takes 7 bytes), method fields as 8 zero bytes, others as
  // their raw buffer bytes; the byte total is returned.
  for (int i = std::max(first, int(fiFirstOwn)); i < FDesc.StoredFieldCount(); ++i) {
    const TVXObjFldDesc& f = FDesc.Field(i);
    if (f.TextSlot() >= 0) {
      const std::string& t = FTexts[size_t(f.TextSlot())];
      uint32_t len = uint32_t(t.size());
      out.Write(&len, 4);
      out.Write(t.data(), t.size());
      n += 4 + t.size();
    } else if (f.Type() == TVXFieldType::Method) {
      static const uint8_t zeros[8] = {};
      out.Write(zeros, 8);
      n += 8;
    } else {
      out.Write(FBuf.data() + f.Offset(), size_t(f.Width()));
      n += size_t(f.Width());
    }
  }
  return n;
}

// ---------------------------------------------------------------- data stream

TVXStream& TVXObj::DataStream() {
  // Only data records have a stream; it is created on first use.
  if (Kind() != rkData) throw EVXObj(RecID(), TVXObjError::NotADataRecord, "Data " + std::to_string(Kind()));
  if (!FData) {
    if (HasFlags(rfExternalData)) {
      // External data opens a file named by the record's name, which needs the name-in-first-field
      // scheme; otherwise a memory stream is used.
      if (!HasFlags(rfNameInFirstField)) throw EVXObj(RecID(), TVXObjError::ExternalDataWithoutName, "DataStreamInit");
      FData = std::make_unique<TVXFileStream>(GetName(), TVXFileStream::Mode::ReadWrite);
    } else {
      FData = std::make_unique<TVXMemoryStream>();
    }
  }
  return *FData;
}

void TVXObj::SetDataStream(std::unique_ptr<TVXStream> s) {
  if (Kind() != rkData) throw EVXObj(RecID(), TVXObjError::NotADataRecord, "Data " + std::to_string(Kind()));
  // Replaces any previous stream, which is released.
  FData = std::move(s);
}

// ---------------------------------------------------------------- changes

void TVXObj::FieldsChanged() {
  // Only an existing field view is refreshed; none is created here.
  if (FFields) FFields->Changed();
}

void TVXObj::Changed() {
  // While locked, changes are only counted, to be released by the outermost UpdateUnlock.
  if (FLockCount > 0) {
    ++FPendingChanges;
    return;
  }
  FState |= osModified;
  FieldsChanged();
  UsersNotify(vxnChanged, this);
  // Bubbling to the owner makes every change reach the root, unless an owner on the way is being
  // destroyed.
  if (FOwner && !FOwner->FDestroying) FOwner->Changed();
}

void TVXObj::SelectionChanged() {
  // Same pattern as Changed, but the modified state is left untouched.
  if (FLockCount > 0) {
    ++FPendingSelection;
    return;
  }
  UsersNotify(vxnSelectionChanged, this);
  if (FOwner && !FOwner->FDestroying) FOwner->SelectionChanged();
}

void TVXObj::UpdateLock() {
  // Users hear only of the first lock level, not of nested ones.
  if (FLockCount == 0) UsersNotify(vxnLocked, this);
  ++FLockCount;
}

void TVXObj::UpdateUnlock() {
  // An unlock without a matching lock throws.
  if (FLockCount < 1) throw EVXObj(RecID(), TVXObjError::UnlockWithoutLock, "TVXObj.UpdateUnlock");
  if (--FLockCount > 0) return;
  UsersNotify(vxnUnlocked, this);
  if (FPendingChanges) {
    // All pending changes become one vxnChanged, with FReleasedChanges holding their count during
    // that call: three SetOptions under a lock give one notification with 3; the count is reset
    // afterwards, also on an exception.
    const int released = FPendingChanges;
    FPendingChanges = 0;
    FState |= osModified;
    FieldsChanged();
    FReleasedChanges = released;
    try {
      UsersNotify(vxnChanged, this);
    } catch (...) {
      FReleasedChanges = 0;
      throw;
    }
    FReleasedChanges = 0;
    // The owner then gets a single change for the whole batch.
    if (FOwner && !FOwner->FDestroying) FOwner->Changed();
  }
  // Pending selection changes likewise collapse into one SelectionChanged.
  if (FPendingSelection) {
    FPendingSelection = 0;
    SelectionChanged();
  }
}

bool TVXObj::Modified() {
  // A modified descendant also marks this record, so later calls stop at the first test.
  if (FState & osModified) return true;
  for (auto& c : FChildren)
    if (c->Modified()) {
      FState |= osModified;
      return true;
    }
  return false;
}

void TVXObj::ClearModifiedTree() {
  // Clears this record and its whole subtree.
  FState &= ~osModified;
  for (auto& c : FChildren) c->ClearModifiedTree();
}

void TVXObj::SetModified(bool on) {
  // Turning it on marks only this record, refreshes its field view and tells no users.
  if (on) {
    FState |= osModified;
    FieldsChanged();
    return;
  }
  ClearModifiedTree();
  // Clearing also clears the owner's flag, but only when that owner is a top-level VXF root; other
  // ancestors keep theirs.
  if (FOwner && FOwner->RecID() == VXFID && !FOwner->FOwner) FOwner->FState &= ~osModified;
}

// ---------------------------------------------------------------- users

void TVXObj::UserRegister(TVXObjBasicUsr* u) {
  // Null is ignored; the same user may be added more than once.
  if (u) FUsers.push_back(u);
}

void TVXObj::UserUnregister(TVXObjBasicUsr* u) {
  // Removes the first matching entry and throws when the user is absent.
  auto it = std::find(FUsers.begin(), FUsers.end(), u);
  if (it == FUsers.end())
    throw EVXObj(RecID(), TVXObjError::UnregisteredUser, "VXObj: Trying unregister unregistered user.");
  FUsers.erase(it);
}

intptr_t TVXObj::UsersNotify(int code, TVXSender* sender) {
  // A code already being dispatched on this record is dropped and yields 0; different codes may
  // nest, and the previous code is restored afterwards, also on an exception.
  if (code == FDispatching || FUsers.empty()) return 0;
  int saved = FDispatching;
  FDispatching = code;
  intptr_t result = 0;
  try {
    size_t i = 0;
    while (i < FUsers.size()) {
      size_t before = FUsers.size();
      TVXObjBasicUsr* u = FUsers[i];
      intptr_t r = u ? u->Notify(code, sender) : 0;
      // The result is the last nonzero answer from any user.
      if (r) result = r;
      if (FUsers.size() == before) ++i;  // a user that removed itself leaves the index in place
    }
  } catch (...) {
    FDispatching = saved;
    throw;
  }
  FDispatching = saved;
  return result;
}

// ---------------------------------------------------------------- copy

void TVXObj::Assign(const TVXObj& source) {
  // Assigning a record to itself does nothing.
  if (&source == this) return;
  UpdateLock();
  try {
    // Same tag: copies the size word, the header from offset 8 on, field bytes up to the shorter
    // buffer and the texts, then recomputes the length; different tags copy only own stored fields
    // whose names match, via their text.
    if (source.RecID() == RecID()) {
      PutU32(hoRecSize, source.GetU32(hoRecSize));
      std::memcpy(FBuf.data() + 8, source.FBuf.data() + 8, HeaderSize - 8);
      size_t n = std::min(FBuf.size(), source.FBuf.size());
      std::memcpy(FBuf.data() + HeaderSize, source.FBuf.data() + HeaderSize, n - HeaderSize);
      FTexts = source.FTexts;
      ComputeRecLen(false);
    } else {
      for (int i = fiFirstOwn; i < source.FDesc.StoredFieldCount(); ++i) {
        const TVXObjFldDesc& sf = source.FDesc.Field(i);
        const TVXObjFldDesc* df = FDesc.FindField(sf.Name());
        if (df && df->IsStored() && df->Index() >= fiFirstOwn) SetFieldText(*df, source.GetFieldText(sf));
      }
    }
    // Data is deep-copied into a fresh memory stream, empty when the source has none yet.
    if (Kind() == rkData && source.Kind() == rkData) {
      auto copy = std::make_unique<TVXMemoryStream>();
      if (source.FData) const_cast<TVXObj&>(source).FData->CopyAllTo(*copy);
      FData = std::move(copy);
    } else if (Kind() == rkContainer) {
      Clear();
      for (auto& sc : source.FChildren)
        if (AllowsChild(sc->RecID())) Add(sc->RecID())->Assign(*sc);
    }
    Changed();
  } catch (...) {
    UpdateUnlock();
    throw;
  }
  UpdateUnlock();
}

TVXObj* TVXObj::CreateCopy() {
  // Needs an owner; the copy is added there, at the position Insert chooses.
  if (!FOwner) throw EVXObj(RecID(), TVXObjError::NoRootOwner, "GetTopOwner");
  TVXObj* c = FOwner->Add(RecID());
  c->Assign(*this);
  return c;
}

// ---------------------------------------------------------------- misc

const std::string& TVXObj::FileName() const {
  // Every record reports the file name stored on its topmost record.
  const TVXObj* r = this;
  while (r->FOwner) r = r->FOwner;
  return r->FFileName;
}

// Prefixes the logged text with the class name.
void TVXObj::Log(std::string_view text) const { LogLine(ClassName() + "." + std::string(text)); }

TVXObjFields& TVXObj::Fields() {
  // The field view is created on first use and dropped in the destructor.
  if (!FFields) FFields = std::make_unique<TVXObjFields>(*this);
  return *FFields;
}

int TVXObj::FieldCount() { return Fields().Count(); }

TVXObjField& TVXObj::FieldByName(std::string_view name) {
  TVXObjField* f = nullptr;
  // Unlike FindField, an unknown name throws.
  if (!FindField(name, f)) throw EVXObj(RecID(), TVXObjError::UnknownField, std::string(name));
  return *f;
}

bool TVXObj::FindField(std::string_view name, TVXObjField*& out) {
  out = Fields().Find(name);
  return out != nullptr;
}

TVXObjField* TVXObj::FindSourceField(std::string_view name) {
  TVXObjField* f = nullptr;
  // Looks for the field with "_Src_Ptr" appended to the name; null when there is none.
  FindField(std::string(name) + "_Src_Ptr", f);
  return f;
}

}  // namespace elx
