/*
 * Checks points one by one for non-finite values and for time going back. The running state sits
 * in a TPointCheck, which can be passed from one part of a line to the next. Only the first fault
 * is described in detail, and PointCheckText turns it into the operator's message.
 */
#include "chromatogram/PointCheck.h"

#include <cmath>
#include <cstdio>

#include "chromatogram/ChromPoint.h"

namespace elx {

namespace {

std::string Seconds(float t) {
  char buf[48];
  // Up to six significant digits are printed, so 12.5 becomes "12.5 s".
  std::snprintf(buf, sizeof buf, "%.6g s", double(t));
  return buf;
}

}  // namespace

TPointFault PointFault(const TChromPoint& p, std::optional<float> previousTime) {
  // Time is tested before signal, and NaN before infinity. A point with a NaN time and an infinite
  // signal reports TimeNotANumber. Only a point with finite values reaches the time-order test.
  if (std::isnan(p.X)) return TPointFault::TimeNotANumber;
  if (std::isinf(p.X)) return TPointFault::TimeInfinite;
  if (std::isnan(p.Y)) return TPointFault::SignalNotANumber;
  if (std::isinf(p.Y)) return TPointFault::SignalInfinite;
  // The strict < lets equal times pass.
  if (previousTime && p.X < *previousTime) return TPointFault::TimeGoesBack;
  return TPointFault::None;
}

TPointCheck CheckPoints(std::span<const TChromPoint> points, const TPointCheck& before) {
  TPointCheck check = before;
  for (size_t i = 0; i < points.size(); ++i) {
    const TPointFault fault = PointFault(points[i], check.LastTime);
    if (fault == TPointFault::None) {
      // Only a good point moves LastTime, so later points are compared with the last good one.
      check.LastTime = points[i].X;
      continue;
    }
    // FaultCount carries over from earlier parts, so the details are recorded once, at the first
    // fault in the whole line.
    if (check.FaultCount++ == 0) {
      check.FirstFault = fault;
      // The index counts from the start of the line: with 100 earlier points and i = 3, it is 103.
      check.FirstIndex = before.Count + i;
      check.FirstPoint = points[i];
      // TimeGoesBack needs a last time, so the 0 appears only with the other faults.
      check.TimeBefore = check.LastTime.value_or(0);
    }
  }
  // Every point counts, good or faulty.
  check.Count += points.size();
  return check;
}

std::string PointFaultText(TPointFault fault) {
  switch (fault) {
    case TPointFault::None: return "no fault";
    case TPointFault::TimeNotANumber: return "time is not a number";
    case TPointFault::TimeInfinite: return "time is infinite";
    case TPointFault::SignalNotANumber: return "signal is not a number";
    case TPointFault::SignalInfinite: return "signal is infinite";
    case TPointFault::TimeGoesBack: return "time goes back";
  }
  // Reached only for a value outside the enumerators.
  return "no fault";
}

std::string PointCheckText(const TPointCheck& check) {
  if (check.Clean()) return {};
  std::string text = "point " + std::to_string(check.FirstIndex) + ": " + PointFaultText(check.FirstFault);
  if (check.FirstFault == TPointFault::TimeGoesBack)
    text += " (" + Seconds(check.FirstPoint.X) + " after " + Seconds(check.TimeBefore) + ")";
  // The count includes the first fault: three faulty points give "(3 faulty points)".
  if (check.FaultCount > 1) text += " (" + std::to_string(check.FaultCount) + " faulty points)";
  return text;
}

}  // namespace elx
