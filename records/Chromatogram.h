#pragma once
// Record types of a chromatogram document.
#include "core/VXObj.h"
#include "records/Enums.h"

namespace elx {

inline constexpr TRecID VXAID = StrToRecID("VXA");
inline constexpr TRecID VXADID = StrToRecID("VXAD");
inline constexpr TRecID VXAFID = StrToRecID("VXAF");
inline constexpr TRecID VXVID = StrToRecID("VXV");
inline constexpr TRecID VXVLID = StrToRecID("VXVL");

// ---- VXA: sample
inline constexpr TVXFldDesc VXAFields[] = {
    {.FieldName = "SampleName", .Type = TVXFieldType::ShortString, .MaxLen = 20, .Flags = foEdit | foPrint},
    {.FieldName = "SampleDesc", .Type = TVXFieldType::ShortString, .MaxLen = 60, .Caption = "Sample Desc.", .Flags = foEdit | foPrint},
    {.FieldName = "Amount", .Type = TVXFieldType::Single, .Hint = "Note about what amount of the sample used", .Flags = foEdit | foPrint},
    {.FieldName = "ISTDAmount", .Type = TVXFieldType::Single, .Hint = "What is the amount of ISTD (used if not specified at ISTD peak)", .Flags = foEdit | foPrint},
    {.FieldName = "InjectionVolume", .Type = TVXFieldType::Single, .Caption = "Inj.volume[ul]", .Flags = foEdit | foPrint},
    {.FieldName = "CalibrationStandard", .Type = TVXFieldType::Boolean, .Flags = foEdit | foPrint},
    {.FieldName = "ExternalStartEnabled", .Type = TVXFieldType::Boolean, .Flags = foEdit | foPrint},
    {.FieldName = "UserID", .Type = TVXFieldType::Int32, .Flags = foEdit | foPrint},
    {.FieldName = "UserName", .Type = TVXFieldType::ShortString, .MaxLen = 20, .Flags = foEdit | foPrint},
    {.FieldName = "MultiplyFactor", .Type = TVXFieldType::Single, .Hint = "Used to multiply peak results with", .Flags = foEdit | foPrint, .Default = "1"},
    {.FieldName = "DateTime", .Type = TVXFieldType::Int32, .Caption = "Date,Time", .Hint = "Date/Time when was the acquisition finished", .Flags = foEdit | foFileDate | foPrint},
    {.FieldName = "DivideFactor", .Type = TVXFieldType::Single, .Hint = "Used to divide peak results with", .Flags = foEdit | foPrint, .Default = "1"},
    {.FieldName = "AutodetectLater", .Type = TVXFieldType::Boolean, .Flags = foEdit | foNoDialog},
    {.FieldName = "TemplateFileName", .Type = TVXFieldType::Text, .Caption = "Template file name", .Hint = "Name of template file (used for data acquisition and evaluation)", .Flags = foEdit | foFile | foReadOnly | foPrint, .Filter = "Template (*.VXT)|*.VXT"},
    {.FieldName = "VialNr", .Type = TVXFieldType::Int32, .Caption = "Vial Nr.", .Hint = "Number of the sample position in the autosampler at the time of acquisition", .Flags = foEdit | foPrint},
};
inline constexpr TVXRecDesc VXADesc{
    .Tag = "VXA", .ClassName = "TVXAObj", .RecSize = 182, .Caption = "Sample",
    .ChildRecIDsStr = "VXADID, VXAFID, VXIID, VXMID, UDVSID, VXVID, UCPID", .Flags = 0x00B60002,
    .FldDescs = VXAFields,
    .OpenFilter = "Vexnet file (*.VXF)|*.VXF|Raw data (*.DAT)|*.DAT|All files (*.*)|*.*|Raw ASCII data  (*.TXT)|*.TXT|"
                  "Vexnet ASCII file (*.ASC)|*.ASC|Dovra AAA (*.G;*.B)|*.G;*.B|Template (*.VXT)|*.VXT|Dovra AAA (*.HEA)|*.HEA",
    .SaveFilter = "Vexnet Analysis File (*.VXF)|*.VXF|Raw Data (*.DAT)|*.DAT|Raw ASCII (*.TXT)|*.TXT|"
                  "Vexnet Analysis ASCII (*.ASC)|*.ASC|Vexnet Analysis Template (*.VXT)|*.VXT",
};
class TVXAObj : public TVXObj {
 public:
  TVXAObj() : TVXObj(VXADesc) {}
  static constexpr auto SampleName = FieldOf<std::string>(VXAFields, "SampleName");
  static constexpr auto Amount = FieldOf<float>(VXAFields, "Amount");
  static constexpr auto MultiplyFactor = FieldOf<float>(VXAFields, "MultiplyFactor");
  static constexpr auto DivideFactor = FieldOf<float>(VXAFields, "DivideFactor");
  static constexpr auto DateTime = FieldOf<int32_t>(VXAFields, "DateTime");
  static constexpr auto TemplateFileName = FieldOf<std::string>(VXAFields, "TemplateFileName");
};

// ---- VXAD: raw data line
inline constexpr TVXFldDesc VXADFields[] = {
    {.FieldName = "DataName", .Type = TVXFieldType::Text, .Caption = "Data Line Name", .Hint = "User defined name of this data line", .Flags = foEdit | foPrint},
    {.FieldName = "Color", .Type = TVXFieldType::Int32, .Flags = foReadOnly | foPrint | foColor},
    {.FieldName = "PropDesc", .Type = TVXFieldType::Text, .Caption = "Prop.Name", .Hint = "Name of the property the value of that should be aquired", .Flags = foEdit | foSource | foPrint, .ValuesSource = "VXDR"},
    {.FieldName = "SamplingInterval", .Type = TVXFieldType::Single, .Caption = "Sampling Interval[s]", .Hint = "How often ask for the value of Prop.Name property", .Flags = foEdit | foPrint},
    {.FieldName = "SamplingKind", .Type = TVXFieldType::Enum, .EnumType = &SamplingKindEnum, .Caption = "Sampling Kind", .Hint = "How to take samples - poll or scan packets", .Flags = foEdit | foPrint},
    {.FieldName = "DeviceName", .Type = TVXFieldType::Text, .Flags = foEdit | foSource | foPrint, .ValuesSource = "VXD"},
    {.FieldName = "PointTimeInterval", .Type = TVXFieldType::Single, .Caption = "Point interval[ms]", .Hint = "Interval of data points in packets", .Flags = foEdit | foPrint},
    {.FieldName = "Addr", .Type = TVXFieldType::Int32, .Hint = "What was the Vexnet network address of the DeviceName", .Flags = foPrint},
    {.FieldName = "MultiplyY", .Type = TVXFieldType::Single, .Hint = "Acquired Y value multiply by this before storing to file", .Flags = foEdit | foPrint, .Default = "1"},
    {.FieldName = "AddY", .Type = TVXFieldType::Single, .Hint = "Add to acquired Y value before storing to file", .Flags = foEdit | foPrint},
};
inline constexpr TVXRecDesc VXADDesc{
    .Tag = "VXAD", .ClassName = "TVXADObj", .RecSize = 77, .Caption = "Raw Data", .Flags = 0x40800024,
    .FldDescs = VXADFields, .NameProp = "DataName",
};
class TVXADObj : public TVXObj {
 public:
  TVXADObj() : TVXObj(VXADDesc) {}
  static constexpr auto DataName = FieldOf<std::string>(VXADFields, "DataName");
  static constexpr auto Color = FieldOf<int32_t>(VXADFields, "Color");
  static constexpr auto SamplingKind = FieldOf<TSamplingKind>(VXADFields, "SamplingKind");
  static constexpr auto MultiplyY = FieldOf<float>(VXADFields, "MultiplyY");
  static constexpr auto AddY = FieldOf<float>(VXADFields, "AddY");
};

// ---- VXAF: filtered data
inline constexpr TVXRecDesc VXAFDesc{
    .Tag = "VXAF", .ClassName = "TVXAFObj", .RecSize = 40, .Caption = "Filtered data", .Flags = 0x40880000,
};
class TVXAFObj : public TVXObj {
 public:
  TVXAFObj() : TVXObj(VXAFDesc) {}
};

// ---- VXV: view options
inline constexpr TVXRecDesc VXVDesc{
    .Tag = "VXV", .ClassName = "TVXVObj", .RecSize = 40, .Caption = "View options",
    .ChildRecIDsStr = "VXVLID", .Flags = 0x00964000,
};
class TVXVObj : public TVXObj {
 public:
  TVXVObj() : TVXObj(VXVDesc) {}
};

// ---- VXVL: view limits (stored in minutes)
inline constexpr TVXFldDesc VXVLFields[] = {
    {.FieldName = "FixedView", .Type = TVXFieldType::Boolean, .Caption = "Use fixed view", .Flags = foEdit | foPrint},
    {.FieldName = "MinX", .Type = TVXFieldType::Single, .Caption = "X1 (min)", .Flags = foEdit | foPrint},
    {.FieldName = "MinY", .Type = TVXFieldType::Single, .Caption = "Y1 (AU)", .Flags = foEdit | foPrint},
    {.FieldName = "MaxX", .Type = TVXFieldType::Single, .Caption = "X2 (min)", .Flags = foEdit | foPrint},
    {.FieldName = "MaxY", .Type = TVXFieldType::Single, .Caption = "Y2 (AU)", .Flags = foEdit | foPrint},
};
inline constexpr TVXRecDesc VXVLDesc{
    .Tag = "VXVL", .ClassName = "TVXVLObj", .RecSize = 57, .Caption = "View Limits", .Flags = 0x00060040,
    .FldDescs = VXVLFields,
};
class TVXVLObj : public TVXObj {
 public:
  TVXVLObj() : TVXObj(VXVLDesc) {}
  static constexpr auto FixedView = FieldOf<bool>(VXVLFields, "FixedView");
  static constexpr auto MinX = FieldOf<float>(VXVLFields, "MinX");
  static constexpr auto MinY = FieldOf<float>(VXVLFields, "MinY");
  static constexpr auto MaxX = FieldOf<float>(VXVLFields, "MaxX");
  static constexpr auto MaxY = FieldOf<float>(VXVLFields, "MaxY");
};

void RegisterChromatogramRecordTypes();

}  // namespace elx
