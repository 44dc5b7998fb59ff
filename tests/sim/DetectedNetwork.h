#pragma once
// A simulated network whose devices were detected into a module collection and its network
// channel, with the process services pointed at the network (its device files, its clock, its
// event processing). For tests of what works on detected devices: scripts, acquisitions.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/Services.h"
#include "net/Channels.h"
#include "net/Detection.h"
#include "net/Modules.h"
#include "sim/InProcessNet.h"

namespace elx::test {

struct TDetectedNetwork {
  std::unique_ptr<sim::TInProcessNet> Net;
  std::unique_ptr<TModules> Modules;
  std::unique_ptr<TChannels> Channels;

  // The scenario's devices up to `maxAddr`, the device database in `dir`.
  void Open(const std::string& scenarioJson, const std::string& dir, int maxAddr) {
    auto r = sim::ParseScenario(scenarioJson);
    ASSERT_TRUE(r.Ok) << r.Error;
    Net = std::make_unique<sim::TInProcessNet>(std::move(r.Scenario));
    Services().DeviceFiles = &Net->DeviceFiles();
    Services().Ticks = [net = Net.get()] { return net->Ticks(); };
    Services().ProcessEvents = [net = Net.get()] { net->ProcessEvents(); };
    TModulesSettings s;
    s.ShouldAutoScanForModules = false;
    s.MaxVXAddr = maxAddr;
    std::filesystem::create_directories(dir);
    Modules = std::make_unique<TModules>(dir, s);
    Channels = std::make_unique<TChannels>(*Modules);
    InstallDetection(*Modules);
    const TDetectionHooks saved = DetectionHooks();
    DetectionHooks().AfterMerge = [this](TModules&) { Channels->EnsureNetworkChannel(); };
    Modules->ScanForModules();
    DetectionHooks() = saved;
    for (int i = 0; i < 2000 && Modules->AnyDetecting(); ++i) Step();
    for (int i = 0; i < 50; ++i) Step();  // the first property values come in
  }
  // 10 ms of network time and the collection's timer.
  void Step() {
    Net->Advance(10);
    Modules->DoTimer();
  }
  void Close() {
    Channels.reset();
    Modules.reset();
    Services().DeviceFiles = nullptr;
  }
  TChannel& Network() const { return Channels->ChannelByName(kVexnetDefaultChannel); }
};

}  // namespace elx::test
