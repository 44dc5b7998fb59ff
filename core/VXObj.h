#pragma once
// The record node: header, typed fields, data stream or children, users.
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/EVXObj.h"
#include "core/Notify.h"
#include "core/VXObjDesc.h"
#include "core/VXObjUsr.h"
#include "core/VXRecDesc.h"
#include "core/VXStream.h"

namespace elx {

class TVXObjFields;
class TVXObjField;
class TVXFObj;

// Object state bits (not stored).
enum : int {
  osModified = 1,
  osReadOnly = 2,
  osNew = 4,
  osInsertAtCurrent = 8,
  osDefaultFile = 16,
  osInGrid = 32,
  osInEditForm = 64,
};

// Record kinds derived from the flags.
enum : int { rkLeaf = 0, rkData = 1, rkContainer = 2 };

// Header offsets.
enum : int {
  hoRecID = 0, hoRecSize = 4, hoFlags = 8, hoCreateTime = 12, hoChangeTime = 20,
  hoDataLen = 28, hoRecLen = 32, hoOptions = 36, HeaderSize = 40,
};

// Save options.
enum : int { soText = 1, soSelectedOnly = 2 };

class TVXObj : public TVXSender {
 public:
  // A record of the given type, not yet attached to an owner.
  explicit TVXObj(const TVXRecDesc& type);
  ~TVXObj() override;
  TVXObj(const TVXObj&) = delete;
  TVXObj& operator=(const TVXObj&) = delete;

  // ---- virtual operations of record types
  virtual int GetRecSize() const { return FDesc.RecSize(); }
  virtual const TVXRecDesc* GetVXRecDesc() const { return FDesc.Static(); }
  virtual std::unique_ptr<TVXObj> CreateObj(TRecID tag);
  virtual std::string GetDisplayName() const;
  virtual std::string GetSortName() const { return {}; }
  virtual double GetSortValue() const { return 0.0; }
  virtual const TVXRecDesc* GetVXRecDescOf(TRecID tag) const;
  virtual bool ValidateEdit() { return true; }
  // Called after every store into a field through the setters, also when the value did not
  // change (a device property record announces each request).
  virtual void FieldStored(const TVXObjFldDesc&) {}
  // New record of the same tag under the same owner, assigned from this one.
  virtual TVXObj* CreateCopy();

  // ---- identity
  TRecID RecID() const { return GetU32(hoRecID); }
  std::string TagText() const { return RecIDToStr(RecID()); }
  std::string ClassName() const { return FDesc.ClassName(); }
  const TVXObjDesc& Desc() const { return FDesc; }
  TVXObj* Owner() const { return FOwner; }
  TVXObj* GetTopOwner();  // nearest VXF, the record itself included; fails 4010
  TVXFObj* Root();        // the VXF at the top of the tree, or null
  std::string GetName() const;
  void SetName(const std::string& name);
  std::string GetPath() const;
  // Base property Name (not stored in the binary form) and Tag.
  const std::string& ComponentName() const { return FName; }
  void SetComponentName(const std::string& n) { FName = n; }
  int32_t ComponentTag() const { return FTag; }
  void SetComponentTag(int32_t t) { FTag = t; }
  // A stable handle of this live record (for fields holding record references). The handle
  // table is process-wide: only the user-interface thread may touch it (checked in debug builds).
  int32_t Handle();
  static TVXObj* FromHandle(int32_t handle);

  // ---- header
  uint32_t Flags() const { return GetU32(hoFlags); }
  void SetFlags(uint32_t f);
  bool HasFlags(uint32_t mask) const;
  void SetFlag(uint32_t mask, bool on);
  int32_t Options() const { return int32_t(GetU32(hoOptions)); }
  void SetOptions(int32_t v);
  double CreateTime() const { return GetF64(hoCreateTime); }
  void SetCreateTime(double v);
  double ChangeTime() const { return GetF64(hoChangeTime); }
  void SetChangeTime(double v);
  int32_t RecSize() const { return int32_t(GetU32(hoRecSize)); }
  void SetRecSize(int32_t n);
  int32_t DataLen() const { return int32_t(GetU32(hoDataLen)); }
  void SetDataLen(int64_t n);
  int32_t GetRecLen();
  void InvalidateRecLen() { PutU32(hoRecLen, 0); }
  void ComputeRecLen(bool recursive);
  int Kind() const;
  int State() const { return FState; }
  bool HasState(int bit) const { return (FState & bit) != 0; }
  void SetState(int bit, bool on);

  // ---- children
  int Count() const { return int(FChildren.size()); }
  TVXObj* Child(int i) const { return FChildren.at(size_t(i)).get(); }
  int IndexOf(const TVXObj* child) const;
  TVXObj* Add(TRecID tag);
  TVXObj* Add(std::string_view tag) { return Add(StrToRecID(tag)); }
  // Inserts a record made by the caller (its class chosen at compile time).
  template <class T>
  T* AddNew() {
    auto p = std::make_unique<T>();
    T* raw = p.get();
    Insert(std::move(p));
    return raw;
  }
  TVXObj* Insert(std::unique_ptr<TVXObj> child);
  // Creates a record of the tag through the registry of the nearest root.
  std::unique_ptr<TVXObj> AddObj(TRecID tag);
  bool AllowsChild(TRecID tag) const { return FDesc.AllowsChild(tag); }
  TVXObj* FindChild(TRecID tag, const std::string& name = {});
  TVXObj* FindOrAddChild(TRecID tag, const std::string& name = {});
  bool FindDescendant(TRecID tag, int flags, TVXObj*& rec, const std::string& name = {});
  bool FindObj(std::string_view path, int flags, TVXObj*& out);
  TVXObj* FindObj(std::string_view path) { TVXObj* r = nullptr; return FindObj(path, 0, r) ? r : nullptr; }
  void Clear();
  // Deletes one child (after asking its users); false when it may not be deleted.
  void DeleteChild(int i);
  int DeleteChildren(TRecID tag, uint32_t mask);
  bool CanDelete();
  // Takes a child out of the list without destroying it.
  std::unique_ptr<TVXObj> Extract(int i);
  void Sort();
  void SetCompare(TVXCompareFn f);
  void SetSortColumn(int i);
  void SetSortField(int i);
  int SortColumn() const { return FSortColumn; }
  int CurrentIndex() const { return FCurrent; }
  TVXObj* Current() const { return FCurrent >= 0 && FCurrent < Count() ? Child(FCurrent) : nullptr; }
  void SetCurrent(TVXObj* child);
  int CountWithFlags(uint32_t mask) const;
  bool NextWithFlags(uint32_t mask, int& index) const;
  void Select(int index, int mode);
  // Assigns the next free number to the auto-numbered field (state bit 4).
  void SetAutoNumber();
  // The default order: by sort value or by sort name (ordinal).
  static int CompareBySortName(const TVXObj& a, const TVXObj& b);
  static int CompareBySortValue(const TVXObj& a, const TVXObj& b);
  static int ChildCompareField(const TVXObj& a, const TVXObj& b);

  // ---- fields
  TVXObjFields& Fields();
  int FieldCount();
  TVXObjField& FieldByName(std::string_view name);
  bool FindField(std::string_view name, TVXObjField*& out);
  TVXObjField* FindSourceField(std::string_view name);
  void GetValuesList(int fieldIndex, std::vector<std::string>& list);

  // Typed access by field descriptor (no conversions, no checks beyond the type).
  int64_t GetOrd(const TVXObjFldDesc& f) const;
  void SetOrd(const TVXObjFldDesc& f, int64_t v);
  double GetFloatValue(const TVXObjFldDesc& f) const;
  void SetFloatValue(const TVXObjFldDesc& f, double v);
  std::string GetStr(const TVXObjFldDesc& f) const;
  void SetStr(const TVXObjFldDesc& f, std::string_view v);
  // Raw text of a stored field (the text form), and setting it from such a text.
  std::string GetFieldText(const TVXObjFldDesc& f) const;
  void SetFieldText(const TVXObjFldDesc& f, std::string_view text);
  // Convenience by name (fails 4019 for an unknown field).
  std::string GetFieldText(std::string_view name) const { return GetFieldText(FDesc.FieldByName(name)); }
  void SetFieldText(std::string_view name, std::string_view text) { SetFieldText(FDesc.FieldByName(name), text); }

  // Binary field encoding from field index `first`; returns bytes.
  size_t WriteFields(int first, TVXStream& out) const;

  // ---- data stream
  TVXStream& DataStream();
  void SetDataStream(std::unique_ptr<TVXStream> s);
  bool HasDataStream() const { return FData != nullptr; }

  // ---- changes
  void UpdateLock();
  void UpdateUnlock();
  bool IsLocked() const { return FLockCount > 0; }
  // While the 7303 that ends an update lock is being delivered: how many changes were counted
  // under the lock (0 at any other time, and for a change announced without a lock).
  int ReleasedChanges() const { return FReleasedChanges; }
  void Changed();
  void SelectionChanged();
  bool Modified();
  void SetModified(bool on);
  bool ReadOnly() const { return HasState(osReadOnly); }
  void SetReadOnly(bool on) { SetState(osReadOnly, on); }

  // ---- users
  void UserRegister(TVXObjBasicUsr* u);
  void UserUnregister(TVXObjBasicUsr* u);
  intptr_t UsersNotify(int code, TVXSender* sender);
  int UserCount() const { return int(FUsers.size()); }
  // The registered users in registration order (an entry may be null).
  TVXObjBasicUsr* User(int i) const { return FUsers.at(size_t(i)); }

  // ---- copy
  void Assign(const TVXObj& source);

  // ---- files
  const std::string& FileName() const;
  void SetFileName(const std::string& name);
  void SaveToFile(const std::string& name = {});
  void LoadFromFile(const std::string& name = {});
  void SaveToStream(TVXStream& out, int options);
  // Reads one record (head and rest) as a child of this record (or into this root); false at
  // the end of the data.
  bool LoadObjFromStream(TVXByteReader& in);
  // Replaces the children by the records of a whole file image (binary or text form).
  void LoadFromBytes(std::span<const uint8_t> bytes, bool text);
  // The XML listing of the tree (write-only); empty name: the file name with extension ".xml".
  void SaveToXml(const std::string& name = {});
  void WriteXml(TVXStream& out);

  void Log(std::string_view text) const;

  // Raw header and field bytes.
  const std::vector<uint8_t>& Buffer() const { return FBuf; }

 protected:
  friend class TVXObjIO;  // the record file forms (core/RecordIO.h)

 private:
  void AttachTo(TVXObj* owner);
  void CheckHeader() const;
  uint32_t GetU32(int off) const { uint32_t v; std::memcpy(&v, FBuf.data() + off, 4); return v; }
  void PutU32(int off, uint32_t v) { std::memcpy(FBuf.data() + off, &v, 4); }
  double GetF64(int off) const { double v; std::memcpy(&v, FBuf.data() + off, 8); return v; }
  void PutF64(int off, double v) { std::memcpy(FBuf.data() + off, &v, 8); }
  void DestroyChild(std::unique_ptr<TVXObj> child);
  void FieldsChanged();
  bool MatchesElement(std::string_view tagPart, std::string_view keyPart, std::string_view name) const;
  int64_t ComputeDataLen();
  void ClearModifiedTree();

  const TVXObjDesc& FDesc;
  TVXObj* FOwner = nullptr;
  std::vector<std::unique_ptr<TVXObj>> FChildren;
  std::vector<uint8_t> FBuf;
  std::vector<std::string> FTexts;
  std::unique_ptr<TVXStream> FData;
  std::string FName;
  int32_t FTag = 0;
  int32_t FHandle = 0;
  int FState = 0;
  std::vector<TVXObjBasicUsr*> FUsers;
  int FLockCount = 0;
  int FPendingChanges = 0;
  int FPendingSelection = 0;
  int FReleasedChanges = 0;
  int FDispatching = 0;
  int FCurrent = -1;
  int FSortColumn = -1;
  int FSortField = -1;
  TVXCompareFn FCompare = nullptr;
  bool FDestroying = false;
  std::unique_ptr<TVXObjFields> FFields;

 protected:
  std::string FFileName;  // meaningful on roots
};

}  // namespace elx

namespace elx {

// A typed handle on one stored field of a record type, checked against its table at compile
// time (see FieldOf).
template <class T>
struct TFieldRef {
  int Index;
};

template <class T>
constexpr bool FieldTypeMatches(TVXFieldType t) {
  if constexpr (std::is_same_v<T, bool>) return t == TVXFieldType::Boolean;
  else if constexpr (std::is_enum_v<T>) return t == TVXFieldType::Enum;
  else if constexpr (std::is_same_v<T, float>) return t == TVXFieldType::Single;
  else if constexpr (std::is_same_v<T, double>)
    return t == TVXFieldType::Double || t == TVXFieldType::DateTime;
  else if constexpr (std::is_same_v<T, std::string>)
    return t == TVXFieldType::ShortString || t == TVXFieldType::Text;
  else if constexpr (std::is_integral_v<T>)
    return t == TVXFieldType::Int8 || t == TVXFieldType::UInt8 || t == TVXFieldType::Int16 ||
           t == TVXFieldType::UInt16 || t == TVXFieldType::Int32 || t == TVXFieldType::UInt32 ||
           t == TVXFieldType::Set8 || t == TVXFieldType::Set16 || t == TVXFieldType::Set32;
  else return false;
}

// The field named `name` in a record type's table; a wrong name or type does not compile.
template <class T, size_t N>
consteval TFieldRef<T> FieldOf(const TVXFldDesc (&fields)[N], std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (fields[i].FieldName == name) {
      if (!FieldTypeMatches<T>(fields[i].Type)) throw "field type does not match";
      return TFieldRef<T>{int(i) + fiFirstOwn};
    }
  throw "no such field";
}

template <class T>
T Get(const TVXObj& r, TFieldRef<T> f) {
  const TVXObjFldDesc& d = r.Desc().Field(f.Index);
  if constexpr (std::is_same_v<T, bool>) return r.GetOrd(d) != 0;
  else if constexpr (std::is_enum_v<T>) return T(r.GetOrd(d));
  else if constexpr (std::is_floating_point_v<T>) return T(r.GetFloatValue(d));
  else if constexpr (std::is_same_v<T, std::string>) return r.GetStr(d);
  else return T(r.GetOrd(d));
}

template <class T>
void Set(TVXObj& r, TFieldRef<T> f, const T& v) {
  const TVXObjFldDesc& d = r.Desc().Field(f.Index);
  if constexpr (std::is_floating_point_v<T>) r.SetFloatValue(d, double(v));
  else if constexpr (std::is_same_v<T, std::string>) r.SetStr(d, v);
  else r.SetOrd(d, int64_t(v));
}

}  // namespace elx
