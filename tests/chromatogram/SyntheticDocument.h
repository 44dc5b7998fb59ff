#pragma once
// Synthetic chromatogram documents of three sizes, made by a seeded generator: the processing
// benchmark measures them and the integrate reference test pins their peak tables.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "chromatogram/AcqData.h"
#include "core/VXFObj.h"
#include "records/Register.h"

namespace elx::test {

struct TSyntheticSize {
  const char* Name;
  double Minutes, Hz;
  int Lines, Peaks;
};
inline constexpr TSyntheticSize kSyntheticSizes[] = {
    {"TenMinutes10Hz", 10, 10, 1, 6},
    {"OneHour25Hz", 60, 25, 1, 40},
    {"TwoHours100HzFourLines", 120, 100, 4, 200},
};

// Writes a document file with Gaussian peaks on a drifting baseline, and a method listing them
// per line. The same size always gives the same bytes (the generator starts from seed 7).
inline void WriteSyntheticDocument(const TSyntheticSize& size, const std::string& fileName) {
  RegisterRecordTypes();
  TVXFObj root;
  TVXObj* sample = root.Add(VXAID);
  TVXObj* method = sample->Add(VXMID);
  Set(*method, TVXMObj::BaseMinInterval, 20.0f);
  Set(*method, TVXMObj::MinPeakWidth, 6.0f);
  Set(*method, TVXMObj::MinPeakHeight, 0.02f);
  Set(*method, TVXMObj::DefDataName, std::string("L0"));
  TVXObj* table = method->Add(VXPID);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> sigma(1.5, 4.0), height(0.1, 2.0);
  std::normal_distribution<double> noise(0, 0.0003);
  const double duration = size.Minutes * 60;
  const size_t n = size_t(duration * size.Hz);
  const int perLine = size.Peaks / size.Lines;
  for (int l = 0; l < size.Lines; ++l) {
    TVXObj* line = sample->Add(VXADID);
    Set(*line, TVXADObj::DataName, "L" + std::to_string(l));
    std::vector<TChromPoint> pts(n);
    for (size_t i = 0; i < n; ++i) {
      double x = double(i) / size.Hz;
      pts[i] = {float(x), float(0.02 + 0.01 * std::sin(x / duration * M_PI) + noise(rng))};
    }
    for (int p = 0; p < perLine; ++p) {
      const double c = 60 + (duration - 120) * p / std::max(1, perLine - 1), s = sigma(rng), h = height(rng);
      for (size_t i = size_t(std::max(0.0, (c - 8 * s) * size.Hz)); i < n && pts[i].X < c + 8 * s; ++i)
        pts[i].Y += float(h * std::exp(-0.5 * std::pow((pts[i].X - c) / s, 2)));
      TVXObj* mp = table->Add(VXPRID);
      Set(*mp, TVXPRObj::X, float(c));
      Set(*mp, TVXPRObj::Window, 30.0f);
      Set(*mp, TVXPRObj::DataName, "L" + std::to_string(l));
    }
    line->DataStream().Write(pts.data(), pts.size() * sizeof(TChromPoint));
  }
  root.SaveToFile(fileName);
}

}  // namespace elx::test
