/*
 * Declares record types as triples: a field table; a TVXRecDesc carrying the tag, class name,
 * size, caption, flags, child types and that table; and a TVXObj subclass whose constructor hands
 * the descriptor to the base. Static accessors are built at compile time by FieldOf from the table
 * and a field name, and values move through Get and Set on a record with an accessor. Child lists
 * link the types into trees: VXD-VXDR-VXDP, VXL-VXN-VXND, VXO-VXOR-VXOF, VXT-VXTE, VXU-VXUR,
 * LNG-LNGT and VXI-UDLS-UDLR. Several descriptor members name fields or tags as plain strings that
 * the compiler never checks. Devices.cpp registers every type.
 */
#pragma once
// Record types of the laboratory set-up and the configuration files: instrument, data line
// definitions, device database, channels, object options, to-do list, users, directories
// and language tables.
// Field accessors carry their field names; one that would hide a member of TVXObj or the
// type's own table gets the suffix "Field" (FlagsField, DescField, StateField, FileNameField).
#include <string>

#include "core/VXObj.h"
#include "records/Enums.h"

namespace elx {

// Each ID is computed at compile time from the same text as the Tag of the matching descriptor
// below. Nothing in this header ties VXIID to VXIDesc, so keep the two spellings alike when
// renaming.
inline constexpr TRecID VXIID = StrToRecID("VXI");
inline constexpr TRecID UDLSID = StrToRecID("UDLS");
inline constexpr TRecID UDLRID = StrToRecID("UDLR");
// VXD, VXDR and VXDP form the device tree: VXDDesc lists VXDRID as its child, and VXDRDesc lists
// VXDPID.
inline constexpr TRecID VXDID = StrToRecID("VXD");
inline constexpr TRecID VXDRID = StrToRecID("VXDR");
inline constexpr TRecID VXDPID = StrToRecID("VXDP");
// VXL, VXN and VXND form the channel tree: the channel list holds channels, and each channel holds
// its devices.
inline constexpr TRecID VXLID = StrToRecID("VXL");
inline constexpr TRecID VXNID = StrToRecID("VXN");
inline constexpr TRecID VXNDID = StrToRecID("VXND");
// VXO, VXOR and VXOF nest the same way: options per record type, then options per field of that
// type.
inline constexpr TRecID VXOID = StrToRecID("VXO");
inline constexpr TRecID VXORID = StrToRecID("VXOR");
inline constexpr TRecID VXOFID = StrToRecID("VXOF");
// VXT holds VXTE events, just as VXU holds VXUR accounts and LNG holds LNGT texts.
inline constexpr TRecID VXTID = StrToRecID("VXT");
inline constexpr TRecID VXTEID = StrToRecID("VXTE");
inline constexpr TRecID VXUID = StrToRecID("VXU");
inline constexpr TRecID VXURID = StrToRecID("VXUR");
// UDIR stands alone: its descriptor lists no children and sets Flags to zero.
inline constexpr TRecID UDIRID = StrToRecID("UDIR");
inline constexpr TRecID LNGID = StrToRecID("LNG");
inline constexpr TRecID LNGTID = StrToRecID("LNGT");

// Five foreground and background pairs, referenced only by the DetectState field of VXDRFields
// through FieldColorsList. Only the fourth pair differs from the others.
inline constexpr TVXFieldColors kDetectStateColors[] = {
    {0x000000, 0x000000}, {0x000000, 0x000000}, {0x000000, 0x000000}, {0x000000, 0x4F71DC}, {0x000000, 0x000000},
};

// ---- VXI: instrument
inline constexpr TVXFldDesc VXIFields[] = {
    {.FieldName = "InstrumentTemplate", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Flags = foEdit | foFile | foReadOnly | foPrint},
    {.FieldName = "Column", .Type = TVXFieldType::ShortString, .MaxLen = 60, .Flags = foEdit | foPrint},
    {.FieldName = "MobilePhase", .Type = TVXFieldType::ShortString, .MaxLen = 60, .Flags = foEdit | foPrint},
    {.FieldName = "FlowRate", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
    {.FieldName = "FlowRateUnit", .Type = TVXFieldType::Enum, .EnumType = &FlowRateUnitEnum, .Flags = foEdit | foPrint, .StripPrefix = "fu"},
    {.FieldName = "Detection", .Type = TVXFieldType::ShortString, .MaxLen = 60, .Flags = foEdit | foPrint},
    {.FieldName = "Temperature", .Type = TVXFieldType::Single, .Flags = foEdit | foPrint},
    {.FieldName = "TemperatureUnit", .Type = TVXFieldType::Enum, .EnumType = &TemperatureUnitEnum, .Flags = foEdit | foPrint, .StripPrefix = "tu"},
    {.FieldName = "InstrumentFileName", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Flags = foEdit | foFile | foReadOnly | foPrint},
    {.FieldName = "ChannelName", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Flags = foEdit | foSource | foPrint, .ValuesSource = "VXL"},
    {.FieldName = "Duration", .Type = TVXFieldType::Single, .Caption = "Duration of Analysis [min]", .Flags = foEdit | foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "SamplingInterval", .Type = TVXFieldType::Single, .Caption = "Sampling interval [s]", .Flags = foEdit | foPrint},
    {.FieldName = "DataWaitTimeout", .Type = TVXFieldType::Single, .Caption = "How long wait for data [s]", .Flags = foEdit | foPrint, .Default = "5"},
    {.FieldName = "IdleTime", .Type = TVXFieldType::Single, .Caption = "Sample Idle Time[s]", .Hint = "Interval between sequence samples (end of the first, start of the second)", .Flags = foEdit | foPrint},
    {.FieldName = "FileMask", .Type = TVXFieldType::Text, .Caption = "Sample File Mask", .Flags = foEdit | foPrint, .Default = "Sample*"},
    {.FieldName = "StoreScripts", .Type = TVXFieldType::Boolean, .Caption = "Store used scripts?", .Hint = "Store source code of all scrits used during acquisition?", .Flags = foEdit | foPrint},
    {.FieldName = "Scripts", .Type = TVXFieldType::Text, .Caption = "Scripts", .Flags = foMultiLine | foPrint},
    {.FieldName = "SequenceKind", .Type = TVXFieldType::Enum, .EnumType = &SequenceKindEnum, .Caption = "Sequence Kind", .Flags = foPrint, .StripPrefix = "sk"},
};
// ChildRecIDsStr is plain text naming ID constants, separated by comma and space. The compiler
// does not check it, so a renamed constant must be renamed in this string by hand. Among the
// fields, DataWaitTimeout defaults to the text "5" and FileMask to "Sample*". Defaults are written
// as strings even for numeric fields.
inline constexpr TVXRecDesc VXIDesc{
    .Tag = "VXI", .ClassName = "TVXIObj", .RecSize = 1027, .Caption = "Instrument",
    .ChildRecIDsStr = "USPID, AAPGID, UDLSID", .Flags = 0x00960020, .FldDescs = VXIFields,
};
// Accessors only name a column. Values are read and written through Get(*this, field) and
// Set(*this, field, value), as the TVXDPObj setter and the sort overrides further down do.
class TVXIObj : public TVXObj {
 public:
  // Every class here follows this one-line constructor. A type's behaviour therefore comes from
  // its descriptor, plus the few overrides some classes add.
  TVXIObj() : TVXObj(VXIDesc) {}
  // The initializer of a static constexpr member must be a constant expression, so FieldOf runs at
  // compile time. The type argument follows the table's Type: ShortString and Text map to
  // std::string, Single to float, Int32 to int32_t, Boolean to bool, DateTime to double, and Enum
  // to its enum type.
  static constexpr auto InstrumentTemplate = FieldOf<std::string>(VXIFields, "InstrumentTemplate");
  static constexpr auto Column = FieldOf<std::string>(VXIFields, "Column");
  static constexpr auto MobilePhase = FieldOf<std::string>(VXIFields, "MobilePhase");
  // The flow rate and its unit live in two separate fields. FlowRate itself carries no unit, so
  // readers must consult FlowRateUnit; Temperature pairs with TemperatureUnit in the same way.
  static constexpr auto FlowRate = FieldOf<float>(VXIFields, "FlowRate");
  static constexpr auto FlowRateUnit = FieldOf<TFlowRateUnit>(VXIFields, "FlowRateUnit");
  static constexpr auto Detection = FieldOf<std::string>(VXIFields, "Detection");
  static constexpr auto Temperature = FieldOf<float>(VXIFields, "Temperature");
  static constexpr auto TemperatureUnit = FieldOf<TTemperatureUnit>(VXIFields, "TemperatureUnit");
  // InstrumentFileName, like InstrumentTemplate, combines foFile with foReadOnly. ChannelName
  // instead takes its values from VXL records through foSource.
  static constexpr auto InstrumentFileName = FieldOf<std::string>(VXIFields, "InstrumentFileName");
  static constexpr auto ChannelName = FieldOf<std::string>(VXIFields, "ChannelName");
  // Duration is the only VXI field whose descriptor sets UserCoef (60) and NumDec (2). Its caption
  // is in minutes, while the captions of SamplingInterval, DataWaitTimeout and IdleTime are in
  // seconds.
  static constexpr auto Duration = FieldOf<float>(VXIFields, "Duration");
  static constexpr auto SamplingInterval = FieldOf<float>(VXIFields, "SamplingInterval");
  static constexpr auto DataWaitTimeout = FieldOf<float>(VXIFields, "DataWaitTimeout");
  static constexpr auto IdleTime = FieldOf<float>(VXIFields, "IdleTime");
  static constexpr auto FileMask = FieldOf<std::string>(VXIFields, "FileMask");
  // StoreScripts is an editable flag. Scripts is a multi-line text without foEdit, and
  // SequenceKind is print-only as well.
  static constexpr auto StoreScripts = FieldOf<bool>(VXIFields, "StoreScripts");
  static constexpr auto Scripts = FieldOf<std::string>(VXIFields, "Scripts");
  static constexpr auto SequenceKind = FieldOf<TSequenceKind>(VXIFields, "SequenceKind");
};

// ---- UDLS: data line definitions
inline constexpr TVXFldDesc UDLSFields[] = {
    {.FieldName = "DataLinesName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Flags = foEdit | foPrint},
};
// A single 40-character name, with UDLR raw data lines as children.
inline constexpr TVXRecDesc UDLSDesc{
    .Tag = "UDLS", .ClassName = "TUDLSObj", .RecSize = 81, .Caption = "Data lines", .ChildRecIDsStr = "UDLRID",
    .Flags = 0x00960004, .FldDescs = UDLSFields,
};
class TUDLSObj : public TVXObj {
 public:
  TUDLSObj() : TVXObj(UDLSDesc) {}
  static constexpr auto DataLinesName = FieldOf<std::string>(UDLSFields, "DataLinesName");
};

// ---- UDLR: definition of one raw data line
inline constexpr TVXFldDesc UDLRFields[] = {
    {.FieldName = "DataName", .Type = TVXFieldType::Text, .Caption = "Data Line Name", .Hint = "User defined name of this data line", .Flags = foEdit | foPrint},
    {.FieldName = "Color", .Type = TVXFieldType::Int32, .Flags = foEdit | foReadOnly | foPrint | foColor, .Default = "16711680"},
    {.FieldName = "PropDesc", .Type = TVXFieldType::Text, .Caption = "Prop.Name", .Hint = "Name of the property the value of that should be acquired", .Flags = foEdit | foSource | foPrint, .ValuesSource = "VXDR"},
    {.FieldName = "SamplingInterval", .Type = TVXFieldType::Single, .Caption = "Sampling Interval[s]", .Hint = "How often ask for the value of Prop.Name property", .Flags = foEdit | foPrint},
    {.FieldName = "SamplingKind", .Type = TVXFieldType::Enum, .EnumType = &SamplingKindEnum, .Caption = "Sampling Kind", .Hint = "How to take samples - poll or scan packets", .Flags = foEdit | foPrint},
    {.FieldName = "DeviceName", .Type = TVXFieldType::Text, .Hint = "Name of the device (if any), which property should be scanned", .Flags = foEdit | foSource | foPrint, .ValuesSource = "VXD"},
    {.FieldName = "PointTimeInterval", .Type = TVXFieldType::Single, .Caption = "Point interval[ms]", .Hint = "Interval of data points in packets", .Flags = foEdit | foPrint, .Default = "40"},
    {.FieldName = "MultiplyY", .Type = TVXFieldType::Single, .Hint = "Acquired Y value multiply by this before storing to file", .Flags = foEdit | foPrint, .Default = "1"},
    {.FieldName = "AddY", .Type = TVXFieldType::Single, .Hint = "Add to acquired Y value before storing to file", .Flags = foEdit | foPrint},
};
// NameProp and BrowseFieldList name fields as text, and every name listed appears in UDLRFields.
// PointTimeInterval, MultiplyY and AddY are left out of the browse list. Renaming a field means
// editing these strings too.
inline constexpr TVXRecDesc UDLRDesc{
    .Tag = "UDLR", .ClassName = "TUDLRObj", .RecSize = 73, .Caption = "Raw Data Def.", .Flags = 0x40820024,
    .FldDescs = UDLRFields, .BrowseFieldList = "DataName,Color,DeviceName,PropDesc,SamplingInterval,SamplingKind",
    .NameProp = "DataName",
};
class TUDLRObj : public TVXObj {
 public:
  TUDLRObj() : TVXObj(UDLRDesc) {}
  static constexpr auto DataName = FieldOf<std::string>(UDLRFields, "DataName");
  // An editable but read-only colour field with the default text "16711680". VXN's Color uses the
  // same default.
  static constexpr auto Color = FieldOf<int32_t>(UDLRFields, "Color");
  // PropDesc offers values from VXDR records, and DeviceName offers values from the VXD device
  // database.
  static constexpr auto PropDesc = FieldOf<std::string>(UDLRFields, "PropDesc");
  static constexpr auto SamplingInterval = FieldOf<float>(UDLRFields, "SamplingInterval");
  // SamplingKind sets no StripPrefix, as with VXDP's TypeID and LNGT's TextType. The enums of VXI
  // and VXDR each strip a two-letter prefix.
  static constexpr auto SamplingKind = FieldOf<TSamplingKind>(UDLRFields, "SamplingKind");
  static constexpr auto DeviceName = FieldOf<std::string>(UDLRFields, "DeviceName");
  // Its caption states milliseconds, while the caption of SamplingInterval states seconds. Both
  // are stored as plain floats.
  static constexpr auto PointTimeInterval = FieldOf<float>(UDLRFields, "PointTimeInterval");
  // MultiplyY defaults to the text "1", whereas AddY has no Default entry.
  static constexpr auto MultiplyY = FieldOf<float>(UDLRFields, "MultiplyY");
  static constexpr auto AddY = FieldOf<float>(UDLRFields, "AddY");
};

// ---- VXD: device database
inline constexpr TVXRecDesc VXDDesc{
    .Tag = "VXD", .ClassName = "TVXDObj", .RecSize = 40, .Caption = "Devices", .ChildRecIDsStr = "VXDRID",
    .Flags = 0x00964000,
};
// VXDDesc has no field table, so this record only groups the VXDR devices beneath it. TVXOObj and
// TVXTObj work the same way for their children.
class TVXDObj : public TVXObj {
 public:
  TVXDObj() : TVXObj(VXDDesc) {}
};

// ---- VXDR: device
inline constexpr TVXFldDesc VXDRFields[] = {
    {.FieldName = "AddrStr", .Type = TVXFieldType::ShortString, .MaxLen = 6, .Flags = foPrint},
    {.FieldName = "IDName", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "DeviceName", .Type = TVXFieldType::ShortString, .MaxLen = 80, .Flags = foEdit | foPrint},
    {.FieldName = "DeviceMode", .Type = TVXFieldType::Enum, .EnumType = &DeviceModeEnum, .Flags = foEdit | foPrint, .StripPrefix = "dm"},
    {.FieldName = "DeviceType", .Type = TVXFieldType::Enum, .EnumType = &DeviceTypeEnum, .Flags = foEdit | foPrint, .StripPrefix = "dt"},
    {.FieldName = "IDDesc", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "ExtDevDrvName", .Type = TVXFieldType::Text, .Flags = foEdit | foPrint},
    {.FieldName = "DevicePortName", .Type = TVXFieldType::Text, .Flags = foEdit | foPrint},
    {.FieldName = "SerialNumber", .Type = TVXFieldType::Int32, .Flags = foNoDialog},
    {.FieldName = "DetectState", .Type = TVXFieldType::Enum, .EnumType = &ModuleDetectStateEnum, .Caption = "State", .Flags = foPrint, .FieldColorsList = kDetectStateColors, .StripPrefix = "ds"},
    {.FieldName = "AliveTimeout", .Type = TVXFieldType::Single, .Caption = "Alive timeout[s]", .Hint = "For how long to wait for answer from module", .Flags = foEdit | foPrint},
};
// NameProp is DeviceName. The browse list names seven fields, each present in VXDRFields. AddrStr,
// IDName, SerialNumber and AliveTimeout are absent from it.
inline constexpr TVXRecDesc VXDRDesc{
    .Tag = "VXDR", .ClassName = "TVXDRObj", .RecSize = 155, .Caption = "Device", .ChildRecIDsStr = "VXDPID",
    .Flags = 0x00A60004, .FldDescs = VXDRFields,
    .BrowseFieldList = "IDDesc,DetectState,DeviceName,DeviceMode,DeviceType,ExtDevDrvName,DevicePortName",
    .NameProp = "DeviceName",
};
class TVXDRObj : public TVXObj {
 public:
  TVXDRObj() : TVXObj(VXDRDesc) {}
  // AddrStr is limited to 6 characters, the same limit as PropIDStr of VXDP.
  static constexpr auto AddrStr = FieldOf<std::string>(VXDRFields, "AddrStr");
  static constexpr auto IDName = FieldOf<std::string>(VXDRFields, "IDName");
  static constexpr auto DeviceName = FieldOf<std::string>(VXDRFields, "DeviceName");
  static constexpr auto DeviceMode = FieldOf<TDeviceMode>(VXDRFields, "DeviceMode");
  static constexpr auto DeviceType = FieldOf<TDeviceType>(VXDRFields, "DeviceType");
  static constexpr auto IDDesc = FieldOf<std::string>(VXDRFields, "IDDesc");
  static constexpr auto ExtDevDrvName = FieldOf<std::string>(VXDRFields, "ExtDevDrvName");
  static constexpr auto DevicePortName = FieldOf<std::string>(VXDRFields, "DevicePortName");
  // SerialNumber carries foNoDialog as its only flag, which sets it apart from every other VXDR
  // field.
  static constexpr auto SerialNumber = FieldOf<int32_t>(VXDRFields, "SerialNumber");
  // A print-only enum whose display colours come from kDetectStateColors. The prefix "ds" is
  // stripped from its value names.
  static constexpr auto DetectState = FieldOf<TModuleDetectState>(VXDRFields, "DetectState");
  // AliveTimeout is a float in seconds according to its caption, and its descriptor sets no
  // Default.
  static constexpr auto AliveTimeout = FieldOf<float>(VXDRFields, "AliveTimeout");
};

// ---- VXDP: device property
inline constexpr TVXFldDesc VXDPFields[] = {
    {.FieldName = "PropIDStr", .Type = TVXFieldType::ShortString, .MaxLen = 6, .Flags = foPrint},
    {.FieldName = "PropDesc", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "TypeDesc", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "TypeID", .Type = TVXFieldType::Enum, .EnumType = &ModulePropTypeIDEnum, .Flags = foPrint},
    {.FieldName = "PropFlags", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "ValueInPC", .Type = TVXFieldType::Text, .Hint = "Set by user (or by program)", .Flags = foEdit | foPrint},
    {.FieldName = "ValueInDevice", .Type = TVXFieldType::Text, .Hint = "Value received from the device", .Flags = foPrint},
    {.FieldName = "UpdateInterval", .Type = TVXFieldType::Int32, .Flags = foEdit | foPrint},
    {.FieldName = "ForceTransfer", .Type = TVXFieldType::Boolean, .Flags = foPrint},
};
// No children. The record is named by PropDesc, and its main property is ValueInPC; the browse
// list shows both.
inline constexpr TVXRecDesc VXDPDesc{
    .Tag = "VXDP", .ClassName = "TVXDPObj", .RecSize = 73, .Caption = "Property", .Flags = 0x00260000,
    .FldDescs = VXDPFields, .BrowseFieldList = "PropDesc,ValueInPC", .NameProp = "PropDesc", .MainProp = "ValueInPC",
};
class TVXDPObj : public TVXObj {
 public:
  TVXDPObj() : TVXObj(VXDPDesc) {}
  static constexpr auto PropIDStr = FieldOf<std::string>(VXDPFields, "PropIDStr");
  static constexpr auto PropDesc = FieldOf<std::string>(VXDPFields, "PropDesc");
  static constexpr auto TypeDesc = FieldOf<std::string>(VXDPFields, "TypeDesc");
  static constexpr auto TypeID = FieldOf<TModulePropTypeID>(VXDPFields, "TypeID");
  static constexpr auto PropFlags = FieldOf<int32_t>(VXDPFields, "PropFlags");
  // Of the two value fields, only ValueInPC has foEdit. ValueInDevice is print-only, and
  // FieldStored in Devices.cpp reacts only to ValueInPC's index.
  static constexpr auto ValueInPC = FieldOf<std::string>(VXDPFields, "ValueInPC");
  static constexpr auto ValueInDevice = FieldOf<std::string>(VXDPFields, "ValueInDevice");
  // UpdateInterval is an editable Int32 with no unit given. ForceTransfer is a print-only bool.
  static constexpr auto UpdateInterval = FieldOf<int32_t>(VXDPFields, "UpdateInterval");
  static constexpr auto ForceTransfer = FieldOf<bool>(VXDPFields, "ForceTransfer");
  // Sets the value requested by the PC; the users hear of it (7314) also when the value is
  // unchanged: the property object bound to the record then sends it to the device.
  void SetValueInPC(const std::string& value) { Set(*this, ValueInPC, value); }
  // Every store into ValueInPC, whichever way it comes (typed, text, grid, script).
  void FieldStored(const TVXObjFldDesc& f) override;
};

// ---- VXL: channels
inline constexpr TVXFldDesc VXLFields[] = {
    {.FieldName = "ChannelName", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Caption = "Default Channel", .Hint = "Name of the channel that will be used for new analysis", .Flags = foEdit | foSource | foPrint, .ValuesSource = "VXL"},
};
// Its single field, captioned "Default Channel", offers values from VXL records, which is this
// same tag. The children are VXN channels.
inline constexpr TVXRecDesc VXLDesc{
    .Tag = "VXL", .ClassName = "TVXLObj", .RecSize = 296, .Caption = "Channels", .ChildRecIDsStr = "VXNID",
    .Flags = 0x00960020, .FldDescs = VXLFields,
};
class TVXLObj : public TVXObj {
 public:
  TVXLObj() : TVXObj(VXLDesc) {}
  // Three ChannelName fields exist, all ShortString with a limit of 255: VXI's and VXL's take
  // their values from the VXL source, while VXN's is the editable name itself.
  static constexpr auto ChannelName = FieldOf<std::string>(VXLFields, "ChannelName");
};

// ---- VXN: channel
inline constexpr TVXFldDesc VXNFields[] = {
    {.FieldName = "ChannelName", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Caption = "Channel name", .Hint = "User defined unique name of the channel (=set of devices)", .Flags = foEdit | foPrint},
    {.FieldName = "Color", .Type = TVXFieldType::Int32, .Caption = "Channel Color", .Hint = "Used during acquisition in windows to write channel name", .Flags = foEdit | foReadOnly | foPrint | foColor, .Default = "16711680"},
};
// The channel lists VXND devices as its children. No NameProp is set here.
inline constexpr TVXRecDesc VXNDesc{
    .Tag = "VXN", .ClassName = "TVXNObj", .RecSize = 300, .Caption = "Channel", .ChildRecIDsStr = "VXNDID",
    .Flags = 0x00B60004, .FldDescs = VXNFields,
};
class TVXNObj : public TVXObj {
 public:
  TVXNObj() : TVXObj(VXNDesc) {}
  static constexpr auto ChannelName = FieldOf<std::string>(VXNFields, "ChannelName");
  static constexpr auto Color = FieldOf<int32_t>(VXNFields, "Color");
};

// ---- VXND: device of a channel
inline constexpr TVXFldDesc VXNDFields[] = {
    {.FieldName = "DeviceName", .Type = TVXFieldType::ShortString, .MaxLen = 80, .Flags = foEdit | foSource | foPrint, .ValuesSource = "VXD"},
    {.FieldName = "DeviceAlias", .Type = TVXFieldType::Text, .Flags = foEdit | foPrint},
};
// A leaf record. DeviceName is limited to 80 characters, matching VXDR's DeviceName, whose values
// it offers through the VXD source.
inline constexpr TVXRecDesc VXNDDesc{
    .Tag = "VXND", .ClassName = "TVXNDObj", .RecSize = 125, .Caption = "Channel device", .Flags = 0x00260020,
    .FldDescs = VXNDFields,
};
class TVXNDObj : public TVXObj {
 public:
  TVXNDObj() : TVXObj(VXNDDesc) {}
  static constexpr auto DeviceName = FieldOf<std::string>(VXNDFields, "DeviceName");
  // DeviceAlias is free editable text with no length limit set.
  static constexpr auto DeviceAlias = FieldOf<std::string>(VXNDFields, "DeviceAlias");
};

// ---- VXO: object options
inline constexpr TVXRecDesc VXODesc{
    .Tag = "VXO", .ClassName = "TVXOObj", .RecSize = 40, .Caption = "Objects Options", .ChildRecIDsStr = "VXORID",
    .Flags = 0x00964000,
};
class TVXOObj : public TVXObj {
 public:
  TVXOObj() : TVXObj(VXODesc) {}
};

// ---- VXOR: options of one record type
inline constexpr TVXFldDesc VXORFields[] = {
    {.FieldName = "TheRecIDStr", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Flags = foPrint},
    {.FieldName = "Caption", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "ChildRecIDsStr", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "Flags", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "SortExp", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "EditFieldList", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "BrowseFieldList", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "MenuFieldList", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "BrowseChildRecIDs", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "NameProp", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "MainProp", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "DefDir", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "OpenFilter", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "SaveFilter", .Type = TVXFieldType::Text, .Flags = foPrint},
};
// The field names repeat members of TVXRecDesc used above: Caption, ChildRecIDsStr, Flags,
// SortExp, BrowseFieldList, NameProp and MainProp. Every field is print-only. The children are
// VXOF field options.
inline constexpr TVXRecDesc VXORDesc{
    .Tag = "VXOR", .ClassName = "TVXORObj", .RecSize = 348, .Caption = "Object options", .ChildRecIDsStr = "VXOFID",
    .Flags = 0x00A60000, .FldDescs = VXORFields,
};
class TVXORObj : public TVXObj {
 public:
  TVXORObj() : TVXObj(VXORDesc) {}
  // TheRecIDStr is a ShortString with a limit of 255. It holds the record ID as text.
  static constexpr auto TheRecIDStr = FieldOf<std::string>(VXORFields, "TheRecIDStr");
  static constexpr auto Caption = FieldOf<std::string>(VXORFields, "Caption");
  static constexpr auto ChildRecIDsStr = FieldOf<std::string>(VXORFields, "ChildRecIDsStr");
  static constexpr auto FlagsField = FieldOf<int32_t>(VXORFields, "Flags");
  static constexpr auto SortExp = FieldOf<std::string>(VXORFields, "SortExp");
  static constexpr auto EditFieldList = FieldOf<std::string>(VXORFields, "EditFieldList");
  static constexpr auto BrowseFieldList = FieldOf<std::string>(VXORFields, "BrowseFieldList");
  static constexpr auto MenuFieldList = FieldOf<std::string>(VXORFields, "MenuFieldList");
  static constexpr auto BrowseChildRecIDs = FieldOf<std::string>(VXORFields, "BrowseChildRecIDs");
  static constexpr auto NameProp = FieldOf<std::string>(VXORFields, "NameProp");
  static constexpr auto MainProp = FieldOf<std::string>(VXORFields, "MainProp");
  static constexpr auto DefDir = FieldOf<std::string>(VXORFields, "DefDir");
  static constexpr auto OpenFilter = FieldOf<std::string>(VXORFields, "OpenFilter");
  static constexpr auto SaveFilter = FieldOf<std::string>(VXORFields, "SaveFilter");
};

// ---- VXOF: options of one field (declares more than its fields need)
inline constexpr TVXFldDesc VXOFFields[] = {
    {.FieldName = "FieldName", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Flags = foPrint},
    {.FieldName = "Caption", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "Hint", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "EditWidth", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "BrowseWidth", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "Flags", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "UserCoef", .Type = TVXFieldType::Single, .Flags = foPrint},
    {.FieldName = "NumDec", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "ValuesSourceRecID", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "FieldColorsList", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "Filter", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "Left", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "Top", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "Width", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "Height", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "DefDir", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "StripPrefix", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "EditMask", .Type = TVXFieldType::Text, .Flags = foPrint},
};
// A leaf record. Its field names repeat members of TVXFldDesc, such as FieldName, Caption, Hint,
// Flags, UserCoef, NumDec, FieldColorsList and StripPrefix. All of its fields are print-only.
inline constexpr TVXRecDesc VXOFDesc{
    .Tag = "VXOF", .ClassName = "TVXOFObj", .RecSize = 385, .Caption = "Field definition/options",
    .Flags = 0x00260000, .FldDescs = VXOFFields,
};
class TVXOFObj : public TVXObj {
 public:
  TVXOFObj() : TVXObj(VXOFDesc) {}
  static constexpr auto FieldName = FieldOf<std::string>(VXOFFields, "FieldName");
  static constexpr auto Caption = FieldOf<std::string>(VXOFFields, "Caption");
  static constexpr auto Hint = FieldOf<std::string>(VXOFFields, "Hint");
  static constexpr auto EditWidth = FieldOf<int32_t>(VXOFFields, "EditWidth");
  static constexpr auto BrowseWidth = FieldOf<int32_t>(VXOFFields, "BrowseWidth");
  static constexpr auto FlagsField = FieldOf<int32_t>(VXOFFields, "Flags");
  // UserCoef is a float and NumDec an int32_t, the same kinds of value that VXI's Duration
  // descriptor supplies.
  static constexpr auto UserCoef = FieldOf<float>(VXOFFields, "UserCoef");
  static constexpr auto NumDec = FieldOf<int32_t>(VXOFFields, "NumDec");
  static constexpr auto ValuesSourceRecID = FieldOf<int32_t>(VXOFFields, "ValuesSourceRecID");
  static constexpr auto FieldColorsList = FieldOf<std::string>(VXOFFields, "FieldColorsList");
  static constexpr auto Filter = FieldOf<std::string>(VXOFFields, "Filter");
  // Left, Top, Width and Height are four separate Int32 fields.
  static constexpr auto Left = FieldOf<int32_t>(VXOFFields, "Left");
  static constexpr auto Top = FieldOf<int32_t>(VXOFFields, "Top");
  static constexpr auto Width = FieldOf<int32_t>(VXOFFields, "Width");
  static constexpr auto Height = FieldOf<int32_t>(VXOFFields, "Height");
  static constexpr auto DefDir = FieldOf<std::string>(VXOFFields, "DefDir");
  static constexpr auto StripPrefix = FieldOf<std::string>(VXOFFields, "StripPrefix");
  static constexpr auto EditMask = FieldOf<std::string>(VXOFFields, "EditMask");
};

// ---- VXT: to-do list
inline constexpr TVXRecDesc VXTDesc{
    .Tag = "VXT", .ClassName = "TVXTObj", .RecSize = 40, .Caption = "ToDo list", .ChildRecIDsStr = "VXTEID",
    .Flags = 0x00D66000,
};
class TVXTObj : public TVXObj {
 public:
  TVXTObj() : TVXObj(VXTDesc) {}
};

// ---- VXTE: to-do event
inline constexpr TVXFldDesc VXTEFields[] = {
    {.FieldName = "Priority", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "OriginName", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "Title", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "Desc", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "ExpectedToComplete", .Type = TVXFieldType::DateTime, .Flags = foPrint},
    {.FieldName = "Completed", .Type = TVXFieldType::DateTime, .Flags = foPrint},
};
// SortExp names Priority, and GetSortValue below returns that same field. Keep the two in step
// when renaming.
inline constexpr TVXRecDesc VXTEDesc{
    .Tag = "VXTE", .ClassName = "TVXTEObj", .RecSize = 72, .Caption = "ToDo Event", .Flags = 0x00062000,
    .FldDescs = VXTEFields, .SortExp = "Priority",
};
class TVXTEObj : public TVXObj {
 public:
  TVXTEObj() : TVXObj(VXTEDesc) {}
  static constexpr auto Priority = FieldOf<int32_t>(VXTEFields, "Priority");
  static constexpr auto OriginName = FieldOf<std::string>(VXTEFields, "OriginName");
  static constexpr auto Title = FieldOf<std::string>(VXTEFields, "Title");
  static constexpr auto DescField = FieldOf<std::string>(VXTEFields, "Desc");
  // Both DateTime fields are read as double.
  static constexpr auto ExpectedToComplete = FieldOf<double>(VXTEFields, "ExpectedToComplete");
  static constexpr auto Completed = FieldOf<double>(VXTEFields, "Completed");
  // Converts Priority from int32_t to double. The conversion is exact, since a double holds every
  // int32 value; for example, Priority 3 gives 3.0.
  double GetSortValue() const override { return Get(*this, Priority); }
};

// ---- VXU: users
inline constexpr TVXFldDesc VXUFields[] = {
    {.FieldName = "Desc", .Type = TVXFieldType::Text, .Flags = foEdit | foPrint},
};
// Its only field is Desc, exposed as DescField. The children are VXUR accounts.
inline constexpr TVXRecDesc VXUDesc{
    .Tag = "VXU", .ClassName = "TVXUObj", .RecSize = 44, .Caption = "Users", .ChildRecIDsStr = "VXURID",
    .Flags = 0x00960000, .FldDescs = VXUFields,
};
class TVXUObj : public TVXObj {
 public:
  TVXUObj() : TVXObj(VXUDesc) {}
  static constexpr auto DescField = FieldOf<std::string>(VXUFields, "Desc");
};

// ---- VXUR: user account
inline constexpr TVXFldDesc VXURFields[] = {
    {.FieldName = "UserID", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "UserName", .Type = TVXFieldType::ShortString, .MaxLen = 20, .Flags = foEdit | foPrint},
    {.FieldName = "RealUserName", .Type = TVXFieldType::ShortString, .MaxLen = 60, .Flags = foEdit | foPrint},
    {.FieldName = "Password", .Type = TVXFieldType::ShortString, .MaxLen = 20, .Flags = foEdit | foPrint | foPassword},
};
// A leaf record. UserName and Password share the 20-character limit, RealUserName allows 60, and
// UserID is print-only.
inline constexpr TVXRecDesc VXURDesc{
    .Tag = "VXUR", .ClassName = "TVXURObj", .RecSize = 147, .Caption = "User", .Flags = 0x00060000,
    .FldDescs = VXURFields,
};
class TVXURObj : public TVXObj {
 public:
  // The password is a secret field: every display shows TVXObjField::kSecretMask.
  TVXURObj() : TVXObj(VXURDesc) {}
  // UserID is an Int32 without foEdit, so dialogs list it but do not offer it for editing.
  static constexpr auto UserID = FieldOf<int32_t>(VXURFields, "UserID");
  static constexpr auto UserName = FieldOf<std::string>(VXURFields, "UserName");
  static constexpr auto RealUserName = FieldOf<std::string>(VXURFields, "RealUserName");
  static constexpr auto Password = FieldOf<std::string>(VXURFields, "Password");
};

// ---- UDIR: application directories
inline constexpr TVXFldDesc UDIRFields[] = {
    {.FieldName = "DataDir", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Hint = "Root data directory, if not specified %EXEDIR%DATA\\ used", .Flags = foEdit | foReadOnly | foFolder | foPrint},
    {.FieldName = "MethodDir", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Hint = "Directory for methods, if not specified %DATADIR%Methods\\ used", .Flags = foEdit | foReadOnly | foFolder | foPrint},
    {.FieldName = "SequenceDir", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Hint = "Directory for sequences, if not specified %DATADIR%Sequences\\ used", .Flags = foEdit | foReadOnly | foFolder | foPrint},
    {.FieldName = "PrgDir", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Hint = "Directory for programs, if not specified %DATADIR%Programs\\ used", .Flags = foEdit | foReadOnly | foFolder | foPrint},
    {.FieldName = "ScriptPath", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Hint = "List of script directories, if not specified %DATADIR%Scripts\\ used", .Flags = foEdit | foReadOnly | foFolder | foPrint},
};
// All five fields are ShortStrings limited to 255 and flagged foFolder with foReadOnly. According
// to their hints, DataDir falls back under %EXEDIR%, and the other four fall back under %DATADIR%.
inline constexpr TVXRecDesc UDIRDesc{
    .Tag = "UDIR", .ClassName = "TUDIRObj", .RecSize = 1320, .Caption = "Directories", .Flags = 0x00000000,
    .FldDescs = UDIRFields,
};
class TUDIRObj : public TVXObj {
 public:
  TUDIRObj() : TVXObj(UDIRDesc) {}
  static constexpr auto DataDir = FieldOf<std::string>(UDIRFields, "DataDir");
  static constexpr auto MethodDir = FieldOf<std::string>(UDIRFields, "MethodDir");
  static constexpr auto SequenceDir = FieldOf<std::string>(UDIRFields, "SequenceDir");
  static constexpr auto PrgDir = FieldOf<std::string>(UDIRFields, "PrgDir");
  // The hint calls ScriptPath a list of directories, yet it has the same 255-character limit as
  // the single-directory fields.
  static constexpr auto ScriptPath = FieldOf<std::string>(UDIRFields, "ScriptPath");
};

// ---- LNG: language table
inline constexpr TVXFldDesc LNGFields[] = {
    {.FieldName = "LanguageName", .Type = TVXFieldType::Text, .Flags = foEdit | foPrint},
};
// Holds LanguageName, with LNGT texts as its children.
inline constexpr TVXRecDesc LNGDesc{
    .Tag = "LNG", .ClassName = "TLNGObj", .RecSize = 44, .Caption = "Language texts", .ChildRecIDsStr = "LNGTID",
    .Flags = 0x00D64000, .FldDescs = LNGFields,
};
class TLNGObj : public TVXObj {
 public:
  TLNGObj() : TVXObj(LNGDesc) {}
  static constexpr auto LanguageName = FieldOf<std::string>(LNGFields, "LanguageName");
};

// ---- LNGT: language text
inline constexpr TVXFldDesc LNGTFields[] = {
    {.FieldName = "TextName", .Type = TVXFieldType::Text, .Flags = foEdit | foPrint},
    {.FieldName = "TextValue", .Type = TVXFieldType::Text, .Flags = foEdit | foPrint},
    {.FieldName = "TextType", .Type = TVXFieldType::Enum, .EnumType = &TextTypeEnum, .Flags = foEdit | foPrint},
};
// SortExp names TextName, and GetSortName below returns that same field. Keep the two in step.
inline constexpr TVXRecDesc LNGTDesc{
    .Tag = "LNGT", .ClassName = "TLNGTObj", .RecSize = 49, .Caption = "Language text", .Flags = 0x00060000,
    .FldDescs = LNGTFields, .SortExp = "TextName",
};
class TLNGTObj : public TVXObj {
 public:
  TLNGTObj() : TVXObj(LNGTDesc) {}
  static constexpr auto TextName = FieldOf<std::string>(LNGTFields, "TextName");
  static constexpr auto TextValue = FieldOf<std::string>(LNGTFields, "TextValue");
  static constexpr auto TextType = FieldOf<TTextType>(LNGTFields, "TextType");
  // Returns TextName unchanged, so the sort name of each text record is its key text.
  std::string GetSortName() const override { return Get(*this, TextName); }
};

// Defined in Devices.cpp, where it registers each of the 19 record types declared above.
void RegisterDeviceRecordTypes();

}  // namespace elx
