#pragma once
// What the driver handle's tests share: catching a driver failure with its class.
#include <functional>
#include <string>

#include "net/VXDriver.h"

namespace elx::test {

// A caught driver failure: its code, text and class ("OS", "Prg", or "" for the base class);
// code 0 when nothing was raised.
struct TDriverFailure {
  int Code = 0;
  std::string Text;
  std::string Class;
};

inline TDriverFailure CatchDriverFailure(const std::function<void()>& action) {
  try {
    action();
  } catch (const EVXOSException& e) {
    return {e.Code(), e.what(), "OS"};
  } catch (const EVXPrgException& e) {
    return {e.Code(), e.what(), "Prg"};
  } catch (const EVXException& e) {
    return {e.Code(), e.what(), ""};
  }
  return {};
}

}  // namespace elx::test
