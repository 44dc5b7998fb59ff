/*
 * Writes the points of one data line, or of every line of a document, to a foreign file chosen by
 * the upper-cased extension. A definition registered for that extension converts the raw stream;
 * otherwise ".CSV" and ".TSV" become delimited text and ".CDF" an AIA chromatogram. Each path
 * first turns the stream into X/Y float pairs with PointsOf and fills the writer's parameters,
 * taking name, description and packed date from the sample record when one is given. ExportLines
 * drops lines without points first, so its file indices count only lines that are written; the
 * first file takes the given name, later ones a name from LineFileName.
 */
#include "records/foreign/Export.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <vector>

#include "core/NumText.h"
#include "core/SafeFile.h"
#include "core/VXObjFields.h"
#include "records/foreign/AiaFile.h"
#include "records/foreign/Definitions.h"
#include "records/foreign/DelimitedText.h"
#include "records/foreign/TextEncoding.h"
#include "core/FileNames.h"
#include "records/foreign/VXConvert.h"

namespace elx {

namespace fs = std::filesystem;

namespace {

// Each kForeignPointSize record holds X as a float at offset 0 and Y at offset 4; bytes short of a
// whole record are dropped by the division.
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

// The calendar day and the second of the day of a packed DOS date-time.
struct TCivilTime {
  int Y = 0, M = 0, D = 0, Secs = 0;
};

// Rounding the fraction of a day can reach 86400: 0.999999 days gives 86399.91, rounded to 86400,
// which would print as 24:00:00; the clamp makes it 23:59:59.
TCivilTime CivilTimeOf(int32_t packed) {
  const double days = DosDateTimeToDays(uint32_t(packed));
  const double whole = std::floor(days);
  TCivilTime t;
  CivilFromDays(int64_t(whole), t.Y, t.M, t.D);
  t.Secs = std::min(int(std::nearbyint((days - whole) * 86400.0)), 86399);
  return t;
}

// "YYYYMMDDhhmmss+0000" of a packed DOS date-time (the zone is not known: written as +0000);
// empty for no date.
std::string AiaTimestamp(int32_t packed) {
  if (packed == 0) return {};
  const TCivilTime t = CivilTimeOf(packed);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d+0000", t.Y, t.M, t.D, t.Secs / 3600, (t.Secs / 60) % 60,
                t.Secs % 60);
  return buf;
}

void ExportAia(const std::string& fileName, TVXStream* stream, const TVXAObj* sample) {
  const std::vector<TForeignPoint> points = PointsOf(stream);
  TAiaChromatogram aia;
  aia.Values.reserve(points.size());
  for (const TForeignPoint& p : points) aia.Values.push_back(p.Y);
  // Example: six points from 0 to 10 seconds give (10 - 0) / 5 = 2 seconds; uneven times are
  // flattened to this grid, and a single point leaves the interval at the structure's default.
  if (!points.empty()) aia.DelayTime = points.front().X;
  // The mean spacing: the format knows equally spaced values only.
  if (points.size() >= 2) aia.SamplingInterval = (double(points.back().X) - points.front().X) / double(points.size() - 1);
  if (sample) {
    aia.SampleName = Get(*sample, TVXAObj::SampleName);
    aia.InjectionTimestamp = AiaTimestamp(Get(*sample, TVXAObj::DateTime));
  }
  WriteAiaFile(fileName, aia);
}

// Only the sample name is passed, so X goes out in minutes, the parameters' default.
void ExportDelimited(const std::string& fileName, TVXStream* stream, const TVXAObj* sample, char delimiter) {
  TDelimitedExportParams params;
  params.Delimiter = delimiter;
  if (sample) params.SampleName = Get(*sample, TVXAObj::SampleName);
  const std::string text = WriteDelimitedText(PointsOf(stream), params);
  SaveStreamSafely(fileName, [&](TVXStream& out) { out.Write(text.data(), text.size()); });
}

// "YYYY-MM-DD hh:mm:ss" of a packed DOS date-time; empty for no date.
std::string DateText(int32_t packed) {
  if (packed == 0) return {};
  const TCivilTime t = CivilTimeOf(packed);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.Y, t.M, t.D, t.Secs / 3600, (t.Secs / 60) % 60,
                t.Secs % 60);
  return buf;
}

// The name and the unit of a line named "Detector A (mAU)".
void SplitUnit(const std::string& name, std::string& bare, std::string& unit) {
  bare = name;
  unit.clear();
  // Example: "Detector A (mAU)" gives unit "mAU" and, with its trailing blank dropped, name
  // "Detector A"; "A()" fails the open + 2 check and keeps its whole name; "(mAU)" leaves no name,
  // so the unit serves as the name.
  if (name.size() < 3 || name.back() != ')') return;
  const size_t open = name.rfind('(');
  if (open == std::string::npos || open + 2 > name.size() - 1) return;
  unit = name.substr(open + 1, name.size() - open - 2);
  bare = name.substr(0, open);
  while (!bare.empty() && bare.back() == ' ') bare.pop_back();
  if (bare.empty()) bare = unit;
}

// The times are equally spaced (within a hundredth of their mean spacing).
bool Uniform(const std::vector<TForeignPoint>& points, double& interval) {
  interval = 1;
  if (points.size() < 2) return true;
  // The mean spacing is returned even when the answer is false; times that do not increase from
  // first to last are never uniform. Example: 0, 1, 2.5, 3 give interval 1, and 2.5 lies 0.5 from
  // its grid time 2, beyond 0.01.
  interval = (double(points.back().X) - points.front().X) / double(points.size() - 1);
  if (!(interval > 0)) return false;
  for (size_t i = 0; i < points.size(); ++i)
    if (std::fabs(double(points[i].X) - (points.front().X + double(i) * interval)) > interval * 0.01) return false;
  return true;
}

void ExportAiaLine(const std::string& fileName, const std::vector<TForeignPoint>& points, const TExportLine& line,
                   const TVXAObj* sample) {
  TAiaChromatogram aia;
  for (const TForeignPoint& p : points) aia.Values.push_back(p.Y);
  if (!points.empty()) aia.DelayTime = points.front().X;
  double interval = 1;
  // Uneven times are kept as an explicit list, while the interval still carries the mean, or 1
  // when that is not positive.
  if (Uniform(points, interval)) {
    aia.SamplingInterval = interval;
  } else {
    for (const TForeignPoint& p : points) aia.Times.push_back(p.X);
    aia.SamplingInterval = interval > 0 ? interval : 1;  // the mean, for readers of uniform files
  }
  SplitUnit(line.Name, aia.DetectorName, aia.DetectorUnit);
  if (sample) {
    aia.SampleName = Get(*sample, TVXAObj::SampleName);
    aia.InjectionTimestamp = AiaTimestamp(Get(*sample, TVXAObj::DateTime));
  }
  for (const TExportPeak& p : line.Peaks)
    aia.Peaks.push_back({p.Name, p.X, p.X1, p.X2, p.Width, p.Area, p.Height, p.Amount});
  WriteAiaFile(fileName, aia);
}

// The file of a line other than the first: "<stem>_<line name><ext>", characters that do not
// belong in a file name made "_"; the line's number when that is taken or empty.
std::string LineFileName(const std::string& fileName, const std::string& lineName, size_t index,
                         const std::vector<std::string>& taken) {
  const fs::path path(fileName);
  std::string part;
  // Every character std::isalnum rejects, except '-', becomes '_', so the part is empty only for
  // an empty name: "run.CDF" with "Detector A (mAU)" gives "run_Detector_A__mAU_.CDF". A name
  // already taken, as for a second line "B", uses the index from 1 instead: index 2 gives
  // "run_3.CDF".
  for (char c : lineName) part += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
  std::string name = (path.parent_path() / (path.stem().string() + "_" + part + path.extension().string())).string();
  if (part.empty() || std::find(taken.begin(), taken.end(), name) != taken.end())
    name = (path.parent_path() / (path.stem().string() + "_" + std::to_string(index + 1) + path.extension().string())).string();
  return name;
}

}  // namespace

bool ExportLines(const std::string& fileName, const std::vector<TExportLine>& lines, const TVXAObj* sample,
                 std::vector<std::string>* written, TVXEDefinitions* definitions) {
  TVXEDefinitions& defs = definitions ? *definitions : ForeignDefinitions();
  // A definition for the extension wins over the built-in writers; an extension nothing takes
  // returns false before any stream is read.
  const std::string ext = UpperFileExt(fileName);
  const TVXEObj* definition = defs.FindByExt(ext);
  const bool delimited = !definition && (ext == ".CSV" || ext == ".TSV");
  if (!definition && !delimited && ext != ".CDF") return false;

  // Entry i of `full` and entry i of `points` belong to the same kept line.
  std::vector<const TExportLine*> full;
  std::vector<std::vector<TForeignPoint>> points;
  for (const TExportLine& l : lines) {
    std::vector<TForeignPoint> p = PointsOf(l.Points);
    if (p.empty()) continue;
    full.push_back(&l);
    points.push_back(std::move(p));
  }
  if (full.empty()) throw EForeignFormat("No data point to export to " + fileName);

  std::vector<std::string> names;
  auto note = [&](const std::string& n) {
    names.push_back(n);
    if (written) written->push_back(n);
  };
  if (delimited) {
    // The lines share times only when every line has as many points as the first and exactly equal
    // X values in order; one differing float gives one file per line.
    bool shared = true;
    for (size_t i = 1; i < points.size() && shared; ++i) {
      shared = points[i].size() == points[0].size();
      for (size_t k = 0; shared && k < points[i].size(); ++k) shared = points[i][k].X == points[0][k].X;
    }
    TDelimitedExportParams params;
    params.Delimiter = ext == ".CSV" ? ',' : '\t';
    if (sample) {
      params.SampleName = RecordTextToUtf8(Get(*sample, TVXAObj::SampleName));
      params.SampleDesc = RecordTextToUtf8(Get(*sample, TVXAObj::SampleDesc));
      params.DateText = DateText(Get(*sample, TVXAObj::DateTime));
    }
    // Shared: one pass writes all lines as columns of fileName, using the first line's times.
    // Otherwise pass g writes line g alone with its own times.
    const size_t groups = shared ? 1 : full.size();
    for (size_t g = 0; g < groups; ++g) {
      std::vector<std::vector<float>> ys;
      std::vector<std::string> headers;
      for (size_t i = shared ? 0 : g; i < (shared ? full.size() : g + 1); ++i) {
        std::vector<float> y;
        for (const TForeignPoint& p : points[i]) y.push_back(p.Y);
        ys.push_back(std::move(y));
        headers.push_back(RecordTextToUtf8(full[i]->Name.empty() ? "Signal" : full[i]->Name));
      }
      std::vector<float> xs;
      for (const TForeignPoint& p : points[g]) xs.push_back(p.X);
      const std::string text = WriteDelimitedColumns(xs, ys, headers, params);
      // `names` holds every file written so far, so LineFileName avoids reusing any of them.
      const std::string name = g == 0 ? fileName : LineFileName(fileName, full[g]->Name, g, names);
      SaveStreamSafely(name, [&](TVXStream& out) { out.Write(text.data(), text.size()); });
      note(name);
    }
    return true;
  }
  // Other formats always write one file per line, either through the definition from the raw
  // stream or as AIA from the points already read.
  for (size_t i = 0; i < full.size(); ++i) {
    const std::string name = i == 0 ? fileName : LineFileName(fileName, full[i]->Name, i, names);
    if (definition)
      SaveStreamSafely(name, [&](TVXStream& out) { VXConvertTo(definition, full[i]->Points, &out); });
    else
      ExportAiaLine(name, points[i], *full[i], sample);
    note(name);
  }
  return true;
}

bool ExportFile(const std::string& fileName, TVXStream* points, const TVXAObj* sample, TVXEDefinitions* definitions) {
  TVXEDefinitions& defs = definitions ? *definitions : ForeignDefinitions();
  const std::string ext = UpperFileExt(fileName);
  // Same order as ExportLines: a definition first, then delimited text, then AIA.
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
