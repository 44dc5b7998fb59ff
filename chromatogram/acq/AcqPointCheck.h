#pragma once
// The log of acquired points skipped where they enter their data line (the check is the one of
// every point that enters the program, chromatogram/PointCheck.h). Skipped points go to the log per line and fault: the first at once, the later ones as a
// count, at most one line a minute, and the rest when the run ends.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chromatogram/PointCheck.h"

namespace elx {

class TSkippedPoints {
 public:
  static constexpr int64_t kReportEveryMs = 60'000;
  using TLog = std::function<void(std::string_view)>;

  // A new run: nothing skipped, nothing reported.
  void Clear() { FGroups.clear(); }
  // The point that would have been point `index` of line `line`.
  void Skip(int line, const std::string& lineName, TPointFault fault, int32_t index, float x, float y,
            float lastX);
  // Log lines for the points skipped since the last report: for a line and fault not reported
  // yet in this run, or last reported a minute before `now` (ms), or any when `all`.
  // `run` names the acquisition ("Acquisition " and the channel).
  void Report(std::string_view run, int64_t now, bool all, const TLog& log);
  // Points skipped in this run.
  int64_t Total() const;

 private:
  struct TGroup {
    int Line;
    TPointFault Fault;
    std::string Name;
    int64_t Pending = 0;  // skipped since the last report
    int64_t Total = 0;
    int32_t Index = 0;  // the first point pending
    float X = 0, Y = 0, LastX = 0;
    std::optional<int64_t> Reported;  // tick of the last report
  };
  std::vector<TGroup> FGroups;
};

}  // namespace elx
