#pragma once
// Checking chromatogram points where they enter the program (a file loaded, a foreign file
// imported, points acquired): a point whose time or signal is not a finite number, or whose
// time lies before that of the point before it, would turn every area, height and baseline
// computed over it into nonsense. Plain functions over spans; no document, no record.
//
//   const TPointCheck check = CheckPoints(points);           // a whole line
//   if (!check.Clean()) refuse(PointCheckText(check));        // "point 12: signal is not a number ..."
//
//   check = CheckPoints(nextPart, check);                     // a line part by part
//
//   std::optional<float> lastTime;                            // point by point, as they come
//   if (PointFault(p, lastTime) == TPointFault::None) { append(p); lastTime = p.X; }
#include <cstddef>
#include <optional>
#include <span>
#include <string>

#include "chromatogram/ChromPoint.h"

namespace elx {

// What is wrong with one point; the first that applies, in this order.
enum class TPointFault {
  None,
  TimeNotANumber,
  TimeInfinite,
  SignalNotANumber,
  SignalInfinite,
  TimeGoesBack,  // its time is less than that of the last good point before it
};

// The fault of one point after a point of time `previousTime` (none: the first point). Equal
// times are no fault: a detector may deliver two values within one time step.
TPointFault PointFault(const TChromPoint& p, std::optional<float> previousTime);

// The check of the points of a line, or of its first part.
struct TPointCheck {
  size_t Count = 0;                        // points checked
  size_t FaultCount = 0;                   // points with a fault
  TPointFault FirstFault = TPointFault::None;
  size_t FirstIndex = 0;                   // index of the first faulty point (valid when faults)
  TChromPoint FirstPoint{};                // that point as found
  float TimeBefore = 0;                    // the time it goes back from (TimeGoesBack only)
  std::optional<float> LastTime;           // time of the last good point
  bool Clean() const { return FaultCount == 0; }
};

// Checks every point, continuing the check `before` of the points that come before them in
// the line (their count gives the indexes, their last good time the time to go on from), so a
// line can be checked part by part as it is read or acquired. Times go back from the last good
// point: a faulty point does not move it.
TPointCheck CheckPoints(std::span<const TChromPoint> points, const TPointCheck& before = {});

// The operator's words for a fault ("signal is not a number").
std::string PointFaultText(TPointFault fault);
// "point 12: signal is not a number" (with the times for a time going back), and, when there
// are more, "(3 faulty points)"; empty for a clean check.
std::string PointCheckText(const TPointCheck& check);

}  // namespace elx
