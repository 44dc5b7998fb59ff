#pragma once
// Run-time descriptors, built once per record type from its static table.
#include <memory>
#include <string>
#include <vector>

#include "core/VXObjUsr.h"
#include "core/VXRecDesc.h"

namespace elx {

class TVXObjDesc;

// Indexes of the base fields every record exposes.
enum : int { fiName = 0, fiTag, fiFlags, fiOptions, fiCreateTime, fiChangeTime, fiFirstOwn };

class TVXObjFldDesc {
 public:
  TVXObjFldDesc(const TVXObjDesc& owner, int index, std::string_view name, TVXFieldType type, int maxLen,
                const TVXEnumType* enumType, const TVXFldDesc* entry, int offset, int textSlot);
  ~TVXObjFldDesc();

  int Index() const { return FIndex; }  // among all fields of the type, base fields included
  const std::string& Name() const { return FName; }
  TVXFieldType Type() const { return FType; }
  TVXFieldKind Kind() const { return KindOf(FType); }
  int MaxLen() const { return FMaxLen; }
  int Width() const { return FieldWidth(FType, FMaxLen); }
  const TVXEnumType* EnumType() const { return FEnum; }
  bool IsStored() const { return FType != TVXFieldType::None; }
  bool IsEnum() const { return Kind() == TVXFieldKind::Enumeration; }
  bool IsSet() const { return Kind() == TVXFieldKind::Set; }
  bool IsBoolean() const { return FType == TVXFieldType::Boolean; }
  bool IsText() const { return FType == TVXFieldType::Text || FType == TVXFieldType::WideText; }
  const TVXObjDesc& Owner() const { return FOwner; }

  // Static entry; null for base fields and for types without a description.
  const TVXFldDesc* Entry() const { return FEntry; }
  // The entry, or fail 4040.
  const TVXFldDesc& StaticEntry() const;
  uint32_t Options() const { return FEntry ? FEntry->Flags : 0; }
  bool HasOption(uint32_t bit) const { return (Options() & bit) != 0; }
  std::string Caption() const;
  std::string Hint() const;
  float UserCoef() const { return FEntry ? FEntry->UserCoef : 0.0f; }
  int NumDec() const { return FEntry ? FEntry->NumDec : 0; }
  int BrowseWidth() const { return FEntry ? FEntry->BrowseWidth : 0; }
  std::string EditMask() const;
  std::string Filter() const { return FEntry ? std::string(FEntry->Filter) : std::string(); }
  std::string DefaultExt() const;
  const std::string& DefDir() const { return FDefDir; }
  void SetDefDir(std::string dir) const { FDefDir = std::move(dir); }
  std::string StripPrefix() const { return FEntry ? std::string(FEntry->StripPrefix) : std::string(); }
  int MaxValue() const { return FEntry ? FEntry->MaxValue : 0; }
  TRecID ValuesSourceRecID() const;
  std::string LinkField() const { return FEntry ? std::string(FEntry->LinkField) : std::string(); }
  std::string SourceField() const { return FEntry ? std::string(FEntry->SourceField) : std::string(); }

  // Value names of the enumeration or set element type.
  std::vector<std::string> ValueNames() const;
  std::vector<std::string> DisplayNames() const;
  // Value name to display name for enumerations with a prefix to strip and Booleans, in user mode.
  std::string ValueToDisplay(const std::string& text) const;
  std::string DisplayToValue(const std::string& text) const;
  bool NameMatches(std::string_view name) const;

  // Byte offset of the value in the record buffer (-1: held outside the buffer).
  int Offset() const { return FOffset; }
  // Slot of a variable-length text in the record's text list (-1: not a text).
  int TextSlot() const { return FTextSlot; }

  // The record whose children give the allowed values (registered as its user).
  void SetValuesSource(TVXObj* rec) const;
  TVXObj* ValuesSourceRecord() const;

 private:
  class TSourceUsr;
  const TVXObjDesc& FOwner;
  int FIndex;
  std::string FName;
  TVXFieldType FType;
  int FMaxLen;
  const TVXEnumType* FEnum;
  const TVXFldDesc* FEntry;
  int FOffset;
  int FTextSlot;
  mutable std::string FDefDir;
  mutable std::unique_ptr<TSourceUsr> FSource;
};

class TVXObjDesc {
 public:
  explicit TVXObjDesc(const TVXRecDesc& rd);
  TVXObjDesc(const TVXObjDesc&) = delete;
  TVXObjDesc& operator=(const TVXObjDesc&) = delete;

  TRecID Tag() const { return FTag; }
  const TVXRecDesc& RecDesc() const { return FRecDesc; }
  const TVXRecDesc* Static() const { return FRecDesc.Described ? &FRecDesc : nullptr; }
  std::string ClassName() const { return std::string(FRecDesc.ClassName); }
  int RecSize() const { return FRecDesc.RecSize; }
  const std::string& Caption() const { return FCaption; }
  uint32_t InitialFlags() const { return FRecDesc.Flags; }
  std::string Extension() const { return RecIDToExt(FTag); }

  // Every field of the type (base fields first), then calculated fields.
  int FieldCount() const { return int(FFields.size()); }
  const TVXObjFldDesc& Field(int i) const { return *FFields.at(size_t(i)); }
  int StoredFieldCount() const { return FStoredCount; }
  int FirstFieldIndex() const { return fiFirstOwn; }
  const TVXObjFldDesc& FieldByName(std::string_view name) const;  // fails 4019
  const TVXObjFldDesc* FindField(std::string_view name) const;
  const std::vector<const TVXObjFldDesc*>& EditFields() const { return FEditFields; }
  const std::vector<const TVXObjFldDesc*>& BrowseFields() const { return FBrowseFields; }
  const std::vector<const TVXObjFldDesc*>& MenuFields() const { return FMenuFields; }
  // Own fields (index 6 on) followed by calculated fields, in the order of the static entries.
  const std::vector<const TVXObjFldDesc*>& EntryFields() const { return FEntryFields; }
  bool ShowAllFields = false;

  int ChildTagCount() const { return int(FChildTags.size()); }
  TRecID ChildTag(int i) const;
  const std::vector<TRecID>& ChildTags() const { return FChildTags; }
  bool AllowsChild(TRecID tag) const;
  // User-visible child types: none listed leaves the decision to the child's flag.
  const std::vector<TRecID>& UserChildTags() const { return FUserChildTags; }
  bool AllowsUserChild(TRecID tag) const;
  std::string NameFieldName() const;
  std::string OpenFilter() const { return std::string(FRecDesc.OpenFilter); }
  std::string SaveFilter() const;
  const std::string& DefDir() const { return FDefDir; }
  void SetDefDir(std::string d) const { FDefDir = std::move(d); }

  int TextFieldCount() const { return FTextCount; }
  // A new record's buffer (header zero, fields at their defaults) and texts.
  const std::vector<uint8_t>& DefaultBuffer() const { return FDefaultBuf; }
  const std::vector<std::string>& DefaultTexts() const { return FDefaultTexts; }

  int FieldBytes() const { return FFieldBytes; }  // bytes of the own fields, texts counted as 4
  mutable int Instances = 0;

 private:
  std::vector<const TVXObjFldDesc*> BuildList(std::string_view list) const;

  const TVXRecDesc& FRecDesc;
  TRecID FTag;
  std::string FCaption;
  std::vector<std::unique_ptr<TVXObjFldDesc>> FFields;
  int FStoredCount = 0;
  int FTextCount = 0;
  int FFieldBytes = 0;
  std::vector<const TVXObjFldDesc*> FEditFields, FBrowseFields, FMenuFields, FEntryFields;
  std::vector<TRecID> FChildTags, FUserChildTags;
  mutable std::string FDefDir;
  std::vector<uint8_t> FDefaultBuf;
  std::vector<std::string> FDefaultTexts;
};

// The process-wide list of type descriptors, one per record type.
const TVXObjDesc& ObjDescOf(const TVXRecDesc& rd);

// The extension of a dialog filter's first pattern ("Method (*.VXM)|*.VXM|..." gives ".VXM"); empty
// when that pattern has no fixed extension.
std::string FilterDefaultExt(std::string_view filter);
// "SamplingInterval" gives "Sampling Interval".
std::string CaptionFromName(std::string_view name);
// Splits a list of constant names ("VXADID, VXAFID") into tags.
std::vector<TRecID> ParseRecIDList(std::string_view list);

}  // namespace elx
