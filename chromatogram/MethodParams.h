#pragma once
// The method record as the evaluation sees it: read once into plain values.
#include <vector>

#include "chromatogram/EvalParams.h"
#include "records/Chromatogram.h"

namespace elx {

// The evaluation parameters of a method, with the defaults of autodetection applied (a
// MinPeakWidth of 0 counts as 12 s, a MinPeakHeight of 0 as 0.01, a NoiseFactor of 0 or below
// as 10). Nothing is written.
TEvalParams ReadEvalParams(const TVXObj& method);
// Writes the defaults of autodetection into the method, as autodetection does before it runs.
void ApplyEvalDefaults(TVXObj& method);

// The peaks of a method's peak table, with the records they were read from.
struct TMethodPeaks {
  std::vector<TMethodPeakSpec> Specs;
  std::vector<TVXObj*> Records;  // parallel to Specs
};
TMethodPeaks ReadMethodPeaks(TVXObj& table);

// The ranges of a method's baseline list.
std::vector<TExcludedRange> ReadExcludedRanges(const TVXObj& baseline);

}  // namespace elx
