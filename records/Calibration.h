/*
 * Describes six calibration record types, each as a field table, a record descriptor and a TVXObj
 * subclass that hands that descriptor to TVXObj. Each descriptor lists its child types by the
 * names of their ID constants in ChildRecIDsStr. This makes a tree: VXC over UCP and UCF, UCP over
 * UCPR, UCPR over UCPL, and UCF over UCFR. Each class exposes static typed accessors, each looked
 * up by FieldOf through a name string that must equal a FieldName in that class's own table.
 */
#pragma once
// Record types of a calibration file.
// Field accessors carry their field names; one that would hide a member of TVXObj or the
// type's own table gets the suffix "Field" (FlagsField, DescField, StateField, FileNameField).
#include <string>

#include "core/VXObj.h"
#include "records/Enums.h"

namespace elx {

// Record IDs are built from the tag text at compile time, and each equals the Tag of its
// descriptor below.
inline constexpr TRecID VXCID = StrToRecID("VXC");
inline constexpr TRecID UCPID = StrToRecID("UCP");
inline constexpr TRecID UCPRID = StrToRecID("UCPR");
inline constexpr TRecID UCPLID = StrToRecID("UCPL");
inline constexpr TRecID UCFID = StrToRecID("UCF");
inline constexpr TRecID UCFRID = StrToRecID("UCFR");

// ---- VXC: calibration
inline constexpr TVXFldDesc VXCFields[] = {
    {.FieldName = "CalibName", .Type = TVXFieldType::ShortString, .MaxLen = 20, .Caption = "Calib. Name", .Flags = foEdit | foPrint},
    {.FieldName = "CalibDesc", .Type = TVXFieldType::ShortString, .MaxLen = 60, .Caption = "Calib. Desc.", .Flags = foEdit | foPrint},
    {.FieldName = "UserID", .Type = TVXFieldType::Int32, .Flags = foEdit | foPrint},
    {.FieldName = "UserName", .Type = TVXFieldType::ShortString, .MaxLen = 20, .Flags = foEdit | foPrint},
    {.FieldName = "DateTime", .Type = TVXFieldType::Int32, .Caption = "Date,Time", .Hint = "Date/Time when was the acquisition finished", .Flags = foEdit | foFileDate | foPrint},
    {.FieldName = "CalibType", .Type = TVXFieldType::Enum, .EnumType = &CalibTypeEnum, .Flags = foPrint},
    {.FieldName = "PeakFindKind", .Type = TVXFieldType::Enum, .EnumType = &PeakFindKindEnum, .Hint = "Composed peaks created either from each peak in any file (OR) or only from peaks found in each file (AND)", .Flags = foPrint},
};
// ChildRecIDsStr is one comma-separated text of constant names, not ID values. The open and save
// filters are the same, both limited to the .VXC extension.
inline constexpr TVXRecDesc VXCDesc{
    .Tag = "VXC", .ClassName = "TVXCObj", .RecSize = 153, .Caption = "Calibration", .ChildRecIDsStr = "UCPID, UCFID",
    .Flags = 0x00B60002, .FldDescs = VXCFields, .OpenFilter = "Calibration file (*.VXC)|*.VXC",
    .SaveFilter = "Calibration file (*.VXC)|*.VXC",
};
// Root record of a calibration file, and the only type here that has open and save filters.
class TVXCObj : public TVXObj {
 public:
  TVXCObj() : TVXObj(VXCDesc) {}
  // CalibName's entry is a ShortString with MaxLen 20; std::string serves as the accessor type for
  // both ShortString and Text fields, as DataName shows.
  static constexpr auto CalibName = FieldOf<std::string>(VXCFields, "CalibName");
  static constexpr auto CalibDesc = FieldOf<std::string>(VXCFields, "CalibDesc");
  static constexpr auto UserID = FieldOf<int32_t>(VXCFields, "UserID");
  static constexpr auto UserName = FieldOf<std::string>(VXCFields, "UserName");
  // DateTime is held as a 32-bit integer and is the one field here with foFileDate.
  static constexpr auto DateTime = FieldOf<int32_t>(VXCFields, "DateTime");
  // Enum accessors take the C++ enum type, while the table entry points at its value table through
  // EnumType. Unlike the fields above, CalibType and PeakFindKind lack foEdit.
  static constexpr auto CalibType = FieldOf<TCalibType>(VXCFields, "CalibType");
  static constexpr auto PeakFindKind = FieldOf<TPeakFindKind>(VXCFields, "PeakFindKind");
};

// ---- UCP: calibrated peaks
inline constexpr TVXFldDesc UCPFields[] = {
    {.FieldName = "ResponseBase", .Type = TVXFieldType::Enum, .EnumType = &ResponseBaseEnum, .Hint = "Default for new peak", .Flags = foEdit | foPrint, .StripPrefix = "rb"},
    {.FieldName = "CurveFitType", .Type = TVXFieldType::Enum, .EnumType = &CurveFitTypeEnum, .Hint = "Default for new peak", .Flags = foEdit | foPrint, .StripPrefix = "cf"},
    {.FieldName = "OriginUse", .Type = TVXFieldType::Enum, .EnumType = &OriginUseEnum, .Hint = "Default for new peak", .Flags = foEdit | foPrint, .StripPrefix = "ou"},
};
// UCP shares its Flags value with UCFDesc, and its one child type is UCPR.
inline constexpr TVXRecDesc UCPDesc{
    .Tag = "UCP", .ClassName = "TUCPObj", .RecSize = 43, .Caption = "Cal.Peaks", .ChildRecIDsStr = "UCPRID",
    .Flags = 0x00C66000, .FldDescs = UCPFields,
};
// Holds the defaults for new peaks. Its three enum fields repeat those of UCPR, with the same enum
// tables and StripPrefix values.
class TUCPObj : public TVXObj {
 public:
  TUCPObj() : TVXObj(UCPDesc) {}
  static constexpr auto ResponseBase = FieldOf<TResponseBase>(UCPFields, "ResponseBase");
  static constexpr auto CurveFitType = FieldOf<TCurveFitType>(UCPFields, "CurveFitType");
  static constexpr auto OriginUse = FieldOf<TOriginUse>(UCPFields, "OriginUse");
};

// ---- UCPR: calibrated peak
inline constexpr TVXFldDesc UCPRFields[] = {
    {.FieldName = "X", .Type = TVXFieldType::Single, .Caption = "X [min]", .Flags = foEdit | foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "PeakName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Caption = "Name", .Flags = foEdit | foPrint},
    {.FieldName = "Response", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
    {.FieldName = "DataName", .Type = TVXFieldType::Text, .Caption = "Data name", .Hint = "In what data line the peak should be located (e.g.: B for blue line in AAA)", .Flags = foEdit | foPrint},
    {.FieldName = "ResponseBase", .Type = TVXFieldType::Enum, .EnumType = &ResponseBaseEnum, .Flags = foPrint, .StripPrefix = "rb"},
    {.FieldName = "CurveFitType", .Type = TVXFieldType::Enum, .EnumType = &CurveFitTypeEnum, .Flags = foEdit | foPrint, .StripPrefix = "cf"},
    {.FieldName = "OriginUse", .Type = TVXFieldType::Enum, .EnumType = &OriginUseEnum, .Flags = foEdit | foPrint, .StripPrefix = "ou"},
    {.FieldName = "Param1", .Type = TVXFieldType::Double, .Flags = foPrint},
    {.FieldName = "Param2", .Type = TVXFieldType::Double, .Flags = foPrint},
    {.FieldName = "Param3", .Type = TVXFieldType::Double, .Flags = foPrint},
    {.FieldName = "Param4", .Type = TVXFieldType::Double, .Flags = foPrint},
    {.FieldName = "Param5", .Type = TVXFieldType::Double, .Flags = foPrint},
    {.FieldName = "FromFileCount", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "WeightSum", .Type = TVXFieldType::Single, .Flags = foPrint},
    // Added after the first file versions: peaks of older files read it empty (no unit said).
    {.FieldName = "AmountUnit", .Type = TVXFieldType::ShortString, .MaxLen = 12, .Caption = "Amount unit", .Hint = "Unit of the amounts of the levels (e.g.: mg/mL)", .Flags = foEdit | foPrint},
};
// Sorted by X; EditFieldList and BrowseFieldList pick fields of UCPRFields by FieldName, and
// neither of them lists the Param fields, FromFileCount, WeightSum or AmountUnit.
inline constexpr TVXRecDesc UCPRDesc{
    .Tag = "UCPR", .ClassName = "TUCPRObj", .RecSize = 157, .Caption = "Calib.Peak", .ChildRecIDsStr = "UCPLID",
    .Flags = 0x00862000, .FldDescs = UCPRFields, .SortExp = "X", .EditFieldList = "PeakName,X,Response,DataName",
    .BrowseFieldList = "X,PeakName,Response,DataName,CurveFitType,OriginUse,ResponseBase",
};
class TUCPRObj : public TVXObj {
 public:
  TUCPRObj() : TVXObj(UCPRDesc) {}
  static constexpr auto X = FieldOf<float>(UCPRFields, "X");
  static constexpr auto PeakName = FieldOf<std::string>(UCPRFields, "PeakName");
  static constexpr auto Response = FieldOf<float>(UCPRFields, "Response");
  static constexpr auto DataName = FieldOf<std::string>(UCPRFields, "DataName");
  // At this level ResponseBase has only foPrint, while CurveFitType and OriginUse also carry
  // foEdit.
  static constexpr auto ResponseBase = FieldOf<TResponseBase>(UCPRFields, "ResponseBase");
  static constexpr auto CurveFitType = FieldOf<TCurveFitType>(UCPRFields, "CurveFitType");
  static constexpr auto OriginUse = FieldOf<TOriginUse>(UCPRFields, "OriginUse");
  // Param1 to Param5 are doubles that lack foEdit.
  static constexpr auto Param1 = FieldOf<double>(UCPRFields, "Param1");
  static constexpr auto Param2 = FieldOf<double>(UCPRFields, "Param2");
  static constexpr auto Param3 = FieldOf<double>(UCPRFields, "Param3");
  static constexpr auto Param4 = FieldOf<double>(UCPRFields, "Param4");
  static constexpr auto Param5 = FieldOf<double>(UCPRFields, "Param5");
  static constexpr auto FromFileCount = FieldOf<int32_t>(UCPRFields, "FromFileCount");
  static constexpr auto WeightSum = FieldOf<float>(UCPRFields, "WeightSum");
  static constexpr auto AmountUnit = FieldOf<std::string>(UCPRFields, "AmountUnit");
  // The sort value is the peak's X widened to double, matching SortExp; e.g. a peak at X 2.5 sorts
  // before one at 3.0.
  double GetSortValue() const override { return Get(*this, X); }
};

// ---- UCPL: calibration level
inline constexpr TVXFldDesc UCPLFields[] = {
    {.FieldName = "Response", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
    {.FieldName = "Amount", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
    {.FieldName = "Weight", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
};
// UCPL declares no child types, so levels are leaves of the tree.
inline constexpr TVXRecDesc UCPLDesc{
    .Tag = "UCPL", .ClassName = "TUCPLObj", .RecSize = 52, .Caption = "Calib.Peak level", .Flags = 0x00060000,
    .FldDescs = UCPLFields,
};
// One level of a UCPR peak: a response, an amount and a weight, all of them Single.
class TUCPLObj : public TVXObj {
 public:
  TUCPLObj() : TVXObj(UCPLDesc) {}
  static constexpr auto Response = FieldOf<float>(UCPLFields, "Response");
  static constexpr auto Amount = FieldOf<float>(UCPLFields, "Amount");
  static constexpr auto Weight = FieldOf<float>(UCPLFields, "Weight");
};

// ---- UCF: calibration source files
inline constexpr TVXFldDesc UCFFields[] = {
    {.FieldName = "DefDir", .Type = TVXFieldType::Text, .Caption = "Default dir", .Hint = "From what directory were the calibration files taken", .Flags = foPrint},
};
// UCF shares its Flags value with UCPDesc, and its one child type is UCFR.
inline constexpr TVXRecDesc UCFDesc{
    .Tag = "UCF", .ClassName = "TUCFObj", .RecSize = 44, .Caption = "Files", .ChildRecIDsStr = "UCFRID",
    .Flags = 0x00C66000, .FldDescs = UCFFields,
};
// Groups the source files; DefDir is a Text field without foEdit.
class TUCFObj : public TVXObj {
 public:
  TUCFObj() : TVXObj(UCFDesc) {}
  static constexpr auto DefDir = FieldOf<std::string>(UCFFields, "DefDir");
};

// ---- UCFR: calibration source file
inline constexpr TVXFldDesc UCFRFields[] = {
    {.FieldName = "FileName", .Type = TVXFieldType::Text, .Caption = "Data File", .Flags = foFile | foReadOnly | foPrint, .Filter = "Data File (*.VXF)|*.VXF"},
    {.FieldName = "Weight", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint, .Default = "1"},
    {.FieldName = "Note", .Type = TVXFieldType::Text, .Flags = foEdit | foPrint},
};
// Like UCPLDesc, this has RecSize 52 and Flags 0x00060000 and declares no child types.
inline constexpr TVXRecDesc UCFRDesc{
    .Tag = "UCFR", .ClassName = "TUCFRObj", .RecSize = 52, .Caption = "Calib.Src.File", .Flags = 0x00060000,
    .FldDescs = UCFRFields,
};
// One source data file of the calibration, with its weight and a note.
class TUCFRObj : public TVXObj {
 public:
  TUCFRObj() : TVXObj(UCFRDesc) {}
  // Its table entry carries foFile and foReadOnly and limits the choice to .VXF files.
  static constexpr auto FileNameField = FieldOf<std::string>(UCFRFields, "FileName");
  // Weight takes the default text "1" from its table entry, and it is a Single like UCPL's Weight.
  static constexpr auto Weight = FieldOf<float>(UCFRFields, "Weight");
  static constexpr auto Note = FieldOf<std::string>(UCFRFields, "Note");
};

// Registers all six types of this header; defined in Calibration.cpp.
void RegisterCalibrationRecordTypes();

}  // namespace elx
