#pragma once
// An acquisition on the built-in passive channel (a detector on a serial line), with a serial
// port of our own, a clock that moves only when told, and a scripted operator.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chromatogram/AcqData.h"
#include "chromatogram/ChromOptions.h"
#include "chromatogram/acq/AcqChannel.h"
#include "chromatogram/acq/AcqInfo.h"
#include "net/Channels.h"
#include "net/Modules.h"
#include "records/Devices.h"
#include "tests/chromatogram/ChromFixture.h"
#include "tests/chromatogram/acq/AcqFrames.h"

namespace elx::test {

class TFakePort : public IAcqSerialPort {
 public:
  bool OpenOk = true;
  bool Opened = false;
  std::string Name;
  std::vector<uint8_t> In, Out;
  std::function<void()> OnReceive;

  bool Open(const std::string& name) override {
    Name = name;
    Opened = OpenOk;
    return Opened;
  }
  void Close() override { Opened = false; }
  bool IsOpen() const override { return Opened; }
  size_t Read(uint8_t* buf, size_t max) override {
    const size_t n = std::min(max, In.size());
    std::copy_n(In.begin(), n, buf);
    In.erase(In.begin(), In.begin() + long(n));
    return n;
  }
  void Write(const uint8_t* data, size_t n) override { Out.insert(Out.end(), data, data + n); }
  void SetOnReceive(std::function<void()> handler) override { OnReceive = std::move(handler); }
  // Bytes arrive on the line.
  void Receive(const std::vector<uint8_t>& bytes) {
    In.insert(In.end(), bytes.begin(), bytes.end());
    if (OnReceive) OnReceive();
  }
};

class AcqRig : public ::testing::Test {
 protected:
  TTempDir Dir;
  std::vector<std::string> Log, Prompts;
  int Answer = prYes;
  int64_t Clock = 1'000'000'000;
  std::unique_ptr<TScopedServices> Scope;
  TChromOptions SavedOptions;
  std::unique_ptr<TModules> Modules;
  std::unique_ptr<TChannels> Channels;
  std::unique_ptr<TAcqData> Doc;
  std::unique_ptr<TAcqInfo> Acq;
  TFakePort* Port = nullptr;
  std::vector<TAcqNotify> Notes;

  void SetUp() override {
    RegisterRecordTypes();
    TVXServices s;
    s.Log = [this](std::string_view l) { Log.emplace_back(l); };
    s.Ticks = [this] { return Clock; };
    s.Now = [] { return 46000.5; };
    s.Prompt = [this](TPromptKind, std::string_view text, TPromptButtons) {
      Prompts.emplace_back(text);
      return Answer;
    };
    Scope = std::make_unique<TScopedServices>(std::move(s));
    SavedOptions = ChromOptions();
    ChromOptions().DataDir = Dir / "data";
    OpenDevices();
  }
  virtual void OpenDevices() {
    TModulesSettings s;
    s.ShouldAutoScanForModules = false;
    Modules = std::make_unique<TModules>(Dir.Path().string(), s);
    Channels = std::make_unique<TChannels>(*Modules);
    InstallAcqChannels(Channels.get());
  }
  void TearDown() override {
    Acq.reset();
    Doc.reset();
    InstallAcqChannels(nullptr);
    Channels.reset();
    Modules.reset();
    ChromOptions() = SavedOptions;
  }

  TChannel& Passive() { return Channels->ChannelByName(kPassiveDefaultChannel); }

  // A new document from a template that names the channel; `setup` fills the instrument.
  std::unique_ptr<TAcqData> NewDocument(const std::string& channel,
                                        const std::function<void(TVXObj&)>& setup = {}) {
    return std::make_unique<TAcqData>(NewTemplate(channel, setup), TDataFile::dmNew);
  }
  // A template file that names the channel.
  std::string NewTemplate(const std::string& channel, const std::function<void(TVXObj&)>& setup = {}) {
    TDocBuilder b;
    Set(b.Instrument(), TVXIObj::ChannelName, channel);
    if (setup) setup(b.Instrument());
    static int n = 0;
    return b.Save(Dir / ("t" + std::to_string(++n) + ".VXT"));
  }

  TAcqSetup Setup(TChannel* channel) {
    TAcqSetup s;
    s.Channel = channel;
    s.NewPort = [this]() -> std::unique_ptr<IAcqSerialPort> {
      auto p = std::make_unique<TFakePort>();
      Port = p.get();
      return p;
    };
    return s;
  }

  // A channel of detectors at these addresses on one serial line.
  void AddPassiveChannel(const std::string& name, const std::vector<int>& addrs) {
    TChannel& channel = Channels->AddChannel(name);
    for (int addr : addrs) {
      TModule& m = Modules->CreateModule(addr);
      m.SetDeviceName("Det" + std::to_string(addr));
      m.SetDeviceMode(TDeviceMode::dmPasive);
      m.SetDeviceType(TDeviceType::dtDetector);
      Set(*m.Record(), TVXDRObj::DevicePortName, std::string("ttyS1"));
      channel.AddEntry("Det" + std::to_string(addr));
    }
  }

  // The document and its acquisition on the passive channel, notifications recorded.
  TAcqInfo& Acquire(const std::function<void(TVXObj&)>& setup = {}) { return AcquireOn(kPassiveDefaultChannel, setup); }
  TAcqInfo& AcquireOn(const std::string& channel, const std::function<void(TVXObj&)>& setup = {}) {
    Doc = NewDocument(channel, setup);
    Acq = std::make_unique<TAcqInfo>(*Doc, Setup(DocumentChannel(*Doc, *Channels)));
    Acq->SetNotify([this](TAcqNotify code, TAcqInfo&) { Notes.push_back(code); });
    return *Acq;
  }

  // Armed, then started by the detector's start event.
  void StartRun() {
    Acq->RunStop();
    ASSERT_EQ(Acq->State(), TAcqState::Armed);
    Port->Receive(Frame(1, 78, {}));
    ASSERT_EQ(Acq->State(), TAcqState::Running);
  }

  // Frames of values from addr, then a timer tick `ms` later.
  void Send(uint8_t addr, int frames, float first = 1, float step = 1, int64_t ms = 1000) {
    for (int f = 0; f < frames; ++f) Port->Receive(Frame(addr, 79, Values(first + step * 32 * float(f), step)));
    Clock += ms;
    Acq->Tick();
  }

  std::vector<TChromPoint> Points(int line) const { return Doc->LinePoints(line); }
  // The log lines marked as errors.
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const std::string& l : Log)
      if (l.starts_with("ERR: ")) out.push_back(l);
    return out;
  }
};

}  // namespace elx::test
