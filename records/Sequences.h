/*
 * Twenty-one record types follow one pattern: a field table, a descriptor that points at it, and a
 * TVXObj subclass built on that descriptor. Each descriptor lists the record IDs it may hold as
 * children in ChildRecIDsStr, and the subclass has a static accessor per field. The child lists
 * form trees. A sequence holds sample rows, sequence programs and analyser programs, and a
 * sequence program holds timed, event and device lines. A program holds pools of steps,
 * expressions and actions, down to single expressions and actions. The four line types with a
 * SortExp override GetSortValue with the same formula, and every field except those of type Method
 * has an accessor.
 */
#pragma once
// Record types of unattended operation: sequences, sequence programs, the processor,
// general programs and the amino acid analyser.
// Field accessors carry their field names; one that would hide a member of TVXObj or the
// type's own table gets the suffix "Field" (FlagsField, DescField, StateField, FileNameField).
#include <functional>
#include <string>

#include "core/VXObj.h"
#include "records/Enums.h"

namespace elx {

// Each ID is computed at compile time from the same text as its descriptor's Tag.
inline constexpr TRecID VXSQID = StrToRecID("VXSQ");
inline constexpr TRecID VXSRID = StrToRecID("VXSR");
// Three-letter tags such as USP, UPO and AAA sit beside four-letter ones; StrToRecID takes both
// lengths here.
inline constexpr TRecID USPID = StrToRecID("USP");
inline constexpr TRecID USPTID = StrToRecID("USPT");
inline constexpr TRecID USPEID = StrToRecID("USPE");
inline constexpr TRecID USPDID = StrToRecID("USPD");
inline constexpr TRecID UPOID = StrToRecID("UPO");
inline constexpr TRecID UPRSID = StrToRecID("UPRS");
inline constexpr TRecID UPRGID = StrToRecID("UPRG");
inline constexpr TRecID UPSSID = StrToRecID("UPSS");
inline constexpr TRecID UPSTID = StrToRecID("UPST");
inline constexpr TRecID UPEPID = StrToRecID("UPEP");
inline constexpr TRecID UPESID = StrToRecID("UPES");
inline constexpr TRecID UPEXID = StrToRecID("UPEX");
inline constexpr TRecID UPAPID = StrToRecID("UPAP");
inline constexpr TRecID UPASID = StrToRecID("UPAS");
inline constexpr TRecID UPAVID = StrToRecID("UPAV");
inline constexpr TRecID UPACID = StrToRecID("UPAC");
inline constexpr TRecID AAAID = StrToRecID("AAA");
inline constexpr TRecID AAPGID = StrToRecID("AAPG");
// The ChildRecIDsStr and BrowseChildRecIDs texts below spell these constant names inside plain
// strings. The compiler does not tie the two together, so renaming a constant leaves those strings
// unchanged.
inline constexpr TRecID AAPLID = StrToRecID("AAPL");

// Six pairs, one for each TPrgLineState value in order from plsNone to plsSkipped. The State
// fields of USPT, USPE and USPD all point here, so a new line state needs a new pair at the
// matching position.
inline constexpr TVXFieldColors kPrgLineStateColors[] = {
    {0x000000, 0xFFFFFF}, {0xFFFFFF, 0x008000}, {0x000000, 0x00FFFF}, {0x000000, 0x808080}, {0xFFFFFF, 0x0000FF}, {0x000000, 0xFFFFFF},
};
// Differs from kPrgLineStateColors only in its first pair, the one at the position of plsNone;
// only the AAPL State field uses it.
inline constexpr TVXFieldColors kAAPrgLineStateColors[] = {
    {0xFFFFFF, 0xFFFFFF}, {0xFFFFFF, 0x008000}, {0x000000, 0x00FFFF}, {0x000000, 0x808080}, {0xFFFFFF, 0x0000FF}, {0x000000, 0xFFFFFF},
};
// Six pairs for the six TSampleState values, sasWaiting first and sasError last; the sample row's
// SampleState field points at it.
inline constexpr TVXFieldColors kSampleStateColors[] = {
    {0xFFFFFF, 0x008000}, {0x000000, 0x00FFFF}, {0x000000, 0xFFFFFF}, {0x000000, 0x808080}, {0x000000, 0x808080}, {0xFFFFFF, 0x0000FF},
};

// ---- VXSQ: sequence
inline constexpr TVXFldDesc VXSQFields[] = {
    {.FieldName = "SequenceName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Caption = "Sequence name", .Hint = "Sequence name is a name of the subdirectory where samples data will be stored", .Flags = foReadOnly | foPrint},
    {.FieldName = "SequenceDesc", .Type = TVXFieldType::Text, .Caption = "Sequence Desc.", .Flags = foEdit | foPrint},
    {.FieldName = "Active_", .Type = TVXFieldType::Boolean, .Flags = foNoDialog},
    {.FieldName = "ActionOnSignal_", .Type = TVXFieldType::Enum, .EnumType = &ActionOnSignalEnum, .Flags = foNoDialog},
    {.FieldName = "Duration_", .Type = TVXFieldType::Single, .Hint = "Value specified in the instrument info", .Flags = foNoDialog},
    {.FieldName = "IdleTime_", .Type = TVXFieldType::Single, .Hint = "Value specified in the instrument info", .Flags = foNoDialog},
    {.FieldName = "Status", .Type = TVXFieldType::Enum, .EnumType = &SequenceStatusEnum, .Flags = foPrint, .StripPrefix = "ss"},
    {.FieldName = "VialNr", .Type = TVXFieldType::Int32, .Flags = foPrint},
    {.FieldName = "FileMask_", .Type = TVXFieldType::Text, .Hint = "Value specified in the instrument info", .Flags = foNoDialog},
    {.FieldName = "PrgFileName", .Type = TVXFieldType::Text, .Caption = "Program", .Flags = foEdit | foFile | foReadOnly | foPrint, .Filter = "Sequence Program (*.AAP)|*.AAP"},
    {.FieldName = "MethodFileName", .Type = TVXFieldType::Text, .Caption = "Method", .Flags = foEdit | foFile | foReadOnly | foPrint, .Filter = "Method (*.VXM)|*.VXM"},
    {.FieldName = "ResultTableValue", .Type = TVXFieldType::Enum, .EnumType = &ResultTableValueEnum, .Caption = "Results Value", .Hint = "Value of what peak property will be shown in results table", .Flags = foEdit | foPrint, .StripPrefix = "tv"},
    {.FieldName = "DataTemplateFileName", .Type = TVXFieldType::Text, .Caption = "Template", .Flags = foFile | foReadOnly | foPrint, .Filter = "Template (*.VXF)|*.VXT"},
    {.FieldName = "SequenceKind", .Type = TVXFieldType::Enum, .EnumType = &SequenceKindEnum, .Caption = "Sequence Kind", .Flags = foPrint, .StripPrefix = "sk"},
};
// A sequence may hold sample rows, sequence programs and analyser programs among its listed child
// IDs, and its browse view lists only VXSR children. It is the only descriptor in this header with
// open and save filters, both for .VXS files, the same extension the AAA record's SeqFileName
// field filters on.
inline constexpr TVXRecDesc VXSQDesc{
    .Tag = "VXSQ", .ClassName = "TVXSQObj", .RecSize = 118, .Caption = "Sequence",
    .ChildRecIDsStr = "VXSRID, VXIID, VXMID, USPID, AAPGID", .Flags = 0x00B60040, .FldDescs = VXSQFields,
    .BrowseFieldList = "SequenceName,SequenceDesc,Status,VialNr,FileMask", .BrowseChildRecIDs = "VXSRID",
    .OpenFilter = "Sequence (*.VXS)|*.VXS", .SaveFilter = "Sequence (*.VXS)|*.VXS",
};
// Constructed on VXSQDesc; each of the fourteen table fields has an accessor.
class TVXSQObj : public TVXObj {
 public:
  TVXSQObj() : TVXObj(VXSQDesc) {}
  // SequenceName has foReadOnly and a 40-character limit, while SequenceDesc is an editable Text
  // field with no limit.
  static constexpr auto SequenceName = FieldOf<std::string>(VXSQFields, "SequenceName");
  static constexpr auto SequenceDesc = FieldOf<std::string>(VXSQFields, "SequenceDesc");
  // The five fields whose names end in an underscore are the only fields of this table flagged
  // foNoDialog. Three of them carry hints pointing to the instrument info.
  static constexpr auto Active_ = FieldOf<bool>(VXSQFields, "Active_");
  static constexpr auto ActionOnSignal_ = FieldOf<TActionOnSignal>(VXSQFields, "ActionOnSignal_");
  static constexpr auto Duration_ = FieldOf<float>(VXSQFields, "Duration_");
  static constexpr auto IdleTime_ = FieldOf<float>(VXSQFields, "IdleTime_");
  // Status, like VialNr and SequenceKind, has foPrint but not foEdit.
  static constexpr auto Status = FieldOf<TSequenceStatus>(VXSQFields, "Status");
  static constexpr auto VialNr = FieldOf<int32_t>(VXSQFields, "VialNr");
  static constexpr auto FileMask_ = FieldOf<std::string>(VXSQFields, "FileMask_");
  // Filters on *.AAP, the same extension as the sample row's PrgFileName and the AAA record's
  // default program.
  static constexpr auto PrgFileName = FieldOf<std::string>(VXSQFields, "PrgFileName");
  static constexpr auto MethodFileName = FieldOf<std::string>(VXSQFields, "MethodFileName");
  // Read as TResultTableValue, from tvAmount (0) to tvHeight (6).
  static constexpr auto ResultTableValue = FieldOf<TResultTableValue>(VXSQFields, "ResultTableValue");
  static constexpr auto DataTemplateFileName = FieldOf<std::string>(VXSQFields, "DataTemplateFileName");
  // TSequenceKind has two values: skAAA (0) and skStandalone (1).
  static constexpr auto SequenceKind = FieldOf<TSequenceKind>(VXSQFields, "SequenceKind");
};

// ---- VXSR: sample row of a sequence
inline constexpr TVXFldDesc VXSRFields[] = {
    {.FieldName = "SampleName", .Type = TVXFieldType::ShortString, .MaxLen = 20, .Hint = "Sample name (usually unique in the sequence)", .Flags = foEdit | foPrint},
    {.FieldName = "SampleNr", .Type = TVXFieldType::Int32, .Caption = "Sample Nr.", .Hint = "Automatically assigned sample order number", .Flags = foPrint},
    {.FieldName = "VialNr", .Type = TVXFieldType::Int32, .Caption = "Vial Nr.", .Hint = "Number of the sample position in the autosampler", .Flags = foEdit | foPrint},
    {.FieldName = "SampleDesc", .Type = TVXFieldType::ShortString, .MaxLen = 60, .Caption = "Sample Desc.", .Hint = "Longer description of the sample", .Flags = foEdit | foPrint},
    {.FieldName = "DateTime", .Type = TVXFieldType::Int32, .Caption = "Date", .Hint = "Date/Time when the sample was added to sequence", .Flags = foEdit | foFileDate | foPrint},
    {.FieldName = "UserName", .Type = TVXFieldType::ShortString, .MaxLen = 20, .Hint = "Name of the person who made the analysis", .Flags = foEdit | foPrint},
    {.FieldName = "FileName", .Type = TVXFieldType::Text, .Caption = "File name", .Hint = "Name for the file with acquired data", .Flags = foEdit | foPrint, .BrowseWidth = 60},
    {.FieldName = "PrgFileName", .Type = TVXFieldType::Text, .Caption = "Program name", .Hint = "Name of the file with sequence program", .Flags = foEdit | foFile | foReadOnly | foPrint, .Filter = "AA Analyser Program (*.AAP)|*.AAP"},
    {.FieldName = "SampleState", .Type = TVXFieldType::Enum, .EnumType = &SampleStateEnum, .Caption = "State", .Hint = "Current state of the sample", .Flags = foPrint, .FieldColorsList = kSampleStateColors, .StripPrefix = "sas"},
    {.FieldName = "MethodFileName", .Type = TVXFieldType::Text, .Caption = "Method name", .Hint = "Name of method file (used for acquired data evaluation)", .Flags = foEdit | foFile | foReadOnly | foPrint, .Filter = "Method (*.VXM)|*.VXM"},
    {.FieldName = "ProgramLoad", .Type = TVXFieldType::Method, .Caption = "Load Program", .Flags = foNoDialog | foAction},
    {.FieldName = "ProgramEdit", .Type = TVXFieldType::Method, .Caption = "Modify Program", .Flags = foNoDialog | foAction},
    {.FieldName = "ProgramSave", .Type = TVXFieldType::Method, .Caption = "Save Program", .Hint = "Save Program info to file", .Flags = foNoDialog | foAction},
    {.FieldName = "MethodLoad", .Type = TVXFieldType::Method, .Caption = "Load Method", .Hint = "Load method info from file", .Flags = foNoDialog | foAction},
    {.FieldName = "MethodEdit", .Type = TVXFieldType::Method, .Caption = "Modify Method", .Hint = "Modify Method information", .Flags = foNoDialog | foAction},
    {.FieldName = "MethodSave", .Type = TVXFieldType::Method, .Caption = "Save Method", .Hint = "Save method info to file", .Flags = foNoDialog | foAction},
    {.FieldName = "MultiplyFactor", .Type = TVXFieldType::Single, .Caption = "Mult.factor", .Hint = "Used to multiply results with", .Flags = foEdit | foPrint, .Default = "1"},
    {.FieldName = "DivideFactor", .Type = TVXFieldType::Single, .Caption = "Dif.factor", .Hint = "Used to divide results with", .Flags = foEdit | foPrint, .Default = "1"},
    {.FieldName = "CalibrationStandard", .Type = TVXFieldType::Boolean, .Caption = "Cal.std.", .Hint = "Will be this sample used as calibration standard?", .Flags = foEdit | foPrint},
    {.FieldName = "Protocol", .Type = TVXFieldType::Text, .Hint = "Eventual unusual events during acquisition logged here", .Flags = foEdit | foMultiLine | foPrint},
    {.FieldName = "DataTemplateFileName", .Type = TVXFieldType::Text, .Caption = "Template name", .Hint = "Template used for acquiring the sample", .Flags = foEdit | foFile | foReadOnly | foPrint, .Filter = "Template (*.VXT)|*.VXT"},
};
// Sample rows may hold children of the listed IDs, among them analyser and sequence programs.
// BrowseChildRecIDs here is the text 0 rather than an ID name, unlike the sequence's VXSRID.
inline constexpr TVXRecDesc VXSRDesc{
    .Tag = "VXSR", .ClassName = "TVXSRObj", .RecSize = 233, .Caption = "Sample",
    .ChildRecIDsStr = "VXIID, VXMID, AAPGID, USPID", .Flags = 0x00A60044, .FldDescs = VXSRFields,
    .BrowseFieldList = "VialNr,FileName,SampleState,DataTemplateFileName,PrgFileName,MethodFileName,MultiplyFactor,DivideFactor,CalibrationStandard,SampleName,SampleDesc,Date,UserName",
    .BrowseChildRecIDs = "0",
};
// Six of the table's twenty-one fields are of type Method: the load, edit and save entries for
// program and method. They have no accessor; the other fifteen fields do.
class TVXSRObj : public TVXObj {
 public:
  // A new row is dated by the services' clock.
  TVXSRObj();
  // SampleName is a ShortString of at most 20 characters.
  static constexpr auto SampleName = FieldOf<std::string>(VXSRFields, "SampleName");
  // SampleNr has foPrint but no foEdit, and nothing in this header assigns it.
  static constexpr auto SampleNr = FieldOf<int32_t>(VXSRFields, "SampleNr");
  static constexpr auto VialNr = FieldOf<int32_t>(VXSRFields, "VialNr");
  static constexpr auto SampleDesc = FieldOf<std::string>(VXSRFields, "SampleDesc");
  // Stored as int32_t under foFileDate. The constructor in Sequences.cpp writes a packed file date
  // here, or 0 when conversion fails.
  static constexpr auto DateTime = FieldOf<int32_t>(VXSRFields, "DateTime");
  static constexpr auto UserName = FieldOf<std::string>(VXSRFields, "UserName");
  static constexpr auto FileNameField = FieldOf<std::string>(VXSRFields, "FileName");
  static constexpr auto PrgFileName = FieldOf<std::string>(VXSRFields, "PrgFileName");
  // Takes its colours from kSampleStateColors and, like SampleNr, has no foEdit.
  static constexpr auto SampleState = FieldOf<TSampleState>(VXSRFields, "SampleState");
  static constexpr auto MethodFileName = FieldOf<std::string>(VXSRFields, "MethodFileName");
  // Both factors default to 1, given as the text "1" in the descriptor rather than as a float.
  static constexpr auto MultiplyFactor = FieldOf<float>(VXSRFields, "MultiplyFactor");
  static constexpr auto DivideFactor = FieldOf<float>(VXSRFields, "DivideFactor");
  static constexpr auto CalibrationStandard = FieldOf<bool>(VXSRFields, "CalibrationStandard");
  // Protocol is the only field in this header flagged foMultiLine.
  static constexpr auto Protocol = FieldOf<std::string>(VXSRFields, "Protocol");
  static constexpr auto DataTemplateFileName = FieldOf<std::string>(VXSRFields, "DataTemplateFileName");
};

// ---- USP: sequence program
inline constexpr TVXFldDesc USPFields[] = {
    {.FieldName = "PrgName", .Type = TVXFieldType::ShortString, .MaxLen = 60, .Caption = "Sequence Program Name", .Flags = foEdit | foPrint},
    {.FieldName = "PrgDesc", .Type = TVXFieldType::Text, .Caption = "Sequence Program Desc.", .Flags = foEdit | foPrint},
    {.FieldName = "WaitingFor", .Type = TVXFieldType::Text, .Hint = "Named event for which is the program waiting to occur", .Flags = foPrint},
};
// A sequence program may hold timed (USPT), event (USPE) and device (USPD) lines. Its Flags value
// is the same as AAPGDesc's.
inline constexpr TVXRecDesc USPDesc{
    .Tag = "USP", .ClassName = "TUSPObj", .RecSize = 109, .Caption = "Sequence Program",
    .ChildRecIDsStr = "USPTID, USPEID, USPDID", .Flags = 0x00F62002, .FldDescs = USPFields,
};
// Built on USPDesc; WaitingFor is print-only and has no foEdit, unlike the name and description.
class TUSPObj : public TVXObj {
 public:
  TUSPObj() : TVXObj(USPDesc) {}
  // PrgName allows 60 characters here, against 40 for the UPRG program's PrgName.
  static constexpr auto PrgName = FieldOf<std::string>(USPFields, "PrgName");
  static constexpr auto PrgDesc = FieldOf<std::string>(USPFields, "PrgDesc");
  static constexpr auto WaitingFor = FieldOf<std::string>(USPFields, "WaitingFor");
};

// ---- USPT: timed program line
inline constexpr TVXFldDesc USPTFields[] = {
    {.FieldName = "PrgTime", .Type = TVXFieldType::Single, .Caption = "Time [min]", .Flags = foEdit | foReSort | foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "Command", .Type = TVXFieldType::Enum, .EnumType = &SeqCommandEnum, .Caption = "Internal command", .Flags = foEdit | foPrint, .StripPrefix = "sc"},
    {.FieldName = "Script", .Type = TVXFieldType::Text, .Caption = "Script", .Hint = "Name of the script to be run at the Time", .Flags = foEdit | foFile | foReadOnly | foPrint, .Filter = "Scripts (*.IFS)|*.IFS"},
    {.FieldName = "Param1", .Type = TVXFieldType::Text, .Caption = "1st param.", .Hint = "First script command line parameter", .Flags = foEdit | foPrint},
    {.FieldName = "Param2", .Type = TVXFieldType::Text, .Caption = "2nd param.", .Hint = "Second script command line parameter", .Flags = foEdit | foPrint},
    {.FieldName = "Param3", .Type = TVXFieldType::Text, .Caption = "3rd param.", .Hint = "Third script command line parameter", .Flags = foEdit | foPrint},
    {.FieldName = "Note", .Type = TVXFieldType::Text, .Caption = "Note", .Flags = foEdit | foPrint},
    {.FieldName = "State", .Type = TVXFieldType::Enum, .EnumType = &PrgLineStateEnum, .Hint = "State of the program line", .Flags = foPrint, .FieldColorsList = kPrgLineStateColors, .StripPrefix = "pls"},
};
// SortExp names PrgTime, and TUSPTObj::GetSortValue returns that same field, so keep the text and
// the override in step.
inline constexpr TVXRecDesc USPTDesc{
    .Tag = "USPT", .ClassName = "TUSPTObj", .RecSize = 66, .Caption = "Seq.Prg.Line", .Flags = 0x00062044,
    .FldDescs = USPTFields, .SortExp = "PrgTime",
};
// A timed line holds a time, an internal command, a script with three free-text parameters, a note
// and a run state.
class TUSPTObj : public TVXObj {
 public:
  TUSPTObj() : TVXObj(USPTDesc) {}
  // PrgTime carries foReSort and is the line's sort key. UserCoef 60 and NumDec 2 are descriptor
  // data; GetSortValue reads the stored float without applying them.
  static constexpr auto PrgTime = FieldOf<float>(USPTFields, "PrgTime");
  static constexpr auto Command = FieldOf<TSeqCommand>(USPTFields, "Command");
  // The script is chosen as a file through the *.IFS filter and is read-only in the dialog, like
  // the other file-name fields.
  static constexpr auto Script = FieldOf<std::string>(USPTFields, "Script");
  static constexpr auto Param1 = FieldOf<std::string>(USPTFields, "Param1");
  static constexpr auto Param2 = FieldOf<std::string>(USPTFields, "Param2");
  static constexpr auto Param3 = FieldOf<std::string>(USPTFields, "Param3");
  static constexpr auto Note = FieldOf<std::string>(USPTFields, "Note");
  // State has no foEdit and takes its colours from kPrgLineStateColors.
  static constexpr auto StateField = FieldOf<TPrgLineState>(USPTFields, "State");
  // Widens the stored float PrgTime to double, so a time stored as 2.5 gives the key 2.5, matching
  // SortExp.
  double GetSortValue() const override { return Get(*this, PrgTime); }
};

// ---- USPE: event program line
inline constexpr TVXFldDesc USPEFields[] = {
    {.FieldName = "PrgEvent", .Type = TVXFieldType::Enum, .EnumType = &PrgEventEnum, .Caption = "Event", .Flags = foEdit | foPrint},
    {.FieldName = "Condition", .Type = TVXFieldType::Text, .Caption = "Condition", .Flags = foEdit | foPrint, .StripPrefix = "sc"},
    {.FieldName = "Script", .Type = TVXFieldType::Text, .Caption = "Script", .Hint = "Name of the script to be run at the Time", .Flags = foEdit | foFile | foReadOnly | foPrint, .Filter = "Scripts (*.IFS)|*.IFS"},
    {.FieldName = "Param1", .Type = TVXFieldType::Text, .Caption = "1st param.", .Hint = "First script command line parameter", .Flags = foEdit | foPrint},
    {.FieldName = "Param2", .Type = TVXFieldType::Text, .Caption = "2nd param.", .Hint = "Second script command line parameter", .Flags = foEdit | foPrint},
    {.FieldName = "Param3", .Type = TVXFieldType::Text, .Caption = "3rd param.", .Hint = "Third script command line parameter", .Flags = foEdit | foPrint},
    {.FieldName = "Note", .Type = TVXFieldType::Text, .Caption = "Note", .Flags = foEdit | foPrint},
    {.FieldName = "State", .Type = TVXFieldType::Enum, .EnumType = &PrgLineStateEnum, .Hint = "State of the program line", .Flags = foPrint, .FieldColorsList = kPrgLineStateColors, .StripPrefix = "pls"},
};
// SortExp mirrors TUSPEObj::GetSortValue. The -100000 offset puts event lines' keys below any
// PrgTime greater than -99994 in the same program.
inline constexpr TVXRecDesc USPEDesc{
    .Tag = "USPE", .ClassName = "TUSPEObj", .RecSize = 66, .Caption = "Prg.Event Line", .Flags = 0x00062044,
    .FldDescs = USPEFields, .SortExp = "-100000 + ord(PrgEvent)",
};
// An event line has the same script, parameter, note and state fields as a timed line, keyed by an
// event and a condition text instead of a time.
class TUSPEObj : public TVXObj {
 public:
  TUSPEObj() : TVXObj(USPEDesc) {}
  // PrgEvent alone decides the line's sort position; see GetSortValue below.
  static constexpr auto PrgEvent = FieldOf<TPrgEvent>(USPEFields, "PrgEvent");
  static constexpr auto Condition = FieldOf<std::string>(USPEFields, "Condition");
  static constexpr auto Script = FieldOf<std::string>(USPEFields, "Script");
  static constexpr auto Param1 = FieldOf<std::string>(USPEFields, "Param1");
  static constexpr auto Param2 = FieldOf<std::string>(USPEFields, "Param2");
  static constexpr auto Param3 = FieldOf<std::string>(USPEFields, "Param3");
  static constexpr auto Note = FieldOf<std::string>(USPEFields, "Note");
  static constexpr auto StateField = FieldOf<TPrgLineState>(USPEFields, "State");
  // Computes -100000 plus the event's ordinal, as SortExp states. peTimer (3) gives -99997 and
  // peNamed (6) gives -99994, so event lines keep keys between -100000 and -99994. Among
  // themselves they follow the TPrgEvent order, and they stay apart from the timed and device
  // lines of the same USP whose PrgTime lies above that range.
  double GetSortValue() const override { return -100000.0 + double(Get(*this, PrgEvent)); }
};

// ---- USPD: device program line
inline constexpr TVXFldDesc USPDFields[] = {
    {.FieldName = "PrgTime", .Type = TVXFieldType::Single, .Caption = "Time [min]", .Flags = foEdit | foReSort | foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "DeviceAlias", .Type = TVXFieldType::Text, .Caption = "Device alias", .Hint = "In what current channel device should be the command executed", .Flags = foEdit | foPrint},
    {.FieldName = "LineType", .Type = TVXFieldType::Text, .Caption = "Line Type", .Hint = "Type of the program line in device", .Flags = foEdit | foPrint},
    {.FieldName = "Param1", .Type = TVXFieldType::Text, .Caption = "1st param.", .Hint = "First script command line parameter", .Flags = foEdit | foPrint},
    {.FieldName = "Param2", .Type = TVXFieldType::Text, .Caption = "2nd param.", .Hint = "Second script command line parameter", .Flags = foEdit | foPrint},
    {.FieldName = "Param3", .Type = TVXFieldType::Text, .Caption = "3rd param.", .Hint = "Third script command line parameter", .Flags = foEdit | foPrint},
    {.FieldName = "Note", .Type = TVXFieldType::Text, .Caption = "Note", .Flags = foEdit | foPrint},
    {.FieldName = "State", .Type = TVXFieldType::Enum, .EnumType = &PrgLineStateEnum, .Hint = "State of the program line", .Flags = foPrint, .FieldColorsList = kPrgLineStateColors, .StripPrefix = "pls"},
};
// Sorts by PrgTime like USPT, with a matching GetSortValue override below.
inline constexpr TVXRecDesc USPDDesc{
    .Tag = "USPD", .ClassName = "TUSPDObj", .RecSize = 69, .Caption = "Dev.Prg.Line", .Flags = 0x00062044,
    .FldDescs = USPDFields, .SortExp = "PrgTime",
};
// A device line holds a time, a device alias and a line type as free text, three parameters, a
// note and a run state.
class TUSPDObj : public TVXObj {
 public:
  TUSPDObj() : TVXObj(USPDDesc) {}
  static constexpr auto PrgTime = FieldOf<float>(USPDFields, "PrgTime");
  // DeviceAlias and LineType are plain Text fields with no ValuesSource, unlike the device names
  // in UPEX and UPAV, which draw on VXD records.
  static constexpr auto DeviceAlias = FieldOf<std::string>(USPDFields, "DeviceAlias");
  static constexpr auto LineType = FieldOf<std::string>(USPDFields, "LineType");
  static constexpr auto Param1 = FieldOf<std::string>(USPDFields, "Param1");
  static constexpr auto Param2 = FieldOf<std::string>(USPDFields, "Param2");
  static constexpr auto Param3 = FieldOf<std::string>(USPDFields, "Param3");
  static constexpr auto Note = FieldOf<std::string>(USPDFields, "Note");
  static constexpr auto StateField = FieldOf<TPrgLineState>(USPDFields, "State");
  // Same key as TUSPTObj, so timed and device lines of one program are keyed on the same time
  // scale.
  double GetSortValue() const override { return Get(*this, PrgTime); }
};

// ---- UPO: processor
inline constexpr TVXFldDesc UPOFields[] = {
    {.FieldName = "ProcessorName", .Type = TVXFieldType::ShortString, .MaxLen = 60, .Caption = "Processor Name", .Flags = foEdit | foPrint},
    {.FieldName = "ProcessorDesc", .Type = TVXFieldType::ShortString, .MaxLen = 255, .Caption = "Processor Desc.", .Flags = foEdit | foPrint},
};
// UPO is the only descriptor in this header that sets NameProp, which it points at ProcessorName;
// its only child type is the sequence program.
inline constexpr TVXRecDesc UPODesc{
    .Tag = "UPO", .ClassName = "TUPOObj", .RecSize = 357, .Caption = "Processor", .ChildRecIDsStr = "USPID",
    .Flags = 0x00960002, .FldDescs = UPOFields, .NameProp = "ProcessorName",
};
class TUPOObj : public TVXObj {
 public:
  TUPOObj() : TVXObj(UPODesc) {}
  static constexpr auto ProcessorName = FieldOf<std::string>(UPOFields, "ProcessorName");
  // A ShortString of up to 255 characters, the largest MaxLen in this header; the other
  // descriptions here are Text fields.
  static constexpr auto ProcessorDesc = FieldOf<std::string>(UPOFields, "ProcessorDesc");
};

// ---- UPRS: programs pool
inline constexpr TVXFldDesc UPRSFields[] = {
    {.FieldName = "PrgsName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Caption = "Programs pool name", .Flags = foEdit | foPrint},
};
// A programs pool whose only child type is UPRG.
inline constexpr TVXRecDesc UPRSDesc{
    .Tag = "UPRS", .ClassName = "TUPRSObj", .RecSize = 81, .Caption = "Programs", .ChildRecIDsStr = "UPRGID",
    .Flags = 0x00B60002, .FldDescs = UPRSFields,
};
class TUPRSObj : public TVXObj {
 public:
  TUPRSObj() : TVXObj(UPRSDesc) {}
  // PrgsName is capped at 40 characters.
  static constexpr auto PrgsName = FieldOf<std::string>(UPRSFields, "PrgsName");
};

// ---- UPRG: program
inline constexpr TVXFldDesc UPRGFields[] = {
    {.FieldName = "PrgName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Caption = "Program Name", .Flags = foEdit | foPrint},
    {.FieldName = "PrgTime", .Type = TVXFieldType::Single, .Caption = "Program Time", .Hint = "The current time of the program (if running)", .Flags = foPrint},
};
// A program holds three pools: steps (UPSS), expressions (UPEP) and actions (UPAP).
inline constexpr TVXRecDesc UPRGDesc{
    .Tag = "UPRG", .ClassName = "TUPRGObj", .RecSize = 85, .Caption = "Program",
    .ChildRecIDsStr = "UPSSID, UPEPID, UPAPID", .Flags = 0x00B60000, .FldDescs = UPRGFields,
};
class TUPRGObj : public TVXObj {
 public:
  TUPRGObj() : TVXObj(UPRGDesc) {}
  static constexpr auto PrgName = FieldOf<std::string>(UPRGFields, "PrgName");
  // This PrgTime is print-only and has no UserCoef or NumDec, unlike the editable PrgTime of the
  // line types.
  static constexpr auto PrgTime = FieldOf<float>(UPRGFields, "PrgTime");
};

// ---- UPSS: program steps
inline constexpr TVXFldDesc UPSSFields[] = {
    {.FieldName = "PrgStepsName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Flags = foPrint},
};
// Holds UPST steps and no other child type.
inline constexpr TVXRecDesc UPSSDesc{
    .Tag = "UPSS", .ClassName = "TUPSSObj", .RecSize = 81, .Caption = "Program Steps", .ChildRecIDsStr = "UPSTID",
    .Flags = 0x00A60000, .FldDescs = UPSSFields,
};
class TUPSSObj : public TVXObj {
 public:
  TUPSSObj() : TVXObj(UPSSDesc) {}
  // Print-only, with no caption and no foEdit.
  static constexpr auto PrgStepsName = FieldOf<std::string>(UPSSFields, "PrgStepsName");
};

// ---- UPST: program step
inline constexpr TVXFldDesc UPSTFields[] = {
    {.FieldName = "StepName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Caption = "Step Name", .Flags = foEdit | foPrint},
    {.FieldName = "Time", .Type = TVXFieldType::Single, .Caption = "Time [min]", .Flags = foEdit | foPrint},
    {.FieldName = "Duration", .Type = TVXFieldType::Single, .Caption = "Duration [min]", .Flags = foEdit | foPrint},
    {.FieldName = "ActionsName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Caption = "Actions Name", .Flags = foEdit | foSource | foPrint, .ValuesSource = "UPAP"},
    {.FieldName = "CondsName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Caption = "Conditions Name", .Flags = foEdit | foSource | foPrint, .ValuesSource = "UPEP"},
};
// A step may hold set-value actions, command actions and expressions directly, besides naming an
// action set and a condition set through its two source fields.
inline constexpr TVXRecDesc UPSTDesc{
    .Tag = "UPST", .ClassName = "TUPSTObj", .RecSize = 171, .Caption = "Program Step",
    .ChildRecIDsStr = "UPAVID, UPACID, UPEXID", .Flags = 0x00A60020, .FldDescs = UPSTFields,
};
class TUPSTObj : public TVXObj {
 public:
  TUPSTObj() : TVXObj(UPSTDesc) {}
  static constexpr auto StepName = FieldOf<std::string>(UPSTFields, "StepName");
  // Time and Duration are Singles captioned in minutes, with no UserCoef, unlike the line types'
  // PrgTime.
  static constexpr auto Time = FieldOf<float>(UPSTFields, "Time");
  static constexpr auto Duration = FieldOf<float>(UPSTFields, "Duration");
  // ActionsName draws its values from UPAP records and CondsName from UPEP records.
  static constexpr auto ActionsName = FieldOf<std::string>(UPSTFields, "ActionsName");
  static constexpr auto CondsName = FieldOf<std::string>(UPSTFields, "CondsName");
};

// ---- UPEP: expressions pool
inline constexpr TVXFldDesc UPEPFields[] = {
    {.FieldName = "PrgExpsPoolName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Flags = foPrint},
};
// Expression pool whose only child type is the expression set (UPES).
inline constexpr TVXRecDesc UPEPDesc{
    .Tag = "UPEP", .ClassName = "TUPEPObj", .RecSize = 81, .Caption = "Expressions Pool", .ChildRecIDsStr = "UPESID",
    .Flags = 0x00A60000, .FldDescs = UPEPFields,
};
class TUPEPObj : public TVXObj {
 public:
  TUPEPObj() : TVXObj(UPEPDesc) {}
  static constexpr auto PrgExpsPoolName = FieldOf<std::string>(UPEPFields, "PrgExpsPoolName");
};

// ---- UPES: expression set
inline constexpr TVXFldDesc UPESFields[] = {
    {.FieldName = "PrgExpsName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Flags = foPrint},
    {.FieldName = "PrgExpResType", .Type = TVXFieldType::Enum, .EnumType = &VXPrgExpResTypeEnum, .Flags = foPrint},
};
// An expression set holds UPEX expressions and records a result type for them.
inline constexpr TVXRecDesc UPESDesc{
    .Tag = "UPES", .ClassName = "TUPESObj", .RecSize = 82, .Caption = "Expressions Set", .ChildRecIDsStr = "UPEXID",
    .Flags = 0x00A60000, .FldDescs = UPESFields,
};
class TUPESObj : public TVXObj {
 public:
  TUPESObj() : TVXObj(UPESDesc) {}
  static constexpr auto PrgExpsName = FieldOf<std::string>(UPESFields, "PrgExpsName");
  // TVXPrgExpResType runs from rtBool (0) to rtString (3); this field sets no StripPrefix.
  static constexpr auto PrgExpResType = FieldOf<TVXPrgExpResType>(UPESFields, "PrgExpResType");
};

// ---- UPEX: expression
inline constexpr TVXFldDesc UPEXFields[] = {
    {.FieldName = "PrgExpName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Caption = "Exp.Name", .Flags = foEdit | foPrint},
    {.FieldName = "CmpOper", .Type = TVXFieldType::Enum, .EnumType = &VXCmpOperEnum, .Caption = "Compare", .Flags = foEdit | foPrint, .StripPrefix = "co"},
    {.FieldName = "MathOper", .Type = TVXFieldType::Enum, .EnumType = &VXMathOperEnum, .Caption = "Operator", .Flags = foEdit | foPrint, .StripPrefix = "mo"},
    {.FieldName = "LeftBracket", .Type = TVXFieldType::Boolean, .Caption = "Left bracket", .Flags = foEdit | foPrint},
    {.FieldName = "PrgExpSrcType", .Type = TVXFieldType::Enum, .EnumType = &VXPrgExpSrcTypeEnum, .Caption = "Source", .Flags = foEdit | foPrint, .StripPrefix = "st"},
    {.FieldName = "Value", .Type = TVXFieldType::Text, .Caption = "Constant", .Flags = foEdit | foPrint},
    {.FieldName = "PrgExpsName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Caption = "Source Expression Set", .Flags = foEdit | foSource | foPrint, .ValuesSource = "UPEP"},
    {.FieldName = "PrgExpsName_Src_Ptr", .Type = TVXFieldType::Int32, .Flags = foNoDialog},
    {.FieldName = "DeviceName", .Type = TVXFieldType::ShortString, .MaxLen = 80, .Caption = "Device Name", .Flags = foEdit | foSource | foPrint, .ValuesSource = "VXD"},
    {.FieldName = "DeviceName_Src_Ptr", .Type = TVXFieldType::Int32, .Flags = foNoDialog},
    {.FieldName = "PropIDStr", .Type = TVXFieldType::ShortString, .MaxLen = 6, .Caption = "Property Name", .Flags = foEdit | foSource | foPrint, .ValuesSource = "VXDR"},
    {.FieldName = "PropIDStr_Src_Ptr", .Type = TVXFieldType::Int32, .Flags = foNoDialog},
    {.FieldName = "RightBracket", .Type = TVXFieldType::Boolean, .Caption = "Right bracket", .Flags = foEdit | foPrint},
};
// An expression is a leaf: its descriptor lists no child IDs.
inline constexpr TVXRecDesc UPEXDesc{
    .Tag = "UPEX", .ClassName = "TUPEXObj", .RecSize = 231, .Caption = "Expression", .Flags = 0x00260020,
    .FldDescs = UPEXFields,
};
// Thirteen fields, each with an accessor, including three pairs of a foSource name field and a
// foNoDialog Int32 companion.
class TUPEXObj : public TVXObj {
 public:
  TUPEXObj() : TVXObj(UPEXDesc) {}
  static constexpr auto PrgExpName = FieldOf<std::string>(UPEXFields, "PrgExpName");
  // coNone and moNone are value 0 of their enums, so a zeroed expression line carries neither a
  // comparison nor an operator.
  static constexpr auto CmpOper = FieldOf<TVXCmpOper>(UPEXFields, "CmpOper");
  static constexpr auto MathOper = FieldOf<TVXMathOper>(UPEXFields, "MathOper");
  static constexpr auto LeftBracket = FieldOf<bool>(UPEXFields, "LeftBracket");
  // Chooses among stPrgExps (0), stDeviceProp (1) and stConstant (2). The fields after it offer a
  // constant, a source expression set, a device and a property.
  static constexpr auto PrgExpSrcType = FieldOf<TVXPrgExpSrcType>(UPEXFields, "PrgExpSrcType");
  static constexpr auto Value = FieldOf<std::string>(UPEXFields, "Value");
  static constexpr auto PrgExpsName = FieldOf<std::string>(UPEXFields, "PrgExpsName");
  // Each _Src_Ptr companion is an Int32 kept out of dialogs and follows the source field whose
  // name it extends.
  static constexpr auto PrgExpsName_Src_Ptr = FieldOf<int32_t>(UPEXFields, "PrgExpsName_Src_Ptr");
  static constexpr auto DeviceName = FieldOf<std::string>(UPEXFields, "DeviceName");
  static constexpr auto DeviceName_Src_Ptr = FieldOf<int32_t>(UPEXFields, "DeviceName_Src_Ptr");
  // PropIDStr holds at most six characters and draws its values from VXDR records.
  static constexpr auto PropIDStr = FieldOf<std::string>(UPEXFields, "PropIDStr");
  static constexpr auto PropIDStr_Src_Ptr = FieldOf<int32_t>(UPEXFields, "PropIDStr_Src_Ptr");
  static constexpr auto RightBracket = FieldOf<bool>(UPEXFields, "RightBracket");
};

// ---- UPAP: actions pool
inline constexpr TVXFldDesc UPAPFields[] = {
    {.FieldName = "ActionsPoolName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Caption = "Actions Pool Name", .Flags = foEdit | foPrint},
};
// Actions pool whose only child type is the action set (UPAS).
inline constexpr TVXRecDesc UPAPDesc{
    .Tag = "UPAP", .ClassName = "TUPAPObj", .RecSize = 81, .Caption = "Actions Pool", .ChildRecIDsStr = "UPASID",
    .Flags = 0x00A60000, .FldDescs = UPAPFields,
};
class TUPAPObj : public TVXObj {
 public:
  TUPAPObj() : TVXObj(UPAPDesc) {}
  static constexpr auto ActionsPoolName = FieldOf<std::string>(UPAPFields, "ActionsPoolName");
};

// ---- UPAS: action set
inline constexpr TVXFldDesc UPASFields[] = {
    {.FieldName = "ActionsName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Caption = "Actions Set Name", .Flags = foEdit | foPrint},
};
// An action set may hold set-value (UPAV) and command (UPAC) actions, the same two kinds a step
// may hold directly.
inline constexpr TVXRecDesc UPASDesc{
    .Tag = "UPAS", .ClassName = "TUPASObj", .RecSize = 81, .Caption = "Actions Set",
    .ChildRecIDsStr = "UPAVID, UPACID", .Flags = 0x00A60000, .FldDescs = UPASFields,
};
class TUPASObj : public TVXObj {
 public:
  TUPASObj() : TVXObj(UPASDesc) {}
  static constexpr auto ActionsName = FieldOf<std::string>(UPASFields, "ActionsName");
};

// ---- UPAV: set-value action
inline constexpr TVXFldDesc UPAVFields[] = {
    {.FieldName = "ActionName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Caption = "Assignment Name", .Flags = foEdit | foPrint},
    {.FieldName = "DeviceName", .Type = TVXFieldType::ShortString, .MaxLen = 80, .Flags = foEdit | foSource | foPrint, .ValuesSource = "VXD"},
    {.FieldName = "PropDesc", .Type = TVXFieldType::Text, .Flags = foEdit | foSource | foPrint, .ValuesSource = "VXDR"},
    {.FieldName = "PropValue", .Type = TVXFieldType::Text, .Caption = "Value", .Flags = foEdit | foPrint},
    {.FieldName = "PropDesc_Src_Ptr", .Type = TVXFieldType::Int32, .Flags = foNoDialog},
};
// A leaf whose browse list shows four of its five fields, leaving out PropDesc_Src_Ptr.
inline constexpr TVXRecDesc UPAVDesc{
    .Tag = "UPAV", .ClassName = "TUPAVObj", .RecSize = 174, .Caption = "Set Value Action", .Flags = 0x00260020,
    .FldDescs = UPAVFields, .BrowseFieldList = "ActionName,DeviceName,PropDesc,PropValue",
};
class TUPAVObj : public TVXObj {
 public:
  TUPAVObj() : TVXObj(UPAVDesc) {}
  static constexpr auto ActionName = FieldOf<std::string>(UPAVFields, "ActionName");
  // DeviceName draws on VXD records but, unlike in UPEX, has no _Src_Ptr companion; only PropDesc
  // has one here.
  static constexpr auto DeviceName = FieldOf<std::string>(UPAVFields, "DeviceName");
  static constexpr auto PropDesc = FieldOf<std::string>(UPAVFields, "PropDesc");
  static constexpr auto PropValue = FieldOf<std::string>(UPAVFields, "PropValue");
  static constexpr auto PropDesc_Src_Ptr = FieldOf<int32_t>(UPAVFields, "PropDesc_Src_Ptr");
};

// ---- UPAC: command action
inline constexpr TVXFldDesc UPACFields[] = {
    {.FieldName = "ActionName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Flags = foPrint},
    {.FieldName = "Command", .Type = TVXFieldType::Text, .Flags = foPrint},
    {.FieldName = "Method", .Type = TVXFieldType::Method, .Flags = foAction | foPrint},
};
// A leaf; its Method field is the only one in this table flagged foAction.
inline constexpr TVXRecDesc UPACDesc{
    .Tag = "UPAC", .ClassName = "TUPACObj", .RecSize = 93, .Caption = "Command Action", .Flags = 0x00260000,
    .FldDescs = UPACFields,
};
// Two accessors for three fields: the Method-type field has none, as with the sample row's Method
// fields.
class TUPACObj : public TVXObj {
 public:
  TUPACObj() : TVXObj(UPACDesc) {}
  static constexpr auto ActionName = FieldOf<std::string>(UPACFields, "ActionName");
  static constexpr auto Command = FieldOf<std::string>(UPACFields, "Command");
};

// ---- AAA: amino acid analyser settings
inline constexpr TVXFldDesc AAAFields[] = {
    {.FieldName = "AAAName", .Type = TVXFieldType::ShortString, .MaxLen = 40, .Hint = "Name of the AAA setup", .Flags = foNoDialog, .Default = "AAA"},
    {.FieldName = "AAADesc", .Type = TVXFieldType::Text, .Caption = "AAA Desc.", .Hint = "Description of the AAA setup", .Flags = foNoDialog},
    {.FieldName = "SeqsDir", .Type = TVXFieldType::Text, .Caption = "Sequences directory", .Hint = "Directory for new sequence files/directories", .Flags = foEdit | foReadOnly | foFolder | foPrint | foButtonOnly},
    {.FieldName = "PrgsDir", .Type = TVXFieldType::Text, .Caption = "Programs directory", .Hint = "Directory for program files", .Flags = foEdit | foReadOnly | foFolder | foPrint | foButtonOnly},
    {.FieldName = "MethodsDir", .Type = TVXFieldType::Text, .Caption = "Methods directory", .Hint = "Directory for method files", .Flags = foEdit | foReadOnly | foFolder | foPrint | foButtonOnly},
    {.FieldName = "SeqFileName", .Type = TVXFieldType::Text, .Caption = "Current Sequence", .Hint = "File name of the current sequence", .Flags = foEdit | foFile | foReadOnly | foPrint, .Filter = "Sequences (*.VXS)|*.VXS"},
    {.FieldName = "PrgFileName", .Type = TVXFieldType::Text, .Caption = "Default Prog.Name", .Hint = "Default AA Program file for new sequence", .Flags = foEdit | foFile | foReadOnly | foPrint, .Filter = "Programs (*.AAP)|*.AAP"},
    {.FieldName = "MethodFileName", .Type = TVXFieldType::Text, .Caption = "Default mehod for new sequence", .Flags = foEdit | foFile | foReadOnly | foPrint, .Filter = "Methods (*.VXM)|*.VXM"},
    {.FieldName = "P1_FLOW", .Type = TVXFieldType::Single, .Caption = "P1 Flow[ml/min]", .Flags = foEdit | foPrint, .UserCoef = 1000, .NumDec = 2, .Default = "300"},
    {.FieldName = "P1_PRESS_L", .Type = TVXFieldType::Single, .Caption = "P1 Press Min[MPa]", .Flags = foEdit | foPrint, .UserCoef = 10, .NumDec = 1, .Default = "10"},
    {.FieldName = "P1_PRESS_H", .Type = TVXFieldType::Single, .Caption = "P1 Press Max[MPa]", .Flags = foEdit | foPrint, .UserCoef = 10, .NumDec = 1, .Default = "70"},
    {.FieldName = "P1PressDev", .Type = TVXFieldType::Single, .Caption = "P1 Deviation[%]", .Flags = foEdit | foPrint, .Default = "10"},
    {.FieldName = "P2_FLOW", .Type = TVXFieldType::Single, .Caption = "P2 Flow[ml/min]", .Flags = foEdit | foPrint, .UserCoef = 1000, .NumDec = 2, .Default = "200"},
    {.FieldName = "P2_PRESS_L", .Type = TVXFieldType::Single, .Caption = "P2 Press Min[MPa]", .Flags = foEdit | foPrint, .UserCoef = 10, .NumDec = 1, .Default = "0"},
    {.FieldName = "P2_PRESS_H", .Type = TVXFieldType::Single, .Caption = "P2 Press Max[MPa]", .Flags = foEdit | foPrint, .UserCoef = 10, .NumDec = 1, .Default = "40"},
    {.FieldName = "P2PressDev", .Type = TVXFieldType::Single, .Caption = "P2 Deviation[%]", .Flags = foEdit | foPrint, .Default = "40"},
    {.FieldName = "AS_TEMP1RQ", .Type = TVXFieldType::Single, .Caption = "Column Temp.[°C]", .Flags = foEdit | foPrint, .UserCoef = 10, .NumDec = 2, .Default = "500"},
    {.FieldName = "AsTempMinDif", .Type = TVXFieldType::Single, .Caption = "Col.Temp.Min-Dif[°C]", .Hint = "Substracting this from Column.Temp. gives minimal allowed temp.", .Flags = foEdit | foPrint, .UserCoef = 10, .NumDec = 2, .Default = "50"},
    {.FieldName = "AsTempMaxDif", .Type = TVXFieldType::Single, .Caption = "Col.Temp.Max-Dif[°C]", .Hint = "Adding this to Column.Temp. gives maximal allowed temp.", .Flags = foEdit | foPrint, .UserCoef = 10, .NumDec = 2, .Default = "50"},
    {.FieldName = "AsTempDev", .Type = TVXFieldType::Single, .Caption = "Column Temp.Dev.[%]", .Flags = foEdit | foPrint, .Default = "10"},
    {.FieldName = "DET_TEMP1RQ", .Type = TVXFieldType::Single, .Caption = "React.Temp.[°C]", .Hint = "Requested temperature in reactor", .Flags = foEdit | foPrint, .UserCoef = 10, .NumDec = 2, .Default = "1210"},
    {.FieldName = "DetTempMinDif", .Type = TVXFieldType::Single, .Caption = "React.Temp.Min-Dif[°C]", .Hint = "Substracting this from React.Temp. gives minimal allowed temp.", .Flags = foEdit | foPrint, .UserCoef = 10, .NumDec = 2, .Default = "50"},
    {.FieldName = "DetTempMaxDif", .Type = TVXFieldType::Single, .Caption = "React.Temp.Max-Dif[°C]", .Hint = "Adding this to React.Temp. gives maximal allowed temp.", .Flags = foEdit | foPrint, .UserCoef = 10, .NumDec = 2, .Default = "50"},
    {.FieldName = "DetTempDev", .Type = TVXFieldType::Single, .Caption = "React.Temp.Dev.[%]", .Flags = foEdit | foPrint, .Default = "10"},
    {.FieldName = "AAAState", .Type = TVXFieldType::Enum, .EnumType = &AAAStateEnum, .Flags = foNoDialog},
    {.FieldName = "PumpStartInhibit", .Type = TVXFieldType::Boolean, .Flags = foNoDialog},
};
// The analyser setup; VXIID is its only listed child ID.
inline constexpr TVXRecDesc AAADesc{
    .Tag = "AAA", .ClassName = "TAAAObj", .RecSize = 175, .Caption = "Amino Acid Analyser", .ChildRecIDsStr = "VXIID",
    .Flags = 0x00B60040, .FldDescs = AAAFields,
};
// Twenty-six fields, each with an accessor. AAAName, AAADesc, AAAState and PumpStartInhibit are
// the four flagged foNoDialog.
class TAAAObj : public TVXObj {
 public:
  TAAAObj() : TVXObj(AAADesc) {}
  // Defaults to the text AAA.
  static constexpr auto AAAName = FieldOf<std::string>(AAAFields, "AAAName");
  static constexpr auto AAADescField = FieldOf<std::string>(AAAFields, "AAADesc");
  // The three directory fields combine foFolder and foButtonOnly with foReadOnly. The three file
  // fields after them filter on .VXS, .AAP and .VXM.
  static constexpr auto SeqsDir = FieldOf<std::string>(AAAFields, "SeqsDir");
  static constexpr auto PrgsDir = FieldOf<std::string>(AAAFields, "PrgsDir");
  static constexpr auto MethodsDir = FieldOf<std::string>(AAAFields, "MethodsDir");
  static constexpr auto SeqFileName = FieldOf<std::string>(AAAFields, "SeqFileName");
  static constexpr auto PrgFileName = FieldOf<std::string>(AAAFields, "PrgFileName");
  static constexpr auto MethodFileName = FieldOf<std::string>(AAAFields, "MethodFileName");
  // The pump fields form two parallel groups: flow, low and high pressure, and a percent
  // deviation. P1 defaults to 300, 10, 70 and 10, and P2 to 200, 0, 40 and 40; the deviation
  // fields set no UserCoef.
  static constexpr auto P1_FLOW = FieldOf<float>(AAAFields, "P1_FLOW");
  static constexpr auto P1_PRESS_L = FieldOf<float>(AAAFields, "P1_PRESS_L");
  static constexpr auto P1_PRESS_H = FieldOf<float>(AAAFields, "P1_PRESS_H");
  static constexpr auto P1PressDev = FieldOf<float>(AAAFields, "P1PressDev");
  static constexpr auto P2_FLOW = FieldOf<float>(AAAFields, "P2_FLOW");
  static constexpr auto P2_PRESS_L = FieldOf<float>(AAAFields, "P2_PRESS_L");
  static constexpr auto P2_PRESS_H = FieldOf<float>(AAAFields, "P2_PRESS_H");
  static constexpr auto P2PressDev = FieldOf<float>(AAAFields, "P2PressDev");
  // Column and reactor temperatures each have a requested value, a minimum and a maximum
  // difference, and a percent deviation. All are Singles with UserCoef 10 except the deviation.
  static constexpr auto AS_TEMP1RQ = FieldOf<float>(AAAFields, "AS_TEMP1RQ");
  // Applied to the defaults, the hint's rule gives 500 - 50 = 450 and 500 + 50 = 550, in the same
  // stored units as AS_TEMP1RQ. The reactor's defaults, 1210 and 50, give 1160 and 1260.
  static constexpr auto AsTempMinDif = FieldOf<float>(AAAFields, "AsTempMinDif");
  static constexpr auto AsTempMaxDif = FieldOf<float>(AAAFields, "AsTempMaxDif");
  static constexpr auto AsTempDev = FieldOf<float>(AAAFields, "AsTempDev");
  static constexpr auto DET_TEMP1RQ = FieldOf<float>(AAAFields, "DET_TEMP1RQ");
  static constexpr auto DetTempMinDif = FieldOf<float>(AAAFields, "DetTempMinDif");
  static constexpr auto DetTempMaxDif = FieldOf<float>(AAAFields, "DetTempMaxDif");
  static constexpr auto DetTempDev = FieldOf<float>(AAAFields, "DetTempDev");
  // TAAAState has twelve values, from aasDisconnected (0) to aasRunning (11). The field's only
  // flag is foNoDialog.
  static constexpr auto AAAState = FieldOf<TAAAState>(AAAFields, "AAAState");
  // A bool kept out of dialogs, with no default in its descriptor.
  static constexpr auto PumpStartInhibit = FieldOf<bool>(AAAFields, "PumpStartInhibit");
};

// ---- AAPG: analyser program
inline constexpr TVXFldDesc AAPGFields[] = {
    {.FieldName = "PrgName", .Type = TVXFieldType::ShortString, .MaxLen = 60, .Caption = "Program Name", .Flags = foEdit | foPrint},
    {.FieldName = "PrgDesc", .Type = TVXFieldType::Text, .Caption = "Program Desc.", .Flags = foEdit | foPrint},
};
// Analyser program whose only child type is AAPL lines; its Flags value equals USPDesc's.
inline constexpr TVXRecDesc AAPGDesc{
    .Tag = "AAPG", .ClassName = "TAAPGObj", .RecSize = 105, .Caption = "AA Program", .ChildRecIDsStr = "AAPLID",
    .Flags = 0x00F62002, .FldDescs = AAPGFields,
};
class TAAPGObj : public TVXObj {
 public:
  TAAPGObj() : TVXObj(AAPGDesc) {}
  // Same two fields, PrgName and PrgDesc, as the sequence program, with the same 60-character name
  // limit.
  static constexpr auto PrgName = FieldOf<std::string>(AAPGFields, "PrgName");
  static constexpr auto PrgDesc = FieldOf<std::string>(AAPGFields, "PrgDesc");
};

// ---- AAPL: analyser program line
inline constexpr TVXFldDesc AAPLFields[] = {
    {.FieldName = "PrgTime", .Type = TVXFieldType::Single, .Caption = "Time [min]", .Flags = foEdit | foReSort | foPrint, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "Temperature", .Type = TVXFieldType::Single, .Caption = "Column T[°C]", .Flags = foEdit | foPrint, .NumDec = 2},
    {.FieldName = "BufferNr", .Type = TVXFieldType::Enum, .EnumType = &AABufferNrEnum, .Caption = "Buffer Nr.", .Flags = foEdit | foPrint, .StripPrefix = "bn"},
    {.FieldName = "Command", .Type = TVXFieldType::Enum, .EnumType = &AACommandEnum, .Caption = "AA Command", .Flags = foEdit | foPrint, .StripPrefix = "ac"},
    {.FieldName = "Note", .Type = TVXFieldType::Text, .Caption = "Note", .Flags = foEdit | foPrint},
    {.FieldName = "State", .Type = TVXFieldType::Enum, .EnumType = &PrgLineStateEnum, .Hint = "State of the program line", .Flags = foPrint, .FieldColorsList = kAAPrgLineStateColors, .StripPrefix = "pls"},
};
// Sorts by PrgTime, with a matching override in TAAPLObj.
inline constexpr TVXRecDesc AAPLDesc{
    .Tag = "AAPL", .ClassName = "TAAPLObj", .RecSize = 55, .Caption = "AA Prg.Line", .Flags = 0x00062044,
    .FldDescs = AAPLFields, .SortExp = "PrgTime",
};
class TAAPLObj : public TVXObj {
 public:
  TAAPLObj() : TVXObj(AAPLDesc) {}
  static constexpr auto PrgTime = FieldOf<float>(AAPLFields, "PrgTime");
  // Temperature has NumDec 2 but no UserCoef, while PrgTime above it has UserCoef 60.
  static constexpr auto Temperature = FieldOf<float>(AAPLFields, "Temperature");
  // Value 0 is bnNoChange; bn1 to bn6 store 1 to 6.
  static constexpr auto BufferNr = FieldOf<TAABufferNr>(AAPLFields, "BufferNr");
  // TAACommand runs from acNone (0) to acLoad (7).
  static constexpr auto Command = FieldOf<TAACommand>(AAPLFields, "Command");
  static constexpr auto Note = FieldOf<std::string>(AAPLFields, "Note");
  // Colours come from kAAPrgLineStateColors rather than kPrgLineStateColors.
  static constexpr auto StateField = FieldOf<TPrgLineState>(AAPLFields, "State");
  // Same PrgTime key as the sequence program's timed and device lines.
  double GetSortValue() const override { return Get(*this, PrgTime); }
};

// The wall clock (days since 1899-12-30) that dates a new sample row. The application installs

void RegisterSequenceRecordTypes();

}  // namespace elx
