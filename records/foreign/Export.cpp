#include "records/foreign/Export.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/NumText.h"
#include "core/SafeFile.h"
#include "core/VXObjFields.h"
#include "records/foreign/AiaFile.h"
#include "records/foreign/Definitions.h"
#include "records/foreign/DelimitedText.h"
#include "core/FileNames.h"
#include "records/foreign/VXConvert.h"

namespace elx {

namespace {

std::vector<TForeignPoint> PointsOf(TVXStream* stream) {
  std::vector<TForeignPoint> points;
  if (!stream) return points;
  TVXMemoryStream all;
  stream->CopyAllTo(all);
  const auto bytes = all.Bytes();
  points.resize(bytes.size() / kForeignPointSize);
  for (size_t i = 0; i < points.size(); ++i) {
    std::memcpy(&points[i].X, bytes.data() + i * kForeignPointSize, 4);
    std::memcpy(&points[i].Y, bytes.data() + i * kForeignPointSize + 4, 4);
  }
  return points;
}

// "YYYYMMDDhhmmss+0000" of a packed DOS date-time (the zone is not known: written as +0000);
// empty for no date.
std::string AiaTimestamp(int32_t packed) {
  if (packed == 0) return {};
  const double days = DosDateTimeToDays(uint32_t(packed));
  const double whole = std::floor(days);
  int y, m, d;
  CivilFromDays(int64_t(whole), y, m, d);
  int secs = int(std::nearbyint((days - whole) * 86400.0));
  if (secs >= 86400) secs = 86399;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d+0000", y, m, d, secs / 3600, (secs / 60) % 60, secs % 60);
  return buf;
}

void ExportAia(const std::string& fileName, TVXStream* stream, const TVXAObj* sample) {
  const std::vector<TForeignPoint> points = PointsOf(stream);
  TAiaChromatogram aia;
  aia.Values.reserve(points.size());
  for (const TForeignPoint& p : points) aia.Values.push_back(p.Y);
  if (!points.empty()) aia.DelayTime = points.front().X;
  // The mean spacing: the format knows equally spaced values only.
  if (points.size() >= 2) aia.SamplingInterval = (double(points.back().X) - points.front().X) / double(points.size() - 1);
  if (sample) {
    aia.SampleName = Get(*sample, TVXAObj::SampleName);
    aia.InjectionTimestamp = AiaTimestamp(Get(*sample, TVXAObj::DateTime));
  }
  WriteAiaFile(fileName, aia);
}

void ExportDelimited(const std::string& fileName, TVXStream* stream, const TVXAObj* sample, char delimiter) {
  TDelimitedExportParams params;
  params.Delimiter = delimiter;
  if (sample) params.SampleName = Get(*sample, TVXAObj::SampleName);
  const std::string text = WriteDelimitedText(PointsOf(stream), params);
  SaveStreamSafely(fileName, [&](TVXStream& out) { out.Write(text.data(), text.size()); });
}

}  // namespace

bool ExportFile(const std::string& fileName, TVXStream* points, const TVXAObj* sample, TVXEDefinitions* definitions) {
  TVXEDefinitions& defs = definitions ? *definitions : ForeignDefinitions();
  const std::string ext = UpperFileExt(fileName);
  if (const TVXEObj* definition = defs.FindByExt(ext)) {
    SaveStreamSafely(fileName, [&](TVXStream& out) { VXConvertTo(definition, points, &out); });
    return true;
  }
  if (ext == ".CSV" || ext == ".TSV") {
    ExportDelimited(fileName, points, sample, ext == ".CSV" ? ',' : '\t');
    return true;
  }
  if (ext == ".CDF") {
    ExportAia(fileName, points, sample);
    return true;
  }
  return false;
}

}  // namespace elx
