/*
 * Each enumeration comes in three parts: the one-byte enum class, an array of its value names in
 * declaration order, and a TVXEnumType that pairs the type's name with that array. No enumerator
 * sets an explicit value, so each one's number equals the position of its name in the array.
 * Adding, removing or reordering a value therefore means changing the enum and its array together.
 * Field descriptors in the record headers reach these objects through their EnumType member. Most
 * of those descriptors also give a StripPrefix equal to the names' lowercase prefix.
 */
#pragma once
// One-byte enumerations of the record types, with their value names as stored.
#include <cstdint>
#include <string_view>

#include "core/VXRecDesc.h"

namespace elx {

// skPacket is 0 and skPoll is 1, matching positions 0 and 1 of kSamplingKindNames.
enum class TSamplingKind : uint8_t { skPacket, skPoll };
inline constexpr std::string_view kSamplingKindNames[] = {"skPacket", "skPoll"};
// Field descriptors point at this object, not at the bare array. Both are inline constexpr, so
// every file that includes the header shares one definition.
inline constexpr TVXEnumType SamplingKindEnum{"TSamplingKind", kSamplingKindNames};

// Seven values, from tvAmount (0) to tvHeight (6); the sequence record's ResultTableValue field
// uses this type with StripPrefix tv.
enum class TResultTableValue : uint8_t { tvAmount, tvArea, tvRatio, tvResponse, tvX, tvWidth, tvHeight };
inline constexpr std::string_view kResultTableValueNames[] = {"tvAmount", "tvArea", "tvRatio", "tvResponse", "tvX", "tvWidth", "tvHeight"};
inline constexpr TVXEnumType ResultTableValueEnum{"TResultTableValue", kResultTableValueNames};

enum class TFilterType : uint8_t { ftNone, ftAvg, ftFilter1 };
inline constexpr std::string_view kFilterTypeNames[] = {"ftNone", "ftAvg", "ftFilter1"};
inline constexpr TVXEnumType FilterTypeEnum{"TFilterType", kFilterTypeNames};

enum class TFlowRateUnit : uint8_t { fuML_MIN, fuUL_MIN };
inline constexpr std::string_view kFlowRateUnitNames[] = {"fuML_MIN", "fuUL_MIN"};
inline constexpr TVXEnumType FlowRateUnitEnum{"TFlowRateUnit", kFlowRateUnitNames};

enum class TTemperatureUnit : uint8_t { tuCelsius, tuFahrenheit, tuKelvin };
inline constexpr std::string_view kTemperatureUnitNames[] = {"tuCelsius", "tuFahrenheit", "tuKelvin"};
inline constexpr TVXEnumType TemperatureUnitEnum{"TTemperatureUnit", kTemperatureUnitNames};

// Shares the prefix sk with TSamplingKind; enum class scoping keeps skAAA and skPacket apart in
// code, and a StripPrefix of sk fits the names of both.
enum class TSequenceKind : uint8_t { skAAA, skStandalone };
inline constexpr std::string_view kSequenceKindNames[] = {"skAAA", "skStandalone"};
inline constexpr TVXEnumType SequenceKindEnum{"TSequenceKind", kSequenceKindNames};

// dmUnspecified is the last value, 3, so value 0 is dmVexnet, not the unspecified mode.
enum class TDeviceMode : uint8_t { dmVexnet, dmPasive, dmExtDev, dmUnspecified };
inline constexpr std::string_view kDeviceModeNames[] = {"dmVexnet", "dmPasive", "dmExtDev", "dmUnspecified"};
inline constexpr TVXEnumType DeviceModeEnum{"TDeviceMode", kDeviceModeNames};

// dtUnknown is 0, so a zeroed value reads as an unknown device type.
enum class TDeviceType : uint8_t { dtUnknown, dtDetector, dtAutoSampler, dtPump, dtFractionCollector, dtPeakSelector, dtThermostat };
inline constexpr std::string_view kDeviceTypeNames[] = {"dtUnknown", "dtDetector", "dtAutoSampler", "dtPump", "dtFractionCollector", "dtPeakSelector", "dtThermostat"};
inline constexpr TVXEnumType DeviceTypeEnum{"TDeviceType", kDeviceTypeNames};

// dsUnknown is 0, so a zeroed value reads as unknown rather than as any detected state.
enum class TModuleDetectState : uint8_t { dsUnknown, dsDetecting, dsNotPresent, dsPresent, dsSuspended };
inline constexpr std::string_view kModuleDetectStateNames[] = {"dsUnknown", "dsDetecting", "dsNotPresent", "dsPresent", "dsSuspended"};
inline constexpr TVXEnumType ModuleDetectStateEnum{"TModuleDetectState", kModuleDetectStateNames};

// ptUnknown is the last value, 5, so value 0 is ptCommand, not unknown.
enum class TModulePropTypeID : uint8_t { ptCommand, ptWord, ptInt32, ptSingle, ptInt16, ptUnknown };
inline constexpr std::string_view kModulePropTypeIDNames[] = {"ptCommand", "ptWord", "ptInt32", "ptSingle", "ptInt16", "ptUnknown"};
inline constexpr TVXEnumType ModulePropTypeIDEnum{"TModulePropTypeID", kModulePropTypeIDNames};

enum class TTextType : uint8_t { ttLanguage, ttOther };
inline constexpr std::string_view kTextTypeNames[] = {"ttLanguage", "ttOther"};
inline constexpr TVXEnumType TextTypeEnum{"TTextType", kTextTypeNames};

// Used by the sequence's ActionOnSignal_ field, which sets no StripPrefix.
enum class TActionOnSignal : uint8_t { asStop, asRunAgain, asIgnore };
inline constexpr std::string_view kActionOnSignalNames[] = {"asStop", "asRunAgain", "asIgnore"};
inline constexpr TVXEnumType ActionOnSignalEnum{"TActionOnSignal", kActionOnSignalNames};

enum class TSequenceStatus : uint8_t { ssWaiting, ssRunning, ssIdle, ssBreak };
inline constexpr std::string_view kSequenceStatusNames[] = {"ssWaiting", "ssRunning", "ssIdle", "ssBreak"};
inline constexpr TVXEnumType SequenceStatusEnum{"TSequenceStatus", kSequenceStatusNames};

// Six values, 0 to 5; kSampleStateColors in Sequences.h lists six colour pairs in this order, so
// the two change together.
enum class TSampleState : uint8_t { sasWaiting, sasInLoop, sasRunning, sasCompleting, sasDone, sasError };
inline constexpr std::string_view kSampleStateNames[] = {"sasWaiting", "sasInLoop", "sasRunning", "sasCompleting", "sasDone", "sasError"};
inline constexpr TVXEnumType SampleStateEnum{"TSampleState", kSampleStateNames};

enum class TSeqCommand : uint8_t { scNone, scStartEquil, scAcqStart, scAcqStop };
inline constexpr std::string_view kSeqCommandNames[] = {"scNone", "scStartEquil", "scAcqStart", "scAcqStop"};
inline constexpr TVXEnumType SeqCommandEnum{"TSeqCommand", kSeqCommandNames};

// Six values, plsNone (0) to plsSkipped (5); the State fields of the program line records use
// six-pair colour lists in this order, so a new state needs a pair in each list.
enum class TPrgLineState : uint8_t { plsNone, plsWaiting, plsRunning, plsDone, plsFailed, plsSkipped };
inline constexpr std::string_view kPrgLineStateNames[] = {"plsNone", "plsWaiting", "plsRunning", "plsDone", "plsFailed", "plsSkipped"};
inline constexpr TVXEnumType PrgLineStateEnum{"TPrgLineState", kPrgLineStateNames};

// The ordinal feeds the event line's sort key, -100000 + value, so peNone gets -100000 and peNamed
// -99994; reordering these values reorders event lines.
enum class TPrgEvent : uint8_t { peNone, peBeforeStart, peAfterStop, peTimer, peCondition, peError, peNamed };
inline constexpr std::string_view kPrgEventNames[] = {"peNone", "peBeforeStart", "peAfterStop", "peTimer", "peCondition", "peError", "peNamed"};
inline constexpr TVXEnumType PrgEventEnum{"TPrgEvent", kPrgEventNames};

enum class TVXPrgExpResType : uint8_t { rtBool, rtInteger, rtFloat, rtString };
inline constexpr std::string_view kVXPrgExpResTypeNames[] = {"rtBool", "rtInteger", "rtFloat", "rtString"};
inline constexpr TVXEnumType VXPrgExpResTypeEnum{"TVXPrgExpResType", kVXPrgExpResTypeNames};

enum class TVXCmpOper : uint8_t { coNone, coLT, coLET, coET, coGET, coGT, coNE };
inline constexpr std::string_view kVXCmpOperNames[] = {"coNone", "coLT", "coLET", "coET", "coGET", "coGT", "coNE"};
inline constexpr TVXEnumType VXCmpOperEnum{"TVXCmpOper", kVXCmpOperNames};

enum class TVXMathOper : uint8_t { moNone, moNOT, moAND, moOR, moMinus, moPlus, moMultiply, moDivide };
inline constexpr std::string_view kVXMathOperNames[] = {"moNone", "moNOT", "moAND", "moOR", "moMinus", "moPlus", "moMultiply", "moDivide"};
inline constexpr TVXEnumType VXMathOperEnum{"TVXMathOper", kVXMathOperNames};

enum class TVXPrgExpSrcType : uint8_t { stPrgExps, stDeviceProp, stConstant };
inline constexpr std::string_view kVXPrgExpSrcTypeNames[] = {"stPrgExps", "stDeviceProp", "stConstant"};
inline constexpr TVXEnumType VXPrgExpSrcTypeEnum{"TVXPrgExpSrcType", kVXPrgExpSrcTypeNames};

// Twelve values, aasDisconnected (0) to aasRunning (11), well inside the uint8_t base.
enum class TAAAState : uint8_t { aasDisconnected, aasAborted, aasFinished, aasStandby, aasOff, aasStarting, aasStopping, aasFinishing, aasAborting, aasReady, aasStopRunning, aasRunning };
inline constexpr std::string_view kAAAStateNames[] = {"aasDisconnected", "aasAborted", "aasFinished", "aasStandby", "aasOff", "aasStarting", "aasStopping", "aasFinishing", "aasAborting", "aasReady", "aasStopRunning", "aasRunning"};
inline constexpr TVXEnumType AAAStateEnum{"TAAAState", kAAAStateNames};

// bnNoChange takes 0, so bn1 to bn6 have the values 1 to 6 and each value equals its buffer
// number.
enum class TAABufferNr : uint8_t { bnNoChange, bn1, bn2, bn3, bn4, bn5, bn6 };
inline constexpr std::string_view kAABufferNrNames[] = {"bnNoChange", "bn1", "bn2", "bn3", "bn4", "bn5", "bn6"};
inline constexpr TVXEnumType AABufferNrEnum{"TAABufferNr", kAABufferNrNames};

enum class TAACommand : uint8_t { acNone, acInject, acZero, acH2O, acNHD, acAcqStop, acStartEquil, acLoad };
inline constexpr std::string_view kAACommandNames[] = {"acNone", "acInject", "acZero", "acH2O", "acNHD", "acAcqStop", "acStartEquil", "acLoad"};
inline constexpr TVXEnumType AACommandEnum{"TAACommand", kAACommandNames};

enum class TCalibType : uint8_t { ctAverage, ctMultilevel };
inline constexpr std::string_view kCalibTypeNames[] = {"ctAverage", "ctMultilevel"};
inline constexpr TVXEnumType CalibTypeEnum{"TCalibType", kCalibTypeNames};

enum class TPeakFindKind : uint8_t { pfkOR, pfkAND };
inline constexpr std::string_view kPeakFindKindNames[] = {"pfkOR", "pfkAND"};
inline constexpr TVXEnumType PeakFindKindEnum{"TPeakFindKind", kPeakFindKindNames};

enum class TResponseBase : uint8_t { rbArea, rbHeight };
inline constexpr std::string_view kResponseBaseNames[] = {"rbArea", "rbHeight"};
inline constexpr TVXEnumType ResponseBaseEnum{"TResponseBase", kResponseBaseNames};

// Five values, cfNone (0) to cfCubic (4).
enum class TCurveFitType : uint8_t { cfNone, cfPointToPoint, cfLinear, cfQuadratic, cfCubic };
inline constexpr std::string_view kCurveFitTypeNames[] = {"cfNone", "cfPointToPoint", "cfLinear", "cfQuadratic", "cfCubic"};
inline constexpr TVXEnumType CurveFitTypeEnum{"TCurveFitType", kCurveFitTypeNames};

enum class TOriginUse : uint8_t { ouIgnore, ouComputeWith, ouCurvePassThrough };
inline constexpr std::string_view kOriginUseNames[] = {"ouIgnore", "ouComputeWith", "ouCurvePassThrough"};
inline constexpr TVXEnumType OriginUseEnum{"TOriginUse", kOriginUseNames};

// Used by the VXE record's FileFormatKind field with StripPrefix fk; fkBinary is 0.
enum class TFileFormatKind : uint8_t { fkBinary, fkText, fkDOSDovra };
inline constexpr std::string_view kFileFormatKindNames[] = {"fkBinary", "fkText", "fkDOSDovra"};
inline constexpr TVXEnumType FileFormatKindEnum{"TFileFormatKind", kFileFormatKindNames};

// Lists the same nine kinds in the same order as TYValueType, so matching kinds share a number:
// xtInt16 and ytInt16 are both 5.
enum class TXValueType : uint8_t { xtNone, xtByte, xtWord, xtDWord, xtInt8, xtInt16, xtInt32, xtSingle, xtMSFloat4 };
inline constexpr std::string_view kXValueTypeNames[] = {"xtNone", "xtByte", "xtWord", "xtDWord", "xtInt8", "xtInt16", "xtInt32", "xtSingle", "xtMSFloat4"};
inline constexpr TVXEnumType XValueTypeEnum{"TXValueType", kXValueTypeNames};

enum class TYValueType : uint8_t { ytNone, ytByte, ytWord, ytDWord, ytInt8, ytInt16, ytInt32, ytSingle, ytMSFloat4 };
inline constexpr std::string_view kYValueTypeNames[] = {"ytNone", "ytByte", "ytWord", "ytDWord", "ytInt8", "ytInt16", "ytInt32", "ytSingle", "ytMSFloat4"};
inline constexpr TVXEnumType YValueTypeEnum{"TYValueType", kYValueTypeNames};

}  // namespace elx
