/*
 * Checks every registered record type against a table of expected class names, declared sizes,
 * flags, field layouts, non-zero defaults and scaled displays, then saves each new record in
 * binary and text form and loads it back. Small helpers turn field descriptors, raw texts and
 * default lists into joined strings, so a whole record is compared as one line and a mismatch
 * shows every field at once. Two more tests check the order that Sort gives the children of
 * several owner types, and that copying, clipboard copy and paste keep children created under
 * parents whose type did not list them. The fixture registers all record types before each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/VXFObj.h"
#include "core/VXObjFields.h"
#include "core/VXRegistry.h"
#include "records/Register.h"
#include "tests/TestUtil.h"

namespace elx {
namespace {

// What every record type promises a new record: class, declared size, flags, its own fields
// in stored order with their kinds, the defaults that are not zero (raw text) and the display
// of every scaled field.
// Kinds: i int32, f single, d double, D date-time, b Boolean, t text, m method,
// S<n> short string of at most n characters, E<type> enumeration.
struct TTypeRow {
  // Tag text, turned into a record ID with StrToRecID both to find the registered type and to
  // match the row in RowOf.
  const char* Tag;
  const char* ClassName;
  // Expected RecSize(); for all types but VXOF it must also equal 40 header bytes plus the widths
  // of the own fields.
  int RecSize;
  // A new record's flags must equal this value with bit 0x01000000 also set; rfCreated is checked
  // on its own.
  uint32_t Flags;
  // Own fields in stored order as Name:Kind joined by single spaces, compared as one string, so
  // order, spacing and short-string lengths all matter.
  const char* Fields;
  // Name=raw text pairs split by ParsePairs; any own field not listed here is expected to read its
  // ZeroText.
  const char* Defaults;
  // Display text of each field with a non-zero user coefficient, in field order; for example VXM
  // stores BaseMinInterval as raw 20 but shows 0.33.
  const char* Scaled;
};

// Rows need not cover every registered type: a type without a row still gets the class-name,
// size-arithmetic and round-trip checks, but not the layout, default and flag checks.
const TTypeRow kTypes[] = {
    {"VXA", "TVXAObj", 182, 0x00B60002,
     "SampleName:S20 SampleDesc:S60 Amount:f ISTDAmount:f InjectionVolume:f CalibrationStandard:b ExternalStartEnabled:b UserID:i UserName:S20 MultiplyFactor:f DateTime:i DivideFactor:f AutodetectLater:b TemplateFileName:t VialNr:i",
     "MultiplyFactor=1;DivideFactor=1",
     ""},
    {"VXAD", "TVXADObj", 77, 0x40800024,
     "DataName:t Color:i PropDesc:t SamplingInterval:f SamplingKind:ETSamplingKind DeviceName:t PointTimeInterval:f Addr:i MultiplyY:f AddY:f",
     "MultiplyY=1",
     ""},
    {"VXAF", "TVXAFObj", 40, 0x40880000,
     "",
     "",
     ""},
    {"UDVS", "TUDVSObj", 81, 0x00964000,
     "DataLinesViewName:S40",
     "",
     ""},
    {"UDVR", "TUDVRObj", 71, 0x00060000,
     "DataName:t ApplyMath:b MultiplyX:f MultiplyY:f AddX:f AddY:f DiluteCount:i Hidden:b Active:b WindowName:t",
     "DiluteCount=1",
     ""},
    {"VXV", "TVXVObj", 40, 0x00964000,
     "",
     "",
     ""},
    {"VXVL", "TVXVLObj", 57, 0x00060040,
     "FixedView:b MinX:f MinY:f MaxX:f MaxY:f",
     "",
     ""},
    {"VXVO", "TVXVOObj", 52, 0x00060000,
     "ShowData:b ShowPeaks:b ShowAxis:b ShowBaseline:b ShowHeader:b ShowReport:b ShowXY:b PointCircleRadius:i AutoShowReport:b",
     "ShowData=True;ShowAxis=True",
     ""},
    {"VXM", "TVXMObj", 852, 0x00960000,
     "MethodTemplate:S255 CalibrationFileName:S255 MethodFileName:S255 Dilution:f BaseMinInterval:f BaseMaxDiff:f MinPeakHeight:f MinPeakWidth:f UseNegativePeaks:b CalcAmounts:b UseCalibrationFile:b UseInternalStandard:b Factor:f CalibrationFileAge:i NoUnknownPeaks:b ResultTableValue:ETResultTableValue DefDataName:t UndilutedIS:b AutoPeakHeight:b NoiseFactor:f",
     "BaseMinInterval=20;BaseMaxDiff=0.005;MinPeakHeight=0.05;MinPeakWidth=1",
     "BaseMinInterval=0.33;MinPeakWidth=0.02"},
    {"VXB", "TVXBObj", 317, 0x00D66000,
     "BaseLineName:S20 BaseLineFileName:S255",
     "",
     ""},
    {"VXBR", "TVXBRObj", 70, 0x00062000,
     "X1:f Y1:f X2:f Y2:f X:f Y:f GroupedLeft:b GroupedRight:b DataName:t",
     "",
     "X1=0.00;X2=0.00;X=0.00"},
    {"VXBD", "TVXBDObj", 64, 0x00062000,
     "X1:f Y1:f X2:f Y2:f X:f Y:f",
     "",
     "X1=0.00;X2=0.00;X=0.00"},
    {"VXMF", "TVXMFObj", 70, 0x00060000,
     "FilterName:S20 FilterType:ETFilterType AvgPointCount:i Filter1:f",
     "",
     ""},
    {"VXP", "TVXPObj", 40, 0x00C66000,
     "",
     "",
     ""},
    {"VXPR", "TVXPRObj", 180, 0x00062000,
     "X1:f Y1:f Index1:i X2:f Y2:f Index2:i X:f Width:f Height:f AreaSize:f Ratio:f PeakName:S40 Amount:f UsrPeakCoef:f BaseY1:f BaseY2:f GroupName:S12 Window:f Response:f InternalStandard:b DataName:t AmountUnit:S12",
     "Window=10",
     "X1=0.00;X2=0.00;X=0.00;Width=0.00;Ratio=0.00;Window=0.17"},
    {"VXX", "TVXXObj", 40, 0x00964000,
     "",
     "",
     ""},
    {"VXXR", "TVXXRObj", 40, 0x00060000,
     "",
     "",
     ""},
    {"VXI", "TVXIObj", 1027, 0x00960020,
     "InstrumentTemplate:S255 Column:S60 MobilePhase:S60 FlowRate:f FlowRateUnit:ETFlowRateUnit Detection:S60 Temperature:f TemperatureUnit:ETTemperatureUnit InstrumentFileName:S255 ChannelName:S255 Duration:f SamplingInterval:f DataWaitTimeout:f IdleTime:f FileMask:t StoreScripts:b Scripts:t SequenceKind:ETSequenceKind",
     "DataWaitTimeout=5;FileMask=Sample*",
     "Duration=0.00"},
    {"UDLS", "TUDLSObj", 81, 0x00960004,
     "DataLinesName:S40",
     "",
     ""},
    {"UDLR", "TUDLRObj", 73, 0x40820024,
     "DataName:t Color:i PropDesc:t SamplingInterval:f SamplingKind:ETSamplingKind DeviceName:t PointTimeInterval:f MultiplyY:f AddY:f",
     "Color=16711680;PointTimeInterval=40;MultiplyY=1",
     ""},
    {"VXD", "TVXDObj", 40, 0x00964000,
     "",
     "",
     ""},
    {"VXDR", "TVXDRObj", 155, 0x00A60004,
     "AddrStr:S6 IDName:t DeviceName:S80 DeviceMode:ETDeviceMode DeviceType:ETDeviceType IDDesc:t ExtDevDrvName:t DevicePortName:t SerialNumber:i DetectState:ETModuleDetectState AliveTimeout:f",
     "",
     ""},
    {"VXDP", "TVXDPObj", 73, 0x00260000,
     "PropIDStr:S6 PropDesc:t TypeDesc:t TypeID:ETModulePropTypeID PropFlags:i ValueInPC:t ValueInDevice:t UpdateInterval:i ForceTransfer:b",
     "",
     ""},
    {"VXL", "TVXLObj", 296, 0x00960020,
     "ChannelName:S255",
     "",
     ""},
    {"VXN", "TVXNObj", 300, 0x00B60004,
     "ChannelName:S255 Color:i",
     "Color=16711680",
     ""},
    {"VXND", "TVXNDObj", 125, 0x00260020,
     "DeviceName:S80 DeviceAlias:t",
     "",
     ""},
    {"VXO", "TVXOObj", 40, 0x00964000,
     "",
     "",
     ""},
    {"VXOR", "TVXORObj", 348, 0x00A60000,
     "TheRecIDStr:S255 Caption:t ChildRecIDsStr:t Flags:i SortExp:t EditFieldList:t BrowseFieldList:t MenuFieldList:t BrowseChildRecIDs:t NameProp:t MainProp:t DefDir:t OpenFilter:t SaveFilter:t",
     "",
     ""},
    {"VXOF", "TVXOFObj", 385, 0x00260000,
     "FieldName:S255 Caption:t Hint:t EditWidth:i BrowseWidth:i Flags:i UserCoef:f NumDec:i ValuesSourceRecID:i FieldColorsList:t Filter:t Left:i Top:i Width:i Height:i DefDir:t StripPrefix:t EditMask:t",
     "",
     ""},
    {"VXT", "TVXTObj", 40, 0x00D66000,
     "",
     "",
     ""},
    {"VXTE", "TVXTEObj", 72, 0x00062000,
     "Priority:i OriginName:t Title:t Desc:t ExpectedToComplete:D Completed:D",
     "",
     ""},
    {"VXU", "TVXUObj", 44, 0x00960000,
     "Desc:t",
     "",
     ""},
    {"VXUR", "TVXURObj", 147, 0x00060000,
     "UserID:i UserName:S20 RealUserName:S60 Password:S20",
     "",
     ""},
    {"UDIR", "TUDIRObj", 1320, 0x00000000,
     "DataDir:S255 MethodDir:S255 SequenceDir:S255 PrgDir:S255 ScriptPath:S255",
     "",
     ""},
    {"LNG", "TLNGObj", 44, 0x00D64000,
     "LanguageName:t",
     "",
     ""},
    {"LNGT", "TLNGTObj", 49, 0x00060000,
     "TextName:t TextValue:t TextType:ETTextType",
     "",
     ""},
    {"VXSQ", "TVXSQObj", 118, 0x00B60040,
     "SequenceName:S40 SequenceDesc:t Active_:b ActionOnSignal_:ETActionOnSignal Duration_:f IdleTime_:f Status:ETSequenceStatus VialNr:i FileMask_:t PrgFileName:t MethodFileName:t ResultTableValue:ETResultTableValue DataTemplateFileName:t SequenceKind:ETSequenceKind",
     "",
     ""},
    {"VXSR", "TVXSRObj", 233, 0x00A60044,
     "SampleName:S20 SampleNr:i VialNr:i SampleDesc:S60 DateTime:i UserName:S20 FileName:t PrgFileName:t SampleState:ETSampleState MethodFileName:t ProgramLoad:m ProgramEdit:m ProgramSave:m MethodLoad:m MethodEdit:m MethodSave:m MultiplyFactor:f DivideFactor:f CalibrationStandard:b Protocol:t DataTemplateFileName:t",
     "MultiplyFactor=1;DivideFactor=1",
     ""},
    {"USP", "TUSPObj", 109, 0x00F62002,
     "PrgName:S60 PrgDesc:t WaitingFor:t",
     "",
     ""},
    {"USPT", "TUSPTObj", 66, 0x00062044,
     "PrgTime:f Command:ETSeqCommand Script:t Param1:t Param2:t Param3:t Note:t State:ETPrgLineState",
     "",
     "PrgTime=0.00"},
    {"USPE", "TUSPEObj", 66, 0x00062044,
     "PrgEvent:ETPrgEvent Condition:t Script:t Param1:t Param2:t Param3:t Note:t State:ETPrgLineState",
     "",
     ""},
    {"USPD", "TUSPDObj", 69, 0x00062044,
     "PrgTime:f DeviceAlias:t LineType:t Param1:t Param2:t Param3:t Note:t State:ETPrgLineState",
     "",
     "PrgTime=0.00"},
    {"UPO", "TUPOObj", 357, 0x00960002,
     "ProcessorName:S60 ProcessorDesc:S255",
     "",
     ""},
    {"UPRS", "TUPRSObj", 81, 0x00B60002,
     "PrgsName:S40",
     "",
     ""},
    {"UPRG", "TUPRGObj", 85, 0x00B60000,
     "PrgName:S40 PrgTime:f",
     "",
     ""},
    {"UPSS", "TUPSSObj", 81, 0x00A60000,
     "PrgStepsName:S40",
     "",
     ""},
    {"UPST", "TUPSTObj", 171, 0x00A60020,
     "StepName:S40 Time:f Duration:f ActionsName:S40 CondsName:S40",
     "",
     ""},
    {"UPEP", "TUPEPObj", 81, 0x00A60000,
     "PrgExpsPoolName:S40",
     "",
     ""},
    {"UPES", "TUPESObj", 82, 0x00A60000,
     "PrgExpsName:S40 PrgExpResType:ETVXPrgExpResType",
     "",
     ""},
    {"UPEX", "TUPEXObj", 231, 0x00260020,
     "PrgExpName:S40 CmpOper:ETVXCmpOper MathOper:ETVXMathOper LeftBracket:b PrgExpSrcType:ETVXPrgExpSrcType Value:t PrgExpsName:S40 PrgExpsName_Src_Ptr:i DeviceName:S80 DeviceName_Src_Ptr:i PropIDStr:S6 PropIDStr_Src_Ptr:i RightBracket:b",
     "",
     ""},
    {"UPAP", "TUPAPObj", 81, 0x00A60000,
     "ActionsPoolName:S40",
     "",
     ""},
    {"UPAS", "TUPASObj", 81, 0x00A60000,
     "ActionsName:S40",
     "",
     ""},
    {"UPAV", "TUPAVObj", 174, 0x00260020,
     "ActionName:S40 DeviceName:S80 PropDesc:t PropValue:t PropDesc_Src_Ptr:i",
     "",
     ""},
    {"UPAC", "TUPACObj", 93, 0x00260000,
     "ActionName:S40 Command:t Method:m",
     "",
     ""},
    {"AAA", "TAAAObj", 175, 0x00B60040,
     "AAAName:S40 AAADesc:t SeqsDir:t PrgsDir:t MethodsDir:t SeqFileName:t PrgFileName:t MethodFileName:t P1_FLOW:f P1_PRESS_L:f P1_PRESS_H:f P1PressDev:f P2_FLOW:f P2_PRESS_L:f P2_PRESS_H:f P2PressDev:f AS_TEMP1RQ:f AsTempMinDif:f AsTempMaxDif:f AsTempDev:f DET_TEMP1RQ:f DetTempMinDif:f DetTempMaxDif:f DetTempDev:f AAAState:ETAAAState PumpStartInhibit:b",
     "AAAName=AAA;P1_FLOW=300;P1_PRESS_L=10;P1_PRESS_H=70;P1PressDev=10;P2_FLOW=200;P2_PRESS_H=40;P2PressDev=40;AS_TEMP1RQ=500;AsTempMinDif=50;AsTempMaxDif=50;AsTempDev=10;DET_TEMP1RQ=1210;DetTempMinDif=50;DetTempMaxDif=50;DetTempDev=10",
     "P1_FLOW=0.30;P1_PRESS_L=1.0;P1_PRESS_H=7.0;P2_FLOW=0.20;P2_PRESS_L=0.0;P2_PRESS_H=4.0;AS_TEMP1RQ=50.00;AsTempMinDif=5.00;AsTempMaxDif=5.00;DET_TEMP1RQ=121.00;DetTempMinDif=5.00;DetTempMaxDif=5.00"},
    {"AAPG", "TAAPGObj", 105, 0x00F62002,
     "PrgName:S60 PrgDesc:t",
     "",
     ""},
    {"AAPL", "TAAPLObj", 55, 0x00062044,
     "PrgTime:f Temperature:f BufferNr:ETAABufferNr Command:ETAACommand Note:t State:ETPrgLineState",
     "",
     "PrgTime=0.00"},
    {"VXC", "TVXCObj", 153, 0x00B60002,
     "CalibName:S20 CalibDesc:S60 UserID:i UserName:S20 DateTime:i CalibType:ETCalibType PeakFindKind:ETPeakFindKind",
     "",
     ""},
    {"UCP", "TUCPObj", 43, 0x00C66000,
     "ResponseBase:ETResponseBase CurveFitType:ETCurveFitType OriginUse:ETOriginUse",
     "",
     ""},
    {"UCPR", "TUCPRObj", 157, 0x00862000,
     "X:f PeakName:S40 Response:f DataName:t ResponseBase:ETResponseBase CurveFitType:ETCurveFitType OriginUse:ETOriginUse Param1:d Param2:d Param3:d Param4:d Param5:d FromFileCount:i WeightSum:f AmountUnit:S12",
     "",
     "X=0.00"},
    {"UCPL", "TUCPLObj", 52, 0x00060000,
     "Response:f Amount:f Weight:f",
     "",
     ""},
    {"UCF", "TUCFObj", 44, 0x00C66000,
     "DefDir:t",
     "",
     ""},
    {"UCFR", "TUCFRObj", 52, 0x00060000,
     "FileName:t Weight:f Note:t",
     "Weight=1",
     ""},
    {"VXE", "TVXEObj", 135, 0x00360000,
     "DefName:S20 FileFormatKind:ETFileFormatKind XValueType:ETXValueType XInterval:f YValueType:ETYValueType XCoef:f YCoef:f HeadLen:i ValueDelimiter:S20 LineDelimiter:S20 ExtName:S4 XOffs:f TailLen:i",
     "",
     ""},
};

// Maps a field's storage type to the code used in the Fields strings: short strings carry their
// maximum length (S20) and enumerations the enum type's name (ETSamplingKind); any other type
// gives "?", which matches no row, so a new field type fails the layout check.
std::string KindCode(const TVXObjFldDesc& f) {
  switch (f.Type()) {
    case TVXFieldType::Int32: return "i";
    case TVXFieldType::Single: return "f";
    case TVXFieldType::Double: return "d";
    case TVXFieldType::DateTime: return "D";
    case TVXFieldType::Boolean: return "b";
    case TVXFieldType::Text: return "t";
    case TVXFieldType::Method: return "m";
    case TVXFieldType::ShortString: return "S" + std::to_string(f.MaxLen());
    case TVXFieldType::Enum: return "E" + std::string(f.EnumType()->Name);
    default: return "?";
  }
}

// The raw text of a field that has no default: zero, false, empty or the first value name.
std::string ZeroText(const TVXObjFldDesc& f) {
  // Switches on the field's Kind, a grouping coarser than the Type used by KindCode; Integer and
  // Float kinds give "0", enumerations their first value name (so the enum type needs at least one
  // value), all other kinds the empty string.
  switch (f.Kind()) {
    case TVXFieldKind::Integer: case TVXFieldKind::Float: return "0";
    case TVXFieldKind::Enumeration: return std::string(f.EnumType()->Values[0]);
    default: return "";
  }
}

// Splits "Name=value;Name=value" into a map, splitting each item at its first '=' only; an empty
// list gives an empty map and a repeated name keeps its last value.
std::map<std::string, std::string> ParsePairs(const std::string& list) {
  std::map<std::string, std::string> out;
  size_t pos = 0;
  // For "MultiplyFactor=1;DivideFactor=1" the first pass finds ';' at 16 and stores
  // MultiplyFactor=1, then pos is 17 and the second item runs to the end because find returns
  // npos.
  while (pos < list.size()) {
    size_t end = list.find(';', pos);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(pos, end - pos);
    size_t eq = item.find('=');
    out[item.substr(0, eq)] = item.substr(eq + 1);
    pos = end + 1;
  }
  return out;
}

// Stored fields from fiFirstOwn up, leaving out the base fields below it; these are the fields the
// table rows list and whose widths make up a record's size.
std::vector<const TVXObjFldDesc*> OwnFields(const TVXObj& r) {
  std::vector<const TVXObjFldDesc*> out;
  for (int i = fiFirstOwn; i < r.Desc().StoredFieldCount(); ++i) out.push_back(&r.Desc().Field(i));
  return out;
}

// Puts the separator only between parts, so an empty vector gives "", which matches the empty
// Fields, Defaults and Scaled strings of types without such fields.
std::string Join(const std::vector<std::string>& parts, const char* sep) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? sep : "") + parts[i];
  return s;
}

// Options 0 writes the binary form and soText the text form; the buffer is what LoadFromBytes
// reads back.
std::vector<uint8_t> Save(TVXObj& root, int options) {
  TVXMemoryStream ms;
  root.SaveToStream(ms, options);
  return ms.Buffer();
}

// Every stored field as raw text, base fields included.
std::string AllFieldTexts(const TVXObj& r) {
  std::vector<std::string> parts;
  // Starts at field 0 so the round trip also compares the base fields, not just the own fields the
  // table describes.
  for (int i = 0; i < r.Desc().StoredFieldCount(); ++i) {
    const TVXObjFldDesc& f = r.Desc().Field(i);
    parts.push_back(f.Name() + "=" + r.GetFieldText(f));
  }
  return Join(parts, ";");
}

class RecordTypes : public ::testing::Test {
 protected:
  // Runs before every test so that root.Add(tag) and RegisteredTags see all record types.
  void SetUp() override { RegisterRecordTypes(); }
  test::TRecordingServices Services;
};

// Linear search over kTypes; nullptr for a registered type with no row, which makes the test skip
// the row-based checks for it.
const TTypeRow* RowOf(TRecID tag) {
  for (const TTypeRow& row : kTypes)
    if (StrToRecID(row.Tag) == tag) return &row;
  return nullptr;
}

// Every registered type, whether the table above describes it or not: a new type is checked
// as soon as it is registered.
TEST_F(RecordTypes, EveryTypeCreatesItsDeclaredDefaultRecordAndRoundTrips) {
  // First direction: every table row must name a registered type; a missing one fails but the loop
  // goes on with the next row.
  std::vector<TRecID> registered = RegisteredTags();
  const std::set<TRecID> known(registered.begin(), registered.end());
  for (const TTypeRow& row : kTypes) {
    SCOPED_TRACE(row.Tag);
    EXPECT_TRUE(known.count(StrToRecID(row.Tag))) << "not registered";
  }

  // Second direction: every registered type is created and checked, whether or not a row describes
  // it.
  for (TRecID tag : registered) {
    const std::string tagText = RecIDToStr(tag);
    SCOPED_TRACE(tagText);
    const TTypeRow* row = RowOf(tag);
    TVXFObj root;
    TVXObj* r = root.Add(tag);
    // Class "T" + tag + "Obj", and the registry made an object of that class (its name as the
    // compiler records it).
    const std::string className = "T" + tagText + "Obj";
    EXPECT_EQ(r->ClassName(), className);
    if (row) {
      EXPECT_EQ(r->ClassName(), row->ClassName);
    }
    // typeid names differ between compilers; this looks for the length-prefixed form used by the
    // common C++ ABI of GCC and Clang, so TVXAObj must appear as "7TVXAObj".
    EXPECT_NE(std::string(typeid(*r).name()).find(std::to_string(className.size()) + className), std::string::npos);
    EXPECT_EQ(r->TagText(), tagText);
    EXPECT_TRUE(r->HasFlags(rfCreated));
    if (row) {
      EXPECT_EQ(r->Flags(), 0x01000000u | row->Flags);
    }

    // Declared size: the header and the fields, texts counted by their length prefix; the
    // field options record declares more than it needs.
    int widths = 0, textBytes = 0;
    // Text fields add their width here and the length of their current raw text to textBytes,
    // because the written record holds the characters after the length prefix.
    for (const TVXObjFldDesc* f : OwnFields(*r)) {
      widths += f->Width();
      if (f->IsText()) textBytes += int(r->GetFieldText(*f).size());
    }
    if (row) {
      EXPECT_EQ(r->RecSize(), row->RecSize);
    }
    // VXOF's own fields are 324 bytes wide, giving 364, while its declared size is 385; every
    // other type's declared size is exactly 40 plus its widths.
    if (tagText == "VXOF")
      EXPECT_EQ(40 + widths, 364);
    else
      EXPECT_EQ(40 + widths, r->RecSize());
    // The bytes written: header, fields and the characters of the texts.
    EXPECT_EQ(r->GetRecLen(), 40 + widths + textBytes);

    if (row) {
      std::vector<std::string> kinds, values, expectedValues, scaled;
      // Defaults and ZeroText together give the expected raw text of every own field, so a field
      // with a wrong non-zero default or a missing one fails as a whole-record string mismatch.
      std::map<std::string, std::string> defaults = ParsePairs(row->Defaults);
      for (const TVXObjFldDesc* f : OwnFields(*r)) {
        kinds.push_back(f->Name() + ":" + KindCode(*f));
        values.push_back(f->Name() + "=" + r->GetFieldText(*f));
        auto d = defaults.find(f->Name());
        expectedValues.push_back(f->Name() + "=" + (d != defaults.end() ? d->second : ZeroText(*f)));
        // Only fields with a non-zero user coefficient are listed; their text comes from the live
        // field object's GetText, the display form, not the raw GetFieldText used for values.
        if (f->UserCoef() != 0) scaled.push_back(f->Name() + "=" + r->Fields().Find(f->Name())->GetText());
      }
      EXPECT_EQ(Join(kinds, " "), row->Fields);
      EXPECT_EQ(Join(values, ";"), Join(expectedValues, ";"));
      EXPECT_EQ(Join(scaled, ";"), row->Scaled);
    }

    // The same record goes through both file forms; each form is saved, loaded into a fresh root
    // and compared with the original.
    for (int options : {0, int(soText)}) {
      SCOPED_TRACE(options ? "text form" : "binary form");
      std::vector<uint8_t> bytes = Save(root, options);
      TVXFObj loaded;
      loaded.LoadFromBytes(bytes, options != 0);
      // Transient types are left out of saves, so loading gives no records and the field checks
      // are skipped for both forms.
      if (r->HasFlags(rfTransient)) {  // never saved
        EXPECT_EQ(loaded.Count(), 0);
        continue;
      }
      // Guards Child(0): a load that gives the wrong number of records reports the count and moves
      // on to the next form.
      if (loaded.Count() != 1) {
        ADD_FAILURE() << loaded.Count() << " records loaded";
        continue;
      }
      TVXObj* l = loaded.Child(0);
      EXPECT_EQ(l->ClassName(), className);
      EXPECT_EQ(l->Flags(), r->Flags());
      EXPECT_EQ(l->Kind(), r->Kind());
      EXPECT_EQ(AllFieldTexts(*l), AllFieldTexts(*r));
      // Saving the loaded copy must give byte-for-byte the same buffer, so nothing is lost, added
      // or reordered by a load.
      EXPECT_EQ(Save(loaded, options), bytes);
    }
  }
}

// ---------------------------------------------------------------- sort orders

struct TLine {
  const char* Tag;
  // Each pair is applied with SetFieldText before sorting; fields not named keep their defaults.
  std::vector<std::pair<const char*, const char*>> Values;  // raw field texts
  // Identifies the record after sorting, since records are told apart only by pointer.
  const char* Label;
};

struct TSortCase {
  const char* Name;
  const char* Owner;
  std::vector<TLine> Lines;
  // Labels in the order owner->Sort() must leave the children; equal keys must keep insertion
  // order, so the sort has to be stable.
  std::vector<std::string> Expected;  // labels after sorting
};

TEST_F(RecordTypes, ChildrenSortByTheirTypesSortValueOrName) {
  // The middle of a disabled range is (X1+X2)/2, so the three ranges give 50, 30 and 70 and sort
  // as 30, 50, 70; peaks sort by X alone, whatever their X1.
  const TSortCase cases[] = {
      {"baseline sections by start", "VXB",
       {{"VXBR", {{"X1", "30"}}, "c"}, {"VXBR", {{"X1", "10"}}, "a"}, {"VXBR", {{"X1", "20"}}, "b"}},
       {"a", "b", "c"}},
      {"disabled ranges by their middle", "VXB",
       {{"VXBD", {{"X1", "0"}, {"X2", "100"}}, "middle 50"}, {"VXBD", {{"X1", "20"}, {"X2", "40"}}, "middle 30"},
        {"VXBD", {{"X1", "45"}, {"X2", "95"}}, "middle 70"}},
       {"middle 30", "middle 50", "middle 70"}},
      {"peaks by apex", "VXP",
       {{"VXPR", {{"X", "95.5"}, {"X1", "1"}}, "late"}, {"VXPR", {{"X", "12"}, {"X1", "200"}}, "early"}},
       {"early", "late"}},
      {"to-do events by priority", "VXT",
       {{"VXTE", {{"Priority", "3"}}, "3"}, {"VXTE", {{"Priority", "-1"}}, "-1"}, {"VXTE", {{"Priority", "2"}}, "2"}},
       {"-1", "2", "3"}},
      // Event lines first, in event order; lines of equal time keep the order they were added in.
      {"sequence program lines", "USP",
       {{"USPT", {{"PrgTime", "60"}}, "time 60"},
        {"USPE", {{"PrgEvent", "peAfterStop"}}, "after stop"},
        {"USPT", {{"PrgTime", "0"}}, "time 0 first"},
        {"USPD", {{"PrgTime", "30"}}, "device 30"},
        {"USPE", {{"PrgEvent", "peBeforeStart"}}, "before start"},
        {"USPT", {{"PrgTime", "0"}}, "time 0 second"},
        {"USPD", {{"PrgTime", "0"}}, "device 0"},
        {"USPE", {{"PrgEvent", "peNone"}}, "no event"}},
       {"no event", "before start", "after stop", "time 0 first", "time 0 second", "device 0", "device 30", "time 60"}},
      {"analyser program lines", "AAPG",
       {{"AAPL", {{"PrgTime", "120"}}, "120"}, {"AAPL", {{"PrgTime", "0"}}, "0 first"},
        {"AAPL", {{"PrgTime", "0"}}, "0 second"}, {"AAPL", {{"PrgTime", "-5"}}, "-5"}},
       {"-5", "0 first", "0 second", "120"}},
      {"calibrated peaks by time", "UCP",
       {{"UCPR", {{"X", "300"}}, "300"}, {"UCPR", {{"X", "60"}}, "60"}}, {"60", "300"}},
      {"language texts by name, ordinal", "LNG",
       {{"LNGT", {{"TextName", "beta"}}, "beta"}, {"LNGT", {{"TextName", "alpha"}}, "alpha"},
        {"LNGT", {{"TextName", "Alpha"}}, "Alpha"}},
       {"Alpha", "alpha", "beta"}},
  };
  for (const TSortCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVXFObj root;
    TVXObj* owner = root.Add(c.Owner);
    // Keyed by pointer, so this relies on Sort reordering the same child objects rather than
    // replacing them with copies.
    std::map<const TVXObj*, std::string> labels;
    for (const TLine& line : c.Lines) {
      TVXObj* r = owner->Add(line.Tag);
      for (auto& [name, value] : line.Values) r->SetFieldText(name, value);
      labels[r] = line.Label;
    }
    owner->Sort();
    std::vector<std::string> order;
    // Reads the children by index after sorting and maps each back to its label for a readable
    // failure message.
    for (int i = 0; i < owner->Count(); ++i) order.push_back(labels[owner->Child(i)]);
    EXPECT_EQ(order, c.Expected);
  }
}

// ---------------------------------------------------------------- copies keep their children

// Children that the chromatogram, program and sequence parts create under records whose type
// did not list them: copying, reverting and pasting keep them.
TEST_F(RecordTypes, CopiesAndPastesKeepChildrenThatOtherPartsCreate) {
  // Parent and child tag pairs whose parent type does not list the child among its own child
  // types.
  const std::pair<const char*, const char*> cases[] = {
      {"VXA", "VXB"}, {"VXA", "VXP"}, {"VXV", "VXVO"}, {"UPRG", "UPAP"}, {"VXSQ", "AAPG"},
  };
  for (auto [parentTag, childTag] : cases) {
    SCOPED_TRACE(std::string(parentTag) + " holding " + childTag);
    // Each case runs in a lambda so a failed ASSERT returns from that case only and the remaining
    // pairs still run.
    [&] {
      TVXFObj root;
      TVXObj* parent = root.Add(parentTag);
      TVXObj* child = parent->Add(childTag);
      // A grandchild shows that the copy goes all the way down.
      TRecID grandTag = child->Desc().ChildTagCount() ? child->Desc().ChildTag(0) : 0;
      if (grandTag) child->Add(grandTag);
      // A copy counts as keeping the child only if it holds a child of that tag and, when a
      // grandchild was added, that child holds it too.
      auto holdsChild = [&](TVXObj* p) {
        TVXObj* c = p->FindChild(StrToRecID(childTag));
        return c && (!grandTag || c->FindChild(grandTag));
      };

      EXPECT_TRUE(holdsChild(parent->CreateCopy()));

      // The child is marked selected before copying from the parent; block receives the record
      // stream used for pasting, text the readable clipboard form.
      child->SetFlag(rfSelected, true);
      std::vector<uint8_t> block;
      std::string text;
      ASSERT_TRUE(root.CopyToClipboard(*parent, block, text));
      // The paste goes into a new, empty record of the parent's type in the same root, so any
      // child found there came from the clipboard block.
      TVXObj* target = root.Add(parentTag);
      ASSERT_TRUE(root.PasteFromClipboard(*target, block));
      EXPECT_TRUE(holdsChild(target));
    }();
  }
}

}  // namespace
}  // namespace elx
