/*
 * Implements record users: objects bound to one record that keep a list of child users in step
 * with the record's children, and that can own the file root their record lives in. Init is the
 * common construction path. A child user reaches its parent through AdoptChildUsr, which parks it
 * in FHandOver until Init moves it into the parent's FChildUsrs at FInsertIndex. Notify routes
 * record and root notices. VXObjChanged calls SyncChildren, which creates missing child users,
 * frees stale ones and sorts the rest into record order. FAdding and FDestroying, set through
 * TSwitch, stop VXObjChanged from re-syncing while the user adds a record itself or is being torn
 * down.
 */
#include "core/RecordUsers.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "core/DocumentOps.h"
#include "core/DocumentWindows.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXObjFields.h"
#include "core/VXRegistry.h"

namespace elx {

namespace {

// Sets a switch for the lifetime of the object and restores what it was.
class TSwitch {
 public:
  // The old value is kept and restored, so nested switches on one flag unwind correctly, and an
  // exception also restores the flag.
  explicit TSwitch(bool& flag) : FFlag(flag), FWas(flag) { FFlag = true; }
  ~TSwitch() { FFlag = FWas; }
  TSwitch(const TSwitch&) = delete;
  TSwitch& operator=(const TSwitch&) = delete;

 private:
  bool& FFlag;
  bool FWas;
};

bool FileExists(const std::string& name) {
  std::error_code ec;
  // The error_code overload reports a missing folder or a denied access as "not a file" instead of
  // throwing; an empty name is rejected before the filesystem is asked.
  return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

// The file itself, else a file of the same name in another letter case in the same folder, else
// empty.
std::string FindFileAnyCase(const std::string& name) {
  if (FileExists(name)) return name;
  namespace fs = std::filesystem;
  const fs::path p(name);
  // The comparison ignores letter case by upper-casing both sides, so "vxd.vxd" on disk matches a
  // wanted "VXD.VXD".
  const std::string wanted = UpperCase(p.filename().string());
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  std::error_code ec;
  // The scan stops at the first directory error and then returns empty.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (UpperCase(it->path().filename().string()) != wanted) continue;
    std::error_code ec2;
    // Directories with a matching name are skipped. A name given without a folder comes back
    // without one, in the same form as the input.
    if (it->is_regular_file(ec2)) return p.has_parent_path() ? it->path().string() : it->path().filename().string();
  }
  return {};
}

std::string BaseName(const std::string& name) {
  // Both separator kinds count: "a\\b/c.x" gives "c.x".
  size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string DirectoryOf(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  // The trailing separator is kept ("a/b/c.x" gives "a/b/"); a bare name gives empty.
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

}  // namespace

// ---------------------------------------------------------------- construction

std::string TVXObjUsr::DefaultFileName(TRecID tag) {
  const std::string text = RecIDToStr(tag);
  // Tag text "VXD" gives "VXD.VXD"; a longer text such as "ABCD" gives "ABCD.ABC".
  return text + "." + text.substr(0, 3);
}

void TVXObjUsr::Init(TVXObjUsr* parent, TVXObj* rec, bool skipLoading, TRecID tag) {
  // A parent without FHandOver means the user did not come through AdoptChildUsr, so the parent's
  // list could not take it over.
  if (parent && !FHandOver)
    throw EVXObjUsr(TVXObjUsrError::InconsistentInit, "Init: a child user is created through its parent");
  FParent = parent;
  TVXObj* locked = parent ? parent->VXObj() : nullptr;
  // The parent's record stays locked for the whole of Init and is unlocked on every path: the
  // catch below unlocks, ignores unlock errors and rethrows.
  if (locked) locked->UpdateLock();
  try {
    BeforeInit();
    FRecID = tag;
    FMirror = true;
    if (parent) {
      if (!rec && tag != 0 && parent->VXObj()) {
        // FAdding on the parent makes its VXObjChanged ignore this Add, so it does not create a
        // second user for the new record.
        TSwitch adding(parent->FAdding);
        rec = parent->VXObj()->Add(tag);
      }
      SetVXObj(rec);
      if (rec && tag != 0 && rec->RecID() != tag)
        throw EVXObjUsr(TVXObjUsrError::InconsistentInit, "AObj.RecID <> ARecID)");
      // A tag of 0 (any) becomes the record's actual tag here.
      if (rec) FRecID = rec->RecID();
    } else {
      if (rec) throw EVXObjUsr(TVXObjUsrError::InconsistentInit, "(AObj <> nil) and (AOwner = nil)");
      // A root user with tag 0 gets neither a root nor a record.
      if (tag != 0) {
        SetFileRoot(std::make_unique<TVXFObj>());
        TVXFObj& root = *FRoot;
        if (!skipLoading) {
          const std::string def = DefaultFileName(tag);
          const std::string found = FindFileAnyCase(def);
          root.SetFileName(found.empty() ? def : found);
          if (!found.empty()) {
            try {
              // Load errors are only logged: the root keeps the file name, is still marked as the
              // default file, and the record below is then found or added empty.
              root.LoadFromFile(found);
            } catch (const std::exception& e) {
              Log("Init: " + std::string(e.what()));
            }
            root.SetState(osDefaultFile, true);
          }
        }
        // FindOrAddChild makes sure the record exists even when loading was skipped or no file was
        // found.
        SetVXObj(root.FindOrAddChild(tag));
      }
    }
    if (parent) {
      auto& list = parent->FChildUsrs;
      size_t at = list.size();
      // FInsertIndex is used once and reset. It is clamped to the list size, and -1 appends.
      if (parent->FInsertIndex >= 0) {
        at = std::min(size_t(parent->FInsertIndex), list.size());
        parent->FInsertIndex = -1;
      }
      // From here the parent's list owns the user. AdoptChildUsr's catch tells the two failure
      // cases apart by whether FHandOver is now empty.
      list.insert(list.begin() + std::ptrdiff_t(at), std::move(FHandOver));
    }
    if (!skipLoading) Refresh();
  } catch (...) {
    if (locked) {
      try {
        locked->UpdateUnlock();
      } catch (...) {
      }
    }
    throw;
  }
  if (locked) locked->UpdateUnlock();
  // AfterInit runs only after the lock has been released.
  AfterInit();
}

TVXObjUsr& TVXObjUsr::AdoptChildUsr(std::unique_ptr<TVXObjUsr> user, TVXObj* rec, TRecID tag, bool skipLoading) {
  TVXObjUsr* raw = user.get();
  // Until Init hands it over, the user owns itself through FHandOver.
  raw->FHandOver = std::move(user);
  try {
    raw->Init(this, rec, skipLoading, tag);
  } catch (...) {
    if (raw->FHandOver) {
      // It never reached the list: freed here, like a constructor that failed.
      std::unique_ptr<TVXObjUsr> failed = std::move(raw->FHandOver);
      failed.reset();
    } else {
      FreeChildUsr(raw);
    }
    throw;
  }
  return *raw;
}

void TVXObjUsr::CreateForFile(const std::string& fileName) {
  // skipLoading keeps Init from reading the default file; the file to read is chosen below.
  Init(nullptr, nullptr, true, RecID());
  if (fileName.empty()) {
    New();
  } else {
    std::string existing = fileName;
    const std::string def = DefaultFileName(RecID());
    // Base names are compared ignoring case. Only the default file is searched in another letter
    // case and created without asking.
    const bool isDefault = UpperCase(BaseName(fileName)) == UpperCase(def);
    if (!FileExists(existing) && isDefault) existing = FindFileAnyCase(fileName);
    if (FileExists(existing)) {
      try {
        LoadFromFile(existing);
      } catch (const std::exception&) {
        const std::string q = std::string(Tr("File")) + " " + existing + " " + std::string(Tr("corrupted. Ignore?"));
        // Answering No passes the load error on.
        if (Ask(TPromptKind::Confirmation, q, TPromptButtons::YesNo) != prYes) throw;
        // The document stands for that file from now on: saving it replaces the damaged one.
        SetFileName(existing);
        BeforeRefresh();
      }
    } else {
      // A missing file that is not the default one is created only after the operator answers Yes;
      // No fails with FileNotCreated.
      if (!isDefault) {
        const std::string q = std::string(Tr("File")) + " " + fileName + " " + std::string(Tr("not found. Create?"));
        if (Ask(TPromptKind::Confirmation, q, TPromptButtons::YesNo) != prYes)
          throw EVXObjUsr(TVXObjUsrError::FileNotCreated, fileName);
      }
      SetFileName(fileName);
      Refresh();
      // The file the operator agreed to (or the missing default file) is made now.
      Save();
    }
  }
  // Reached only when nothing above threw.
  AfterFileCreate();
}

// Destruction: tell the parent, detach from the record, free the child users and the owned root.
// Nothing is saved here: whoever owns a root user saves it (Save) when the operator agreed to.
// The parent's list has already let go of a child user that is being freed.
TVXObjUsr::~TVXObjUsr() {
  // Set first, so that Notify ignores the owned root's destroyed notice, VXObjChanged returns
  // early, and child users being freed below skip ChildUsrDestroyed on this parent.
  FDestroying = true;
  // Lines logged on the way out still carry the record's name.
  std::string name;
  try {
    // Read before SetVXObj(nullptr); after that the name would fall back to the class name.
    name = GetName();
  } catch (...) {
  }
  auto logError = [&name](const std::string& text) noexcept {
    try {
      LogLine("ERR: " + name + "." + text);
    } catch (...) {
    }
  };
  // Every error is caught here and below, so the destructor never throws.
  try {
    if (FParent && !FParent->FDestroying) FParent->ChildUsrDestroyed(*this);
  } catch (const std::exception& e) {
    logError(std::string("Destroy: ") + e.what());
  } catch (...) {
  }
  try {
    SetVXObj(nullptr);
  } catch (const std::exception& e) {
    logError(std::string("Destroy: ") + e.what());
  }
  if (FParent) {
    // Only when destroyed outside its parent's list (which never happens through the list).
    auto& list = FParent->FChildUsrs;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].get() == this) {
        // release before erase, so that the unique_ptr does not delete the object already being
        // destroyed.
        list[i].release();
        list.erase(list.begin() + std::ptrdiff_t(i));
        break;
      }
  }
  while (!FChildUsrs.empty()) {
    // Each child is taken out of the list before it is freed, so its destructor's search of this
    // list finds nothing.
    std::unique_ptr<TVXObjUsr> c = std::move(FChildUsrs.back());
    FChildUsrs.pop_back();
    c.reset();
  }
  if (FRoot) {
    try {
      FRoot->UserUnregister(this);
    } catch (...) {
    }
    FRoot.reset();
  }
}

void TVXObjUsr::OwnedRootDestroyed() {
  // The root is going away under someone else's hand: let go of it without freeing it.
  try {
    SetVXObj(nullptr);
  } catch (const std::exception& e) {
    LogError(std::string("OwnedRootDestroyed: ") + e.what());
  }
  // release, not reset: the root is already being destroyed elsewhere, and freeing it here would
  // free it twice.
  TVXFObj* root = FRoot.release();
  try {
    root->UserUnregister(this);
  } catch (...) {
  }
  // The child users' records go with the root.
  while (!FChildUsrs.empty()) FreeChildUsr(FChildUsrs.back().get());
  if (OnFileRootDestroyed) {
    // The hook is copied first because the call may free this user together with its member.
    auto hook = OnFileRootDestroyed;
    hook(*this);  // may free this user: nothing of it is touched afterwards
  } else {
    Log("OwnedRootDestroyed");
  }
}

// ---------------------------------------------------------------- notifications

intptr_t TVXObjUsr::Notify(int code, TVXSender* sender) {
  TVXObj* rec = VXObj();
  // Notices from the owned root, unless the root is also the record, are handled only here and
  // answered 0, without reaching the base class.
  if (FRoot && sender == FRoot.get() && sender != rec) {
    if (code == vxnDestroyed) {
      if (!FDestroying) OwnedRootDestroyed();
    } else if (code == vxnFileNameChanged) {
      FileNameChanged();
    }
    return 0;
  }
  switch (code) {
    // -1 refuses the change.
    case vxnAllowChange: return AllowChange(sender) ? 0 : -1;
    case vxnGridCreated: GridOpened(sender); return 0;
    case vxnBrowserActivated: GridActivated(sender); return 0;
    case vxnBrowserDeactivated: GridDeactivated(sender); return 0;
    default: break;
  }
  if (rec && sender == rec) {
    if (code == vxnFileNameChanged) {
      FileNameChanged();
      return 0;
    }
    if (code == vxnAdded) {
      if (TVXObjUsr* c = CurrentChildUsr()) c->ChildAdded();
      return 0;
    }
  }
  // Every other notice goes to the base class.
  return TVXObjBasicUsr::Notify(code, sender);
}

void TVXObjUsr::VXObjChanged() {
  TVXObj* rec = VXObj();
  if (!FMirror || !rec || FAdding || FDestroying) return;
  // Example: 3 child users against 4 children triggers a sync. So does an equal count with more
  // than one released change, such as one child deleted and one added.
  if (ChildUsrCount() != rec->Count() || rec->ReleasedChanges() > 1) SyncChildren();
}

// ---------------------------------------------------------------- child users

TVXObjUsr* TVXObjUsr::CreateChildUsr(TVXObj& rec) {
  if (!FChildClass) throw EVXObjUsr(TVXObjUsrError::NoChildUsrClass, GetName() + ".CreateChildUsr: no child user class");
  std::unique_ptr<TVXObjUsr> u = FChildClass.Make(*this, rec);
  // A factory that makes no user leaves the record without one, so every later SyncChildren calls
  // CreateChildUsr for it again.
  if (!u) return nullptr;
  return &AdoptChildUsr(std::move(u), &rec, FChildClass.Tag);
}

bool TVXObjUsr::ChildUsrStale(const TVXObjUsr& child) const {
  const TVXObj* r = child.VXObj();
  // A user is stale when it has lost its record or its record now belongs to another owner.
  return !r || r->Owner() != VXObj();
}

void TVXObjUsr::SyncChildren() {
  TVXObj* rec = VXObj();
  if (!rec) return;
  for (int i = 0; i < rec->Count(); ++i) {
    TVXObj* c = rec->Child(i);
    TVXObjUsr* u = nullptr;
    if (FindChildUsr(c, u)) continue;
    // The new user is inserted at its record's position; FInsertIndex is reset on both paths.
    FInsertIndex = i;
    try {
      CreateChildUsr(*c);
    } catch (...) {
      FInsertIndex = -1;
      throw;
    }
    FInsertIndex = -1;
  }
  for (size_t i = 0; i < FChildUsrs.size();) {
    TVXObjUsr* u = FChildUsrs[i].get();
    // The index advances only past kept users, because freeing shifts the list.
    if (ChildUsrStale(*u))
      FreeChildUsr(u);
    else
      ++i;
  }
  // Insert positions count users that were freed afterwards: put the survivors in record order.
  // Users kept without a record of the list go last.
  auto position = [rec](const TVXObjUsr& u) {
    const int i = u.VXObj() ? rec->IndexOf(u.VXObj()) : -1;
    return i < 0 ? std::numeric_limits<int>::max() : i;
  };
  // Example: with records A, B, C and users [B, A], the result is [A, B]; stable_sort keeps ties
  // in their old order.
  std::stable_sort(FChildUsrs.begin(), FChildUsrs.end(),
                   [&position](const auto& a, const auto& b) { return position(*a) < position(*b); });
}

bool TVXObjUsr::FindChildUsr(const TVXObj* rec, TVXObjUsr*& out) const {
  out = nullptr;
  if (!rec) return false;
  for (const auto& u : FChildUsrs)
    if (u->VXObj() == rec) {
      out = u.get();
      return true;
    }
  return false;
}

int TVXObjUsr::IndexOfChildUsr(const TVXObjUsr* child) const {
  for (size_t i = 0; i < FChildUsrs.size(); ++i)
    if (FChildUsrs[i].get() == child) return int(i);
  return -1;
}

TVXObjUsr* TVXObjUsr::GetOrAddChildUsr(TRecID tag, const std::string& name) {
  for (const auto& u : FChildUsrs) {
    TVXObj* r = u->VXObj();
    // The first user in list order whose record matches wins; an empty name matches any name.
    if (r && r->RecID() == tag && (name.empty() || r->GetName() == name)) return u.get();
  }
  return AddChildUsr(nullptr, tag, name);
}

TVXObjUsr* TVXObjUsr::AddChildUsr(TVXObj* rec, TRecID tag, const std::string& name) {
  if (!rec) {
    TVXObj* own = VXObj();
    if (!own) throw EVXObjUsr(TVXObjUsrError::InconsistentInit, GetName() + ".AddChildUsr: no record to add to");
    // Without FAdding, the record's change notice would sync and create a user before
    // CreateChildUsr below, giving two users.
    TSwitch adding(FAdding);
    rec = own->Add(tag);
    if (!name.empty()) rec->SetName(name);
  }
  // Places the user at its record's index in the list.
  if (VXObj()) FInsertIndex = VXObj()->IndexOf(rec);
  try {
    TVXObjUsr* u = CreateChildUsr(*rec);
    FInsertIndex = -1;
    return u;
  } catch (...) {
    FInsertIndex = -1;
    throw;
  }
}

void TVXObjUsr::FreeChildUsr(TVXObjUsr* child) {
  const int i = IndexOfChildUsr(child);
  if (i < 0) return;
  // The user is taken out of the list before it is destroyed, as the destructor expects.
  std::unique_ptr<TVXObjUsr> gone = std::move(FChildUsrs[size_t(i)]);
  FChildUsrs.erase(FChildUsrs.begin() + i);
  gone.reset();
}

TVXObjUsr* TVXObjUsr::CurrentChildUsr() const {
  TVXObj* rec = VXObj();
  TVXObj* cur = rec ? rec->Current() : nullptr;
  if (!cur) return nullptr;
  for (int i = 0; i < cur->UserCount(); ++i)
    if (auto* u = dynamic_cast<TVXObjUsr*>(cur->User(i))) return u;
  return nullptr;
}

// ---------------------------------------------------------------- file

void TVXObjUsr::SetFileRoot(std::unique_ptr<TVXFObj> root) {
  // The old root is unregistered first, the new one registered, and the old root freed last.
  std::unique_ptr<TVXFObj> old;
  if (FRoot) {
    FRoot->UserUnregister(this);
    old = std::move(FRoot);
  }
  FRoot = std::move(root);
  if (FRoot) FRoot->UserRegister(this);
  old.reset();
}

std::string TVXObjUsr::FileName() const {
  if (FRoot) return FRoot->FileName();
  if (VXObj()) return VXObj()->FileName();
  return {};
}

void TVXObjUsr::SetFileName(const std::string& name) {
  if (FRoot)
    FRoot->SetFileName(name);
  else if (VXObj())
    VXObj()->SetFileName(name);
}

const TVXObjDesc* TVXObjUsr::RecordType() const {
  if (VXObj()) return &VXObj()->Desc();
  if (FRecID == 0) return nullptr;
  const TVXRecDesc* rd = FindRecDesc(FRecID);
  return rd ? &ObjDescOf(*rd) : nullptr;
}

bool TVXObjUsr::OpenWithDialog() {
  IDocumentWindows* w = Services().Windows;
  const TVXObjDesc* type = RecordType();
  if (!w || !type) return false;
  TFileDialogParams p;
  p.Title = type->Caption();
  p.Filter = type->OpenFilter();
  p.InitialDir = !type->DefDir().empty() ? type->DefDir() : DirectoryOf(FileName());
  std::string name = FileName();
  if (!w->OpenFileDialog(p, name)) return false;
  LoadFromFile(name);
  return true;
}

void TVXObjUsr::New() {
  if (VXObj()) VXObj()->Clear();
  // For example "NONAME" followed by the tag's extension.
  if (FRoot) FRoot->SetFileName("NONAME" + RecIDToExt(FRecID));
  BeforeRefresh();
  Refresh();
}

void TVXObjUsr::LoadFromFile(const std::string& name) {
  TSwitch loading(FLoading);
  std::string fn = name;
  if (fn.empty()) {
    const TVXObjDesc* type = RecordType();
    // An empty name is rebuilt from the current file name, the type's default folder and its
    // extension.
    fn = type ? FullFileName(FileName(), type->DefDir(), type->Extension()) : FileName();
  }
  auto temp = std::make_unique<TVXFObj>();
  // Reading into a separate root means a failed load throws before the user's record is touched.
  temp->LoadFromFile(fn);
  const TRecID tag = FRecID ? FRecID : (VXObj() ? VXObj()->RecID() : 0);
  TVXObj* loaded = temp->FindOrAddChild(tag);
  // A user without parent and without root takes the loaded root as its own.
  const bool adopt = !FParent && !FRoot;
  BeforeRefresh();
  if (VXObj()) {
    // FAdding stops VXObjChanged from syncing during Assign; Refresh below syncs once.
    TSwitch adding(FAdding);
    VXObj()->Assign(*loaded);
  } else if (adopt) {
    SetFileRoot(std::move(temp));
    SetVXObj(loaded);
  }
  Refresh();
  if (VXObj()) VXObj()->SetModified(false);
  // For a child user the temporary root is freed on return.
  if (FParent) return;  // the temporary root goes
  if (FRoot && temp) {
    // A root user keeps its own root and takes only the new file name; the loaded copy is freed.
    FRoot->SetFileName(fn);
  } else if (temp) {
    // A user with a record but no root and no parent takes the loaded root as its own.
    SetFileRoot(std::move(temp));
  }
}

void TVXObjUsr::Save() {
  if (FRoot)
    FRoot->SaveToFile();
  else if (VXObj())
    VXObj()->SaveToFile(FileName());
}

// mrNone when there is no record to browse.
int TVXObjUsr::Browse() { return VXObj() ? elx::Browse(*VXObj()) : mrNone; }

void TVXObjUsr::ClearChildren() {
  if (VXObj()) VXObj()->Clear();
}

// ---------------------------------------------------------------- misc

std::string TVXObjUsr::GetName() const { return VXObj() ? VXObj()->GetDisplayName() : ClassName(); }

void TVXObjUsr::Log(std::string_view text) const { LogLine(GetName() + "." + std::string(text)); }

void TVXObjUsr::LogError(std::string_view text) const { LogLine("ERR: " + GetName() + "." + std::string(text)); }

void TVXObjUsr::AssignFrom(const TVXObj& rec) {
  if (VXObj()) VXObj()->Assign(rec);
  // Refresh runs even when there is no record to assign to.
  Refresh();
}

void TVXObjUsr::Assign(const TVXObjUsr& other) {
  if (other.VXObj()) AssignFrom(*other.VXObj());
}

}  // namespace elx
