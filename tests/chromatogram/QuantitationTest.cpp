// Responses and amounts: calibration standards, external standards, internal standard,
// composed calibrations with every curve type, the calibration cache and missing files.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

#include "chromatogram/CalData.h"
#include "chromatogram/Fitter.h"
#include "records/Enums.h"
#include "tests/chromatogram/ChromFixture.h"

namespace elx {
namespace {

using test::Children;
using test::GaussLine;
using test::PeaksOf;
using test::TDocBuilder;

namespace fs = std::filesystem;

// A peak of an analysis as quantitation reads it.
struct TPk {
  // Brace order in the tables is name, area, amount, response, height, time, coefficient, internal
  // standard flag; {"A", 10, 4} is area 10 with amount 4, and {"A", 6, 3, 0, 0, 0, 2} adds
  // coefficient 2.
  std::string Name;
  double Area = 0, Amount = 0, Response = 0, Height = 0, X = 0, Coef = 0;
  bool IS = false;
};

struct TScale {
  // Brace order is MultiplyFactor, DivideFactor, Factor; {2, 4, 3} gives k = 3 x 2 / 4 = 1.5, and
  // the tests expect a 0 in any of them to count as 1.
  double MultiplyFactor = 1, DivideFactor = 1, Factor = 0;
};

// Every peak is tied to line "A", which the method also names as its default line, and the scale
// is split between the sample record (multiply, divide) and the method record (Factor).
void AddPeaks(TDocBuilder& b, const std::vector<TPk>& peaks, const TScale& k) {
  b.AddLine("A", GaussLine(60, 1, {}));
  Set(b.Method(), TVXMObj::DefDataName, std::string("A"));
  Set(b.Sample(), TVXAObj::MultiplyFactor, float(k.MultiplyFactor));
  Set(b.Sample(), TVXAObj::DivideFactor, float(k.DivideFactor));
  Set(b.Method(), TVXMObj::Factor, float(k.Factor));
  for (const TPk& p : peaks) {
    TVXObj& r = b.AddPeak(p.Name, p.Area, p.Amount, p.Response);
    Set(r, TVXPRObj::Height, float(p.Height));
    Set(r, TVXPRObj::X, float(p.X));
    Set(r, TVXPRObj::UsrPeakCoef, float(p.Coef));
    Set(r, TVXPRObj::InternalStandard, p.IS);
    Set(r, TVXPRObj::DataName, std::string("A"));
  }
}

class QuantitationTest : public test::TChromFixture {
 protected:
  void TearDown() override {
    // Close runs before the base TearDown, so the spectrum and document are released before the
    // fixture's own cleanup.
    Close();
    TChromFixture::TearDown();
  }
  void Close() {
    // The document is marked unmodified before it is destroyed.
    if (Doc) Doc->FileObj().SetModified(false);
    // The spectrum is reset before the document because it was built on the raw pointer Doc.get();
    // the reverse order would leave it pointing at a freed document.
    S.reset();
    Doc.reset();
  }

  // A standard analysis saved as a data file.
  std::string Standard(const std::string& name, const std::vector<TPk>& peaks, const TScale& k = {}) {
    // Saved under the fixture's folder; the returned path is what callers pass on as a calibration
    // file name.
    TDocBuilder b;
    AddPeaks(b, peaks, k);
    return b.Save(Path(name));
  }

  // Opens a sample with these peaks; `calibration` set: amounts use that file.
  void Sample(const std::vector<TPk>& peaks, const TScale& k = {}, const std::string& calibration = "",
              bool internalStandard = false, double istdAmount = 0, bool undilutedIS = false) {
    // Only one sample is open at a time; opening another first drops the previous document and
    // spectrum.
    Close();
    TDocBuilder b;
    AddPeaks(b, peaks, k);
    // An empty name switches calibration-file use off, so a plain Sample(peaks) computes without
    // any file.
    Set(b.Method(), TVXMObj::UseCalibrationFile, !calibration.empty());
    Set(b.Method(), TVXMObj::CalibrationFileName, calibration);
    Set(b.Method(), TVXMObj::UseInternalStandard, internalStandard);
    Set(b.Method(), TVXMObj::UndilutedIS, undilutedIS);
    Set(b.Sample(), TVXAObj::ISTDAmount, float(istdAmount));
    // Opened with dmOpen rather than read-only, since CalcAmounts writes amounts, responses and
    // Factor back into the records.
    Doc = std::make_unique<TAcqData>(b.Save(Path("sample.VXF")), TDataFile::dmOpen);
    S = std::make_unique<TSpectrum>(Doc.get());
  }

  // A composed calibration of the given standard files.
  std::string Compose(const std::vector<std::string>& sources, TCurveFitType fit, TOriginUse origin = TOriginUse::ouIgnore,
                      TResponseBase base = TResponseBase::rbArea, TPeakFindKind kind = TPeakFindKind::pfkOR,
                      const std::vector<float>& weights = {}) {
    // Always the same name, so each Compose replaces the previous calibration file and later tests
    // reopen it by Path("cal.VXC").
    const std::string path = Path("cal.VXC");
    TCalData cal(path, TDataFile::dmNew);
    cal.SetDefDir(Dir.Path().string());
    Set(cal.Calibration(), TVXCObj::PeakFindKind, kind);
    for (size_t i = 0; i < sources.size(); ++i) {
      // Sources are added by file name only and resolved against the default folder set just
      // above, which is where Standard saved them.
      TVXObj* r = cal.AddSourceFile(fs::path(sources[i]).filename().string());
      // Only the first weights.size() sources get a weight; the rest keep the default of 1 that
      // AddSourceFile gives.
      if (i < weights.size()) Set(*r, TUCFRObj::Weight, weights[i]);
    }
    // Composing also fits each curve, so the saved file already holds the fitted parameters.
    cal.ComposePeaks(fit, base, origin);
    cal.FileObj().SaveToFile(path);
    return path;
  }

  TVXObj& PeakNamed(const std::string& name) {
    for (TVXObj* p : PeaksOf(*Doc))
      if (Get(*p, TVXPRObj::PeakName) == name) return *p;
    throw std::runtime_error("no peak " + name);
  }
  // at() throws on an index past the peaks, so a missing peak fails the test instead of reading
  // past the end.
  float Amount(size_t i) { return Get(*PeaksOf(*Doc).at(i), TVXPRObj::Amount); }
  float Response(size_t i) { return Get(*PeaksOf(*Doc).at(i), TVXPRObj::Response); }

  std::unique_ptr<TAcqData> Doc;
  std::unique_ptr<TSpectrum> S;
};

// ---------------------------------------------------------------- calibration standard

TEST_F(QuantitationTest, CalibrationStandardComputesResponsesFromAmounts) {
  struct {
    TScale K;
    TPk Peak;
    double Response;
  } cases[] = {
      {{2, 4, 3}, {"A", 10, 4}, 1.5 * 10 / 4},       // k = Factor x MultiplyFactor / DivideFactor
      {{2, 4, 3}, {"A", 6, 3, 0, 0, 0, 2}, 1.5 * 2 * 2},  // times the peak coefficient
      {{0, 0, 0}, {"A", 10, 4}, 2.5},                // zeros count as 1
      {{2, 4, 3}, {"A", 10, 0, 9}, 0},               // no amount: no response
  };
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "factor " << c.K.Factor << " x " << c.K.MultiplyFactor << " / "
                                      << c.K.DivideFactor << ", area " << c.Peak.Area << ", amount " << c.Peak.Amount
                                      << ", coefficient " << c.Peak.Coef);
    Sample({c.Peak}, c.K);
    // Marking the open sample as a calibration standard makes CalcAmounts derive responses from
    // amounts instead of amounts from responses.
    Set(Doc->Sample(), TVXAObj::CalibrationStandard, true);
    S->CalcAmounts();
    EXPECT_FLOAT_EQ(Response(0), float(c.Response));
    // A coefficient of 0 is written back as 1, the value it was used as.
    EXPECT_EQ(Get(*PeaksOf(*Doc)[0], TVXPRObj::UsrPeakCoef), c.Peak.Coef == 0 ? 1.0f : float(c.Peak.Coef));
    EXPECT_EQ(S->LastError(), 0);
    EXPECT_TRUE(S->AmountsValid());
  }
}

TEST_F(QuantitationTest, AutodetectedStandardCalibratesAnAutodetectedSample) {
  // The standard holds the peak at twice the sample's height with a known amount of 2.
  auto analysis = [&](const std::string& name, double height, bool standard, const std::string& calibration) {
    TDocBuilder b;
    // The standard and the sample differ only in height, 1.0 against 0.5, and the method peak at
    // 300 s with a window of 20 carries amount 2.
    b.AddLine("A", GaussLine(600, 10, {{300, 5, height}}, 0.05));
    TVXObj& m = b.AddMethodPeak("Alanine", 300, 20);
    Set(m, TVXPRObj::Amount, 2.0f);
    Set(b.Method(), TVXMObj::CalcAmounts, true);
    Set(b.Sample(), TVXAObj::CalibrationStandard, standard);
    Set(b.Method(), TVXMObj::UseCalibrationFile, !calibration.empty());
    Set(b.Method(), TVXMObj::CalibrationFileName, calibration);
    return b.Save(Path(name));
  };
  const std::string standard = analysis("std.VXF", 1.0, true, "");
  {
    TAcqData doc(standard, TDataFile::dmOpen);
    TSpectrum s(&doc);
    ASSERT_TRUE(s.AutodetectPeaks());
    ASSERT_EQ(PeaksOf(doc).size(), 1u);
    TVXObj& p = *PeaksOf(doc)[0];
    // With the default k of 1 the standard's response is its area over its amount of 2.
    EXPECT_FLOAT_EQ(Get(p, TVXPRObj::Response), Get(p, TVXPRObj::AreaSize) / 2);
    // The sample reads the standard from disk, so the detected peaks must be saved before the
    // sample is opened.
    doc.FileObj().SaveToFile(standard);  // the standard as the operator saved it
  }
  Doc = std::make_unique<TAcqData>(analysis("sample.VXF", 0.5, false, standard), TDataFile::dmOpen);
  S = std::make_unique<TSpectrum>(Doc.get());
  ASSERT_TRUE(S->AutodetectPeaks());
  ASSERT_EQ(PeaksOf(*Doc).size(), 1u);
  // Half the height gives about half the area, and half the area over a response of area / 2 is an
  // amount near 1.
  EXPECT_NEAR(Amount(0), 1.0, 0.01);
  EXPECT_TRUE(S->AmountsValid());
}

// ---------------------------------------------------------------- external standard

TEST_F(QuantitationTest, ExternalStandardGivesResponsesByName) {
  // The standard's own k is 2; its responses: A 1 x 100/4 x 2 = 50 (the first A), B none.
  const std::string standard =
      Standard("std.VXF", {{"A", 100, 4}, {"A", 999, 1}, {"B", 30, 0}, {"", 10, 1}, {"C", 0, 5}}, {2, 1, 0});
  // The sample's k is 3 / 2 = 1.5, while the standard's own k of 2 shaped its responses; the
  // second A in the standard is not used.
  Sample({{"A", 200}, {"A", 100, 0, 0, 0, 0, 2}, {"B", 50}, {"", 10, 7}, {"D", 10, 7}, {"C", 10}}, {3, 2, 0}, standard);
  S->CalcAmounts();
  EXPECT_EQ(S->LastError(), 0);
  EXPECT_TRUE(S->AmountsValid());
  EXPECT_EQ(Get(Doc->Method(), TVXMObj::Factor), 1.0f);  // a Factor of 0 becomes 1
  struct {
    float Response, Amount;
  } expected[] = {
      {50, 200.0f / 50 * 1.5f},      // k = 3 / 2
      {50, 100.0f / 50 * 2 * 1.5f},  // peak coefficient 2
      {0, 0},                        // the standard's B has no amount
      {0, 0},                        // a peak without a name matches nothing
      {0, 0},                        // not in the standard
      {0, 0},                        // the standard's C has no area
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_FLOAT_EQ(Response(i), expected[i].Response) << i;
    EXPECT_FLOAT_EQ(Amount(i), expected[i].Amount) << i;
  }
  // Reading the calibration file records a non-zero file age in the method.
  EXPECT_NE(Get(Doc->Method(), TVXMObj::CalibrationFileAge), 0);
}

TEST_F(QuantitationTest, CalibrationFileNamedWithoutFolderIsFoundBesideTheDocument) {
  // Both files are saved in the same folder, so the bare name resolves beside the sample: response
  // 100 / 4 = 25, amount 50 / 25 = 2.
  Standard("std.VXF", {{"A", 100, 4}});
  Sample({{"A", 50}}, {}, "std.VXF");
  S->CalcAmounts();
  EXPECT_FLOAT_EQ(Amount(0), 2);
}

// ---------------------------------------------------------------- internal standard

TEST_F(QuantitationTest, InternalStandardScalesTheAmounts) {
  struct {
    const char* What;
    TPk IS;
    double IstdAmount;
    bool Undiluted;
    double Factor, AmountA, AmountIS;
  } cases[] = {
      // d = MultiplyFactor / DivideFactor = 0.5; Factor = 10 / (50 / 2) / 0.5 = 0.8;
      // k = 0.8 x 0.5 = 0.4; A = 30 / 3 x 0.4.
      {"diluted", {"IS", 50, 10, 2, 0, 0, 0, true}, 0, false, 0.8, 4, 10},
      {"undiluted", {"IS", 50, 10, 2, 0, 0, 0, true}, 0, true, 0.4, 2, 10},
      {"amount from the sample", {"IS", 50, 0, 2, 0, 0, 0, true}, 20, false, 1.6, 8, 20},
      {"coefficient of the standard", {"IS", 50, 10, 2, 0, 0, 2, true}, 0, false, 0.4, 2, 10},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    // A has a response, B has none, and the scale {2, 4, 0} gives d = 0.5 for every case.
    Sample({{"A", 30, 0, 3}, c.IS, {"B", 40, 0, 0}}, {2, 4, 0}, "", true, c.IstdAmount, c.Undiluted);
    S->CalcAmounts();
    EXPECT_EQ(S->LastError(), 0);
    EXPECT_FLOAT_EQ(Get(Doc->Method(), TVXMObj::Factor), float(c.Factor));
    EXPECT_FLOAT_EQ(Amount(0), float(c.AmountA));
    EXPECT_FLOAT_EQ(Amount(1), float(c.AmountIS));  // the standard keeps its amount
    EXPECT_FLOAT_EQ(Amount(2), 0);                  // no response: no amount
  }
}

TEST_F(QuantitationTest, InternalStandardTakesItsResponseFromTheCalibration) {
  // With k = 1 the standard's responses are 40 / 8 = 5 for IS and 60 / 3 = 20 for A.
  const std::string standard = Standard("std.VXF", {{"IS", 40, 8}, {"A", 60, 3}});  // responses 5 and 20
  // The sample's internal standard has response 0, so its response must come from the calibration
  // file.
  Sample({{"A", 30}, {"IS", 50, 10, 0, 0, 0, 0, true}}, {}, standard, true);
  S->CalcAmounts();
  // Factor = 10 / (50 / 5) = 1; A = 30 / 20.
  EXPECT_FLOAT_EQ(Get(Doc->Method(), TVXMObj::Factor), 1);
  EXPECT_FLOAT_EQ(Response(1), 5);
  EXPECT_FLOAT_EQ(Amount(0), 1.5f);
}

TEST_F(QuantitationTest, InternalStandardErrorsNameTheCause) {
  struct {
    std::vector<TPk> Peaks;
    int Code;
    std::string Message;
  } cases[] = {
      {{{"A", 30, 0, 3}}, 4, "Data Error: No Internal Standard Specified  - in calculate amounts"},
      {{{"IS", 50, 0, 2, 0, 0, 0, true}}, 2, "Data Error: Peak Amount Zero IS - internal standard"},
      {{{"IS", 50, 10, 0, 0, 0, 0, true}}, 1, "Data Error: Peak Response Zero IS - internal standard"},
      {{{"IS", 0, 10, 2, 0, 0, 0, true}}, 3, "Data Error: Peak Area Zero IS - internal standard"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Message);
    Sample(c.Peaks, {}, "", true);
    try {
      S->CalcAmounts();
      ADD_FAILURE() << "no error " << c.Code;
    } catch (const ESpectrum& e) {
      // The code travels in the exception, stays readable afterwards as LastError, and is logged
      // with the "ERR: " prefix.
      EXPECT_EQ(e.Code(), c.Code);
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
    EXPECT_EQ(S->LastError(), c.Code);
    // A failed run leaves the amounts marked invalid until a later run succeeds.
    EXPECT_FALSE(S->AmountsValid());
    EXPECT_TRUE(Logged("ERR: " + c.Message));
  }
  // A later successful run clears the error.
  Sample({{"IS", 50, 10, 2, 0, 0, 0, true}}, {}, "", true);
  S->CalcAmounts();
  EXPECT_EQ(S->LastError(), 0);
  EXPECT_TRUE(S->AmountsValid());
}

// ---------------------------------------------------------------- composed calibrations

TEST_F(QuantitationTest, ComposedCurvesGiveTheAmounts) {
  using enum TCurveFitType;
  using enum TOriginUse;
  struct {
    const char* What;
    TCurveFitType Fit;
    TOriginUse Origin;
    // One standard file per level, given in any order; point to point takes them sorted by
    // response: (10, 1), (20, 3), (40, 4), so 30 lies halfway between amounts 3 and 4, giving 3.5,
    // while 50 extends the last segment to 4.5 and 8 the first to 0.6.
    std::vector<std::pair<double, double>> Levels;  // (response, amount), one standard file each
    double Sample, Expected;
    TResponseBase Base = TResponseBase::rbArea;
  } cases[] = {
      {"point to point inside", cfPointToPoint, ouIgnore, {{40, 4}, {10, 1}, {20, 3}}, 30, 3.5},
      {"point to point on a level", cfPointToPoint, ouIgnore, {{40, 4}, {10, 1}, {20, 3}}, 20, 3},
      {"point to point above", cfPointToPoint, ouIgnore, {{40, 4}, {10, 1}, {20, 3}}, 50, 4.5},
      {"point to point below", cfPointToPoint, ouIgnore, {{40, 4}, {10, 1}, {20, 3}}, 8, 0.6},
      {"point to point one level", cfPointToPoint, ouIgnore, {{10, 2}}, 15, 0},
      {"point to point two levels below", cfPointToPoint, ouIgnore, {{20, 3}, {10, 1}}, 5, 0},
      {"point to point two levels above", cfPointToPoint, ouIgnore, {{10, 1}, {20, 3}}, 30, 5},
      {"point to point with the origin", cfPointToPoint, ouComputeWith, {{10, 1}, {20, 3}}, 5, 0.5},
      // Least squares through (1, 1), (2, 3), (3, 2): amount = 1 + 0.5 r.
      {"linear", cfLinear, ouIgnore, {{1, 1}, {2, 3}, {3, 2}}, 4, 3},
      {"linear by height", cfLinear, ouIgnore, {{1, 1}, {2, 3}, {3, 2}}, 4, 3, TResponseBase::rbHeight},
      // With (0, 0) added: amount = 0.3 + 0.8 r.
      {"linear with the origin", cfLinear, ouComputeWith, {{1, 1}, {2, 3}, {3, 2}}, 2, 1.9},
      // The origin weighted 100: B0 = 6 / 1406, B1 = 1303 / 1406.
      {"linear through the origin", cfLinear, ouCurvePassThrough, {{1, 1}, {2, 3}, {3, 2}}, 2, 1306.0 / 703},
      // A level at response 0 is the origin itself: the line through the levels stays exact.
      {"linear with a level at 0", cfLinear, ouComputeWith, {{0, 0.5}, {2, 1.5}, {4, 2.5}}, 6, 3.5},
      {"two levels", cfLinear, ouIgnore, {{30, 5}, {10, 2}}, 20, 3.5},
      // Exactly on amount = 1 + 0.5 r + 0.25 r^2.
      {"quadratic", cfQuadratic, ouIgnore, {{2, 3}, {4, 7}, {6, 13}}, 8, 21},
      // Least squares through (0, 0), (1, 1), (2, 3), (3, 2): -0.2 + 2.3 r - 0.5 r^2.
      {"quadratic with the origin", cfQuadratic, ouComputeWith, {{1, 1}, {2, 3}, {3, 2}}, 2.5, 2.425},
      // Exactly on amount = 2 r + 0.5 r^2 + 0.25 r^3 with the origin as the fourth point.
      {"cubic with the origin", cfCubic, ouComputeWith, {{1, 2.75}, {2, 8}, {4, 32}}, 3, 17.25},
      {"cubic through the origin", cfCubic, ouCurvePassThrough, {{1, 2.75}, {2, 8}, {4, 32}}, 3, 17.25},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    const bool byHeight = c.Base == TResponseBase::rbHeight;
    std::vector<std::string> files;
    for (size_t i = 0; i < c.Levels.size(); ++i) {
      const auto [r, amount] = c.Levels[i];
      // By height the areas are a distraction that must not be used.
      files.push_back(Standard("std" + std::to_string(i) + ".VXF",
                               {{"A", byHeight ? 7 * r + 1 : r, amount, 0, byHeight ? r : 7 * r + 1}}));
    }
    const std::string cal = Compose(files, c.Fit, c.Origin, c.Base);
    Sample({{"A", byHeight ? 99 : c.Sample, 0, 0, byHeight ? c.Sample : 99}}, {}, cal);
    S->CalcAmounts();
    EXPECT_TRUE(S->AmountsValid());
    // The tolerance is relative for large amounts and 1e-5 absolute once the expected value is
    // below 1.
    EXPECT_NEAR(Amount(0), c.Expected, 1e-5 * std::max(1.0, std::fabs(c.Expected)));
  }
}

TEST_F(QuantitationTest, CurveAmountsScaleWithTheSampleAndThePeakCoefficient) {
  // The levels (10, 2) and (30, 5) give amount = 0.5 + 0.15 r, so a response of 20 gives 3.5,
  // scaled by k = 4 / 2 and the coefficient 3 to 21.
  const std::string cal = Compose({Standard("s1.VXF", {{"A", 10, 2}}), Standard("s2.VXF", {{"A", 30, 5}})},
                                  TCurveFitType::cfLinear);  // 0.5 + 0.15 r
  Sample({{"A", 20, 0, 0, 0, 0, 3}, {"B", 20, 9, 4}}, {4, 2, 0}, cal);
  S->CalcAmounts();
  EXPECT_FLOAT_EQ(Amount(0), 2 * 3 * 3.5f);
  // B's own amount 9 and response 4 are not kept: a peak missing from the calibration ends with
  // amount 0.
  EXPECT_FLOAT_EQ(Amount(1), 0);  // not in the calibration
}

TEST_F(QuantitationTest, CurveOfNoneUsesTheComposedResponse) {
  const std::string cal = Compose({Standard("s1.VXF", {{"A", 10, 2, 4}}), Standard("s2.VXF", {{"A", 30, 5, 6}})},
                                  TCurveFitType::cfNone);
  Sample({{"A", 20}, {"", 20}}, {2, 1, 0}, cal);
  S->CalcAmounts();
  // The standards' responses 4 and 6 average to 5, and the sample's amount is k x area / response
  // = 2 x 20 / 5 = 8.
  EXPECT_FLOAT_EQ(Response(0), 5);  // the mean of the standards' responses
  EXPECT_FLOAT_EQ(Amount(0), 2 * 20.0f / 5);
  EXPECT_FLOAT_EQ(Response(1), 0);
  EXPECT_FLOAT_EQ(Amount(1), 0);
}

TEST_F(QuantitationTest, ComposePeaksAveragesByWeightAndSortsTheLevels) {
  const std::vector<std::string> files = {
      Standard("f1.VXF", {{"A", 30, 3, 4, 0, 100}, {"B", 5, 1, 1, 0, 200}, {"", 1, 1, 1, 0, 50}}),
      Standard("f2.VXF", {{"A", 10, 1, 8, 0, 104}}),
      Standard("f3.VXF", {{"A", 20, 2, 6, 0, 102}, {"B", 7, 2, 3, 0, 202}}),
  };
  for (auto kind : {TPeakFindKind::pfkOR, TPeakFindKind::pfkAND}) {
    // The enum indexes its name table directly, so the trace names the mode being run.
    SCOPED_TRACE(std::string(kPeakFindKindNames[size_t(kind)]));
    // The lambda lets an ASSERT end only the current mode, so the other mode still runs.
    [&] {
      Compose(files, TCurveFitType::cfLinear, TOriginUse::ouIgnore, TResponseBase::rbArea, kind, {1, 3, 0});
      TCalData cal(Path("cal.VXC"), TDataFile::dmReadOnly);
      // The default folder is stored with a trailing separator added.
      EXPECT_EQ(cal.DefDir(), Dir.Path().string() + "/");
      auto sources = Children(cal.Sources(), UCFRID);
      ASSERT_EQ(sources.size(), 3u);
      EXPECT_EQ(Get(*sources[0], TUCFRObj::FileNameField), "f1.VXF");
      auto composed = Children(cal.ComposedPeaks(), UCPRID);
      std::vector<std::string> names;
      for (TVXObj* c : composed) names.push_back(Get(*c, TUCPRObj::PeakName));
      if (kind == TPeakFindKind::pfkAND) {
        EXPECT_EQ(names, (std::vector<std::string>{"A"}));  // B is missing from one file
      } else {
        ASSERT_EQ(names, (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(Get(*composed[1], TUCPRObj::FromFileCount), 2);
        EXPECT_FLOAT_EQ(Get(*composed[1], TUCPRObj::Response), 2);
        // B is in f1 and f3, both of weight 1: response (1 + 3) / 2 = 2 and time (200 + 202) / 2 =
        // 201.
        EXPECT_FLOAT_EQ(Get(*composed[1], TUCPRObj::X), 201);
      }
      TVXObj& a = *composed[0];
      EXPECT_EQ(Get(a, TUCPRObj::FromFileCount), 3);
      // A's weights are 1, 3 and 1; f3's weight of 0 is counted as 1, so the means below divide by
      // 5: response 6.8, time 102.8.
      EXPECT_FLOAT_EQ(Get(a, TUCPRObj::WeightSum), 5);  // a weight of 0 counts as 1
      EXPECT_FLOAT_EQ(Get(a, TUCPRObj::Response), (4 + 3 * 8 + 6) / 5.0f);
      EXPECT_FLOAT_EQ(Get(a, TUCPRObj::X), (100 + 3 * 104 + 102) / 5.0f);
      EXPECT_EQ(Get(a, TUCPRObj::CurveFitType), TCurveFitType::cfLinear);
      auto levels = Children(a, UCPLID);
      ASSERT_EQ(levels.size(), 3u);
      // Levels hold the areas as responses, sorted ascending: f2's area 10 with weight 3 comes
      // first, then f3 and f1.
      const float wantResponse[] = {10, 20, 30}, wantAmount[] = {1, 2, 3}, wantWeight[] = {3, 1, 1};
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Get(*levels[i], TUCPLObj::Response), wantResponse[i]);
        EXPECT_EQ(Get(*levels[i], TUCPLObj::Amount), wantAmount[i]);
        EXPECT_EQ(Get(*levels[i], TUCPLObj::Weight), wantWeight[i]);
      }
      // The curve was fitted while composing: amount = 0.1 r.
      EXPECT_NEAR(Get(a, TUCPRObj::Param1), 0, 1e-9);
      // Param1 is the constant term and Param2 the linear one, since the levels lie exactly on
      // amount = 0.1 r.
      EXPECT_NEAR(Get(a, TUCPRObj::Param2), 0.1, 1e-9);
    }();
  }
}

TEST_F(QuantitationTest, PeakNamedTwiceInOneFileCountsThatFileOnce) {
  const std::vector<std::string> files = {Standard("f1.VXF", {{"A", 10, 1}, {"A", 20, 2}}),
                                          Standard("f2.VXF", {{"B", 5, 1}})};
  for (auto kind : {TPeakFindKind::pfkOR, TPeakFindKind::pfkAND}) {
    SCOPED_TRACE(std::string(kPeakFindKindNames[size_t(kind)]));
    [&] {
      Compose(files, TCurveFitType::cfLinear, TOriginUse::ouIgnore, TResponseBase::rbArea, kind);
      TCalData cal(Path("cal.VXC"), TDataFile::dmReadOnly);
      auto composed = Children(cal.ComposedPeaks(), UCPRID);
      if (kind == TPeakFindKind::pfkAND) {
        EXPECT_TRUE(composed.empty());  // neither name is in both files
        return;
      }
      ASSERT_EQ(composed.size(), 2u);
      // Both A peaks come from f1, so one file is counted but each peak becomes its own level
      // adding weight 1, for a sum of 2.
      EXPECT_EQ(Get(*composed[0], TUCPRObj::FromFileCount), 1);
      EXPECT_EQ(Children(*composed[0], UCPLID).size(), 2u);  // both peaks are levels
      EXPECT_FLOAT_EQ(Get(*composed[0], TUCPRObj::WeightSum), 2);
    }();
  }
}

TEST_F(QuantitationTest, LevelsSortNumericallyNotAsText) {
  const std::string cal = Compose({Standard("s1.VXF", {{"A", 100, 10}}), Standard("s2.VXF", {{"A", 9, 1}}),
                                   Standard("s3.VXF", {{"A", 20, 2}})},
                                  TCurveFitType::cfPointToPoint);
  Sample({{"A", 60}}, {}, cal);
  S->CalcAmounts();
  // Sorted as numbers the levels run 9, 20, 100 (as text they would run 100, 20, 9), so 60 lies
  // between (20, 2) and (100, 10): 2 + 8 x 40 / 80 = 6.
  EXPECT_FLOAT_EQ(Amount(0), 2 + 8 * 40.0f / 80);
}

TEST_F(QuantitationTest, FailedFitKeepsThePeaksOwnParameters) {
  // B comes first, so the fit of A (four levels, exact cubic) runs before the fit of B, which
  // has only two levels for a cubic and fails.
  const std::vector<std::string> files = {
      Standard("f1.VXF", {{"B", 1, 5}, {"A", 1, 2.75}}),
      Standard("f2.VXF", {{"B", 2, 6}, {"A", 2, 8}}),
      Standard("f3.VXF", {{"A", 3, 17.25}}),
      Standard("f4.VXF", {{"A", 4, 32}}),
  };
  const std::string cal = Compose(files, TCurveFitType::cfCubic);
  // The failure is logged while composing, and the file is still written.
  EXPECT_TRUE(Logged("curve of B not fitted"));
  {
    TCalData c(cal, TDataFile::dmReadOnly);
    auto composed = Children(c.ComposedPeaks(), UCPRID);
    ASSERT_EQ(composed.size(), 2u);
    EXPECT_EQ(Get(*composed[0], TUCPRObj::PeakName), "B");
    for (auto param : {TUCPRObj::Param1, TUCPRObj::Param2, TUCPRObj::Param3, TUCPRObj::Param4})
      EXPECT_EQ(Get(*composed[0], param), 0);
    // Param2 and Param4 hold the linear and cubic terms of amount = 2r + 0.5r^2 + 0.25r^3 fitted
    // for A.
    EXPECT_NEAR(Get(*composed[1], TUCPRObj::Param2), 2, 1e-9);
    EXPECT_NEAR(Get(*composed[1], TUCPRObj::Param4), 0.25, 1e-9);
    // Calling SetupFitter again on B fails again and leaves its parameters at zero.
    EXPECT_NE(TSpectrum::SetupFitter(*composed[0]), frOK);
    EXPECT_EQ(Get(*composed[0], TUCPRObj::Param2), 0);
  }
  Sample({{"A", 3}, {"B", 1.5}}, {}, cal);
  S->CalcAmounts();
  // A at response 3 gives 6 + 4.5 + 6.75 = 17.25, while B, with no fitted curve, gets amount 0.
  EXPECT_NEAR(Amount(0), 17.25, 1e-4);
  EXPECT_EQ(Amount(1), 0);
}

TEST_F(QuantitationTest, CurvesWithoutCoefficientsLeaveNoneOfAnEarlierCurve) {
  // A peak fitted as a cubic, then switched to a curve that has no coefficients: its stored
  // parameters must not go on describing the old curve (they are saved in the calibration file).
  const std::string cal = Compose({Standard("f1.VXF", {{"A", 1, 2.75}}), Standard("f2.VXF", {{"A", 2, 8}}),
                                   Standard("f3.VXF", {{"A", 3, 17.25}}), Standard("f4.VXF", {{"A", 4, 32}})},
                                  TCurveFitType::cfCubic);
  for (TCurveFitType type : {TCurveFitType::cfPointToPoint, TCurveFitType::cfNone}) {
    SCOPED_TRACE(std::string(kCurveFitTypeNames[size_t(type)]));
    [&] {
      TCalData c(cal, TDataFile::dmReadOnly);
      auto composed = Children(c.ComposedPeaks(), UCPRID);
      ASSERT_EQ(composed.size(), 1u);
      // The cubic term is checked first so the zeros below prove SetupFitter cleared them, not
      // that they were never set.
      EXPECT_NEAR(Get(*composed[0], TUCPRObj::Param4), 0.25, 1e-9);
      Set(*composed[0], TUCPRObj::CurveFitType, type);
      // The return value is not checked here; only the cleared parameters are.
      TSpectrum::SetupFitter(*composed[0]);
      for (auto param : {TUCPRObj::Param1, TUCPRObj::Param2, TUCPRObj::Param3, TUCPRObj::Param4})
        EXPECT_EQ(Get(*composed[0], param), 0);
    }();
  }
}

TEST_F(QuantitationTest, DegenerateLevelsGiveNoAmountAndNeverUndefinedOnes) {
  using enum TCurveFitType;
  struct {
    const char* What;
    TCurveFitType Fit;
    std::vector<std::pair<double, double>> Levels;
    bool Logged;
  } cases[] = {
      {"linear on one response", cfLinear, {{10, 1}, {10, 2}}, true},
      {"linear on one level", cfLinear, {{10, 1}}, true},
      {"quadratic on one response", cfQuadratic, {{10, 1}, {10, 2}, {10, 3}}, true},
      {"quadratic on two levels", cfQuadratic, {{10, 1}, {20, 2}}, true},
      {"cubic on zero responses", cfCubic, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, true},
      {"point to point on one response", cfPointToPoint, {{10, 1}, {10, 2}}, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.What);
    Rec.LogLines.clear();
    std::vector<std::string> files;
    for (size_t i = 0; i < c.Levels.size(); ++i)
      files.push_back(Standard("d" + std::to_string(i) + ".VXF", {{"A", c.Levels[i].first, c.Levels[i].second}}));
    const std::string cal = Compose(files, c.Fit);
    EXPECT_EQ(Logged("curve of A not fitted"), c.Logged);
    Sample({{"A", 15}}, {}, cal);
    S->CalcAmounts();
    // Compared exactly, so a NaN amount would fail as well as a wrong one.
    EXPECT_EQ(Amount(0), 0);
  }
}

TEST_F(QuantitationTest, SourceFilesAreStoredRelativeToTheDefaultFolder) {
  TCalData cal(Path("c.VXC"), TDataFile::dmNew);
  cal.SetDefDir(Dir.Path().string());
  EXPECT_EQ(cal.DefDir(), Dir.Path().string() + "/");
  // A bare name, a full path inside the default folder and one in a subfolder are each stored
  // relative to that folder, with weight 1.
  const std::string names[] = {"bare.VXF", Path("full.VXF"), Path("sub/deeper.VXF")};
  const std::string stored[] = {"bare.VXF", "full.VXF", "sub/deeper.VXF"};
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    TVXObj* r = cal.AddSourceFile(names[i]);
    EXPECT_EQ(Get(*r, TUCFRObj::FileNameField), stored[i]);
    EXPECT_EQ(Get(*r, TUCFRObj::Weight), 1);
  }
}

// ---------------------------------------------------------------- cache and missing files

TEST_F(QuantitationTest, CacheIsDroppedWhenTheFilesDateChanges) {
  const std::string standard = Standard("std.VXF", {{"A", 100, 4}});  // response 25
  const auto stamp = fs::last_write_time(standard);
  Sample({{"A", 50}}, {}, standard);
  S->CalcAmounts();
  EXPECT_FLOAT_EQ(Amount(0), 2);
  // The standard is rewritten with response 50, then its old date is restored, so only the date
  // can tell the change.
  Standard("std.VXF", {{"A", 100, 2}});  // response 50
  fs::last_write_time(standard, stamp);
  S->CalcAmounts();
  EXPECT_FLOAT_EQ(Amount(0), 2);  // same date: the cached responses
  // One hour later is a new date: the file is read again and the amount becomes 50 / 50 = 1.
  fs::last_write_time(standard, stamp + std::chrono::hours(1));
  S->CalcAmounts();
  EXPECT_FLOAT_EQ(Amount(0), 1);
  EXPECT_NE(Get(Doc->Method(), TVXMObj::CalibrationFileAge), 0);
}

TEST_F(QuantitationTest, CacheBelongsToItsFile) {
  const std::string first = Standard("one.VXF", {{"A", 100, 4}});   // response 25
  const std::string second = Standard("two.VXF", {{"A", 100, 2}});  // response 50
  // Both files get the same date, so only the name can tell them apart in the cache.
  fs::last_write_time(second, fs::last_write_time(first));
  Sample({{"A", 50}}, {}, first);
  S->CalcAmounts();
  EXPECT_FLOAT_EQ(Amount(0), 2);
  // The name changed in the method record (as a record editor does) with a file of the same date.
  Set(Doc->Method(), TVXMObj::CalibrationFileName, second);
  S->CalcAmounts();
  EXPECT_FLOAT_EQ(Amount(0), 1);
  // Through the document the cache is dropped as well.
  Doc->SetCalibrationFile(first);
  EXPECT_FLOAT_EQ(Amount(0), 2);
}

TEST_F(QuantitationTest, MissingCalibrationFileLeavesNoAmounts) {
  for (std::string name : {"nothere.VXF", "nothere.VXC"}) {
    SCOPED_TRACE(name);
    // The stored amount 5 must not survive; both a data file name and a calibration file name are
    // tried.
    Sample({{"A", 50, 5, 10}, {"IS", 10, 3, 1, 0, 0, 0, true}}, {}, Path(name));
    // The error prompt is expected before the run, with the full path in its text.
    Expect(TPromptKind::Error, "Calibration File Not Found: " + Path(name));
    S->CalcAmounts();
    EXPECT_EQ(S->LastError(), 7);
    EXPECT_FALSE(S->AmountsValid());
    EXPECT_EQ(Amount(0), 0);  // not reported as if computed
    EXPECT_TRUE(Logged("ERR: Calibration File Not Found: " + Path(name)));
  }
  // Once the file is there the amounts are computed again.
  Standard("nothere.VXF", {{"A", 100, 4}});
  Sample({{"A", 50}}, {}, Path("nothere.VXF"));
  S->CalcAmounts();
  EXPECT_EQ(S->LastError(), 0);
  EXPECT_TRUE(S->AmountsValid());
  EXPECT_FLOAT_EQ(Amount(0), 2);
}

TEST_F(QuantitationTest, CalibrationFileRemovedAfterLoadingIsMissingToo) {
  const std::string standard = Standard("std.VXF", {{"A", 100, 4}});
  Sample({{"A", 50}}, {}, standard);
  S->CalcAmounts();
  ASSERT_FLOAT_EQ(Amount(0), 2);
  // The file was read and cached before it was removed; the next run must still report it missing
  // and not fall back on the cache.
  fs::remove(standard);
  Expect(TPromptKind::Error, "Calibration File Not Found: " + standard);
  S->CalcAmounts();
  EXPECT_EQ(S->LastError(), 7);
  EXPECT_FALSE(S->AmountsValid());
  EXPECT_EQ(Amount(0), 0);
  EXPECT_TRUE(Logged("ERR: Calibration File Not Found: " + standard));
}

TEST_F(QuantitationTest, CalibrationFileNotSpecified) {
  Sample({{"A", 50}}, {}, "");
  // Switched on after opening, with an empty name: this gives code 5, not the code 7 for a file
  // that is not found.
  Set(Doc->Method(), TVXMObj::UseCalibrationFile, true);
  try {
    S->CalcAmounts();
    ADD_FAILURE() << "no error";
  } catch (const ESpectrum& e) {
    EXPECT_EQ(e.Code(), 5);
    // The message ends in a space and is compared exactly.
    EXPECT_EQ(std::string(e.what()), "Data Error: Calibration File Not Specified ");
  }
  EXPECT_EQ(S->LastError(), 5);
  EXPECT_FALSE(S->AmountsValid());
}

}  // namespace
}  // namespace elx

namespace elx {
namespace {

// A quantitation error raised while peaks are autodetected comes after the peaks: they stand,
// the document no longer waits for a later detection and the operator's line is selected again.
TEST_F(QuantitationTest, QuantitationErrorDuringAutodetectionLeavesThePeaksInPlace) {
  TDocBuilder b;
  b.AddLine("A", GaussLine(600, 10, {{300, 5, 1.0}}, 0.05));
  // Line B holds no peak, and the method's only peak lies on line A.
  b.AddLine("B", GaussLine(600, 10, {}, 0.05));
  b.AddMethodPeak("Alanine", 300, 20, "A");
  Set(b.Method(), TVXMObj::CalcAmounts, true);
  Set(b.Method(), TVXMObj::UseInternalStandard, true);  // and no peak is the internal standard
  Set(b.Method(), TVXMObj::DefDataName, std::string("A"));
  Set(b.Sample(), TVXAObj::AutodetectLater, true);
  Doc = std::make_unique<TAcqData>(b.Save(Path("is.VXF")), TDataFile::dmOpen);
  S = std::make_unique<TSpectrum>(Doc.get());
  // The operator's line is B, the second line, so after the error the current line must be 1
  // again.
  Doc->SetUsrDataIndex("B");
  try {
    S->AutodetectPeaks();
    FAIL() << "no internal standard must be an error";
  } catch (const ESpectrum& e) {
    EXPECT_EQ(e.Code(), 4);
  }
  EXPECT_EQ(PeaksOf(*Doc).size(), 1u);
  EXPECT_FALSE(Get(Doc->Sample(), TVXAObj::AutodetectLater));
  EXPECT_EQ(Doc->CurrentLine(), 1);
  // After the error the peak list is unlocked and the one detected peak stays.
  EXPECT_FALSE(Doc->Peaks().IsLocked());
}

}  // namespace
}  // namespace elx
