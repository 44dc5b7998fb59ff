// Serial frames of a detector that sends on its own, and the address lists of the network
// receiver.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "chromatogram/acq/AcqReceiver.h"
#include "chromatogram/acq/SerialFramer.h"
#include "tests/chromatogram/acq/AcqFrames.h"

namespace elx::test {
namespace {

struct TFramerRig {
  std::vector<std::string> Log;
  TSerialFramer Framer{[this](std::string_view l) { Log.emplace_back(l); }};
  std::vector<TAcqPacket> Packets;
  void Feed(const std::vector<uint8_t>& bytes, uint32_t t0 = 1000) {
    for (size_t i = 0; i < bytes.size(); ++i)
      if (auto p = Framer.Feed(bytes[i], t0 + uint32_t(i))) Packets.push_back(*p);
  }
};

TEST(SerialFramer, FrameGivesSourceKindValuesAndTicks) {
  TFramerRig rig;
  rig.Feed(Frame(7, 79, Values(1.5f, 0.25f)), 5000);
  ASSERT_EQ(rig.Packets.size(), 1u);
  const TAcqPacket& p = rig.Packets[0];
  EXPECT_EQ(p.Source, 7);
  EXPECT_EQ(p.Kind, 79);
  EXPECT_FALSE(p.NetLayout);
  for (int i = 0; i < kAcqPacketValues; ++i) EXPECT_EQ(p.Values[size_t(i)], 1.5f + 0.25f * float(i));
  EXPECT_EQ(p.LastTick, 5000u + 137u);  // the frame's last byte
  EXPECT_TRUE(rig.Log.empty());
}

TEST(SerialFramer, DamagedInputTable) {
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    std::vector<int> Kinds;  // of the packets that come out
    const char* LogLine;     // expected in the log, or null
  };
  std::vector<uint8_t> noiseThenFrame = {0x55, 0xAA, 0x01};
  const auto good = Frame(3, 79, Values(1, 1));
  noiseThenFrame.insert(noiseThenFrame.end(), good.begin(), good.end());
  // A non-zero byte inside the preamble starts the frame again.
  std::vector<uint8_t> brokenPreamble = {0, 0, 9};
  brokenPreamble.insert(brokenPreamble.end(), good.begin(), good.end());
  std::vector<uint8_t> twoFrames = Frame(3, 78, {});
  twoFrames.insert(twoFrames.end(), good.begin(), good.end());
  const std::vector<uint8_t> noise(138, 0x41);
  auto truncated = good;
  truncated.resize(100);

  const TCase cases[] = {
      {"noise before a frame", noiseThenFrame, {79}, nullptr},
      {"non-zero byte in the preamble", brokenPreamble, {79}, nullptr},
      // Every frame that is no data frame is logged, start events too.
      {"start event then data", twoFrames, {78, 79}, "DoApexChar: Invalid ID byte - 78 x 79"},
      {"unknown kind", Frame(3, 65, Values(0, 0)), {65}, "DoApexChar: Invalid ID byte - 65 x 79"},
      {"138 bytes of noise", noise, {}, "DoApexChar: Too many non packet bytes received -138"},
      {"frame cut short", truncated, {}, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFramerRig rig;
    rig.Feed(c.Bytes);
    std::vector<int> kinds;
    for (const auto& p : rig.Packets) kinds.push_back(p.Kind);
    EXPECT_EQ(kinds, c.Kinds);
    if (c.LogLine)
      EXPECT_EQ(rig.Log, std::vector<std::string>{c.LogLine});
    else
      EXPECT_TRUE(rig.Log.empty());
  }
}

// Random line noise: no more packets than whole frames fit, and after a frame's length of
// non-zero bytes (which ends any frame the noise began) a good frame comes through.
TEST(SerialFramer, RandomNoiseNeverBreaksTheFraming) {
  std::mt19937 rnd(17);
  for (int run = 0; run < 3000; ++run) {
    TFramerRig rig;
    std::vector<uint8_t> bytes(rnd() % 400);
    for (auto& b : bytes) b = uint8_t(rnd() % 3 == 0 ? 0 : rnd());
    rig.Feed(bytes);
    EXPECT_LE(rig.Packets.size(), bytes.size() / 138);
    rig.Feed(std::vector<uint8_t>(138, 0xFF));
    rig.Packets.clear();
    rig.Feed(Frame(4, 79, Values(2, 0)));
    ASSERT_EQ(rig.Packets.size(), 1u) << run;
    EXPECT_EQ(rig.Packets[0].Source, 4);
    EXPECT_EQ(rig.Packets[0].Values[31], 2.0f);
  }
}

// What a frame begun holds when the run ends or is suspended: its whole values when it is a
// data frame, nothing else; the frame goes on and comes out whole.
TEST(SerialFramer, PartialFrameGivesItsWholeValues) {
  struct TCase {
    const char* Name;
    uint8_t Kind;
    size_t Bytes;  // of the frame received so far
    int Values;    // in the short packet, -1: none
  };
  const TCase cases[] = {
      {"five values and a byte", 79, 7 + 5 * 4 + 1, 5},
      {"all but the trailing bytes", 79, 135, 32},
      {"header only", 79, 7, -1},
      {"before the kind", 79, 6, -1},
      {"a start event begun", 78, 7 + 8, -1},
      {"nothing", 79, 0, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFramerRig rig;
    const auto frame = Frame(7, c.Kind, Values(10, 1));
    rig.Feed({frame.begin(), frame.begin() + long(c.Bytes)});
    const std::optional<TAcqPacket> p = rig.Framer.Partial();
    EXPECT_EQ(p.has_value(), c.Values >= 0);
    if (p && c.Values >= 0) {
      EXPECT_EQ(p->Source, 7);
      EXPECT_EQ(p->Kind, 79);
      EXPECT_EQ(p->Count, c.Values);
      for (int i = 0; i < p->Count; ++i) EXPECT_EQ(p->Values[size_t(i)], 10.0f + float(i));
    }
    rig.Feed({frame.begin() + long(c.Bytes), frame.end()});
    EXPECT_EQ(rig.Packets.size(), 1u);
    if (rig.Packets.size() == 1) {
      EXPECT_EQ(rig.Packets[0].Kind, c.Kind);
      EXPECT_EQ(rig.Packets[0].Count, kAcqPacketValues);
    }
  }
}

TEST(AcqReceiver, AddressListsSplitAtBlanksCommasAndSemicolons) {
  using V = std::vector<int32_t>;
  EXPECT_EQ(TAcqReceiver::ParseAddrList("3"), V{3});
  EXPECT_EQ(TAcqReceiver::ParseAddrList("3,4; 5  6"), (V{3, 4, 5, 6}));
  EXPECT_EQ(TAcqReceiver::ParseAddrList(""), V{});
  EXPECT_EQ(TAcqReceiver::ParseAddrList("3,x"), (V{3, 0}));  // a word that is no address
  EXPECT_EQ(TAcqReceiver::ParseAddrList("99999999999"), V{0});
}

}  // namespace
}  // namespace elx::test
