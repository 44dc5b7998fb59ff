/*
 * Runs one acquisition for a chromatogram document through the states Stopped, Armed, Running and
 * Suspended. It opens the source that the channel's detector mode calls for: the network receiver,
 * a serial port or a device plug-in. Start opens the source and arms. A start event, or a second
 * Start, calls BeginRun, which clears the data and sets the end and no-data deadlines. Tick,
 * called periodically, checks those deadlines and pulls data through ReadData, while serial bytes
 * arrive through SerialReceived and wait in a queue for the next read. Every value reaches the
 * document through AddPoint, which shifts time after suspensions, rejects faulty points and
 * applies the sampling gate.
 */
#include "chromatogram/acq/AcqInfo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "chromatogram/AcqData.h"
#include "chromatogram/ChromErrors.h"
#include "chromatogram/ChromOptions.h"
#include "chromatogram/Spectrum.h"
#include "core/FlagGuard.h"
#include "core/Services.h"
#include "core/VXObjFields.h"
#include "net/Channels.h"
#include "net/Modules.h"
#include "records/Devices.h"

namespace elx {

namespace {

// Judged by the Size of each line's run record: true as soon as one line holds points.
bool AnyData(TAcqData& doc) {
  for (int i = 0; i < doc.LineCount(); ++i)
    if (doc.LineRc(i).Size > 0) return true;
  return false;
}

// The plug-in named by the channel's first plug-in detector.
std::string PluginName(const TChannel& channel) {
  for (int i = 0; i < channel.ModuleCount(); ++i) {
    TModule* m = channel.ModuleByIndex(i);
    if (m && m->Record() && m->DeviceType() == TDeviceType::dtDetector && m->DeviceMode() == TDeviceMode::dmExtDev)
      return Get(*m->Record(), TVXDRObj::ExtDevDrvName);
  }
  return {};
}

}  // namespace

// "Stopped" is returned after the switch, so any value outside the four cases also reads as
// stopped.
const char* TAcqInfo::StateText(TAcqState s) {
  switch (s) {
    case TAcqState::Armed:
      return "Waiting for mark";
    case TAcqState::Running:
      return "Running";
    case TAcqState::Suspended:
      return "Suspended";
    case TAcqState::Stopped:
      break;
  }
  return "Stopped";
}

TAcqInfo::TAcqInfo(TAcqData& doc, TAcqSetup setup)
    : FDoc(doc), FSetup(std::move(setup)), FFramer([](std::string_view line) { LogLine(line); }) {
  TVXIObj& inst = doc.Instrument();
  const std::string channelName =
      FSetup.Channel ? FSetup.Channel->ChannelName() : Get(inst, TVXIObj::ChannelName);
  // Temp files are opened once per document; a document that already has them keeps them.
  if (!doc.TempFiles) TAcqTempFiles::Open(doc, channelName);

  const float timeout = Get(inst, TVXIObj::DataWaitTimeout);
  // Seconds become ms, so 2.5 gives 2500. A zero or negative timeout gives 5000 ms.
  FDataTimeout = timeout > 0 ? int(std::lround(double(timeout) * 1000)) : 5000;
  // A negative interval clamps to 0, which switches the sampling gate in AddPoint off.
  FSamplingInterval = std::max(0, int(std::lround(double(Get(inst, TVXIObj::SamplingInterval)) * 1000)));
  FMode = FSetup.Channel ? FSetup.Channel->DetectorMode() : TDeviceMode::dmUnspecified;
  FPortName = FSetup.Channel ? FSetup.Channel->PortName() : std::string();
  if (FMode == TDeviceMode::dmVexnet && FSamplingInterval > 0) {
    // Up to a whole number of network point periods.
    const int period = std::max(1, int(std::lround(ChromOptions().VexnetPointTimeInterval)));
    // Rounds up. Example: 250 ms with a 100 ms period gives ((249/100)+1)*100 = 300, while 200
    // stays 200.
    FSamplingInterval = ((FSamplingInterval - 1) / period + 1) * period;
  }

  switch (FMode) {
    case TDeviceMode::dmVexnet:
      FReceiver = std::make_unique<TAcqReceiver>();
      break;
    case TDeviceMode::dmPasive:
      if (!FSetup.NewPort) throw EInvalidDeviceMode(std::string(Tr("Specified device mode not supported.")));
      break;
    case TDeviceMode::dmExtDev: {
      const std::string name = FSetup.Channel ? PluginName(*FSetup.Channel) : std::string();
      FPlugin = FSetup.FindPlugin ? FSetup.FindPlugin(name) : nullptr;
      // A plug-in that is not found, or whose Init returns non-zero, is released before the throw,
      // so the constructor fails without holding it.
      if (!FPlugin || FPlugin->Init() != 0) {
        FPlugin.reset();
        throw EAcqInfo(std::string(Tr("AcqInfo ExtDevInit failed.")));
      }
      break;
    }
    case TDeviceMode::dmUnspecified:
      break;
    default:
      throw EInvalidDeviceMode(std::string(Tr("Unknown DeviceMode")));
  }
}

// Errors while closing are logged, not thrown, because this is a destructor. Destroyed is sent
// only when SetNotify's `owner` was false.
TAcqInfo::~TAcqInfo() {
  try {
    CloseSource();
    if (FPlugin) FPlugin->Stop();
  } catch (const std::exception& e) {
    LogLine(std::string("ERR: TAcqInfo: ") + e.what());
  }
  if (!FNotifiesOwner && FNotify) FNotify(TAcqNotify::Destroyed, *this);
}

void TAcqInfo::SetNotify(TNotify notify, int tickIntervalMs, bool owner) {
  FNotify = std::move(notify);
  // A non-positive interval becomes 1000 ms; Simulate sizes each batch from it.
  FTickInterval = tickIntervalMs > 0 ? tickIntervalMs : 1000;
  FNotifiesOwner = owner;
}

// When Services().Ticks is set, it replaces the system clock for every deadline here.
int64_t TAcqInfo::Now() const { return Services().Ticks ? Services().Ticks() : SystemTicks(); }

void TAcqInfo::Notify(TAcqNotify code) {
  if (code != TAcqNotify::NewData && code != TAcqNotify::Destroyed) Diagnose(std::string("State: ") + StateText(FState));
  if (FNotify) FNotify(code, *this);
}

void TAcqInfo::Diagnose(const std::string& line) const {
  if (FDiagnostics) FDiagnostics(line);
}

// ---------------------------------------------------------------- commands

void TAcqInfo::RunStop() {
  // A run that is not stopped is stopped after confirmation; a stopped one is started.
  if (FState != TAcqState::Stopped) {
    if (Ask(TPromptKind::Confirmation, Tr("Really stop the aquisition?"), TPromptButtons::YesNo) == prYes) Stop();
    return;
  }
  if (FMode == TDeviceMode::dmUnspecified) {
    Ask(TPromptKind::Error, Tr("Unspecified device for current channel"));
    return;
  }
  Start();
}

void TAcqInfo::Start() {
  if (FState != TAcqState::Stopped) {
    // The start event of an armed run, or a second start: the run begins now.
    FSuspensions = 0;
    BeginRun();
    return;
  }
  // The network mode shares its receiver and skips the busy-port check.
  if (FMode != TDeviceMode::dmVexnet && FSetup.PortBusy && FSetup.PortBusy(FPortName)) {
    Ask(TPromptKind::Error, Tr("Acquisition is already running"));
    return;
  }
  // Declining the discard leaves both the data and the state untouched.
  if (AnyData(FDoc)) {
    if (Ask(TPromptKind::Confirmation, Tr("Discard already acquired data?"), TPromptButtons::YesNo) != prYes) return;
    FDoc.ClearData();
    Notify(TAcqNotify::DataDiscarded);
  }
  if (!OpenSource()) {
    Ask(TPromptKind::Error, std::string(Tr("Cannot open the acquisition source of")) + " " +
                                (FSetup.Channel ? FSetup.Channel->ChannelName() : std::string()));
    return;
  }
  // The state is Armed, not Running: TickWork checks deadlines only while Running, so no timeout
  // applies until BeginRun arms the timers.
  FState = TAcqState::Armed;
  FDoc.ClearData();
  ClearLines();
  Notify(TAcqNotify::Started);
}

bool TAcqInfo::BeginRun() {
  // Opens the source again if it was closed. On failure nothing is cleared and the state stays as
  // it was.
  if (!FSourceOpen && !OpenSource()) return false;
  FDoc.ClearData();
  ClearLines();
  FSkipped.Report(RunName(), Now(), true, LogLine);  // what came while armed
  FSkipped.Clear();
  // ResetSources restarts every line's clock before ArmTimers switches to Running, so the first
  // packet counts from zero.
  ResetSources();
  ArmTimers();
  Notify(TAcqNotify::Started);
  return true;
}

void TAcqInfo::Stop() {
  try {
    // Every value received goes into the lines, also those of packets not yet complete.
    if (FState == TAcqState::Running) ReadData(TRead::Last);
  } catch (const std::exception& e) {
    LogLine(std::string("ERR: TAcqInfo.Stop: ") + e.what());
  }
  // Each step of Stop has its own catch, so one failure never keeps the later steps or the Stopped
  // notification from running.
  FState = TAcqState::Stopped;
  FResumeOnData = false;
  try {
    CloseSource();
  } catch (const std::exception& e) {
    LogLine(std::string("ERR: TAcqInfo.Stop: ") + e.what());
  }
  try {
    if (FDoc.TempFiles) FDoc.TempFiles->Flush();
  } catch (const std::exception& e) {
    LogLine(std::string("ERR: TAcqInfo.Stop: ") + e.what());
  }
  FSkipped.Report(RunName(), Now(), true, LogLine);
  try {
    if (FPlugin) FPlugin->Stop();
  } catch (const std::exception& e) {
    LogLine(std::string("ERR: TAcqInfo.Stop: ") + e.what());
  }
  try {
    const double now = Services().Now ? Services().Now() : SystemNow();
    // Stamps the sample with the stop time. Peaks are detected now unless the sample asks for
    // detection later.
    Set(FDoc.Sample(), TVXAObj::DateTime, int32_t(DaysToDosDateTime(now)));
    if (FDoc.Spectrum() && !Get(FDoc.Sample(), TVXAObj::AutodetectLater)) FDoc.Spectrum()->AutodetectPeaks();
  } catch (const std::exception& e) {
    LogLine(std::string("ERR: TAcqInfo.Stop: ") + e.what());
  }
  Notify(TAcqNotify::Stopped);
}

void TAcqInfo::Suspend() {
  if (FPlugin) FPlugin->Stop();
  // What was received before the suspension belongs to the run, a packet begun too.
  if (FState == TAcqState::Running) ReadData(TRead::Cut);
  FState = TAcqState::Suspended;
  // Every line goes on from its own last point.
  for (int i = 0; i < FDoc.LineCount(); ++i) LineRun(i).TimeOffset = LineRun(i).LastX;
  // While FSuspensions is above 0, AddPoint adds each line's TimeOffset to incoming x.
  ++FSuspensions;
  Notify(TAcqNotify::Suspended);
}

void TAcqInfo::Resume() {
  FResumeOnData = false;
  // What came while suspended is dropped, and so is a packet it began.
  ReadData(TRead::Cut);
  ResetSources();
  ArmTimers();
  Notify(TAcqNotify::Resumed);
}

void TAcqInfo::SuspendResume() {
  if (FState == TAcqState::Suspended) {
    Resume();
    return;
  }
  // Only a running acquisition can be suspended: a stopped one has no source to resume from.
  if (FState != TAcqState::Running) return;
  if (Ask(TPromptKind::Confirmation, Tr("Really suspend acquisition"), TPromptButtons::YesNo) == prYes) Suspend();
}

bool TAcqInfo::ConfirmClose() {
  if (FState != TAcqState::Stopped) {
    if (Ask(TPromptKind::Confirmation, Tr("Abort acquisition?"), TPromptButtons::YesNo) != prYes) return false;
    // Declining leaves the run going and refuses the close.
    Stop();
  }
  return FDoc.CanClose();
}

// ---------------------------------------------------------------- source

bool TAcqInfo::OpenSource() {
  // Reset first, so every path that fails returns false.
  FSourceOpen = false;
  switch (FMode) {
    case TDeviceMode::dmPasive:
    case TDeviceMode::dmExtDev:
      if (FPlugin) FPlugin->SetPort(FPortName);
      if (FMode == TDeviceMode::dmExtDev && FPortName.empty()) {
        FSourceOpen = true;  // a plug-in without a serial line
        break;
      }
      if (!FSetup.NewPort) return false;
      if (!FPort) FPort = FSetup.NewPort();
      if (!FPort) return false;
      // SerialReceived then runs on each receipt; CloseSource removes the handler again.
      FPort->SetOnReceive([this] { SerialReceived(); });
      FSourceOpen = FPort->Open(FPortName);
      break;
    case TDeviceMode::dmVexnet:
      FSourceOpen = FReceiver && FReceiver->Open(FDoc.ReceiverAddrList());
      break;
    default:
      break;
  }
  return FSourceOpen;
}

void TAcqInfo::CloseSource() {
  FSourceOpen = false;
  if (FPort) {
    FPort->SetOnReceive(nullptr);
    FPort->Close();
  }
  if (FReceiver) FReceiver->Close();
  // Packets queued but not yet read are dropped together with the source.
  FSerialQueue.clear();
}

void TAcqInfo::ResetSources() {
  FFramer.Reset();
  // RunningTime is the ms clock that TakePacket advances by PointPeriod per value; zeroing it
  // restarts each line's x at its first period.
  for (int i = 0; i < FDoc.LineCount(); ++i) FDoc.LineRc(i).RunningTime = 0;
  FTimedOut = false;
  if (FReceiver) FReceiver->SetClock(uint32_t(Now()));
  if (FMode == TDeviceMode::dmExtDev && FPlugin) {
    FPlugin->Start();
    SendPluginBytes();
  }
}

void TAcqInfo::ArmTimers() {
  const int64_t now = Now();
  const float duration = Get(FDoc.Instrument(), TVXIObj::Duration);
  double offset = 0;  // s of the run before the last suspension: the line that got furthest
  for (const TLineRun& l : FLines) offset = std::max(offset, l.TimeOffset);
  // Example: Duration 60 s with 20 s run before a suspension ends the run 40 s from now. Duration
  // 0 means no end.
  FEndTick = duration != 0 ? now + std::llround(double(duration) * 1000) - std::llround(offset * 1000) : 0;
  FDeadline = now + FDataTimeout;
  FState = TAcqState::Running;
}

// ---------------------------------------------------------------- data

void TAcqInfo::Tick() {
  // Reentrant calls return at once. The guard is released before the box, so later ticks can run
  // while it is shown.
  if (FInTick) return;
  bool noData = false;
  {
    TFlagGuard guard(FInTick);
    noData = TickWork();
  }
  // Told when the tick's work is done: while the operator reads the box, later ticks (the
  // program's other work goes on) find this run free to take the data that comes again. Nothing
  // of the run is touched after the box, which may outlive its window.
  if (noData) Ask(TPromptKind::Error, Tr("No data from acquisition"));
}

bool TAcqInfo::TickWork() {
  bool noData = false;
  const int64_t now = Now();
  // A stop of the driver ends the data as a silent detector does, at once; the run goes on
  // by itself when the data comes again.
  const bool driverLost = FReceiver && FReceiver->TakeDriverLoss();
  if (driverLost) Diagnose("The network driver stopped: " + FReceiver->LossCause());
  if (FState == TAcqState::Running) {
    if (FEndTick != 0 && now >= FEndTick) {
      // Reaching the duration takes precedence over the no-data check.
      Stop();
    } else if (now > FDeadline || driverLost) {
      FTimedOut = true;
      Diagnose("No data for " + std::to_string(now - FLastDataTick) + " ms");
      // With some data taken, a timeout suspends instead of stopping. After a driver loss, the
      // next data resumes the run. While simulating, a timeout neither suspends nor stops.
      if (!ChromOptions().SimulatingData) {
        if (AnyData(FDoc)) {
          Suspend();
          FResumeOnData = driverLost;
        } else {
          Stop();
        }
        noData = true;
      }
    }
  }
  if (FState != TAcqState::Stopped) {
    ReadData();
  } else if (FMode == TDeviceMode::dmVexnet && FReceiver && FReceiver->IsOpen()) {
    // Nothing is acquired: messages must not pile up.
    FReceiver->Poll(uint32_t(now));
    TAcqPacket p;
    while (FReceiver->Read(p)) {
    }
  }
  return noData;
}

// `how`: Tick reads only what is complete. Cut and Last also force out packets begun, through
// CutPackets or the framer's partial frame. Last ignores start events because the run is ending.
void TAcqInfo::ReadData(TRead how) {
  if (FInRead) return;
  TFlagGuard guard(FInRead);
  bool read = false;
  const int64_t now = Now();
  switch (FMode) {
    case TDeviceMode::dmVexnet: {
      if (!FReceiver) break;
      FReceiver->Poll(uint32_t(now));
      if (how != TRead::Tick) FReceiver->CutPackets(uint32_t(now));
      TAcqPacket p;
      while (FReceiver->Read(p)) {
        read = true;
        if (p.Kind == uint8_t(TAcqPacketKind::StartEvent)) {
          if (how != TRead::Last) StartEvent(p);
        } else if (FState == TAcqState::Suspended && FResumeOnData && how == TRead::Tick) {
          Diagnose("Data again: the run resumes");
          Resume();
          TakePacket(p);
        } else if (FState != TAcqState::Suspended) {
          TakePacket(p);
        }
      }
      break;
    }
    case TDeviceMode::dmPasive: {
      // The rest of a frame begun comes when the run no longer takes it.
      if (how != TRead::Tick && FState == TAcqState::Running)
        if (std::optional<TAcqPacket> p = FFramer.Partial()) FSerialQueue.push_back(*p);
      std::vector<TAcqPacket> queue;
      queue.swap(FSerialQueue);
      for (const TAcqPacket& p : queue) {
        read = true;
        TakePacket(p);
      }
      break;
    }
    case TDeviceMode::dmExtDev: {
      if (!FPlugin) break;
      FNewPoints.clear();
      float x = 0, y = 0;
      bool got = false;
      while (FPlugin->NextPoint(x, y)) {
        got = read = true;
        // Every plug-in point counts as data, even one that arrives while the run is not Running.
        FLastDataTick = Now();
        if (FState == TAcqState::Running) AddPoint(0, x, y);
      }
      if (got) Notify(TAcqNotify::NewData);
      // Bytes go to the device after data arrives, or on each tick once more than a second has
      // passed without data.
      if (how == TRead::Tick && (got || Now() - FLastDataTick > 1000)) SendPluginBytes();
      break;
    }
    default:
      throw EAcqInfo(std::string(Tr("Invalid DeviceMode")));
  }
  // Simulation fills in only when no real data came on a tick and the deadline has passed.
  if (how == TRead::Tick && !read && ChromOptions().SimulatingData && Now() > FDeadline &&
      FState == TAcqState::Running)
    Simulate();
  FSkipped.Report(RunName(), Now(), false, LogLine);
}

void TAcqInfo::TakePacket(const TAcqPacket& p) {
  if (FDoc.LineCount() == 0) return;
  const int line = FDoc.LineByAddr(p.Source);
  Diagnose("Data from " + std::to_string(p.Source) + ": " + std::to_string(p.Count) + " values to line " +
           std::to_string(line));
  FNewPoints.clear();
  TVXADRc& rc = FDoc.LineRc(line);
  // At most kAcqPacketValues values are taken. Each advances the line clock by PointPeriod ms, so
  // with 100 ms they land at 0.1 s, 0.2 s and so on, scaled by Multiplier and shifted by
  // ZeroOffset.
  for (int i = 0; i < p.Count && i < kAcqPacketValues; ++i) {
    const float v = p.Values[size_t(i)];
    rc.RunningTime += rc.PointPeriod;
    AddPoint(line, rc.RunningTime / 1000, v * rc.Multiplier - ZeroOffset);
  }
  if (!FNewPoints.empty()) Notify(TAcqNotify::NewData);
}

void TAcqInfo::AddPoint(int line, float x, float y) {
  const int64_t now = Now();
  // Every point, even one rejected below, counts as data and pushes the no-data deadline on.
  FLastDataTick = now;
  FDeadline = now + FDataTimeout;
  TLineRun& run = LineRun(line);
  if (FSuspensions > 0) {
    // After a suspension, a point at x = 0 is dropped. Others are shifted by the line's offset, so
    // 5 s after 30 s already run becomes 35 s.
    if (x == 0) return;
    x = float(x + run.TimeOffset);
  }
  if (const TPointFault fault = PointFault({x, y}, run.HasPoint ? std::optional(run.LastX) : std::nullopt);
      fault != TPointFault::None) {
    const TVXADRc& rc = FDoc.LineRc(line);
    FSkipped.Skip(line, Get(*rc.Line, TVXADObj::DataName), fault, rc.Size / 8, x, y, run.LastX);
    return;
  }
  // The gate counts on the line's own axis: its first point passes, and a suspension neither
  // resets nor shifts it.
  if (FSamplingInterval != 0) {
    // Example with 300 ms: points at 0, 0.1 and 0.3 s give 0 passing and setting 300, 0.1 dropped
    // and 0.3 passing.
    if (double(x) * 1000 < run.NextAccepted) return;
    run.NextAccepted = double(x) * 1000 + FSamplingInterval;
  }
  run.LastX = x;
  run.HasPoint = true;
  // AppendPoint takes no line, so the line must be selected first.
  FDoc.SelectLine(line);
  FDoc.AppendPoint({x, y});
  FNewPoints.push_back({line, x, y});
}

TAcqInfo::TLineRun& TAcqInfo::LineRun(int line) {
  // Grows on demand, so a line added after ClearLines still gets a record.
  if (size_t(line) >= FLines.size()) FLines.resize(size_t(line) + 1);
  return FLines[size_t(line)];
}

void TAcqInfo::ClearLines() { FLines.assign(size_t(std::max(0, FDoc.LineCount())), TLineRun{}); }

std::string TAcqInfo::RunName() const {
  const std::string channel =
      FSetup.Channel ? FSetup.Channel->ChannelName() : std::string(Get(FDoc.Instrument(), TVXIObj::ChannelName));
  return "Acquisition " + channel;
}

void TAcqInfo::StartEvent(const TAcqPacket& p) {
  if (FMode == TDeviceMode::dmVexnet) {
    TModule* m = nullptr;
    // A network start event counts only when it comes from a module of this channel.
    if (!FSetup.Channel || !FSetup.Channel->ModuleByAddr(p.Source, m)) {
      Diagnose("Start event from " + std::to_string(p.Source) + " ignored: no device of the channel");
      return;
    }
  }
  Diagnose("Start event from " + std::to_string(p.Source));
  // An installed start handler takes over; without one, only an armed run starts.
  if (FOnStart)
    FOnStart(*this, p);
  else if (FState == TAcqState::Armed)
    Start();
}

void TAcqInfo::Simulate() {
  if (FDoc.LineCount() == 0) return;
  TVXADRc& rc = FDoc.LineRc(0);
  const int period = std::max(1, int(std::lround(rc.PointPeriod)));
  // One batch covers one tick: a 1000 ms interval and a 100 ms period give 10 points. The sine
  // below has a 60 s period, scaled into the range 0 to Multiplier.
  const int n = std::max(1, FTickInterval / period);
  FNewPoints.clear();
  for (int i = 0; i < n; ++i) {
    rc.RunningTime += rc.PointPeriod;
    const double x = rc.RunningTime / 1000;
    const double y = (std::sin(2 * std::numbers::pi * x / 60) + 1) / 2 * rc.Multiplier - ZeroOffset;
    AddPoint(0, float(x), float(y));
  }
  Notify(TAcqNotify::NewData);
}

void TAcqInfo::SerialReceived() {
  // In plug-in mode bytes go to the plug-in; otherwise they go through the framer. Start events
  // are handled at once, and data packets are queued only while Running.
  if (FInReceive || !FPort) return;
  TFlagGuard guard(FInReceive);
  uint8_t buf[1024];
  for (;;) {
    const size_t n = FPort->Read(buf, sizeof buf);
    if (n == 0) break;
    const uint32_t now = uint32_t(Now());
    for (size_t i = 0; i < n; ++i) {
      if (FMode == TDeviceMode::dmExtDev) {
        if (FPlugin) FPlugin->Feed(buf[i]);
        continue;
      }
      std::optional<TAcqPacket> p = FFramer.Feed(buf[i], now);
      if (!p) continue;
      if (p->Kind == uint8_t(TAcqPacketKind::StartEvent))
        StartEvent(*p);
      else if (p->Kind == uint8_t(TAcqPacketKind::Data) && FState == TAcqState::Running)
        FSerialQueue.push_back(*p);
    }
    if (!FPort) break;
  }
}

void TAcqInfo::SendPluginBytes() {
  if (!FPlugin) return;
  std::vector<uint8_t> bytes = FPlugin->BytesToSend();
  // At most 255 bytes go out per call; the rest of the batch is dropped.
  if (bytes.size() > 255) bytes.resize(255);
  if (!bytes.empty() && FPort && FPort->IsOpen()) FPort->Write(bytes.data(), bytes.size());
}

}  // namespace elx
