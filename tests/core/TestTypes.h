#pragma once
// Record types that exist only for the core tests, declared with the same table shapes as the
// real catalogue, and small helpers shared by the core test files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/VXFObj.h"
#include "core/VXObj.h"
#include "core/VXObjFields.h"
#include "core/VXRegistry.h"
#include "tests/TestUtil.h"

namespace elx::test {

inline constexpr std::string_view kShadeNames[] = {"shNone", "shLow", "shMid", "shHigh", "shMax", "shOver"};
inline constexpr TVXEnumType ShadeEnum{"TShade", kShadeNames};
inline constexpr TVXFieldColors kShadeColors[] = {{1, 101}, {2, 102}, {3, 103}};

// TSTA: one field of every encoding (leaf).
inline constexpr TVXFldDesc TSTAFields[] = {
    {.FieldName = "I8", .Type = TVXFieldType::Int8},
    {.FieldName = "U8", .Type = TVXFieldType::UInt8},
    {.FieldName = "I16", .Type = TVXFieldType::Int16},
    {.FieldName = "U16", .Type = TVXFieldType::UInt16},
    {.FieldName = "I32", .Type = TVXFieldType::Int32},
    {.FieldName = "U32", .Type = TVXFieldType::UInt32},
    {.FieldName = "Ch", .Type = TVXFieldType::Char},
    {.FieldName = "Flag", .Type = TVXFieldType::Boolean},
    {.FieldName = "Shade", .Type = TVXFieldType::Enum, .EnumType = &ShadeEnum, .FieldColorsList = kShadeColors},
    {.FieldName = "S8", .Type = TVXFieldType::Set8, .EnumType = &ShadeEnum},
    {.FieldName = "S16", .Type = TVXFieldType::Set16},
    {.FieldName = "S32", .Type = TVXFieldType::Set32},
    {.FieldName = "Sng", .Type = TVXFieldType::Single},
    {.FieldName = "Dbl", .Type = TVXFieldType::Double},
    {.FieldName = "When", .Type = TVXFieldType::DateTime},
    {.FieldName = "Ext", .Type = TVXFieldType::Extended},
    {.FieldName = "Cmp", .Type = TVXFieldType::Comp},
    {.FieldName = "Cur", .Type = TVXFieldType::Currency},
    {.FieldName = "Short", .Type = TVXFieldType::ShortString, .MaxLen = 10},
    {.FieldName = "Memo", .Type = TVXFieldType::Text, .Flags = foMultiLine},
    {.FieldName = "Act", .Type = TVXFieldType::Method, .Flags = foAction},
};
// Field bytes: 1+1+2+2+4+4+1+1+1+1+2+4+4+8+8+10+8+8+11+4+8 = 93.
inline constexpr TVXRecDesc TSTADesc{
    .Tag = "TSTA", .ClassName = "TTSTAObj", .RecSize = 133, .Caption = "All kinds",
    .FldDescs = TSTAFields, .NameProp = "Short",
};

// TSTK: container with a title.
inline constexpr TVXFldDesc TSTKFields[] = {
    {.FieldName = "Title", .Type = TVXFieldType::Text},
};
inline constexpr TVXRecDesc TSTKDesc{
    .Tag = "TSTK", .ClassName = "TTSTKObj", .RecSize = 44, .Caption = "Test box",
    .ChildRecIDsStr = "TSTAID, TSTDID, TSTKID, TSTSID", .Flags = rfTrailing, .FldDescs = TSTKFields, .NameProp = "Title",
};

// TSTD: data record named by its first field (the name an external data file would have).
inline constexpr TVXFldDesc TSTDFields[] = {
    {.FieldName = "DName", .Type = TVXFieldType::ShortString, .MaxLen = 120},
};
inline constexpr TVXRecDesc TSTDDesc{
    .Tag = "TSTD", .ClassName = "TTSTDObj", .RecSize = 161, .Caption = "Data block",
    .Flags = rfDataStream | rfTrailing | rfNameInFirstField, .FldDescs = TSTDFields,
};

// TSTR: declares a size larger than its fields (8 bytes of fields, 24 declared).
inline constexpr TVXFldDesc TSTRFields[] = {
    {.FieldName = "Num", .Type = TVXFieldType::Int32},
    {.FieldName = "Note", .Type = TVXFieldType::Text},
};
inline constexpr TVXRecDesc TSTRDesc{
    .Tag = "TSTR", .ClassName = "TTSTRObj", .RecSize = 64, .Caption = "Roomy", .FldDescs = TSTRFields,
};

// TSTN / TSTM: auto-numbered, without and with a maximum.
inline constexpr TVXFldDesc TSTNFields[] = {
    {.FieldName = "No", .Type = TVXFieldType::Int32, .Flags = foAutoNumber},
};
inline constexpr TVXRecDesc TSTNDesc{
    .Tag = "TSTN", .ClassName = "TTSTNObj", .RecSize = 44, .Caption = "Numbered", .FldDescs = TSTNFields,
};
inline constexpr TVXFldDesc TSTMFields[] = {
    {.FieldName = "No", .Type = TVXFieldType::Int32, .Flags = foAutoNumber, .MaxValue = 3},
};
inline constexpr TVXRecDesc TSTMDesc{
    .Tag = "TSTM", .ClassName = "TTSTMObj", .RecSize = 44, .Caption = "Numbered to 3", .FldDescs = TSTMFields,
};

// TSTO / TSTP: containers sorted by sort name, and by sort value; TSTE: their entries.
inline constexpr TVXRecDesc TSTODesc{
    .Tag = "TSTO", .ClassName = "TTSTOObj", .RecSize = 40, .Caption = "Sorted by name",
    .ChildRecIDsStr = "TSTEID", .Flags = rfTrailing | rfSortedInsert,
};
inline constexpr TVXRecDesc TSTPDesc{
    .Tag = "TSTP", .ClassName = "TTSTPObj", .RecSize = 40, .Caption = "Sorted by value",
    .ChildRecIDsStr = "TSTEID", .Flags = rfTrailing | rfSortedInsert | rfSortByValue,
};
inline constexpr TVXFldDesc TSTEFields[] = {
    {.FieldName = "Key", .Type = TVXFieldType::ShortString, .MaxLen = 10},
    {.FieldName = "Val", .Type = TVXFieldType::Double},
};
inline constexpr TVXRecDesc TSTEDesc{
    .Tag = "TSTE", .ClassName = "TTSTEObj", .RecSize = 59, .Caption = "Entry", .FldDescs = TSTEFields,
    .NameProp = "Key",
};

// TSTS: a values-source field with its "_Src_Ptr" and "_Ptr" companions and a calculated field;
// TSTG holds the TSTL items that give the values.
inline constexpr TVXFldDesc TSTSFields[] = {
    {.FieldName = "Item", .Type = TVXFieldType::Text, .Flags = foSource, .ValuesSource = "TSTG"},
    {.FieldName = "Item_Src_Ptr", .Type = TVXFieldType::Int32},
    {.FieldName = "Item_Ptr", .Type = TVXFieldType::Int32},
    {.FieldName = "ItemDesc", .Type = TVXFieldType::None, .Flags = foCalculated, .LinkField = "Item",
     .SourceField = "Desc"},
};
inline constexpr TVXRecDesc TSTSDesc{
    .Tag = "TSTS", .ClassName = "TTSTSObj", .RecSize = 52, .Caption = "Chooser", .FldDescs = TSTSFields,
};
inline constexpr TVXFldDesc TSTLFields[] = {
    {.FieldName = "Item", .Type = TVXFieldType::Text},
    {.FieldName = "Desc", .Type = TVXFieldType::Text},
};
inline constexpr TVXRecDesc TSTLDesc{
    .Tag = "TSTL", .ClassName = "TTSTLObj", .RecSize = 48, .Caption = "Item", .FldDescs = TSTLFields,
    .NameProp = "Item",
};
inline constexpr TVXRecDesc TSTGDesc{
    .Tag = "TSTG", .ClassName = "TTSTGObj", .RecSize = 40, .Caption = "Item list", .ChildRecIDsStr = "TSTLID",
    .Flags = rfTrailing,
};

// TSTF: fields with display rules (scaled, file date, file name).
inline constexpr TVXFldDesc TSTFFields[] = {
    {.FieldName = "Minutes", .Type = TVXFieldType::Int32, .UserCoef = 60, .NumDec = 2},
    {.FieldName = "Stamp", .Type = TVXFieldType::Int32, .Flags = foFileDate},
    {.FieldName = "Method", .Type = TVXFieldType::Text, .Flags = foFile, .Filter = "Method (*.VXM)|*.VXM"},
    {.FieldName = "Count", .Type = TVXFieldType::Int32},
    {.FieldName = "Label", .Type = TVXFieldType::Text},
    {.FieldName = "Ratio", .Type = TVXFieldType::Single},
};
inline constexpr TVXRecDesc TSTFDesc{
    .Tag = "TSTF", .ClassName = "TTSTFObj", .RecSize = 64, .Caption = "Display", .FldDescs = TSTFFields,
};

// TSTW: scaled fields with and without a limit on the significant digits shown.
inline constexpr TVXFldDesc TSTWFields[] = {
    {.FieldName = "Wide", .Type = TVXFieldType::Double, .UserCoef = 1, .NumDec = 6},
    {.FieldName = "Narrow", .Type = TVXFieldType::Double, .UserCoef = 1, .NumDec = 3, .BrowseWidth = 4},
    {.FieldName = "Minutes", .Type = TVXFieldType::Double, .UserCoef = 60, .NumDec = 4, .BrowseWidth = 3},
    {.FieldName = "Shortest", .Type = TVXFieldType::Double, .UserCoef = 60, .BrowseWidth = 3},
};
inline constexpr TVXRecDesc TSTWDesc{
    .Tag = "TSTW", .ClassName = "TTSTWObj", .RecSize = 72, .Caption = "Digits", .FldDescs = TSTWFields,
};

// TSV / TSVL and TSA / TSAD: a view with its limits and a sample with its data lines, shaped
// like the records of a chromatogram document (three-character container tags, the same header
// flags and view records), for the tests of trees, files and paths.
inline constexpr TRecID TSVID = StrToRecID("TSV");
inline constexpr TRecID TSVLID = StrToRecID("TSVL");
inline constexpr TRecID TSAID = StrToRecID("TSA");
inline constexpr TRecID TSADID = StrToRecID("TSAD");

// TSV: container of limits, no own fields (flags 0x00964000).
inline constexpr TVXRecDesc TSVDesc{
    .Tag = "TSV", .ClassName = "TTSVObj", .RecSize = 40, .Caption = "View options", .ChildRecIDsStr = "TSVLID",
    .Flags = rfTrailing | rfDocumentUnit | rfDoubleClickOpens | rfVisibleByDefault | rfOpenBrowses,
};
// TSVL: leaf of 17 field bytes (flags 0x00060040).
inline constexpr TVXFldDesc TSVLFields[] = {
    {.FieldName = "FixedView", .Type = TVXFieldType::Boolean},
    {.FieldName = "MinX", .Type = TVXFieldType::Single},
    {.FieldName = "MinY", .Type = TVXFieldType::Single},
    {.FieldName = "MaxX", .Type = TVXFieldType::Single},
    {.FieldName = "MaxY", .Type = TVXFieldType::Single},
};
inline constexpr TVXRecDesc TSVLDesc{
    .Tag = "TSVL", .ClassName = "TTSVLObj", .RecSize = 57, .Caption = "View Limits",
    .Flags = rfDoubleClickOpens | rfVisibleByDefault | rfModalEdit, .FldDescs = TSVLFields,
};
// TSA: sample named by its first field, holding data lines and views (flags 0x00B60002).
inline constexpr TVXFldDesc TSAFields[] = {
    {.FieldName = "SampleName", .Type = TVXFieldType::ShortString, .MaxLen = 20},
    {.FieldName = "MultiplyFactor", .Type = TVXFieldType::Single, .Default = "1"},
};
// Field bytes: 21 + 4 = 25.
inline constexpr TVXRecDesc TSADesc{
    .Tag = "TSA", .ClassName = "TTSAObj", .RecSize = 65, .Caption = "Sample", .ChildRecIDsStr = "TSADID, TSVID",
    .Flags = rfTrailing | rfNameInFirstField | rfDocumentUnit | rfDoubleClickOpens | rfVisibleByDefault |
             rfAlwaysClosePrompt,
    .FldDescs = TSAFields,
};
// TSAD: data line whose stream holds the points, named by NameProp (flags 0x40800024).
inline constexpr TVXFldDesc TSADFields[] = {
    {.FieldName = "DataName", .Type = TVXFieldType::Text},
    {.FieldName = "PropDesc", .Type = TVXFieldType::Text},
    {.FieldName = "MultiplyY", .Type = TVXFieldType::Single, .Default = "1"},
    {.FieldName = "AddY", .Type = TVXFieldType::Single},
};
// Field bytes: 4 + 4 + 4 + 4 = 16 (an empty text counts its length prefix).
inline constexpr TVXRecDesc TSADDesc{
    .Tag = "TSAD", .ClassName = "TTSADObj", .RecSize = 56, .Caption = "Raw Data",
    .Flags = rfDataStream | rfTrailing | rfCarried | rfColorByState, .FldDescs = TSADFields, .NameProp = "DataName",
};

// TSM: a document part that can also be saved as a file of its own (extension .TSM), holding
// entries; it is not a document unit, so "Save as" offers it together with the whole file.
inline constexpr TRecID TSMID = StrToRecID("TSM");
inline constexpr TVXFldDesc TSMFields[] = {
    {.FieldName = "Title", .Type = TVXFieldType::Text},
};
inline constexpr TVXRecDesc TSMDesc{
    .Tag = "TSM", .ClassName = "TTSMObj", .RecSize = 44, .Caption = "Test method", .ChildRecIDsStr = "TSTEID",
    .Flags = rfTrailing, .FldDescs = TSMFields, .NameProp = "Title", .SaveFilter = "Test method (*.TSM)|*.TSM",
};

// TSTB: fields edited through dialogs (file name, folder, colour, set).
inline constexpr TVXFldDesc TSTBFields[] = {
    {.FieldName = "Method", .Type = TVXFieldType::Text, .Caption = "Method file", .Flags = foFile,
     .Filter = "Method (*.VXM)|*.VXM"},
    {.FieldName = "Folder", .Type = TVXFieldType::Text, .Caption = "Data folder", .Flags = foFolder},
    {.FieldName = "Colour", .Type = TVXFieldType::Int32, .Caption = "Line colour", .Flags = foColor},
    {.FieldName = "Shades", .Type = TVXFieldType::Set8, .EnumType = &ShadeEnum, .Caption = "Shades"},
};
inline constexpr TVXRecDesc TSTBDesc{
    .Tag = "TSTB", .ClassName = "TTSTBObj", .RecSize = 53, .Caption = "Browsed", .FldDescs = TSTBFields,
};

template <const TVXRecDesc& D>
class TTestObj : public TVXObj {
 public:
  TTestObj() : TVXObj(D) {}
};

class TTSTEObj : public TVXObj {
 public:
  TTSTEObj() : TVXObj(TSTEDesc) {}
  std::string GetSortName() const override { return GetFieldText("Key"); }
  double GetSortValue() const override { return GetFloatValue(Desc().FieldByName("Val")); }
};

inline void RegisterTestTypes() {
  RegisterRecordType(TSVDesc, MakeRecord<TTestObj<TSVDesc>>);
  RegisterRecordType(TSVLDesc, MakeRecord<TTestObj<TSVLDesc>>);
  RegisterRecordType(TSADesc, MakeRecord<TTestObj<TSADesc>>);
  RegisterRecordType(TSADDesc, MakeRecord<TTestObj<TSADDesc>>);
  RegisterRecordType(TSTADesc, MakeRecord<TTestObj<TSTADesc>>);
  RegisterRecordType(TSTKDesc, MakeRecord<TTestObj<TSTKDesc>>);
  RegisterRecordType(TSTDDesc, MakeRecord<TTestObj<TSTDDesc>>);
  RegisterRecordType(TSTRDesc, MakeRecord<TTestObj<TSTRDesc>>);
  RegisterRecordType(TSTNDesc, MakeRecord<TTestObj<TSTNDesc>>);
  RegisterRecordType(TSTMDesc, MakeRecord<TTestObj<TSTMDesc>>);
  RegisterRecordType(TSTODesc, MakeRecord<TTestObj<TSTODesc>>);
  RegisterRecordType(TSTPDesc, MakeRecord<TTestObj<TSTPDesc>>);
  RegisterRecordType(TSTEDesc, MakeRecord<TTSTEObj>);
  RegisterRecordType(TSTSDesc, MakeRecord<TTestObj<TSTSDesc>>);
  RegisterRecordType(TSTLDesc, MakeRecord<TTestObj<TSTLDesc>>);
  RegisterRecordType(TSTGDesc, MakeRecord<TTestObj<TSTGDesc>>);
  RegisterRecordType(TSTFDesc, MakeRecord<TTestObj<TSTFDesc>>);
  RegisterRecordType(TSTWDesc, MakeRecord<TTestObj<TSTWDesc>>);
  RegisterRecordType(TSMDesc, MakeRecord<TTestObj<TSMDesc>>);
  RegisterRecordType(TSTBDesc, MakeRecord<TTestObj<TSTBDesc>>);
}

// Registers the test types before every test of a suite; services without a clock, whose log
// lines are kept.
class TRecordTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterTestTypes(); }
  TRecordingServices Recorded;
};

// A user that keeps every notification its record sends it.
class TLogUsr : public TVXObjBasicUsr {
 public:
  explicit TLogUsr(TVXObj* rec = nullptr) {
    if (rec) SetVXObj(rec);
  }
  intptr_t Notify(int code, TVXSender* sender) override {
    if (sender == VXObj()) Codes.push_back(code);
    return TVXObjBasicUsr::Notify(code, sender);
  }
  int CountOf(int code) const { return int(std::count(Codes.begin(), Codes.end(), code)); }
  std::vector<int> Codes;
};

// The message of the EVXObj the action raises, or a marker when it raises none.
template <class F>
std::string ErrorText(F&& action) {
  try {
    action();
  } catch (const EVXObj& e) {
    return e.what();
  }
  return "(no EVXObj)";
}

inline void Put(TVXObj& r, std::string_view field, std::string_view raw) {
  r.FieldByName(field).SetAsString(std::string(raw));
}
inline std::string Raw(TVXObj& r, std::string_view field) { return r.FieldByName(field).GetAsString(); }

// The bytes SaveToFile would write (record lengths brought up to date first).
inline std::vector<uint8_t> BinaryOf(TVXObj& r, int options = 0) {
  r.ComputeRecLen(true);
  TVXMemoryStream ms;
  r.SaveToStream(ms, options);
  return ms.Buffer();
}

inline std::string TextOf(TVXObj& r, int options = 0) {
  TVXMemoryStream ms;
  r.SaveToStream(ms, options | soText);
  return std::string(ms.Buffer().begin(), ms.Buffer().end());
}

inline void LoadText(TVXObj& root, std::string_view text) {
  root.LoadFromBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), true);
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(uint8_t(b));
  return out;
}

// Little-endian field writers for hand-made record images.
inline void PutLE32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
inline void SetLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
inline uint32_t GetLE32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t(b[at + size_t(i)]) << (8 * i);
  return v;
}

// A 40-byte record header.
inline std::vector<uint8_t> Header(std::string_view tag, int32_t recSize, uint32_t flags, int32_t dataLen,
                                   int32_t recLen) {
  std::vector<uint8_t> b;
  PutLE32(b, StrToRecID(tag));
  PutLE32(b, uint32_t(recSize));
  PutLE32(b, flags);
  b.resize(b.size() + 16, 0);
  PutLE32(b, uint32_t(dataLen));
  PutLE32(b, uint32_t(recLen));
  PutLE32(b, 0);
  return b;
}

}  // namespace elx::test

namespace elx::test {

// Gives every field of a TSTA a value that differs from its default.
inline void FillAll(TVXObj& a, std::string_view name) {
  const std::pair<std::string_view, std::string_view> values[] = {
      {"I8", "-5"},           {"U8", "250"},
      {"I16", "-30000"},      {"U16", "60000"},
      {"I32", "-2000000000"}, {"U32", "4000000000"},
      {"Ch", "Q"},            {"Flag", "True"},
      {"Shade", "shHigh"},    {"S8", "5"},
      {"S16", "513"},         {"S32", "4000000001"},
      {"Sng", "0.1"},         {"Dbl", "3.141592653589793"},
      {"When", "45000.25"},   {"Ext", "1.25"},
      {"Cmp", "-77"},         {"Cur", "12345.6789"},
      {"Memo", "first\r\n\r\n  indented\r\nend\r\nx begin\r\nData begin"},
  };
  for (auto [f, v] : values) Put(a, f, v);
  a.SetName(std::string(name));
  a.SetFieldText("CreateTime", "45001.5");
  a.SetFieldText("ChangeTime", "45002.125");
  a.SetOptions(9);
}

inline void FillData(TVXObj& d, size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(seed + i * 7);
  d.DataStream().SetSize(0);
  d.DataStream().Seek(0);
  d.DataStream().Write(bytes.data(), n);
}

// A tree that uses every field encoding, data streams and nested containers; its first
// top-level record is a TSTA.
inline void BuildFullTree(TVXObj& root) {
  FillAll(*root.Add(StrToRecID("TSTA")), "first");
  TVXObj* outer = root.Add(StrToRecID("TSTK"));
  outer->SetName("outer");
  FillAll(*outer->Add(StrToRecID("TSTA")), "inner");
  TVXObj* blob = outer->Add(StrToRecID("TSTD"));
  blob->SetName("blob");
  FillData(*blob, 37, 3);
  TVXObj* nested = outer->Add(StrToRecID("TSTK"));
  nested->SetName("nested");
  nested->Add(StrToRecID("TSTD"))->SetName("empty");
  Put(*nested->Add(StrToRecID("TSTA")), "Memo", "");
  TVXObj* view = root.Add(TSVID);
  TVXObj* limits = view->Add(TSVLID);
  Put(*limits, "FixedView", "True");
  Put(*limits, "MaxX", "10");
  TVXObj* sample = root.Add(TSAID);
  sample->SetName("Sample1");
  TVXObj* line = sample->Add(TSADID);
  line->SetName("Line1");
  Put(*line, "PropDesc", "Absorbance");
  FillData(*line, 16, 200);
}

// The text form of the root's children (the same whatever VXObjFileVersion says).
inline std::string ChildrenText(TVXObj& root) {
  TVXMemoryStream ms;
  for (int i = 0; i < root.Count(); ++i) root.Child(i)->SaveToStream(ms, soText);
  return std::string(ms.Buffer().begin(), ms.Buffer().end());
}

}  // namespace elx::test
