#pragma once
// The curve settings of a calibration peak record in the fitter's own terms. The fitter knows
// no records; its enumerations keep the numbers of the record enumerations, checked here.
#include <iterator>

#include "chromatogram/Fitter.h"
#include "records/Enums.h"

namespace elx {

static_assert(uint8_t(TFitCurve::fcNone) == uint8_t(TCurveFitType::cfNone));
static_assert(uint8_t(TFitCurve::fcPointToPoint) == uint8_t(TCurveFitType::cfPointToPoint));
static_assert(uint8_t(TFitCurve::fcLinear) == uint8_t(TCurveFitType::cfLinear));
static_assert(uint8_t(TFitCurve::fcQuadratic) == uint8_t(TCurveFitType::cfQuadratic));
static_assert(uint8_t(TFitCurve::fcCubic) == uint8_t(TCurveFitType::cfCubic));
static_assert(std::size(kCurveFitTypeNames) == 5, "a new curve type needs its fitter curve");

static_assert(uint8_t(TFitOrigin::foIgnore) == uint8_t(TOriginUse::ouIgnore));
static_assert(uint8_t(TFitOrigin::foComputeWith) == uint8_t(TOriginUse::ouComputeWith));
static_assert(uint8_t(TFitOrigin::foCurvePassThrough) == uint8_t(TOriginUse::ouCurvePassThrough));
static_assert(std::size(kOriginUseNames) == 3, "a new origin use needs its fitter counterpart");

// An unnamed value read from a file keeps its number.
constexpr TFitCurve ToFitCurve(TCurveFitType t) { return TFitCurve(uint8_t(t)); }
constexpr TFitOrigin ToFitOrigin(TOriginUse o) { return TFitOrigin(uint8_t(o)); }

}  // namespace elx
