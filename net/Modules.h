#pragma once
// Device modules: the collection of devices known to the system (TModules), each device
// (TModule) with its properties (net/ModuleProp.h), and the object-interface requests by which
// property descriptions are learned and values written and read.
//
// The collection owns the device database "VXD.VXD" (a record file in the application
// directory) and the shared driver handle; modules and properties are record users of its
// device and property records. Everything runs on the user-interface thread, driven by DoTimer.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/VXFObj.h"
#include "core/VXObjUsr.h"
#include "net/DriverRecovery.h"
#include "net/ModuleProp.h"
#include "net/VXDriver.h"
#include "records/Devices.h"

namespace elx {

// Failure numbers of the module layer (operators report them).
enum class TModError : int {
  SendingState = 9901,   // BeginOIMessage while sending, or SendOIMessage while not
  PropDesc = 9902,       // a description reply that announces characters it does not carry
  NotReadable = 9905,    // a read requested from a property that is not readable
  ScanMode = 9906,       // "Modules can be scanned only in Vexnet mode."
  ScanDriver = 9907,     // "Vexnet driver failed to initialize for autodetect."
  UnloadDriver = 9908,   // "VX_DRV is opened more than once, can not unload"
  ValueRange = 9909,     // a value the property's type cannot hold (nothing is sent)
};

class EVXModException : public std::runtime_error {
 public:
  EVXModException(TModError code, const std::string& message) : std::runtime_error(message), FCode(code) {}
  TModError Code() const { return FCode; }

 private:
  TModError FCode;
};

// Object identifiers of the object-interface protocol.
enum : uint16_t {
  oiEnd = 0,
  oiDescribeInput = 12,
  oiInputDesc = 13,
  oiDescribeOutput = 14,
  oiOutputDesc = 15,
  oiListInputs = 16,
  oiInputList = 17,
  oiListOutputs = 18,
  oiOutputList = 19,
  oiRead = 20,
  oiValues = 21,
};

// Commands of the module layer on the network.
enum : int32_t { kOIRequestCommand = 16, kOIReplyCommand = 17, kMarkCommand = 78 };

// Flags of object-interface requests.
enum : int32_t { kOIFlagPresent = 0x0001, kOIFlagAbsent = 0x0020 };

class TModules;

// What a module does at its next action pass.
enum class TModuleActionType { ListInputs, ListOutputs, DescribeInput, DescribeOutput, ReadProp };
struct TModuleAction {
  TModuleActionType Type;
  uint16_t ID = 0;  // the object identifier (describe, read)
};

// The device type an identification string names: tests "KDU" (detector), "KPU" (pump), "KSU"
// (autosampler) and "NUVR" (detector) in this order, a later hit overwriting an earlier one;
// `current` when none is contained.
TDeviceType DeviceTypeOfIdentification(std::string_view name, TDeviceType current);

class TModule : public TVXObjBasicUsr {
 public:
  using TMarkHandler = std::function<void(TModule&)>;

  // Attaches to the device record and creates a property for every property record in it.
  TModule(TModules& modules, TVXObj& rec);
  ~TModule() override;

  TModules& Modules() const { return FModules; }
  TVXObj* Record() const { return VXObj(); }

  int32_t Addr() const;
  void SetAddr(int32_t addr);
  std::string IDName() const;
  // Stores the identification string. A module without DeviceName also takes it as its name
  // (cut to 80 characters) and the type it names; a module that already has a name (from an
  // earlier detection or from the user) keeps name and type.
  void SetIDName(const std::string& name);
  std::string IDDesc() const;
  void SetIDDesc(const std::string& desc);
  std::string DeviceName() const;
  void SetDeviceName(const std::string& name);  // at most 80 characters
  TDeviceType DeviceType() const;
  void SetDeviceType(TDeviceType t);
  TDeviceMode DeviceMode() const;
  void SetDeviceMode(TDeviceMode m);
  TModuleDetectState DetectState() const;
  // dsNotPresent drops the in-flight marks of every property and the outstanding descriptions
  // (the description is read again later) and keeps the values waiting to be written;
  // dsPresent has those values written at the next action pass.
  void SetDetectState(TModuleDetectState s);
  void* WinPtr() const { return FWinPtr; }
  void SetWinPtr(void* w) { FWinPtr = w; }

  int PropCount() const { return int(FProps.size()); }
  TModuleProp& Prop(int i) const { return *FProps.at(size_t(i)); }
  bool GetPropByID(uint16_t id, TModuleProp*& prop) const;
  bool GetPropByName(const std::string& name, TModuleProp*& prop) const;
  // Found, or created with a new property record.
  TModuleProp& PropForID(uint16_t id);

  std::string GetUserVal(uint16_t id) const;
  void SetUserVal(uint16_t id, const std::string& text);
  int64_t GetUserValInt(uint16_t id) const;
  void SetUserValInt(uint16_t id, int64_t value);
  void MarkModified(uint16_t id);

  // Detection: dsDetecting, and the two list requests queued.
  void StartDescribe();
  // Being described: dsDetecting, or descriptions or object lists still awaited.
  bool IsDetecting() const;
  int OutstandingDescriptions() const { return FOutstanding; }
  int ListsAwaited() const { return FListsAwaited; }
  // The description is missing or incomplete (a module without properties, lists or
  // descriptions that never came): it is read again at the next detection or when the device
  // answers again.
  bool NeedsDescription() const { return FNeedsDescription; }
  // Another device answers at the address: values kept for the old one are not written.
  void DropKeptValues();
  // Requests the values of all readable properties.
  void ReadAll();
  void QueueAction(TModuleAction a) { FActions.push_back(a); }
  size_t QueuedActions() const { return FActions.size(); }
  void ProcessActions();

  // The raw request interface. BeginOIMessage returns 0, or -1 without driver; SendOIMessage
  // returns the stamp of the sent message.
  int BeginOIMessage();
  void WriteOIWord(uint16_t word);
  void WriteOIData(const void* data, size_t count);
  int32_t SendOIMessage();
  bool Sending() const { return FSending; }
  // The flags of the last request.
  int32_t MsgFlags() const { return FMsgFlags; }

  // The open incoming message of this module on the driver (the collection's receive loop).
  void HandleMessage(TVXDriver& driver);
  // One object-interface reply (the data of a command-17 message from the device).
  void HandleReply(const std::vector<uint8_t>& data);
  // A copy of the last reply.
  const std::vector<uint8_t>& LastReply() const { return FLastReply; }

  void SetOnMark(TMarkHandler handler);

  int ReadRequests() const { return FReadRequests; }
  int WriteRequests() const { return FWriteRequests; }
  void AddReadRequest() { ++FReadRequests; }
  void AddWriteRequest() { ++FWriteRequests; }
  // Ticks (ms) of the alive start and deadline; 0 when nothing is awaited.
  int64_t AliveStart() const { return FAliveStart; }
  int64_t AliveDeadline() const { return FAliveDeadline; }

  // Writes one property at once: its value, then a read of it when readable.
  void WriteNow(TModuleProp& prop);
  void Log(const std::string& text) const;
  // The device record's AliveTimeout in ms (5 s when not set).
  int64_t AliveTimeoutMs() const;

 protected:
  void VXObjDestroyed() override;

 private:
  friend class TModuleProp;
  [[noreturn]] void Raise(TModError code, const std::string& text) const;
  TModuleProp& AttachProp(TVXObj& rec);
  void PropDestroyed(TModuleProp& prop);
  void RunAction(const TModuleAction& a);
  void HandleDescription(const std::vector<uint8_t>& d, bool input);
  void HandleValues(const std::vector<uint8_t>& d);
  // Lists or descriptions that did not come are given up (logged; read again later).
  void GiveUpDescription();
  // Values waiting to be written go out at the next pass; a kept one is logged as sent.
  void WritePendingLater();
  void ValueSent(TModuleProp& p);
  // Away with values to write: asks the device whether it is back.
  void ProbeWhileAway();

  TModules& FModules;
  std::vector<std::unique_ptr<TModuleProp>> FProps;
  std::deque<TModuleAction> FActions;
  std::unique_ptr<TVXDriver> FClone;
  std::vector<uint8_t> FOut;
  bool FSending = false;
  int32_t FMsgFlags = 0;
  std::vector<uint8_t> FReceive;
  std::vector<uint8_t> FLastReply;
  int FReadRequests = 0;
  int FWriteRequests = 0;
  int64_t FAliveStart = 0;
  int64_t FAliveDeadline = 0;
  int FOutstanding = 0;
  int FListsAwaited = 0;          // object list requests without reply
  bool FNeedsDescription = false;
  bool FWasAway = false;          // dsNotPresent since it was last present
  int64_t FDescribeActivity = 0;  // ticks of the last description request or reply
  TMarkHandler FOnMark;
  bool FInActions = false;
  void* FWinPtr = nullptr;
};

// Settings of the collection (ini sections [Devices] and [Environment]).
struct TModulesSettings {
  TDeviceMode DevMode = TDeviceMode::dmVexnet;  // [Devices] DevMode
  std::string DefPortName = "COM2";             // [Devices] DefPortName
  int32_t MaxVXAddr = 20;                       // [Devices] MaxVXAddr: highest address probed by detection
  bool ShouldAutoScanForModules = true;         // [Environment] ShouldAutoScanForModules
  bool PropertyLogging = true;                  // [Environment] PropertyLogging
};

// A device served by an external plug-in library.
struct TExternalDevice {
  std::string DeviceName;
  std::string FileName;
};

class TModules {
 public:
  // Loads (or creates) the device database "VXD.VXD" of appDir, attaches a module to every
  // device record and makes sure the default devices exist. A database that cannot be read is
  // renamed aside ("VXD.VXD.bad-<date>"), logged as an error, and an empty one used.
  // externalDevices: the devices of the external plug-ins (none when empty).
  TModules(std::string appDir, TModulesSettings settings = {},
           std::function<std::vector<TExternalDevice>()> externalDevices = {});
  // Frees the modules, saves the database ("VXD.VXD" and its text form "VXD.ASC"; failures are
  // logged) and frees the driver.
  virtual ~TModules();
  TModules(const TModules&) = delete;
  TModules& operator=(const TModules&) = delete;

  const TModulesSettings& Settings() const { return FSettings; }
  TModulesSettings& Settings() { return FSettings; }
  const std::string& AppDir() const { return FAppDir; }
  std::string DatabaseFileName() const;
  TVXFObj& Database() { return *FDatabase; }
  TVXObj& Devices() { return *FDevices; }
  void SaveDatabase();

  TDeviceMode DeviceMode() const { return FDeviceMode; }
  void SetDeviceMode(TDeviceMode m) { FDeviceMode = m; }

  // The shared driver handle, created on first call; null when unavailable (also while the
  // driver has stopped and the handle waits for it to come back).
  TVXDriver* Driver();
  TVXDriver* CurrentDriver() const { return FDriver.get(); }
  bool DriverFailed() const { return FDriverFailed; }
  // Forgets an earlier failure to open the driver, so that the next Driver() tries again.
  void ClearDriverFailed() { FDriverFailed = false; }
  // Frees the shared handle; error 9908 when more than one driver object is alive.
  void UnloadDriver();
  void SuspendDriver() { ++FSuspend; }
  void ResumeDriver() {
    if (FSuspend > 0) --FSuspend;
  }
  bool DriverSuspended() const { return FSuspend > 0; }

  int Count() const { return int(FModules.size()); }
  TModule& Module(int i) const { return *FModules.at(size_t(i)); }
  bool FindByAddr(int32_t addr, TDeviceMode mode, TModule*& module) const;
  // selector -1: the module of record `rec`; -2: by DeviceName == text; >= 0: the first module
  // whose property with that identifier has PCValStr == text. On failure `module` holds the
  // first module examined (for selectors >= 0 the first with such a property), else null.
  bool FindModule(int selector, const std::string& text, TModule*& module, const TVXObj* rec = nullptr) const;
  // A module for the address on the record, or on a new device record when rec is null.
  TModule& CreateModule(int32_t addr, TVXObj* rec = nullptr);
  bool AnyDetecting() const;
  void EnsureDefaultDevices();

  // The periodic work, once per tick of the main timer. When the driver stops under it, it logs
  // that once ("the instrument network driver stopped: ..."), then tries to reconnect on later
  // ticks and, once back, detects the devices again.
  void DoTimer();

  // Detection (provided by the detection code through the hook): marks the collection as
  // scanned once and runs the hook; returns the number of devices found.
  virtual int ScanForModules();
  std::function<int(TModules&)> ScanHook;
  bool ScannedOnce() const { return FScannedOnce; }
  void SetScannedOnce(bool on) { FScannedOnce = on; }
  bool Scanning() const { return FScanning; }
  void SetScanning(bool on) { FScanning = on; }
  bool InTimer() const { return FInTimer; }

  // "Modules Error " + number + " " + text, logged as an error and raised.
  [[noreturn]] void Raise(TModError code, const std::string& text) const;

 private:
  friend class TModule;
  void LoadDatabase();
  void ModuleDestroyed(TModule& m);

  std::string FAppDir;
  TModulesSettings FSettings;
  std::function<std::vector<TExternalDevice>()> FExternalDevices;
  std::unique_ptr<TVXFObj> FDatabase;
  TVXObj* FDevices = nullptr;
  std::vector<std::unique_ptr<TModule>> FModules;
  TDeviceMode FDeviceMode = TDeviceMode::dmVexnet;
  std::unique_ptr<TVXDriver> FDriver;
  TVXDriverRecovery FDriverRecovery;
  bool FDriverFailed = false;
  int FSuspend = 0;
  bool FScannedOnce = false;
  bool FInTimer = false;
  bool FScanning = false;
  bool FDestroying = false;
};

// The default passive device's name.
inline constexpr const char* kPassiveDefaultDevice = "Pasive Default Device";

}  // namespace elx
