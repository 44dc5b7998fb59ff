#include "tools/elx/Integrate.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <ostream>
#include <stdexcept>

#include "chromatogram/AcqData.h"
#include "chromatogram/PeakFigures.h"
#include "chromatogram/PeakRecords.h"
#include "chromatogram/Spectrum.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "records/Calibration.h"
#include "tools/elx/Command.h"
#include "tools/elx/ConsoleOperator.h"
#include "tools/elx/ConsoleText.h"
#include "tools/elx/Progress.h"

namespace elx {

namespace {

namespace fs = std::filesystem;
using namespace chrom;

std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// A value kept in a single-precision field: the shortest text that reads back to it.
std::string Stored(float v) { return FloatToStr(v); }
// A value computed from single-precision fields (times in another unit, widths, plates, ...):
// six significant digits, what the stored values carry reliably; large values without exponent.
std::string Figure(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, std::fabs(v) >= 1e6 && std::fabs(v) < 1e15 ? "%.0f" : "%.6g", v);
  return buf;
}
std::string Figure(const std::optional<double>& v) { return v ? Figure(*v) : std::string(); }

// Times (and widths) carry the resolution of the line's sampling: one decimal more than the
// point spacing needs in the unit written (25 Hz in minutes: 5 decimals), trailing zeros dropped;
// so single-precision noise ("823.0002" s at 25 Hz) does not show.
struct TTimeFormat {
  double Scale = 60;  // seconds per unit
  int Decimals = -1;  // -1: six significant digits (no spacing known)

  TTimeFormat(double scale, std::span<const TChromPoint> points) : Scale(scale) {
    if (points.size() < 2) return;
    const double step = (double(points.back().X) - double(points.front().X)) / double(points.size() - 1) / scale;
    if (step > 0 && std::isfinite(step)) Decimals = std::clamp(int(std::ceil(-std::log10(step))) + 1, 0, 9);
  }
  std::string operator()(double seconds) const {
    const double v = seconds / Scale;
    if (Decimals < 0) return Figure(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", Decimals, v);
    std::string t = buf;
    if (t.find('.') != std::string::npos) {
      t.erase(t.find_last_not_of('0') + 1);
      if (t.back() == '.') t.pop_back();
    }
    return t == "-0" ? "0" : t;
  }
};

struct TIntegrateArgs {
  std::vector<std::string> Files;
  std::string Method, Calibration;
  bool Csv = false, Json = false, Timing = false;
  bool AutoThreshold = false;
  double NoiseFactor = 0;  // 0: the method's (or the default)
  std::string TimeUnit = "min";
  int Repeat = 1;
};

// One row of the output: a peak with its stored values as text and the figures computed for it.
struct TPeakRow {
  std::string File, Line, Name;
  int Peak = 0;
  std::string Time, Start, End, WidthHalf, Height, Area, AreaPct, Plates, Asymmetry, Resolution, SignalToNoise,
      Amount, AmountUnit;
  bool Extrapolated = false;
};

// How the rows are written: CSV, JSON or a table, and, for several documents, which one they are of.
struct TRowFormat {
  bool Csv = false, Json = false;
  bool FileColumn = false;  // CSV of several documents: a first column "file"
  std::string File;
  std::string TimeUnit = "min";  // "min" or "s"
  double TimeScale = 60;         // seconds per time unit
};

// The columns of a row after line and peak, by their CSV names (times with the unit).
std::vector<std::string> ColumnNames(const TRowFormat& f) {
  const std::string u = "_" + f.TimeUnit;
  return {"name",   "time" + u, "start" + u,  "end" + u,  "width_half" + u, "height",          "area",
          "area_pct", "plates", "asymmetry", "resolution", "signal_to_noise", "amount", "amount_unit", "extrapolated"};
}
std::vector<std::string> ColumnValues(const TPeakRow& r) {
  return {r.Name,    r.Time,   r.Start,     r.End,        r.WidthHalf,     r.Height, r.Area,
          r.AreaPct, r.Plates, r.Asymmetry, r.Resolution, r.SignalToNoise, r.Amount, r.AmountUnit,
          r.Extrapolated ? "1" : ""};
}

void WriteHeader(std::ostream& out, const TRowFormat& f) {
  if (f.Csv) {
    out << (f.FileColumn ? "file," : "") << "line,peak";
    for (const std::string& c : ColumnNames(f)) out << ',' << c;
    out << '\n';
    return;
  }
  const std::string u = " [" + f.TimeUnit + "]";
  char head[320];
  std::snprintf(head, sizeof head, "%-12s %4s  %-20s %10s %10s %10s %12s %12s %14s %8s %10s %9s %10s %10s %12s %s\n",
                "line", "peak", "name", ("time" + u).c_str(), ("start" + u).c_str(), ("end" + u).c_str(),
                ("w-half" + u).c_str(), "height", "area", "area %", "plates", "asymmetry", "resolution", "S/N",
                "amount", "unit");
  out << head;
}

void WriteRow(std::ostream& out, const TPeakRow& r, const TRowFormat& f) {
  if (f.Csv) {
    if (f.FileColumn) out << CsvField(r.File) << ',';
    out << CsvField(r.Line) << ',' << r.Peak;
    for (const std::string& v : ColumnValues(r)) out << ',' << CsvField(v);
    out << '\n';
    return;
  }
  const std::string amount = r.Amount + (r.Extrapolated ? "*" : "");
  char row[512];
  std::snprintf(row, sizeof row, "%-12s %4d  %-20s %10s %10s %10s %12s %12s %14s %8s %10s %9s %10s %10s %12s %s",
                r.Line.c_str(), r.Peak, r.Name.c_str(), r.Time.c_str(), r.Start.c_str(), r.End.c_str(),
                r.WidthHalf.c_str(), r.Height.c_str(), r.Area.c_str(), r.AreaPct.c_str(), r.Plates.c_str(),
                r.Asymmetry.c_str(), r.Resolution.c_str(), r.SignalToNoise.c_str(), amount.c_str(),
                r.AmountUnit.c_str());
  std::string text = row;
  text.erase(text.find_last_not_of(' ') + 1);  // no trailing blanks when there is no unit
  out << text << '\n';
}

// A number of the rows as JSON: the number its text says (so that it carries the same digits),
// null for an empty text.
nlohmann::ordered_json JsonNumber(const std::string& text) {
  if (text.empty()) return nullptr;
  return std::strtod(text.c_str(), nullptr);
}

nlohmann::ordered_json JsonRow(const TPeakRow& r, const TRowFormat& f) {
  nlohmann::ordered_json j;
  j["file"] = r.File;
  j["line"] = r.Line;
  j["peak"] = r.Peak;
  const std::vector<std::string> names = ColumnNames(f), values = ColumnValues(r);
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "name")
      j["name"] = r.Name;
    else if (names[i] == "amount_unit")
      j["amount_unit"] = r.AmountUnit.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.AmountUnit);
    else if (names[i] == "extrapolated")
      j["extrapolated"] = r.Extrapolated;
    else
      j[names[i]] = JsonNumber(values[i]);
  }
  return j;
}

// A peak has an amount when the document's amounts were computed and something quantitates it:
// a curve of its name in a composed calibration, or a response (or the internal standard's own
// amount) otherwise.
bool Quantitated(TAcqData& doc, const TVXObj& peak) {
  if (Get(peak, TVXPRObj::InternalStandard)) return true;
  const TVXObj* cal = doc.CalibrationRecord;
  if (cal && cal->RecID() == UCPID && Get(doc.Method(), TVXMObj::UseCalibrationFile)) {
    const std::string name = Get(peak, TVXPRObj::PeakName);
    for (int j = 0; j < cal->Count() && !name.empty(); ++j)
      if (cal->Child(j)->RecID() == UCPRID && Get(*cal->Child(j), TUCPRObj::PeakName) == name) return true;
    return false;
  }
  return Get(peak, TVXPRObj::Response) != 0;
}

// The rows of one document: its peaks line by line, with the figures computed on each line's
// points.
std::vector<TPeakRow> DocumentRows(TAcqData& doc, TSpectrum& spectrum, const TIntegration& result, bool amounts,
                                   const TRowFormat& f) {
  std::vector<TPeakRow> rows;
  TVXObj& peaks = doc.Peaks();
  for (int line = 0; line < doc.LineCount(); ++line) {
    const std::string lineName = doc.LineName(line);
    std::vector<TChromPoint> points;
    TNoiseEstimate noise;
    TTimeFormat time(f.TimeScale, {});
    bool havePoints = false;
    int n = 0;
    double previousX = 0;
    std::optional<double> previousWidth;
    for (int i = 0; i < peaks.Count(); ++i) {
      TVXObj& p = *peaks.Child(i);
      if (p.RecID() != VXPRID || !spectrum.LineMatches(Get(p, TVXPRObj::DataName), lineName)) continue;
      if (Get(p, TVXPRObj::DataName) == "*") continue;
      if (!havePoints) {
        points = doc.LinePoints(line);
        noise = EstimateNoise(points);
        time = TTimeFormat(f.TimeScale, points);
        havePoints = true;
      }
      TPeakShape shape;
      shape.Index1 = Get(p, TVXPRObj::Index1);
      shape.Index2 = Get(p, TVXPRObj::Index2);
      shape.X1 = F(p, TVXPRObj::X1);
      shape.X2 = F(p, TVXPRObj::X2);
      shape.BaseY1 = F(p, TVXPRObj::BaseY1);
      shape.BaseY2 = F(p, TVXPRObj::BaseY2);
      shape.X = F(p, TVXPRObj::X);
      if (shape.X1 != shape.X2) shape.Height = F(p, TVXPRObj::Height);
      const TPeakFigures fig = ComputePeakFigures(points, shape, noise);

      TPeakRow r;
      r.File = f.File;
      r.Line = lineName;
      r.Peak = ++n;
      r.Name = Get(p, TVXPRObj::PeakName);
      r.Time = time(shape.X);
      r.Start = time(shape.X1);
      r.End = time(shape.X2);
      if (fig.WidthHalf) r.WidthHalf = time(*fig.WidthHalf);
      r.Height = Stored(Get(p, TVXPRObj::Height));
      r.Area = Stored(Get(p, TVXPRObj::AreaSize));
      r.AreaPct = Stored(float(double(Get(p, TVXPRObj::Ratio)) * 100.0));
      r.Plates = Figure(fig.Plates);
      r.Asymmetry = Figure(fig.Asymmetry);
      if (n > 1) r.Resolution = Figure(Resolution(previousX, previousWidth, shape.X, fig.WidthHalf));
      r.SignalToNoise = Figure(fig.SignalToNoise);
      if (amounts && Quantitated(doc, p)) {
        r.Amount = Stored(Get(p, TVXPRObj::Amount));
        r.AmountUnit = RecordTextToConsole(Get(p, TVXPRObj::AmountUnit));
        r.Extrapolated = std::find(result.Extrapolated.begin(), result.Extrapolated.end(), &p) !=
                         result.Extrapolated.end();
      }
      previousX = shape.X;
      previousWidth = fig.WidthHalf;
      rows.push_back(std::move(r));
    }
  }
  return rows;
}

// Integrates one document and writes its rows (with its own heading and table header in the
// table form; JSON rows are collected in `json`); the status of the document: 0 done, 1 failed.
int IntegrateFile(const TIntegrateArgs& a, const TRowFormat& format, bool several, TProgress& progress,
                  TCommandRun& run, nlohmann::ordered_json& json) {
  // Opened read-only: a report never changes the file it reads.
  TAcqData doc(format.File, TDataFile::dmReadOnly);
  // A method file without a method is an error; the document has told the operator so.
  if (!a.Method.empty() && !doc.LoadMethod(a.Method)) return 1;
  if (!a.Calibration.empty()) doc.SetCalibrationFile(a.Calibration);
  // The threshold from the noise is this run's choice: the document is not saved.
  if (a.AutoThreshold) {
    Set(doc.Method(), TVXMObj::AutoPeakHeight, true);
    if (a.NoiseFactor > 0) Set(doc.Method(), TVXMObj::NoiseFactor, float(a.NoiseFactor));
  }
  TSpectrum spectrum(&doc);

  TIntegration result;
  double ms = 0;
  for (int repeat = 0; repeat < std::max(1, a.Repeat); ++repeat) {  // benchmarks: best of several runs
    const auto start = std::chrono::steady_clock::now();
    result = IntegrateDocument(doc, spectrum);
    const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ms = repeat == 0 ? t : std::min(ms, t);
  }

  const bool amounts =
      result.AmountsAsked && spectrum.AmountsValid() && result.QuantError.empty() && result.DataError.empty();
  progress.Clear();
  const std::vector<TPeakRow> rows = DocumentRows(doc, spectrum, result, amounts, format);
  if (format.Json) {
    for (const TPeakRow& r : rows) json.push_back(JsonRow(r, format));
  } else {
    // Several documents: one CSV header for all of them, or a heading and header per table.
    if (!format.Csv && several) run.Out << format.File << ":\n";
    if (!format.Csv || !several) WriteHeader(run.Out, format);
    for (const TPeakRow& r : rows) WriteRow(run.Out, r, format);
    const bool anyExtrapolated = std::any_of(rows.begin(), rows.end(), [](const TPeakRow& r) { return r.Extrapolated; });
    if (!format.Csv && anyExtrapolated) run.Out << "* extrapolated: outside the calibrated range\n";
    if (!format.Csv && several) run.Out << '\n';
  }
  // An amount read off a curve beyond its levels is said once per peak, as a warning.
  for (const TPeakRow& r : rows)
    if (r.Extrapolated)
      run.Console.Show("warning: line " + r.Line + " peak " + std::to_string(r.Peak) +
                       (r.Name.empty() ? std::string() : " (" + r.Name + ")") + ": amount " + r.Amount +
                       " is extrapolated, outside the calibrated range");
  if (a.Timing) run.Err << "processing_ms=" << ms << (several ? " " + format.File : std::string()) << "\n";
  // A line refused for its points, or a quantitation that ran and could not compute the
  // amounts, fails the document after its table. A raised error is shown as the desktop program
  // shows it, in an error box; a missing calibration file has been reported by the quantitation
  // itself.
  if (!result.DataError.empty()) {
    Ask(TPromptKind::Error, result.DataError);
    return 1;
  }
  if (!result.QuantError.empty()) {
    Ask(TPromptKind::Error, result.QuantError);
    return 1;
  }
  if (result.AmountsAsked && !spectrum.AmountsValid()) return 1;
  return 0;
}

int Integrate(TIntegrateArgs a, TCommandRun& run) {
  if (a.Files.empty()) throw TUsageError("integrate: no file given");
  if (!a.Calibration.empty()) {
    std::error_code ec;
    if (!fs::exists(a.Calibration, ec))
      throw std::runtime_error(std::string(Tr("Calibration File Not Found")) + ": " + a.Calibration);
    // The method keeps the full name: the documents may lie in other folders.
    a.Calibration = fs::absolute(a.Calibration).lexically_normal().string();
  }
  const bool several = a.Files.size() > 1;
  TRowFormat format;
  format.Csv = a.Csv;
  format.Json = a.Json;
  format.FileColumn = a.Csv && several;
  format.TimeUnit = a.TimeUnit;
  format.TimeScale = a.TimeUnit == "s" ? 1 : 60;
  if (format.Csv && several) WriteHeader(run.Out, format);
  nlohmann::ordered_json peaks = nlohmann::ordered_json::array(), failed = nlohmann::ordered_json::array();

  // One document that fails is reported under its name, and the others go on.
  TProgress progress(run.Err, run.ErrIsTerminal, int(a.Files.size()));
  TProgressOnConsole bound(run.Console, progress);
  int status = 0;
  for (size_t i = 0; i < a.Files.size(); ++i) {
    format.File = a.Files[i];
    progress.Step(int(i) + 1, format.File);
    if (several) run.Console.SetSubject(format.File);
    int fileStatus = 1;
    try {
      fileStatus = IntegrateFile(a, format, several, progress, run, peaks);
    } catch (const std::exception& e) {
      run.Console.Show(e.what());
    }
    if (fileStatus != 0) {
      status = 1;
      failed.push_back(format.File);
    }
  }
  run.Console.SetSubject({});
  // One JSON document for the run, written whole even when a document failed: the documents that
  // failed are listed (why is on standard error), and the status says so.
  if (format.Json) {
    nlohmann::ordered_json doc;
    doc["time_unit"] = format.TimeUnit;
    doc["peaks"] = std::move(peaks);
    doc["failed"] = std::move(failed);
    run.Out << doc.dump(2) << '\n';
  }
  return status;
}

}  // namespace

// The peaks quantitated by a curve of a composed calibration whose response lies outside that
// curve's levels. A curve whose levels all have one response (a single standard) has no range
// to leave.
std::vector<const TVXObj*> ExtrapolatedPeaks(TAcqData& doc) {
  using namespace chrom;
  std::vector<const TVXObj*> out;
  const TVXObj* cal = doc.CalibrationRecord;
  if (!cal || cal->RecID() != UCPID || !Get(doc.Method(), TVXMObj::UseCalibrationFile)) return out;
  TVXObj& peaks = doc.Peaks();
  for (int i = 0; i < peaks.Count(); ++i) {
    const TVXObj* p = peaks.Child(i);
    if (!IsPeak(p) || Get(*p, TVXPRObj::InternalStandard)) continue;
    const std::string name = Get(*p, TVXPRObj::PeakName);
    if (name.empty()) continue;
    for (int j = 0; j < cal->Count(); ++j) {
      const TVXObj& cp = *cal->Child(j);
      if (cp.RecID() != UCPRID || Get(cp, TUCPRObj::PeakName) != name) continue;
      std::optional<double> low, high;
      for (int k = 0; k < cp.Count(); ++k) {
        if (cp.Child(k)->RecID() != UCPLID) continue;
        const double r = Get(*cp.Child(k), TUCPLObj::Response);
        low = low ? std::min(*low, r) : r;
        high = high ? std::max(*high, r) : r;
      }
      const double r = Get(cp, TUCPRObj::ResponseBase) == TResponseBase::rbHeight ? F(*p, TVXPRObj::Height)
                                                                                   : F(*p, TVXPRObj::AreaSize);
      if (low && *high > *low && (r < *low || r > *high)) out.push_back(p);
      break;
    }
  }
  return out;
}

TIntegration IntegrateDocument(TAcqData& doc, TSpectrum& spectrum) {
  TIntegration result;
  try {
    spectrum.AutodetectPeaks();
    TVXMObj& m = doc.Method();
    const bool calibrated = Get(m, TVXMObj::UseCalibrationFile) || Get(m, TVXMObj::UseInternalStandard) ||
                            Get(doc.Sample(), TVXAObj::CalibrationStandard);
    result.AmountsAsked = calibrated || Get(m, TVXMObj::CalcAmounts);
    if (calibrated && !Get(m, TVXMObj::CalcAmounts)) spectrum.CalcAmounts();
    if (result.AmountsAsked && spectrum.AmountsValid()) result.Extrapolated = ExtrapolatedPeaks(doc);
  } catch (const ESpectrum& e) {
    result.QuantError = e.what();
  } catch (const EDataPoints& e) {
    result.DataError = e.what();
  }
  return result;
}

void AddIntegrateCommands(TCommands& commands) {
  auto a = std::make_shared<TIntegrateArgs>();
  CLI::App& s = commands.Add("integrate",
                             "the peaks of every data line of chromatograms, with amounts when calibrated; one "
                             "row per peak",
                             [a](TCommandRun& run) { return Integrate(*a, run); });
  s.add_option("FILE", a->Files, "chromatogram documents (.VXF), opened read-only");
  s.add_option("--method", a->Method, "take the method of this file instead of the document's own")
      ->type_name("FILE.VXM");
  s.add_option("--calibration", a->Calibration,
               "quantitate with this calibration (.VXC) or standard analysis (.VXF) as the method's\n"
               "calibration file")
      ->type_name("FILE");
  s.add_option("--time-unit", a->TimeUnit, "unit of the times, widths included: min (the default) or s")
      ->check(CLI::IsMember({"min", "s"}))
      ->type_name("min|s");
  auto* autoThreshold = s.add_flag("--auto-threshold", a->AutoThreshold,
                                   "the smallest peak height from each line's noise (the noise factor times a\n"
                                   "robust estimate of it) instead of the method's fixed height");
  s.add_option("--noise-factor", a->NoiseFactor,
               "with --auto-threshold: the smallest peak height in multiples of the noise (default: the\n"
               "method's, else 10)")
      ->check(CLI::Validator(
          [](std::string& text) {
            double v = 0;
            return TryStrToFloat(text, v) && std::isfinite(v) && v > 0 ? std::string()
                                                                       : "'" + text + "' is no number above 0";
          },
          "F > 0"))
      ->needs(autoThreshold)
      ->type_name("F");
  auto* csv = s.add_flag("--csv", a->Csv, "comma-separated values (with a first column \"file\" for several documents)");
  s.add_flag("--json", a->Json, "one JSON document with every peak of the run, the fields of the CSV")->excludes(csv);
  s.add_flag("--timing", a->Timing, "the processing time of each document on standard error");
  s.add_option("--repeat", a->Repeat, "process each document N times and time the fastest run")->type_name("N");
}

}  // namespace elx
