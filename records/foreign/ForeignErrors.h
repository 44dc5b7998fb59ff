#pragma once
// Failures of reading and writing foreign data files.
#include <string>

#include "core/EVXObj.h"

namespace elx {

// A conversion failure ("VXConvertFrom E.YValueType", a damaged foreign file, ...): one line
// for the operator.
class EForeignFormat : public EVXObj {
 public:
  explicit EForeignFormat(const std::string& message) : EVXObj(message) {}
};

}  // namespace elx
