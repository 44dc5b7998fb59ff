#pragma once
// Channels: named sets of devices used together for one analysis.
//
// The channels record ("VXL") of the device database holds one channel record ("VXN") per
// channel, each with one channel-device record ("VXND") per device; an entry names a device
// record by its DeviceName and gives it an alias. TChannels keeps one live companion (TChannel)
// per channel record and resolves the entries to the modules of the collection (net/Modules.h).
// Resolution always looks at the records as they are now: entries that name no existing device
// or module are skipped, never reported.
//
// The names of all channels are published in a block of named shared memory for other programs
// on the workstation (TChannelSharedBlock).
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/VXObjUsr.h"
#include "net/Modules.h"

namespace elx {

// Failures of the channel list ("GetChannel Index OOR 3", "Channel not found X").
class EChannel : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Names of the built-in channels and their templates.
inline constexpr const char* kPassiveDefaultChannel = "Pasive Default Channel";
inline constexpr const char* kVexnetDefaultChannel = "Vexnet Default Channel";
inline constexpr const char* kPassiveDefaultTemplate = "PasiveDefaultTemplate.VXT";
inline constexpr const char* kVexnetDefaultTemplate = "VexnetDefaultTemplate.VXT";

// The shared memory block "ElxSharedMem": 5389 bytes; bytes 0..3 the block size (little-endian),
// at 5132 a length-prefixed text (at most 255 characters) with the comma-separated channel names,
// at 5388 the running flag of the main window. Nothing else is written.
//
// On this system the block is a POSIX shared memory object named "/ElxSharedMem" followed by the
// user id, so that the programs of different users on one workstation never meet. It is created
// (or opened, when it exists already) on first use and removed from the name space when this
// object is destroyed. When it cannot be created, the failure is logged once and writes do nothing.
class TChannelSharedBlock {
 public:
  static constexpr size_t kSize = 5389;
  static constexpr size_t kNamesOffset = 5132;
  static constexpr size_t kNamesMax = 255;
  static constexpr size_t kRunningOffset = 5388;

  // The name used by the application ("/ElxSharedMem<uid>").
  static std::string DefaultName();

  explicit TChannelSharedBlock(std::string name = DefaultName());
  ~TChannelSharedBlock();
  TChannelSharedBlock(const TChannelSharedBlock&) = delete;
  TChannelSharedBlock& operator=(const TChannelSharedBlock&) = delete;

  const std::string& Name() const { return FName; }
  // Creates the block when not done yet; false when it cannot be had.
  bool Open();
  bool IsOpen() const { return FData != nullptr; }

  // The text is cut to 255 characters.
  void SetChannelNames(const std::string& text);
  std::string ChannelNames() const;
  void SetRunning(bool on);
  bool Running() const;

 private:
  std::string FName;
  uint8_t* FData = nullptr;
  bool FFailed = false;
};

class TChannels;

// The companion of one channel record.
class TChannel : public TVXObjBasicUsr {
 public:
  TChannel(TChannels& channels, TVXObj& rec);
  ~TChannel() override;

  TChannels& Channels() const { return FChannels; }
  TVXObj* Record() const { return VXObj(); }

  std::string ChannelName() const;
  void SetChannelName(const std::string& name);
  // Position in the collection.
  int Index() const;

  // The channel-device records in order, and adding one.
  std::vector<TVXObj*> Entries() const;
  TVXObj& AddEntry(const std::string& deviceName, const std::string& alias = {});

  // The DeviceMode of the first entry whose device record exists and is a detector;
  // dmUnspecified when there is none.
  TDeviceMode DetectorMode() const;
  // The DevicePortName of the first entry whose device record exists and has a port name.
  std::string PortName() const;
  // The DeviceName of the first entry whose device record exists.
  std::string FirstDeviceName() const;

  // Entries that resolve to a module of the collection, counted and indexed (from 0).
  int ModuleCount() const;
  TModule* ModuleByIndex(int n) const;
  bool ModuleByAddr(int32_t addr, TModule*& module) const;
  // The module of the first entry with that alias (case-sensitive) that resolves; failing that,
  // the module whose DeviceName equals the alias.
  bool ModuleByAlias(const std::string& alias, TModule*& module) const;
  // Any module of the collection by DeviceName, not only those of this channel.
  bool ModuleByName(const std::string& name, TModule*& module) const;
  // The display name of the device record of the module ModuleByAlias finds.
  bool AliasRecordName(const std::string& alias, std::string& text) const;

  // The chromatogram template that starts an acquisition on this channel.
  std::string TemplateFileName() const;

 protected:
  void VXObjDestroyed() override;

 private:
  std::vector<TModule*> Resolved() const;
  TVXObj* DeviceRecord(const std::string& deviceName) const;

  TChannels& FChannels;
};

class TChannels : public TVXObjBasicUsr {
 public:
  // Finds or creates the channels record in the device database of `modules` and the built-in
  // channels. `shared`: where the channel names are published (not owned; null: nowhere).
  explicit TChannels(TModules& modules, TChannelSharedBlock* shared = nullptr);
  ~TChannels() override;

  TModules& Modules() const { return FModules; }
  TVXObj* Record() const { return VXObj(); }

  int Count() const { return int(FChannels.size()); }
  // EChannel "GetChannel Index OOR " + index outside 0..Count()-1.
  TChannel& GetChannel(int index) const;
  bool FindChannel(const std::string& name, TChannel*& channel) const;
  // EChannel "Channel not found " + name.
  TChannel& ChannelByName(const std::string& name) const;
  int IndexOf(const TChannel& channel) const;

  // The channel whose record is the channels record's current child, or null.
  TChannel* CurrentChannel() const;
  void SetCurrentChannel(TChannel* channel);
  // The channels record's ChannelName: the channel that new analyses use.
  std::string DefaultChannelName() const;
  void SetDefaultChannelName(const std::string& name);

  // A new channel record with that name (its companion is created at once).
  TChannel& AddChannel(const std::string& name);

  // The built-in channels that are due (construction).
  void EnsureDefaultChannels();
  // The network channel, once a device in network mode exists; then SyncChannels. Detection
  // calls this after every merge of its results.
  void EnsureNetworkChannel();
  // A companion for every channel record, none for records that are gone, in record order.
  void SyncChannels();
  // The comma-separated channel names into the shared block.
  void PublishChannelNames();
  std::string ChannelNamesText() const;

  // Saves the device database, which holds the channels.
  void SaveChannels();
  // Frees all companions.
  void Clear();

 protected:
  void VXObjChanged() override;
  void VXObjDestroyed() override;

 private:
  friend class TChannel;
  void ChannelDestroyed(TChannel& channel);
  bool HasChannelRecord(const std::string& name) const;
  TVXObj& AddChannelRecord(const std::string& name);

  TModules& FModules;
  TChannelSharedBlock* FShared;
  std::vector<std::unique_ptr<TChannel>> FChannels;
  bool FSyncing = false;
};

}  // namespace elx
