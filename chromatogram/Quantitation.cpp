/*
 * Computes peak responses or amounts on the attached document. CalcAmounts picks the direction
 * from the sample: a calibration standard turns known amounts into responses, and any other sample
 * turns responses into amounts. For a sample, the order is: load the calibration into the
 * document's cache, copy its responses by peak name, derive the method factor from the internal
 * standard, then compute amounts. The amounts come either from area over response or from a
 * composed peak's curve. FLastError and FAmountsValid describe the last run, and the static curve
 * functions share one TFitter per curve type.
 */
#include "chromatogram/Quantitation.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>

#include "chromatogram/CalData.h"
#include "chromatogram/Fitter.h"
#include "chromatogram/FitterRecords.h"
#include "chromatogram/PeakRecords.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXObjFields.h"

namespace elx {

namespace fs = std::filesystem;

namespace {

using namespace chrom;

// A zero coefficient is written back to the peak as 1 before it is returned, so later readers of
// the record also see 1.
double Coefficient(TVXObj& peak) {
  if (F(peak, TVXPRObj::UsrPeakCoef) == 0) Set(peak, TVXPRObj::UsrPeakCoef, 1.0f);
  return F(peak, TVXPRObj::UsrPeakCoef);
}

// The file's date stamp as a packed file date (0 when it cannot be had).
int32_t FileAge(const std::string& name) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return 0;
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  // The year has 7 bits counted from 1980, so only 1980 to 2107 can be packed. For 14:30:10 on 5
  // March 2024 the date is (44<<9)|(3<<5)|5 and the time is (14<<11)|(30<<5)|5. The seconds are
  // halved, so two writes within the same two seconds give equal stamps.
  if (local.tm_year + 1900 < 1980 || local.tm_year + 1900 > 2107) return 0;
  uint32_t date = uint32_t(((local.tm_year + 1900 - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  uint32_t time = uint32_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return int32_t((date << 16) | time);
}

double ScaleOf(TVXObj& sample, TVXObj* method) {
  // Each factor goes through OneIfZero. With multiply 2, divide 4 and method factor 3 the scale is
  // 2/4*3 = 1.5.
  double k = OneIfZero(F(sample, TVXAObj::MultiplyFactor)) / OneIfZero(F(sample, TVXAObj::DivideFactor));
  if (method) k *= OneIfZero(F(*method, TVXMObj::Factor));
  return k;
}

}  // namespace

double TQuantitation::Scale() const { return ScaleOf(FDoc->Sample(), &FDoc->Method()); }

// The code and the invalid flag are set before the throw, so a caller that catches ESpectrum can
// still read LastError and AmountsValid.
void TQuantitation::Fail(TSpectrumError code, const std::string& detail) {
  FLastError = int(code);
  FAmountsValid = false;
  ESpectrum e(code, detail);
  LogLine(std::string("ERR: ") + e.what());
  throw e;
}

void TQuantitation::CalcAmounts() {
  if (!FDoc) return;
  // A calibration standard has known amounts and gets responses. Every other sample gets amounts.
  if (Get(FDoc->Sample(), TVXAObj::CalibrationStandard))
    CalcResponses();
  else
    CalcSampleAmounts();
}

void TQuantitation::CalcResponses() {
  FLastError = 0;
  FAmountsValid = true;
  // Each response is k * area / amount * coefficient. With area 500, amount 2, coefficient 1 and k
  // 1.5 the response is 375. A peak with amount 0 gets response 0 instead of a division by zero.
  const double k = Scale();
  TVXObj& peaks = FDoc->Peaks();
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj* p = peaks.Child(i);
    if (!IsPeak(p)) continue;
    const double c = Coefficient(*p);
    const double amount = F(*p, TVXPRObj::Amount);
    Set(*p, TVXPRObj::Response, float(amount != 0 ? k * (F(*p, TVXPRObj::AreaSize) / amount * c) : 0.0));
  }
}

void TQuantitation::CalcSampleAmounts() {
  FLastError = 0;
  FAmountsValid = true;
  TVXMObj& m = FDoc->Method();
  // Method factor 0 is stored as 1 on the method itself, so it persists.
  if (F(m, TVXMObj::Factor) == 0) Set(m, TVXMObj::Factor, 1.0f);
  if (Get(m, TVXMObj::UseCalibrationFile)) {
    if (!LoadCalibration()) {
      // No calibration to compute with: amounts are not reported as if they were computed.
      TVXObj& peaks = FDoc->Peaks();
      for (int i = 0; i < peaks.Count(); ++i)
        if (IsPeak(peaks.Child(i)) && !Get(*peaks.Child(i), TVXPRObj::InternalStandard))
          Set(*peaks.Child(i), TVXPRObj::Amount, 0.0f);
      // The internal standard step and AmountsFromResponses are skipped. Internal standard peaks
      // keep their amounts.
      FAmountsValid = false;
      return;
    }
    // Responses taken from the calibration replace those copied from the method peaks.
    ResponsesFromCalibration();
  }
  // This must run before AmountsFromResponses: the factor it writes goes into Scale and so into
  // every amount.
  if (Get(m, TVXMObj::UseInternalStandard)) FactorFromInternalStandard();
  AmountsFromResponses();
}

bool TQuantitation::LoadCalibration() {
  TVXMObj& m = FDoc->Method();
  TVXObjField& field = m.FieldByName("CalibrationFileName");
  std::string name = field.GetFullFileName();
  std::error_code ec;
  // The beside-the-document lookup is tried only for a name that does not exist as given and does
  // not start with '/'.
  if (!name.empty() && !fs::exists(name, ec) && name[0] != '/') {
    // A bare name is looked for beside the document.
    fs::path beside = fs::path(FDoc->FileName()).parent_path() / name;
    if (fs::exists(beside, ec)) name = beside.string();
  }
  // The cache holds one file as it was: another name, a file gone or a new date drops it (a
  // file gone is then reported as missing, not quietly served from the cache).
  if (FDoc->CalibrationRecord &&
      (!FDoc->CalibrationCache || FDoc->CalibrationCache->FileName() != name || !fs::exists(name, ec) ||
       FileAge(name) != Get(m, TVXMObj::CalibrationFileAge)))
    FDoc->DropCalibration();
  // The cache is reused only while the file name and stamp match what was stored when it was
  // loaded.
  if (FDoc->CalibrationRecord) return true;
  // Fail throws, so an unnamed file never reaches the existence check.
  if (name.empty()) Fail(TSpectrumError::CalibrationFileNotSpecified, "");
  // A missing file is reported and returns false without throwing. CalcSampleAmounts then zeroes
  // the amounts.
  if (!fs::exists(name, ec)) {
    FLastError = int(TSpectrumError::CalibrationFileNotFound);
    const std::string text = std::string(Tr("Calibration File Not Found")) + ": " + name;
    LogLine("ERR: " + text);
    Ask(TPromptKind::Error, text);
    return false;
  }
  auto cache = std::make_unique<TVXFObj>();
  // The extension compare is case-insensitive. A .VXC file supplies composed peaks, whose children
  // carry curves and levels. Any other file is read as a measured standard.
  if (UpperCase(fs::path(name).extension().string()) == ".VXC") {
    TCalData cal(name, TDataFile::dmReadOnly);
    cache->Add(UCPID)->Assign(cal.ComposedPeaks());
    FDoc->CalibrationRecord = cache->Child(0);
  } else {
    TAcqData standard(name, TDataFile::dmReadOnly);
    TVXObj* copy = cache->Add(VXPID);
    copy->Assign(standard.Peaks());
    const double k = ScaleOf(standard.Sample(), &standard.Method());
    for (int i = 0; i < copy->Count(); ++i) {
      TVXObj* p = copy->Child(i);
      if (!IsPeak(p)) continue;
      const double c = Coefficient(*p);
      const double area = F(*p, TVXPRObj::AreaSize), amount = F(*p, TVXPRObj::Amount);
      // The response is computed as in CalcResponses, but with the standard's own sample and
      // method scale. A zero area or amount gives 0.
      Set(*p, TVXPRObj::Response, float(area != 0 && amount != 0 ? c * (area / amount) * k : 0.0));
    }
    FDoc->CalibrationRecord = copy;
  }
  // The name and stamp stored here are what the next call compares against to decide whether to
  // drop the cache.
  cache->SetFileName(name);
  FDoc->CalibrationCache = std::move(cache);
  Set(m, TVXMObj::CalibrationFileAge, FileAge(name));
  return true;
}

void TQuantitation::ResponsesFromCalibration() {
  TVXObj* cal = FDoc->CalibrationRecord;
  if (!cal) return;
  // The record type decides which field layout the children are read with.
  const TRecID childTag = cal->RecID() == UCPID ? UCPRID : VXPRID;
  TVXObj& peaks = FDoc->Peaks();
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj* p = peaks.Child(i);
    if (!IsPeak(p)) continue;
    const std::string name = Get(*p, TVXPRObj::PeakName);
    float response = 0;
    // The first calibration child with the same name wins. An unnamed or unmatched peak gets
    // response 0.
    if (!name.empty())
      for (int j = 0; j < cal->Count(); ++j) {
        TVXObj* c = cal->Child(j);
        if (c->RecID() != childTag) continue;
        const std::string cn = childTag == UCPRID ? Get(*c, TUCPRObj::PeakName) : Get(*c, TVXPRObj::PeakName);
        if (cn == name) {
          response = childTag == UCPRID ? Get(*c, TUCPRObj::Response) : Get(*c, TVXPRObj::Response);
          break;
        }
      }
    Set(*p, TVXPRObj::Response, response);
  }
}

void TQuantitation::FactorFromInternalStandard() {
  TVXObj& peaks = FDoc->Peaks();
  TVXObj* is = nullptr;
  // The first peak marked as internal standard is used. When no peak is marked, Fail throws.
  for (int i = 0; i < peaks.Count() && !is; ++i)
    if (IsPeak(peaks.Child(i)) && Get(*peaks.Child(i), TVXPRObj::InternalStandard)) is = peaks.Child(i);
  if (!is) Fail(TSpectrumError::NoInternalStandard, " - in calculate amounts");
  const std::string who = Get(*is, TVXPRObj::PeakName) + " - internal standard";
  TVXAObj& sample = FDoc->Sample();
  // A missing amount falls back to the sample's ISTDAmount, and that value is written onto the
  // peak.
  if (F(*is, TVXPRObj::Amount) == 0) {
    Set(*is, TVXPRObj::Amount, F(sample, TVXAObj::ISTDAmount));
    if (F(*is, TVXPRObj::Amount) == 0) Fail(TSpectrumError::PeakAmountZero, who);
  }
  if (F(*is, TVXPRObj::Response) == 0) Fail(TSpectrumError::PeakResponseZero, who);
  if (F(*is, TVXPRObj::AreaSize) == 0) Fail(TSpectrumError::PeakAreaZero, who);
  // Unless UndilutedIS is set, the sample's dilution is divided out. AmountsFromResponses
  // multiplies it back in through Scale.
  const double d = Get(FDoc->Method(), TVXMObj::UndilutedIS)
                       ? 1.0
                       : OneIfZero(F(sample, TVXAObj::MultiplyFactor)) / OneIfZero(F(sample, TVXAObj::DivideFactor));
  const double c = Coefficient(*is);
  // With amount 10, area 200, response 40 and coefficient 1: area/response = 5, so 10/5 = 2. With
  // a dilution of 2 the factor is 1. With k = 2*1, the peak's own area would then compute back to
  // 5*1*2 = 10, its stated amount.
  const double factor = F(*is, TVXPRObj::Amount) / (F(*is, TVXPRObj::AreaSize) / F(*is, TVXPRObj::Response) * c) / d;
  Set(FDoc->Method(), TVXMObj::Factor, float(factor));
}

void TQuantitation::AmountsFromResponses() {
  const double k = OneIfZero(Scale());
  TVXObj* cal = FDoc->CalibrationRecord;
  // Curves are used only for a composed calibration, and only while the method still asks for the
  // calibration file.
  const bool curves = cal && cal->RecID() == UCPID && Get(FDoc->Method(), TVXMObj::UseCalibrationFile);
  TVXObj& peaks = FDoc->Peaks();
  for (int i = 0; i < peaks.Count(); ++i) {
    TVXObj* p = peaks.Child(i);
    // Internal standard peaks keep the amount they were given.
    if (!IsPeak(p) || Get(*p, TVXPRObj::InternalStandard)) continue;
    if (curves) {
      const std::string name = Get(*p, TVXPRObj::PeakName);
      TVXObj* cp = nullptr;
      for (int j = 0; j < cal->Count() && !cp && !name.empty(); ++j)
        if (cal->Child(j)->RecID() == UCPRID && Get(*cal->Child(j), TUCPRObj::PeakName) == name) cp = cal->Child(j);
      // A peak with no name, or one missing from the calibration, gets amount 0.
      if (cp)
        AmountFromCurve(*p, *cp, k);
      else
        Set(*p, TVXPRObj::Amount, 0.0f);
      continue;
    }
    const double c = Coefficient(*p);
    const double response = F(*p, TVXPRObj::Response);
    // With area 300, response 40, coefficient 1 and k 2 the amount is 300/40*1*2 = 15. Response 0
    // gives amount 0.
    Set(*p, TVXPRObj::Amount, float(response != 0 ? F(*p, TVXPRObj::AreaSize) / response * c * k : 0.0));
  }
}

void TQuantitation::AmountFromCurve(TVXObj& peak, TVXObj& calibPeak, double k) {
  const double c = Coefficient(peak);
  k = OneIfZero(k);
  // The amount is cleared first, so the early return below leaves 0.
  Set(peak, TVXPRObj::Amount, 0.0f);
  // The amount is in the unit of the calibration's levels, when it names one.
  if (const std::string unit = Get(calibPeak, TUCPRObj::AmountUnit); !unit.empty())
    Set(peak, TVXPRObj::AmountUnit, unit);
  double a = 0;
  // Without a curve, the calibration's single response is copied onto the peak and the amount is
  // area / response.
  if (Get(calibPeak, TUCPRObj::CurveFitType) == TCurveFitType::cfNone) {
    const float response = Get(calibPeak, TUCPRObj::Response);
    Set(peak, TVXPRObj::Response, response);
    if (response == 0) return;
    a = F(peak, TVXPRObj::AreaSize) / response;
  } else {
    // The peak's height or area is used as the curve's input, according to the calibration's
    // response base.
    const double r = Get(calibPeak, TUCPRObj::ResponseBase) == TResponseBase::rbHeight ? F(peak, TVXPRObj::Height)
                                                                                       : F(peak, TVXPRObj::AreaSize);
    a = EvaluateCurve(calibPeak, r);
  }
  Set(peak, TVXPRObj::Amount, float(k * c * a));
}

double TQuantitation::EvaluateCurve(TVXObj& calibPeak, double r) {
  switch (Get(calibPeak, TUCPRObj::CurveFitType)) {
    case TCurveFitType::cfPointToPoint: {
      // The fitter is shared between peaks, so this peak's levels must be loaded into it before
      // each evaluation.
      SetupFitter(calibPeak);
      return TFitter::Of(TFitCurve::fcPointToPoint).Evaluate(r);
    }
    // Param1 is the constant term, and each later parameter multiplies the next power of r.
    case TCurveFitType::cfLinear: return Get(calibPeak, TUCPRObj::Param1) + Get(calibPeak, TUCPRObj::Param2) * r;
    case TCurveFitType::cfQuadratic:
      return Get(calibPeak, TUCPRObj::Param1) + Get(calibPeak, TUCPRObj::Param2) * r + Get(calibPeak, TUCPRObj::Param3) * r * r;
    case TCurveFitType::cfCubic:
      return Get(calibPeak, TUCPRObj::Param1) + Get(calibPeak, TUCPRObj::Param2) * r +
             Get(calibPeak, TUCPRObj::Param3) * r * r + Get(calibPeak, TUCPRObj::Param4) * r * r * r;
    default: return 0;
  }
}

int TQuantitation::SetupFitter(TVXObj& calibPeak) {
  TFitter& f = TFitter::Of(ToFitCurve(Get(calibPeak, TUCPRObj::CurveFitType)));
  int levels = 0;
  for (int i = 0; i < calibPeak.Count(); ++i)
    if (calibPeak.Child(i)->RecID() == UCPLID) ++levels;
  // The fitter is reset to this peak's level count before the pairs are pushed. Each pair is the
  // level's response, then its amount, so the curve maps a response to an amount.
  f.Reset(levels);
  f.SetOriginUse(ToFitOrigin(Get(calibPeak, TUCPRObj::OriginUse)));
  for (int i = 0; i < calibPeak.Count(); ++i) {
    TVXObj* l = calibPeak.Child(i);
    if (l->RecID() == UCPLID) f.Push(Get(*l, TUCPLObj::Response), Get(*l, TUCPLObj::Amount));
  }
  if (levels == 0) f.Fit();
  const TFieldRef<double> params[] = {TUCPRObj::Param1, TUCPRObj::Param2, TUCPRObj::Param3, TUCPRObj::Param4};
  const int n = f.CoefficientCount();
  if (n == 0) {
    // Point to point and no fit have no coefficients: none of an earlier curve may stay behind.
    for (const auto& p : params) Set(calibPeak, p, 0.0);
    return f.Result();
  }
  if (f.Result() != frOK) {
    // The shared fitter still holds the last good curve, which may be another peak's: this
    // peak keeps its own parameters.
    return f.Result();
  }
  // Unused parameters are zeroed. A quadratic with n = 3 leaves Param4 at 0.
  for (int i = 0; i < 4; ++i) Set(calibPeak, params[i], i < n ? f.B()[size_t(i)] : 0.0);
  return frOK;
}

std::string TQuantitation::CurveFailure(TVXObj& calibPeak) {
  const TFitCurve type = ToFitCurve(Get(calibPeak, TUCPRObj::CurveFitType));
  // No curve type means there is nothing that could fail.
  if (type == TFitCurve::fcNone) return {};
  int levels = 0;
  for (int i = 0; i < calibPeak.Count(); ++i)
    if (calibPeak.Child(i)->RecID() == UCPLID) ++levels;
  const int result = SetupFitter(calibPeak);
  // The reported point count is what the fitter actually holds after SetupFitter.
  return FitFailureText(type, result, levels, int(TFitter::Of(type).X().size()));
}

}  // namespace elx
