#include "tools/elx/Calibrate.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>

#include "chromatogram/CalData.h"
#include "chromatogram/Fitter.h"
#include "chromatogram/FitterRecords.h"
#include "chromatogram/Spectrum.h"
#include "core/NumText.h"
#include "core/VXObjFields.h"
#include "tools/elx/Command.h"
#include "tools/elx/ConsoleOperator.h"
#include "tools/elx/ConsoleText.h"
#include "tools/elx/Integrate.h"
#include "tools/elx/Method.h"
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
  // Empty: linear for two or more standards, else none; the calibration's defaults for the rest.
  std::string Fit, Base, Origin;
  std::string Method;
  bool AllFiles = false;
  bool Csv = false;
  bool Json = false;
};

// Integrates a standard analysis with its method: its peaks take their known amounts from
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

// The known amounts of a standard (method peaks with an amount) that no found peak took: a
// level that would be missing from the calibration.
std::vector<std::string> AmountsWithoutPeak(TAcqData& doc) {
  std::vector<std::string> missing;
  TVXObj& method = doc.MethodPeaks();
  TVXObj& found = doc.Peaks();
  for (int i = 0; i < method.Count(); ++i) {
    TVXObj* m = method.Child(i);
    if (m->RecID() != VXPRID || Get(*m, TVXPRObj::Amount) == 0) continue;
    const std::string name = Get(*m, TVXPRObj::PeakName);
    if (!FindMethodPeak(found, name)) missing.push_back(RecordTextToConsole(name));
  }
  return missing;
}

bool HasKnownAmount(TAcqData& doc) {
  TVXObj& method = doc.MethodPeaks();
  for (int i = 0; i < method.Count(); ++i)
    if (method.Child(i)->RecID() == VXPRID && Get(*method.Child(i), TVXPRObj::Amount) != 0) return true;
  return false;
}

// One level of a composed peak as it came from its standard.
struct TLevelRow {
  std::string Standard;
  double Amount = 0;
  double Response = 0;      // area or height, as the curve's response base says
  double PeakResponse = 0;  // the standard peak's response factor (area per amount, scaled)
  double Back = 0;          // the amount the curve gives for the response
  bool ResidualDefined = false;
  double ResidualPct = 0;
};

// One composed peak with its curve and levels.
struct TPeakRow {
  std::string Name, Line;
  std::string Unit;  // of the amounts, as the record holds it; empty when none is named
  TCurveFitType Fit = TCurveFitType::cfNone;
  TResponseBase Base = TResponseBase::rbArea;
  TOriginUse Origin = TOriginUse::ouIgnore;
  std::string FitDisplay;  // the field's display text (the CSV form)
  int Levels = 0;
  double Response = 0;  // mean response factor
  std::array<double, 4> A{};
  int Coefficients = 0;
  TDetermination R2;
  std::string Failure;  // why the curve could not be fitted
  std::vector<TLevelRow> Rows;
};

// A found peak of a standard, kept for the level table.
struct TStandardPeak {
  std::string File, Name;
  double Amount, Area, Height, Response;
};

std::vector<TStandardPeak> StandardPeaks(TAcqData& doc, const std::string& file) {
  std::vector<TStandardPeak> out;
  TVXObj& found = doc.Peaks();
  for (int i = 0; i < found.Count(); ++i) {
    TVXObj& p = *found.Child(i);
    if (p.RecID() != VXPRID || Get(p, TVXPRObj::PeakName).empty()) continue;
    out.push_back({file, Get(p, TVXPRObj::PeakName), Get(p, TVXPRObj::Amount), Get(p, TVXPRObj::AreaSize),
                   Get(p, TVXPRObj::Height), Get(p, TVXPRObj::Response)});
  }
  return out;
}

const char* BaseWord(TResponseBase b) { return b == TResponseBase::rbHeight ? "height" : "area"; }
const char* OriginWord(TOriginUse o) {
  switch (o) {
    case TOriginUse::ouComputeWith: return "computed with";
    case TOriginUse::ouCurvePassThrough: return "curve through it";
    default: return "ignored";
  }
}
std::string FitWord(TCurveFitType t) {
  return t == TCurveFitType::cfNone ? "none (average response factor)" : FitCurveWord(ToFitCurve(t));
}

// The rows of every composed peak: its curve, its R², and its levels with the standards they
// came from (in the calibration's order of the levels, rising response), back-calculated.
std::vector<TPeakRow> PeakRows(TUCPObj& peaks, const std::vector<TStandardPeak>& standardPeaks) {
  std::vector<TPeakRow> rows;
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj& p = *peaks.Child(i);
    if (p.RecID() != UCPRID) continue;
    TPeakRow row;
    row.Name = Get(p, TUCPRObj::PeakName);
    row.Line = Get(p, TUCPRObj::DataName);
    row.Unit = Get(p, TUCPRObj::AmountUnit);
    row.Fit = Get(p, TUCPRObj::CurveFitType);
    row.Base = Get(p, TUCPRObj::ResponseBase);
    row.Origin = Get(p, TUCPRObj::OriginUse);
    row.FitDisplay = p.FieldByName("CurveFitType").GetText();
    row.Response = Get(p, TUCPRObj::Response);
    for (int k = 0; k < p.Count(); ++k)
      if (p.Child(k)->RecID() == UCPLID) ++row.Levels;
    const bool curve = row.Fit != TCurveFitType::cfNone;
    // Fitted again to learn whether it could be: the same curve, or none.
    row.Failure = TQuantitation::CurveFailure(p);
    row.Coefficients = TFitter::Of(ToFitCurve(row.Fit)).CoefficientCount();
    row.A = {Get(p, TUCPRObj::Param1), Get(p, TUCPRObj::Param2), Get(p, TUCPRObj::Param3), Get(p, TUCPRObj::Param4)};
    for (const TStandardPeak& sp : standardPeaks) {
      if (sp.Name != row.Name) continue;
      TLevelRow level;
      level.Standard = sp.File;
      level.Amount = sp.Amount;
      level.Response = row.Base == TResponseBase::rbHeight ? sp.Height : sp.Area;
      level.PeakResponse = sp.Response;
      if (curve)
        level.Back = row.Failure.empty() ? TSpectrum::EvaluateCurve(p, level.Response) : 0;
      else  // the amount the mean response factor gives: amount · (own factor / mean factor)
        level.Back = row.Response != 0 ? sp.Amount * sp.Response / row.Response : 0;
      level.ResidualDefined = row.Failure.empty() && level.Amount != 0;
      if (level.ResidualDefined) level.ResidualPct = (level.Back - level.Amount) / level.Amount * 100;
      row.Rows.push_back(level);
    }
    std::stable_sort(row.Rows.begin(), row.Rows.end(),
                     [](const TLevelRow& a, const TLevelRow& b) { return a.Response < b.Response; });
    if (curve && row.Failure.empty()) {
      std::vector<double> amounts, predicted;
      for (const TLevelRow& l : row.Rows) {
        amounts.push_back(l.Amount);
        predicted.push_back(l.Back);
      }
      row.R2 = CoefficientOfDetermination({amounts, predicted});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The CSV form: one row per composed peak (name,levels,fit,response,a0,a1,a2,a3,r2).
void WriteCsv(const std::vector<TPeakRow>& rows, std::ostream& out) {
  out << "name,levels,fit,response,a0,a1,a2,a3,r2\n";
  for (const TPeakRow& r : rows) {
    out << RecordTextToConsole(r.Name) << ',' << r.Levels << ',' << r.FitDisplay << ','
        << FloatToStr(float(r.Response));
    for (double v : r.A) out << ',' << FloatToStr(float(v));
    out << ',' << (r.R2.Defined ? FloatToStr(r.R2.R2) : std::string()) << '\n';
  }
}

std::string Fmt(const char* format, double v) {
  char b[64];
  std::snprintf(b, sizeof b, format, v);
  return b;
}

// The curve as a formula of the response: "amount = a0 + a1·area + a2·area²".
std::string Formula(const TPeakRow& r) {
  const std::string x = BaseWord(r.Base);
  switch (r.Fit) {
    case TCurveFitType::cfNone: return "amount = area / " + Fmt("%.6g", r.Response);
    case TCurveFitType::cfPointToPoint: return "amount by straight lines between the levels";
    default: break;
  }
  std::string f = "amount = a0 + a1·" + x;
  if (r.Coefficients > 2) f += " + a2·" + x + "²";
  if (r.Coefficients > 3) f += " + a3·" + x + "³";
  return f;
}

void WriteTable(const std::string& out, const std::vector<TPeakRow>& rows, std::ostream& o) {
  o << "calibration " << out << "\n";
  for (const TPeakRow& r : rows) {
    o << "\n" << RecordTextToConsole(r.Name);
    if (!r.Line.empty()) o << " (line " << RecordTextToConsole(r.Line) << ")";
    o << ": " << FitWord(r.Fit) << ", response " << BaseWord(r.Base) << ", origin " << OriginWord(r.Origin) << ", "
      << r.Levels << (r.Levels == 1 ? " level\n" : " levels\n");
    if (!r.Failure.empty()) {
      o << "  not fitted: " << r.Failure << "\n";
    } else {
      o << "  " << Formula(r) << "\n";
      if (r.Coefficients > 0) {
        for (int i = 0; i < r.Coefficients; ++i) o << (i ? "   a" : "  a") << i << " = " << Fmt("%.6g", r.A[size_t(i)]);
        o << "\n";
      }
      // Seven digits: a good curve's R² differs from 1 only there.
      o << "  R² = " << (r.R2.Defined ? Fmt("%.7g", r.R2.R2) : std::string("(not defined)")) << "\n";
    }
    // The amount column as wide as its header with the unit ("amount [mg/mL]").
    const std::string amount = r.Unit.empty() ? "amount" : "amount [" + RecordTextToConsole(r.Unit) + "]";
    const int amountWidth = std::max(12, int(amount.size()));
    char head[200];
    std::snprintf(head, sizeof head, "  %-24s %*s %14s %16s %11s\n", "standard", amountWidth, amount.c_str(),
                  "response", "back-calculated", "residual %");
    o << head;
    for (const TLevelRow& l : r.Rows) {
      char row[300];
      std::snprintf(
          row, sizeof row, "  %-24s %*.6g %14.6g %16s %11s\n", l.Standard.c_str(), amountWidth, l.Amount, l.Response,
          r.Failure.empty() ? Fmt("%.6g", l.Back).c_str() : "",
          l.ResidualDefined ? Fmt("%.2f", std::fabs(l.ResidualPct) < 0.005 ? 0.0 : l.ResidualPct).c_str() : "");
      o << row;
    }
  }
}

// A value held in a single-precision field, as a double with the digits it carries (67193.758,
// not 67193.7578125).
double Carried(double v) {
  const std::string text = FloatToStr(float(v));
  double d = v;
  std::from_chars(text.data(), text.data() + text.size(), d);
  return d;
}

void WriteJson(const std::string& out, const std::vector<std::string>& standards, const std::vector<TPeakRow>& rows,
               bool written, std::ostream& o) {
  nlohmann::ordered_json j;
  j["calibration"] = out;
  j["written"] = written;
  j["standards"] = standards;
  nlohmann::ordered_json peaks = nlohmann::ordered_json::array();
  for (const TPeakRow& r : rows) {
    nlohmann::ordered_json p;
    p["name"] = RecordTextToConsole(r.Name);
    p["line"] = RecordTextToConsole(r.Line);
    p["amount_unit"] =
        r.Unit.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(RecordTextToConsole(r.Unit));
    p["fit"] = kFitWords[size_t(r.Fit)];  // the word --fit takes
    p["fit_description"] = FitWord(r.Fit);
    p["response_base"] = BaseWord(r.Base);
    p["origin"] = kOriginWords[size_t(r.Origin)];
    p["levels"] = r.Levels;
    p["response"] = Carried(r.Response);
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    if (r.Failure.empty())
      for (int i = 0; i < r.Coefficients; ++i) a.push_back(r.A[size_t(i)]);
    p["coefficients"] = a;
    p["r2"] = r.R2.Defined ? nlohmann::ordered_json(r.R2.R2) : nlohmann::ordered_json(nullptr);
    p["error"] = r.Failure.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(r.Failure);
    nlohmann::ordered_json levels = nlohmann::ordered_json::array();
    for (const TLevelRow& l : r.Rows) {
      nlohmann::ordered_json v;
      v["standard"] = l.Standard;
      v["amount"] = Carried(l.Amount);
      v["response"] = Carried(l.Response);
      v["back_calculated"] = r.Failure.empty() ? nlohmann::ordered_json(l.Back) : nlohmann::ordered_json(nullptr);
      v["residual_pct"] = l.ResidualDefined ? nlohmann::ordered_json(l.ResidualPct) : nlohmann::ordered_json(nullptr);
      levels.push_back(v);
    }
    p["level_table"] = levels;
    peaks.push_back(p);
  }
  j["peaks"] = peaks;
  o << j.dump(2) << "\n";
}

int Calibrate(TCalibrateArgs& a, TCommandRun& run) {
  if (a.Out.empty() || a.Standards.empty())
    throw TUsageError("calibrate: a calibration file and at least one standard are needed");
  if (a.Csv && a.Json) throw TUsageError("calibrate: --csv or --json, not both");
  TCalData cal(a.Out, TDataFile::dmNew);
  TUCPObj& peaks = cal.ComposedPeaks();
  const auto base = FromWord(kBaseWords, a.Base, Get(peaks, TUCPObj::ResponseBase));
  const auto origin = FromWord(kOriginWords, a.Origin, Get(peaks, TUCPObj::OriginUse));

  // The standards, integrated. A failure ends the command before anything is saved.
  std::vector<std::unique_ptr<TAcqData>> standards;
  std::vector<std::string> given;  // the names as given, for the level table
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
      if (!a.Method.empty()) {
        std::vector<std::string> lost;
        if (!TakeMethodKeepingAmounts(*doc, a.Method, lost)) return 1;
        for (const std::string& name : lost)
          run.Console.Show("the method has no peak " + name + ", whose amount this standard knows: no level for it");
      }
      if (!HasKnownAmount(*doc))
        throw std::runtime_error(file + ": no known amount (elx set " + file + " --standard --amount NAME=VALUE)");
      IntegrateStandard(*doc);
      if (const std::vector<std::string> missing = AmountsWithoutPeak(*doc); !missing.empty())
        throw std::runtime_error(file + ": no peak found for " + missing.front() +
                                 ", whose amount is known (its time and window in the method?)");
      standards.push_back(std::move(doc));
      given.push_back(file);
    }
    run.Console.SetSubject({});
  }
  if (standards.empty()) throw std::runtime_error("no calibration standard among the files given");

  // Two or more standards give a straight line unless another curve is asked for; one gives the
  // average response factor. A curve that more levels than there are standards would need
  // ends the command here, before anything is saved.
  const auto fit = FromWord(kFitWords, a.Fit, standards.size() >= 2 ? TCurveFitType::cfLinear : TCurveFitType::cfNone);
  const int levels = int(standards.size());
  const int points = levels + (origin != TOriginUse::ouIgnore ? 1 : 0);
  if (const std::string why = FitFailureText(ToFitCurve(fit), frOK, levels, points); !why.empty())
    throw std::runtime_error(why + " (one level per standard)");

  // The calibration reads its levels from the standards as saved: they keep their new peaks.
  std::vector<std::string> names;
  std::vector<TStandardPeak> standardPeaks;
  for (size_t i = 0; i < standards.size(); ++i) {
    TAcqData& doc = *standards[i];
    run.Console.SetSubject(doc.FileName());
    doc.FileObj().SaveToFile(doc.FileName());
    names.push_back(fs::absolute(doc.FileName()).lexically_normal().string());
    const std::vector<TStandardPeak> found = StandardPeaks(doc, given[i]);
    standardPeaks.insert(standardPeaks.end(), found.begin(), found.end());
  }
  run.Console.SetSubject({});
  standards.clear();

  cal.SetDefDir(fs::path(names.front()).parent_path().string());
  for (const std::string& name : names) cal.AddSourceFile(name);
  Set(peaks, TUCPObj::CurveFitType, fit);
  Set(peaks, TUCPObj::ResponseBase, base);
  Set(peaks, TUCPObj::OriginUse, origin);
  cal.ComposePeaks(fit, base, origin);
  const std::vector<TPeakRow> rows = PeakRows(peaks, standardPeaks);
  // A curve that could not be fitted (a peak found in fewer standards than its curve needs)
  // has been reported; the calibration is not saved and the command fails after the table.
  const bool fitted = std::all_of(rows.begin(), rows.end(), [](const TPeakRow& r) { return r.Failure.empty(); });
  if (fitted) cal.FileObj().SaveToFile(a.Out);
  if (a.Csv)
    WriteCsv(rows, run.Out);
  else if (a.Json)
    WriteJson(a.Out, given, rows, fitted, run.Out);
  else
    WriteTable(a.Out, rows, run.Out);
  if (!fitted) run.Console.Show(a.Out + " not written: a curve could not be fitted");
  return fitted ? 0 : 1;
}

}  // namespace

void AddCalibrateCommands(TCommands& commands) {
  auto a = std::make_shared<TCalibrateArgs>();
  CLI::App& s =
      commands.Add("calibrate", "a new calibration composed from integrated standards: its curves and their levels",
                   [a](TCommandRun& run) { return Calibrate(*a, run); });
  s.add_option("OUT", a->Out, "the calibration file to write (.VXC)");
  s.add_option("STANDARD", a->Standards,
               "standard analyses (.VXF), integrated with their own methods (or --method) and saved with\n"
               "their peaks");
  s.add_option("--method", a->Method,
               "integrate every standard with the method of this file instead of its own (the\n"
               "standard's known amounts are kept), as integrate --method")
      ->type_name("FILE.VXM");
  s.add_option("--fit", a->Fit,
               "curve of every peak: linear (the default for two or more standards), quadratic, cubic,\n"
               "p2p (point to point), or none (the average response factor, the default for one)")
      ->transform(CLI::IsMember(kFitWords, CLI::ignore_case).description(""))
      ->type_name("none|p2p|linear|quadratic|cubic");
  s.add_option("--base", a->Base, "response the curve is of (default: area)")
      ->transform(CLI::IsMember(kBaseWords, CLI::ignore_case).description(""))
      ->type_name("area|height");
  s.add_option("--origin", a->Origin, "use of the origin (default: ignore)")
      ->transform(CLI::IsMember(kOriginWords, CLI::ignore_case).description(""))
      ->type_name("ignore|compute|through");
  s.add_flag("--all-files", a->AllFiles,
             "take every file given as a standard, also one whose sample is not marked as calibration\n"
             "standard (without it such files are skipped)");
  s.add_flag("--json", a->Json, "one JSON document: the curves, their R² and the levels of every peak");
  s.add_flag("--csv", a->Csv, "comma-separated values, one row per peak (name,levels,fit,response,a0,a1,a2,a3,r2)");
}

}  // namespace elx
