// The device models: what each kind of simulated device does with its properties over time.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/ObjectInterface.h"
#include "sim/SimDevice.h"
#include "sim/SimRandom.h"

namespace elx::sim {

namespace {

// Appends the float's bit pattern low byte first, so the bytes come out little-endian whatever the
// host's order.
void PutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// A heater that moves its temperature at a fixed rate towards the set point while on, and
// towards the ambient temperature while off. Evaluated at any time from its last change.
class TThermal {
 public:
  TThermal(double ambient, double ratePerMinute, double setpoint, bool heating, int64_t now)
      : FAmbient(ambient), FRate(ratePerMinute), FSetpoint(setpoint), FHeating(heating), FValue(ambient), FSince(now) {}

  // Moves linearly towards the target and stops there. With FValue 20, rate 5 per minute, heating
  // towards 60 and 180000 ms since FSince, the step is 15 and the result is 35. A time before
  // FSince counts as no time at all.
  double At(int64_t t) const {
    const double target = FHeating ? FSetpoint : FAmbient;
    const double step = FRate * static_cast<double>(std::max<int64_t>(0, t - FSince)) / 60000.0;
    if (FValue < target) return std::min(target, FValue + step);
    return std::max(target, FValue - step);
  }
  void SetSetpoint(int64_t now, double sp) {
    Rebase(now);
    FSetpoint = sp;
  }
  void SetHeating(int64_t now, bool on) {
    Rebase(now);
    FHeating = on;
  }
  double Setpoint() const { return FSetpoint; }
  bool Heating() const { return FHeating; }
  // 0 heater off, 1 on and on the way, 2 at the set point (within half a degree).
  int State(int64_t now) const {
    if (!FHeating) return 0;
    // Compares the evaluated temperature, not the set point alone, so a heater that is on stays in
    // state 1 until it comes within 0.5 of the set point.
    return std::abs(At(now) - FSetpoint) <= 0.5 ? 2 : 1;
  }

 private:
  // Folds the progress so far into FValue before the set point or heating state changes, so the
  // new target only acts from now on. FSince never moves backwards.
  void Rebase(int64_t now) {
    FValue = At(now);
    FSince = std::max(FSince, now);
  }
  double FAmbient, FRate, FSetpoint;
  bool FHeating;
  double FValue;
  int64_t FSince;
};

// A detector signal: baseline, seeded noise and Gaussian peaks at their times after the last
// start event, minus the zero offset. The noise of a moment depends only on the seed and the
// time, so every reader of the same moment sees the same value.
class TSignal {
 public:
  TSignal(double baseline, double noise, std::vector<TSimPeak> peaks, uint64_t seed)
      : FBaseline(baseline), FNoise(noise), FPeaks(std::move(peaks)), FSeed(seed) {}

  // Peaks count only once a start time is set and t has reached it. Each peak adds a Gaussian in
  // seconds since that start and is skipped beyond 40 widths. For a peak at 5 s with width 0.5, t
  // = start + 5500 ms gives z = 1 and adds about 0.61 times its height.
  double Clean(int64_t t) const {
    double y = FBaseline;
    if (FStart && t >= *FStart) {
      const double s = static_cast<double>(t - *FStart) / 1000.0;
      for (const auto& p : FPeaks) {
        const double z = (s - p.Time) / p.Width;
        if (std::abs(z) < 40) y += p.Height * std::exp(-0.5 * z * z);
      }
    }
    return y;
  }
  // The noise comes from hashing the seed with the millisecond time, so every read at the same t
  // returns the same value.
  double At(int64_t t) const {
    double y = Clean(t) - FZero;
    if (FNoise > 0) y += FNoise * GaussOf(Hash3(FSeed, static_cast<uint64_t>(t)));
    return y;
  }
  void Start(int64_t t) { FStart = t; }
  // Stores the noise-free signal at t, including the baseline and any peak then in progress, as
  // the offset that later values are measured from.
  void Zero(int64_t t) { FZero = Clean(t); }

 private:
  double FBaseline, FNoise;
  std::vector<TSimPeak> FPeaks;
  uint64_t FSeed;
  std::optional<int64_t> FStart;
  double FZero = 0;
};

// A status word: the model's own state, or an error (negative) kept until it is cleared.
struct TStatusWord {
  int Error = 0;
  // Any negative raw value is latched as the error (truncated to int); zero or a positive value
  // clears it. Or reports the latched error in place of the model's own state.
  void Force(double raw) { Error = raw < 0 ? static_cast<int>(raw) : 0; }
  int Or(int state) const { return Error < 0 ? Error : state; }
};

// ---------------------------------------------------------------------------------------------

class TGenericDevice : public TSimDevice {
 public:
  using TSimDevice::TSimDevice;

 protected:
  void Written(TSimProperty& p, int64_t) override {
    // Only RESET has an effect: it writes zero to VALUE and STATUS where those properties exist.
    if (p.Name() == "RESET") {
      if (auto* v = Prop("VALUE")) v->SetRaw(0);
      if (auto* s = Prop("STATUS")) s->SetRaw(0);
    }
  }
};

// ---------------------------------------------------------------------------------------------

class TDetector : public TSimDevice {
 public:
  TDetector(ISimHost& host, const TSimDeviceConfig& config, uint32_t serial, uint64_t seed)
      : TSimDevice(host, config, serial, seed), FSignal(config.Baseline, config.Noise, config.Peaks, seed),
        FStreaming(config.Stream), FOrigin(host.Now()) {
    // ADCSAMPPER starts at the configured period, and FPeriod is read back through Period so that
    // it is already clamped.
    Initial("ADCSAMPPER", config.Period);
    FPeriod = Period();
    FChunk = NextChunk();
  }

  bool HasSignal() const override { return true; }
  bool Streaming() const override { return FStreaming; }
  // Turning streaming on restarts the point numbering at now, so nothing is emitted for the time
  // it was off. Turning it off only stops further wakes.
  bool SetStreaming(bool on) override {
    const int64_t now = Now();
    if (on && !FStreaming) Restart(now);
    FStreaming = on;
    return true;
  }
  // Flush must come before Restart. Restart sets FNext back to 1 and moves the origin, so the
  // points due under the old origin would never be sent. The peak clock then starts at the same
  // moment the new numbering begins.
  void Inject() override {
    const int64_t now = Now();
    Flush(now);
    Restart(now);
    FSignal.Start(now);
    SendMark();
  }

 protected:
  // Wakes when the last point of the current chunk falls due.
  std::optional<int64_t> ModelNextWake() const override {
    if (!FStreaming) return std::nullopt;
    return Due();
  }
  // Sends whole chunks while the last point of each is due, several at once if the clock jumped.
  // With origin 0, period 100, FNext 1 and chunk 3, Due is 300. At 350, points 1 to 3 go out,
  // FNext becomes 4 and a new chunk size is drawn.
  void ModelWake(int64_t now) override {
    while (FStreaming && Due() <= now) {
      Emit(FNext, FNext + static_cast<uint64_t>(FChunk));
      FNext += static_cast<uint64_t>(FChunk);
      FChunk = NextChunk();
    }
  }
  void Written(TSimProperty& p, int64_t now) override {
    const std::string& n = p.Name();
    // Points due at the old period are sent first, then the numbering restarts at now with the new
    // period.
    if (n == "ADCSAMPPER") {
      Flush(now);
      FPeriod = Period();
      Restart(now);
    } else if (n == "ZERO") {
      FSignal.Zero(now);
    } else if (n == "MARK") {
      SendMark();
    } else if (n == "ERRCLR") {
      FStatus.Error = 0;
    }
  }
  // SIGNAL and STATUS are computed when read. SIGNAL is 0 while LAMP is 0, and STATUS shows a
  // latched error, else 1 with the lamp on.
  void Refresh(TSimProperty& p, int64_t now) override {
    if (p.Name() == "SIGNAL") p.SetRaw(Value(now));
    if (p.Name() == "STATUS") p.SetRaw(FStatus.Or(LampOn() ? 1 : 0));
  }
  void Forced(TSimProperty& p, int64_t) override {
    if (p.Name() == "STATUS") FStatus.Force(p.Raw());
  }

 private:
  // Clamps the user value of ADCSAMPPER to 1..65535 ms. The lower bound keeps the division in
  // Flush off zero.
  int64_t Period() { return std::clamp<int64_t>(static_cast<int64_t>(Must("ADCSAMPPER").User()), 1, 65535); }
  bool LampOn() { return Must("LAMP").Raw() != 0; }
  double Value(int64_t t) { return LampOn() ? FSignal.At(t) : 0.0; }
  // Point j lies j periods after FOrigin. Numbering starts at 1, so the first point after a
  // restart comes one period after it.
  int64_t PointTime(uint64_t j) const { return FOrigin + static_cast<int64_t>(j) * FPeriod; }
  int64_t Due() const { return PointTime(FNext + static_cast<uint64_t>(FChunk) - 1); }
  int NextChunk() {
    const auto& s = Config();
    const uint64_t span = static_cast<uint64_t>(s.ChunkMax - s.ChunkMin + 1);
    // Maps a hash of the seed and a running counter into ChunkMin..ChunkMax inclusive, so the
    // sizes repeat for the same seed. With 2 and 5, span is 4 and the chunk is 2 plus the hash mod
    // 4.
    return s.ChunkMin + static_cast<int>(Hash3(Seed(), 0xC4u, FChunkNo++) % span);
  }
  // Sends the points first..last-1 as one data message.
  void Emit(uint64_t first, uint64_t last) {
    if (last <= first) return;
    std::vector<uint8_t> d;
    d.reserve(static_cast<std::size_t>(last - first) * 4);
    // Each point is evaluated at its own time and packed as a 4-byte float.
    for (uint64_t j = first; j < last; ++j) PutFloat(d, static_cast<float>(Value(PointTime(j))));
    Send(kCmdData, std::move(d), false);
  }
  // Sends the points of the chunk in progress that are due by now.
  void Flush(int64_t now) {
    if (!FStreaming || now < FOrigin) return;
    // Sends only the points of the current chunk whose time has come. With origin 0, period 100,
    // FNext 1, chunk 5 and now 250, due is 2 and points 1 and 2 go out. FNext is not advanced
    // here, and both callers follow with Restart.
    const uint64_t due = static_cast<uint64_t>((now - FOrigin) / FPeriod);
    Emit(FNext, std::min(due + 1, FNext + static_cast<uint64_t>(FChunk)));
  }
  // The next points follow now at the current period.
  void Restart(int64_t now) {
    // The old origin and chunk are abandoned. Callers flush first so points already due are not
    // lost.
    FOrigin = now;
    FNext = 1;
    FChunk = NextChunk();
  }

  TSignal FSignal;
  TStatusWord FStatus;
  bool FStreaming;
  // The time of point 0 of the current numbering; point times are derived from it and FPeriod.
  int64_t FOrigin;
  int64_t FPeriod = 100;
  // The first point of the chunk in progress that has not been sent.
  uint64_t FNext = 1;
  int FChunk = 1;
  uint64_t FChunkNo = 0;
};

// ---------------------------------------------------------------------------------------------

// A pump: the pressure follows flow x resistance at a limited rate while it runs and falls to 0
// when it stops; a pressure above PRESS_H, or below PRESS_L once it has settled, stops it with
// an error status (-1 too high, -2 too low) until ERRCLR.
class TPump : public TSimDevice {
 public:
  TPump(ISimHost& host, const TSimDeviceConfig& config, uint32_t serial, uint64_t seed)
      : TSimDevice(host, config, serial, seed), FTime(static_cast<double>(host.Now())) {
    Initial("FLOW", config.Flow);
  }

 protected:
  void Update(int64_t now) override {
    const double t = static_cast<double>(now);
    // Times in ms: a change of d takes d / rate x 1000 ms (exact for whole numbers).
    const double rate = Config().PressRate;
    // Each round ends one phase, stopping on a limit, reaching the target or crossing PRESS_H, and
    // re-evaluates from there. A stop sets the target to 0 for the next round, and the guard caps
    // the rounds at 8. With rate 10 per second, pressure 0 and target 50 at time 0, the target is
    // reached at 5000 ms, so at 2000 the pressure is 20.
    for (int guard = 0; guard < 8; ++guard) {
      const double target = Target();
      const double high = Limit("PRESS_H"), low = Limit("PRESS_L");
      // A limit of 0 or less is disabled. After Fail the loop goes on, so the pressure falls
      // towards 0 from that moment.
      if (FRunning && high > 0 && FPress > high) {
        Fail(-1);
        continue;
      }
      // The low limit acts only once the pressure has settled on a target below it, not during the
      // ramp up from 0.
      if (FRunning && low > 0 && FPress == target && target < low) {
        Fail(-2);
        continue;
      }
      if (FTime >= t || FPress == target) break;
      const double reach = FTime + std::abs(target - FPress) / rate * 1000.0;
      // When the ramp would pass PRESS_H before now, the pump stops at the crossing time, not at
      // now. The pressure falls from there.
      if (FRunning && high > 0 && target > high && FPress <= high) {
        const double cross = FTime + (high - FPress) / rate * 1000.0;
        if (cross <= t) {
          // Just past the limit: the next round of the loop stops the pump.
          FPress = std::nextafter(high, high + 1);
          FTime = cross;
          continue;
        }
      }
      if (reach <= t) {
        FPress = target;
        FTime = reach;
        continue;
      }
      FPress += (target > FPress ? 1 : -1) * rate * (t - FTime) / 1000.0;
      FTime = t;
      break;
    }
    // Keeps FTime from lagging behind now when the loop stopped early.
    FTime = std::max(FTime, t);
  }
  void Written(TSimProperty& p, int64_t now) override {
    const std::string& n = p.Name();
    // START is refused while an error is latched; only ERRCLR clears it in this model.
    if (n == "START") {
      if (FStatus.Error < 0) {
        Log("START ignored: error " + std::to_string(FStatus.Error) + " not cleared");
      } else {
        FRunning = true;
      }
    } else if (n == "STOP") {
      FRunning = false;
    } else if (n == "ERRCLR") {
      FStatus.Error = 0;
    }
    Update(now);  // a new limit or flow may act at once
  }
  void Refresh(TSimProperty& p, int64_t) override {
    if (p.Name() == "PRESS") p.SetRaw(FPress);
    if (p.Name() == "STATUS") p.SetRaw(FStatus.Or(FRunning ? 1 : 0));
  }
  // A forced positive STATUS sets the pump running. A negative one latches that error and stops
  // it, and zero just stops it.
  void Forced(TSimProperty& p, int64_t now) override {
    if (p.Name() != "STATUS") return;
    FStatus.Force(p.Raw());
    FRunning = p.Raw() > 0;
    Update(now);
  }

 private:
  double Limit(std::string_view name) { return TSimDevice::Must(name).User(); }
  // The target is FLOW times the configured resistance while running, and 0 once stopped.
  double Target() { return FRunning ? TSimDevice::Must("FLOW").User() * Config().Resistance : 0.0; }
  void Fail(int code) {
    FStatus.Error = code;
    FRunning = false;
    Log(code == -1 ? "pressure above PRESS_H: stopped" : "pressure below PRESS_L: stopped");
  }

  TStatusWord FStatus;
  bool FRunning = false;
  double FPress = 0;
  // The time in ms up to which FPress has been computed.
  double FTime;
};

// ---------------------------------------------------------------------------------------------

// Autosampler: PREPSAMP brings a vial into the loop (status 2 for the preparation time, then
// 129 with SAMPNUM = the vial); INJECT injects it after the injection time (a generic
// autosampler prepares SAMPNUM first when nothing is in the loop) and sends the start event to
// the detectors. The analyser autosampler also heats its column and calibrates (CALLPS).
class TAutosampler : public TSimDevice {
 public:
  TAutosampler(ISimHost& host, const TSimDeviceConfig& config, uint32_t serial, uint64_t seed)
      : TSimDevice(host, config, serial, seed),
        FColumn(config.Ambient, config.Rate, config.Setpoint, config.Heating, host.Now()) {
    // The analyser variant starts with both column temperatures at the configured set point.
    if (Analyser()) {
      Initial("TEMP1RQ", config.Setpoint);
      Initial("TEMP1", config.Setpoint);
    }
  }

  // An injection from the control channel: at once, whatever is in the loop.
  void Inject() override {
    FOp = TOp::None;
    Injected();
  }

 protected:
  std::optional<int64_t> ModelNextWake() const override {
    if (FOp == TOp::None) return std::nullopt;
    return FOpEnd;
  }
  void ModelWake(int64_t now) override {
    // The operation is cleared before its effect, so afterwards STATUS reads 129 or 0 instead of
    // 2. Calibrate needs no action here, since it emptied the loop when it began.
    if (FOp == TOp::None || FOpEnd > now) return;
    const TOp op = FOp;
    FOp = TOp::None;
    switch (op) {
      case TOp::Prepare:
        FInLoop = true;
        TSimDevice::Must("SAMPNUM").SetUser(FVial);
        break;
      // SAMPNUM shows the injected vial, but the loop stays empty because the vial has been
      // injected.
      case TOp::PrepareAndInject:
        TSimDevice::Must("SAMPNUM").SetUser(FVial);
        Injected();
        break;
      case TOp::Inject:
        Injected();
        break;
      default:
        break;
    }
  }
  // Commands are refused, not queued, while another operation runs. With PrepTime 30000 and
  // InjectTime 5000, an INJECT at 0 on a generic autosampler with an empty loop finishes at 35000.
  void Written(TSimProperty& p, int64_t now) override {
    const std::string& n = p.Name();
    const auto& s = Config();
    if (n == "PREPSAMP") {
      if (Busy("PREPSAMP")) return;
      FVial = p.User();
      FInLoop = false;
      Begin(TOp::Prepare, now + s.PrepTime);
    } else if (n == "INJECT") {
      if (Busy("INJECT")) return;
      if (FInLoop) {
        Begin(TOp::Inject, now + s.InjectTime);
      } else if (Analyser()) {
        Log("INJECT ignored: no sample in the loop");
      } else {
        FVial = TSimDevice::Must("SAMPNUM").User();
        Begin(TOp::PrepareAndInject, now + s.PrepTime + s.InjectTime);
      }
    } else if (n == "CALLPS") {
      if (Busy("CALLPS")) return;
      FInLoop = false;
      Begin(TOp::Calibrate, now + s.CalibrationTime);
    } else if (n == "OFF") {
      FOp = TOp::None;
      FInLoop = false;
    } else if (n == "ERRCLR") {
      FStatus.Error = 0;
    } else if (n == "TEMP1" || n == "TEMP1RQ") {
      FColumn.SetSetpoint(now, p.User());
      FColumn.SetHeating(now, true);
    } else if (n == "TEMP_OFF") {
      FColumn.SetHeating(now, false);
    }
  }
  void Refresh(TSimProperty& p, int64_t now) override {
    const std::string& n = p.Name();
    // A latched error comes first, then 2 while an operation is pending, 129 with a vial in the
    // loop, and 0 otherwise. The column properties answer only on the analyser.
    if (n == "STATUS") p.SetRaw(FStatus.Or(FOp != TOp::None ? 2 : FInLoop ? 129 : 0));
    if (!Analyser()) return;
    if (n == "TEMP1") p.SetUser(FColumn.At(now));
    if (n == "TEMP1RQ") p.SetUser(FColumn.Setpoint());
    if (n == "TEMP_ST") p.SetRaw(FTempStatus.Or(FColumn.State(now)));
  }
  void Forced(TSimProperty& p, int64_t) override {
    if (p.Name() == "STATUS") FStatus.Force(p.Raw());
    if (p.Name() == "TEMP_ST") FTempStatus.Force(p.Raw());
  }

 private:
  enum class TOp { None, Prepare, PrepareAndInject, Inject, Calibrate };
  bool Analyser() const { return Config().Model == TSimModel::AnalyserAS; }
  // A latched error refuses a command before a pending operation does, and each refusal is logged
  // with the command's name.
  bool Busy(const char* what) {
    if (FStatus.Error < 0) {
      Log(std::string(what) + " ignored: error " + std::to_string(FStatus.Error) + " not cleared");
      return true;
    }
    if (FOp != TOp::None) {
      Log(std::string(what) + " ignored: busy");
      return true;
    }
    return false;
  }
  void Begin(TOp op, int64_t end) {
    FOp = op;
    FOpEnd = end;
  }
  // Empties the loop and lets the host start the signals of the other devices. The mark is sent
  // only when the configuration asks for it.
  void Injected() {
    FInLoop = false;
    Host().InjectAll(this);
    if (Config().MarkOnInject) SendMark();
  }

  TThermal FColumn;
  TStatusWord FStatus, FTempStatus;
  TOp FOp = TOp::None;
  int64_t FOpEnd = 0;
  double FVial = 0;
  bool FInLoop = false;
};

// ---------------------------------------------------------------------------------------------

class TThermostat : public TSimDevice {
 public:
  TThermostat(ISimHost& host, const TSimDeviceConfig& config, uint32_t serial, uint64_t seed)
      : TSimDevice(host, config, serial, seed), FHeater(config.Ambient, config.Rate, config.Setpoint, config.Heating, host.Now()) {
    Initial("TEMP", config.Setpoint);
  }

 protected:
  // A TEMP write sets the set point, but reading TEMP returns the current temperature, so a read
  // right after the write usually shows a different value.
  void Written(TSimProperty& p, int64_t now) override {
    const std::string& n = p.Name();
    if (n == "TEMP") FHeater.SetSetpoint(now, p.User());
    if (n == "ON") FHeater.SetHeating(now, true);
    if (n == "OFF") FHeater.SetHeating(now, false);
  }
  void Refresh(TSimProperty& p, int64_t now) override {
    const std::string& n = p.Name();
    if (n == "TEMP") p.SetUser(FHeater.At(now));
    if (n == "TEMP_ST") p.SetRaw(FTempStatus.Or(FHeater.State(now)));
    // STATUS follows the heating switch, not whether the set point has been reached; TEMP_ST
    // carries that.
    if (n == "STATUS") p.SetRaw(FStatus.Or(FHeater.Heating() ? 1 : 0));
  }
  void Forced(TSimProperty& p, int64_t) override {
    if (p.Name() == "STATUS") FStatus.Force(p.Raw());
    if (p.Name() == "TEMP_ST") FTempStatus.Force(p.Raw());
  }

 private:
  TThermal FHeater;
  TStatusWord FStatus, FTempStatus;
};

// ---------------------------------------------------------------------------------------------

// The analyser's interface unit: ON/OFF switch the instrument (STATUS 1/0); with a watchdog
// time set, STATUS turns -1 when WDG is non-zero and has not been written for that long.
class TInterfaceUnit : public TSimDevice {
 public:
  using TSimDevice::TSimDevice;

 protected:
  // Expires only when the unit is on, no error is latched, WDG is non-zero and more than the limit
  // has passed since the last feed. With a limit of 5000 and a feed at 1000, the error appears at
  // the first update after 6000.
  void Update(int64_t now) override {
    const int64_t limit = Config().Watchdog;
    if (limit > 0 && FOn && FStatus.Error == 0 && TSimDevice::Must("WDG").Raw() != 0 && now - FFed > limit) {
      FStatus.Error = -1;
      Log("watchdog expired");
    }
  }
  void Written(TSimProperty& p, int64_t now) override {
    const std::string& n = p.Name();
    // ON clears the error and feeds the watchdog, so its time counts from switch-on. OFF also
    // clears the error, and no ERRCLR is handled here.
    if (n == "ON") {
      FOn = true;
      FStatus.Error = 0;
      FFed = now;
    } else if (n == "OFF") {
      FOn = false;
      FStatus.Error = 0;
    } else if (n == "WDG") {
      FFed = now;
    }
  }
  void Refresh(TSimProperty& p, int64_t) override {
    if (p.Name() == "STATUS") p.SetRaw(FStatus.Or(FOn ? 1 : 0));
  }
  void Forced(TSimProperty& p, int64_t) override {
    if (p.Name() == "STATUS") FStatus.Force(p.Raw());
  }

 private:
  TStatusWord FStatus;
  bool FOn = false;
  int64_t FFed = 0;
};

// ---------------------------------------------------------------------------------------------

// The analyser's detector: two photometric channels (CHA, CHB) with peaks after each start
// event, and a reactor heated to TEMP1RQ.
class TAnalyserDetector : public TSimDevice {
 public:
  TAnalyserDetector(ISimHost& host, const TSimDeviceConfig& config, uint32_t serial, uint64_t seed)
      : TSimDevice(host, config, serial, seed),
        FA(config.Baseline, config.Noise, config.Peaks, seed),
        FB(config.Baseline, config.Noise, ChannelB(config), SplitMix64(seed)),
        FReactor(config.Ambient, config.Rate, config.Setpoint, config.Heating, host.Now()) {
    Initial("TEMP1RQ", config.Setpoint);
  }

  bool HasSignal() const override { return true; }
  // Both channels start on every injection, even while off, and show their peaks once switched on.
  void Inject() override {
    const int64_t now = Now();
    FA.Start(now);
    FB.Start(now);
    SendMark();
  }

 protected:
  void Written(TSimProperty& p, int64_t now) override {
    const std::string& n = p.Name();
    if (n == "TEMP1RQ") {
      FReactor.SetSetpoint(now, p.User());
      FReactor.SetHeating(now, true);
    } else if (n == "TEMP_OFF") {
      FReactor.SetHeating(now, false);
    } else if (n == "ON") {
      FOn = true;
    } else if (n == "OFF") {
      FOn = false;
    } else if (n == "ZERO") {
      FA.Zero(now);
      FB.Zero(now);
    } else if (n == "ERRCLR") {
      // ERRCLR clears both the status and the temperature status errors.
      FStatus.Error = 0;
      FTempStatus.Error = 0;
    }
  }
  void Refresh(TSimProperty& p, int64_t now) override {
    const std::string& n = p.Name();
    if (n == "TEMP1") p.SetUser(FReactor.At(now));
    if (n == "TEMP1RQ") p.SetUser(FReactor.Setpoint());
    if (n == "TEMP_ST") p.SetRaw(FTempStatus.Or(FReactor.State(now)));
    // The channels read 0 while the detector is off.
    if (n == "CHA") p.SetRaw(FOn ? FA.At(now) : 0.0);
    if (n == "CHB") p.SetRaw(FOn ? FB.At(now) : 0.0);
    if (n == "STATUS") p.SetRaw(FStatus.Or(FOn ? 1 : 0));
  }
  void Forced(TSimProperty& p, int64_t) override {
    if (p.Name() == "STATUS") FStatus.Force(p.Raw());
    if (p.Name() == "TEMP_ST") FTempStatus.Force(p.Raw());
  }

 private:
  static std::vector<TSimPeak> ChannelB(const TSimDeviceConfig& s) {
    // Channel B uses its own peak list when one is configured; otherwise it copies channel A's
    // peaks at half their height.
    if (s.PeaksB) return *s.PeaksB;
    std::vector<TSimPeak> b = s.Peaks;
    for (auto& p : b) p.Height *= 0.5;
    return b;
  }

  TSignal FA, FB;
  TThermal FReactor;
  TStatusWord FStatus, FTempStatus;
  bool FOn = false;
};

}  // namespace

// Both pump models share TPump, and both autosampler models share TAutosampler, which tells them
// apart by the model in its configuration. Generic, Dynamic and any value not in the switch get
// TGenericDevice.
std::unique_ptr<TSimDevice> MakeSimDevice(ISimHost& host, const TSimDeviceConfig& config, uint32_t serial, uint64_t seed) {
  switch (config.Model) {
    case TSimModel::Detector: return std::make_unique<TDetector>(host, config, serial, seed);
    case TSimModel::Pump:
    case TSimModel::AnalyserPump: return std::make_unique<TPump>(host, config, serial, seed);
    case TSimModel::Autosampler:
    case TSimModel::AnalyserAS: return std::make_unique<TAutosampler>(host, config, serial, seed);
    case TSimModel::Thermostat: return std::make_unique<TThermostat>(host, config, serial, seed);
    case TSimModel::AnalyserIK: return std::make_unique<TInterfaceUnit>(host, config, serial, seed);
    case TSimModel::AnalyserDet: return std::make_unique<TAnalyserDetector>(host, config, serial, seed);
    case TSimModel::Generic:
    case TSimModel::Dynamic: return std::make_unique<TGenericDevice>(host, config, serial, seed);
  }
  return std::make_unique<TGenericDevice>(host, config, serial, seed);
}

}  // namespace elx::sim
