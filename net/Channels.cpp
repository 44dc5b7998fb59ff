/*
 * Keeps live TChannel companions in step with the channel records of the device database. Entries
 * are resolved to device records and modules on every call, so no cached resolution goes stale.
 * TChannels builds the built-in channels at construction. SyncChannels then reuses companions by
 * record pointer, creates missing ones, drops those whose records left, and publishes the
 * comma-separated names to the optional shared block each time. A destroyed channel record calls
 * back through ChannelDestroyed, which frees its companion. TChannelSharedBlock maps a POSIX
 * shared memory object on first write and unlinks it on destruction.
 */
#include "net/Channels.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/FlagGuard.h"
#include "core/Services.h"
#include "core/VXFObj.h"
#include "records/Devices.h"

namespace elx {

namespace {

using R = TVXDRObj;

// Keeps a record's change announcements together until the end of the scope.
class TUpdateGuard {
 public:
  // Brackets the changes in UpdateLock/UpdateUnlock. The destructor catches and logs exceptions so
  // that unwinding never throws from it.
  explicit TUpdateGuard(TVXObj& rec) : FRec(rec) { rec.UpdateLock(); }
  ~TUpdateGuard() {
    try {
      FRec.UpdateUnlock();
    } catch (const std::exception& e) {
      LogLine(std::string("ERR: Channels: ") + e.what());
    }
  }

 private:
  TVXObj& FRec;
};

}  // namespace

// ================================================================ TChannelSharedBlock

std::string TChannelSharedBlock::DefaultName() { return "/ElxSharedMem" + std::to_string(getuid()); }

TChannelSharedBlock::TChannelSharedBlock(std::string name) : FName(std::move(name)) {}

TChannelSharedBlock::~TChannelSharedBlock() {
  if (!FData) return;
  munmap(FData, kSize);
  // Unlinks only when this object mapped the block. Mappings held by other processes stay valid,
  // but the name disappears for everyone.
  shm_unlink(FName.c_str());
}

bool TChannelSharedBlock::Open() {
  if (FData) return true;
  // A failed open is never retried: its error is logged once, and every later call returns false
  // at once.
  if (FFailed) return false;
  auto fail = [&](const char* step) {
    LogLine("ERR: Channels: shared memory " + FName + ": " + step + " failed: " + std::strerror(errno));
    FFailed = true;
    return false;
  };
  int fd = shm_open(FName.c_str(), O_CREAT | O_RDWR, 0600);
  if (fd < 0) return fail("shm_open");
  struct stat st {};
  // Grows the object to kSize only when it is smaller, so a block made earlier keeps its content.
  if (fstat(fd, &st) != 0 || (size_t(st.st_size) < kSize && ftruncate(fd, off_t(kSize)) != 0)) {
    int saved = errno;
    close(fd);
    errno = saved;
    return fail("sizing");
  }
  void* p = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // errno is saved across close so the mmap failure message shows the mmap error.
  int saved = errno;
  close(fd);
  errno = saved;
  if (p == MAP_FAILED) return fail("mmap");
  FData = static_cast<uint8_t*>(p);
  const uint32_t size = uint32_t(kSize);
  // Writes the size little-endian into bytes 0..3 on each open. 5389 is 0x150D, giving 0D 15 00
  // 00.
  for (int i = 0; i < 4; ++i) FData[i] = uint8_t(size >> (8 * i));
  return true;
}

void TChannelSharedBlock::SetChannelNames(const std::string& text) {
  if (!Open()) return;
  size_t n = std::min(text.size(), kNamesMax);
  // Writes one length byte, then the text, and zeroes the rest so a shorter list leaves no tail of
  // an older one. For example, "A,B" writes 3, then A,B, then 252 zero bytes.
  FData[kNamesOffset] = uint8_t(n);
  std::memcpy(FData + kNamesOffset + 1, text.data(), n);
  std::memset(FData + kNamesOffset + 1 + n, 0, kNamesMax - n);
}

std::string TChannelSharedBlock::ChannelNames() const {
  // Reads only a block this object has already opened. It never opens it itself.
  if (!FData) return {};
  size_t n = std::min<size_t>(FData[kNamesOffset], kNamesMax);
  return std::string(reinterpret_cast<const char*>(FData + kNamesOffset + 1), n);
}

void TChannelSharedBlock::SetRunning(bool on) {
  if (Open()) FData[kRunningOffset] = on ? 1 : 0;
}

bool TChannelSharedBlock::Running() const { return FData && FData[kRunningOffset] != 0; }

// ================================================================ TChannel

TChannel::TChannel(TChannels& channels, TVXObj& rec) : FChannels(channels) { SetVXObj(&rec); }

TChannel::~TChannel() = default;

std::string TChannel::ChannelName() const { return Record() ? Get(*Record(), TVXNObj::ChannelName) : std::string(); }

void TChannel::SetChannelName(const std::string& name) {
  if (Record()) Set(*Record(), TVXNObj::ChannelName, name);
}

int TChannel::Index() const { return FChannels.IndexOf(*this); }

// Only VXND children count; any other child record of the channel is skipped.
std::vector<TVXObj*> TChannel::Entries() const {
  std::vector<TVXObj*> out;
  if (TVXObj* rec = Record())
    for (int i = 0; i < rec->Count(); ++i)
      if (rec->Child(i)->RecID() == VXNDID) out.push_back(rec->Child(i));
  return out;
}

TVXObj& TChannel::AddEntry(const std::string& deviceName, const std::string& alias) {
  if (!Record()) throw EChannel("AddEntry: channel record gone");
  TVXObj* e = Record()->Add(VXNDID);
  Set(*e, TVXNDObj::DeviceName, deviceName);
  if (!alias.empty()) Set(*e, TVXNDObj::DeviceAlias, alias);
  return *e;
}

// Searches the devices record linearly on every call; the first VXDR child with that DeviceName
// wins.
TVXObj* TChannel::DeviceRecord(const std::string& deviceName) const {
  TVXObj& devices = FChannels.Modules().Devices();
  for (int i = 0; i < devices.Count(); ++i) {
    TVXObj* c = devices.Child(i);
    if (c->RecID() == VXDRID && Get(*c, R::DeviceName) == deviceName) return c;
  }
  return nullptr;
}

TDeviceMode TChannel::DetectorMode() const {
  for (TVXObj* e : Entries())
    if (TVXObj* d = DeviceRecord(Get(*e, TVXNDObj::DeviceName)); d && Get(*d, R::DeviceType) == TDeviceType::dtDetector)
      return Get(*d, R::DeviceMode);
  return TDeviceMode::dmUnspecified;
}

std::string TChannel::PortName() const {
  for (TVXObj* e : Entries())
    if (TVXObj* d = DeviceRecord(Get(*e, TVXNDObj::DeviceName)))
      if (std::string port = Get(*d, R::DevicePortName); !port.empty()) return port;
  return {};
}

std::string TChannel::FirstDeviceName() const {
  for (TVXObj* e : Entries())
    if (TVXObj* d = DeviceRecord(Get(*e, TVXNDObj::DeviceName))) return Get(*d, R::DeviceName);
  return {};
}

// Uses -2 as the first argument, like every FindModule call here. An entry with no module is left
// out, so indices count only resolved entries. With entries A, B, C and no module for B, index 1
// is C.
std::vector<TModule*> TChannel::Resolved() const {
  std::vector<TModule*> out;
  for (TVXObj* e : Entries()) {
    TModule* m = nullptr;
    if (FChannels.Modules().FindModule(-2, Get(*e, TVXNDObj::DeviceName), m)) out.push_back(m);
  }
  return out;
}

// Resolves afresh on each call, so the count can change between calls as modules come and go.
int TChannel::ModuleCount() const { return int(Resolved().size()); }

TModule* TChannel::ModuleByIndex(int n) const {
  std::vector<TModule*> mods = Resolved();
  return n >= 0 && size_t(n) < mods.size() ? mods[size_t(n)] : nullptr;
}

bool TChannel::ModuleByAddr(int32_t addr, TModule*& module) const {
  for (TModule* m : Resolved())
    if (m->Addr() == addr) {
      module = m;
      return true;
    }
  // module is also cleared on failure.
  module = nullptr;
  return false;
}

bool TChannel::ModuleByAlias(const std::string& alias, TModule*& module) const {
  for (TVXObj* e : Entries()) {
    if (Get(*e, TVXNDObj::DeviceAlias) != alias) continue;
    TModule* m = nullptr;
    if (FChannels.Modules().FindModule(-2, Get(*e, TVXNDObj::DeviceName), m)) {
      module = m;
      return true;
    }
  }
  // Falls back to the whole collection, so an alias can find a module that is not an entry of this
  // channel.
  return ModuleByName(alias, module);
}

bool TChannel::ModuleByName(const std::string& name, TModule*& module) const {
  TModule* m = nullptr;
  bool found = FChannels.Modules().FindModule(-2, name, m);
  module = found ? m : nullptr;
  return found;
}

bool TChannel::AliasRecordName(const std::string& alias, std::string& text) const {
  TModule* m = nullptr;
  if (!ModuleByAlias(alias, m) || !m->Record()) return false;
  text = m->Record()->GetDisplayName();
  return true;
}

std::string TChannel::TemplateFileName() const {
  std::string name = ChannelName();
  // The built-in channels use fixed templates. Others add .VXT to the name, so "Lab" gives
  // "Lab.VXT".
  if (name == kVexnetDefaultChannel) return kVexnetDefaultTemplate;
  if (name == kPassiveDefaultChannel) return kPassiveDefaultTemplate;
  return name + ".VXT";
}

void TChannel::VXObjDestroyed() {
  TVXObjBasicUsr::VXObjDestroyed();
  // ChannelDestroyed deletes this companion, so the base call must come first and nothing may
  // follow.
  FChannels.ChannelDestroyed(*this);  // frees this object
}

// ================================================================ TChannels

TChannels::TChannels(TModules& modules, TChannelSharedBlock* shared) : FModules(modules), FShared(shared) {
  // Finds or adds the VXL record under the database. It is made undeletable, and its ChannelName
  // field takes its choices from that record itself.
  TVXObj* rec = modules.Database().FindOrAddChild(VXLID);
  SetVXObj(rec);
  rec->SetFlag(rfNoDelete, true);
  rec->Desc().FieldByName("ChannelName").SetValuesSource(rec);
  EnsureDefaultChannels();
}

TChannels::~TChannels() {
  // Companions are freed before the record is released.
  FChannels.clear();
  SetVXObj(nullptr);
}

TChannel& TChannels::GetChannel(int index) const {
  if (index < 0 || index >= Count()) throw EChannel("GetChannel Index OOR " + std::to_string(index));
  return *FChannels[size_t(index)];
}

bool TChannels::FindChannel(const std::string& name, TChannel*& channel) const {
  for (auto& c : FChannels)
    if (c->ChannelName() == name) {
      channel = c.get();
      return true;
    }
  channel = nullptr;
  return false;
}

TChannel& TChannels::ChannelByName(const std::string& name) const {
  TChannel* c = nullptr;
  if (!FindChannel(name, c)) throw EChannel("Channel not found " + name);
  return *c;
}

int TChannels::IndexOf(const TChannel& channel) const {
  for (size_t i = 0; i < FChannels.size(); ++i)
    if (FChannels[i].get() == &channel) return int(i);
  return -1;
}

TChannel* TChannels::CurrentChannel() const {
  // Matches the record's current child against companions by record pointer.
  TVXObj* cur = Record() ? Record()->Current() : nullptr;
  if (!cur) return nullptr;
  for (auto& c : FChannels)
    if (c->Record() == cur) return c.get();
  return nullptr;
}

void TChannels::SetCurrentChannel(TChannel* channel) {
  if (Record()) Record()->SetCurrent(channel ? channel->Record() : nullptr);
}

std::string TChannels::DefaultChannelName() const {
  return Record() ? Get(*Record(), TVXLObj::ChannelName) : std::string();
}

void TChannels::SetDefaultChannelName(const std::string& name) {
  if (Record()) Set(*Record(), TVXLObj::ChannelName, name);
}

bool TChannels::HasChannelRecord(const std::string& name) const {
  if (TVXObj* l = Record())
    for (int i = 0; i < l->Count(); ++i)
      if (l->Child(i)->RecID() == VXNID && Get(*l->Child(i), TVXNObj::ChannelName) == name) return true;
  return false;
}

TVXObj& TChannels::AddChannelRecord(const std::string& name) {
  if (!Record()) throw EChannel("AddChannel: channels record gone");
  TVXObj* c = Record()->Add(VXNID);
  Set(*c, TVXNObj::ChannelName, name);
  return *c;
}

TChannel& TChannels::AddChannel(const std::string& name) {
  TVXObj& rec = AddChannelRecord(name);
  // SyncChannels creates the companion, and the loop finds it by record. If a sync is already
  // running, none is created and EChannel is thrown.
  SyncChannels();
  for (auto& c : FChannels)
    if (c->Record() == &rec) return *c;
  throw EChannel("AddChannel: no companion for " + name);
}

void TChannels::EnsureDefaultChannels() {
  TVXObj* l = Record();
  if (!l) return;
  auto addEntry = [](TVXObj& channel, const std::string& deviceName) {
    TVXObj* e = channel.Add(VXNDID);
    Set(*e, TVXNDObj::DeviceName, deviceName);
  };
  {
    TUpdateGuard lock(*l);
    if (!HasChannelRecord(kPassiveDefaultChannel))
      addEntry(AddChannelRecord(kPassiveDefaultChannel), kPassiveDefaultDevice);
    // The channel record FindOrAddChild yields is marked undeletable and given an entry whose
    // DeviceName choices come from the devices record.
    TVXObj* first = l->FindOrAddChild(VXNID);
    first->SetFlag(rfNoDelete, true);
    TVXObj* entry = first->FindOrAddChild(VXNDID);
    entry->Desc().FieldByName("DeviceName").SetValuesSource(&FModules.Devices());
    // Only an empty default is filled in, with that channel's name.
    if (DefaultChannelName().empty()) SetDefaultChannelName(Get(*first, TVXNObj::ChannelName));
  }
  EnsureNetworkChannel();
  TVXObj& devices = FModules.Devices();
  // Each device in dmExtDev mode with no channel of its name gets its own channel with one entry
  // for it. The name check prevents duplicates on later runs.
  for (int i = 0; i < devices.Count(); ++i) {
    TVXObj* d = devices.Child(i);
    if (d->RecID() != VXDRID || Get(*d, R::DeviceMode) != TDeviceMode::dmExtDev) continue;
    std::string name = Get(*d, R::DeviceName);
    if (HasChannelRecord(name)) continue;
    TUpdateGuard lock(*l);
    addEntry(AddChannelRecord(name), name);
  }
  SyncChannels();
}

void TChannels::EnsureNetworkChannel() {
  TVXObj* l = Record();
  if (!l) return;
  if (!HasChannelRecord(kVexnetDefaultChannel)) {
    // The mode is compared by its value: its display text depends on the user mode.
    std::vector<std::string> names;
    TVXObj& devices = FModules.Devices();
    for (int i = 0; i < devices.Count(); ++i) {
      TVXObj* d = devices.Child(i);
      if (d->RecID() == VXDRID && Get(*d, R::DeviceMode) == TDeviceMode::dmVexnet)
        names.push_back(Get(*d, R::DeviceName));
    }
    // With no network devices, no channel is added yet; a later call after detection can still add
    // it.
    if (!names.empty()) {
      TUpdateGuard lock(*l);
      TVXObj& channel = AddChannelRecord(kVexnetDefaultChannel);
      for (const std::string& n : names) Set(*channel.Add(VXNDID), TVXNDObj::DeviceName, n);
      // The new network channel becomes the default, replacing any earlier one.
      SetDefaultChannelName(kVexnetDefaultChannel);
    }
  }
  SyncChannels();
}

void TChannels::SyncChannels() {
  // A call made while a sync runs returns at once. TFlagGuard keeps FSyncing set for this scope.
  if (FSyncing) return;
  TFlagGuard guard(FSyncing);
  std::vector<std::unique_ptr<TChannel>> next;
  if (TVXObj* l = Record()) {
    for (int i = 0; i < l->Count(); ++i) {
      TVXObj* rec = l->Child(i);
      if (rec->RecID() != VXNID) continue;
      // A reused companion is moved out, leaving a null slot that the c && test skips.
      auto it = std::find_if(FChannels.begin(), FChannels.end(), [&](auto& c) { return c && c->Record() == rec; });
      if (it != FChannels.end()) next.push_back(std::move(*it));
      else next.push_back(std::make_unique<TChannel>(*this, *rec));
    }
  }
  // What is left belongs to records that are no longer channels of this list.
  std::vector<std::unique_ptr<TChannel>> gone = std::move(FChannels);
  FChannels = std::move(next);
  gone.clear();
  // Names are published on every sync, even when nothing changed.
  PublishChannelNames();
}

std::string TChannels::ChannelNamesText() const {
  std::string text;
  for (size_t i = 0; i < FChannels.size(); ++i) {
    if (i) text += ",";
    text += FChannels[i]->ChannelName();
  }
  return text;
}

void TChannels::PublishChannelNames() {
  if (FShared) FShared->SetChannelNames(ChannelNamesText());
}

void TChannels::SaveChannels() { FModules.SaveDatabase(); }

void TChannels::Clear() { FChannels.clear(); }

void TChannels::ChannelDestroyed(TChannel& channel) {
  auto it = std::find_if(FChannels.begin(), FChannels.end(), [&](auto& c) { return c.get() == &channel; });
  if (it == FChannels.end()) return;
  // Moved out and erased before reset, so the list no longer holds the companion while it is
  // destroyed.
  std::unique_ptr<TChannel> doomed = std::move(*it);
  FChannels.erase(it);
  doomed.reset();
  PublishChannelNames();
}

// Any change to the channels record re-syncs the companions.
void TChannels::VXObjChanged() { SyncChannels(); }

void TChannels::VXObjDestroyed() {
  // Companions are freed before the base class lets go of the record.
  Clear();
  TVXObjBasicUsr::VXObjDestroyed();
}

}  // namespace elx
