// The network under a long run of random traffic, random control commands and random
// scenario texts: it never breaks, and what it delivers is always well formed.
#include <gtest/gtest.h>

#include "sim/SimRandom.h"
#include "tests/sim/SimTestUtil.h"

namespace elx::sim::test {
namespace {

// One device of every model.
TSimScenario Zoo() {
  TSimScenario s;
  // One device per model at addresses 3 to 11, plus a Dynamic device at 0, which takes its address
  // from the network.
  const std::pair<int, TSimModel> devices[] = {
      {3, TSimModel::Detector},   {4, TSimModel::Pump},          {5, TSimModel::Autosampler},
      {6, TSimModel::Thermostat}, {7, TSimModel::AnalyserIK},    {8, TSimModel::AnalyserPump},
      {9, TSimModel::AnalyserDet}, {10, TSimModel::AnalyserAS},  {11, TSimModel::Generic},
      {0, TSimModel::Dynamic},
  };
  for (const auto& [addr, model] : devices) {
    TSimDeviceConfig d;
    d.Addr = addr;
    d.Id = "device " + std::string(ModelName(model));
    d.Model = model;
    d.Noise = 0.01;
    d.Peaks = {{1, 1, 0.5}};
    // Only the AnalyserIK device gets a watchdog, of 3000; the others get 0.
    d.Watchdog = model == TSimModel::AnalyserIK ? 3000 : 0;
    d.ProgramSize = 64;
    d.RequestPeriod = 700;
    d.Period = 20;
    s.Devices.push_back(d);
  }
  return s;
}

class Robustness : public TSimFixture {};

TEST_F(Robustness, RandomTrafficAndControl) {
  Build(Zoo());
  TSimRandom rnd(2024);
  // The word pool holds request words used in the object tests, transfer lengths with the 0x8000
  // flag, 0xFFFF and small numbers.
  const uint16_t words[] = {0, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                            43, 64, 0x8000, 0x8004, 0x800C, 0xFFFF, 1, 2, 200};
  // Command 16 appears three times, so it is drawn three times as often as each other entry.
  const int commands[] = {16, 16, 16, 127, 0xF0, 78, 79, 17, 0, 255};
  const char* controls[] = {"silence", "wake", "drop", "corrupt", "latency", "status", "set", "get",
                            "stop-stream", "start-stream", "inject", "mark", "list", "props", "help"};
  const char* props[] = {"FLOW", "STATUS", "TEMP1", "TEMP", "WDG", "CHA", "PRGBYTES", "START", "X", "VALUE"};
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> data;
    const int command = commands[rnd.Below(std::size(commands))];
    // Half of the messages look like requests. The first byte is 17 in two draws of three, then
    // two zero bytes and up to 11 words from the pool. One in four of these is cut at a random
    // length.
    if (rnd.Below(2)) {
      data = {static_cast<uint8_t>(rnd.Below(3) ? 17 : rnd.Below(256)), 0, 0};
      const auto n = rnd.Below(12);
      for (uint64_t k = 0; k < n; ++k) {
        const uint16_t w = words[rnd.Below(std::size(words))];
        data.push_back(static_cast<uint8_t>(w));
        data.push_back(static_cast<uint8_t>(w >> 8));
      }
      if (rnd.Below(4) == 0) data.resize(static_cast<std::size_t>(rnd.Below(data.size() + 1)));
    } else if (command == 127) {
      data = {static_cast<uint8_t>(0xC0 + rnd.Below(5))};
      const auto n = rnd.Below(8);
      for (uint64_t k = 0; k < n; ++k) data.push_back(static_cast<uint8_t>(rnd.Next()));
    } else {
      const auto n = rnd.Below(40);
      for (uint64_t k = 0; k < n; ++k) data.push_back(static_cast<uint8_t>(rnd.Next()));
    }
    // Addresses 0 to 13 include some with no device behind them.
    Send(static_cast<int>(rnd.Below(14)), command, data, rnd.Below(2) == 1, static_cast<int>(rnd.Below(0x40)),
         static_cast<int>(rnd.Below(4)));
    // About one step in 20 also sends a control command with a random address, an optional
    // property and an optional number from -100 to 99. Every control command must answer with some
    // text.
    if (rnd.Below(20) == 0) {
      std::string c = controls[rnd.Below(std::size(controls))];
      c += " " + std::to_string(rnd.Below(13));
      if (rnd.Below(2)) c += std::string(" ") + props[rnd.Below(std::size(props))];
      if (rnd.Below(2)) c += " " + std::to_string(static_cast<int>(rnd.Below(200)) - 100);
      const std::string answer = Net->Control(c);
      EXPECT_FALSE(answer.empty()) << c;
    }
    // One step in 50 wakes one of the devices at 3 to 11, so devices that were silenced come back.
    if (rnd.Below(50) == 0) Net->Control("wake " + std::to_string(3 + rnd.Below(9)));
    Run(static_cast<int64_t>(rnd.Below(60)));
  }
  // A long final run lets pending deliveries go out before the log is checked.
  Run(100000);
  std::size_t received = 0;
  for (const auto& d : Sink.Log) {
    if (d.Kind == TDelivery::Reply) {
      // Each Reply holds at most 255 + 16 bytes.
      EXPECT_LE(d.Data.size(), 255u + 16);
    } else if (d.Kind == TDelivery::Receive) {
      ++received;
      // Each Receive states its true data length, stays within kVXMaxMessageData and has a source
      // address from 0 to 255.
      EXPECT_EQ(d.Msg.Info.Length, static_cast<int32_t>(d.Msg.Data.size()));
      EXPECT_LE(d.Msg.Data.size(), kVXMaxMessageData);
      EXPECT_GE(d.Msg.Info.SrcAddr, 0);
      EXPECT_LE(d.Msg.Info.SrcAddr, 255);
    }
  }
  // More than 1000 receives show that the random traffic still reaches devices that answer.
  EXPECT_GT(received, 1000u);
}

TEST_F(Robustness, RandomScenarioTextsAreReadOrRefused) {
  TSimRandom rnd(77);
  // A scenario that reads, with a detector, a Dynamic device known by serial, and a pump. Each
  // round damages a fresh copy of it.
  const std::string valid = R"({"workstation":2,"latency":5,"devices":[{"addr":3,"id":"KDU","period":40,)"
                            R"("peaks":[{"time":5,"height":1,"width":2}],"properties":[{"name":"X","id":99,"type":"s4/*5"}]},)"
                            R"({"id":"dyn","serial":7},{"addr":4,"id":"KPU","flow":1.5}]})";
  int read = 0, refused = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string text = valid;
    // One round in four makes 1 to 4 edits; the others make one.
    const auto edits = rnd.Below(4) == 0 ? 1 + rnd.Below(4) : 1;
    for (uint64_t e = 0; e < edits; ++e) {
      const std::size_t at = static_cast<std::size_t>(rnd.Below(text.size()));
      // Each edit erases 1 to 5 characters, inserts a JSON punctuation or number character,
      // overwrites one with a number-like or identification character, or overwrites one with any
      // 7-bit character.
      switch (rnd.Below(4)) {
        case 0: text.erase(at, 1 + rnd.Below(5)); break;
        case 1: text.insert(at, 1, "{}[]\":,0-9ex"[rnd.Below(13)]); break;
        case 2: text[at] = "0123456789.-eEKDUPS x"[rnd.Below(21)]; break;
        default: text[at] = static_cast<char>(rnd.Below(128)); break;
      }
    }
    const auto r = ParseScenario(text, "t");
    if (r.Ok) {
      ++read;
      EXPECT_EQ(CheckScenario(r.Scenario), "");
      // Any text that parses must also pass CheckScenario, build a network and run 1000 ms.
      TSimNetwork net(r.Scenario, kStart);  // every scenario that reads builds a network
      net.Advance(kStart + 1000);
    } else {
      ++refused;
      // A refusal must begin with the source name given to ParseScenario.
      EXPECT_EQ(r.Error.substr(0, 3), "t: ") << text;
    }
  }
  // Both ways are taken often.
  EXPECT_GT(read, 100) << refused;
  EXPECT_GT(refused, 100) << read;
}

}  // namespace
}  // namespace elx::sim::test
