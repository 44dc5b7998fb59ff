/*
 * Reads a foreign file into a sample record. ImportInto picks a reader by the options and the
 * upper-cased extension, with definitions taking precedence over the built-in delimited-text and
 * AIA readers. Each reader writes X/Y float pairs into the target and leaves what else it found in
 * a TImportInfo; ApplyInfo then moves that into the sample and the line and shows the notes to the
 * operator. A Dovra header instead fills the sample's G and B lines by importing their sibling
 * files through ImportFile. IsRecordFile keeps native record files with foreign-looking extensions
 * away from the readers.
 */
#include "records/foreign/Import.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "core/NumText.h"
#include "core/RecID.h"
#include "core/Services.h"
#include "core/VXRegistry.h"
#include "core/VXFObj.h"
#include "core/VXObjFields.h"
#include "records/Devices.h"
#include "records/Register.h"
#include "records/Sequences.h"
#include "records/foreign/AiaFile.h"
#include "records/foreign/Definitions.h"
#include "core/FileNames.h"
#include "records/foreign/SpanStream.h"
#include "records/foreign/TextEncoding.h"
#include "records/foreign/VXConvert.h"

namespace elx {

namespace fs = std::filesystem;

namespace {

// Colours of the G and B lines of a Dovra import.
constexpr int32_t kGreen = 0x008000;
constexpr int32_t kBlue = 0xFF0000;  // blue in the platform's colour order (blue in the high byte)

// A whole foreign file, read once; a missing or unreadable file fails with one line.
std::unique_ptr<TVXFileImage> OpenImage(const std::string& fileName) {
  // Any standard exception is rewrapped with its message, so callers only need to catch
  // EForeignFormat.
  try {
    return std::make_unique<TVXFileImage>(fileName);
  } catch (const std::exception& e) {
    throw EForeignFormat(e.what());
  }
}

// X goes at offset 0 and Y at offset 4 of each record; the target is truncated first so that no
// earlier data remains after the new points.
void WritePoints(TVXStream& target, const std::vector<TForeignPoint>& points) {
  std::vector<uint8_t> bytes(points.size() * kForeignPointSize);
  for (size_t i = 0; i < points.size(); ++i) {
    std::memcpy(bytes.data() + i * kForeignPointSize, &points[i].X, 4);
    std::memcpy(bytes.data() + i * kForeignPointSize + 4, &points[i].Y, 4);
  }
  target.SetSize(0);
  target.Seek(0);
  if (!bytes.empty()) target.Write(bytes.data(), bytes.size());
}

// What a file says besides its points (as it stands there, UTF-8 or not).
struct TImportInfo {
  std::string SampleName, SampleDesc, DateText, DetectorUnit, LineName, SignalHeader;
  std::vector<std::string> Notes;  // told to the operator
};

std::string ShownName(const std::string& fileName, const TImportOptions& o) {
  return o.SourceName.empty() ? fileName : o.SourceName;
}

// A failure of delimited text is told with the file's name first (the row alone says too little
// when several files are read).
void ImportDelimitedBytes(const std::string& fileName, std::span<const uint8_t> bytes, TVXStream& target,
                          const TImportOptions& o, TImportInfo& info) {
  TDelimitedImportResult r;
  try {
    r = ReadDelimitedText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), o.Delimited);
  } catch (const EForeignFormat& e) {
    throw EForeignFormat(ShownName(fileName, o) + ": " + e.what());
  }
  // Points are written only after the whole text was read, so a failed read leaves the target
  // untouched, which ImportText relies on.
  WritePoints(target, r.Points);
  info.SampleName = r.SampleName;
  info.SampleDesc = r.SampleDesc;
  info.DateText = r.DateText;
  info.DetectorUnit = r.DetectorUnit;
  info.LineName = r.LineName;
  info.SignalHeader = r.YHeader;
  // Example: one bad row 7 gives "1 row without numbers skipped (row 7)"; twelve bad rows with ten
  // numbers kept end the list with ", ...".
  if (r.BadRows > 0) {
    std::string rows;
    for (size_t n : r.BadRowNumbers) rows += (rows.empty() ? "" : ", ") + std::to_string(n);
    if (r.BadRows > r.BadRowNumbers.size()) rows += ", ...";
    info.Notes.push_back(std::to_string(r.BadRows) + (r.BadRows == 1 ? " row" : " rows") +
                         " without numbers skipped (row" + (r.BadRows == 1 ? " " : "s ") + rows + ")");
  }
}

void ImportDelimited(const std::string& fileName, TVXStream& target, const TImportOptions& o, TImportInfo& info) {
  auto image = OpenImage(fileName);
  ImportDelimitedBytes(fileName, image->Bytes(), target, o, info);
}

// A text file: in the definition's line form when every line up to the first empty one is
// numbers, else delimited text (a header, metadata). Without a definition: delimited text.
void ImportText(const std::string& fileName, const TVXEObj* definition, TVXStream& target, const TImportOptions& o,
                TImportInfo& info) {
  auto image = OpenImage(fileName);
  if (!definition) {
    ImportDelimitedBytes(fileName, image->Bytes(), target, o, info);
    return;
  }
  // The definition's line form is tried first into a separate buffer. Delimited text is tried when
  // that gave nothing or invalid lines, and wins when it succeeds. When it fails too, its error is
  // passed on if the line form gave nothing; otherwise the line form's points stay, with a note.
  TVXSpanStream source(image->Bytes());
  TVXMemoryStream lines;
  int64_t invalid = 0;
  ConvertFrom(ForeignFormatOf(*definition), source, lines, &invalid);
  if (lines.Size() == 0 || invalid > 0) {
    try {
      ImportDelimitedBytes(fileName, image->Bytes(), target, o, info);
      return;
    } catch (const EForeignFormat&) {
      if (lines.Size() == 0) throw;
    }
    // Number lines with others among them that are no delimited table either: the lines as the
    // definition reads them, the others told.
    info.Notes.push_back(std::to_string(invalid) + (invalid == 1 ? " line" : " lines") +
                         " without numbers skipped (see the log)");
  }
  lines.Seek(0);
  target.SetSize(0);
  target.Seek(0);
  lines.CopyAllTo(target);
}

// The unit in brackets at the end of a header ("Signal (mAU)", "Absorbance [AU]").
std::string UnitInHeader(const std::string& header) {
  // Examples: "Signal (mAU)" gives "mAU" and "Absorbance [AU]" gives "AU"; "Signal ()" and "Signal
  // (mAU) x" give nothing, and the opening bracket must match the closing one.
  const size_t close = header.find_last_of(")]");
  if (close == std::string::npos || close + 1 != header.size()) return {};
  const size_t open = header.find_last_of(header[close] == ')' ? '(' : '[');
  if (open == std::string::npos || open + 1 >= close) return {};
  return header.substr(open + 1, close - open - 1);
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
  // Folds case byte by byte with std::tolower; an empty part is always found.
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         }) != text.end();
}

// The record text of a file's text; what it could not hold is noted.
std::string RecordText(const std::string& text, std::vector<std::string>& replaced) {
  TForeignText r = Utf8ToRecordText(text);
  if (r.Replaced > 0) replaced.push_back("\"" + text + "\"");
  return r.Text;
}

// A short string field: what it cannot hold is cut and told.
void SetShort(TVXAObj& sample, const TFieldRef<std::string>& field, size_t maxLen, std::string value,
              const char* what, TImportInfo& info) {
  // The length counts bytes of the converted text: a 25-byte name with maxLen 20 keeps 20 bytes,
  // and a note quotes the full value before the cut.
  if (value.size() > maxLen) {
    info.Notes.push_back(std::string(what) + " cut to " + std::to_string(maxLen) + " characters: \"" + value + "\"");
    value.resize(maxLen);
  }
  Set(sample, field, value);
}

// The sample's (and the line's, when given) texts from what the file said; the notes told.
void ApplyInfo(TVXAObj& sample, TVXADObj* line, TImportInfo& info, const std::string& shownName, bool fromFile) {
  std::vector<std::string> replaced;
  std::string sampleName = info.SampleName;
  // A file that names no sample (and did not name it while read, as the analyser header does)
  // gives its own name.
  if (sampleName.empty() && line && fromFile && Get(sample, TVXAObj::SampleName).empty())
    sampleName = fs::path(shownName).stem().string();
  if (!sampleName.empty()) SetShort(sample, TVXAObj::SampleName, 20, RecordText(sampleName, replaced), "Sample name", info);
  if (!info.SampleDesc.empty())
    SetShort(sample, TVXAObj::SampleDesc, 60, RecordText(info.SampleDesc, replaced), "Sample description", info);
  if (!info.DateText.empty()) {
    // A date that does not parse, or that DaysToDosDateTime rejects, leaves the sample's date-time
    // unchanged and is noted.
    double days = 0;
    bool kept = ParseDateText(info.DateText, days);
    if (kept) {
      try {
        Set(sample, TVXAObj::DateTime, int32_t(DaysToDosDateTime(days)));
      } catch (const EConvertError&) {
        kept = false;
      }
    }
    if (!kept) info.Notes.push_back("Acquisition date not kept (no date from 1980 to 2107): \"" + info.DateText + "\"");
  }
  // An existing line name is kept. Otherwise the name is the file's line name, else the signal
  // header, else "Signal", and a unit from the detector unit or the header's brackets is appended
  // unless the name already contains it: "Detector A" with "mAU" gives "Detector A (mAU)", while
  // header "Signal (mAU)" stays as it is.
  if (line && Get(*line, TVXADObj::DataName).empty()) {
    std::string name = !info.LineName.empty() ? info.LineName : !info.SignalHeader.empty() ? info.SignalHeader : "Signal";
    const std::string unit = !info.DetectorUnit.empty() ? info.DetectorUnit : UnitInHeader(info.SignalHeader);
    if (!unit.empty() && !ContainsNoCase(name, unit)) name += " (" + unit + ")";
    Set(*line, TVXADObj::DataName, RecordText(name, replaced));
  }
  if (!replaced.empty()) {
    std::string list;
    for (const std::string& r : replaced) list += (list.empty() ? "" : ", ") + r;
    info.Notes.push_back("Characters the record text cannot hold replaced by \"?\" in " + list);
  }
  // Notes are shown after every field is set, one information prompt each, prefixed with the shown
  // name.
  for (const std::string& note : info.Notes) Ask(TPromptKind::Information, shownName + ": " + note);
}

// "YYYYMMDDhhmmss" at the start of an AIA time stamp (the zone after it is not kept: the
// sample's date-time is the local time of the run); false when it is not such a time.
bool AiaTimestampToDays(const std::string& stamp, double& days) {
  if (stamp.size() < 14) return false;
  int v[6];
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  size_t pos = 0;
  // Six fixed-width digit groups are read from the first 14 characters, and any non-digit fails.
  // Day 30 of month 2 fails the round trip through the day count. Example: 12:30:00 adds 45000 /
  // 86400 = 0.5208 days.
  for (int i = 0; i < 6; ++i) {
    v[i] = 0;
    for (int k = 0; k < widths[i]; ++k, ++pos) {
      char c = stamp[pos];
      if (c < '0' || c > '9') return false;
      v[i] = v[i] * 10 + (c - '0');
    }
  }
  int y, m, d;
  CivilFromDays(DaysFromCivil(v[0], v[1], v[2]), y, m, d);
  if (y != v[0] || m != v[1] || d != v[2] || v[3] > 23 || v[4] > 59 || v[5] > 59) return false;
  days = double(DaysFromCivil(v[0], v[1], v[2])) + (v[3] * 3600 + v[4] * 60 + v[5]) / 86400.0;
  return true;
}

void ImportAia(const std::string& fileName, TVXAObj& sample, TVXStream& target, TImportInfo& info) {
  TAiaChromatogram aia = ReadAiaFile(fileName);
  if (!std::isfinite(aia.SamplingInterval) || !std::isfinite(aia.DelayTime))
    throw EForeignFormat("AIA file without a valid sampling interval: " + fileName);
  std::vector<TForeignPoint> points(aia.Values.size());
  for (size_t i = 0; i < points.size(); ++i) {
    // Without a time list, each time is DelayTime plus i sampling intervals. X is checked after
    // narrowing to float, so a double too large for a float fails as well; the message counts
    // values from 1.
    const double x = aia.Times.empty() ? aia.DelayTime + double(i) * aia.SamplingInterval : aia.Times[i];
    if (!std::isfinite(aia.Values[i]) || !std::isfinite(float(x)))
      throw EForeignFormat("AIA file value " + std::to_string(i + 1) + " is not a finite number: " + fileName);
    points[i] = {float(x), aia.Values[i]};
  }
  WritePoints(target, points);
  info.SampleName = aia.SampleName;
  info.DetectorUnit = aia.DetectorUnit;
  info.LineName = aia.DetectorName;
  double days = 0;
  // The injection date goes straight into the sample, not through ApplyInfo.
  if (AiaTimestampToDays(aia.InjectionTimestamp, days)) {
    try {
      Set(sample, TVXAObj::DateTime, int32_t(DaysToDosDateTime(days)));
    } catch (const EConvertError&) {
      // A date a DOS date cannot hold leaves the sample's date as it is.
    }
  }
}

// The data stream of the first VXAD under the first VXA of a record file.
void ImportRecordFile(const std::string& fileName, TVXStream& target) {
  // Types are registered before loading so that the file's tags are known; FindOrAddChild adds a
  // missing sample or line, which gives an empty target.
  RegisterRecordTypes();
  TVXFObj root;
  root.LoadFromFile(fileName);
  TVXObj* sample = root.FindOrAddChild(VXAID);
  TVXObj* line = sample->FindOrAddChild(VXADID);
  TVXMemoryStream copy;
  line->DataStream().CopyAllTo(copy);
  copy.Seek(0);
  target.SetSize(0);
  target.Seek(0);
  copy.CopyAllTo(target);
}

std::string ShortStringAt(std::span<const uint8_t> bytes, size_t offset, size_t capacity) {
  // The byte at `offset` is the length, capped at `capacity`, and the text follows it: a length
  // byte of 50 with capacity 36 reads 36 bytes. Bytes up to offset + 1 + capacity must exist.
  const size_t n = std::min<size_t>(bytes[offset], capacity);
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset + 1), n);
}

TVXADObj* FindLine(TVXAObj& sample, bool unnamed, std::string_view name) {
  // With `unnamed`, the first line without a name is taken; otherwise the first line named exactly
  // `name`. A new line is added when none matches.
  for (int i = 0; i < sample.Count(); ++i)
    if (auto* l = dynamic_cast<TVXADObj*>(sample.Child(i))) {
      const std::string n = Get(*l, TVXADObj::DataName);
      if (unnamed ? n.empty() : n == name) return l;
    }
  return static_cast<TVXADObj*>(sample.Add(VXADID));
}

void ImportDovraLine(const std::string& heaFileName, TVXAObj& sample, TVXADObj& line, const std::string& ext,
                     TVXEDefinitions& definitions) {
  const fs::path hea(heaFileName);
  // The line file is the header's name with `ext` as its extension, looked up without case in the
  // same folder and read through ImportFile, so its own extension picks the reader; a failure
  // names the extension without its dot.
  const std::string wanted = ChangeFileExt(hea.filename().string(), ext);
  const std::string file = FindFileNoCase(hea.parent_path().string(), wanted);
  std::error_code ec;
  TImportOptions o;
  o.Definitions = &definitions;
  if (!fs::is_regular_file(file, ec) || !ImportFile(file, sample, line.DataStream(), o))
    throw EForeignFormat("DovraToVXA Could not convert " + ext.substr(1) + " line file " + file);
}

}  // namespace

TDovraHeader ParseDovraHeader(std::span<const uint8_t> bytes, const std::string& fileName) {
  // Checked first because each field is then read at a fixed offset with its full capacity.
  if (bytes.size() < TDovraHeader::kSize) throw EForeignFormat("Read beyond end of file: " + fileName);
  TDovraHeader h;
  h.SampleName = ShortStringAt(bytes, 9, 36);
  h.SampleDesc = ShortStringAt(bytes, 46, 36);
  h.UserName = ShortStringAt(bytes, 83, 8);
  h.DateText = ShortStringAt(bytes, 92, 8);
  h.PrgName = ShortStringAt(bytes, 101, 11);
  return h;
}

uint32_t DovraDateToDos(const std::string& text) {
  int parts[3];
  int count = 0;
  size_t start = 0;
  // Expects day, month and year separated by '-', '.' or '/', each 1 to 4 digits after trimming; a
  // fourth part, an empty part or any other character gives 0, which means no date.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '-' && text[i] != '.' && text[i] != '/') continue;
    if (count == 3) return 0;
    const std::string_view part = Trim(std::string_view(text).substr(start, i - start));
    if (part.empty() || part.size() > 4) return 0;
    int v = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return 0;
      v = v * 10 + (c - '0');
    }
    parts[count++] = v;
    start = i + 1;
  }
  if (count != 3) return 0;
  const int day = parts[0], month = parts[1];
  int year = parts[2];
  // Two-digit years from 70 are 19xx and lower ones 20xx: 98 gives 1998, 05 gives 2005.
  if (year < 100) year += year >= 70 ? 1900 : 2000;
  int y, m, d;
  CivilFromDays(DaysFromCivil(year, month, day), y, m, d);
  if (y != year || m != month || d != day) return 0;  // no such day
  // Dates a DOS date-time cannot hold also give 0.
  try {
    return DaysToDosDateTime(double(DaysFromCivil(year, month, day)));
  } catch (const EConvertError&) {
    return 0;
  }
}

void DovraToVXA(const std::string& heaFileName, TVXAObj& sample, TVXEDefinitions& definitions) {
  {
    // Its own scope releases the header image before the line files are opened.
    auto image = OpenImage(heaFileName);
    const TDovraHeader h = ParseDovraHeader(image->Bytes(), heaFileName);
    Set(sample, TVXAObj::SampleName, h.SampleName);
    Set(sample, TVXAObj::SampleDesc, h.SampleDesc);
    Set(sample, TVXAObj::UserName, h.UserName);
    Set(sample, TVXAObj::DateTime, int32_t(DovraDateToDos(h.DateText)));
    TVXObj* instrument = sample.FindOrAddChild(VXIID);
    TVXObj* program = instrument->FindOrAddChild(AAPGID);
    Set(*program, TAAPGObj::PrgName, h.PrgName);
  }
  // G reuses the first unnamed line and B the line named "B", each added when missing; their data
  // is cleared before reading so that no old points remain.
  TVXADObj* g = FindLine(sample, true, {});
  g->DataStream().SetSize(0);
  Set(*g, TVXADObj::DataName, std::string("G"));
  Set(*g, TVXADObj::Color, kGreen);
  ImportDovraLine(heaFileName, sample, *g, ".G", definitions);
  TVXADObj* b = FindLine(sample, false, "B");
  b->DataStream().SetSize(0);
  Set(*b, TVXADObj::DataName, std::string("B"));
  Set(*b, TVXADObj::Color, kBlue);
  ImportDovraLine(heaFileName, sample, *b, ".B", definitions);
}

namespace {

bool ImportInto(const std::string& fileName, TVXAObj& sample, TVXStream& target, const TImportOptions& options,
                TImportInfo& info) {
  // ForceDelimited reads the file as delimited text whatever its extension.
  if (options.ForceDelimited) {
    ImportDelimited(fileName, target, options, info);
    return true;
  }
  TVXEDefinitions& definitions = options.Definitions ? *options.Definitions : ForeignDefinitions();
  const std::string ext = UpperFileExt(fileName);
  // Native records under ".ASC" or ".VXD", and such files that cannot be read, return false before
  // any definition is tried.
  if ((ext == ".ASC" || ext == ".VXD") && IsRecordFile(fileName)) return false;
  const TVXEObj* definition = definitions.FindByExt(ext);
  if (!definition) {
    if (ext == ".CSV" || ext == ".TSV" || ext == ".ASC") {
      ImportDelimited(fileName, target, options, info);
      return true;
    }
    if (ext == ".CDF") {
      ImportAia(fileName, sample, target, info);
      return true;
    }
    return false;
  }
  if (Get(*definition, TVXEObj::FileFormatKind) == TFileFormatKind::fkText) {
    ImportText(fileName, definition, target, options, info);
    return true;
  }
  // A Dovra header fills the sample's own lines; the target is not written.
  if (Get(*definition, TVXEObj::FileFormatKind) == TFileFormatKind::fkDOSDovra) {
    DovraToVXA(fileName, sample, definitions);
    return true;
  }
  // A ".VXF" definition converts the data stream of the record's first line, not the file's raw
  // bytes.
  if (Get(*definition, TVXEObj::DefName) == ".VXF") {
    TVXMemoryStream data;
    ImportRecordFile(fileName, data);
    VXConvertFrom(definition, &data, &target);
    return true;
  }
  auto image = OpenImage(fileName);
  TVXSpanStream source(image->Bytes());
  VXConvertFrom(definition, &source, &target);
  return true;
}

bool HasPoints(TVXAObj& sample) {
  // The whole sample is checked because a Dovra import fills its own lines rather than the given
  // one; a line counts as holding a point once it has kForeignPointSize bytes.
  for (int i = 0; i < sample.Count(); ++i)
    if (auto* l = dynamic_cast<TVXADObj*>(sample.Child(i)); l && l->DataStream().Size() >= int64_t(kForeignPointSize))
      return true;
  return false;
}

}  // namespace

bool ImportFile(const std::string& fileName, TVXAObj& sample, TVXStream& target, const TImportOptions& options) {
  TImportInfo info;
  if (!ImportInto(fileName, sample, target, options, info)) return false;
  // With no line passed, no line name is set and the file name never stands in for a missing
  // sample name.
  ApplyInfo(sample, nullptr, info, ShownName(fileName, options), options.SourceName.empty());
  return true;
}

bool ImportFileToLine(const std::string& fileName, TVXAObj& sample, TVXADObj& line, const TImportOptions& options) {
  TImportInfo info;
  if (!ImportInto(fileName, sample, line.DataStream(), options, info)) return false;
  const std::string shown = ShownName(fileName, options);
  if (!HasPoints(sample)) throw EForeignFormat("No data point in " + shown);
  ApplyInfo(sample, &line, info, shown, options.SourceName.empty());
  return true;
}

bool IsRecordFile(const std::string& fileName) {
  std::unique_ptr<TVXFileImage> image;
  // Unreadable and empty files count as records, which keeps ImportInto from reading them as
  // foreign.
  try {
    image = std::make_unique<TVXFileImage>(fileName);
  } catch (const std::exception&) {
    return true;
  }
  const auto bytes = image->Bytes();
  if (bytes.empty()) return true;
  // Text form: the first line that is not blank opens a record ("VXA begin").
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 256));
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const size_t start = text.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos) {
    std::string_view first = text.substr(start);
    first = first.substr(0, first.find_first_of("\r\n"));
    first = Trim(first);
    // Example: "VXA begin", that is a tag of 1 to 4 letters or digits, a blank, then "begin",
    // found within the first 256 bytes after any UTF-8 byte-order mark.
    const size_t blank = first.find(' ');
    if (blank != std::string_view::npos && blank >= 1 && blank <= 4 && Trim(first.substr(blank)) == "begin" &&
        std::all_of(first.begin(), first.begin() + blank, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
      return true;
  }
  // Binary form: a registered tag and a record size.
  if (bytes.size() < 40) return false;
  RegisterRecordTypes();
  // The tag comes from the first bytes and the size is a 32-bit value at offset 4 in machine byte
  // order; sizes from 40 to 1 MiB pass before the tag is compared.
  TRecID tag;
  std::memcpy(&tag, bytes.data(), sizeof tag);
  uint32_t recSize;
  std::memcpy(&recSize, bytes.data() + 4, 4);
  if (recSize < 40 || recSize > (1u << 20)) return false;
  for (TRecID t : RegisteredTags())
    if (t == tag) return true;
  return false;
}

}  // namespace elx
