#pragma once
// What the evaluation of a chromatogram needs to know of its method, as plain values: read once
// from the method record (with the defaults of autodetection applied) and handed to the numeric
// functions, which never see a record.
#include <string>

namespace elx {

struct TEvalParams {
  double BaseMinInterval = 0;  // s: shortest stretch of quiet signal that counts as baseline
  double BaseMaxDiff = 0;      // largest standard deviation of baseline signal (0 counts as 1e-5)
  double MinPeakWidth = 12;    // s
  double MinPeakHeight = 0.01;
  // Derive the smallest peak height from each line's noise (NoiseFactor times it) instead of
  // taking MinPeakHeight.
  bool AutoPeakHeight = false;
  double NoiseFactor = 10;
  bool NoUnknownPeaks = false;  // keep only peaks the method's peak table knows
  std::string DefDataName;      // the line an empty line name stands for

  // An empty name stands for the default line, "*" as the wanted name matches every line.
  bool LineMatches(const std::string& wanted, const std::string& actual) const {
    const std::string& w = wanted.empty() ? DefDataName : wanted;
    const std::string& a = actual.empty() ? DefDataName : actual;
    return w == "*" || w == a;
  }
  // Half the window in which a method peak names a found one (a window of 0 counts as the
  // smallest peak width).
  double HalfWindow(double window) const { return (window == 0 ? MinPeakWidth : window) / 2; }
};

// A peak of the method's peak table.
struct TMethodPeakSpec {
  double X = 0;       // expected time, s
  double Window = 0;  // s
  std::string DataName;
};

// A time range of the method's baseline list: autodetection leaves it out.
struct TExcludedRange {
  float X1 = 0, X2 = 0;
};

}  // namespace elx
