#include "tools/elx/Report.h"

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


}  // namespace

int ElxReport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string file, pdf, layout, method;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--pdf" && i + 1 < args.size())
      pdf = args[++i];
    else if (args[i] == "--layout" && i + 1 < args.size())
      layout = args[++i];
    else if (args[i] == "--method" && i + 1 < args.size())
      method = args[++i];
    else if (!args[i].starts_with("--") && file.empty())
      file = args[i];
    else
      throw std::invalid_argument("report: unexpected argument " + args[i]);
  }
  if (file.empty()) throw std::invalid_argument("report: no file given");
  if (pdf.empty()) throw std::invalid_argument("report: no --pdf file given");
  // The layout next to the program, as the desktop program finds it.
  if (layout.empty()) layout = ExecutableDir() + "/" + kReportLayoutFile;

  auto app = EnsureGuiApplication();
  report::TReport r = [&] {
    try {
      return report::TReport::Load(layout);
    } catch (const report::EReport& e) {
      throw std::runtime_error(std::string("could not load report ") + layout + ": " + e.what());
    }
  }();

  // Read-only: the report never changes the file it reads.
  TAcqData doc(file, TDataFile::dmReadOnly);
  if (!method.empty() && !doc.LoadMethod(method)) return 1;
  TSpectrum spectrum(&doc);
  std::string quantError;
  IntegrateDocument(doc, spectrum, quantError);
  if (!quantError.empty()) err << "elx: " << quantError << "\n";
  spectrum.RecalcPeaks();

  // The picture shows the whole run, as a window opening the file would.
  std::vector<TAcqData*> docs{&doc};
  const TChromView view = ApplyView(docs, TakeView(doc, TDataFile::dmOpen, false));
  FillChromatogramReport(r, doc);
  SetReportPicture(r, docs, view);
  if (!r.WritePdf(QString::fromStdString(pdf))) throw std::runtime_error("cannot write " + pdf);
  out << pdf << "\n";
  return 0;
}

}  // namespace elx
