#include "records/foreign/Import.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXFObj.h"
#include "core/VXObjFields.h"
#include "records/Devices.h"
#include "records/Register.h"
#include "records/Sequences.h"
#include "records/foreign/AiaFile.h"
#include "records/foreign/Definitions.h"
#include "core/FileNames.h"
#include "records/foreign/SpanStream.h"
#include "records/foreign/VXConvert.h"

namespace elx {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kGreen = 0x008000;
constexpr int32_t kBlue = 0xFF0000;  // blue in the platform's colour order (blue in the high byte)

// A whole foreign file, read once; a missing or unreadable file fails with one line.
std::unique_ptr<TVXFileImage> OpenImage(const std::string& fileName) {
  try {
    return std::make_unique<TVXFileImage>(fileName);
  } catch (const std::exception& e) {
    throw EForeignFormat(e.what());
  }
}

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

void ImportDelimited(const std::string& fileName, TVXAObj& sample, TVXStream& target, const TImportOptions& o) {
  auto image = OpenImage(fileName);
  const auto bytes = image->Bytes();
  TDelimitedImportResult r =
      ReadDelimitedText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), o.Delimited);
  WritePoints(target, r.Points);
  if (!r.SampleName.empty()) Set(sample, TVXAObj::SampleName, r.SampleName);
}

// "YYYYMMDDhhmmss" at the start of an AIA time stamp (the zone after it is not kept: the
// sample's date-time is the local time of the run); false when it is not such a time.
bool AiaTimestampToDays(const std::string& stamp, double& days) {
  if (stamp.size() < 14) return false;
  int v[6];
  const int widths[6] = {4, 2, 2, 2, 2, 2};
  size_t pos = 0;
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

void ImportAia(const std::string& fileName, TVXAObj& sample, TVXStream& target) {
  TAiaChromatogram aia = ReadAiaFile(fileName);
  if (!std::isfinite(aia.SamplingInterval) || !std::isfinite(aia.DelayTime))
    throw EForeignFormat("AIA file without a valid sampling interval: " + fileName);
  std::vector<TForeignPoint> points(aia.Values.size());
  for (size_t i = 0; i < points.size(); ++i) {
    const double x = aia.DelayTime + double(i) * aia.SamplingInterval;
    if (!std::isfinite(aia.Values[i]) || !std::isfinite(float(x)))
      throw EForeignFormat("AIA file value " + std::to_string(i + 1) + " is not a finite number: " + fileName);
    points[i] = {float(x), aia.Values[i]};
  }
  WritePoints(target, points);
  if (!aia.SampleName.empty()) Set(sample, TVXAObj::SampleName, aia.SampleName);
  double days = 0;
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
  const size_t n = std::min<size_t>(bytes[offset], capacity);
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset + 1), n);
}

TVXADObj* FindLine(TVXAObj& sample, bool unnamed, std::string_view name) {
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
  if (year < 100) year += year >= 70 ? 1900 : 2000;
  int y, m, d;
  CivilFromDays(DaysFromCivil(year, month, day), y, m, d);
  if (y != year || m != month || d != day) return 0;  // no such day
  try {
    return DaysToDosDateTime(double(DaysFromCivil(year, month, day)));
  } catch (const EConvertError&) {
    return 0;
  }
}

void DovraToVXA(const std::string& heaFileName, TVXAObj& sample, TVXEDefinitions& definitions) {
  {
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

bool ImportFile(const std::string& fileName, TVXAObj& sample, TVXStream& target, const TImportOptions& options) {
  if (options.ForceDelimited) {
    ImportDelimited(fileName, sample, target, options);
    return true;
  }
  TVXEDefinitions& definitions = options.Definitions ? *options.Definitions : ForeignDefinitions();
  const std::string ext = UpperFileExt(fileName);
  const TVXEObj* definition = definitions.FindByExt(ext);
  if (!definition) {
    if (ext == ".CSV" || ext == ".TSV") {
      ImportDelimited(fileName, sample, target, options);
      return true;
    }
    if (ext == ".CDF") {
      ImportAia(fileName, sample, target);
      return true;
    }
    return false;
  }
  if (Get(*definition, TVXEObj::FileFormatKind) == TFileFormatKind::fkDOSDovra) {
    DovraToVXA(fileName, sample, definitions);
    return true;
  }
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

}  // namespace elx
