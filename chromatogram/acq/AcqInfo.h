#pragma once
// One acquisition run: connects a chromatogram document to the detectors of its channel, turns
// every received value into a point of the right data line, keeps time across suspensions,
// stops at the end of the analysis or when the data stops, and tells its window what happened.
// It is driven from outside: the window's one-second timer calls Tick, a serial port's receive
// event calls SerialReceived. Everything runs on the user-interface thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "chromatogram/acq/AcqPacket.h"
#include "chromatogram/acq/AcqPointCheck.h"
#include "chromatogram/acq/AcqReceiver.h"
#include "chromatogram/acq/SerialFramer.h"
#include "records/Enums.h"

namespace elx {

class TAcqData;
class TChannel;

enum class TAcqState : int { Stopped = 0, Armed = 1, Running = 2, Suspended = 3 };

// What the acquisition tells its window (the application's notification codes).
enum class TAcqNotify : int {
  Stopped = 6312,
  Started = 6313,  // the state changed to armed or running
  NewData = 6315,  // the new points are in NewPoints()
  Resumed = 6316,
  Suspended = 6317,
  DataDiscarded = 6318,
  Destroyed = 6319,  // sent only to a window that does not own the acquisition
};

// A point as the acquisition hands it to the window: data line, X (s), Y.
struct TAcqNewPoint {
  int32_t Line;
  float X, Y;
};

// The serial line of a detector that sends on its own (9600 8N1, no flow control, DTR on,
// RTS off, 1000 ms timeouts).
class IAcqSerialPort {
 public:
  virtual ~IAcqSerialPort() = default;
  virtual bool Open(const std::string& name) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Up to `max` received bytes; 0 when none wait.
  virtual size_t Read(uint8_t* buf, size_t max) = 0;
  virtual void Write(const uint8_t* data, size_t n) = 0;
  // Called when bytes arrive (the acquisition sets it while its port is open).
  virtual void SetOnReceive(std::function<void()> handler) = 0;
};

// An external-device plug-in that delivers points itself, optionally fed by a serial port.
class IAcqPlugin {
 public:
  virtual ~IAcqPlugin() = default;
  virtual int Init() = 0;  // 0 = ready
  virtual void SetPort(const std::string& name) = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void Feed(uint8_t byte) = 0;
  // The next point, false when none is ready.
  virtual bool NextPoint(float& x, float& y) = 0;
  // Bytes the plug-in wants written to the port (at most 255).
  virtual std::vector<uint8_t> BytesToSend() = 0;
};

// What an acquisition needs from the program around it.
struct TAcqSetup {
  TChannel* Channel = nullptr;  // the document's channel; none: nothing to acquire from
  // A serial port for the modes that need one; empty: no serial ports.
  std::function<std::unique_ptr<IAcqSerialPort>()> NewPort;
  // Another acquisition runs on this port (the main window asks the other windows).
  std::function<bool(const std::string& port)> PortBusy;
  // The plug-in of that name, or null.
  std::function<std::unique_ptr<IAcqPlugin>(const std::string& name)> FindPlugin;
};

class TAcqInfo {
 public:
  using TNotify = std::function<void(TAcqNotify, TAcqInfo&)>;
  using TStartHandler = std::function<void(TAcqInfo&, const TAcqPacket&)>;

  // Gives the document's lines their temporary files (EAcqAlreadyOpened), reads the timing of
  // the instrument and prepares the source of the channel's device mode (EInvalidDeviceMode,
  // EAcqInfo).
  TAcqInfo(TAcqData& doc, TAcqSetup setup);
  ~TAcqInfo();
  TAcqInfo(const TAcqInfo&) = delete;
  TAcqInfo& operator=(const TAcqInfo&) = delete;

  // Where the notifications go, and the period (ms) of the timer that calls Tick. `owner`:
  // the notified window owns this acquisition (it gets no Destroyed notification).
  void SetNotify(TNotify notify, int tickIntervalMs = 1000, bool owner = true);
  // Diagnostics of the run for a log view: packets, start events, state changes, timeouts.
  void SetDiagnostics(std::function<void(std::string_view)> sink) { FDiagnostics = std::move(sink); }
  // Sequences take the start event themselves.
  void SetOnStart(TStartHandler handler) { FOnStart = std::move(handler); }

  // The window's Run/Stop command: asks before stopping a run; starts otherwise.
  void RunStop();
  void Start();
  void Stop();
  void Suspend();
  void Resume();
  // The window's Suspend/Resume command (asks before suspending).
  void SuspendResume();
  // The window is being closed: false keeps it open.
  bool ConfirmClose();

  // The window's timer.
  void Tick();
  // The serial port's receive event.
  void SerialReceived();

  TAcqState State() const { return FState; }
  TDeviceMode Mode() const { return FMode; }
  TAcqData& Document() const { return FDoc; }
  TChannel* Channel() const { return FSetup.Channel; }
  const std::string& PortName() const { return FPortName; }
  // The points of the last batch (NewData).
  const std::vector<TAcqNewPoint>& NewPoints() const { return FNewPoints; }
  int SamplingIntervalMs() const { return FSamplingInterval; }
  int DataTimeoutMs() const { return FDataTimeout; }
  bool TimedOut() const { return FTimedOut; }
  // Points skipped in this run because their value or time was unusable (they are logged).
  int64_t SkippedPoints() const { return FSkipped.Total(); }
  float ZeroOffset = 0;  // subtracted from every received value

  // Text of a state for captions: "Stopped", "Waiting for mark", "Running", "Suspended".
  static const char* StateText(TAcqState s);

 private:
  int64_t Now() const;
  void Notify(TAcqNotify code);
  void Diagnose(const std::string& line) const;
  bool OpenSource();
  void CloseSource();
  bool BeginRun();
  void ResetSources();
  // One tick's work; true when the run found no data and the operator is to be told.
  bool TickWork();
  void ArmTimers();
  // How far a read goes: a timer tick takes what is complete; around a suspension the packets
  // being assembled are cut and taken as they are; the last read of a run also ignores start
  // events.
  enum class TRead { Tick, Cut, Last };
  void ReadData(TRead how = TRead::Tick);
  void TakePacket(const TAcqPacket& p);
  void AddPoint(int line, float x, float y);
  void StartEvent(const TAcqPacket& p);
  void Simulate();
  void SendPluginBytes();
  void ClearLines();
  std::string RunName() const;

  TAcqData& FDoc;
  TAcqSetup FSetup;
  TNotify FNotify;
  TStartHandler FOnStart;
  std::function<void(std::string_view)> FDiagnostics;
  bool FNotifiesOwner = true;  // the notified window owns this acquisition
  int FTickInterval = 1000;
  TDeviceMode FMode = TDeviceMode::dmUnspecified;
  std::string FPortName;

  std::unique_ptr<IAcqSerialPort> FPort;
  std::unique_ptr<TAcqReceiver> FReceiver;
  std::unique_ptr<IAcqPlugin> FPlugin;
  TSerialFramer FFramer;
  std::vector<TAcqPacket> FSerialQueue;

  TAcqState FState = TAcqState::Stopped;
  int FSuspensions = 0;
  int FSamplingInterval = 0;  // ms; 0: every point
  // Each data line's own time axis and sampling gate.
  struct TLineRun {
    float LastX = 0;           // s: the line's last point
    bool HasPoint = false;     // the line has a point of this run
    double TimeOffset = 0;     // s: the line's last X when the run was last suspended
    double NextAccepted = 0;   // ms on the line's axis: the sampling gate
  };
  std::vector<TLineRun> FLines;
  TLineRun& LineRun(int line);
  TSkippedPoints FSkipped;
  // timing
  int64_t FEndTick = 0;  // 0: no end
  int FDataTimeout = 5000;
  int64_t FDeadline = 0;
  int64_t FLastDataTick = 0;
  bool FTimedOut = false;
  bool FInTick = false, FInReceive = false, FInRead = false;
  bool FSourceOpen = false;
  bool FResumeOnData = false;  // suspended because the driver stopped: data resumes the run
  std::vector<TAcqNewPoint> FNewPoints;
};

}  // namespace elx
