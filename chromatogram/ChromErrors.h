#pragma once
// Failures of chromatogram documents and their processing.
#include <stdexcept>
#include <string>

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
