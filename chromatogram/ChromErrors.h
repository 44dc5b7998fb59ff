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

// Quantitation errors: "Data Error: " + text + " " + detail; the code is kept too.
class ESpectrum : public std::runtime_error {
 public:
  ESpectrum(int code, const std::string& detail);
  int Code() const { return FCode; }
  static std::string CodeText(int code);

 private:
  int FCode;
};

}  // namespace elx
