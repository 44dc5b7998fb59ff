#include "tools/elx/Report.h"

#include <CLI/CLI.hpp>
#include <QGuiApplication>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "app/Settings.h"
#include "chromatogram/AcqData.h"
#include "chromatogram/Spectrum.h"
#include "chromatogram/print/ChromReport.h"
#include "core/Services.h"
#include "tools/elx/Command.h"
#include "tools/elx/Integrate.h"

namespace elx {

namespace {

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
  std::string File, Pdf, Layout, Method;
};

int Report(TReportArgs a, TCommandRun& run) {
  if (a.File.empty()) throw TUsageError("report: no file given");
  if (a.Pdf.empty()) throw TUsageError("report: no --pdf file given");
  // The layout next to the program, as the desktop program finds it.
  if (a.Layout.empty()) a.Layout = ProgramDataFile(kReportLayoutFile);

  auto app = EnsureGuiApplication();
  report::TReport r = [&] {
    try {
      return report::TReport::Load(a.Layout);
    } catch (const report::EReport& e) {
      throw std::runtime_error(std::string("could not load report ") + a.Layout + ": " + e.what());
    }
  }();

  // Read-only: the report never changes the file it reads.
  TAcqData doc(a.File, TDataFile::dmReadOnly);
  if (!a.Method.empty() && !doc.LoadMethod(a.Method)) return 1;
  TSpectrum spectrum(&doc);
  const TIntegration result = IntegrateDocument(doc, spectrum);
  // A report of a document with a line missing is not written.
  if (!result.DataError.empty()) throw std::runtime_error(result.DataError);
  if (!result.QuantError.empty()) run.Err << "elx: " << result.QuantError << "\n";
  spectrum.RecalcPeaks();

  // The picture shows the whole run, as a window opening the file would.
  std::vector<TAcqData*> docs{&doc};
  const TChromView view = ApplyView(docs, TakeView(doc, TDataFile::dmOpen, false));
  FillChromatogramReport(r, doc);
  SetReportPicture(r, docs, view);
  WriteReportPdf(r, a.Pdf);
  run.Out << a.Pdf << "\n";
  // Amounts that could not be computed are missing from the report: it is written, and the
  // command fails after it, as integrate does after its table.
  return result.QuantError.empty() ? 0 : 1;
}

}  // namespace

void AddReportCommands(TCommands& commands) {
  auto a = std::make_shared<TReportArgs>();
  CLI::App& s = commands.Add("report",
                             "the chromatogram report of an integrated document as a PDF file",
                             [a](TCommandRun& run) { return Report(*a, run); });
  s.add_option("FILE", a->File, "the chromatogram document (.VXF), opened read-only");
  s.add_option("--pdf", a->Pdf, "the PDF file to write")->type_name("OUT.pdf");
  s.add_option("--layout", a->Layout, "the report layout (default: report.dfm beside the program)")
      ->type_name("FILE.dfm");
  s.add_option("--method", a->Method, "take the method of this file instead of the document's own")
      ->type_name("FILE.VXM");
}

}  // namespace elx
