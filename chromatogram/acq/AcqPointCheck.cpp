#include "chromatogram/acq/AcqPointCheck.h"

#include <cmath>

#include "core/NumText.h"

namespace elx {

TAcqPointFault CheckAcqPoint(float x, float y, std::optional<float> lastX) {
  if (!std::isfinite(y)) return TAcqPointFault::Value;
  if (!std::isfinite(x)) return TAcqPointFault::Time;
  if (lastX && x < *lastX) return TAcqPointFault::Backwards;
  return TAcqPointFault::None;
}

void TSkippedPoints::Skip(int line, const std::string& lineName, TAcqPointFault fault, int32_t index, float x,
                          float y, float lastX) {
  TGroup* g = nullptr;
  for (TGroup& e : FGroups)
    if (e.Line == line && e.Fault == fault) g = &e;
  if (!g) g = &FGroups.emplace_back(TGroup{.Line = line, .Fault = fault, .Name = lineName});
  if (g->Pending++ == 0) {
    g->Index = index;
    g->X = x;
    g->Y = y;
    g->LastX = lastX;
  }
  ++g->Total;
}

void TSkippedPoints::Report(std::string_view run, int64_t now, bool all, const TLog& log) {
  for (TGroup& g : FGroups) {
    if (g.Pending == 0) continue;
    if (!all && g.Reported && now - *g.Reported < kReportEveryMs) continue;
    std::string line = "ERR: " + std::string(run) + ": line " + std::to_string(g.Line);
    if (!g.Name.empty()) line += " \"" + g.Name + "\"";
    line += ": ";
    const std::string point =
        "point " + std::to_string(g.Index) + " (X " + FloatToStr(g.X) + " s, Y " + FloatToStr(g.Y) + ")";
    if (g.Pending == 1)
      line += point + " skipped: ";
    else
      line += std::to_string(g.Pending) + " points skipped, the first " + point + ": ";
    switch (g.Fault) {
      case TAcqPointFault::Value:
        line += "value not finite";
        break;
      case TAcqPointFault::Time:
        line += "time not finite";
        break;
      case TAcqPointFault::Backwards:
      case TAcqPointFault::None:
        line += "time before the line's last point at " + FloatToStr(g.LastX) + " s";
        break;
    }
    if (log) log(line);
    g.Pending = 0;
    g.Reported = now;
  }
}

int64_t TSkippedPoints::Total() const {
  int64_t n = 0;
  for (const TGroup& g : FGroups) n += g.Total;
  return n;
}

}  // namespace elx
