#include "tools/elx/Integrate.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "chromatogram/Spectrum.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "tools/elx/Command.h"
#include "tools/elx/ConsoleOperator.h"
#include "tools/elx/Progress.h"

namespace elx {

namespace {

namespace fs = std::filesystem;

std::string CsvField(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string Num(double v) { return FloatToStr(float(v)); }

struct TIntegrateArgs {
  std::vector<std::string> Files;
  std::string Method, Calibration;
  bool Csv = false, Timing = false;
  int Repeat = 1;
};

// How the rows are written: CSV or a table, and, for several documents, which one they are of.
struct TRowFormat {
  bool Csv = false;
  bool FileColumn = false;  // CSV of several documents: a first column "file"
  std::string File;
};

void WriteHeader(std::ostream& out, const TRowFormat& f) {
  if (f.Csv) {
    out << (f.FileColumn ? "file," : "") << "line,peak,name,time_s,height,area,area_pct,amount\n";
    return;
  }
  char head[160];
  std::snprintf(head, sizeof head, "%-12s %4s  %-20s %10s %12s %14s %8s %12s\n", "line", "peak", "name", "time [s]",
                "height", "area", "area %", "amount");
  out << head;
}

void WriteRows(std::ostream& out, TAcqData& doc, TSpectrum& spectrum, bool amounts, const TRowFormat& f) {
  TVXObj& peaks = doc.Peaks();
  for (int line = 0; line < doc.LineCount(); ++line) {
    const std::string lineName = doc.LineName(line);
    int n = 0;
    for (int i = 0; i < peaks.Count(); ++i) {
      TVXObj& p = *peaks.Child(i);
      if (p.RecID() != VXPRID || !spectrum.LineMatches(Get(p, TVXPRObj::DataName), lineName)) continue;
      if (Get(p, TVXPRObj::DataName) == "*") continue;
      ++n;
      const std::string amount = amounts ? Num(Get(p, TVXPRObj::Amount)) : std::string();
      if (f.Csv) {
        if (f.FileColumn) out << CsvField(f.File) << ',';
        out << CsvField(lineName) << ',' << n << ',' << CsvField(Get(p, TVXPRObj::PeakName)) << ','
            << Num(Get(p, TVXPRObj::X)) << ',' << Num(Get(p, TVXPRObj::Height)) << ',' << Num(Get(p, TVXPRObj::AreaSize))
            << ',' << Num(Get(p, TVXPRObj::Ratio) * 100.0) << ',' << amount << '\n';
      } else {
        char row[256];
        std::snprintf(row, sizeof row, "%-12s %4d  %-20s %10.3f %12.6g %14.6g %8.3f %12s\n", lineName.c_str(), n,
                      Get(p, TVXPRObj::PeakName).c_str(), double(Get(p, TVXPRObj::X)), double(Get(p, TVXPRObj::Height)),
                      double(Get(p, TVXPRObj::AreaSize)), double(Get(p, TVXPRObj::Ratio)) * 100.0, amount.c_str());
        out << row;
      }
    }
  }
}

// Integrates one document and writes its rows (with its own heading and table header in the
// table form); the status of the document: 0 done, 1 failed.
int IntegrateFile(const TIntegrateArgs& a, const TRowFormat& format, bool several, TProgress& progress,
                  TCommandRun& run) {
  // Opened read-only: a report never changes the file it reads.
  TAcqData doc(format.File, TDataFile::dmReadOnly);
  // A method file without a method is an error; the document has told the operator so.
  if (!a.Method.empty() && !doc.LoadMethod(a.Method)) return 1;
  if (!a.Calibration.empty()) doc.SetCalibrationFile(a.Calibration);
  TSpectrum spectrum(&doc);

  TIntegration result;
  double ms = 0;
  for (int repeat = 0; repeat < std::max(1, a.Repeat); ++repeat) {  // benchmarks: best of several runs
    const auto start = std::chrono::steady_clock::now();
    result = IntegrateDocument(doc, spectrum);
    const double t = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ms = repeat == 0 ? t : std::min(ms, t);
  }

  const bool amounts = spectrum.AmountsValid() && result.QuantError.empty() && result.DataError.empty();
  progress.Clear();
  // Several documents: one CSV header for all of them, or a heading and header per table.
  if (!format.Csv && several) run.Out << format.File << ":\n";
  if (!format.Csv || !several) WriteHeader(run.Out, format);
  WriteRows(run.Out, doc, spectrum, amounts, format);
  if (!format.Csv && several) run.Out << '\n';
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
  format.FileColumn = a.Csv && several;
  if (format.Csv && several) WriteHeader(run.Out, format);

  // One document that fails is reported under its name, and the others go on.
  TProgress progress(run.Err, run.ErrIsTerminal, int(a.Files.size()));
  TProgressOnConsole bound(run.Console, progress);
  int status = 0;
  for (size_t i = 0; i < a.Files.size(); ++i) {
    format.File = a.Files[i];
    progress.Step(int(i) + 1, format.File);
    if (several) run.Console.SetSubject(format.File);
    try {
      if (IntegrateFile(a, format, several, progress, run) != 0) status = 1;
    } catch (const std::exception& e) {
      run.Console.Show(e.what());
      status = 1;
    }
  }
  run.Console.SetSubject({});
  return status;
}

}  // namespace

TIntegration IntegrateDocument(TAcqData& doc, TSpectrum& spectrum) {
  TIntegration result;
  try {
    spectrum.AutodetectPeaks();
    TVXMObj& m = doc.Method();
    const bool calibrated = Get(m, TVXMObj::UseCalibrationFile) || Get(m, TVXMObj::UseInternalStandard) ||
                            Get(doc.Sample(), TVXAObj::CalibrationStandard);
    result.AmountsAsked = calibrated || Get(m, TVXMObj::CalcAmounts);
    if (calibrated && !Get(m, TVXMObj::CalcAmounts)) spectrum.CalcAmounts();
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
  s.add_flag("--csv", a->Csv, "comma-separated values (with a first column \"file\" for several documents)");
  s.add_flag("--timing", a->Timing, "the processing time of each document on standard error");
  s.add_option("--repeat", a->Repeat, "process each document N times and time the fastest run")->type_name("N");
}

}  // namespace elx
