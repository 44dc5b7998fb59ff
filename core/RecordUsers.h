#pragma once
// Record users: application objects attached to one record each and kept in step with it. A
// user may own the file its record lives in (a root user) and may mirror its record's children
// with child users of a given class, so that a tree of application objects follows the record
// tree as records are added, loaded or deleted.
//
// Ownership: a child user belongs to its parent's list and lives exactly as long as its record
// is a child of the parent's record (SyncChildren creates and frees child users). A root user
// (no parent) belongs to whoever created it and owns its file root. Users are made by their
// class's constructor and then run Init (its steps call virtual operations): use Create,
// CreateForFile or a parent's child user class, which do both.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/EVXObj.h"
#include "core/VXFObj.h"
#include "core/VXObj.h"
#include "core/VXObjUsr.h"

namespace elx {

class TVXObjUsr;

// The class of child users a user creates: a factory that makes an uninitialised user for a
// child record (Init follows with the parent, the record and Tag), and the tag its records have
// (0: any).
struct TVXObjUsrClass {
  TRecID Tag = 0;
  std::function<std::unique_ptr<TVXObjUsr>(TVXObjUsr& parent, TVXObj& rec)> Make;

  explicit operator bool() const { return bool(Make); }
  // A class whose users are made by T's default constructor.
  template <class T>
  static TVXObjUsrClass Of(TRecID tag) {
    return {tag, [](TVXObjUsr&, TVXObj&) -> std::unique_ptr<TVXObjUsr> { return std::make_unique<T>(); }};
  }
};

class TVXObjUsr : public TVXObjBasicUsr {
 public:
  TVXObjUsr() = default;
  // Frees the child users and the owned root; never saves (the owner calls Save when the
  // operator agreed to). Never throws.
  ~TVXObjUsr() override;

  // ---- construction
  // A root user of the class T: Init without parent and record, loading its default file.
  template <class T, class... A>
  static std::unique_ptr<T> Create(TRecID tag, A&&... args) {
    auto u = std::make_unique<T>(std::forward<A>(args)...);
    u->Init(nullptr, nullptr, false, tag);
    return u;
  }
  // A child user of the class T under `parent`, which owns it.
  template <class T, class... A>
  static T& Create(TVXObjUsr& parent, TRecID tag, TVXObj* rec, A&&... args) {
    return static_cast<T&>(parent.AdoptChildUsr(std::make_unique<T>(std::forward<A>(args)...), rec, tag));
  }
  // A root user of the class T for a document file (see CreateForFile).
  template <class T, class... A>
  static std::unique_ptr<T> CreateFor(const std::string& fileName, A&&... args) {
    auto u = std::make_unique<T>(std::forward<A>(args)...);
    u->CreateForFile(fileName);
    return u;
  }

  // The common construction. With a parent the user must come through the parent's
  // AdoptChildUsr (Create and CreateChildUsr do), because the parent's list takes it over; called
  // directly with a parent it fails 8001.
  void Init(TVXObjUsr* parent, TVXObj* rec, bool skipLoading, TRecID tag);
  // Initialises a user made by the caller as a child of this user; from then on this user's
  // list owns it. A failed Init leaves nothing behind (the user is freed) and passes the failure on.
  TVXObjUsr& AdoptChildUsr(std::unique_ptr<TVXObjUsr> user, TVXObj* rec, TRecID tag, bool skipLoading = false);

  intptr_t Notify(int code, TVXSender* sender) override;

  // ---- virtual operations
  // A child user of the child user class for the record; null when the class makes none.
  // Fails 8005 without a child user class.
  virtual TVXObjUsr* CreateChildUsr(TVXObj& rec);
  // One child user per child record, in the records' order. Without a record there is nothing to
  // mirror and the child users stay as they are.
  virtual void SyncChildren();
  virtual void Refresh() { SyncChildren(); }
  virtual void BeforeRefresh() {}
  // The tag of the records of the concrete class (0: records of any tag).
  virtual TRecID ClassRecID() const = 0;
  virtual TRecID RecID() const { return ClassRecID(); }
  // Sets the default folders of the file-name fields of the records (application objects).
  virtual void UpdateFieldDirs() {}
  virtual void AfterInit() {}
  virtual void BeforeInit() {}
  virtual void AfterFileCreate() {}
  // The record browser grid active on the record (7324 / 7325; the grid is the sender).
  virtual void GridActivated(TVXSender* grid) { FGrid = grid; }
  virtual void GridDeactivated(TVXSender* grid) { FGrid = nullptr; }
  // Called on the user of the record's current child when the record browser has added that
  // child (the record's 7334 reaches its user, which passes it on).
  void ChildAdded() override {}
  virtual void ChildUsrDestroyed(TVXObjUsr& child) {}
  // 7319 from the record or the owned root.
  virtual void FileNameChanged() {}
  // 7320: a record browser grid was opened on the record.
  virtual void GridOpened(TVXSender* grid) {}
  // The record's display name, else the class name.
  virtual std::string GetName() const;
  // Answers 7341 (the second parameter of the notification is handed over): false answers -1.
  virtual bool AllowChange(TVXSender* value) { return true; }
  // Constructor of a root user for a document file: the file is loaded, or created after asking.
  // An empty name starts a new document.
  virtual void CreateForFile(const std::string& fileName);
  // Empties the record; a root user's file becomes "NONAME" with the tag's extension.
  virtual void New();
  // Loads the user's record from a file (empty name: the default name, see the source).
  virtual void LoadFromFile(const std::string& name);
  // Saves the owned root, or the record's file when there is none, under its file name.
  virtual void Save();
  virtual int Browse();
  virtual void ClearChildren();
  // "name.text" to the application log; errors are the same lines marked as errors ("ERR: ").
  virtual void Log(std::string_view text) const;
  virtual void LogError(std::string_view text) const;
  // Assigns the record from the given one, then Refresh.
  virtual void AssignFrom(const TVXObj& rec);
  // The record of the other user assigned to this one's.
  void Assign(const TVXObjUsr& other);
  // The class name shown when the user has no record.
  virtual std::string ClassName() const { return "TVXObjUsr"; }

  // ---- state
  TVXObjUsr* Parent() const { return FParent; }
  TRecID UsrRecID() const { return FRecID; }
  bool Mirror() const { return FMirror; }
  void SetMirror(bool on) { FMirror = on; }
  bool Adding() const { return FAdding; }
  bool Loading() const { return FLoading; }
  bool Destroying() const { return FDestroying; }
  TVXSender* Grid() const { return FGrid; }
  int InsertIndex() const { return FInsertIndex; }
  void SetInsertIndex(int i) { FInsertIndex = i; }
  const TVXObjUsrClass& ChildUsrClass() const { return FChildClass; }
  void SetChildUsrClass(TVXObjUsrClass c) { FChildClass = std::move(c); }

  // ---- child users
  bool FindChildUsr(const TVXObj* rec, TVXObjUsr*& out) const;
  int ChildUsrCount() const { return int(FChildUsrs.size()); }
  TVXObjUsr* ChildUsr(int i) const { return FChildUsrs.at(size_t(i)).get(); }
  int IndexOfChildUsr(const TVXObjUsr* child) const;
  // The child user whose record has the tag and, when a name is given, that name; created with a
  // new record when there is none.
  TVXObjUsr* GetOrAddChildUsr(TRecID tag, const std::string& name = {});
  // A child user for the record; without one a new record of the tag is added (named when a name
  // is given) first.
  TVXObjUsr* AddChildUsr(TVXObj* rec, TRecID tag, const std::string& name = {});
  // Frees a child user (nothing when it is not one).
  void FreeChildUsr(TVXObjUsr* child);
  // The first record user registered at the record's current child.
  TVXObjUsr* CurrentChildUsr() const;

  // ---- file
  TVXFObj* FileRoot() const { return FRoot.get(); }
  // Owns the root (registering as its user); a previously owned root is freed.
  void SetFileRoot(std::unique_ptr<TVXFObj> root);
  // The owned root's file name, else the record's.
  std::string FileName() const;
  void SetFileName(const std::string& name);
  // The file open dialog (title: the record type's caption, filter: its open filter, folder: its
  // default folder or the current file's), then LoadFromFile; false when cancelled or when the
  // application has no dialogs.
  bool OpenWithDialog();
  // The default file of a root user: tag text, "." and the first three characters ("VXD.VXD"),
  // relative to the current directory.
  static std::string DefaultFileName(TRecID tag);

  // Someone other than this user destroyed its owned root: the user has detached and let go of
  // the root, and this hook is called so that whoever owns the user frees it (it may do so right
  // away; nothing of the user is touched after the call). Without a hook the user stays, empty.
  std::function<void(TVXObjUsr&)> OnFileRootDestroyed;

 protected:
  using TVXObjBasicUsr::ChildUsrDestroyed;
  // The 7303 handler: re-synchronises when the child counts differ or several changes were
  // released at once, unless mirroring is off or the user is adding a record itself.
  void VXObjChanged() override;
  // Whether SyncChildren frees this child user (its record is no longer a child of the record).
  virtual bool ChildUsrStale(const TVXObjUsr& child) const;
  // The type of the user's records (null when unknown).
  const TVXObjDesc* RecordType() const;

 private:
  void OwnedRootDestroyed();

  TVXObjUsr* FParent = nullptr;
  std::unique_ptr<TVXFObj> FRoot;
  std::vector<std::unique_ptr<TVXObjUsr>> FChildUsrs;
  // Set by AdoptChildUsr until Init hands the user to its parent's list.
  std::unique_ptr<TVXObjUsr> FHandOver;
  TRecID FRecID = 0;
  bool FMirror = false;
  bool FAdding = false;
  bool FLoading = false;
  bool FDestroying = false;
  TVXSender* FGrid = nullptr;
  int FInsertIndex = -1;
  TVXObjUsrClass FChildClass;
};

}  // namespace elx
