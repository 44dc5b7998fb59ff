// Channels over a device database in a temporary application folder; no network needed: the
// devices are made directly as modules of the collection.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Services.h"
#include "core/VXFObj.h"
#include "core/VXObjFields.h"
#include "net/Channels.h"
#include "records/Devices.h"
#include "tests/TestUtil.h"

namespace elx::test {
namespace {

using R = TVXDRObj;
using enum TDeviceMode;
using enum TDeviceType;

// A name of our own for the shared block, so that parallel test runs never meet.
std::string UniqueBlockName() {
  // The process id and a random number keep the name apart between runs. The leading slash is the
  // form shm_open takes.
  std::random_device rd;
  return "/elx-test-chan-" + std::to_string(getpid()) + "-" + std::to_string(rd());
}

// The collection and its channels in a temporary application folder.
struct TRig {
  // Members are built in this order: Log exists before Scope's services log into it, and Block
  // before the TChannels that writes to it.
  TTempDir Dir;
  std::vector<std::string> Log;
  TScopedServices Scope;
  std::vector<TExternalDevice> External;
  TChannelSharedBlock Block{UniqueBlockName()};
  std::unique_ptr<TModules> Modules;
  std::unique_ptr<TChannels> Channels;

  // Open runs in the constructor body, after every member above is built.
  explicit TRig(bool userMode = true, std::vector<TExternalDevice> external = {})
      : Scope(MakeServices(userMode)), External(std::move(external)) {
    Open();
  }
  TVXServices MakeServices(bool userMode) {
    TVXServices s;
    // The log lambda captures this, so the services must not outlive the rig.
    s.Log = [this](std::string_view l) { Log.emplace_back(l); };
    s.Settings.UserMode = userMode;
    // Now always returns the same value.
    s.Now = [] { return 46000.5; };
    return s;
  }
  void Open() {
    TModulesSettings s;
    s.ShouldAutoScanForModules = false;
    // Auto-scanning is off, so the only devices are those made through Device. The lambda reads
    // External on each call.
    Modules = std::make_unique<TModules>(Dir.Path().string(), s, [this] { return External; });
    Channels = std::make_unique<TChannels>(*Modules, &Block);
  }
  // Saves (by freeing the collection) and loads the database again.
  void Reopen() {
    // Channels goes before Modules because TChannels was built on *Modules; Open then loads what
    // the folder holds.
    Channels.reset();
    Modules.reset();
    Open();
  }
  // Makes a module at addr and sets its name, mode, type and the record's port field; an empty
  // port leaves that field empty.
  TModule& Device(const std::string& name, int addr, TDeviceMode mode, TDeviceType type, const std::string& port = {}) {
    TModule& m = Modules->CreateModule(addr);
    m.SetDeviceName(name);
    m.SetDeviceMode(mode);
    m.SetDeviceType(type);
    Set(*m.Record(), R::DevicePortName, port);
    return m;
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int i = 0; i < Channels->Count(); ++i) out.push_back(Channels->GetChannel(i).ChannelName());
    return out;
  }
  // The explicit resets free Channels before Modules, whatever order the members would be
  // destroyed in.
  ~TRig() {
    Channels.reset();
    Modules.reset();
  }
};

// Lists each entry's DeviceName field, not its alias.
std::vector<std::string> EntryNames(const TChannel& c) {
  std::vector<std::string> out;
  for (TVXObj* e : c.Entries()) out.push_back(Get(*e, TVXNDObj::DeviceName));
  return out;
}

using Names = std::vector<std::string>;

// ---------------------------------------------------------------- built-in channels

TEST(Channels, FreshDatabaseGetsThePassiveChannelOnly) {
  // A new database gets one channel, index 0, holding only the passive default device; it is also
  // the default channel, and no channel is current.
  TRig rig;
  EXPECT_EQ(rig.Names(), Names{kPassiveDefaultChannel});
  TChannel& c = rig.Channels->GetChannel(0);
  EXPECT_EQ(EntryNames(c), Names{kPassiveDefaultDevice});
  EXPECT_EQ(rig.Channels->DefaultChannelName(), kPassiveDefaultChannel);
  EXPECT_EQ(c.DetectorMode(), dmPasive);
  EXPECT_EQ(c.FirstDeviceName(), kPassiveDefaultDevice);
  EXPECT_EQ(c.ModuleCount(), 1);
  EXPECT_FALSE(c.PortName().empty());
  EXPECT_EQ(rig.Channels->CurrentChannel(), nullptr);
  // The channels record and the first channel resist deleting.
  EXPECT_TRUE(rig.Channels->Record()->HasFlags(rfNoDelete));
  EXPECT_TRUE(c.Record()->HasFlags(rfNoDelete));
  EXPECT_EQ(rig.Channels->Record()->Owner(), &rig.Modules->Database());
}

// The external device's channel comes between the passive and network channels.
TEST(Channels, BuiltInChannelsAreCreatedOnceAcrossRestarts) {
  TRig rig(true, {{"Ext Detector", "ext.so"}});
  rig.Device("DET", 3, dmVexnet, dtDetector);
  rig.Channels->EnsureNetworkChannel();
  const Names expected{kPassiveDefaultChannel, "Ext Detector", kVexnetDefaultChannel};
  EXPECT_EQ(rig.Names(), expected);
  // Calling the Ensure methods again or reopening the database neither adds nor reorders channels,
  // and the network channel stays the default once it exists.
  rig.Channels->EnsureDefaultChannels();
  rig.Channels->EnsureNetworkChannel();
  EXPECT_EQ(rig.Names(), expected);
  rig.Reopen();
  EXPECT_EQ(rig.Names(), expected);
  EXPECT_EQ(rig.Channels->DefaultChannelName(), kVexnetDefaultChannel);
}

TEST(Channels, ExternalDeviceGetsAChannelOfItsName) {
  TRig rig(true, {{"Ext Detector", "ext.so"}});
  TChannel* c = nullptr;
  ASSERT_TRUE(rig.Channels->FindChannel("Ext Detector", c));
  EXPECT_EQ(EntryNames(*c), Names{"Ext Detector"});
  EXPECT_EQ(c->DetectorMode(), dmExtDev);
  // It does not become the default channel.
  EXPECT_EQ(rig.Channels->DefaultChannelName(), kPassiveDefaultChannel);
}

// The network channel lists network devices in creation order, skipping the passive "Side". It
// gets index 1 and becomes the default channel.
TEST(Channels, NetworkChannelIsCreatedOnceANetworkDeviceIsKnown) {
  // The mode is recognised by its value whether or not enumeration texts carry their prefix.
  for (bool userMode : {false, true}) {
    SCOPED_TRACE(userMode ? "user mode" : "developer mode");
    TRig rig(userMode);
    TChannel* c = nullptr;
    EXPECT_FALSE(rig.Channels->FindChannel(kVexnetDefaultChannel, c));
    rig.Device("PUMP", 6, dmVexnet, dtPump);
    rig.Device("Side", 9, dmPasive, dtDetector);
    rig.Device("DET", 3, dmVexnet, dtDetector);
    rig.Channels->EnsureNetworkChannel();
    EXPECT_TRUE(rig.Channels->FindChannel(kVexnetDefaultChannel, c));
    if (c) {
      EXPECT_EQ(EntryNames(*c), (Names{"PUMP", "DET"}));
      EXPECT_EQ(c->DetectorMode(), dmVexnet);
      EXPECT_EQ(c->Index(), 1);
    }
    EXPECT_EQ(rig.Channels->DefaultChannelName(), kVexnetDefaultChannel);
    // A later device does not change the existing channel.
    rig.Device("AS", 7, dmVexnet, dtAutoSampler);
    rig.Channels->EnsureNetworkChannel();
    EXPECT_EQ(rig.Names(), (Names{kPassiveDefaultChannel, kVexnetDefaultChannel}));
    if (c) {
      EXPECT_EQ(EntryNames(*c), (Names{"PUMP", "DET"}));
    }
  }
}

TEST(Channels, NoNetworkChannelWithoutNetworkDevices) {
  TRig rig;
  rig.Device("Side", 9, dmPasive, dtDetector);
  rig.Channels->EnsureNetworkChannel();
  EXPECT_EQ(rig.Names(), Names{kPassiveDefaultChannel});
  EXPECT_EQ(rig.Channels->DefaultChannelName(), kPassiveDefaultChannel);
}

// ---------------------------------------------------------------- resolution

// A channel "Mixed": a missing device, a pump without port, a detector with port, a second
// entry for the missing device under the alias the detector also has.
struct TMixed : TRig {
  // These member initialisers run after TRig's constructor, so the devices exist before the
  // channel and its five entries are added.
  TModule& Pump = Device("PUMP", 6, dmVexnet, dtPump);
  TModule& Det = Device("DET", 3, dmVexnet, dtDetector, "COM5");
  TModule& Side = Device("Side", 9, dmPasive, dtDetector, "COM7");
  TChannel& C = Channels->AddChannel("Mixed");
  TMixed() {
    C.AddEntry("Ghost", "G");
    C.AddEntry("PUMP", "P");
    C.AddEntry("Ghost", "X");
    C.AddEntry("DET", "D");
    C.AddEntry("DET", "X");
  }
};

// Entries whose device is missing are skipped. The mode comes from PUMP, the first existing
// device, but the port comes from DET, since PUMP has none.
TEST(ChannelResolution, DeviceFactsComeFromTheFirstExistingDevices) {
  TMixed rig;
  EXPECT_EQ(rig.C.DetectorMode(), dmVexnet);
  EXPECT_EQ(rig.C.PortName(), "COM5");
  EXPECT_EQ(rig.C.FirstDeviceName(), "PUMP");
  // The count is 3 because DET resolves twice (aliases D and X) and both Ghost entries are
  // skipped; ModuleByIndex counts only resolved entries and answers nullptr outside 0 to 2.
  EXPECT_EQ(rig.C.ModuleCount(), 3);
  EXPECT_EQ(rig.C.ModuleByIndex(0), &rig.Pump);
  EXPECT_EQ(rig.C.ModuleByIndex(1), &rig.Det);
  EXPECT_EQ(rig.C.ModuleByIndex(2), &rig.Det);
  EXPECT_EQ(rig.C.ModuleByIndex(3), nullptr);
  EXPECT_EQ(rig.C.ModuleByIndex(-1), nullptr);
}

// A failed lookup also sets the out pointer to nullptr.
TEST(ChannelResolution, ModuleByAddrLooksOnlyAtTheChannel) {
  TMixed rig;
  TModule* m = nullptr;
  EXPECT_TRUE(rig.C.ModuleByAddr(3, m));
  EXPECT_EQ(m, &rig.Det);
  EXPECT_FALSE(rig.C.ModuleByAddr(9, m));  // "Side" is not in the channel
  EXPECT_EQ(m, nullptr);
}

// Aliases are tried in entry order, case-sensitively, and entries whose device is missing are
// passed over: "X" first names Ghost, then DET. When no alias matches, the text is tried as a
// device name, even for a device outside the channel such as "Side".
TEST(ChannelResolution, AliasesAndNames) {
  TMixed rig;
  struct Row {
    const char* name;
    std::string alias;
    TModule* expected;
  } rows[] = {
      {"alias of an entry", "P", &rig.Pump},
      {"second entry of an alias whose first does not resolve", "X", &rig.Det},
      {"alias of a missing device only", "G", nullptr},
      {"case matters", "p", nullptr},
      {"device name of the channel used as alias", "DET", &rig.Det},
      {"device name outside the channel used as alias", "Side", &rig.Side},
      {"nothing", "Nope", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The pointer starts at 1, so every row proves it is written: nullptr on failure. On failure
    // the text stays "unchanged"; on success it is the record's display name.
    TModule* m = reinterpret_cast<TModule*>(1);
    EXPECT_EQ(rig.C.ModuleByAlias(r.alias, m), r.expected != nullptr);
    EXPECT_EQ(m, r.expected);
    std::string text = "unchanged";
    EXPECT_EQ(rig.C.AliasRecordName(r.alias, text), r.expected != nullptr);
    EXPECT_EQ(text, r.expected ? r.expected->Record()->GetDisplayName() : "unchanged");
  }
  // ModuleByName finds the passive default device, which is no entry of Mixed.
  TModule* m = nullptr;
  EXPECT_TRUE(rig.C.ModuleByName(kPassiveDefaultDevice, m));
  EXPECT_EQ(m->DeviceName(), kPassiveDefaultDevice);
  EXPECT_FALSE(rig.C.ModuleByName("Ghost", m));
  EXPECT_EQ(m, nullptr);
}

// A channel whose devices are all missing gives dmUnspecified, empty port and first name, and 0
// modules.
TEST(ChannelResolution, ChannelOfMissingDevicesResolvesToNothing) {
  TRig rig;
  TChannel& c = rig.Channels->AddChannel("Empty");
  c.AddEntry("Ghost", "G");
  c.AddEntry("Phantom", "P");
  EXPECT_EQ(c.DetectorMode(), dmUnspecified);
  EXPECT_EQ(c.PortName(), "");
  EXPECT_EQ(c.FirstDeviceName(), "");
  EXPECT_EQ(c.ModuleCount(), 0);
  EXPECT_EQ(c.ModuleByIndex(0), nullptr);
}

// The entry is added before its device exists.
TEST(ChannelResolution, ResolvesAgainAfterDevicesChange) {
  TRig rig;
  TChannel& c = rig.Channels->AddChannel("Later");
  c.AddEntry("DET", "D");
  TModule* m = nullptr;
  EXPECT_FALSE(c.ModuleByAlias("D", m));
  EXPECT_EQ(c.DetectorMode(), dmUnspecified);
  // Detection finds the device: the entry now resolves.
  TModule& det = rig.Device("DET", 3, dmVexnet, dtDetector, "COM4");
  rig.Channels->EnsureNetworkChannel();
  EXPECT_TRUE(c.ModuleByAlias("D", m));
  EXPECT_EQ(m, &det);
  EXPECT_EQ(c.DetectorMode(), dmVexnet);
  EXPECT_EQ(c.PortName(), "COM4");
  // A renamed device no longer answers to the old name.
  det.SetDeviceName("DET2");
  EXPECT_FALSE(c.ModuleByAlias("D", m));
  EXPECT_EQ(c.ModuleCount(), 0);
  // A deleted device record takes its module with it.
  det.SetDeviceName("DET");
  // Deleting the device's record from Devices removes the module, so the entry fails to resolve
  // again.
  TVXObj& devices = rig.Modules->Devices();
  devices.DeleteChild(devices.IndexOf(det.Record()));
  EXPECT_FALSE(c.ModuleByAlias("D", m));
  EXPECT_EQ(c.ModuleCount(), 0);
}

// ---------------------------------------------------------------- the list

TEST(ChannelList, LookupsAndTheirErrors) {
  // Mixed is index 1, after the passive channel. FindChannel is case-sensitive and sets its out
  // pointer to nullptr when it finds nothing.
  TMixed rig;
  EXPECT_EQ(&rig.Channels->ChannelByName("Mixed"), &rig.C);
  EXPECT_EQ(rig.C.Index(), 1);
  TChannel* c = reinterpret_cast<TChannel*>(1);
  EXPECT_FALSE(rig.Channels->FindChannel("mixed", c));
  EXPECT_EQ(c, nullptr);
  // Out-of-range indexes on either side and unknown names throw EChannel with these texts.
  struct Row {
    const char* name;
    std::function<void()> call;
    std::string message;
  } rows[] = {
      {"index past the end", [&] { rig.Channels->GetChannel(2); }, "GetChannel Index OOR 2"},
      {"negative index", [&] { rig.Channels->GetChannel(-1); }, "GetChannel Index OOR -1"},
      {"unknown name", [&] { rig.Channels->ChannelByName("mixed"); }, "Channel not found mixed"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    try {
      r.call();
      ADD_FAILURE() << "no exception";
    } catch (const EChannel& e) {
      EXPECT_EQ(std::string(e.what()), r.message);
    }
  }
}

// The two built-in channel names map to fixed template names; any other name, even one differing
// only in case, gives its own name plus ".VXT".
TEST(ChannelList, TemplateFileNames) {
  TRig rig;
  TChannel& c = rig.Channels->AddChannel("HPLC 1");
  struct Row {
    const char* name;
    std::string channel, expected;
  } rows[] = {
      {"network channel", kVexnetDefaultChannel, "VexnetDefaultTemplate.VXT"},
      {"passive channel", kPassiveDefaultChannel, "PasiveDefaultTemplate.VXT"},
      {"own channel", "HPLC 1", "HPLC 1.VXT"},
      {"name differing in case only", "vexnet default channel", "vexnet default channel.VXT"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    c.SetChannelName(r.channel);
    EXPECT_EQ(c.TemplateFileName(), r.expected);
  }
}

TEST(ChannelList, FollowsTheChannelRecords) {
  TRig rig;
  TVXObj& list = *rig.Channels->Record();
  // A record added by an editor gets its companion through the change announcement.
  TVXObj* rec = list.Add(VXNID);
  Set(*rec, TVXNObj::ChannelName, std::string("Edited"));
  EXPECT_EQ(rig.Names(), (Names{kPassiveDefaultChannel, "Edited"}));
  EXPECT_EQ(rig.Channels->GetChannel(1).Record(), rec);
  // Set current.
  rig.Channels->SetCurrentChannel(&rig.Channels->GetChannel(1));
  EXPECT_EQ(list.Current(), rec);
  EXPECT_EQ(rig.Channels->CurrentChannel(), &rig.Channels->GetChannel(1));
  // Deleting the record frees its companion.
  list.DeleteChild(list.IndexOf(rec));
  EXPECT_EQ(rig.Names(), Names{kPassiveDefaultChannel});
  EXPECT_EQ(rig.Channels->CurrentChannel(), nullptr);
  // The first channel and the list stay when children are deleted in bulk.
  rig.Channels->AddChannel("Other");
  list.DeleteChildren(VXNID, 0);
  EXPECT_EQ(rig.Names(), Names{kPassiveDefaultChannel});
}

// Deleting the channels record from the database leaves TChannels with no record, 0 channels, and
// no channel to find.
TEST(ChannelList, LosingTheChannelsRecordDetaches) {
  TRig rig;
  TVXFObj& db = rig.Modules->Database();
  db.DeleteChild(db.IndexOf(rig.Channels->Record()));
  EXPECT_EQ(rig.Channels->Record(), nullptr);
  EXPECT_EQ(rig.Channels->Count(), 0);
  TChannel* c = nullptr;
  EXPECT_FALSE(rig.Channels->FindChannel(kPassiveDefaultChannel, c));
}

// The ChannelName values are the channel names in order.
TEST(ChannelList, ValueListsOfferChannelsAndDevices) {
  TMixed rig;
  TVXObj& list = *rig.Channels->Record();
  std::vector<std::string> values;
  list.GetValuesList(list.Fields().IndexOf("ChannelName"), values);
  EXPECT_EQ(values, (Names{kPassiveDefaultChannel, "Mixed"}));
  // An entry's DeviceName values offer every device in the database, not only the channel's.
  TVXObj* entry = rig.C.Entries().at(0);
  entry->GetValuesList(entry->Fields().IndexOf("DeviceName"), values);
  EXPECT_EQ(values, (Names{kPassiveDefaultDevice, "PUMP", "DET", "Side"}));
}

// SaveChannels writes the channel, and after Reopen both it and its entry's alias are read back.
TEST(ChannelList, SavedChannelsComeBack) {
  TRig rig;
  TChannel& c = rig.Channels->AddChannel("Saved");
  c.AddEntry("DET", "D");
  rig.Channels->SaveChannels();
  rig.Reopen();
  TChannel* back = nullptr;
  ASSERT_TRUE(rig.Channels->FindChannel("Saved", back));
  ASSERT_EQ(back->Entries().size(), 1u);
  EXPECT_EQ(Get(*back->Entries()[0], TVXNDObj::DeviceAlias), "D");
}

// ---------------------------------------------------------------- shared memory block

// The block opened again by name, read-only, as another program would.
class TBlockReader {
 public:
  // shm_open fails if the block does not exist. FData stays null then, and also when the size is 0
  // or mmap fails.
  explicit TBlockReader(const std::string& name) {
    int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0) FSize = size_t(st.st_size);
    void* p = FSize ? mmap(nullptr, FSize, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    // The descriptor can be closed at once because a mapping stays valid after its descriptor is
    // closed.
    close(fd);
    if (p != MAP_FAILED) FData = static_cast<const uint8_t*>(p);
  }
  ~TBlockReader() {
    if (FData) munmap(const_cast<uint8_t*>(FData), FSize);
  }
  bool Ok() const { return FData != nullptr; }
  size_t Size() const { return FSize; }
  uint8_t At(size_t i) const { return FData[i]; }
  // Reads the first four bytes as a little-endian 32-bit value. The top byte is cast before the
  // shift, so the shift is not done in int.
  uint32_t Header() const { return uint32_t(At(0) | At(1) << 8 | At(2) << 16 | uint32_t(At(3)) << 24); }
  // The length byte sits at 5132 and the text starts at 5133; 5133 + 255 = 5388, the running
  // flag's byte, so at most 255 bytes of names fit.
  std::string Names() const { return std::string(reinterpret_cast<const char*>(FData + 5133), At(5132)); }

 private:
  const uint8_t* FData = nullptr;
  size_t FSize = 0;
};

// The block's size, 5389, is also written in its first four bytes. The running flag is its last
// byte, at 5388, and it starts at 0.
TEST(ChannelSharedBlock, HoldsSizeNamesAndRunningFlag) {
  TRig rig;
  TBlockReader block(rig.Block.Name());
  ASSERT_TRUE(block.Ok());
  EXPECT_EQ(block.Size(), 5389u);
  EXPECT_EQ(block.Header(), 5389u);
  EXPECT_EQ(block.Names(), kPassiveDefaultChannel);
  EXPECT_EQ(block.At(5388), 0);

  // The names text is rewritten when a channel is added or renamed and when the network channel
  // appears, joined with commas.
  TChannel& c = rig.Channels->AddChannel("HPLC 1");
  EXPECT_EQ(block.Names(), std::string(kPassiveDefaultChannel) + ",HPLC 1");
  c.SetChannelName("HPLC 2");
  EXPECT_EQ(block.Names(), std::string(kPassiveDefaultChannel) + ",HPLC 2");
  rig.Device("DET", 3, dmVexnet, dtDetector);
  rig.Channels->EnsureNetworkChannel();
  EXPECT_EQ(block.Names(), std::string(kPassiveDefaultChannel) + ",HPLC 2," + kVexnetDefaultChannel);

  rig.Block.SetRunning(true);
  EXPECT_EQ(block.At(5388), 1);
  EXPECT_TRUE(rig.Block.Running());
  rig.Block.SetRunning(false);
  EXPECT_EQ(block.At(5388), 0);

  // Nothing else is written.
  int stray = 0;
  // Bytes 4 to 5131 lie between the header and the length byte and must stay zero.
  for (size_t i = 4; i < 5132; ++i) stray += block.At(i) != 0;
  EXPECT_EQ(stray, 0);
}

// Two 150-character names plus the passive name and two commas exceed 255. ChannelNamesText keeps
// them all, while the block keeps only the first 255 bytes.
TEST(ChannelSharedBlock, LongListIsCut) {
  TRig rig;
  std::string a(150, 'a'), b(150, 'b');
  rig.Channels->AddChannel(a);
  rig.Channels->AddChannel(b);
  std::string full = std::string(kPassiveDefaultChannel) + "," + a + "," + b;
  EXPECT_EQ(rig.Channels->ChannelNamesText(), full);
  TBlockReader block(rig.Block.Name());
  ASSERT_TRUE(block.Ok());
  EXPECT_EQ(block.Names(), full.substr(0, 255));
  EXPECT_EQ(rig.Block.ChannelNames(), full.substr(0, 255));
  EXPECT_EQ(block.At(5388), 0);  // the cut text stops short of the running flag
}

// Constructing the block opens nothing; the first write creates it.
TEST(ChannelSharedBlock, CreatedOnFirstUseAndRemovedAtTheEnd) {
  std::string name = UniqueBlockName();
  {
    TChannelSharedBlock b(name);
    EXPECT_FALSE(b.IsOpen());
    EXPECT_FALSE(TBlockReader(name).Ok());
    b.SetRunning(true);
    EXPECT_TRUE(b.IsOpen());
    EXPECT_TRUE(TBlockReader(name).Ok());
  }
  // Destroying the block removes it by name, so a later shm_open fails with ENOENT.
  EXPECT_FALSE(TBlockReader(name).Ok());
  EXPECT_EQ(shm_open(name.c_str(), O_RDONLY, 0), -1);
  EXPECT_EQ(errno, ENOENT);
}

// The default name is "/ElxSharedMem" followed by the user id.
TEST(ChannelSharedBlock, DefaultNameCarriesTheUser) {
  EXPECT_EQ(TChannelSharedBlock::DefaultName(), "/ElxSharedMem" + std::to_string(getuid()));
}

// A name with inner slashes cannot be opened. Both writes are then ignored, the block stays
// closed, Running reads false, and exactly one log line is written.
TEST(ChannelSharedBlock, UnusableNameIsLoggedAndIgnored) {
  TRecordingServices services;
  TChannelSharedBlock b("/no/slashes/allowed");
  b.SetChannelNames("x");
  b.SetRunning(true);
  EXPECT_FALSE(b.IsOpen());
  EXPECT_FALSE(b.Running());
  EXPECT_EQ(services.LogLines.size(), 1u);  // once, not per write
}

}  // namespace
}  // namespace elx::test
