/*
 * Turns a method record into plain values for the evaluation. ReadEvalParams reads the detection
 * settings and substitutes defaults for unset values without writing anything. ApplyEvalDefaults
 * writes the width and height defaults into the record. ReadMethodPeaks and ReadExcludedRanges
 * pick the peak and segment children out of a table.
 */
#include "chromatogram/MethodParams.h"

#include "chromatogram/PeakFigures.h"
#include "chromatogram/PeakRecords.h"

namespace elx {

using namespace chrom;

namespace {
// The defaults are stored in the record's single precision, and read back from it.
constexpr float kDefaultMinPeakWidth = 12.0f;
constexpr float kDefaultMinPeakHeight = 0.01f;
constexpr float kDefaultNoiseFactor = float(TNoiseThresholdParams::kDefaultFactor);
}  // namespace

TEvalParams ReadEvalParams(const TVXObj& method) {
  TEvalParams p;
  p.BaseMinInterval = F(method, TVXMObj::BaseMinInterval);
  p.BaseMaxDiff = F(method, TVXMObj::BaseMaxDiff);
  const float width = F(method, TVXMObj::MinPeakWidth), height = F(method, TVXMObj::MinPeakHeight);
  // Only a stored 0 counts as unset. A width of 0 reads as 12 and a width of 5 stays 5; a negative
  // value is kept as stored.
  p.MinPeakWidth = width == 0 ? kDefaultMinPeakWidth : width;
  p.MinPeakHeight = height == 0 ? kDefaultMinPeakHeight : height;
  p.NoUnknownPeaks = Get(method, TVXMObj::NoUnknownPeaks);
  p.AutoPeakHeight = Get(method, TVXMObj::AutoPeakHeight);
  const float factor = F(method, TVXMObj::NoiseFactor);
  // Unlike width and height, any factor of 0 or below falls back to the default.
  p.NoiseFactor = factor > 0 ? factor : kDefaultNoiseFactor;
  p.DefDataName = Get(method, TVXMObj::DefDataName);
  return p;
}

void ApplyEvalDefaults(TVXObj& method) {
  // Only zero fields are overwritten, so ReadEvalParams gives the same values before and after.
  // NoiseFactor is never written; its default applies only when it is read.
  if (F(method, TVXMObj::MinPeakWidth) == 0) Set(method, TVXMObj::MinPeakWidth, kDefaultMinPeakWidth);
  if (F(method, TVXMObj::MinPeakHeight) == 0) Set(method, TVXMObj::MinPeakHeight, kDefaultMinPeakHeight);
}

TMethodPeaks ReadMethodPeaks(TVXObj& table) {
  TMethodPeaks out;
  for (int i = 0; i < table.Count(); ++i) {
    TVXObj* r = table.Child(i);
    // Children that are not peak records are skipped.
    if (!IsPeak(r)) continue;
    out.Specs.push_back({F(*r, TVXPRObj::X), F(*r, TVXPRObj::Window), Get(*r, TVXPRObj::DataName)});
    // Specs and Records are pushed together, so index i in each refers to the same record.
    out.Records.push_back(r);
  }
  return out;
}

std::vector<TExcludedRange> ReadExcludedRanges(const TVXObj& baseline) {
  std::vector<TExcludedRange> out;
  for (int i = 0; i < baseline.Count(); ++i) {
    const TVXObj* e = baseline.Child(i);
    if (IsSegment(e)) out.push_back({F(*e, TVXBRObj::X1), F(*e, TVXBRObj::X2)});
  }
  return out;
}

}  // namespace elx
