#pragma once
// Failures of chromatogram documents and their processing.
#include <stdexcept>
#include <string>

#include "chromatogram/PointCheck.h"

namespace elx {

class EAcqData : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EOnlyVXFSupported : public EAcqData {
 public:
  using EAcqData::EAcqData;
};
class EInvalidFileExt : public EAcqData {
 public:
  using EAcqData::EAcqData;
};
class ETemplateNotFound : public EAcqData {
 public:
  using EAcqData::EAcqData;
};

// A data line whose points cannot be evaluated: a time or signal that is not a finite number,
// or a time that goes back. The text names the file, the line and the first faulty point
// (DataPointsText).
class EDataPoints : public EAcqData {
 public:
  using EAcqData::EAcqData;
};

// "FILE: line "NAME": point 12: signal is not a number (3 faulty points); the line is not
// evaluated". The same words when the file is opened (logged) and when the line's evaluation
// refuses (raised), so that they are shown once.
std::string DataPointsText(const std::string& fileName, const std::string& lineName, const TPointCheck& check);

// Failures of an acquisition run.
class EAcqInfo : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EAcqAlreadyOpened : public EAcqInfo {
 public:
  using EAcqInfo::EAcqInfo;
};
class EInvalidDeviceMode : public EAcqInfo {
 public:
  using EAcqInfo::EAcqInfo;
};

// Codes of the quantitation errors.
enum class TSpectrumError : int {
  PeakResponseZero = 1,
  PeakAmountZero = 2,
  PeakAreaZero = 3,
  NoInternalStandard = 4,
  CalibrationFileNotSpecified = 5,
  CalibrationFileNotFound = 7,
};

// Quantitation errors: "Data Error: " + text + " " + detail; the code is kept too.
class ESpectrum : public std::runtime_error {
 public:
  ESpectrum(TSpectrumError code, const std::string& detail);
  int Code() const { return FCode; }
  static std::string CodeText(int code);

 private:
  int FCode;
};

}  // namespace elx
