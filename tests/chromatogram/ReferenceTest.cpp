// Frozen results of the processing steps on the traces under tests/data: Gaussian smoothing,
// baseline classification with the peak regions, peak search, and autodetection of a whole
// document. Any change of a result shows as a failing case here and, once accepted with
// ELX_UPDATE_REFERENCE=1, as a diff of the expected files.
//
// A case is a folder tests/data/<case> with
//   method.txt  the processing parameters ("Key=Value"; "Peak=NAME X WINDOW" rows make the
//               method's peak table; "Trace=FILE" takes the trace of another case)
//   trace.txt   the input, one "x y" pair per line (made once by tests/data/make_traces.py)
// and the expected outputs smooth.txt, baseline.txt, search.txt and peaks.txt beside them.
// Whatever the case, no peak of the integration is found twice.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "chromatogram/Baseline.h"
#include "chromatogram/PeakSearch.h"
#include "chromatogram/Smooth.h"
#include "tests/ReferenceData.h"
#include "tests/chromatogram/ChromFixture.h"

namespace elx {
namespace {

using test::Format;
using test::MatchesReference;

// Parameters of a case. Stored as singles, as the method record holds them, so that the
// direct calls below see the values the document's processing sees.
struct TCaseMethod {
  float BaseMinInterval = 20, BaseMaxDiff = 0.005f, MinPeakWidth = 12, MinPeakHeight = 0.01f;
  bool NoUnknownPeaks = false;
  struct TPeak {
    std::string Name;
    float X, Window;
  };
  std::vector<TPeak> Peaks;
  std::string Trace = "trace.txt";
};

// ---- The calls of the numeric functions, all in this block: a change of their parameters
// touches only these lines.
void Smooth(std::vector<TChromPoint>& pts, double sigma) { GaussSmooth(pts, sigma); }
std::vector<uint8_t> Classify(const std::vector<TChromPoint>& pts, const TCaseMethod& m) {
  return ClassifyBaseline(pts, m.BaseMinInterval, m.BaseMaxDiff);
}
std::vector<TPeakRegion> Regions(const std::vector<TChromPoint>& pts, const std::vector<uint8_t>& flags,
                                 const TCaseMethod& m) {
  return PeakRegions(pts, flags, m.BaseMinInterval);
}
std::vector<TPeakCandidate> Search(const std::vector<TChromPoint>& pts, const TPeakRegion& r, const TCaseMethod& m,
                                   const std::function<bool(double)>& accept) {
  return SearchSegment(pts, r.X1, r.Y1, r.X2, r.Y2, TPeakSearchParams{m.MinPeakWidth, m.MinPeakHeight}, accept);
}
// ---- end of the calls

std::filesystem::path CaseDir(const std::string& name) { return test::ReferenceDir() / name; }

TCaseMethod ReadMethod(const std::string& caseName) {
  TCaseMethod m;
  const auto path = CaseDir(caseName) / "method.txt";
  const std::string text = test::ReadTextFile(path);
  EXPECT_FALSE(text.empty()) << "case " << caseName << ": no " << path;
  for (const std::string& line : test::SplitLines(text)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    const std::string key = line.substr(0, eq), value = eq == std::string::npos ? "" : line.substr(eq + 1);
    if (key == "BaseMinInterval") m.BaseMinInterval = std::stof(value);
    else if (key == "BaseMaxDiff") m.BaseMaxDiff = std::stof(value);
    else if (key == "MinPeakWidth") m.MinPeakWidth = std::stof(value);
    else if (key == "MinPeakHeight") m.MinPeakHeight = std::stof(value);
    else if (key == "NoUnknownPeaks") m.NoUnknownPeaks = value == "1";
    else if (key == "Trace") m.Trace = value;
    else if (key == "Peak") {
      std::istringstream in(value);
      TCaseMethod::TPeak p{};
      in >> p.Name >> p.X >> p.Window;
      EXPECT_FALSE(in.fail()) << "case " << caseName << ": " << line;
      m.Peaks.push_back(p);
    } else {
      ADD_FAILURE() << "case " << caseName << ": unknown line in method.txt: " << line;
    }
  }
  return m;
}

std::vector<TChromPoint> ReadTrace(const std::string& caseName, const TCaseMethod& m) {
  const auto path = CaseDir(caseName) / m.Trace;
  std::vector<TChromPoint> pts;
  for (const std::string& line : test::SplitLines(test::ReadTextFile(path))) {
    TChromPoint p{};
    const char* end = line.data() + line.size();
    auto r = std::from_chars(line.data(), end, p.X);
    const char* y = r.ptr;
    while (y < end && *y == ' ') ++y;
    auto r2 = std::from_chars(y, end, p.Y);
    if (r.ec != std::errc() || r2.ec != std::errc()) {
      ADD_FAILURE() << "case " << caseName << ": bad line in " << path << ": " << line;
      continue;
    }
    pts.push_back(p);
  }
  EXPECT_FALSE(pts.empty()) << "case " << caseName << ": no points in " << path;
  return pts;
}

// Known peaks only: a method peak within half its window (0 counts as the peak width).
std::function<bool(double)> KnownPeaks(const TCaseMethod& m) {
  if (!m.NoUnknownPeaks) return {};
  return [&m](double apex) {
    for (const auto& p : m.Peaks)
      if (std::fabs(p.X - apex) <= (p.Window == 0 ? m.MinPeakWidth : p.Window) / 2) return true;
    return false;
  };
}

class Reference : public test::TChromFixture, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    TChromFixture::SetUp();
    Method = ReadMethod(GetParam());
    Trace = ReadTrace(GetParam(), Method);
  }
  ::testing::AssertionResult Matches(const std::string& file, const std::string& actual) {
    return MatchesReference(GetParam(), GetParam() + "/" + file, actual);
  }

  TCaseMethod Method;
  std::vector<TChromPoint> Trace;
};

// The trace smoothed with the two widths the processing uses: a quarter of the baseline
// interval (classification) and half the peak width (peak search).
TEST_P(Reference, GaussianSmoothing) {
  const double sigmaBase = Method.BaseMinInterval / 4.0, sigmaPeak = Method.MinPeakWidth / 2.0;
  auto base = Trace, peak = Trace;
  Smooth(base, sigmaBase);
  Smooth(peak, sigmaPeak);
  std::string out = Format("# x  y smoothed with sigma %.9g  y smoothed with sigma %.9g\n", sigmaBase, sigmaPeak);
  for (size_t i = 0; i < Trace.size(); ++i)
    out += Format("%.9g %.9g %.9g\n", double(Trace[i].X), double(base[i].Y), double(peak[i].Y));
  EXPECT_TRUE(Matches("smooth.txt", out));
}

// The baseline flags as runs of equal flags, and the peak regions between baseline stretches.
TEST_P(Reference, BaselineClassification) {
  const auto flags = Classify(Trace, Method);
  ASSERT_EQ(flags.size(), Trace.size());
  std::string out = "# flag runs: first last flag (1 baseline, 0 peak region)\n";
  for (size_t i = 0; i < flags.size();) {
    size_t j = i;
    while (j + 1 < flags.size() && flags[j + 1] == flags[i]) ++j;
    out += Format("%zu %zu %d\n", i, j, int(flags[i]));
    i = j + 1;
  }
  out += "# peak regions: first last X1 Y1 X2 Y2\n";
  for (const TPeakRegion& r : Regions(Trace, flags, Method))
    out += Format("%zu %zu %.17g %.17g %.17g %.17g\n", r.First, r.Last, r.X1, r.Y1, r.X2, r.Y2);
  EXPECT_TRUE(Matches("baseline.txt", out));
}

// The peak search in every peak region, each taken as a baseline segment (known peaks only
// when the case says so).
TEST_P(Reference, PeakSearch) {
  const auto flags = Classify(Trace, Method);
  const auto accept = KnownPeaks(Method);
  std::string out = "# region first last, then its peaks: apex X1 X2 height\n";
  for (const TPeakRegion& r : Regions(Trace, flags, Method)) {
    out += Format("region %zu %zu\n", r.First, r.Last);
    for (const TPeakCandidate& c : Search(Trace, r, Method, accept))
      out += Format("peak %.17g %.17g %.17g %.17g\n", c.Apex, c.X1, c.X2, c.Height);
  }
  EXPECT_TRUE(Matches("search.txt", out));
}

// The trace as the one data line of a document with the case's method, autodetected: the
// peak table and the baseline segments as the document stores them.
TEST_P(Reference, Integration) {
  test::TDocBuilder b;
  Set(b.Method(), TVXMObj::BaseMinInterval, Method.BaseMinInterval);
  Set(b.Method(), TVXMObj::BaseMaxDiff, Method.BaseMaxDiff);
  Set(b.Method(), TVXMObj::MinPeakWidth, Method.MinPeakWidth);
  Set(b.Method(), TVXMObj::MinPeakHeight, Method.MinPeakHeight);
  Set(b.Method(), TVXMObj::NoUnknownPeaks, Method.NoUnknownPeaks);
  for (const auto& p : Method.Peaks) b.AddMethodPeak(p.Name, p.X, p.Window);
  b.AddLine("A", Trace);
  TAcqData doc(b.Save(Path("case.VXF")), TDataFile::dmReadOnly);
  TSpectrum spectrum(&doc);
  ASSERT_TRUE(spectrum.AutodetectPeaks());

  // No peak is found twice: two peaks of one line never share both ends.
  const std::vector<TVXObj*> peaks = test::PeaksOf(doc);
  for (size_t i = 0; i < peaks.size(); ++i)
    for (size_t j = i + 1; j < peaks.size(); ++j) {
      const TVXObj &a = *peaks[i], &b = *peaks[j];
      EXPECT_FALSE(Get(a, TVXPRObj::DataName) == Get(b, TVXPRObj::DataName) &&
                   Get(a, TVXPRObj::X1) == Get(b, TVXPRObj::X1) && Get(a, TVXPRObj::X2) == Get(b, TVXPRObj::X2))
          << "peaks " << i + 1 << " and " << j + 1 << " both run from " << Get(a, TVXPRObj::X1) << " to "
          << Get(a, TVXPRObj::X2);
    }

  std::string out = "# peaks: line name X X1 X2 Height AreaSize Width Ratio\n";
  for (TVXObj* p : test::PeaksOf(doc))
    out += Format("%s \"%s\" %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", Get(*p, TVXPRObj::DataName).c_str(),
                  Get(*p, TVXPRObj::PeakName).c_str(), double(Get(*p, TVXPRObj::X)), double(Get(*p, TVXPRObj::X1)),
                  double(Get(*p, TVXPRObj::X2)), double(Get(*p, TVXPRObj::Height)),
                  double(Get(*p, TVXPRObj::AreaSize)), double(Get(*p, TVXPRObj::Width)),
                  double(Get(*p, TVXPRObj::Ratio)));
  out += "# baseline segments: line X1 Y1 X2 Y2\n";
  for (TVXObj* s : test::SegmentsOf(doc))
    out += Format("%s %.9g %.9g %.9g %.9g\n", Get(*s, TVXBRObj::DataName).c_str(), double(Get(*s, TVXBRObj::X1)),
                  double(Get(*s, TVXBRObj::Y1)), double(Get(*s, TVXBRObj::X2)), double(Get(*s, TVXBRObj::Y2)));
  EXPECT_TRUE(Matches("peaks.txt", out));
}

// noisy: drift, noise, an overlapping pair, a shoulder, a tailing and a small peak.
// noisy_known: the same trace with only the peaks of the method's table.
// clean: flat and noiseless. start: a peak already running at the first point.
// single: one peak in detector counts, with the noise searched as well.
INSTANTIATE_TEST_SUITE_P(Cases, Reference, ::testing::Values("noisy", "noisy_known", "clean", "start", "single"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace elx
