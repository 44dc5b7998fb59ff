#include "tools/elx/Calibrate.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "chromatogram/CalData.h"
#include "chromatogram/Fitter.h"
#include "chromatogram/Spectrum.h"
#include "core/NumText.h"
#include "core/VXObjFields.h"
#include "tools/elx/Command.h"
#include "tools/elx/ConsoleOperator.h"
#include "tools/elx/ConsoleText.h"
#include "tools/elx/Integrate.h"
#include "tools/elx/Progress.h"

namespace elx {

namespace {

namespace fs = std::filesystem;

// The words of the curve options, in the order of their enumerations.
const std::vector<std::string> kFitWords = {"none", "p2p", "linear", "quadratic", "cubic"};
const std::vector<std::string> kBaseWords = {"area", "height"};
const std::vector<std::string> kOriginWords = {"ignore", "compute", "through"};

// The value of an enumeration named by its word; `fallback` when no word was given.
template <class E>
E FromWord(const std::vector<std::string>& words, const std::string& word, E fallback) {
  for (size_t i = 0; i < words.size(); ++i)
    if (words[i] == word) return E(i);
  return fallback;
}

struct TCalibrateArgs {
  std::string Out;
  std::vector<std::string> Standards;
  // Empty: the calibration's defaults apply.
  std::string Fit, Base, Origin;
  bool AllFiles = false;
  bool Csv = false;
};

// Integrates a standard analysis with its own method: its peaks take their known amounts from
// the method peaks, and their responses follow from them. A file whose sample is not marked as
// calibration standard is taken as one for this run (the mark itself stays as it was).
void IntegrateStandard(TAcqData& doc) {
  TVXAObj& sample = doc.Sample();
  const bool marked = Get(sample, TVXAObj::CalibrationStandard);
  if (!marked) Set(sample, TVXAObj::CalibrationStandard, true);
  TSpectrum spectrum(&doc);
  const TIntegration result = IntegrateDocument(doc, spectrum);
  if (!marked) Set(sample, TVXAObj::CalibrationStandard, false);
  if (!result.DataError.empty()) throw std::runtime_error(result.DataError);
  if (!result.QuantError.empty()) throw std::runtime_error(result.QuantError);
}

// The fit of a composed peak's curve at its levels (amount against response).
TDetermination Determination(TVXObj& peak) {
  std::vector<double> amounts, predicted;
  for (int i = 0; i < peak.Count(); ++i) {
    TVXObj* level = peak.Child(i);
    if (level->RecID() != UCPLID) continue;
    amounts.push_back(Get(*level, TUCPLObj::Amount));
    predicted.push_back(TSpectrum::EvaluateCurve(peak, Get(*level, TUCPLObj::Response)));
  }
  return CoefficientOfDetermination({amounts, predicted});
}

// One row per composed peak; false when a peak has a curve that could not be fitted.
bool WriteComposedPeaks(TUCPObj& peaks, bool csv, std::ostream& out) {
  bool fitted = true;
  if (csv)
    out << "name,levels,fit,response,a0,a1,a2,a3,r2\n";
  else {
    char head[200];
    std::snprintf(head, sizeof head, "%-20s %6s  %-14s %12s %13s %13s %13s %13s %9s\n", "name", "levels", "fit",
                  "response", "a0", "a1", "a2", "a3", "r2");
    out << head;
  }
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj& p = *peaks.Child(i);
    if (p.RecID() != UCPRID) continue;
    int levels = 0;
    for (int k = 0; k < p.Count(); ++k)
      if (p.Child(k)->RecID() == UCPLID) ++levels;
    const std::string name = RecordTextToConsole(Get(p, TUCPRObj::PeakName));
    const std::string curveName = p.FieldByName("CurveFitType").GetText();
    const double a[] = {Get(p, TUCPRObj::Param1), Get(p, TUCPRObj::Param2), Get(p, TUCPRObj::Param3),
                        Get(p, TUCPRObj::Param4)};
    // Fitted again to learn whether it could be: the same curve, or none.
    const bool curve = Get(p, TUCPRObj::CurveFitType) != TCurveFitType::cfNone;
    const bool fitOk = !curve || TSpectrum::SetupFitter(p) == frOK;
    fitted = fitted && fitOk;
    const TDetermination d = curve && fitOk ? Determination(p) : TDetermination{};
    if (csv) {
      out << name << ',' << levels << ',' << curveName << ',' << FloatToStr(Get(p, TUCPRObj::Response));
      for (double v : a) out << ',' << FloatToStr(v);
      out << ',' << (d.Defined ? FloatToStr(d.R2) : std::string()) << '\n';
    } else {
      char r2[32] = "";
      if (d.Defined) std::snprintf(r2, sizeof r2, "%.6f", d.R2);
      char row[300];
      std::snprintf(row, sizeof row, "%-20s %6d  %-14s %12.6g %13.6g %13.6g %13.6g %13.6g %9s\n", name.c_str(), levels,
                    curveName.c_str(), double(Get(p, TUCPRObj::Response)), a[0], a[1], a[2], a[3], r2);
      out << row;
    }
  }
  return fitted;
}

int Calibrate(TCalibrateArgs& a, TCommandRun& run) {
  if (a.Out.empty() || a.Standards.empty())
    throw TUsageError("calibrate: a calibration file and at least one standard are needed");
  TCalData cal(a.Out, TDataFile::dmNew);
  TUCPObj& peaks = cal.ComposedPeaks();
  const auto fit = FromWord(kFitWords, a.Fit, Get(peaks, TUCPObj::CurveFitType));
  const auto base = FromWord(kBaseWords, a.Base, Get(peaks, TUCPObj::ResponseBase));
  const auto origin = FromWord(kOriginWords, a.Origin, Get(peaks, TUCPObj::OriginUse));

  // The standards, integrated. A failure ends the command before anything is saved.
  std::vector<std::unique_ptr<TAcqData>> standards;
  {
    TProgress progress(run.Err, run.ErrIsTerminal, int(a.Standards.size()));
    TProgressOnConsole bound(run.Console, progress);
    for (size_t i = 0; i < a.Standards.size(); ++i) {
      const std::string& file = a.Standards[i];
      progress.Step(int(i) + 1, file);
      run.Console.SetSubject(file);
      // Read-only, so that nothing is saved behind the command's back (a document open for
      // writing saves itself when let go); the standards taken are saved below.
      auto doc = std::make_unique<TAcqData>(file, TDataFile::dmReadOnly);
      if (!Get(doc->Sample(), TVXAObj::CalibrationStandard) && !a.AllFiles) {
        run.Console.Show("not a calibration standard, skipped (--all-files takes it)");
        continue;
      }
      IntegrateStandard(*doc);
      standards.push_back(std::move(doc));
    }
    run.Console.SetSubject({});
  }
  if (standards.empty()) throw std::runtime_error("no calibration standard among the files given");

  // The calibration reads its levels from the standards as saved: they keep their new peaks.
  std::vector<std::string> names;
  for (const auto& doc : standards) {
    run.Console.SetSubject(doc->FileName());
    doc->FileObj().SaveToFile(doc->FileName());
    names.push_back(fs::absolute(doc->FileName()).lexically_normal().string());
  }
  run.Console.SetSubject({});
  standards.clear();

  cal.SetDefDir(fs::path(names.front()).parent_path().string());
  for (const std::string& name : names) cal.AddSourceFile(name);
  Set(peaks, TUCPObj::CurveFitType, fit);
  Set(peaks, TUCPObj::ResponseBase, base);
  Set(peaks, TUCPObj::OriginUse, origin);
  cal.ComposePeaks(fit, base, origin);
  cal.FileObj().SaveToFile(a.Out);
  // A curve that could not be fitted (too few levels for it) has been reported; the calibration
  // is saved as the calibration window would save it, and the command fails after the table.
  return WriteComposedPeaks(peaks, a.Csv, run.Out) ? 0 : 1;
}

}  // namespace

void AddCalibrateCommands(TCommands& commands) {
  auto a = std::make_shared<TCalibrateArgs>();
  CLI::App& s = commands.Add("calibrate",
                             "a new calibration composed from integrated standards; one row per peak",
                             [a](TCommandRun& run) { return Calibrate(*a, run); });
  s.add_option("OUT", a->Out, "the calibration file to write (.VXC)");
  s.add_option("STANDARD", a->Standards,
               "standard analyses (.VXF), integrated with their own methods and saved with their peaks");
  s.add_option("--fit", a->Fit, "curve of every peak (default: the calibration's, none)")
      ->transform(CLI::IsMember(kFitWords, CLI::ignore_case).description(""))
      ->type_name("none|p2p|linear|quadratic|cubic");
  s.add_option("--base", a->Base, "response the curve is of (default: the calibration's, area)")
      ->transform(CLI::IsMember(kBaseWords, CLI::ignore_case).description(""))
      ->type_name("area|height");
  s.add_option("--origin", a->Origin, "use of the origin (default: the calibration's, ignore)")
      ->transform(CLI::IsMember(kOriginWords, CLI::ignore_case).description(""))
      ->type_name("ignore|compute|through");
  s.add_flag("--all-files", a->AllFiles,
             "take every file given as a standard, also one whose sample is not marked as calibration\n"
             "standard (without it such files are skipped)");
  s.add_flag("--csv", a->Csv, "comma-separated values");
}

}  // namespace elx
