#pragma once
// The analyses the calibration tests of elx share: two compounds, P1 at 200 s and P2 at 400 s,
// each as high as its amount says (responses 0.2 and 0.1 per unit); a standard's method holds
// its amounts and its sample is marked.
#include <string>

#include "tests/chromatogram/ChromFixture.h"

namespace elx::test {

inline std::string TwoCompoundAnalysis(const std::string& file, double p1, double p2, bool standard) {
  TDocBuilder b;
  b.AddLine("A", GaussLine(600, 5, {{200, 4, 0.2 * p1}, {400, 4, 0.1 * p2}}, 0.01));
  Set(b.AddMethodPeak("P1", 200, 20), TVXPRObj::Amount, float(standard ? p1 : 0));
  Set(b.AddMethodPeak("P2", 400, 20), TVXPRObj::Amount, float(standard ? p2 : 0));
  Set(b.Sample(), TVXAObj::CalibrationStandard, standard);
  return b.Save(file);
}

}  // namespace elx::test
