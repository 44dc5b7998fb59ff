#include "tools/elx/Report.h"

#include <CLI/CLI.hpp>
#include <QGuiApplication>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "app/Settings.h"
#include "chromatogram/AcqData.h"
#include "chromatogram/CalData.h"
#include "chromatogram/Spectrum.h"
#include "chromatogram/print/CalibrationPlot.h"
#include "chromatogram/print/ChromReport.h"
#include "core/Services.h"
#include "tools/elx/Command.h"
#include "tools/elx/ConsoleOperator.h"
#include "tools/elx/Integrate.h"

namespace elx {

namespace {

namespace fs = std::filesystem;

// The quick-look picture of a chromatogram or a calibration: 1600 × 1000 pixels, drawn for
// 160 dots per inch (a 10-inch-wide picture).
constexpr QSize kPngSize(1600, 1000);
constexpr double kPngDpi = 160;
constexpr const char* kStandardOutput = "-";

// Painting needs a GUI application; without a display it draws offscreen.
std::unique_ptr<QGuiApplication> EnsureGuiApplication() {
  if (QCoreApplication::instance()) return nullptr;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "elx";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QGuiApplication>(argc, argv);
}

struct TReportArgs {
  std::vector<std::string> Files;
  std::string Pdf, Png, OutDir, Layout, Method, Calibration, CalibrationCurve;
  std::vector<std::string> Formats;
};

// Where one document's report and picture go (empty: not written; "-": standard output).
struct TTargets {
  std::string Pdf, Png;
};

// The bytes to a file (its name then printed as the result) or to standard output.
void Deliver(const QByteArray& bytes, const std::string& target, const std::string& what, TCommandRun& run) {
  if (target == kStandardOutput) {
    if (bytes.isEmpty()) throw std::runtime_error("Cannot write " + what + " to standard output: it could not be painted");
    run.Out.write(bytes.constData(), std::streamsize(bytes.size()));
    run.Out.flush();
    if (!run.Out) throw std::runtime_error("Cannot write " + what + " to standard output");
    return;
  }
  WriteFileBytes(bytes, target, what);
  run.Out << target << "\n";
}

report::TReport LoadLayout(const std::string& layout) {
  try {
    return report::TReport::Load(layout);
  } catch (const report::EReport& e) {
    throw std::runtime_error(std::string("could not load report ") + layout + ": " + e.what());
  }
}

// One document: integrated (and quantitated) as "integrate" does, then its report and picture.
// The status: 0 done, 1 failed (after writing what could be written).
int ReportFile(const TReportArgs& a, const std::string& file, const TTargets& to, TCommandRun& run) {
  // Read-only: the report never changes the file it reads.
  TAcqData doc(file, TDataFile::dmReadOnly);
  if (!a.Method.empty() && !doc.LoadMethod(a.Method)) return 1;
  if (!a.Calibration.empty()) doc.SetCalibrationFile(a.Calibration);
  TSpectrum spectrum(&doc);
  const TIntegration result = IntegrateDocument(doc, spectrum);
  // A report of a document with a line missing is not written.
  if (!result.DataError.empty()) throw std::runtime_error(result.DataError);
  if (!result.QuantError.empty()) run.Console.Show(result.QuantError);
  spectrum.RecalcPeaks();

  // The picture shows the whole run, as a window opening the file would.
  std::vector<TAcqData*> docs{&doc};
  const TChromView view = ApplyView(docs, TakeView(doc, TDataFile::dmOpen, false));
  if (!to.Pdf.empty()) {
    report::TReport r = LoadLayout(a.Layout);
    FillChromatogramReport(r, doc);
    SetReportPicture(r, docs, view);
    if (to.Pdf == kStandardOutput)
      Deliver(r.PdfBytes(), to.Pdf, "the report", run);
    else {
      WriteReportPdf(r, to.Pdf);
      run.Out << to.Pdf << "\n";
    }
  }
  if (!to.Png.empty()) Deliver(ChromatogramPng(docs, view, kPngSize, kPngDpi), to.Png, "the picture", run);
  // Amounts that could not be computed are missing from the report: it is written, and the
  // command fails after it, as integrate does after its table.
  if (!result.QuantError.empty()) return 1;
  if (result.AmountsAsked && !spectrum.AmountsValid()) return 1;
  return 0;
}

// The calibration's curves, each with its levels, as a picture or a PDF page.
int ReportCalibrationCurves(const TReportArgs& a, TCommandRun& run) {
  if (!a.Files.empty()) throw TUsageError("report: --calibration-curve draws a calibration, not documents");
  if (a.Pdf.empty() && a.Png.empty()) throw TUsageError("report: no --pdf or --png file given");
  if (!a.OutDir.empty()) throw TUsageError("report: --calibration-curve writes the files given by --pdf and --png");
  const std::string& file = a.CalibrationCurve;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec))
    throw std::runtime_error(std::string(Tr("Calibration File Not Found")) + ": " + file);
  std::vector<TCurvePlot> plots;
  try {
    TCalData cal(file, TDataFile::dmReadOnly);
    plots = CurvePlots(cal);
  } catch (const std::exception& e) {
    throw std::runtime_error("Cannot read calibration " + file + ": " + e.what());
  }
  if (plots.empty()) throw std::runtime_error(file + " holds no calibrated peaks to draw (is it a calibration file?)");
  if (!a.Png.empty()) Deliver(CurvePlotsPng(plots, kPngSize), a.Png, "the calibration curves", run);
  if (!a.Pdf.empty()) Deliver(CurvePlotsPdf(plots), a.Pdf, "the calibration curves", run);
  int status = 0;
  for (const TCurvePlot& p : plots)
    if (p.FitFailed) {
      run.Err << "elx: " << file << ": the curve of " << p.Name << " could not be fitted to its levels\n";
      status = 1;
    }
  return status;
}

// The targets of every document: the files given, or names from the documents in --out-dir.
std::vector<TTargets> TargetsOf(const TReportArgs& a) {
  std::vector<TTargets> targets;
  if (a.OutDir.empty()) {
    if (a.Files.size() > 1) throw TUsageError("report: several documents need --out-dir DIR");
    if (!a.Formats.empty()) throw TUsageError("report: --format goes with --out-dir; give --pdf or --png");
    if (a.Pdf.empty() && a.Png.empty()) throw TUsageError("report: no --pdf or --png file given");
    targets.push_back({a.Pdf, a.Png});
    return targets;
  }
  if (!a.Pdf.empty() || !a.Png.empty())
    throw TUsageError("report: with --out-dir the files are named after the documents; choose with --format pdf,png");
  bool pdf = a.Formats.empty(), png = false;
  for (const std::string& f : a.Formats) {
    if (f != "pdf" && f != "png") throw TUsageError("report: --format takes pdf and png, not " + f);
    (f == "png" ? png : pdf) = true;
  }
  std::error_code ec;
  if (!fs::is_directory(a.OutDir, ec)) throw std::runtime_error("Cannot write to folder " + a.OutDir + ": it is not a folder");
  // Two documents of the same name in different folders would overwrite each other's report.
  std::map<std::string, std::string> written;
  for (const std::string& file : a.Files) {
    const std::string stem = (fs::path(a.OutDir) / fs::path(file).stem()).string();
    if (auto [at, fresh] = written.emplace(stem, file); !fresh)
      throw TUsageError("report: " + at->second + " and " + file + " would both be written as " + stem + ".*");
    targets.push_back({pdf ? stem + ".pdf" : std::string(), png ? stem + ".png" : std::string()});
  }
  return targets;
}

int Report(TReportArgs a, TCommandRun& run) {
  if (a.Pdf == kStandardOutput && a.Png == kStandardOutput)
    throw TUsageError("report: only one of --pdf and --png can go to standard output");
  if (!a.CalibrationCurve.empty()) {
    auto app = EnsureGuiApplication();
    return ReportCalibrationCurves(a, run);
  }
  if (a.Files.empty()) throw TUsageError("report: no file given");
  const std::vector<TTargets> targets = TargetsOf(a);
  if (!a.Calibration.empty()) {
    std::error_code ec;
    if (!fs::exists(a.Calibration, ec))
      throw std::runtime_error(std::string(Tr("Calibration File Not Found")) + ": " + a.Calibration);
    // The method keeps the full name: the documents may lie in other folders.
    a.Calibration = fs::absolute(a.Calibration).lexically_normal().string();
  }
  // The layout next to the program, as the desktop program finds it.
  if (a.Layout.empty()) a.Layout = ProgramDataFile(kReportLayoutFile);

  auto app = EnsureGuiApplication();
  // One document that fails is reported under its name, and the others go on.
  const bool several = a.Files.size() > 1;
  int status = 0;
  for (size_t i = 0; i < a.Files.size(); ++i) {
    if (several) run.Console.SetSubject(a.Files[i]);
    try {
      if (ReportFile(a, a.Files[i], targets[i], run) != 0) status = 1;
    } catch (const std::exception& e) {
      if (!several) throw;
      run.Console.Show(e.what());
      status = 1;
    }
  }
  run.Console.SetSubject({});
  return status;
}

}  // namespace

void AddReportCommands(TCommands& commands) {
  auto a = std::make_shared<TReportArgs>();
  CLI::App& s = commands.Add("report",
                             "the chromatogram report of integrated documents as PDF files, or their pictures as PNG "
                             "images; the curves of a calibration",
                             [a](TCommandRun& run) { return Report(*a, run); });
  s.add_option("FILE", a->Files, "chromatogram documents (.VXF), opened read-only");
  s.add_option("--pdf", a->Pdf, "the PDF file to write (- for standard output)")->type_name("OUT.pdf");
  s.add_option("--png", a->Png, "the picture to write as a PNG image, 1600x1000 pixels (- for standard output)")
      ->type_name("OUT.png");
  s.add_option("--out-dir", a->OutDir, "write DIR/NAME.pdf (and .png, see --format) for every document FILE")
      ->type_name("DIR");
  s.add_option("--format", a->Formats, "with --out-dir: pdf, png or both (default pdf)")
      ->delimiter(',')
      ->type_name("pdf,png");
  s.add_option("--layout", a->Layout, "the report layout (default: report.dfm beside the program, else in the installation's share/elutrix)")
      ->type_name("FILE.dfm");
  s.add_option("--method", a->Method, "take the method of this file instead of the document's own")
      ->type_name("FILE.VXM");
  s.add_option("--calibration", a->Calibration,
               "quantitate with this calibration (.VXC) or standard analysis (.VXF) as the method's\n"
               "calibration file; the amounts are in the peak table")
      ->type_name("FILE");
  s.add_option("--calibration-curve", a->CalibrationCurve,
               "draw the curve of every peak of this calibration with its levels (to --png and/or --pdf)")
      ->type_name("FILE.VXC");
}

}  // namespace elx
