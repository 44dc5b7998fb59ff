/*
 * Describes each record type entirely as compile-time data: a TRecID made from its tag by
 * StrToRecID, a table of TVXFldDesc entries, and a TVXRecDesc that binds tag, class name, size,
 * caption, child types, flags and that table together. Each class derives from TVXObj, hands its
 * descriptor to the base constructor, and exposes static typed handles that FieldOf finds by name
 * in the same table. Nesting is written as text in ChildRecIDsStr, for example sample to method,
 * baseline and peaks, and method to filters. Records with a SortExp also override GetSortValue to
 * compute the same key in code, and RegisterChromatogramRecordTypes registers all of them.
 */
#pragma once
// Record types of a chromatogram document: sample, data lines and their views, method,
// baseline and peak lists, view settings and the undo list.
#include <string>

#include "core/VXObj.h"
#include "records/Enums.h"

namespace elx {

// StrToRecID is usable in a constant expression here, so every ID is fixed at compile time from
// its tag, and each tag matches the Tag of the descriptor with the same prefix. The ChildRecIDsStr
// strings below spell these constant names out as plain text, so renaming a constant also means
// editing those strings.
inline constexpr TRecID VXAID = StrToRecID("VXA");
inline constexpr TRecID VXADID = StrToRecID("VXAD");
inline constexpr TRecID VXAFID = StrToRecID("VXAF");
inline constexpr TRecID UDVSID = StrToRecID("UDVS");
inline constexpr TRecID UDVRID = StrToRecID("UDVR");
inline constexpr TRecID VXVID = StrToRecID("VXV");
inline constexpr TRecID VXVLID = StrToRecID("VXVL");
inline constexpr TRecID VXVOID = StrToRecID("VXVO");
inline constexpr TRecID VXMID = StrToRecID("VXM");
inline constexpr TRecID VXBID = StrToRecID("VXB");
inline constexpr TRecID VXBRID = StrToRecID("VXBR");
inline constexpr TRecID VXBDID = StrToRecID("VXBD");
inline constexpr TRecID VXMFID = StrToRecID("VXMF");
inline constexpr TRecID VXPID = StrToRecID("VXP");
inline constexpr TRecID VXPRID = StrToRecID("VXPR");
inline constexpr TRecID VXXID = StrToRecID("VXX");
inline constexpr TRecID VXXRID = StrToRecID("VXXR");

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
// The filters are pairs of caption and pattern separated by |, and one pattern may join several
// extensions with ;. Open lists eight pairs and Save five, in a different order, so one position
// means different formats: the third entry is all files when opening but raw ASCII when saving.
// The child list lets a sample hold data lines, filtered data, both kinds of views, the method, a
// baseline and peaks, among others.
inline constexpr TVXRecDesc VXADesc{
    .Tag = "VXA", .ClassName = "TVXAObj", .RecSize = 182, .Caption = "Sample",
    .ChildRecIDsStr = "VXADID, VXAFID, VXIID, VXMID, UDVSID, VXVID, UCPID, VXBID, VXPID", .Flags = 0x00B60002,
    .FldDescs = VXAFields,
    .OpenFilter = "Vexnet file (*.VXF)|*.VXF|Raw data (*.DAT)|*.DAT|All files (*.*)|*.*|Raw ASCII data  (*.TXT)|*.TXT|Vexnet ASCII file (*.ASC)|*.ASC|Dovra AAA (*.G;*.B)|*.G;*.B|Template (*.VXT)|*.VXT|Dovra AAA (*.HEA)|*.HEA",
    .SaveFilter = "Vexnet Analysis File (*.VXF)|*.VXF|Raw Data (*.DAT)|*.DAT|Raw ASCII (*.TXT)|*.TXT|Vexnet Analysis ASCII (*.ASC)|*.ASC|Vexnet Analysis Template (*.VXT)|*.VXT",
};
// Passing VXADesc to the base constructor ties every object of this class to the sample
// descriptor. The static members are not per-object storage but shared handles naming fields of
// VXAFields, read through Get as the GetSortValue overrides further down do.
class TVXAObj : public TVXObj {
 public:
  TVXAObj() : TVXObj(VXADesc) {}
  // FieldOf finds the entry by FieldName, so each string must match one in the given table. The
  // template argument follows the entry's Type throughout: ShortString and Text as std::string,
  // Single as float, Int32 as int32_t, Boolean as bool, and Enum as its own enum type.
  static constexpr auto SampleName = FieldOf<std::string>(VXAFields, "SampleName");
  static constexpr auto SampleDesc = FieldOf<std::string>(VXAFields, "SampleDesc");
  static constexpr auto Amount = FieldOf<float>(VXAFields, "Amount");
  static constexpr auto ISTDAmount = FieldOf<float>(VXAFields, "ISTDAmount");
  static constexpr auto InjectionVolume = FieldOf<float>(VXAFields, "InjectionVolume");
  static constexpr auto CalibrationStandard = FieldOf<bool>(VXAFields, "CalibrationStandard");
  static constexpr auto ExternalStartEnabled = FieldOf<bool>(VXAFields, "ExternalStartEnabled");
  static constexpr auto UserID = FieldOf<int32_t>(VXAFields, "UserID");
  static constexpr auto UserName = FieldOf<std::string>(VXAFields, "UserName");
  // MultiplyFactor and DivideFactor both default to "1", the neutral value, so a sample with
  // neither edited leaves peak results unscaled by them.
  static constexpr auto MultiplyFactor = FieldOf<float>(VXAFields, "MultiplyFactor");
  static constexpr auto DateTime = FieldOf<int32_t>(VXAFields, "DateTime");
  static constexpr auto DivideFactor = FieldOf<float>(VXAFields, "DivideFactor");
  static constexpr auto AutodetectLater = FieldOf<bool>(VXAFields, "AutodetectLater");
  static constexpr auto TemplateFileName = FieldOf<std::string>(VXAFields, "TemplateFileName");
  static constexpr auto VialNr = FieldOf<int32_t>(VXAFields, "VialNr");
};

// ---- VXAD: raw data line (its data stream holds the points)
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
// C++20 requires designated initializers in the order the struct declares its members, so the
// order used in every descriptor (Tag, ClassName, RecSize, Caption, ChildRecIDsStr, Flags,
// FldDescs, then the other options) cannot be reshuffled. Field entries keep FieldName, Type,
// Caption, Hint and Flags in that order, with the remaining options after Flags. NameProp holds
// DataName as text, and it must match a FieldName of VXADFields.
inline constexpr TVXRecDesc VXADDesc{
    .Tag = "VXAD", .ClassName = "TVXADObj", .RecSize = 77, .Caption = "Raw Data", .Flags = 0x40800024,
    .FldDescs = VXADFields, .NameProp = "DataName",
};
// Other records point at a data line only through text: the view, baseline section and peak
// records have a DataName field, and the method has DefDataName. None of them holds an ID, so the
// link rests on the name stored in this record.
class TVXADObj : public TVXObj {
 public:
  TVXADObj() : TVXObj(VXADDesc) {}
  static constexpr auto DataName = FieldOf<std::string>(VXADFields, "DataName");
  static constexpr auto Color = FieldOf<int32_t>(VXADFields, "Color");
  // PropDesc and DeviceName are the only fields here flagged foSource, and each names a
  // ValuesSource tag, VXDR and VXD respectively.
  static constexpr auto PropDesc = FieldOf<std::string>(VXADFields, "PropDesc");
  static constexpr auto SamplingInterval = FieldOf<float>(VXADFields, "SamplingInterval");
  static constexpr auto SamplingKind = FieldOf<TSamplingKind>(VXADFields, "SamplingKind");
  static constexpr auto DeviceName = FieldOf<std::string>(VXADFields, "DeviceName");
  static constexpr auto PointTimeInterval = FieldOf<float>(VXADFields, "PointTimeInterval");
  static constexpr auto Addr = FieldOf<int32_t>(VXADFields, "Addr");
  static constexpr auto MultiplyY = FieldOf<float>(VXADFields, "MultiplyY");
  static constexpr auto AddY = FieldOf<float>(VXADFields, "AddY");
};

// ---- VXAF: filtered data
inline constexpr TVXRecDesc VXAFDesc{
    .Tag = "VXAF", .ClassName = "TVXAFObj", .RecSize = 40, .Caption = "Filtered data", .Flags = 0x40880000,
};
// Declares no field table, no child list and no handles; all this class adds to TVXObj is its
// binding to VXAFDesc.
class TVXAFObj : public TVXObj {
 public:
  TVXAFObj() : TVXObj(VXAFDesc) {}
};

// ---- UDVS: data line views
inline constexpr TVXFldDesc UDVSFields[] = {
    {.FieldName = "DataLinesViewName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Flags = foEdit | foPrint},
};
// A named set of data line views: its one field holds the name of the set, and ChildRecIDsStr
// allows UDVR records beneath it.
inline constexpr TVXRecDesc UDVSDesc{
    .Tag = "UDVS", .ClassName = "TUDVSObj", .RecSize = 81, .Caption = "Data line views", .ChildRecIDsStr = "UDVRID",
    .Flags = 0x00964000, .FldDescs = UDVSFields,
};
class TUDVSObj : public TVXObj {
 public:
  TUDVSObj() : TVXObj(UDVSDesc) {}
  static constexpr auto DataLinesViewName = FieldOf<std::string>(UDVSFields, "DataLinesViewName");
};

// ---- UDVR: view of one data line
inline constexpr TVXFldDesc UDVRFields[] = {
    {.FieldName = "DataName", .Type = TVXFieldType::Text, .Caption = "Data Line Name", .Hint = "To what data line this view info belongs", .Flags = foEdit | foPrint},
    {.FieldName = "ApplyMath", .Type = TVXFieldType::Boolean, .Flags = foEdit | foPrint},
    {.FieldName = "MultiplyX", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
    {.FieldName = "MultiplyY", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
    {.FieldName = "AddX", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
    {.FieldName = "AddY", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
    {.FieldName = "DiluteCount", .Type = TVXFieldType::Int32, .Flags = foEdit | foPrint, .Default = "1"},
    {.FieldName = "Hidden", .Type = TVXFieldType::Boolean, .Hint = "Is this data line visible in window(s)?", .Flags = foEdit | foPrint},
    {.FieldName = "Active", .Type = TVXFieldType::Boolean, .Hint = "Is this data line used for (e.g. peaks) evaluation?", .Flags = foEdit | foPrint},
    {.FieldName = "WindowName", .Type = TVXFieldType::Text, .Hint = "In what window(s) should be the line visible?", .Flags = foEdit | foPrint},
};
// Each view names its data line by DataName text, which is also its NameProp. DiluteCount defaults
// to "1", while MultiplyX, MultiplyY, AddX and AddY give no Default.
inline constexpr TVXRecDesc UDVRDesc{
    .Tag = "UDVR", .ClassName = "TUDVRObj", .RecSize = 71, .Caption = "Data line view", .Flags = 0x00060000,
    .FldDescs = UDVRFields, .NameProp = "DataName",
};
class TUDVRObj : public TVXObj {
 public:
  TUDVRObj() : TVXObj(UDVRDesc) {}
  static constexpr auto DataName = FieldOf<std::string>(UDVRFields, "DataName");
  static constexpr auto ApplyMath = FieldOf<bool>(UDVRFields, "ApplyMath");
  static constexpr auto MultiplyX = FieldOf<float>(UDVRFields, "MultiplyX");
  static constexpr auto MultiplyY = FieldOf<float>(UDVRFields, "MultiplyY");
  static constexpr auto AddX = FieldOf<float>(UDVRFields, "AddX");
  static constexpr auto AddY = FieldOf<float>(UDVRFields, "AddY");
  static constexpr auto DiluteCount = FieldOf<int32_t>(UDVRFields, "DiluteCount");
  static constexpr auto Hidden = FieldOf<bool>(UDVRFields, "Hidden");
  static constexpr auto Active = FieldOf<bool>(UDVRFields, "Active");
  static constexpr auto WindowName = FieldOf<std::string>(UDVRFields, "WindowName");
};

// ---- VXV: view settings
inline constexpr TVXRecDesc VXVDesc{
    .Tag = "VXV", .ClassName = "TVXVObj", .RecSize = 40, .Caption = "View options",
    .ChildRecIDsStr = "VXVLID, VXVOID", .Flags = 0x00964000,
};
// A field-less container whose children, per VXVDesc, are view limits and view switches.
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
// The method, baseline and peak fields captioned in minutes carry UserCoef 60, but these X limits
// carry no UserCoef, in line with the limits being stored in minutes. FixedView is a separate
// Boolean beside the four limits.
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

// ---- VXVO: view switches of a chromatogram window
inline constexpr TVXFldDesc VXVOFields[] = {
    {.FieldName = "ShowData", .Type = TVXFieldType::Boolean, .Caption = "Show data", .Flags = foEdit | foPrint, .Default = "True"},
    {.FieldName = "ShowPeaks", .Type = TVXFieldType::Boolean, .Caption = "Show peaks", .Flags = foEdit | foPrint},
    {.FieldName = "ShowAxis", .Type = TVXFieldType::Boolean, .Caption = "Show axis", .Flags = foEdit | foPrint, .Default = "True"},
    {.FieldName = "ShowBaseline", .Type = TVXFieldType::Boolean, .Caption = "Show baseline", .Flags = foEdit | foPrint},
    {.FieldName = "ShowHeader", .Type = TVXFieldType::Boolean, .Caption = "Show header", .Flags = foEdit | foPrint},
    {.FieldName = "ShowReport", .Type = TVXFieldType::Boolean, .Caption = "Show report", .Flags = foEdit | foPrint},
    {.FieldName = "ShowXY", .Type = TVXFieldType::Boolean, .Caption = "Show mouse coordinates", .Flags = foEdit | foPrint},
    {.FieldName = "PointCircleRadius", .Type = TVXFieldType::Int32, .Hint = "Radius of circle draw around experimental point (0 = none)", .Flags = foEdit | foPrint},
    {.FieldName = "AutoShowReport", .Type = TVXFieldType::Boolean, .Hint = "Show report panel upon every recalculation?", .Flags = foEdit | foPrint},
};
// ShowData and ShowAxis default to "True", while the other switches give no Default.
// PointCircleRadius is the one Int32 among the Booleans.
inline constexpr TVXRecDesc VXVODesc{
    .Tag = "VXVO", .ClassName = "TVXVOObj", .RecSize = 52, .Caption = "View options", .Flags = 0x00060000,
    .FldDescs = VXVOFields,
};
class TVXVOObj : public TVXObj {
 public:
  TVXVOObj() : TVXObj(VXVODesc) {}
  static constexpr auto ShowData = FieldOf<bool>(VXVOFields, "ShowData");
  static constexpr auto ShowPeaks = FieldOf<bool>(VXVOFields, "ShowPeaks");
  static constexpr auto ShowAxis = FieldOf<bool>(VXVOFields, "ShowAxis");
  static constexpr auto ShowBaseline = FieldOf<bool>(VXVOFields, "ShowBaseline");
  static constexpr auto ShowHeader = FieldOf<bool>(VXVOFields, "ShowHeader");
  static constexpr auto ShowReport = FieldOf<bool>(VXVOFields, "ShowReport");
  static constexpr auto ShowXY = FieldOf<bool>(VXVOFields, "ShowXY");
  static constexpr auto PointCircleRadius = FieldOf<int32_t>(VXVOFields, "PointCircleRadius");
  static constexpr auto AutoShowReport = FieldOf<bool>(VXVOFields, "AutoShowReport");
};

// ---- VXM: evaluation method
inline constexpr TVXFldDesc VXMFields[] = {
    {.FieldName = "MethodTemplate", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Caption = "Method template", .Flags = foFile | foReadOnly | foPrint, .Filter = "Method (*.VXM)|*.VXM"},
    {.FieldName = "CalibrationFileName", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Caption = "Calibration file", .Flags = foEdit | foFile | foReadOnly | foPrint},
    {.FieldName = "MethodFileName", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Flags = foFile | foReadOnly | foPrint, .Filter = "Method (*.VXM)|*.VXM"},
    {.FieldName = "Dilution", .Type = TVXFieldType::Single, .Flags = foPrint},
    {.FieldName = "BaseMinInterval", .Type = TVXFieldType::Single, .Caption = "Base.min.interval [min]", .Hint = "What is the minimal width of baseline section that should be autodetected", .Flags = foEdit | foPrint, .UserCoef = 60, .NumDec = 2, .Default = "20"},
    {.FieldName = "BaseMaxDiff", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint, .Default = "0.005"},
    {.FieldName = "MinPeakHeight", .Type = TVXFieldType::Single, .Caption = "Min. peak height", .Hint = "What it the minimal height of the peak that should be autodetected", .Flags = foEdit | foPrint, .Default = "0.05"},
    {.FieldName = "MinPeakWidth", .Type = TVXFieldType::Single, .Caption = "Min. peak width [min]", .Hint = "What is the minimal width of peak that should be autodetected", .Flags = foEdit | foPrint, .UserCoef = 60, .NumDec = 2, .Default = "1"},
    {.FieldName = "UseNegativePeaks", .Type = TVXFieldType::Boolean, .Flags = foEdit | foPrint},
    {.FieldName = "CalcAmounts", .Type = TVXFieldType::Boolean, .Hint = "Should peak amounts be calculated?", .Flags = foEdit | foPrint},
    {.FieldName = "UseCalibrationFile", .Type = TVXFieldType::Boolean, .Hint = "Should peak amounts be calculated using calibration file?", .Flags = foEdit | foPrint},
    {.FieldName = "UseInternalStandard", .Type = TVXFieldType::Boolean, .Hint = "Should peak amounts be calculated using internal standard?", .Flags = foEdit | foPrint},
    {.FieldName = "Factor", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
    {.FieldName = "CalibrationFileAge", .Type = TVXFieldType::Int32, .Flags = foFileDate | foPrint},
    {.FieldName = "NoUnknownPeaks", .Type = TVXFieldType::Boolean, .Hint = "Check, if no other then peaks in method should be autodetected", .Flags = foEdit | foPrint},
    {.FieldName = "ResultTableValue", .Type = TVXFieldType::Enum, .EnumType = &ResultTableValueEnum, .Caption = "Results Value", .Hint = "Value of what peak property will be shown in results table", .Flags = foEdit | foPrint, .StripPrefix = "tv"},
    {.FieldName = "DefDataName", .Type = TVXFieldType::Text, .Hint = "Default data line to process", .Flags = foEdit | foPrint},
    {.FieldName = "UndilutedIS", .Type = TVXFieldType::Boolean, .Hint = "Internal standard added after sample dilutions", .Flags = foEdit | foPrint},
    // Added after the first file versions: files without them read as off (a fixed height).
    {.FieldName = "AutoPeakHeight", .Type = TVXFieldType::Boolean, .Caption = "Min. peak height from noise", .Hint = "Should the minimal peak height be derived from the noise of each data line?", .Flags = foEdit | foPrint},
    {.FieldName = "NoiseFactor", .Type = TVXFieldType::Single, .Caption = "Noise factor", .Hint = "Minimal peak height as a multiple of the noise (0 counts as 10)", .Flags = foEdit | foPrint},
};
// Children are baseline, data filters and peaks. The sample's child list names VXBID and VXPID as
// well, so both a sample and a method may hold a baseline and peaks. RecSize is written as a
// literal, not computed from VXMFields.
inline constexpr TVXRecDesc VXMDesc{
    .Tag = "VXM", .ClassName = "TVXMObj", .RecSize = 852, .Caption = "Method",
    .ChildRecIDsStr = "VXBID, VXMFID, VXPID", .Flags = 0x00960000, .FldDescs = VXMFields,
};
// The handles cover all twenty entries of VXMFields in table order, including the two appended
// ones.
class TVXMObj : public TVXObj {
 public:
  TVXMObj() : TVXObj(VXMDesc) {}
  static constexpr auto MethodTemplate = FieldOf<std::string>(VXMFields, "MethodTemplate");
  static constexpr auto CalibrationFileName = FieldOf<std::string>(VXMFields, "CalibrationFileName");
  static constexpr auto MethodFileName = FieldOf<std::string>(VXMFields, "MethodFileName");
  static constexpr auto Dilution = FieldOf<float>(VXMFields, "Dilution");
  // BaseMinInterval and MinPeakWidth are captioned in minutes and carry UserCoef 60 with two
  // decimals, the same pairing the baseline and peak X fields use; BaseMaxDiff and MinPeakHeight
  // carry no coefficient.
  static constexpr auto BaseMinInterval = FieldOf<float>(VXMFields, "BaseMinInterval");
  static constexpr auto BaseMaxDiff = FieldOf<float>(VXMFields, "BaseMaxDiff");
  static constexpr auto MinPeakHeight = FieldOf<float>(VXMFields, "MinPeakHeight");
  static constexpr auto MinPeakWidth = FieldOf<float>(VXMFields, "MinPeakWidth");
  static constexpr auto UseNegativePeaks = FieldOf<bool>(VXMFields, "UseNegativePeaks");
  static constexpr auto CalcAmounts = FieldOf<bool>(VXMFields, "CalcAmounts");
  static constexpr auto UseCalibrationFile = FieldOf<bool>(VXMFields, "UseCalibrationFile");
  static constexpr auto UseInternalStandard = FieldOf<bool>(VXMFields, "UseInternalStandard");
  static constexpr auto Factor = FieldOf<float>(VXMFields, "Factor");
  static constexpr auto CalibrationFileAge = FieldOf<int32_t>(VXMFields, "CalibrationFileAge");
  static constexpr auto NoUnknownPeaks = FieldOf<bool>(VXMFields, "NoUnknownPeaks");
  // Typed as TResultTableValue, the enum its entry takes from ResultTableValueEnum with the tv
  // prefix named as StripPrefix.
  static constexpr auto ResultTableValue = FieldOf<TResultTableValue>(VXMFields, "ResultTableValue");
  // Names a data line by text, like the DataName fields of views, baseline sections and peaks.
  static constexpr auto DefDataName = FieldOf<std::string>(VXMFields, "DefDataName");
  static constexpr auto UndilutedIS = FieldOf<bool>(VXMFields, "UndilutedIS");
  // Per the hints, with AutoPeakHeight off MinPeakHeight is the fixed threshold, and NoiseFactor
  // is the multiple of noise used when it is on.
  static constexpr auto AutoPeakHeight = FieldOf<bool>(VXMFields, "AutoPeakHeight");
  static constexpr auto NoiseFactor = FieldOf<float>(VXMFields, "NoiseFactor");
};

// ---- VXB: baseline
inline constexpr TVXFldDesc VXBFields[] = {
    {.FieldName = "BaseLineName", .Type = TVXFieldType::ShortString, .MaxLen = 20, .Flags = foEdit | foPrint},
    {.FieldName = "BaseLineFileName", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Flags = foEdit | foPrint},
};
// A baseline has a name, a file name and VXBR sections as children; those sections are ordered by
// X1 through VXBRDesc's SortExp.
inline constexpr TVXRecDesc VXBDesc{
    .Tag = "VXB", .ClassName = "TVXBObj", .RecSize = 317, .Caption = "Baseline", .ChildRecIDsStr = "VXBRID",
    .Flags = 0x00D66000, .FldDescs = VXBFields,
};
class TVXBObj : public TVXObj {
 public:
  TVXBObj() : TVXObj(VXBDesc) {}
  static constexpr auto BaseLineName = FieldOf<std::string>(VXBFields, "BaseLineName");
  static constexpr auto BaseLineFileName = FieldOf<std::string>(VXBFields, "BaseLineFileName");
};

// ---- VXBR: baseline section
inline constexpr TVXFldDesc VXBRFields[] = {
    {.FieldName = "X1", .Type = TVXFieldType::Single, .Caption = "X1 [min]", .Flags = foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "Y1", .Type = TVXFieldType::Single, .Caption = "Y1 [AU]", .Flags = foPrint},
    {.FieldName = "X2", .Type = TVXFieldType::Single, .Caption = "X2 [min]", .Flags = foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "Y2", .Type = TVXFieldType::Single, .Caption = "Y2 [AU]", .Flags = foPrint},
    {.FieldName = "X", .Type = TVXFieldType::Single, .Caption = "X [min]", .Flags = foEdit | foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "Y", .Type = TVXFieldType::Single, .Caption = "Y [AU]", .Flags = foPrint},
    {.FieldName = "GroupedLeft", .Type = TVXFieldType::Boolean, .Flags = foPrint},
    {.FieldName = "GroupedRight", .Type = TVXFieldType::Boolean, .Flags = foPrint},
    {.FieldName = "DataName", .Type = TVXFieldType::Text, .Hint = "To what data line this baseline section belong", .Flags = foEdit | foPrint},
};
// SortExp "X1" has to agree with TVXBRObj::GetSortValue, which returns X1. BrowseFieldList names
// five columns by FieldName in an order of its own, and each name must exist in VXBRFields. Only X
// and DataName carry foEdit; the end points, Y and both grouping flags are print-only.
inline constexpr TVXRecDesc VXBRDesc{
    .Tag = "VXBR", .ClassName = "TVXBRObj", .RecSize = 70, .Caption = "Baseline record", .Flags = 0x00062000,
    .FldDescs = VXBRFields, .SortExp = "X1", .BrowseFieldList = "X1,Y1,X2,Y2,DataName",
};
class TVXBRObj : public TVXObj {
 public:
  TVXBRObj() : TVXObj(VXBRDesc) {}
  static constexpr auto X1 = FieldOf<float>(VXBRFields, "X1");
  static constexpr auto Y1 = FieldOf<float>(VXBRFields, "Y1");
  static constexpr auto X2 = FieldOf<float>(VXBRFields, "X2");
  static constexpr auto Y2 = FieldOf<float>(VXBRFields, "Y2");
  static constexpr auto X = FieldOf<float>(VXBRFields, "X");
  static constexpr auto Y = FieldOf<float>(VXBRFields, "Y");
  static constexpr auto GroupedLeft = FieldOf<bool>(VXBRFields, "GroupedLeft");
  static constexpr auto GroupedRight = FieldOf<bool>(VXBRFields, "GroupedRight");
  static constexpr auto DataName = FieldOf<std::string>(VXBRFields, "DataName");
  // Widens the float X1 to double, so sections order by their start alone. For X1 = 2.5 the key is
  // 2.5, and two sections with equal X1 get equal keys whatever their ends.
  double GetSortValue() const override { return Get(*this, X1); }
};

// ---- VXBD: disabled baseline range
inline constexpr TVXFldDesc VXBDFields[] = {
    {.FieldName = "X1", .Type = TVXFieldType::Single, .Caption = "X1 [min]", .Flags = foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "Y1", .Type = TVXFieldType::Single, .Flags = foPrint},
    {.FieldName = "X2", .Type = TVXFieldType::Single, .Caption = "X2 [min]", .Flags = foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "Y2", .Type = TVXFieldType::Single, .Flags = foPrint},
    {.FieldName = "X", .Type = TVXFieldType::Single, .Caption = "X [min]", .Flags = foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "Y", .Type = TVXFieldType::Single, .Flags = foPrint},
};
// Has the same six coordinates as VXBR but no grouping flags, no DataName and no foEdit field, and
// it sorts by the midpoint of its ends rather than by X1.
inline constexpr TVXRecDesc VXBDDesc{
    .Tag = "VXBD", .ClassName = "TVXBDObj", .RecSize = 64, .Caption = "Baseline disabled", .Flags = 0x00062000,
    .FldDescs = VXBDFields, .SortExp = "(X1+X2)/2", .BrowseFieldList = "X1,Y1,X2,Y2",
};
class TVXBDObj : public TVXObj {
 public:
  TVXBDObj() : TVXObj(VXBDDesc) {}
  static constexpr auto X1 = FieldOf<float>(VXBDFields, "X1");
  static constexpr auto Y1 = FieldOf<float>(VXBDFields, "Y1");
  static constexpr auto X2 = FieldOf<float>(VXBDFields, "X2");
  static constexpr auto Y2 = FieldOf<float>(VXBDFields, "Y2");
  static constexpr auto X = FieldOf<float>(VXBDFields, "X");
  static constexpr auto Y = FieldOf<float>(VXBDFields, "Y");
  // Converting X1 to double before the addition makes the sum and the halving run in double rather
  // than float. For X1 = 3 and X2 = 5 the key is (3 + 5) / 2 = 4, matching SortExp (X1+X2)/2.
  double GetSortValue() const override { return (double(Get(*this, X1)) + Get(*this, X2)) / 2; }
};

// ---- VXMF: data filter
inline constexpr TVXFldDesc VXMFFields[] = {
    {.FieldName = "FilterName", .Type = TVXFieldType::ShortString, .MaxLen = 20, .Flags = foEdit | foPrint},
    {.FieldName = "FilterType", .Type = TVXFieldType::Enum, .EnumType = &FilterTypeEnum, .Flags = foEdit | foPrint, .StripPrefix = "ft"},
    {.FieldName = "AvgPointCount", .Type = TVXFieldType::Int32, .Flags = foEdit | foPrint},
    {.FieldName = "Filter1", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
};
// A filter of the method. FilterType's entry names ft as StripPrefix, and AvgPointCount and
// Filter1 hold its numeric settings with no Default.
inline constexpr TVXRecDesc VXMFDesc{
    .Tag = "VXMF", .ClassName = "TVXMFObj", .RecSize = 70, .Caption = "Filter", .Flags = 0x00060000,
    .FldDescs = VXMFFields,
};
class TVXMFObj : public TVXObj {
 public:
  TVXMFObj() : TVXObj(VXMFDesc) {}
  static constexpr auto FilterName = FieldOf<std::string>(VXMFFields, "FilterName");
  static constexpr auto FilterType = FieldOf<TFilterType>(VXMFFields, "FilterType");
  static constexpr auto AvgPointCount = FieldOf<int32_t>(VXMFFields, "AvgPointCount");
  static constexpr auto Filter1 = FieldOf<float>(VXMFFields, "Filter1");
};

// ---- VXP: peaks
inline constexpr TVXRecDesc VXPDesc{
    .Tag = "VXP", .ClassName = "TVXPObj", .RecSize = 40, .Caption = "Peaks", .ChildRecIDsStr = "VXPRID",
    .Flags = 0x00C66000,
};
// A field-less container whose children are VXPR peaks; both the sample and the method list VXPID
// among their children.
class TVXPObj : public TVXObj {
 public:
  TVXPObj() : TVXObj(VXPDesc) {}
};

// ---- VXPR: peak
inline constexpr TVXFldDesc VXPRFields[] = {
    {.FieldName = "X1", .Type = TVXFieldType::Single, .Caption = "X1 [min]", .Flags = foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "Y1", .Type = TVXFieldType::Single, .Caption = "Y1 [AU]", .Flags = foPrint},
    {.FieldName = "Index1", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "X2", .Type = TVXFieldType::Single, .Caption = "X2 [min]", .Flags = foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "Y2", .Type = TVXFieldType::Single, .Caption = "Y2 [AU]", .Flags = foPrint},
    {.FieldName = "Index2", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "X", .Type = TVXFieldType::Single, .Caption = "X [min]", .Flags = foEdit | foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "Width", .Type = TVXFieldType::Single, .Caption = "Width [min]", .Flags = foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "Height", .Type = TVXFieldType::Single, .Caption = "Height [AU]", .Flags = foPrint},
    {.FieldName = "AreaSize", .Type = TVXFieldType::Single, .Caption = "Area", .Flags = foPrint},
    {.FieldName = "Ratio", .Type = TVXFieldType::Single, .Caption = "Content [%]", .Flags = foPrint, .UserCoef = 0.01f, .NumDec = 2},
    {.FieldName = "PeakName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Caption = "Name", .Flags = foEdit | foPrint},
    {.FieldName = "Amount", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
    {.FieldName = "UsrPeakCoef", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
    {.FieldName = "BaseY1", .Type = TVXFieldType::Single, .Flags = foPrint},
    {.FieldName = "BaseY2", .Type = TVXFieldType::Single, .Flags = foPrint},
    {.FieldName = "GroupName", .Type = TVXFieldType::ShortString, .MaxLen = 12, .Flags = foEdit | foPrint},
    {.FieldName = "Window", .Type = TVXFieldType::Single, .Caption = "Window [min]", .Hint = "In what interval the peaks are considered to be the same", .Flags = foEdit | foPrint, .UserCoef = 60, .NumDec = 2, .Default = "10"},
    {.FieldName = "Response", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
    {.FieldName = "InternalStandard", .Type = TVXFieldType::Boolean, .Flags = foEdit | foPrint},
    {.FieldName = "DataName", .Type = TVXFieldType::Text, .Caption = "Data name", .Hint = "In what data line the peak should be located (e.g.: B for blue line in AAA)", .Flags = foEdit | foPrint},
    // Added after the first file versions: peaks of older files read it empty (no unit said).
    {.FieldName = "AmountUnit", .Type = TVXFieldType::ShortString, .MaxLen = 12, .Caption = "Amount unit", .Hint = "Unit of the peak's amount (e.g.: mg/mL)", .Flags = foEdit | foPrint},
};
inline constexpr TVXRecDesc VXPRDesc{
    .Tag = "VXPR", .ClassName = "TVXPRObj", .RecSize = 180, .Caption = "Peak", .Flags = 0x00062000,
    .FldDescs = VXPRFields, .SortExp = "X",
    .EditFieldList = "PeakName,GroupName,Window,UsrPeakCoef,X,Width,AreaSize,Ratio,Amount,Response,InternalStandard,DataName",
    .BrowseFieldList = "X,PeakName,AreaSize,UsrPeakCoef,Response,Amount,Window,InternalStandard,DataName",
};
// The handles cover all twenty-two entries of VXPRFields in table order, AmountUnit included.
class TVXPRObj : public TVXObj {
 public:
  TVXPRObj() : TVXObj(VXPRDesc) {}
  static constexpr auto X1 = FieldOf<float>(VXPRFields, "X1");
  static constexpr auto Y1 = FieldOf<float>(VXPRFields, "Y1");
  static constexpr auto Index1 = FieldOf<int32_t>(VXPRFields, "Index1");
  static constexpr auto X2 = FieldOf<float>(VXPRFields, "X2");
  static constexpr auto Y2 = FieldOf<float>(VXPRFields, "Y2");
  static constexpr auto Index2 = FieldOf<int32_t>(VXPRFields, "Index2");
  static constexpr auto X = FieldOf<float>(VXPRFields, "X");
  static constexpr auto Width = FieldOf<float>(VXPRFields, "Width");
  static constexpr auto Height = FieldOf<float>(VXPRFields, "Height");
  static constexpr auto AreaSize = FieldOf<float>(VXPRFields, "AreaSize");
  static constexpr auto Ratio = FieldOf<float>(VXPRFields, "Ratio");
  static constexpr auto PeakName = FieldOf<std::string>(VXPRFields, "PeakName");
  static constexpr auto Amount = FieldOf<float>(VXPRFields, "Amount");
  static constexpr auto UsrPeakCoef = FieldOf<float>(VXPRFields, "UsrPeakCoef");
  static constexpr auto BaseY1 = FieldOf<float>(VXPRFields, "BaseY1");
  static constexpr auto BaseY2 = FieldOf<float>(VXPRFields, "BaseY2");
  static constexpr auto GroupName = FieldOf<std::string>(VXPRFields, "GroupName");
  static constexpr auto Window = FieldOf<float>(VXPRFields, "Window");
  static constexpr auto Response = FieldOf<float>(VXPRFields, "Response");
  static constexpr auto InternalStandard = FieldOf<bool>(VXPRFields, "InternalStandard");
  static constexpr auto DataName = FieldOf<std::string>(VXPRFields, "DataName");
  static constexpr auto AmountUnit = FieldOf<std::string>(VXPRFields, "AmountUnit");
  // A peak's key is its X, not the X1 start that baseline sections use, so two peaks at the same X
  // give equal keys.
  double GetSortValue() const override { return Get(*this, X); }
};

// ---- VXX: undo list
inline constexpr TVXRecDesc VXXDesc{
    .Tag = "VXX", .ClassName = "TVXXObj", .RecSize = 40, .Caption = "UnDo list", .ChildRecIDsStr = "VXXRID",
    .Flags = 0x00964000,
};
// A field-less undo list whose children are VXXR records, which declare no fields either.
class TVXXObj : public TVXObj {
 public:
  TVXXObj() : TVXObj(VXXDesc) {}
};

// ---- VXXR: undo record
inline constexpr TVXRecDesc VXXRDesc{
    .Tag = "VXXR", .ClassName = "TVXXRObj", .RecSize = 40, .Caption = "UnDo record", .Flags = 0x00060000,
};
class TVXXRObj : public TVXObj {
 public:
  TVXXRObj() : TVXObj(VXXRDesc) {}
};

// Defined in records/Chromatogram.cpp, where it registers every descriptor declared here,
// seventeen in all, each with the class that is built from it.
void RegisterChromatogramRecordTypes();

}  // namespace elx
