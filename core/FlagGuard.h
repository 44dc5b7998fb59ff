#pragma once
// A flag set for the lifetime of a scope: the mark of a re-entrancy guard ("inside the tick",
// "loading the controls") that every way out of the scope, exceptions included, puts back to
// what it was.

namespace elx {

class TFlagGuard {
 public:
  explicit TFlagGuard(bool& flag) : FFlag(flag), FSaved(flag) { flag = true; }
  ~TFlagGuard() { FFlag = FSaved; }
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

 private:
  bool& FFlag;
  bool FSaved;
};

}  // namespace elx
