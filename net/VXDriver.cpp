/*
 * Implements a handle to the network driver's device file, and filters that receive incoming
 * messages through it. Messages go through a small state machine (none, sending, receiving): each
 * operation checks the state, makes one control, read or write call on the device, traces the step
 * and updates the state. Announced (source, command) pairs are kept so a reopened or reconnected
 * handle can announce them again, with its registered filters. Every failure passes through
 * RaiseDriverError, which aborts any open message, logs the failure and throws the exception class
 * that fits its code.
 */
#include "net/VXDriver.h"

#include <algorithm>
#include <cerrno>

#include "core/FlagGuard.h"
#include "core/Services.h"
#include "net/DriverTrace.h"

namespace elx {

namespace {

// Changed only by TLiveCount's constructor and destructor; OpenCount reports it.
int gLiveDrivers = 0;

// Packs a pair into one key, source in the low 16 bits and command above them: source 5, command 3
// gives 0x00030005.
uint32_t PackPair(int32_t source, int32_t command) {
  return (static_cast<uint32_t>(source) & 0xFFFFu) | (static_cast<uint32_t>(command) << 16);
}

// Reads four bytes least significant first: {0x01, 0x02, 0, 0} gives 513.
int32_t DecodeInt32(const uint8_t* in) {
  uint32_t v = 0;
  for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(in[b]) << (8 * b);
  return static_cast<int32_t>(v);
}

// Uses the clock from Services when one is set, else the system clock.
int64_t NowTicks() { return Services().Ticks ? Services().Ticks() : SystemTicks(); }

}  // namespace

// --- TVXDrvFilter

TVXDrvFilter::~TVXDrvFilter() {
  // A filter whose driver was destroyed has FDriver already cleared by that driver, so this call
  // is skipped.
  if (FDriver) FDriver->RemoveDrvFilter(*this);
}

// A field of 0 matches any value, so a filter with every field 0 matches every message.
bool TVXDrvFilter::Matches(const TVXMsgInfo& info) const {
  return (FSrcAddr == 0 || FSrcAddr == info.SrcAddr) && (FDestAddr == 0 || FDestAddr == info.DestAddr) &&
         (FCommand == 0 || FCommand == info.Command) && (FStamp == 0 || FStamp == info.Stamp);
}

// --- TVXDriver: life

TVXDriver::TLiveCount::TLiveCount() { ++gLiveDrivers; }
TVXDriver::TLiveCount::~TLiveCount() {
  // Never goes below zero.
  if (gLiveDrivers > 0) --gLiveDrivers;
}

int TVXDriver::OpenCount() { return gLiveDrivers; }

TVXDriver::TVXDriver(std::string deviceName) : FDeviceName(std::move(deviceName)) {
  // Settings are loaded before opening, so the open already uses them.
  LoadDriverSettings();
  SetActive(true);
}

// The clone shares no filters and no announced pairs; it starts with an empty set on its own
// handle.
TVXDriver::TVXDriver(const TVXDriver& from, TCloneTag)
    : FDeviceName(from.FDeviceName),
      FSettings(from.FSettings),
      FTraceEnabled(from.FTraceEnabled),
      FTraceSink(from.FTraceSink) {
  SetActive(true);
}

TVXDriver::~TVXDriver() {
  try {
    SetActive(false);
  } catch (...) {
    // Closing raises nothing of its own; a trace sink that throws is not our failure.
  }
  // Clears each filter's back pointer so the filter's destructor does not call into a destroyed
  // driver.
  for (TVXDrvFilter* filter : FFilters) filter->FDriver = nullptr;
}

std::unique_ptr<TVXDriver> TVXDriver::Clone() const {
  return std::unique_ptr<TVXDriver>(new TVXDriver(*this, TCloneTag{}));
}

std::string TVXDriver::DevicePath() const { return "\\\\.\\" + FDeviceName; }

int TVXDriver::Handle() const { return FDevice ? FDevice->Handle() : -1; }

void TVXDriver::SetActive(bool on) {
  if (on) {
    // Opening an open handle does nothing.
    if (FDevice) return;
    const std::string path = DevicePath();
    int osError = 0;
    auto open = [&]() -> std::unique_ptr<IVXDeviceFile> {
      IVXDeviceFiles* files = Services().DeviceFiles;
      if (!files) {
        osError = ENODEV;
        return nullptr;
      }
      return files->Open(path, osError);
    };
    FDevice = open();
    // A failed open is tried once more only if the reinstall reports success and the device is
    // still closed.
    if (!FDevice && Services().Net.AutoConfigDriver && ReinstallDriver() && !FDevice) FDevice = open();
    if (!FDevice) {
      RaiseDriverError(TVXDriverError::OpenFailed, "TVXDriver.SetActive " + path + " ER:" + std::to_string(osError));
      return;
    }
    // The state must be none before RestoreFilters, because FilterAdd checks it.
    FMsgState = mstNone;
    // The open succeeded, so the pairs of the old handle are dropped; the filters are announced
    // again just below.
    FClosedAnnounced.clear();
    Trace("OPEN");
    RestoreFilters();
  } else {
    if (!FDevice) return;
    Trace("CLOSE");
    FDevice.reset();
    // The driver forgets the handle's open message and announcements with it.
    FMsgState = mstNone;
    // After the move FAnnounced is empty, so later FilterAdd calls really reach the driver again.
    FClosedAnnounced = std::move(FAnnounced);
    FAnnounced.clear();
    // Filters stay registered; only their announcement is gone until RestoreFilters clears the
    // flag.
    for (TVXDrvFilter* filter : FFilters) filter->FLost = true;
  }
}

bool TVXDriver::Lost() const { return FDevice && FDevice->LostError() != 0; }

bool TVXDriver::Reconnect(int& osError) {
  osError = 0;
  // Closing moves the current announcements into FClosedAnnounced; a handle that was already
  // closed keeps the list from its earlier close.
  SetActive(false);
  // A copy, because success clears FClosedAnnounced and failure must put the full list back.
  const std::vector<uint32_t> announced = FClosedAnnounced;
  IVXDeviceFiles* files = Services().DeviceFiles;
  if (!files) {
    osError = ENODEV;
    return false;
  }
  const std::string path = DevicePath();
  FDevice = files->Open(path, osError);
  // Opens directly instead of through SetActive, so a failure raises and logs nothing.
  if (!FDevice && Services().Net.AutoConfigDriver && ReinstallDriver() && !FDevice) FDevice = files->Open(path, osError);
  if (!FDevice) {
    // The caller always gets a nonzero reason on failure.
    if (osError == 0) osError = ENODEV;
    return false;
  }
  FMsgState = mstNone;
  FClosedAnnounced.clear();
  Trace("OPEN");
  try {
    // A pair that a filter also carries is announced only once, since FilterAdd skips pairs
    // already in FAnnounced.
    for (uint32_t pair : announced)
      FilterAdd(static_cast<int32_t>(pair & 0xFFFFu), static_cast<int32_t>(pair >> 16));
    RestoreFilters();
  } catch (const EVXOSException&) {
    // Gone again at once (or refused): try later.
    osError = FDevice && FDevice->LostError() != 0 ? FDevice->LostError() : EIO;
    SetActive(false);
    // SetActive(false) has just stored only the pairs replayed so far; the full list is restored
    // so the next attempt replays all of them.
    FClosedAnnounced = announced;
    return false;
  }
  return true;
}

// --- Failures

void TVXDriver::RaiseDriverError(TVXDriverError code, const std::string& name) {
  // A failure raised while handling another one (for example by the abort below) returns without
  // throwing, so the first failure is the one reported.
  if (FRaising) return;
  TFlagGuard guard(FRaising);

  const int number = static_cast<int>(code);
  // FErrorCode is cleared again by MessageAvailable; FLastError keeps the code until the next
  // failure.
  FErrorCode = number;
  FLastError = number;
  // A failure of a connection that is gone says nothing of the call: the driver went away.
  const int lost = FDevice ? FDevice->LostError() : 0;
  // Any open message is dropped so the handle is back in state none after the throw.
  if (FMsgState != mstNone) MessageAbort();

  std::string text;
  switch (code) {
    case TVXDriverError::IoControl: text = "DevIOCtrl Error:" + name; break;
    case TVXDriverError::OpenFailed: text = "Open Failed. " + name; break;
    case TVXDriverError::WriteBuf:
    case TVXDriverError::ReadBuf: text = "OS " + name; break;
    case TVXDriverError::MessageOpen:
    case TVXDriverError::State:
    case TVXDriverError::NotOpen: text = "Prg " + name; break;
    case TVXDriverError::NoTail: text = " " + name; break;
  }
  const std::string message = "TVXDriver " + std::to_string(number) + " " + text;
  // A lost connection turns only the I/O failures into EVXDriverLost, and these are thrown before
  // the log line.
  if (lost != 0 && (code == TVXDriverError::IoControl || code == TVXDriverError::WriteBuf ||
                    code == TVXDriverError::ReadBuf))
    throw EVXDriverLost(number, message, lost);
  LogLine("ERR: " + message);
  switch (code) {
    case TVXDriverError::IoControl:
    case TVXDriverError::OpenFailed:
    case TVXDriverError::WriteBuf:
    case TVXDriverError::ReadBuf: throw EVXOSException(number, message);
    case TVXDriverError::MessageOpen:
    case TVXDriverError::State:
    case TVXDriverError::NotOpen: throw EVXPrgException(number, message);
    case TVXDriverError::NoTail: break;
  }
  // Reached only by NoTail, which throws the base class.
  throw EVXException(number, message);
}

void TVXDriver::CheckState(int expected) {
  // The text is "expected x actual": expecting sending while idle gives "1 x 0".
  if (FMsgState != expected)
    RaiseDriverError(TVXDriverError::State, std::to_string(expected) + " x " + std::to_string(FMsgState));
}

// --- Trace

void TVXDriver::Trace(std::string_view step) {
  // Tracing needs both the switch on and a sink set.
  if (Tracing()) FTraceSink(FormatTraceLine(Handle(), step));
}

void TVXDriver::TraceHeader(std::string_view step, const TVXMsgInfo& info) {
  if (Tracing()) FTraceSink(FormatTraceLine(Handle(), std::string(step) + FormatMsgInfo(info)));
}

void TVXDriver::TraceBytes(std::string_view step, const void* data, std::size_t count) {
  if (Tracing())
    FTraceSink(FormatTraceLine(Handle(), std::string(step) + FormatTraceBytes(static_cast<const uint8_t*>(data), count)));
}

// --- Control calls

std::size_t TVXDriver::IoControl(TVXDrvOp op, const void* in, std::size_t inSize, void* out, std::size_t outSize) {
  std::size_t returned = 0;
  // With no device the failure reports EBADF.
  int osError = EBADF;
  bool ok = false;
  if (FDevice) {
    osError = 0;
    ok = FDevice->IoControl(VXControlCode(op), in, inSize, out, outSize, returned, osError);
    // The device reporting more bytes than out can hold counts as a failure with EIO.
    if (ok && returned > outSize) {
      ok = false;
      osError = EIO;
    }
  }
  if (!ok) {
    RaiseDriverError(TVXDriverError::IoControl, std::to_string(osError));
    // Reached only when RaiseDriverError returned without throwing, during a failure already being
    // raised.
    return 0;
  }
  return returned;
}

std::size_t TVXDriver::IoControlHeader(TVXDrvOp op, const TVXMsgInfo& info) {
  uint8_t raw[kVXMsgInfoSize];
  EncodeMsgInfo(info, raw);
  return IoControl(op, raw, sizeof raw, nullptr, 0);
}

// --- Messages

void TVXDriver::MessageCreate(int32_t dest, int32_t command, int32_t flags) {
  CheckState(mstNone);
  TVXMsgInfo info;
  info.DestAddr = dest;
  info.SrcAddr = FSettings.MyAddr;
  info.Command = command;
  info.Flags = flags | kVXFlagCreated;
  // FOutMsgInfo and the state change only after the control call succeeded; a throw leaves the
  // handle in state none.
  IoControlHeader(TVXDrvOp::MessageCreate, info);
  FOutMsgInfo = info;
  FMsgState = mstSending;
  TraceHeader("SD  ", info);
}

void TVXDriver::MessageTailCreate(int32_t dest, int32_t command, int32_t flags) {
  CheckState(mstSending);
  TVXMsgInfo info;
  info.DestAddr = dest;
  info.Command = command;
  info.Flags = flags;
  IoControlHeader(TVXDrvOp::MessageTailCreate, info);
  TraceHeader("SDT ", info);
}

int32_t TVXDriver::MessageClose() {
  uint8_t out[4] = {};
  // The state is reset before the result is checked, so the old state is kept to decide whether a
  // short reply is a failure.
  const int closing = FMsgState;
  const std::size_t n = IoControl(TVXDrvOp::MessageClose, nullptr, 0, out, sizeof out);
  FMsgState = mstNone;
  if (n < sizeof out) {
    // A sent message without its stamp could never be matched with its reply.
    if (closing == mstSending) RaiseDriverError(TVXDriverError::IoControl, std::to_string(EIO));
    // A received message closed with a short reply just returns 0.
    return 0;
  }
  return DecodeInt32(out);
}

void TVXDriver::MessageOpen() {
  CheckState(mstNone);
  uint8_t raw[kVXMsgInfoSize];
  const std::size_t n = IoControl(TVXDrvOp::MessageOpen, nullptr, 0, raw, sizeof raw);
  // The driver has opened the message; an incomplete header is aborted with it.
  FMsgState = mstReceiving;
  if (n != sizeof raw) {
    RaiseDriverError(TVXDriverError::MessageOpen, "MessageOpen");
    return;
  }
  FInMsgInfo = DecodeMsgInfo(raw);
  TraceHeader((FInMsgInfo.Flags & kVXFlagFailed) ? "RVF " : "RV  ", FInMsgInfo);
}

void TVXDriver::MessageTailOpen() {
  CheckState(mstReceiving);
  uint8_t raw[kVXMsgInfoSize];
  const std::size_t n = IoControl(TVXDrvOp::MessageTailOpen, nullptr, 0, raw, sizeof raw);
  if (n != sizeof raw) {
    RaiseDriverError(TVXDriverError::MessageOpen, "MessageTailOpen");
    return;
  }
  FInMsgInfo = DecodeMsgInfo(raw);
  TraceHeader("RVT ", FInMsgInfo);
}

void TVXDriver::FilterAdd(int32_t source, int32_t command) {
  const uint32_t pair = PackPair(source, command);
  // Checked before the state, so repeating an announced pair does nothing in any state.
  if (std::find(FAnnounced.begin(), FAnnounced.end(), pair) != FAnnounced.end()) return;
  CheckState(mstNone);
  TVXMsgInfo info;
  info.SrcAddr = source;
  info.Command = command;
  IoControlHeader(TVXDrvOp::FilterAdd, info);
  TraceHeader("FLT ", info);
  // Recorded only after the control call succeeded.
  FAnnounced.push_back(pair);
}

void TVXDriver::MessageAbort() {
  if (FMsgState == mstNone) return;
  TraceHeader("ABT ", FMsgState == mstSending ? FOutMsgInfo : FInMsgInfo);
  // Cleared before the call, so a failing abort call does not abort again from within
  // RaiseDriverError.
  FMsgState = mstNone;
  IoControl(TVXDrvOp::MessageAbort, nullptr, 0, nullptr, 0);
}

bool TVXDriver::MessageAvailable() {
  // Starts a new error period for ErrorCode.
  FErrorCode = 0;
  if (!FDevice) {
    RaiseDriverError(TVXDriverError::NotOpen, "");
    return false;
  }
  uint8_t out[4] = {};
  const std::size_t n = IoControl(TVXDrvOp::MessageAvailable, nullptr, 0, out, sizeof out);
  // A short reply counts as no message waiting.
  return n == sizeof out && DecodeInt32(out) != 0;
}

std::size_t TVXDriver::MessageWriteBuf(const void* buffer, std::size_t count) {
  // Checked before the state, so empty writes pass in any state.
  if (count == 0) return 0;
  CheckState(mstSending);
  std::size_t written = 0;
  int osError = 0;
  if (!FDevice || !FDevice->Write(buffer, count, written, osError) || written != count) {
    RaiseDriverError(TVXDriverError::WriteBuf, "MessageWriteBuf");
    return 0;
  }
  TraceBytes("WR  ", buffer, count);
  return count;
}

std::size_t TVXDriver::MessageReadBuf(void* buffer, std::size_t count) {
  CheckState(mstReceiving);
  std::size_t read = 0;
  int osError = 0;
  if (!FDevice || !FDevice->Read(buffer, count, read, osError) || read != count) {
    RaiseDriverError(TVXDriverError::ReadBuf, "MessageReadBuf");
    return 0;
  }
  TraceBytes("RD  ", buffer, count);
  return read;
}

bool TVXDriver::ReadRaw(void* buffer, std::size_t count, std::size_t& read) {
  CheckState(mstReceiving);
  read = 0;
  int osError = 0;
  // Failures here raise nothing; the caller decides from the result and read.
  if (!FDevice || !FDevice->Read(buffer, count, read, osError)) return false;
  if (read > count) {
    // More than asked for cannot have landed in the buffer.
    read = count;
    return false;
  }
  return read == count;
}

TVXMsgInfo TVXDriver::CurrentMsgInfo() {
  if (FMsgState == mstSending) return FOutMsgInfo;
  if (FMsgState == mstReceiving) return FInMsgInfo;
  RaiseDriverError(TVXDriverError::State, "");
  return {};
}

// --- Queries

int32_t TVXDriver::QuerySend(int32_t dest, int32_t command, int32_t flags, std::span<const uint8_t> data) {
  MessageCreate(dest, command, flags | kVXFlagCreated);
  if (!data.empty()) {
    std::size_t written = 0;
    int osError = 0;
    if (!FDevice->Write(data.data(), data.size(), written, osError) || written != data.size()) {
      MessageAbort();
      return -1;
    }
  }
  MessageTailCreate(0, 0, kVXFlagTailRequest);
  return MessageClose();
}

int32_t TVXDriver::QuerySendWait(int32_t dest, int32_t command, int32_t flags, std::span<const uint8_t> data,
                                 std::vector<uint8_t>& receive, std::size_t& receiveCount) {
  receiveCount = 0;
  const int32_t stamp = QuerySend(dest, command, flags, data);
  if (stamp < 0) return stamp;

  // With the default timeout of 1000 and a start at tick 5000, the wait gives up at the first
  // check after tick 6000.
  const int64_t deadline = NowTicks() + FQueryTimeout;
  for (;;) {
    if (MessageAvailable()) {
      MessageOpen();
      if (FInMsgInfo.Stamp == stamp) break;
      // Someone else's message: this handle loses it.
      MessageClose();
    } else if (NowTicks() > deadline) {
      return -1;
    } else {
      // Runs only while nothing waits, so queued messages are drained before any events are
      // processed.
      ProcessPendingEvents();
    }
  }

  if (FInMsgInfo.Flags & kVXFlagFailed) {
    MessageClose();
    // The reply's failed flag means the query could not be delivered.
    return -2;
  }
  if (FInMsgInfo.Flags & kVXFlagTail) {
    MessageTailOpen();
    const int32_t length = FInMsgInfo.Length;
    if (length < 0) {
      RaiseDriverError(TVXDriverError::ReadBuf, "MessageReadBuf");
      return -1;
    }
    std::size_t n = static_cast<std::size_t>(length);
    if (n > 0) {
      if (receive.empty()) {
        // No reply can be longer than the driver's message buffer: a larger length is not
        // allocated for.
        if (n > kVXMaxMessageData) {
          RaiseDriverError(TVXDriverError::ReadBuf, "MessageReadBuf");
          return -1;
        }
        // Handed over only when read completely.
        std::vector<uint8_t> tail(n);
        MessageReadBuf(tail.data(), n);
        receive = std::move(tail);
      } else {
        // A caller buffer of 16 bytes against a tail of 40 reads 16, sets receiveCount to 16 and
        // still returns 40.
        n = std::min(n, receive.size());
        MessageReadBuf(receive.data(), n);
      }
      receiveCount = n;
    }
    MessageClose();
    return length;
  }
  // The open reply is aborted by RaiseDriverError before it throws the base failure.
  RaiseDriverError(TVXDriverError::NoTail, "QuerySendWait");
  return -1;
}

// --- Filters

void TVXDriver::AddDrvFilter(TVXDrvFilter& filter) {
  if (filter.FDriver == this) return;
  if (filter.FDriver) filter.FDriver->RemoveDrvFilter(filter);
  // Announced before the filter is recorded: if this throws, the filter stays unregistered,
  // already removed from any former driver.
  FilterAdd(filter.FSrcAddr, filter.FCommand);
  filter.FDriver = this;
  filter.FLost = false;
  FFilters.push_back(&filter);
}

void TVXDriver::RemoveDrvFilter(TVXDrvFilter& filter) {
  Detach(filter);
}

void TVXDriver::Detach(TVXDrvFilter& filter) {
  const auto it = std::find(FFilters.begin(), FFilters.end(), &filter);
  if (it != FFilters.end()) FFilters.erase(it);
  // Leaves the pointer alone when the filter already belongs to another driver.
  if (filter.FDriver == this) filter.FDriver = nullptr;
}

void TVXDriver::RestoreFilters() {
  for (std::size_t i = 0; i < FFilters.size(); ++i) {
    TVXDrvFilter* filter = FFilters[i];
    filter->FLost = false;
    // Pairs that are already announced are skipped by FilterAdd.
    FilterAdd(filter->FSrcAddr, filter->FCommand);
  }
}

bool TVXDriver::DispatchToFilters() {
  // The handler may read the open message and so change the incoming header: each filter
  // sees the header as it was received.
  const TVXMsgInfo info = FInMsgInfo;
  std::size_t i = 0;
  while (i < FFilters.size()) {
    TVXDrvFilter* filter = FFilters[i];
    // Filters without a handler are passed over.
    if (filter->Matches(info) && filter->FOnMessage) {
      const std::size_t count = FFilters.size();
      // A copy: the handler may destroy its own filter.
      const TVXDrvFilter::THandler handler = filter->FOnMessage;
      bool handled = false;
      handler(*filter, *this, info, handled);
      if (handled) return true;
      // When the handler removed filters, the next one has moved to this place.
      if (FFilters.size() < count) continue;
    }
    ++i;
  }
  return false;
}

// --- Settings

int TVXDriver::LoadDriverSettings() { return ::elx::LoadDriverSettings(FSettings); }

int TVXDriver::SaveDriverSettings() { return ::elx::SaveDriverSettings(FSettings); }

bool TVXDriver::ReinstallDriver() {
  // The handle is reopened below only if it was open; when called from SetActive's failed open it
  // stays closed.
  if (!Services().Net.AutoConfigDriver) return false;
  const bool wasOpen = Active();
  SetActive(false);
  LoadDriverSettings();
  SaveDriverSettings();
  IVXDeviceFiles* files = Services().DeviceFiles;
  const bool installed = files && files->Reinstall();
  if (wasOpen) SetActive(true);
  return installed;
}

std::string TVXDriver::PortName() const {
  std::string name = SerialPortName(FSettings.PortAddress);
  // The fallback is used when SerialPortName returns an empty name for the address.
  return name.empty() ? "COM2" : name;
}

}  // namespace elx
