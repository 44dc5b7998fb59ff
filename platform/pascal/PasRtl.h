#pragma once
// Run-time library: host functions, the string lists, number and text conversions.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/pascal/PasCore.h"

namespace elx::pas::impl {

// A host function as registered: its parsed declaration and its body.
struct THostDecl {
  std::string Name;
  std::string Unit;  // upper case; "SYSTEM" for the always visible ones
  std::vector<TRoutine::TParam> Params;
  TType* Result = nullptr;  // null: a procedure
  THostFunction Fn;
};

// The TIfStringList objects of a run, owned here; scripts hold their ids.
class TStringLists {
 public:
  int64_t Create();
  // The list with that id, or null (nil or freed).
  std::vector<std::string>* Find(int64_t id);
  bool Free(int64_t id);
  size_t Count() const { return FLists.size(); }

 private:
  std::map<int64_t, std::unique_ptr<std::vector<std::string>>> FLists;
  int64_t FNext = 1;
};

std::string ListText(const std::vector<std::string>& list);
void SetListText(std::vector<std::string>& list, const std::string& text);
int ListIndexOf(const std::vector<std::string>& list, const std::string& s);
void SortList(std::vector<std::string>& list);

// Number texts.
std::string FloatToText(double v);
// Format: "%d %s %f %g %x %e %%" with width, precision and '-'. Fails with ok=false and a
// message in `out`.
struct TFormatArg {
  bool IsFloat = false, IsStr = false;
  int64_t I = 0;
  double F = 0;
  std::string S;
};
bool FormatText(const std::string& fmt, const std::vector<TFormatArg>& args, std::string& out);
bool TextToInt(const std::string& s, int64_t& v);
bool TextToFloat(const std::string& s, double& v);
// Round half to even.
double RoundHalfEven(double v);

}  // namespace elx::pas::impl
