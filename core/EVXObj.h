#pragma once
#include <stdexcept>
#include <string>

#include "core/RecID.h"

namespace elx {

// Failure of the record framework: "TAG CODE detail".
class EVXObj : public std::runtime_error {
 public:
  EVXObj(TRecID tag, int code, const std::string& detail);
  // A message of its own, without tag and code (safe save, loader limits).
  explicit EVXObj(const std::string& message, int code = 0);
  int Code() const { return FCode; }

 private:
  int FCode;
};

// Failure raised by record users: "TVXObj(Basic)Usr CODE message".
class EVXObjUsr : public std::runtime_error {
 public:
  EVXObjUsr(int code, const std::string& message);
};

// A number or date text that cannot be read.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace elx
