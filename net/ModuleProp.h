#pragma once
// One property of a device module: the live companion of a property record ("VXDP"). It knows
// the property's binary type from the device's type descriptor, keeps the value as set in the PC
// and as last received from the device, converts both to and from user units, and tells its
// module when a value waits to be written or read.
#include <cstdint>
#include <string>
#include <vector>

#include "core/VXObj.h"
#include "core/VXObjUsr.h"
#include "records/Devices.h"

namespace elx {

class TModule;

// Persistent property flags (the record's PropFlags).
enum : int32_t {
  pfWritable = 0x01,     // the device described it as an input object
  pfReadable = 0x02,     // the device described it as an output object
  pfBatchWrite = 0x04,   // a modification is written at the next action pass
  pfDefaultPoll = 0x08,  // poll every 1000 ms when UpdateInterval is below 1
  pfLogAlways = 0x20,    // always log "Modified"
  pfLogNever = 0x40,     // never log "Modified"
};

// Request state bits (not persistent).
enum : int32_t {
  psWriteInFlight = 0x04,
  psReadWanted = 0x08,
  psReadInFlight = 0x10,
  psModified = 0x20,
  psKept = 0x40,  // modified while the device was away: written when it answers again
};

// The units of a value text given to a property.
enum class TValueUnits { Device, User };

// Type, value size, scale and decimals read from a type descriptor ("u2/.1", "s4/*5", "e").
struct TPropType {
  TModulePropTypeID TypeID = TModulePropTypeID::ptUnknown;
  int ValSize = 0;     // only meaningful when SetsSize
  bool SetsSize = false;
  float Scale = 0;     // 0: user value = PC value
  int Decimals = 0;
};
// previousSize is kept for "e" and unknown descriptors.
TPropType ParseTypeDesc(const std::string& desc, int previousSize);

// The values a numeric type can hold, in device units (false for the other types).
bool PropTypeRange(TModulePropTypeID type, double& min, double& max);

// The effective poll interval in ms: UpdateInterval when >= 1, else 1000 with pfDefaultPoll,
// else 0; a positive interval is raised to the next multiple of 200.
int32_t EffectiveUpdateInterval(int32_t updateInterval, int32_t flags);

class TModuleProp : public TVXObjBasicUsr {
 public:
  // Attaches to the record and installs the user-unit text hooks of ValueInPC / ValueInDevice.
  TModuleProp(TModule& module, TVXObj& rec);
  ~TModuleProp() override;

  TModule& Module() const { return FModule; }
  TVXObj* Record() const { return VXObj(); }

  uint16_t PropID() const;
  void SetPropID(uint16_t id);
  std::string PropDesc() const;
  void SetPropDesc(const std::string& name);
  std::string TypeDesc() const;
  // Stores the descriptor and derives TypeID, ValSize, scale and decimals from it.
  void SetTypeDesc(const std::string& desc);
  TModulePropTypeID TypeID() const;
  int32_t Flags() const;
  void SetFlags(int32_t flags);
  bool Writable() const { return (Flags() & pfWritable) != 0; }
  bool Readable() const { return (Flags() & pfReadable) != 0; }

  int ValSize() const { return FValSize; }
  float Scale() const { return FScale; }
  int Decimals() const { return FDecimals; }
  bool HasBuffers() const;

  std::string PCValStr() const;
  // Refuses (error 9909, nothing stored or sent) a value the property's type cannot hold.
  void SetPCValStr(const std::string& text);
  std::string ModValStr() const;
  // Applies a value received from the device (parsed into the module buffer).
  void SetModValStr(const std::string& text);
  int64_t ModValInt() const;
  std::string UserValStr() const;
  // Refuses (error 9909, nothing stored or sent) a value that, scaled to device units, the
  // property's type cannot hold.
  void SetUserValStr(const std::string& text);
  // PC text <-> user text by this property's type and scale. UserToPC refuses what
  // CheckedPCText refuses.
  std::string PCToUser(const std::string& pcText) const;
  std::string UserToPC(const std::string& userText) const;
  // The one check of every value written to the device: the text read in the given units,
  // scaled to device units (rounded to whole numbers for integer types when it was given in
  // user units) and returned as PC text when the type can hold it. A text that is no number, not
  // finite, not whole (integer types, device units) or outside the type's range raises
  // EVXModException 9909 naming the device, the property, the value and the range. Texts of
  // commands and unknown types pass unchanged.
  std::string CheckedPCText(const std::string& text, TValueUnits units) const;

  bool Modified() const { return (FState & psModified) != 0; }
  void SetModified(bool on);
  // A writable property whose value waits to be written and is not in flight: a value from
  // the device does not overwrite it.
  bool Pending() const;
  // Marks a pending value as kept while the device is away (logged once).
  void Keep();
  // State bit psReadWanted; error 9905 for a property that is not readable.
  void RequestRead();
  // 0: default logging; 1: never log "Modified"; 2: always.
  void SetLogMode(int mode);

  int32_t State() const { return FState; }
  bool HasState(int32_t bits) const { return (FState & bits) != 0; }
  void SetStateBits(int32_t bits, bool on);

  // Effective poll interval in ms and the tick at which the next poll is due.
  int32_t UpdateInterval() const { return FUpdateInterval; }
  void UpdateIntervalChanged();
  int64_t NextPollDue() const { return FNextPoll; }
  bool PollDue(int64_t now) const { return FUpdateInterval > 0 && now >= FNextPoll; }
  // A poll read was sent at `now`: the next one is due an interval later.
  void PollSent(int64_t now);

  // The binary value of the PC buffer (ValSize bytes; empty without buffers).
  const std::vector<uint8_t>& PCBuffer() const { return FPCBuf; }
  // Copies a binary value into the module buffer and applies it (values replies).
  void ApplyDeviceBytes(const uint8_t* data);
  // Loads the buffers from the record's texts without marking anything (after attaching).
  void LoadBuffersFromRecord();

 protected:
  void VXObjChanged() override;
  void VXObjValueSet() override;
  void VXObjDestroyed() override;
  intptr_t OtherNotification(int code, TVXSender* sender) override;

 private:
  void InstallHooks(bool on);
  // The record's ValueInPC taken as the PC value; a refused one is replaced by the current
  // value again before the error goes on.
  void TakeRecordValue();
  enum class TRefusal { NotANumber, NotWhole, OutOfRange };
  [[noreturn]] void RefuseValue(const std::string& text, TValueUnits units, TRefusal why) const;
  void ParseInto(const std::string& text, std::vector<uint8_t>& buf) const;
  std::string Format(const std::vector<uint8_t>& buf) const;
  void StoreField(const TFieldRef<std::string>& f, const std::string& value);
  std::string ErrorPrefix() const;

  TModule& FModule;
  std::vector<uint8_t> FPCBuf;
  std::vector<uint8_t> FModBuf;
  int FValSize = 0;
  float FScale = 0;
  int FDecimals = 0;
  int32_t FState = 0;
  int32_t FUpdateInterval = 0;
  int64_t FNextPoll = 0;
  bool FChanging = false;    // this object writes its record
  bool FFromDevice = false;  // a device value is being applied
};

}  // namespace elx
