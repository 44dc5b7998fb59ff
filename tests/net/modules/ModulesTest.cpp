// Device modules and their properties on the simulated network, on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Services.h"
#include "core/VXObjFields.h"
#include "net/Modules.h"
#include "sim/InProcessNet.h"
#include "tests/TestUtil.h"

namespace elx::test {
namespace {

using enum TModuleDetectState;
using enum TModulePropTypeID;

// A detector at 3, a pump at 4 and a generic device at 6 that carries two scaled properties.
constexpr const char* kScenario = R"({"devices":[
  {"id":"KDU 120 UV detector","addr":3},
  {"id":"KPU 7120 gradient pump","addr":4,"flow":1},
  {"id":"GEN 6","addr":6,"model":"generic","properties":[
    {"name":"GAIN","id":50,"type":"u2/.1","value":12.3},
    {"name":"OFFS","id":51,"type":"s4/*5","value":2}]}]})";

// Parses the scenario text above. A parse failure throws the parser's error, and since Net is
// built from this call, the error leaves the TRig constructor before any test body runs on a
// half-built network.
sim::TSimScenario Scenario() {
  auto r = sim::ParseScenario(kScenario);
  if (!r.Ok) throw std::runtime_error(r.Error);
  return r.Scenario;
}

// The network, the services wired to it, and the collection in a temporary application folder.
struct TRig {
  // The application folder the collection reads and writes its database in; the database tests
  // copy VXD.VXD and VXD.ASC out of it.
  TTempDir Dir;
  // Declared before Scope because MakeServices, run by Scope's initializer, hands out this
  // network's clock, events and device files.
  sim::TInProcessNet Net{Scenario()};
  std::vector<std::string> Log;
  // Installs the services for the rig's lifetime; everything built after it, the collection
  // included, sees the simulated network through them.
  TScopedServices Scope{MakeServices()};
  // Held by pointer so the collection is made in the constructor body, once the services are in
  // place, and can be destroyed first in the destructor.
  std::unique_ptr<TModules> Modules;

  // By default the automatic scan is off, so each test creates and describes its modules itself;
  // passing default settings, as the scan test does, turns the scan back on.
  explicit TRig(TModulesSettings s = NoAutoScan()) { Modules = std::make_unique<TModules>(Dir.Path().string(), s); }

  static TModulesSettings NoAutoScan() {
    TModulesSettings s;
    s.ShouldAutoScanForModules = false;
    return s;
  }
  // Log lines are collected for the Logged checks, ticks and event processing come from the
  // virtual clock, and device files open handles on the simulated network.
  TVXServices MakeServices() {
    TVXServices s;
    s.Log = [this](std::string_view l) { Log.emplace_back(l); };
    s.Ticks = [this] { return Net.Ticks(); };
    // A fixed moment, so anything taken from this clock is the same on every run.
    s.Now = [] { return 46000.5; };  // 2025-12-09 12:00:00
    s.ProcessEvents = [this] { Net.ProcessEvents(); };
    s.DeviceFiles = &Net.DeviceFiles();
    return s;
  }
  // Main-timer ticks every step ms for ms.
  void Run(int64_t ms, int64_t step = 10) {
    for (int64_t t = 0; t < ms; t += step) {
      Net.Advance(step);
      Modules->DoTimer();
    }
  }
  // Creates the module, starts its description and ticks in 10 ms steps while it is detecting, for
  // at most 200 steps (2 s of virtual time). It returns even if detection has not ended; callers
  // check the state themselves.
  TModule& Described(int addr) {
    TModule& m = Modules->CreateModule(addr);
    m.StartDescribe();
    for (int i = 0; i < 200 && m.IsDetecting(); ++i) Run(10);
    // Ten more ticks so the readable properties' first values arrive before the test looks at
    // them.
    Run(100);  // the first values come in
    return m;
  }
  // The simulated device's side of a property, whose read and write counters and stamps show what
  // actually went over the network.
  sim::TSimProperty& SimProp(int addr, const char* name) { return *Net.Network().Device(addr)->Prop(name); }
  // Matches a part of any line, so callers can ignore prefixes such as "ERR: ".
  bool Logged(std::string_view text) const {
    return std::any_of(Log.begin(), Log.end(), [&](auto& l) { return l.find(text) != std::string::npos; });
  }
  // Destroys the collection while the services and the network it uses still exist.
  ~TRig() { Modules.reset(); }
};

// Throws with the missing name rather than handing back a null reference, so a test fails with a
// readable message.
TModuleProp& PropNamed(TModule& m, const std::string& name) {
  TModuleProp* p = nullptr;
  if (!m.GetPropByName(name, p)) throw std::runtime_error("no property " + name);
  return *p;
}

// ---------------------------------------------------------------- type descriptors

TEST(ModulePropType, DescriptorsGiveTypeSizeScaleAndDecimals) {
  // Each row gives a descriptor and the type, value size, scale and decimals it must parse to.
  // Worked: "u2/.1" is a two-byte word with scale 10 and one decimal, "s2/.3" a signed word with
  // scale 1000 and three decimals, and "u2/.0" keeps scale 0, meaning no scaling.
  struct Row {
    const char* name;
    const char* desc;
    TModulePropTypeID type;
    int size;
    float scale;
    int decimals;
  } rows[] = {
      {"command keeps the size", "e", ptCommand, 7, 0, 0},
      {"plain word", "u2", ptWord, 2, 0, 0},
      {"tenths", "u2/.1", ptWord, 2, 10, 1},
      {"point zero keeps scale 0", "u2/.0", ptWord, 2, 0, 0},
      {"times five", "s4/*5", ptInt32, 4, 5, 2},
      {"single", "f4", ptSingle, 4, 0, 0},
      {"signed word, thousandths", "s2/.3", ptInt16, 2, 1000, 3},
      {"unknown keeps the size", "prgbyteskpu1.3", ptUnknown, 7, 0, 0},
      {"\"e\" only exactly", "ex", ptUnknown, 7, 0, 0},
      {"suffix without number", "u2/.", ptWord, 2, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The second argument is the size kept when the descriptor names none, so the command, the
    // unknown text and "ex" all report 7.
    TPropType t = ParseTypeDesc(r.desc, 7);
    EXPECT_EQ(t.TypeID, r.type);
    EXPECT_EQ(t.ValSize, r.size);
    EXPECT_EQ(t.Scale, r.scale);
    EXPECT_EQ(t.Decimals, r.decimals);
  }
}

// Intervals are rounded up to the next multiple of 200 ms: 450 becomes 600, 1 becomes 200 and 250
// becomes 400. Zero or a negative interval polls every 1000 ms only with pfDefaultPoll, and 0
// without the flag means never polled.
TEST(ModulePropType, UpdateIntervalIsQuantisedTo200ms) {
  struct Row {
    const char* name;
    int32_t interval, flags, expected;
  } rows[] = {
      {"450 polls every 600", 450, 0, 600},
      {"400 stays", 400, 0, 400},
      {"1 becomes 200", 1, 0, 200},
      {"0 with the default-poll flag", 0, pfDefaultPoll, 1000},
      {"negative with the flag", -5, pfDefaultPoll, 1000},
      {"0 without flag never polls", 0, 0, 0},
      {"an interval wins over the flag", 250, pfDefaultPoll, 400},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(EffectiveUpdateInterval(r.interval, r.flags), r.expected);
  }
}

// ---------------------------------------------------------------- describing

TEST(Modules, DescribingLearnsThePropertiesOfTheDevice) {
  // The module's properties are compared one by one with the simulated device's own list: count,
  // identifier, name, type text, and writable against input and readable against output.
  TRig rig;
  TModule& m = rig.Described(6);
  EXPECT_EQ(m.DetectState(), dsPresent);
  EXPECT_FALSE(m.IsDetecting());
  EXPECT_FALSE(rig.Modules->AnyDetecting());
  // Taken from the simulated device, so properties it carries beyond the two listed in the
  // scenario text are checked too.
  const auto& simProps = rig.Net.Network().Device(6)->Props();
  EXPECT_EQ(m.PropCount(), int(simProps.size()));
  for (const sim::TSimProperty& sp : simProps) {
    SCOPED_TRACE(sp.Name());
    TModuleProp* p = nullptr;
    if (!m.GetPropByID(sp.Id(), p)) {
      ADD_FAILURE() << "missing";
      continue;
    }
    EXPECT_EQ(p->PropDesc(), sp.Name());
    EXPECT_EQ(p->TypeDesc(), sp.Type());
    EXPECT_EQ(p->Writable(), sp.Input());
    EXPECT_EQ(p->Readable(), sp.Output());
    // The property record carries the same.
    EXPECT_EQ(Get(*p->Record(), TVXDPObj::PropIDStr), std::to_string(sp.Id()));
  }
  // RESET and STATUS are not in the scenario text; they come from the simulated device and still
  // get their types from their descriptions.
  EXPECT_EQ(PropNamed(m, "RESET").TypeID(), ptCommand);
  EXPECT_EQ(PropNamed(m, "STATUS").TypeID(), ptInt16);
  // The readable values came in.
  EXPECT_EQ(PropNamed(m, "GAIN").ModValStr(), "123");
  EXPECT_EQ(PropNamed(m, "OFFS").ModValStr(), "10");
}

TEST(Modules, DetectionEndsWithTheLastDescriptionReply) {
  // Passive mode gives the collection no driver, so nothing goes out and every reply is fed in by
  // hand through HandleReply.
  TVXServices s;
  TScopedServices scope(s);
  TTempDir dir;
  TModulesSettings set;
  set.DevMode = TDeviceMode::dmPasive;  // no driver: replies are fed by hand
  TModules modules(dir.Path().string(), set);
  TModule& m = modules.CreateModule(9);
  m.StartDescribe();
  // Starting a description queues two actions; processing them without a driver drops them, and
  // the replies below still drive the description.
  EXPECT_EQ(m.QueuedActions(), 2u);
  m.ProcessActions();  // dropped: no driver
  // An input list naming identifiers 32, 33 and 34, each as two bytes with the low byte first,
  // leaves three descriptions outstanding.
  m.HandleReply({9, 0, 0, oiInputList, 0, 32, 0, 33, 0, 34, 0});
  EXPECT_EQ(m.OutstandingDescriptions(), 3);
  // Builds a description reply in the same layout: identifier low then high, a byte, the name's
  // length, the name, then a length 2 and the type text "u2".
  auto desc = [](uint16_t id, const std::string& name) {
    std::string d{9, 0, 0, char(oiInputDesc), 0, char(id), char(id >> 8), 1, char(name.size())};
    d += name + "\x02u2";
    return std::vector<uint8_t>(d.begin(), d.end());
  };
  m.HandleReply(desc(32, "A"));
  // An empty name still counts as answered, so one description is left after this reply while the
  // module stays detecting.
  m.HandleReply(desc(33, ""));  // an empty name creates no property
  EXPECT_EQ(m.DetectState(), dsDetecting);
  EXPECT_TRUE(modules.AnyDetecting());
  // The third answer ends the outstanding descriptions and the device counts as present, but the
  // detection is not over until the output list has come.
  m.HandleReply(desc(34, "C"));
  EXPECT_EQ(m.DetectState(), dsPresent);
  // The list of output objects has not come yet: the description is not complete.
  EXPECT_TRUE(m.IsDetecting());
  EXPECT_TRUE(m.NeedsDescription());
  m.HandleReply({9, 0, 0, oiOutputList, 0});  // no output objects
  EXPECT_FALSE(m.IsDetecting());
  EXPECT_FALSE(m.NeedsDescription());
  // Two properties, A and C: the empty name made none, and every property from an input list is
  // writable and not readable.
  EXPECT_EQ(m.PropCount(), 2);
  TModuleProp* p = nullptr;
  EXPECT_FALSE(m.GetPropByID(33, p));
  ASSERT_TRUE(m.GetPropByID(34, p));
  EXPECT_TRUE(p->Writable());
  EXPECT_FALSE(p->Readable());
}

// The clock is a variable here so the test can step it exactly across the time-out of unanswered
// descriptions.
TEST(Modules, DescriptionsThatNeverComeAreGivenUpAfterTheAliveTimeout) {
  int64_t ticks = 1'000'000'000;
  std::vector<std::string> log;
  TVXServices s;
  s.Ticks = [&] { return ticks; };
  s.Log = [&](std::string_view l) { log.emplace_back(l); };
  TScopedServices scope(s);
  TTempDir dir;
  TModulesSettings set;
  set.DevMode = TDeviceMode::dmPasive;
  TModules modules(dir.Path().string(), set);
  TModule& m = modules.CreateModule(9);
  m.StartDescribe();
  // Two descriptions outstanding that no reply will ever answer.
  m.HandleReply({9, 0, 0, oiInputList, 0, 32, 0, 33, 0});
  m.ProcessActions();
  // 5000 ticks after the last action pass is not yet enough; one tick more gives the descriptions
  // up. The module stays present, since its list was answered, and the log names the count of 2.
  ticks += 5000;
  m.ProcessActions();
  EXPECT_TRUE(m.IsDetecting());
  ticks += 1;
  m.ProcessActions();
  EXPECT_FALSE(m.IsDetecting());
  EXPECT_EQ(m.DetectState(), dsPresent);  // the device did answer
  EXPECT_NE(std::find(log.begin(), log.end(), "ERR: Module.: 2 property descriptions not answered"), log.end());
}

// A device without objects answers with empty lists: it is present, not detecting for ever.
TEST(Modules, EmptyObjectListsEndTheDescription) {
  // Lists with no identifiers at all must still end the detection, leaving a present module with
  // no properties instead of one that detects forever.
  TVXServices s;
  TScopedServices scope(s);
  TTempDir dir;
  TModulesSettings set;
  set.DevMode = TDeviceMode::dmPasive;  // replies fed by hand
  TModules modules(dir.Path().string(), set);
  TModule& m = modules.CreateModule(9);
  EXPECT_TRUE(m.NeedsDescription());  // nothing known of it yet
  m.StartDescribe();
  m.HandleReply({9, 0, 0, oiInputList, 0});
  EXPECT_TRUE(m.IsDetecting());
  // The output list is needed as well: the empty input list alone leaves it detecting.
  m.HandleReply({9, 0, 0, oiOutputList, 0});
  EXPECT_FALSE(m.IsDetecting());
  EXPECT_FALSE(modules.AnyDetecting());
  EXPECT_EQ(m.DetectState(), dsPresent);
  EXPECT_FALSE(m.NeedsDescription());
  EXPECT_EQ(m.PropCount(), 0);
}

// Descriptions lost while the device was away are asked again when it answers again.
TEST(Modules, ADescriptionLostWhileTheDeviceWasAwayIsReadWhenItAnswersAgain) {
  // The device is described, then described again and silenced while descriptions are outstanding,
  // to see them lost and read again once it is back.
  TRig rig;
  TModule& m = rig.Described(6);
  m.SetIDName("GEN 6");
  const int props = m.PropCount();
  // STATUS is polled every second, so the device keeps being asked while it is away and its return
  // is noticed.
  Set(*PropNamed(m, "STATUS").Record(), TVXDPObj::UpdateInterval, 1000);
  // Described again (as a detection would after the device changed its identity), and the
  // device goes silent once its lists came.
  m.StartDescribe();
  // Waits at most 1 s for the new lists to arrive, so the silence falls while descriptions are
  // still outstanding.
  for (int i = 0; i < 100 && m.OutstandingDescriptions() == 0; ++i) rig.Run(10);
  ASSERT_GT(m.OutstandingDescriptions(), 0);
  rig.Net.Control("silence 6");
  // Six seconds of silence: absent, no longer detecting, and the description marked as still
  // needed.
  rig.Run(6000);
  EXPECT_EQ(m.DetectState(), dsNotPresent);
  EXPECT_FALSE(m.IsDetecting());
  EXPECT_TRUE(m.NeedsDescription());
  // Taken after the silence, so a larger count later shows reads made after the description was
  // taken up again.
  const uint64_t before = rig.SimProp(6, "GAIN").Reads();
  // Back: the poll of STATUS is answered, and the description is read again.
  rig.Net.Control("wake 6");
  rig.Run(3000);
  EXPECT_TRUE(rig.Logged("Module.GEN 6: reading the description again"));
  EXPECT_FALSE(m.IsDetecting());
  EXPECT_FALSE(m.NeedsDescription());
  EXPECT_EQ(m.DetectState(), dsPresent);
  EXPECT_EQ(m.PropCount(), props);
  EXPECT_GT(rig.SimProp(6, "GAIN").Reads(), before);  // each described property is read
}

// ---------------------------------------------------------------- values

TEST(Modules, ScaledValuesShowAndWriteInUserUnits) {
  TRig rig;
  TModule& m = rig.Described(6);
  TModuleProp& gain = PropNamed(m, "GAIN");
  TModuleProp& offs = PropNamed(m, "OFFS");
  EXPECT_EQ(gain.Scale(), 10);
  EXPECT_EQ(gain.Decimals(), 1);
  EXPECT_EQ(gain.PCValStr(), "123");
  EXPECT_EQ(gain.UserValStr(), "12.3");
  EXPECT_EQ(offs.PCValStr(), "10");
  EXPECT_EQ(offs.UserValStr(), "2.00");

  // A comma is taken as the decimal point: 12.34 times 10 is 123.4, kept as 123 at GAIN's
  // resolution.
  gain.SetUserValStr("12,34");
  EXPECT_EQ(gain.PCValStr(), "123");
  // User value 3 times scale 5 gives 15 in device units; after five ticks the device reads 3.0 and
  // the returned 15 clears Modified.
  offs.SetUserValStr("3");
  EXPECT_EQ(offs.PCValStr(), "15");
  rig.Run(50);
  EXPECT_DOUBLE_EQ(*rig.Net.Network().Device(6)->Read("OFFS"), 3.0);
  EXPECT_EQ(offs.ModValStr(), "15");
  EXPECT_FALSE(offs.Modified());

  // The record fields show and take user units.
  TVXObjField& pc = offs.Record()->FieldByName("ValueInPC");
  EXPECT_EQ(pc.GetText(), "3.00");
  // 4.4 times 5 is 22; setting the record's text writes the property just like the module's
  // setters.
  pc.SetText("4.4");  // 22, written through the record's value notification
  EXPECT_EQ(Get(*offs.Record(), TVXDPObj::ValueInPC), "22");
  rig.Run(50);
  EXPECT_DOUBLE_EQ(*rig.Net.Network().Device(6)->Read("OFFS"), 4.4);
  EXPECT_EQ(offs.Record()->FieldByName("ValueInDevice").GetText(), "4.40");
}

// A value equal to the current one is still sent, through the property and through the record, so
// a program can repeat a set point on purpose.
TEST(Modules, SettingTheSameValueStillWritesIt) {
  TRig rig;
  TModule& m = rig.Described(6);
  TModuleProp& gain = PropNamed(m, "GAIN");
  uint64_t before = rig.SimProp(6, "GAIN").Writes();
  gain.SetPCValStr(gain.PCValStr());
  rig.Run(20);
  EXPECT_EQ(rig.SimProp(6, "GAIN").Writes(), before + 1);
  // The same through the record (a program setting the value it already has).
  static_cast<TVXDPObj*>(gain.Record())->SetValueInPC(Get(*gain.Record(), TVXDPObj::ValueInPC));
  rig.Run(20);
  EXPECT_EQ(rig.SimProp(6, "GAIN").Writes(), before + 2);
}

// VALUE is set first so the effect of RESET shows: after the command the simulated device reads
// VALUE as 0.
TEST(Modules, ACommandIsWrittenOnceAndNotRepeatedByLaterBatches) {
  TRig rig;
  TModule& m = rig.Described(6);
  PropNamed(m, "VALUE").SetPCValStr("5");
  rig.Run(20);
  // A command carries no value, so empty text writes it.
  PropNamed(m, "RESET").SetPCValStr("");
  rig.Run(20);
  EXPECT_EQ(rig.SimProp(6, "RESET").Writes(), 1u);
  EXPECT_DOUBLE_EQ(*rig.Net.Network().Device(6)->Read("VALUE"), 0.0);
  TModuleProp& gain = PropNamed(m, "GAIN");
  // A batch write of another property must not send the command again: RESET's write count stays 1
  // while GAIN becomes 1.
  gain.SetFlags(gain.Flags() | pfBatchWrite);
  gain.SetUserValStr("1");
  rig.Run(20);
  EXPECT_EQ(rig.SimProp(6, "RESET").Writes(), 1u);
  EXPECT_DOUBLE_EQ(*rig.Net.Network().Device(6)->Read("GAIN"), 1.0);
}

// With pfBatchWrite, setting a value only queues it; both go out together at the next timer tick.
TEST(Modules, BatchedPropertiesAreWrittenTogetherAtTheNextTick) {
  TRig rig;
  TModule& m = rig.Described(6);
  TModuleProp& gain = PropNamed(m, "GAIN");
  TModuleProp& offs = PropNamed(m, "OFFS");
  gain.SetFlags(gain.Flags() | pfBatchWrite);
  offs.SetFlags(offs.Flags() | pfBatchWrite);
  gain.SetUserValStr("7.5");
  offs.SetUserValStr("-1");
  // The clock moves without a tick, so the device still holds 12.3 while write requests are
  // waiting.
  rig.Net.Advance(100);  // no tick: nothing written yet
  EXPECT_DOUBLE_EQ(*rig.Net.Network().Device(6)->Read("GAIN"), 12.3);
  EXPECT_GT(m.WriteRequests(), 0);
  rig.Modules->DoTimer();
  EXPECT_TRUE(gain.HasState(psWriteInFlight));
  EXPECT_TRUE(offs.HasState(psWriteInFlight));
  rig.Run(50);
  // Equal write stamps on the device show both values arrived in one message.
  EXPECT_EQ(rig.SimProp(6, "GAIN").LastWrite(), rig.SimProp(6, "OFFS").LastWrite());
  EXPECT_DOUBLE_EQ(*rig.Net.Network().Device(6)->Read("GAIN"), 7.5);
  EXPECT_DOUBLE_EQ(*rig.Net.Network().Device(6)->Read("OFFS"), -1.0);
  // The values came back: nothing in flight, nothing modified.
  EXPECT_FALSE(gain.HasState(psWriteInFlight | psReadInFlight));
  EXPECT_FALSE(offs.Modified());
  // -1 times scale 5 gives -5 in device units, the value the device sent back.
  EXPECT_EQ(offs.ModValStr(), "-5");
}

// NextPollDue is sampled every 10 ms over 4 s and each distinct value kept, so the steps between
// successive polls can be measured.
TEST(Modules, AnUpdateIntervalOf450PollsEvery600ms) {
  TRig rig;
  TModule& m = rig.Described(6);
  TModuleProp& status = PropNamed(m, "STATUS");
  TModuleProp& gain = PropNamed(m, "GAIN");
  Set(*status.Record(), TVXDPObj::UpdateInterval, 450);
  EXPECT_EQ(status.UpdateInterval(), 600);
  std::vector<int64_t> due;
  for (int i = 0; i < 400; ++i) {
    rig.Run(10);
    if (due.empty() || due.back() != status.NextPollDue()) due.push_back(status.NextPollDue());
  }
  ASSERT_GE(due.size(), 5u);
  // The first step is not checked, as it may still follow the poll time set before the interval
  // changed.
  for (size_t i = 2; i < due.size(); ++i) EXPECT_EQ(due[i] - due[i - 1], 600) << i;
  // The new values arrive: a device change shows.
  rig.Net.Control("status 6 STATUS 7");
  rig.Run(700);
  EXPECT_EQ(status.ModValStr(), "7");
  EXPECT_EQ(gain.UpdateInterval(), 0);  // no interval, no flag: never polled
}

// The next poll is counted from the request, so the main timer's 1000 ms ticks poll an interval
// of 2000 ms every 2 s (not every 3 s, once the reply was taken at the next tick).
TEST(Modules, PollsRunAtTheConfiguredIntervalOnTheMainTimer) {
  // One rig and one STATUS property serve all rows, so each row starts from the previous row's
  // poll schedule.
  TRig rig;
  TModule& m = rig.Described(6);
  TModuleProp& status = PropNamed(m, "STATUS");
  struct Row {
    const char* name;
    int32_t interval;
    int64_t expected;
  } rows[] = {
      {"2000 ms", 2000, 2000},
      {"1000 ms, every tick", 1000, 1000},
      {"2600 ms, at the first tick it is due", 2600, 3000},
  };
  // Rows: at one tick a second, 2000 polls every 2 s, 1000 every tick, and 2600 at the first tick
  // past 2600 ms, which is 3000.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Set(*status.Record(), TVXDPObj::UpdateInterval, r.interval);
    std::vector<int64_t> reads;
    // Sixteen one-second ticks; each new read stamp on the simulated device is one poll that
    // reached it.
    for (int tick = 0; tick < 16; ++tick) {
      rig.Run(1000, 1000);
      const auto last = rig.SimProp(6, "STATUS").LastRead();
      if (last && (reads.empty() || reads.back() != *last)) reads.push_back(*last);
    }
    // Fewer than five reads leave too few gaps to judge the interval, so the row fails and the
    // next one runs.
    if (reads.size() < 5) {
      ADD_FAILURE() << reads.size() << " reads";
      continue;
    }
    // The first read may still follow the previous interval.
    for (size_t i = 2; i < reads.size(); ++i) EXPECT_EQ(reads[i] - reads[i - 1], r.expected) << i;
  }
}

// ---------------------------------------------------------------- range of values

struct TRangeRow {
  // Each row names the property, whether the text is in user or device units, the text, and the
  // expected refusal message.
  const char* Name;
  const char* Prop;
  TValueUnits Units;
  std::string Value;
  std::string Message;  // empty: taken
};

// A value the property's type cannot hold is refused with a message that names the device, the
// property, the value and the range; nothing is stored, marked or sent.
TEST(Modules, AValueTheTypeCannotHoldIsRefusedAndNothingIsSent) {
  // Two modules: FLOW and PRESS_H live on the pump, OFFS and VALUE on the generic device, and the
  // ID names set here head the messages.
  TRig rig;
  TModule& pump = rig.Described(4);
  pump.SetIDName("KPU 7120 gradient pump");
  TModule& gen = rig.Described(6);
  gen.SetIDName("GEN 6");
  using enum TValueUnits;
  // FLOW is an unsigned word at scale 1000, so it holds 0 to 65.535; 70 would be 70000. OFFS is
  // four signed bytes at scale 5: -2147483648 / 5 = -429496729.6 up to 2147483647 / 5 =
  // 429496729.4. -0.0004 rounds to 0 and is taken; "$FFFF" is 65535 in device units.
  const std::vector<TRangeRow> rows = {
      {"70 ml/min scales beyond 16 bits", "FLOW", User, "70", "KPU 7120 gradient pump.FLOW: 70 is out of range 0.000 to 65.535"},
      {"just above the largest", "FLOW", User, "65.5355", "KPU 7120 gradient pump.FLOW: 65.5355 is out of range 0.000 to 65.535"},
      {"the largest", "FLOW", User, "65.535", ""},
      {"negative for unsigned", "FLOW", User, "-0.001", "KPU 7120 gradient pump.FLOW: -0.001 is out of range 0.000 to 65.535"},
      {"rounded to the resolution", "FLOW", User, "-0.0004", ""},
      {"no number", "FLOW", User, "fast", "KPU 7120 gradient pump.FLOW: 'fast' is not a number (0.000 to 65.535)"},
      {"not finite", "FLOW", User, "inf", "KPU 7120 gradient pump.FLOW: 'inf' is not a number (0.000 to 65.535)"},
      {"not a number", "FLOW", User, "nan", "KPU 7120 gradient pump.FLOW: 'nan' is not a number (0.000 to 65.535)"},
      {"huge", "FLOW", User, "1e300", "KPU 7120 gradient pump.FLOW: 1e300 is out of range 0.000 to 65.535"},
      {"device units beyond 16 bits", "FLOW", Device, "70000", "KPU 7120 gradient pump.FLOW: 70000 is out of range 0 to 65535"},
      {"device units not whole", "FLOW", Device, "1.5", "KPU 7120 gradient pump.FLOW: 1.5 is not a whole number (0 to 65535)"},
      {"device units in hexadecimal", "FLOW", Device, "$FFFF", ""},
      {"unscaled word", "PRESS_H", User, "65536", "KPU 7120 gradient pump.PRESS_H: 65536 is out of range 0 to 65535"},
      {"signed 32 bits times five", "OFFS", User, "429496729.4", ""},
      {"signed 32 bits times five, beyond", "OFFS", User, "429496729.6", "GEN 6.OFFS: 429496729.6 is out of range -429496729.60 to 429496729.40"},
      {"single beyond its range", "VALUE", User, "1e39", "GEN 6.VALUE: 1e39 is out of range -3.4028235e+38 to 3.4028235e+38"},
      {"single within its range", "VALUE", User, "-3e38", ""},
  };
  for (const TRangeRow& row : rows) {
    SCOPED_TRACE(row.Name);
    TModule& m = std::string(row.Prop) == "FLOW" || std::string(row.Prop) == "PRESS_H" ? pump : gen;
    TModuleProp& p = PropNamed(m, row.Prop);
    const int addr = m.Addr();
    // Lets the previous row's write finish before taking the before values.
    rig.Run(100);
    const std::string pcBefore = p.PCValStr();
    const std::string recordBefore = Get(*p.Record(), TVXDPObj::ValueInPC);
    const uint64_t writesBefore = rig.SimProp(addr, row.Prop).Writes();
    const double deviceBefore = rig.SimProp(addr, row.Prop).User();
    // Cleared so the Logged check sees only this row's lines.
    rig.Log.clear();
    std::string refused;
    try {
      // User rows go through the user-unit setter, device rows through the device-unit setter;
      // both raise ValueRange with the message.
      if (row.Units == User)
        p.SetUserValStr(row.Value);
      else
        p.SetPCValStr(row.Value);
    } catch (const EVXModException& e) {
      EXPECT_EQ(e.Code(), TModError::ValueRange);
      refused = e.what();
    }
    rig.Run(100);
    EXPECT_EQ(refused, row.Message);
    // An accepted value is written exactly once and is no longer modified after ten ticks.
    if (row.Message.empty()) {
      EXPECT_EQ(rig.SimProp(addr, row.Prop).Writes(), writesBefore + 1);
      EXPECT_FALSE(p.Modified());
      continue;
    }
    // A refused value leaves the PC value, the record, the modified mark, the device's write count
    // and the device's value as they were.
    EXPECT_TRUE(rig.Logged("ERR: " + row.Message));  // logged before it is raised
    EXPECT_EQ(p.PCValStr(), pcBefore);
    EXPECT_EQ(Get(*p.Record(), TVXDPObj::ValueInPC), recordBefore);
    EXPECT_FALSE(p.Modified());
    EXPECT_EQ(rig.SimProp(addr, row.Prop).Writes(), writesBefore);
    EXPECT_EQ(rig.SimProp(addr, row.Prop).User(), deviceBefore);
  }
}

// Every way into a property goes through the same check: the module's own setters, the record
// field as the record window sets it (user units) and as programs and scripts set it (device
// units, also typed).
TEST(Modules, EveryWritePathRefusesAValueTheTypeCannotHold) {
  // Each row writes a value FLOW cannot hold through another path: 70 user units is 70000, the raw
  // text 70000 is beyond 16 bits, and -1 is negative for an unsigned word.
  TRig rig;
  TModule& pump = rig.Described(4);
  TModuleProp& flow = PropNamed(pump, "FLOW");
  TVXObj& rec = *flow.Record();
  struct Row {
    const char* name;
    std::function<void()> write;
  } rows[] = {
      {"SetUserVal by identifier", [&] { pump.SetUserVal(flow.PropID(), "70"); }},
      {"SetUserValInt", [&] { pump.SetUserValInt(flow.PropID(), 70); }},
      {"record field, display text", [&] { rec.FieldByName("ValueInPC").SetText("70"); }},
      {"record field, raw text", [&] { rec.FieldByName("ValueInPC").SetAsString("70000"); }},
      {"typed record value", [&] { static_cast<TVXDPObj&>(rec).SetValueInPC("-1"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const uint64_t writes = rig.SimProp(4, "FLOW").Writes();
    EXPECT_THROW(row.write(), EVXModException);
    rig.Run(100);
    // FLOW starts at 1 in the scenario, so 1.000 and 1000 show that no refused value stayed
    // anywhere.
    EXPECT_EQ(flow.UserValStr(), "1.000");
    EXPECT_EQ(Get(rec, TVXDPObj::ValueInPC), "1000");  // the refused text is not kept
    EXPECT_FALSE(flow.Modified());
    EXPECT_EQ(rig.SimProp(4, "FLOW").Writes(), writes);
    EXPECT_DOUBLE_EQ(rig.SimProp(4, "FLOW").User(), 1.0);
  }
  // And a good value still goes through each of them.
  rec.FieldByName("ValueInPC").SetText("2.5");
  rig.Run(100);
  EXPECT_DOUBLE_EQ(rig.SimProp(4, "FLOW").User(), 2.5);
}

// ---------------------------------------------------------------- absence

TEST(Modules, ASilencedDeviceBecomesNotPresentAndIsAskedWithoutAcknowledgement) {
  TRig rig;
  TModule& m = rig.Described(6);
  TModuleProp& status = PropNamed(m, "STATUS");
  // STATUS is polled every 200 ms, so silence is noticed from unanswered polls.
  Set(*status.Record(), TVXDPObj::UpdateInterval, 200);
  rig.Run(500);
  EXPECT_EQ(m.DetectState(), dsPresent);
  // While present, the module's message flags carry the present bit and not the absent one.
  EXPECT_EQ(m.MsgFlags() & (kOIFlagPresent | kOIFlagAbsent), kOIFlagPresent);
  rig.Net.Control("silence 6");
  // After 4.5 s of silence it is still present; the loop then gives it at most one more second to
  // be taken for absent.
  rig.Run(4500);
  EXPECT_EQ(m.DetectState(), dsPresent);
  for (int i = 0; i < 100 && m.DetectState() != dsNotPresent; ++i) rig.Run(10);
  EXPECT_EQ(m.DetectState(), dsNotPresent);
  EXPECT_FALSE(status.HasState(psReadInFlight));  // dropped as it went
  // The absent bit shows in the message flags within half a second of the absence.
  rig.Run(500);
  EXPECT_EQ(m.MsgFlags() & (kOIFlagPresent | kOIFlagAbsent), kOIFlagAbsent);
  // Back again: the first reply makes it present.
  rig.Net.Control("wake 6");
  rig.Run(1000);
  EXPECT_EQ(m.DetectState(), dsPresent);
}

// A set point written while the device is away (or on its way out) is kept, stays modified,
// is not overwritten by what the device reports, and is written when the device answers again;
// the log says so once each way.
TEST(Modules, ASetPointWrittenWhileTheDeviceIsAwayIsSentWhenItIsBack) {
  // In one row the value is set once the absence is noticed; in the other it is set just after the
  // silence starts, so the write goes out and gets no answer.
  struct Row {
    const char* name;
    bool writtenBeforeItIsNoticed;  // still taken for present: the write goes out and is lost
  } rows[] = {{"written while away", false}, {"written as it went away", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TRig rig;
    TModule& m = rig.Described(6);
    m.SetIDName("GEN 6");
    TModuleProp& gain = PropNamed(m, "GAIN");
    // GAIN is polled every second so the device is asked while away and its return is seen.
    Set(*gain.Record(), TVXDPObj::UpdateInterval, 1000);  // its polls go on while it is away
    rig.Run(1000);
    rig.Net.Control("silence 6");
    if (row.writtenBeforeItIsNoticed) {
      gain.SetUserValStr("7.5");
      rig.Run(6000);
    } else {
      rig.Run(6000);
      EXPECT_EQ(m.DetectState(), dsNotPresent);
      gain.SetUserValStr("7.5");
    }
    EXPECT_EQ(m.DetectState(), dsNotPresent);
    // Ten more seconds away: the value stays set and modified, the device still has 12.3, and the
    // kept line was logged exactly once.
    rig.Run(10000);
    EXPECT_TRUE(gain.Modified());
    EXPECT_EQ(gain.UserValStr(), "7.5");
    EXPECT_DOUBLE_EQ(*rig.Net.Network().Device(6)->Read("GAIN"), 12.3);
    auto count = [&](const std::string& line) { return std::count(rig.Log.begin(), rig.Log.end(), line); };
    EXPECT_EQ(count("Module.GEN 6: GAIN: 7.5 kept until the device answers again"), 1);
    EXPECT_EQ(count("Module.GEN 6: GAIN: 7.5 sent, the device answers again"), 0);

    rig.Net.Control("wake 6");
    bool overwritten = false;
    // Ticks until the value is written, at most 8 s, checking at each step that the device's old
    // value never replaced the kept one.
    for (int i = 0; i < 800 && gain.Modified(); ++i) {
      rig.Run(10);
      overwritten = overwritten || gain.UserValStr() != "7.5";
    }
    EXPECT_FALSE(overwritten);  // the device's old value never replaced it
    EXPECT_FALSE(gain.Modified());
    EXPECT_EQ(m.DetectState(), dsPresent);
    EXPECT_DOUBLE_EQ(*rig.Net.Network().Device(6)->Read("GAIN"), 7.5);
    // 7.5 times scale 10 is 75 in device units, and the sent line is logged once as well.
    EXPECT_EQ(gain.ModValStr(), "75");
    EXPECT_EQ(count("Module.GEN 6: GAIN: 7.5 sent, the device answers again"), 1);
    EXPECT_EQ(count("Module.GEN 6: GAIN: 7.5 kept until the device answers again"), 1);
  }
}

// A device that reports nothing by itself is asked whether it is back while a value waits.
TEST(Modules, AKeptSetPointAsksTheDeviceWhetherItIsBack) {
  // The pump has no polled property, so the only way its return can be noticed is the collection
  // asking while the kept FLOW waits.
  TRig rig;
  TModule& m = rig.Described(4);
  TModuleProp& flow = PropNamed(m, "FLOW");
  rig.Net.Control("silence 4");
  rig.Run(100);
  flow.SetUserValStr("2");  // no polls: only this write goes out, and is lost
  rig.Run(6000);
  ASSERT_EQ(m.DetectState(), dsNotPresent);
  rig.Net.Control("wake 4");
  // Twelve seconds after it wakes the pump is present again and holds 2.0, and FLOW is no longer
  // modified.
  rig.Run(12000);
  EXPECT_EQ(m.DetectState(), dsPresent);
  EXPECT_FALSE(flow.Modified());
  EXPECT_DOUBLE_EQ(*rig.Net.Network().Device(4)->Read("FLOW"), 2.0);
}

// Another device at the address: what was kept for the old one is not written to it.
TEST(Modules, KeptValuesAreDroppedWhenAnotherDeviceAnswersAtTheAddress) {
  TRig rig;
  TModule& m = rig.Described(6);
  m.SetIDName("GEN 6");
  rig.Net.Control("silence 6");
  TModuleProp& gain = PropNamed(m, "GAIN");
  gain.SetUserValStr("7.5");
  rig.Run(6000);
  EXPECT_EQ(m.DetectState(), dsNotPresent);
  // Dropping the kept values clears the modified mark and logs that the value was not sent.
  m.DropKeptValues();
  EXPECT_FALSE(gain.Modified());
  EXPECT_TRUE(rig.Logged("Module.GEN 6: GAIN: 7.5 not sent, another device answers at the address"));
  rig.Net.Control("wake 6");
  // After the wake, reading everything brings the device's own 12.3 back, so the dropped 7.5 never
  // reached it.
  m.ReadAll();
  rig.Run(6000);
  EXPECT_DOUBLE_EQ(*rig.Net.Network().Device(6)->Read("GAIN"), 12.3);
  EXPECT_EQ(gain.UserValStr(), "12.3");  // the device's value again
}

// A silenced device that never answers its description must become absent and stop detecting, not
// stay detecting.
TEST(Modules, AnAbsentDeviceDoesNotStayDetecting) {
  TRig rig;
  rig.Net.Control("silence 6");
  TModule& m = rig.Modules->CreateModule(6);
  m.StartDescribe();
  rig.Run(6000);
  EXPECT_EQ(m.DetectState(), dsNotPresent);
  EXPECT_FALSE(m.IsDetecting());
  // Outstanding descriptions from a list that came are dropped with the absence as well.
  TModule& d = rig.Modules->CreateModule(6);
  d.StartDescribe();
  d.HandleReply({6, 0, 0, oiInputList, 0, 32, 0, 33, 0});
  rig.Run(6000);
  EXPECT_EQ(d.OutstandingDescriptions(), 0);
  EXPECT_FALSE(rig.Modules->AnyDetecting());
}

// ---------------------------------------------------------------- damaged replies

TEST(Modules, DamagedRepliesAreReadWithinTheirBounds) {
  // Passive mode again, so each reply in the table goes straight into HandleReply with no network.
  TVXServices s;
  std::vector<std::string> log;
  s.Log = [&](std::string_view l) { log.emplace_back(l); };
  TScopedServices scope(s);
  TTempDir dir;
  TModulesSettings set;
  set.DevMode = TDeviceMode::dmPasive;
  // Each row is one reply fed to a fresh module at address 1 that has WORD at 40 (u2, readable)
  // and two descriptions outstanding from a list of 1 and 2.
  struct Row {
    const char* name;
    std::vector<uint8_t> reply;
    bool raises;
    int props;        // properties afterwards (the module starts with WORD at 40)
    int outstanding;  // starts at 2
    const char* word;  // WORD's PC value afterwards
  } rows[] = {
      {"too short for a type", {1, 0, 0}, false, 1, 2, "0"},
      {"list with a stray byte", {1, 0, 0, oiInputList, 0, 32, 0, 33}, false, 1, 3, "0"},
      {"list without identifiers", {1, 0, 0, oiOutputList}, false, 1, 2, "0"},
      {"description shorter than 8 bytes", {1, 0, 0, oiInputDesc, 0, 32, 0}, false, 1, 1, "0"},
      {"description without texts", {1, 0, 0, oiInputDesc, 0, 32, 0, 1}, false, 1, 1, "0"},
      {"name longer than the reply is cut", {1, 0, 0, oiInputDesc, 0, 32, 0, 1, 9, 'A', 'B'}, false, 2, 1, "0"},
      {"name announced, nothing follows", {1, 0, 0, oiInputDesc, 0, 32, 0, 1, 3}, true, 1, 1, "0"},
      {"type announced, nothing follows", {1, 0, 0, oiInputDesc, 0, 32, 0, 1, 1, 'A', 2}, true, 1, 1, "0"},
      {"value cut short is not applied", {1, 0, 0, oiValues, 0, 40, 0, 7}, false, 1, 2, "0"},
      {"unknown identifier ends the walk", {1, 0, 0, oiValues, 0, 99, 0, 1, 0, 40, 0, 7, 0}, false, 1, 2, "0"},
      {"values then a cut identifier", {1, 0, 0, oiValues, 0, 40, 0, 7, 0, 40}, false, 1, 2, "7"},
      {"unknown reply type", {1, 0, 0, 99, 0, 40, 0, 7, 0}, false, 1, 2, "0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh collection per row, so no row sees another's properties or counters.
    TModules modules(dir.Path().string(), set);
    TModule& m = modules.CreateModule(1);
    TModuleProp& w = m.PropForID(40);
    w.SetTypeDesc("u2");
    w.SetFlags(pfReadable);
    // The list names identifiers 1 and 2, giving the two outstanding descriptions each row starts
    // from.
    m.HandleReply({1, 0, 0, oiInputList, 0, 1, 0, 2, 0});
    bool raised = false;
    try {
      // Worked rows: a stray byte after 32 adds one description (3) and is ignored; a name length
      // of 9 with only two bytes still makes a property; WORD takes 7 only when both of its bytes
      // came; an unknown identifier stops the walk before the 40 behind it.
      m.HandleReply(r.reply);
    } catch (const EVXModException& e) {
      raised = true;
      EXPECT_EQ(e.Code(), TModError::PropDesc);
      // The rows that announce a name or type with nothing after it raise this error instead of
      // reading past the reply.
      EXPECT_STREQ(e.what(), "TModule 9902 OIHandlePropDesc");
    }
    EXPECT_EQ(raised, r.raises);
    EXPECT_EQ(m.PropCount(), r.props);
    EXPECT_EQ(m.OutstandingDescriptions(), r.outstanding);
    EXPECT_EQ(w.PCValStr(), r.word);
  }
  // The raised error is also logged with the ERR prefix.
  EXPECT_NE(std::find(log.begin(), log.end(), "ERR: TModule 9902 OIHandlePropDesc"), log.end());
}

// The simulated device corrupts its traffic while STATUS is polled every 200 ms and the
// description restarts every 50 ticks; ticks may raise, which the loop catches.
TEST(Modules, CorruptedTrafficNeitherCrashesNorReadsPastAReply) {
  TRig rig;
  TModule& m = rig.Described(6);
  Set(*PropNamed(m, "STATUS").Record(), TVXDPObj::UpdateInterval, 200);
  rig.Net.Control("corrupt 6 40");
  int raised = 0;
  for (int i = 0; i < 300; ++i) {
    try {
      rig.Run(10);
    } catch (const EVXModException&) {
      ++raised;
    }
    if (i % 50 == 0) m.StartDescribe();
  }
  rig.Net.Control("corrupt 6 off");
  // Once the traffic is clean again and six seconds pass, the module is not detecting and the
  // timer guard is not left set by a tick that raised.
  rig.Run(6000);
  EXPECT_FALSE(m.IsDetecting());
  EXPECT_FALSE(rig.Modules->InTimer());
}

// ---------------------------------------------------------------- errors and guards

TEST(Modules, ErrorsCarryTheirNumbersAndTexts) {
  // The error texts join the module and property names with the class name, the error number and a
  // detail.
  TRig rig;
  TModule& m = rig.Described(6);
  m.SetDeviceName("GEN 6");
  try {
    // RESET is a command and not readable, so asking to read it raises NotReadable.
    PropNamed(m, "RESET").RequestRead();
    ADD_FAILURE() << "no error";
  } catch (const EVXModException& e) {
    EXPECT_EQ(e.Code(), TModError::NotReadable);
    EXPECT_STREQ(e.what(), "GEN 6.RESETTModuleProp 9905 34");
  }
  // A message already open cannot be opened again, and one already sent cannot be sent twice.
  ASSERT_EQ(m.BeginOIMessage(), 0);
  try {
    m.BeginOIMessage();
    ADD_FAILURE() << "no error";
  } catch (const EVXModException& e) {
    EXPECT_STREQ(e.what(), "TModule 9901 ");
  }
  m.WriteOIWord(0);
  m.SendOIMessage();
  EXPECT_THROW(m.SendOIMessage(), EVXModException);
  // A second open handle on the driver makes the unload refuse and log; once it is released the
  // unload goes through.
  auto second = rig.Modules->Driver()->Clone();
  try {
    rig.Modules->UnloadDriver();
    ADD_FAILURE() << "no error";
  } catch (const EVXModException& e) {
    EXPECT_STREQ(e.what(), "Modules Error 9908 VX_DRV is opened more than once, can not unload");
  }
  EXPECT_TRUE(rig.Logged("ERR: Modules Error 9908"));
  second.reset();
  rig.Modules->UnloadDriver();
  EXPECT_EQ(rig.Modules->CurrentDriver(), nullptr);
}

// Default settings keep the automatic scan on; the hook counts scans and returns the count as its
// result.
TEST(Modules, TheFirstTickRunsTheAutomaticScanAndTheGuardsLog) {
  TModulesSettings s;
  TRig rig(s);
  int scans = 0;
  rig.Modules->ScanHook = [&](TModules&) { return ++scans; };
  // Two ticks run the scan once, and a skip line is logged.
  rig.Modules->DoTimer();
  rig.Modules->DoTimer();
  EXPECT_EQ(scans, 1);
  EXPECT_TRUE(rig.Logged("vxmaglob.vxMDoTimer skipped due to scanning modules"));
  // While the collection is marked as scanning, a tick is skipped with a line of its own.
  rig.Modules->SetScanning(true);
  rig.Modules->DoTimer();
  EXPECT_TRUE(rig.Logged("vxmaglob.vxMDoTimer skipped due to ScanningForModules"));
  rig.Modules->SetScanning(false);
  // Suspended and unloaded, a tick loads no driver; after resuming, the next tick loads one again.
  rig.Modules->SuspendDriver();
  rig.Modules->UnloadDriver();
  rig.Modules->DoTimer();  // suspended: no driver, nothing done
  EXPECT_EQ(rig.Modules->CurrentDriver(), nullptr);
  rig.Modules->ResumeDriver();
  rig.Modules->DoTimer();
  EXPECT_NE(rig.Modules->CurrentDriver(), nullptr);
}

TEST(Modules, MarksReachTheHandler) {
  TRig rig;
  TModule& m = rig.Described(3);
  int marks = 0;
  m.SetOnMark([&](TModule&) { ++marks; });
  rig.Net.Control("mark 3");
  rig.Run(50);
  EXPECT_EQ(marks, 1);
  // Either log form is accepted, with or without the detector's identification in the module name.
  EXPECT_TRUE(rig.Logged("Module.KDU 120 UV detector: MARK") || rig.Logged("Module.: MARK"));
}

// Two modules: A, and B carrying property 32 with value 5, searched by name (-2), by record (-1)
// and by property value.
TEST(Modules, FindModuleBySelector) {
  TRig rig;
  TModule& a = rig.Modules->CreateModule(6);
  a.SetDeviceName("A");
  TModule& b = rig.Modules->CreateModule(7);
  b.SetDeviceName("B");
  b.PropForID(32).SetTypeDesc("u2");
  b.PropForID(32).SetPCValStr("5");
  TModule* found = nullptr;
  EXPECT_TRUE(rig.Modules->FindModule(-2, "B", found));
  EXPECT_EQ(found, &b);
  EXPECT_TRUE(rig.Modules->FindModule(-1, "", found, a.Record()));
  EXPECT_EQ(found, &a);
  EXPECT_TRUE(rig.Modules->FindModule(32, "5", found));
  EXPECT_EQ(found, &b);
  // A failed search still leaves the pointer set: to the first module with property 32, or, for a
  // name that matches nothing, to the first module examined.
  EXPECT_FALSE(rig.Modules->FindModule(32, "6", found));
  EXPECT_EQ(found, &b);  // the first with such a property
  EXPECT_FALSE(rig.Modules->FindModule(-2, "none", found));
  EXPECT_EQ(found, &rig.Modules->Module(0));  // the first examined
  EXPECT_TRUE(rig.Modules->FindByAddr(7, TDeviceMode::dmVexnet, found));
  EXPECT_EQ(found, &b);
  // Address 7 is found only in network mode, not among passive devices.
  EXPECT_FALSE(rig.Modules->FindByAddr(7, TDeviceMode::dmPasive, found));
}

// Deleting the device record from the devices tree removes its module, and the timer keeps running
// afterwards.
TEST(Modules, DeletingADeviceRecordRemovesItsModule) {
  TRig rig;
  TModule& m = rig.Described(6);
  int before = rig.Modules->Count();
  TVXObj* rec = m.Record();
  TVXObj& devices = rig.Modules->Devices();
  devices.DeleteChild(devices.IndexOf(rec));
  EXPECT_EQ(rig.Modules->Count(), before - 1);
  rig.Run(100);
}

// ---------------------------------------------------------------- database

TEST(ModulesDatabase, SavedInBothFormsAndLoadedAgain) {
  // The database is saved by one rig, copied to a second folder and loaded by a new collection
  // with default services and no network.
  TTempDir dir;
  {
    TRig rig;
    TModule& m = rig.Described(6);
    m.SetIDName("GEN 6");
    Set(*PropNamed(m, "STATUS").Record(), TVXDPObj::UpdateInterval, 450);
    // The save writes both a record file and a text file of the same tree.
    rig.Modules->SaveDatabase();
    std::filesystem::copy(rig.Dir / "VXD.VXD", dir / "VXD.VXD");
    std::filesystem::copy(rig.Dir / "VXD.ASC", dir / "VXD.ASC");
  }
  TVXServices s;
  TScopedServices scope(s);
  TModules modules(dir.Path().string(), TRig::NoAutoScan());
  TModule* m = nullptr;
  ASSERT_TRUE(modules.FindByAddr(6, TDeviceMode::dmVexnet, m));
  // STATUS was saved at 450 and loads with its effective interval of 600; there are five
  // properties: GAIN, OFFS, RESET, STATUS and VALUE.
  EXPECT_EQ(m->DeviceName(), "GEN 6");  // an empty name takes the identification
  EXPECT_EQ(m->PropCount(), 5);
  TModuleProp& gain = PropNamed(*m, "GAIN");
  EXPECT_EQ(gain.TypeID(), ptWord);
  EXPECT_EQ(gain.UserValStr(), "12.3");
  EXPECT_EQ(PropNamed(*m, "STATUS").UpdateInterval(), 600);
  // One default passive device, not a second one.
  int passive = 0;
  // Loading must not add a second default passive device to the one saved.
  for (int i = 0; i < modules.Count(); ++i) passive += modules.Module(i).DeviceName() == kPassiveDefaultDevice;
  EXPECT_EQ(passive, 1);
  // The text form holds the same tree.
  TVXFObj text;
  // The text form is read back on its own and must hold as many devices as the loaded collection.
  text.LoadFromFile(dir / "VXD.ASC");
  TVXObj* devices = text.FindChild(VXDID);
  ASSERT_NE(devices, nullptr);
  EXPECT_EQ(devices->Count(), modules.Devices().Count());
}

// A record file with garbage in it is renamed with a suffix taken from the fixed clock, an error
// is logged, and the collection starts with only the default passive device.
TEST(ModulesDatabase, ADamagedDatabaseIsKeptAside) {
  TTempDir dir;
  WriteBytes(dir / "VXD.VXD", "this is no record file");
  std::vector<std::string> log;
  TVXServices s;
  s.Log = [&](std::string_view l) { log.emplace_back(l); };
  s.Now = [] { return 46000.5; };
  TScopedServices scope(s);
  {
    TModules modules(dir.Path().string(), TRig::NoAutoScan());
    EXPECT_EQ(modules.Count(), 1);  // the default passive device only
    EXPECT_EQ(modules.Module(0).DeviceName(), kPassiveDefaultDevice);
    EXPECT_EQ(modules.Module(0).DeviceMode(), TDeviceMode::dmPasive);
  }
  // The kept file must hold the damaged bytes unchanged.
  std::string aside = dir / "VXD.VXD.bad-20251209-120000";
  EXPECT_EQ(ReadBytes(aside), std::vector<uint8_t>(std::string_view("this is no record file").begin(),
                                                   std::string_view("this is no record file").end()));
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](auto& l) { return l.rfind("ERR: ", 0) == 0; }));
  // Closing the collection wrote a valid file in its place.
  EXPECT_TRUE(std::filesystem::exists(dir / "VXD.VXD"));  // a good one written at the end
  // A second damaged file the same second does not overwrite the first one kept.
  WriteBytes(dir / "VXD.VXD", "damaged again");
  { TModules modules(dir.Path().string(), TRig::NoAutoScan()); }
  // A second damaged file at the same moment gets "-2" appended, and the first kept file keeps its
  // size.
  EXPECT_TRUE(std::filesystem::exists(dir / "VXD.VXD.bad-20251209-120000-2"));
  EXPECT_EQ(ReadBytes(aside).size(), std::string_view("this is no record file").size());
}

}  // namespace
}  // namespace elx::test
