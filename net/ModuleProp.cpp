/*
 * Backs one device property with typed values. It reads the property's binary type, size, scale
 * and decimals from a type descriptor, and keeps two raw buffers in host byte order: FPCBuf for
 * the value set in the PC and FModBuf for the value last received from the device. A record edit
 * runs VXObjValueSet, then TakeRecordValue, then SetPCValStr; SetPCValStr checks the text with
 * CheckedPCText, parses it into FPCBuf, and SetModified then asks the module for a write. A device
 * value runs ApplyDeviceBytes, then SetModValStr, then SetPCValStr with FFromDevice raised, so it
 * is never counted as a change to send. FChanging is raised around every write this object makes
 * to its own record, so that the record's notifications do not re-enter it.
 */
#include "net/ModuleProp.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/FlagGuard.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "core/VXObjFields.h"
#include "net/Modules.h"

namespace elx {

namespace {

using P = TVXDPObj;
using enum TModulePropTypeID;

// Types that get binary buffers and range checks; ptCommand and ptUnknown carry no value bytes.
bool Numeric(TModulePropTypeID t) { return t == ptWord || t == ptInt16 || t == ptInt32 || t == ptSingle; }

// Lets a decimal comma be read like a point, e.g. "1,5" becomes "1.5".
std::string Dots(std::string s) {
  for (char& c : s)
    if (c == ',') c = '.';
  return s;
}

// The number after a suffix mark; false when there is none.
bool SuffixNumber(std::string_view s, int& n) {
  // At most 9 digits, so n stays below 10^9 and cannot overflow int; an empty suffix or any
  // non-digit gives false.
  if (s.empty() || s.size() > 9) return false;
  n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  return true;
}

}  // namespace

TPropType ParseTypeDesc(const std::string& desc, int previousSize) {
  TPropType t;
  t.ValSize = previousSize;
  if (desc == "e") {
    t.TypeID = ptCommand;
    return t;
  }
  auto starts = [&](std::string_view p) { return desc.compare(0, p.size(), p) == 0; };
  if (starts("u2")) t = {ptWord, 2, true};
  else if (starts("f4")) t = {ptSingle, 4, true};
  else if (starts("s2")) t = {ptInt16, 2, true};
  else if (starts("s4")) t = {ptInt32, 4, true};
  else return t;  // unknown: size unchanged
  size_t slash = desc.find('/');
  // Requires a mark character after the slash; for "u2/." the substring after it is empty,
  // SuffixNumber fails and the scale stays 0.
  if (slash != std::string::npos && slash + 1 < desc.size()) {
    char mark = desc[slash + 1];
    int n = 0;
    if (SuffixNumber(std::string_view(desc).substr(slash + 2), n)) {
      if (mark == '.') {
        t.Decimals = n;
        // "/.0" gives Scale 0, which means the user value equals the PC value.
        t.Scale = n == 0 ? 0.0f : float(std::pow(10.0, n));
      } else if (mark == '*') {
        t.Scale = float(n);
        t.Decimals = 2;
      }
    }
  }
  return t;
}

bool PropTypeRange(TModulePropTypeID type, double& min, double& max) {
  switch (type) {
    case ptWord: min = 0; max = 65535; return true;
    case ptInt16: min = -32768; max = 32767; return true;
    case ptInt32: min = -2147483648.0; max = 2147483647.0; return true;
    case ptSingle: max = double(std::numeric_limits<float>::max()); min = -max; return true;
    default: return false;
  }
}

int32_t EffectiveUpdateInterval(int32_t updateInterval, int32_t flags) {
  // Examples: 0 with pfDefaultPoll gives 1000, already a multiple; 250 gives 400; 200 stays 200;
  // an interval below 1 without the flag gives 0, which means no polling.
  int32_t i = updateInterval >= 1 ? updateInterval : (flags & pfDefaultPoll) ? 1000 : 0;
  if (i > 0 && i % 200 != 0) i = (i / 200) * 200 + 200;
  return i;
}

// ---------------------------------------------------------------- life

TModuleProp::TModuleProp(TModule& module, TVXObj& rec) : FModule(module) {
  // The record must be set first, because InstallHooks finds its fields through Record().
  SetVXObj(&rec);
  InstallHooks(true);
}

TModuleProp::~TModuleProp() {
  // A destructor must not throw, so a failure while removing the hooks is swallowed.
  try {
    InstallHooks(false);
  } catch (...) {
  }
}

// Hooks are installed only when both value fields exist. Each hook captures this, so they are
// removed both here (on false) and in VXObjDestroyed before this object can go away.
void TModuleProp::InstallHooks(bool on) {
  TVXObj* rec = Record();
  if (!rec) return;
  TVXObjField* pc = nullptr;
  TVXObjField* dev = nullptr;
  if (!rec->FindField("ValueInPC", pc) || !rec->FindField("ValueInDevice", dev)) return;
  if (on) {
    pc->SetDisplayHook([this](const std::string& raw) { return PCToUser(raw); });
    pc->SetSetTextHook([this](const std::string& user) { return UserToPC(user); });
    dev->SetDisplayHook([this](const std::string& raw) { return PCToUser(raw); });
    dev->SetSetTextHook([this](const std::string& user) { return UserToPC(user); });
  } else {
    pc->SetDisplayHook({});
    pc->SetSetTextHook({});
    dev->SetDisplayHook({});
    dev->SetSetTextHook({});
  }
}

// Hooks are dropped and the record is detached first, because the module's call destroys this
// object and no member may be touched after it.
void TModuleProp::VXObjDestroyed() {
  InstallHooks(false);
  SetVXObj(nullptr);
  FModule.PropDestroyed(*this);  // frees this object
}

void TModuleProp::VXObjChanged() {
  // Skips notifications caused by this object's own writes and by an incoming device value. Any
  // other change may alter UpdateInterval or the flags; a set ForceTransfer also retakes the
  // value.
  if (FChanging || FFromDevice || !Record()) return;
  UpdateIntervalChanged();
  if (Get(*Record(), P::ForceTransfer)) TakeRecordValue();
}

void TModuleProp::VXObjValueSet() {
  if (FChanging || FFromDevice || !Record()) return;
  TakeRecordValue();
}

void TModuleProp::TakeRecordValue() {
  try {
    // On refusal the record is rewritten with the buffer's current value, then the exception
    // propagates unchanged.
    SetPCValStr(Get(*Record(), P::ValueInPC));
  } catch (const EVXModException&) {
    // The record shows what the property holds, not the value that was refused.
    if (HasBuffers()) StoreField(P::ValueInPC, Format(FPCBuf));
    throw;
  }
}

intptr_t TModuleProp::OtherNotification(int code, TVXSender* sender) {
  // A trigger from the record runs the module's action pass, unless it came from this object's own
  // writes.
  if (code == vxnTrigger && !FChanging && !FFromDevice) FModule.ProcessActions();
  return 0;
}

void TModuleProp::StoreField(const TFieldRef<std::string>& f, const std::string& value) {
  if (!Record()) return;
  // FChanging stays raised only for the duration of this write, so VXObjChanged and VXObjValueSet
  // ignore the write.
  TFlagGuard g(FChanging);
  Set(*Record(), f, value);
}

std::string TModuleProp::ErrorPrefix() const {
  std::string device = FModule.DeviceName();
  // A device with no name is named by its address in error texts.
  if (device.empty()) device = "device at address " + std::to_string(FModule.Addr());
  return device + "." + PropDesc();
}

// ---------------------------------------------------------------- published

uint16_t TModuleProp::PropID() const {
  if (!Record()) return 0;
  double v = 0;
  // A text that is not a number, or lies outside 0..65535, gives 0; "12.7" gives 12.
  if (!TryStrToFloat(Get(*Record(), P::PropIDStr), v) || v < 0 || v > 65535) return 0;
  return uint16_t(v);
}

void TModuleProp::SetPropID(uint16_t id) { StoreField(P::PropIDStr, std::to_string(id)); }

std::string TModuleProp::PropDesc() const { return Record() ? Get(*Record(), P::PropDesc) : std::string(); }
void TModuleProp::SetPropDesc(const std::string& name) { StoreField(P::PropDesc, name); }
std::string TModuleProp::TypeDesc() const { return Record() ? Get(*Record(), P::TypeDesc) : std::string(); }

void TModuleProp::SetTypeDesc(const std::string& desc) {
  if (!Record()) return;
  StoreField(P::TypeDesc, desc);
  // The current size is passed so that "e" and unknown descriptors keep the buffers as they are.
  TPropType t = ParseTypeDesc(desc, FValSize);
  {
    TFlagGuard g(FChanging);
    Set(*Record(), P::TypeID, t.TypeID);
  }
  // An empty descriptor or "e" is not reported as unknown.
  if (t.TypeID == ptUnknown && !desc.empty() && desc != "e")
    LogLine(Record()->GetDisplayName() + " Unknown property desc: " + desc);
  // Only a known numeric descriptor replaces the scale and decimals.
  if (t.SetsSize) {
    FScale = t.Scale;
    FDecimals = t.Decimals;
  }
  // The buffers are resized and zeroed when the size changes or does not yet match it, e.g. the
  // first "u2" after construction (size 0 to 2). Their old values are lost, which is why
  // LoadBuffersFromRecord runs after this call.
  if (t.ValSize != FValSize || FPCBuf.size() != size_t(t.ValSize)) {
    FValSize = t.ValSize;
    FPCBuf.assign(size_t(FValSize), 0);
    FModBuf.assign(size_t(FValSize), 0);
  }
}

TModulePropTypeID TModuleProp::TypeID() const { return Record() ? Get(*Record(), P::TypeID) : ptUnknown; }
int32_t TModuleProp::Flags() const { return Record() ? Get(*Record(), P::PropFlags) : 0; }

void TModuleProp::SetFlags(int32_t flags) {
  if (!Record()) return;
  {
    TFlagGuard g(FChanging);
    Set(*Record(), P::PropFlags, flags);
  }
  UpdateIntervalChanged();
}

bool TModuleProp::HasBuffers() const { return FValSize > 0 && Numeric(TypeID()); }

void TModuleProp::SetStateBits(int32_t bits, bool on) {
  if (on) {
    // Raising psReadWanted on a property that is not readable throws 9905. The module's read count
    // is bumped only when the bit was clear, so repeated requests count once.
    if (bits & psReadWanted) {
      if (!Readable()) {
        std::string msg = ErrorPrefix() + "TModuleProp " + std::to_string(int(TModError::NotReadable)) + " " +
                          (Record() ? Get(*Record(), P::PropIDStr) : std::string());
        LogLine("ERR: " + msg);
        throw EVXModException(TModError::NotReadable, msg);
      }
      if (!(FState & psReadWanted)) FModule.AddReadRequest();
    }
    // A read going out satisfies the wish for one.
    if (bits & psReadInFlight) FState &= ~psReadWanted;
    FState |= bits;
  } else {
    FState &= ~bits;
  }
}

void TModuleProp::RequestRead() { SetStateBits(psReadWanted, true); }

void TModuleProp::SetLogMode(int mode) {
  // Both log bits are cleared first; any mode other than 1 or 2 leaves default logging.
  int32_t f = Flags() & ~(pfLogAlways | pfLogNever);
  if (mode == 1) f |= pfLogNever;
  else if (mode == 2) f |= pfLogAlways;
  SetFlags(f);
}

// ---------------------------------------------------------------- values

void TModuleProp::ParseInto(const std::string& text, std::vector<uint8_t>& buf) const {
  std::string t(Trim(text));
  // An empty text stores 0. buf must already hold ValSize bytes.
  if (t.empty()) t = "0";
  switch (TypeID()) {
    case ptWord: {
      uint16_t v = uint16_t(StrToInt64(t));
      std::memcpy(buf.data(), &v, 2);
      break;
    }
    case ptInt16: {
      int16_t v = int16_t(StrToInt64(t));
      std::memcpy(buf.data(), &v, 2);
      break;
    }
    case ptInt32: {
      int32_t v = int32_t(StrToInt64(t));
      std::memcpy(buf.data(), &v, 4);
      break;
    }
    case ptSingle: {
      float v = float(StrToFloat(t));
      std::memcpy(buf.data(), &v, 4);
      break;
    }
    default: break;
  }
}

std::string TModuleProp::Format(const std::vector<uint8_t>& buf) const {
  switch (TypeID()) {
    case ptWord: {
      uint16_t v;
      std::memcpy(&v, buf.data(), 2);
      return std::to_string(v);
    }
    case ptInt16: {
      int16_t v;
      std::memcpy(&v, buf.data(), 2);
      return std::to_string(v);
    }
    case ptInt32: {
      int32_t v;
      std::memcpy(&v, buf.data(), 4);
      return std::to_string(v);
    }
    case ptSingle: {
      float v;
      std::memcpy(&v, buf.data(), 4);
      return FloatToStr(v);
    }
    default: return {};
  }
}

// With buffers the text is rebuilt from FPCBuf; otherwise the record's stored text is returned.
std::string TModuleProp::PCValStr() const {
  if (HasBuffers()) return Format(FPCBuf);
  return Record() ? Get(*Record(), P::ValueInPC) : std::string();
}

void TModuleProp::SetPCValStr(const std::string& value) {
  if (!Record()) return;
  TModulePropTypeID type = TypeID();
  // Only buffered numeric types and commands go on; a numeric type without buffers, and ptUnknown,
  // store nothing.
  if (!HasBuffers() && type != ptCommand && type != ptUnknown) return;
  if (type == ptUnknown) return;
  // A command carries no value; "0" is stored and its buffer is left untouched. CheckedPCText
  // throws before anything is stored or marked.
  const std::string text = type == ptCommand ? std::string("0") : CheckedPCText(value, TValueUnits::Device);
  if (type != ptCommand) ParseInto(text, FPCBuf);
  // Skips a record write that would change nothing.
  if (text != Get(*Record(), P::ValueInPC)) StoreField(P::ValueInPC, text);
  if (Get(*Record(), P::ForceTransfer)) {
    TFlagGuard g(FChanging);
    Set(*Record(), P::ForceTransfer, false);
  }
  // A value from the device is never counted as a change; only writable properties become modified
  // and so get sent.
  if (FFromDevice) return;
  if (Writable()) SetModified(true);
}

std::string TModuleProp::ModValStr() const {
  if (HasBuffers()) return Format(FModBuf);
  // A numeric type without buffers gives an empty text; other types give the stored device text.
  if (!Numeric(TypeID())) return Record() ? Get(*Record(), P::ValueInDevice) : std::string();
  return {};
}

void TModuleProp::SetModValStr(const std::string& text) {
  if (!Record()) return;
  if (HasBuffers()) ParseInto(text, FModBuf);
  StoreField(P::ValueInDevice, text);
  // A value set in the PC that the device has not taken yet stays what the PC holds.
  if (Pending()) return;
  {
    // The device value becomes the PC value without marking it modified, and the modified state is
    // cleared after it.
    TFlagGuard g(FFromDevice);
    SetPCValStr(text);
  }
  SetModified(false);
}

void TModuleProp::PollSent(int64_t now) {
  // now is rounded down to the 200 ms grid, e.g. now 1234 with interval 1000 gives a due time of
  // 2200.
  if (FUpdateInterval > 0) FNextPoll = (now / 200) * 200 + FUpdateInterval;
}

void TModuleProp::ApplyDeviceBytes(const uint8_t* data) {
  if (!HasBuffers()) return;
  // data must hold ValSize bytes; HandleValues checks this before calling.
  std::memcpy(FModBuf.data(), data, size_t(FValSize));
  SetModValStr(Format(FModBuf));
}

void TModuleProp::LoadBuffersFromRecord() {
  if (!HasBuffers() || !Record()) return;
  // A stored text the type cannot hold leaves the buffer at 0 (and is logged by the check).
  try {
    ParseInto(CheckedPCText(Get(*Record(), P::ValueInPC), TValueUnits::Device), FPCBuf);
  } catch (const EVXModException&) {
  }
  // A separate try block, so that a refused PC text still lets the device text load.
  try {
    ParseInto(CheckedPCText(Get(*Record(), P::ValueInDevice), TValueUnits::Device), FModBuf);
  } catch (const EVXModException&) {
  }
}

int64_t TModuleProp::ModValInt() const {
  double v = 0;
  // Truncates toward zero; a text that is not a number, or is infinite, gives 0.
  if (!TryStrToFloat(ModValStr(), v) || !std::isfinite(v)) return 0;
  return int64_t(v);
}

std::string TModuleProp::PCToUser(const std::string& pcText) const {
  TModulePropTypeID type = TypeID();
  // Unscaled values and non-numeric types pass through unchanged, as does any text that cannot be
  // parsed below.
  if (FScale == 0 || !Numeric(type)) return pcText;
  std::string t(Trim(Dots(pcText)));
  double v = 0;
  if (!t.empty()) {
    if (type == ptSingle) {
      if (!TryStrToFloat(t, v)) return pcText;
    } else {
      try {
        v = double(StrToInt64(t));
      } catch (const EConvertError&) {
        return pcText;
      }
    }
  }
  // Example for "u2/.1": the PC text "123" gives 123 / 10 shown with 1 decimal, i.e. 12.3; an
  // empty text shows 0.
  return FloatToStrFixed(v / FScale, FDecimals, 7);
}

std::string TModuleProp::UserToPC(const std::string& userText) const {
  return CheckedPCText(userText, TValueUnits::User);
}

std::string TModuleProp::CheckedPCText(const std::string& text, TValueUnits units) const {
  const TModulePropTypeID type = TypeID();
  double lo = 0, hi = 0;
  // Commands and unknown types have no range and pass unchanged.
  if (!PropTypeRange(type, lo, hi)) return text;
  std::string t(Trim(Dots(text)));
  if (t.empty()) t = "0";
  const bool scaled = units == TValueUnits::User && FScale != 0;
  double v = 0;
  bool whole = false;
  // Integer parsing is tried only for unscaled integer types; user texts with a scale are always
  // read as floats.
  if (type != ptSingle && !scaled) {
    // Integer texts in any form the integer parser reads ("$1F", "0x1F").
    try {
      v = double(StrToInt64(t));
      whole = true;
    } catch (const EConvertError&) {
    }
  }
  if (!whole && !TryStrToFloat(t, v)) RefuseValue(text, units, TRefusal::NotANumber);
  if (!std::isfinite(v)) RefuseValue(text, units, TRefusal::NotANumber);
  double raw = scaled ? v * double(FScale) : v;
  if (type == ptSingle) {
    if (!(std::fabs(raw) <= hi)) RefuseValue(text, units, TRefusal::OutOfRange);
    // A float in device units returns the trimmed text with dots; a scaled one is rebuilt from the
    // scaled value.
    return scaled ? FloatToStr(float(raw)) : t;
  }
  if (scaled) {
    // Example for "u2/.1": the user text "12.34" becomes 123.4, then 123, and "123" is returned.
    // In device units "12.5" is refused as not whole.
    raw = std::nearbyint(raw);  // to the device's resolution
  } else if (raw != std::nearbyint(raw)) {
    RefuseValue(text, units, TRefusal::NotWhole);
  }
  // Range checked after rounding, e.g. the user text "6553.6" for "u2/.1" gives 65536, which is
  // refused.
  if (raw < lo || raw > hi) RefuseValue(text, units, TRefusal::OutOfRange);
  return std::to_string(int64_t(raw));
}

void TModuleProp::RefuseValue(const std::string& text, TValueUnits units, TRefusal why) const {
  double lo = 0, hi = 0;
  PropTypeRange(TypeID(), lo, hi);
  const bool scaled = units == TValueUnits::User && FScale != 0;
  // The range is shown in the units the value was given in, so a scaled user gets the bounds
  // divided by the scale.
  auto shown = [&](double v) {
    if (TypeID() == ptSingle) return FloatToStr(float(scaled ? v / double(FScale) : v));
    return scaled ? FloatToStrFixed(v / double(FScale), FDecimals, 15) : std::to_string(int64_t(v));
  };
  const std::string range = shown(lo) + " to " + shown(hi);
  const std::string value(Trim(text));
  std::string msg = ErrorPrefix() + ": ";
  switch (why) {
    case TRefusal::NotANumber: msg += "'" + value + "' is not a number (" + range + ")"; break;
    case TRefusal::NotWhole: msg += value + " is not a whole number (" + range + ")"; break;
    case TRefusal::OutOfRange: msg += value + " is out of range " + range; break;
  }
  LogLine("ERR: " + msg);
  // Always throws 9909 after logging; callers rely on this never returning.
  throw EVXModException(TModError::ValueRange, msg);
}

std::string TModuleProp::UserValStr() const { return PCToUser(PCValStr()); }

void TModuleProp::SetUserValStr(const std::string& text) { SetPCValStr(UserToPC(text)); }

void TModuleProp::SetModified(bool on) {
  if (!on) {
    // Clearing also drops psKept, so a kept value is no longer owed to the device.
    FState &= ~(psModified | psKept);
    return;
  }
  int32_t f = Flags();
  // pfLogAlways logs even with global logging off; pfLogNever silences it only while pfLogAlways
  // is clear.
  if ((FModule.Modules().Settings().PropertyLogging && !(f & pfLogNever)) || (f & pfLogAlways))
    LogLine("Module." + FModule.IDName() + ": " + PropDesc() + ": " + "Modified");
  FState |= psModified;
  // Modified is set for every property, but only writable properties on a Vexnet device go on to
  // be written.
  if (FModule.DeviceMode() != TDeviceMode::dmVexnet || !Writable()) return;
  if (FModule.DetectState() == TModuleDetectState::dsNotPresent) {
    Keep();  // written when the device answers again
    return;
  }
  // Batched, or while the module is already building a message: a write and a read-back are queued
  // for the next action pass.
  if ((f & pfBatchWrite) || FModule.Sending()) {
    FModule.AddWriteRequest();
    FModule.AddReadRequest();
  } else {
    FModule.WriteNow(*this);
  }
}

bool TModuleProp::Pending() const { return Writable() && Modified() && !HasState(psWriteInFlight); }

void TModuleProp::Keep() {
  // The early return keeps the log to one line per absence.
  if (FState & psKept) return;
  FState |= psKept;
  FModule.Log(PropDesc() + ": " + UserValStr() + " kept until the device answers again");
}

void TModuleProp::UpdateIntervalChanged() {
  if (!Record()) return;
  int32_t i = EffectiveUpdateInterval(Get(*Record(), P::UpdateInterval), Flags());
  // FNextPoll is not recomputed here, so a shorter interval takes effect after the next poll is
  // sent.
  if (i == FUpdateInterval) return;
  FUpdateInterval = i;
  if (Services().Settings.DebugLogging)
    LogLine("MODULE PROP. UPDATE INTERVAL SET: " + FModule.DeviceName() + "." + PropDesc() + " " + std::to_string(i));
}

}  // namespace elx
