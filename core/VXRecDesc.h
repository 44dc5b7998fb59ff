#pragma once
// Static declaration tables of the record types: one TVXRecDesc per type with one TVXFldDesc
// per own field (in stored order), then entries for calculated fields.
#include <cstdint>
#include <span>
#include <string_view>

#include "core/RecID.h"

namespace elx {

class TVXObj;

// Declared type of a stored field; decides its binary width and text form.
enum class TVXFieldType : uint8_t {
  None,  // calculated field entry: not stored
  Int8, UInt8, Int16, UInt16, Int32, UInt32,
  Char, WideChar,
  Boolean,  // one-byte enumeration False, True
  Enum,     // one-byte enumeration with named values
  Set8, Set16, Set32,
  Single, Double, DateTime, Extended, Comp, Currency,
  ShortString,  // length byte + MaxLen characters
  Text,         // 32-bit length + characters
  WideText,     // read as text; cannot be written
  Method,       // 8 zero bytes (action fields)
};

// Kind of a field's type, as untyped code distinguishes them.
enum class TVXFieldKind : uint8_t { Integer, Char, Enumeration, Float, ShortString, Set, WChar, Text, Method };

TVXFieldKind KindOf(TVXFieldType t);
// Bytes on disk of a fixed-width field; a text field counts 4 (its length prefix).
int FieldWidth(TVXFieldType t, int maxLen);

// Named values of a one-byte enumeration (also the element type of a set).
struct TVXEnumType {
  std::string_view Name;
  std::span<const std::string_view> Values;
};
extern const TVXEnumType BooleanEnum;

struct TVXFieldColors {
  uint32_t Text;
  uint32_t Background;
};

using TVXCompareFn = int (*)(const TVXObj&, const TVXObj&);

// Option bits of a field descriptor.
enum : uint32_t {
  foEdit = 0x1,
  foNoDialog = 0x2,
  foFile = 0x4,
  foFileDate = 0x8,
  foSource = 0x10,
  foReadOnly = 0x20,
  foMultiLine = 0x40,
  foAction = 0x80,
  foFolder = 0x400,
  foReSort = 0x800,
  foPrint = 0x1000,
  foPrintColumn = 0x2000,
  foTime = 0x4000,
  foDate = 0x8000,
  foAutoNumber = 0x10000,
  foCalculated = 0x20000,
  foColor = 0x40000,
  foButtonOnly = 0x80000,
  // A secret (a password): kept as it is in the files, never shown; displays show a mask.
  foPassword = 0x100000,
};

// Record flag bits.
enum : uint32_t {
  rfAlwaysClosePrompt = 0x00000002,
  rfColorByState = 0x00000004,
  rfModalBrowse = 0x00000008,
  rfUserVisible = 0x00000010,
  rfCarried = 0x00000020,
  rfModalEdit = 0x00000040,
  rfReadOnly = 0x00000080,
  rfSelectionNotify = 0x00000400,
  rfSelected = 0x00001000,
  rfSortByValue = 0x00002000,
  rfOpenBrowses = 0x00004000,
  rfNoDelete = 0x00008000,
  rfExternalData = 0x00010000,
  rfVisibleByDefault = 0x00020000,
  rfDoubleClickOpens = 0x00040000,
  rfTransient = 0x00080000,
  rfDocumentUnit = 0x00100000,
  rfNameInFirstField = 0x00200000,
  rfSortedInsert = 0x00400000,
  rfTrailing = 0x00800000,
  rfCreated = 0x01000000,
  rfDataStream = 0x40000000,
};

// One field of a record type: its declaration (name, type, default) and its description.
struct TVXFldDesc {
  std::string_view FieldName;
  TVXFieldType Type = TVXFieldType::Int32;
  int MaxLen = 0;                          // short strings
  const TVXEnumType* EnumType = nullptr;   // enumerations and sets
  std::string_view Caption;
  std::string_view Hint;
  uint32_t Flags = 0;
  float UserCoef = 0;
  int NumDec = 0;
  int BrowseWidth = 0;
  int EditWidth = 0;
  std::string_view ValuesSource;           // tag text of the values-source record type
  std::span<const TVXFieldColors> FieldColorsList;
  std::string_view Filter;
  std::string_view StripPrefix;
  std::string_view EditMask;
  int MaxValue = 0;
  std::string_view LinkField;              // calculated fields
  std::string_view SourceField;
  std::string_view Default;                // raw text of a new record's value; empty: zero
  TVXCompareFn Compare = nullptr;
  TVXCompareFn Compare2 = nullptr;
};

struct TVXRecDesc {
  std::string_view Tag;
  std::string_view ClassName;
  int RecSize = 40;  // declared size: header plus fields, texts counted as 4
  std::string_view Caption;
  std::string_view ChildRecIDsStr;
  uint32_t Flags = 0;
  std::span<const TVXFldDesc> FldDescs;
  std::string_view SortExp;
  std::string_view EditFieldList;
  std::string_view BrowseFieldList;
  std::string_view MenuFieldList;
  std::string_view BrowseChildRecIDs;
  std::string_view NameProp;
  std::string_view MainProp;
  std::string_view OpenFilter;
  std::string_view SaveFilter;
  // False for a type whose fields are declared but which has no static description: its
  // caption is the tag text, it lists no child types and names no fields.
  bool Described = true;
  // False when the field entries are only declarations (the file root): no field objects.
  bool FieldEntries = true;
};

}  // namespace elx
