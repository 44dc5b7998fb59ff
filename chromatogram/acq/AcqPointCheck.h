#pragma once
// The check of every acquired point where it enters its data line: a signal that is no number
// or infinite, or a time that is no number or lies before the line's last point, is skipped.
// Skipped points go to the log per line and fault: the first at once, the later ones as a
// count, at most one line a minute, and the rest when the run ends.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elx {

enum class TAcqPointFault {
  None,
  Value,      // the signal (after multiplier and zero offset) is NaN or infinite
  Time,       // the time is NaN or infinite
  Backwards,  // the time lies before the line's last point
};

// What is wrong with the point (x s, y) for a line whose last point lies at lastX (none: the
// line has no point yet).
TAcqPointFault CheckAcqPoint(float x, float y, std::optional<float> lastX);

class TSkippedPoints {
 public:
  static constexpr int64_t kReportEveryMs = 60'000;
  using TLog = std::function<void(std::string_view)>;

  // A new run: nothing skipped, nothing reported.
  void Clear() { FGroups.clear(); }
  // The point that would have been point `index` of line `line`.
  void Skip(int line, const std::string& lineName, TAcqPointFault fault, int32_t index, float x, float y,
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
    TAcqPointFault Fault;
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
