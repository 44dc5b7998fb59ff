/*
 * Checks the polynomial and point-to-point curve fitters, the failure codes and texts they give,
 * how the origin is added, and the coefficient of determination of a fit. A fitter is fed by Reset
 * with the coming point count and then one Push per point. Result, B, X and Evaluate are read
 * straight after the last Push. TFitter::Of hands out a fitter by reference for a curve type, and
 * origin settings made on it are put back to foIgnore where a test changes them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "chromatogram/Fitter.h"

namespace elx {
namespace {

// Six points lying close to y = x. They are shared by the reference, degenerate-fit and R² tests.
const double kX[] = {1.0, 2.5, 4.0, 6.0, 9.0, 12.0};
const double kY[] = {0.9, 2.7, 3.8, 6.4, 8.7, 12.5};

// Curve and origin settings as the traces of the table rows name them, in the order of the enumerations.
const char* const kCurveNames[] = {"none", "point to point", "linear", "quadratic", "cubic"};
const char* const kOriginNames[] = {"origin ignored", "origin computed with", "through the origin"};

// No Fit call follows these pushes, and the origin test's extra Fit is called a second fit, so the
// pushes alone leave the fitter fitted.
void PushAll(TFitter& f, std::span<const double> x, std::span<const double> y) {
  f.Reset(int(x.size()));
  for (size_t i = 0; i < x.size(); ++i) f.Push(x[i], y[i]);
}

// Reference coefficients from an independent weighted least-squares solver (lowest power first).
TEST(Fitter, PolynomialsMatchAnIndependentReference) {
  // Coefficients are lowest power first. The tolerance is 1e-9, relative once |B| exceeds 1 and
  // absolute below that.
  struct {
    TFitCurve Type;
    TFitOrigin Origin;
    std::vector<double> B;
  } cases[] = {
      {TFitCurve::fcLinear, TFitOrigin::foIgnore, {-0.0790393013100427, 1.028238719068414}},
      {TFitCurve::fcQuadratic, TFitOrigin::foIgnore, {0.07771931884908734, 0.9541186142102178, 0.005687218633783513}},
      {TFitCurve::fcCubic, TFitOrigin::foIgnore,
       {-0.4500023922187592, 1.4023951881563546, -0.08103642301212578, 0.004485717410001385}},
      {TFitCurve::fcLinear, TFitOrigin::foCurvePassThrough, {-0.0014072096820172027, 1.0188163543853281}},
      {TFitCurve::fcQuadratic, TFitOrigin::foComputeWith,
       {0.03159618555322725, 0.9698008110155527, 0.004646257593987113}},
      {TFitCurve::fcCubic, TFitOrigin::foCurvePassThrough,
       {-0.0013147621589501702, 1.1190306082800108, -0.03450949399340281, 0.002303193960983482}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(kCurveNames[int(c.Type)]) + ", " + kOriginNames[int(c.Origin)]);
    // A lambda, so that a failed Result assertion skips only this case's coefficient checks.
    [&] {
      TFitter f(c.Type);
      f.SetOriginUse(c.Origin);
      PushAll(f, kX, kY);
      ASSERT_EQ(f.Result(), frOK);
      for (size_t i = 0; i < c.B.size(); ++i)
        EXPECT_NEAR(f.B()[i], c.B[i], 1e-9 * std::max(1.0, std::fabs(c.B[i]))) << "B" << i;
    }();
  }
}

// Seven exact points of 0.25 − 1.5r + 0.75r² + 0.0125r³. At 10 this gives 0.25 − 15 + 75 + 12.5 =
// 72.75.
TEST(Fitter, ExactCubicIsRecovered) {
  TFitter f(TFitCurve::fcCubic);
  std::vector<double> x, y;
  for (double r : {0.5, 1.0, 2.0, 3.5, 5.0, 8.0, 13.0}) {
    x.push_back(r);
    y.push_back(0.25 - 1.5 * r + 0.75 * r * r + 0.0125 * r * r * r);
  }
  PushAll(f, x, y);
  ASSERT_EQ(f.Result(), frOK);
  const double expect[] = {0.25, -1.5, 0.75, 0.0125};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(f.B()[size_t(i)], expect[i], 1e-9 * std::max(1.0, std::fabs(expect[i])));
  EXPECT_NEAR(f.Evaluate(10), 0.25 - 15 + 75 + 12.5, 1e-9);
}

// A fit on kX first gives B real values. The degenerate input that follows must leave those values
// untouched. A linear fit on one point is expected to be frSingular, while a quadratic fit on two
// points is frTooFewPoints. The cubic case {1,1,2,2,2} has five points but only two distinct
// values.
TEST(Fitter, DegenerateFitsFailWithoutTouchingCoefficients) {
  struct {
    TFitCurve Type;
    std::vector<double> X;
    int Result;
  } cases[] = {
      {TFitCurve::fcLinear, {2, 2, 2}, frSingular},
      {TFitCurve::fcLinear, {5}, frSingular},
      {TFitCurve::fcQuadratic, {1, 2}, frTooFewPoints},
      {TFitCurve::fcQuadratic, {3, 3, 3, 3}, frSingular},
      {TFitCurve::fcCubic, {1, 1, 2, 2, 2}, frSingular},
      {TFitCurve::fcCubic, {0, 0, 0, 0}, frSingular},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(kCurveNames[int(c.Type)]) + " on " + ::testing::PrintToString(c.X));
    TFitter f(c.Type);
    PushAll(f, kX, kY);  // a good fit first
    // auto deduces a value type, so this copy keeps the good coefficients for comparison.
    auto before = f.B();
    std::vector<double> y(c.X.size(), 1.0);
    PushAll(f, c.X, y);
    EXPECT_EQ(f.Result(), c.Result);
    EXPECT_EQ(f.B(), before);
    for (double b : f.B()) EXPECT_TRUE(std::isfinite(b));
  }
}

// The expected X is sorted: 0 goes between negative and positive levels, at the end when all
// levels are negative, and not at all when a level is already 0.
TEST(Fitter, OriginIsAddedOnceWhereItBelongs) {
  struct {
    std::vector<double> X;
    std::vector<double> Expected;
  } cases[] = {
      {{1, 2, 3}, {0, 1, 2, 3}},
      {{0, 1, 2}, {0, 1, 2}},  // a level at response 0 is the origin
      {{-2, -1, 3}, {-2, -1, 0, 3}},
      {{-3, -2}, {-3, -2, 0}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.X));
    TPTPFitter f;
    f.SetOriginUse(TFitOrigin::foComputeWith);
    PushAll(f, c.X, std::vector<double>(c.X.size(), 1.0));
    f.Fit();  // a second fit adds nothing more
    EXPECT_EQ(f.X(), c.Expected);
  }
}

// The levels (2,10) and (4,20) give y = 5x. 3 interpolates to 15, while 0 and 6 extrapolate to 0
// and 30 on the same line.
TEST(Fitter, PointToPointInterpolatesAndExtrapolates) {
  TPTPFitter f;
  PushAll(f, std::vector<double>{1}, std::vector<double>{5});
  EXPECT_EQ(f.Evaluate(1), 0.0);  // one level: no line
  PushAll(f, std::vector<double>{2, 4}, std::vector<double>{10, 20});
  struct {
    double X, Y;
  } cases[] = {{3, 15}, {0, 0}, {6, 30}, {2, 10}, {4, 20}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.X);
    EXPECT_DOUBLE_EQ(f.Evaluate(c.X), c.Y);
  }
  PushAll(f, std::vector<double>{2, 2}, std::vector<double>{1, 3});
  EXPECT_EQ(f.Evaluate(2), 0.0);  // equal responses
}

// Why a curve was not fitted, in the operator's words, from what the fitter held: never a bare
// result code.
TEST(Fitter, FailureIsToldInWords) {
  // An empty text means the fit succeeded. Linear on one level passes with foCurvePassThrough, and
  // quadratic on three is exactly enough. The responses pushed are 2x.
  struct {
    const char* Name;
    TFitCurve Type;
    std::vector<double> X;
    TFitOrigin Origin;
    std::string Text;
  } rows[] = {
      {"cubic on three levels", TFitCurve::fcCubic, {1, 2, 3}, TFitOrigin::foIgnore, "cubic needs 4 levels, 3 given"},
      {"cubic on two and the origin", TFitCurve::fcCubic, {1, 2}, TFitOrigin::foComputeWith,
       "cubic needs 4 levels, 2 given and the origin"},
      {"linear on one", TFitCurve::fcLinear, {2}, TFitOrigin::foIgnore, "linear needs 2 levels, 1 given"},
      {"point to point on one", TFitCurve::fcPointToPoint, {2}, TFitOrigin::foIgnore,
       "point to point needs 2 levels, 1 given"},
      {"linear on one response twice", TFitCurve::fcLinear, {2, 2}, TFitOrigin::foIgnore,
       "the levels do not determine a linear curve (too few different responses)"},
      {"quadratic on three", TFitCurve::fcQuadratic, {1, 2, 4}, TFitOrigin::foIgnore, ""},
      {"linear on one and the origin", TFitCurve::fcLinear, {2}, TFitOrigin::foCurvePassThrough, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // A reference, so SetOriginUse changes the object that later tests get from Of. The three
    // calls after the loop restore foIgnore.
    TFitter& f = TFitter::Of(row.Type);
    f.SetOriginUse(row.Origin);
    f.Reset(int(row.X.size()));
    for (double x : row.X) f.Push(x, 2 * x);
    // Passing both the pushed count and the fitter's X size lets the text mention an added origin,
    // as in "2 given and the origin".
    EXPECT_EQ(FitFailureText(row.Type, f.Result(), int(row.X.size()), int(f.X().size())), row.Text);
  }
  TFitter::Of(TFitCurve::fcLinear).SetOriginUse(TFitOrigin::foIgnore);
  TFitter::Of(TFitCurve::fcCubic).SetOriginUse(TFitOrigin::foIgnore);
  TFitter::Of(TFitCurve::fcPointToPoint).SetOriginUse(TFitOrigin::foIgnore);
}

// R² = 1 − SSres/SStot. In "small residuals" the mean is 2.5, so SStot = 5 and SSres = 0.10,
// giving 0.98. In "worse than the mean" SStot = 2 and SSres = 8, giving −3. It is undefined when
// SStot is 0, the lengths differ or a prediction is not finite.
TEST(CoefficientOfDetermination, ComparesTheResidualsWithTheSpreadAboutTheMean) {
  struct {
    const char* Name;
    std::vector<double> Y, Predicted;
    bool Defined;
    double R2;
  } cases[] = {
      {"curve through every point", {1, 2, 3}, {1, 2, 3}, true, 1.0},
      {"small residuals", {1, 2, 3, 4}, {1.1, 1.9, 3.2, 3.8}, true, 0.98},
      {"no better than the mean", {1, 2, 3, 4}, {2.5, 2.5, 2.5, 2.5}, true, 0.0},
      {"worse than the mean", {1, 2, 3}, {3, 2, 1}, true, -3.0},
      {"one point", {1}, {1}, false, 0},
      {"all values equal", {2, 2, 2}, {2, 2, 2}, false, 0},
      {"lengths differ", {1, 2, 3}, {1, 2}, false, 0},
      {"curve not finite", {1, 2, 3}, {1, NAN, 3}, false, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TDetermination d = CoefficientOfDetermination({c.Y, c.Predicted});
    EXPECT_EQ(d.Defined, c.Defined);
    if (c.Defined) {
      EXPECT_NEAR(d.R2, c.R2, 1e-12);
    }
  }
}

// For a straight line fitted with an intercept, R² is the square of the correlation of x and y.
TEST(CoefficientOfDetermination, OfALinearFitIsTheSquaredCorrelation) {
  // Set explicitly because the shared linear fitter keeps any origin setting made on it before.
  TFitter& f = TFitter::Of(TFitCurve::fcLinear);
  f.SetOriginUse(TFitOrigin::foIgnore);
  PushAll(f, kX, kY);
  ASSERT_EQ(f.Result(), frOK);
  std::vector<double> predicted;
  for (double x : kX) predicted.push_back(f.Evaluate(x));
  const TDetermination d = CoefficientOfDetermination({kY, predicted});
  ASSERT_TRUE(d.Defined);

  const double n = double(std::size(kX));
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (size_t i = 0; i < std::size(kX); ++i) {
    sx += kX[i];
    sy += kY[i];
    sxx += kX[i] * kX[i];
    syy += kY[i] * kY[i];
    sxy += kX[i] * kY[i];
  }
  // Pearson's r from the running sums, computed independently of the fitter.
  const double r = (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
  EXPECT_NEAR(d.R2, r * r, 1e-12);
}

}  // namespace
}  // namespace elx
