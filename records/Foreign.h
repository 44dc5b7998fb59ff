/*
 * Declares one record type, VXE, built from three parts: a field table, a descriptor that points
 * at it, and a TVXObj subclass. The subclass's constructor binds that descriptor, and its static
 * constexpr accessors find fields of the table by name. Foreign.cpp hands the descriptor, together
 * with a maker for TVXEObj, to the registry. Code then reads and writes the fields through the
 * accessors.
 */
#pragma once
// Export/import definition of a foreign data format.
#include <string>

#include "core/VXObj.h"
#include "records/Enums.h"

namespace elx {

// Computed at compile time from the same text that VXEDesc.Tag holds.
inline constexpr TRecID VXEID = StrToRecID("VXE");

// ---- VXE: export/import definition of a foreign data format
inline constexpr TVXFldDesc VXEFields[] = {
    {.FieldName = "DefName", .Type = TVXFieldType::ShortString, .MaxLen = 20, .Flags = foEdit | foPrint},
    {.FieldName = "FileFormatKind", .Type = TVXFieldType::Enum, .EnumType = &FileFormatKindEnum, .Flags = foEdit | foPrint, .StripPrefix = "fk"},
    {.FieldName = "XValueType", .Type = TVXFieldType::Enum, .EnumType = &XValueTypeEnum, .Flags = foEdit | foPrint, .StripPrefix = "xt"},
    {.FieldName = "XInterval", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
    {.FieldName = "YValueType", .Type = TVXFieldType::Enum, .EnumType = &YValueTypeEnum, .Flags = foEdit | foPrint, .StripPrefix = "yt"},
    {.FieldName = "XCoef", .Type = TVXFieldType::Single, .Hint = "Coeficient used (if <> 0) to multiply source X value to get dest. X value", .Flags = foEdit | foPrint},
    {.FieldName = "YCoef", .Type = TVXFieldType::Single, .Hint = "Coeficient used (if <> 0) to multiply source Y value to get dest. Y value", .Flags = foEdit | foPrint},
    {.FieldName = "HeadLen", .Type = TVXFieldType::Int32, .Hint = "If binary file, than data will be read starting this offset", .Flags = foEdit | foPrint},
    {.FieldName = "ValueDelimiter", .Type = TVXFieldType::ShortString, .MaxLen = 20, .Hint = "Delimiter of ascii X and Y values (for export to TXT), can be in hexa (e.g. $09)", .Flags = foEdit | foPrint},
    {.FieldName = "LineDelimiter", .Type = TVXFieldType::ShortString, .MaxLen = 20, .Hint = "What are the characters delimiting lines (default=CRLF)", .Flags = foEdit | foPrint},
    {.FieldName = "ExtName", .Type = TVXFieldType::ShortString, .MaxLen = 4, .Hint = "Default file extension for this data format (including .)", .Flags = foEdit | foPrint},
    {.FieldName = "XOffs", .Type = TVXFieldType::Single, .Hint = "Offset for X values added to X value after multiplying with XCoef", .Flags = foEdit | foPrint},
    {.FieldName = "TailLen", .Type = TVXFieldType::Int32, .Hint = "Eventual size of non X,Y data at the end of file", .Flags = foEdit | foPrint},
};
// FldDescs binds the thirteen-field table above. Being inline constexpr, the descriptor is one
// object shared by every including file, and it is this object that RegisterForeignRecordTypes
// passes to the registry.
inline constexpr TVXRecDesc VXEDesc{
    .Tag = "VXE", .ClassName = "TVXEObj", .RecSize = 135, .Caption = "Exp./Imp.Def.", .Flags = 0x00360000,
    .FldDescs = VXEFields,
};
// Each instance is constructed on VXEDesc, so its fields are exactly those of VXEFields.
class TVXEObj : public TVXObj {
 public:
  TVXEObj() : TVXObj(VXEDesc) {}
  // Accessor types follow each field's Type: ShortString gives std::string, Enum gives its enum
  // type, Single gives float and Int32 gives int32_t.
  static constexpr auto DefName = FieldOf<std::string>(VXEFields, "DefName");
  static constexpr auto FileFormatKind = FieldOf<TFileFormatKind>(VXEFields, "FileFormatKind");
  static constexpr auto XValueType = FieldOf<TXValueType>(VXEFields, "XValueType");
  static constexpr auto XInterval = FieldOf<float>(VXEFields, "XInterval");
  static constexpr auto YValueType = FieldOf<TYValueType>(VXEFields, "YValueType");
  // XCoef and YCoef are plain floats; nothing in this record checks the nonzero case their hints
  // speak of.
  static constexpr auto XCoef = FieldOf<float>(VXEFields, "XCoef");
  static constexpr auto YCoef = FieldOf<float>(VXEFields, "YCoef");
  // HeadLen and TailLen are signed 32-bit counts stored as Int32.
  static constexpr auto HeadLen = FieldOf<int32_t>(VXEFields, "HeadLen");
  static constexpr auto ValueDelimiter = FieldOf<std::string>(VXEFields, "ValueDelimiter");
  static constexpr auto LineDelimiter = FieldOf<std::string>(VXEFields, "LineDelimiter");
  static constexpr auto ExtName = FieldOf<std::string>(VXEFields, "ExtName");
  static constexpr auto XOffs = FieldOf<float>(VXEFields, "XOffs");
  static constexpr auto TailLen = FieldOf<int32_t>(VXEFields, "TailLen");
};

// Defined in Foreign.cpp and called from RegisterRecordTypes, which runs it once.
void RegisterForeignRecordTypes();

}  // namespace elx
