#pragma once
// Small helpers shared by the evaluation code for the peak and baseline records.
#include "records/Chromatogram.h"

namespace elx::chrom {

inline float F(const TVXObj& r, TFieldRef<float> f) { return Get(r, f); }
inline bool IsPeak(const TVXObj* r) { return r && r->RecID() == VXPRID; }
inline bool IsSegment(const TVXObj* r) { return r && r->RecID() == VXBRID; }
// Factors and coefficients of 0 count as 1.
inline double OneIfZero(double v) { return v == 0 ? 1.0 : v; }

}  // namespace elx::chrom
