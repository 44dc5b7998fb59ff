#pragma once
// The driver handle: one open handle to the network driver's device file, through which the
// program builds outgoing messages, reads incoming ones, announces which incoming messages it
// wants (filters) and sends a query and waits for its reply (QuerySendWait). The driver keeps a
// message queue and a filter set per handle; a part of the program that needs a private
// conversation opens a second handle with Clone.
//
// The device files come from Services().DeviceFiles, the settings from
// Services().DriverSettingsFile (net/DriverSettings.h), the clock from Services().Ticks.
// Everything runs on the user-interface thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "net/DriverSettings.h"
#include "platform/vxdrv/DeviceFile.h"
#include "platform/vxdrv/VXMsgInfo.h"

namespace elx {

// The codes of the driver handle's failures (numbers fixed: operators report them).
enum class TVXDriverError : int {
  IoControl = 1,    // an I/O control call failed: "DevIOCtrl Error:" + errno
  OpenFailed = 2,   // the device file could not be opened
  WriteBuf = 3,     // message data not written completely
  ReadBuf = 4,      // message data not read completely (or a reply's length is not credible)
  MessageOpen = 5,  // the driver delivered no complete header for the message opened
  State = 6,        // an operation called in the wrong message state
  NotOpen = 7,      // MessageAvailable on a closed handle
  NoTail = 8,       // QuerySendWait got a reply without tail
};

// Failure of the driver handle: "TVXDriver " + code + " " + text.
class EVXException : public std::runtime_error {
 public:
  EVXException(int code, const std::string& message) : std::runtime_error(message), FCode(code) {}
  int Code() const { return FCode; }

 private:
  int FCode;
};
// The driver or the operating system failed (codes 1 to 4): the driver is not available.
class EVXOSException : public EVXException {
 public:
  using EVXException::EVXException;
};
// The program used the handle wrongly (codes 5 to 7).
class EVXPrgException : public EVXException {
 public:
  using EVXException::EVXException;
};
// The connection to the driver is gone under the handle (the driver stopped or restarted): the
// call failed (code 1, 3 or 4) and so will every later one until the handle is reconnected.
// Unlike the other failures it is not logged by the handle: a stop of the driver is one event
// for the whole program, reported once by whoever recovers from it (net/DriverRecovery.h).
class EVXDriverLost : public EVXOSException {
 public:
  EVXDriverLost(int code, const std::string& message, int osError)
      : EVXOSException(code, message), FOsError(osError) {}
  // The errno value that ended the connection.
  int OsError() const { return FOsError; }

 private:
  int FOsError;
};

// Message states of a handle.
enum TVXMsgState : int {
  mstNone = 0,       // no message
  mstSending = 1,    // an outgoing message is being built
  mstReceiving = 2,  // an incoming message is open
};

class TVXDriver;

// Receives incoming messages of one kind on a shared handle: registered with a driver
// (TVXDriver::AddDrvFilter), it is offered every message the driver's owner dispatches
// (TVXDriver::DispatchToFilters) that matches its fields, 0 matching anything.
class TVXDrvFilter {
 public:
  // Called with the filter, the driver that received the message and the message's header;
  // setting handled ends the dispatch.
  using THandler = std::function<void(TVXDrvFilter& filter, TVXDriver& driver, const TVXMsgInfo& info, bool& handled)>;

  // owner: whoever the filter works for (informational, for the handler).
  explicit TVXDrvFilter(void* owner = nullptr) : FOwner(owner) {}
  // Unregisters the filter from its driver.
  ~TVXDrvFilter();
  TVXDrvFilter(const TVXDrvFilter&) = delete;
  TVXDrvFilter& operator=(const TVXDrvFilter&) = delete;

  void* Owner() const { return FOwner; }
  // The driver the filter is registered with; null when unregistered.
  TVXDriver* Driver() const { return FDriver; }
  // Set when the driver's handle closed (its announcement is gone with it); cleared when the
  // filter is announced again.
  bool Lost() const { return FLost; }

  const THandler& OnMessage() const { return FOnMessage; }
  void SetOnMessage(THandler handler) { FOnMessage = std::move(handler); }

  int32_t DestAddr() const { return FDestAddr; }
  int32_t SrcAddr() const { return FSrcAddr; }
  int32_t Command() const { return FCommand; }
  int32_t Stamp() const { return FStamp; }
  // The source address and command are announced to the driver on registration: set them
  // before.
  void SetDestAddr(int32_t value) { FDestAddr = value; }
  void SetSrcAddr(int32_t value) { FSrcAddr = value; }
  void SetCommand(int32_t value) { FCommand = value; }
  void SetStamp(int32_t value) { FStamp = value; }

  // True when every match field is 0 or equal to the header's.
  bool Matches(const TVXMsgInfo& info) const;

 private:
  friend class TVXDriver;
  void* FOwner;
  TVXDriver* FDriver = nullptr;
  bool FLost = false;
  THandler FOnMessage;
  int32_t FDestAddr = 0;
  int32_t FSrcAddr = 0;
  int32_t FCommand = 0;
  int32_t FStamp = 0;
};

class TVXDriver {
 public:
  using TTraceSink = std::function<void(std::string_view line)>;

  // Loads the driver settings (values present replace the defaults) and opens the handle;
  // throws EVXOSException (code 2) when the device file cannot be opened.
  explicit TVXDriver(std::string deviceName = "VX_DRV");
  // Closes the handle and detaches the registered filters.
  ~TVXDriver();
  TVXDriver(const TVXDriver&) = delete;
  TVXDriver& operator=(const TVXDriver&) = delete;

  // A second handle to the same driver: same device name, settings, trace switch and trace
  // sink, opened at once; the settings file is not read.
  std::unique_ptr<TVXDriver> Clone() const;
  // The number of live driver objects in the process.
  static int OpenCount();

  // --- The handle
  // Opens (when closed) or closes (when open) the handle. Opening a device file that is not
  // there tries ReinstallDriver once when the network settings ask for it; after opening, the
  // registered filters are announced again (RestoreFilters).
  void SetActive(bool on);
  bool Active() const { return FDevice != nullptr; }
  // The connection to the driver is gone (the driver stopped or restarted): every call fails
  // with EVXDriverLost until Reconnect succeeds.
  bool Lost() const;
  // Closes the handle and opens it again without a word (no log line, no exception; a driver
  // that cannot be opened is brought up again when the network settings ask for it, as by
  // SetActive). Once open, it announces again every pair the handle had announced and every
  // registered filter. True when the handle is open again; else false with the reason in
  // osError, and the handle closed.
  bool Reconnect(int& osError);
  const std::string& DeviceName() const { return FDeviceName; }
  // "\\.\" + the device name.
  std::string DevicePath() const;

  // --- Messages. Each operation that needs a message state checks it first (error 6).
  // State 0 -> 1: starts an outgoing message from MyAddr; flags get kVXFlagCreated.
  void MessageCreate(int32_t dest, int32_t command, int32_t flags);
  // State 1: appends a tail header (a message with a tail is a query).
  void MessageTailCreate(int32_t dest, int32_t command, int32_t flags);
  // Any state -> 0: closes the open message; an outgoing one is sent and its stamp returned.
  int32_t MessageClose();
  // State 0 -> 2: opens the next incoming message.
  void MessageOpen();
  // State 2: moves to the tail of the open message (its header replaces the incoming header).
  void MessageTailOpen();
  // State 0: announces that this handle wants messages of (source, command); a source of 0
  // stands for any source. A pair is announced once per opening of the handle.
  void FilterAdd(int32_t source, int32_t command);
  // Drops the open message, if any (state 0 stays, without a call).
  void MessageAbort();
  // True when an incoming message waits; error 7 on a closed handle.
  bool MessageAvailable();
  // State 1: appends count bytes to the outgoing message; count 0 returns 0 in any state.
  std::size_t MessageWriteBuf(const void* buffer, std::size_t count);
  // State 2: reads exactly count bytes of the open message (or tail) into buffer.
  std::size_t MessageReadBuf(void* buffer, std::size_t count);
  // State 2: one read of up to count bytes, untraced; true when exactly count bytes came.
  bool ReadRaw(void* buffer, std::size_t count, std::size_t& read);
  // The outgoing header in state 1, the incoming one in state 2; error 6 in state 0.
  TVXMsgInfo CurrentMsgInfo();
  int MsgState() const { return FMsgState; }

  // Sends one query: the message (flags get kVXFlagCreated), its data and a tail request.
  // Returns the stamp of the sent message, or -1 (nothing sent) when the data could not be
  // written.
  int32_t QuerySend(int32_t dest, int32_t command, int32_t flags, std::span<const uint8_t> data = {});
  // QuerySend, then waits up to QueryTimeout ms for the reply, processing pending events
  // meanwhile; messages with other stamps that arrive meanwhile are dropped. The reply's tail
  // goes to receive: an empty vector is sized to the tail, a non-empty one takes at most its
  // own size (and keeps it); receiveCount tells how many bytes were copied. Returns the tail's
  // full length, -1 on a timeout or a failed send, -2 when the query could not be delivered;
  // no message is left open.
  int32_t QuerySendWait(int32_t dest, int32_t command, int32_t flags, std::span<const uint8_t> data,
                        std::vector<uint8_t>& receive, std::size_t& receiveCount);

  // --- Filters (not owned)
  // Registers the filter and announces its (source, command) pair; a filter registered with
  // another driver moves here.
  void AddDrvFilter(TVXDrvFilter& filter);
  void RemoveDrvFilter(TVXDrvFilter& filter);
  // Announces every registered filter again and clears its lost flag (after a reopening).
  void RestoreFilters();
  // Offers the open incoming message to the registered filters in order; true when one of
  // them handled it.
  bool DispatchToFilters();
  const std::vector<TVXDrvFilter*>& DrvFilters() const { return FFilters; }

  // --- Settings
  // Read or write the settings file (net/DriverSettings.h) from or to Settings(); the result
  // counts failures from -1.
  int LoadDriverSettings();
  int SaveDriverSettings();
  // Only when the network settings ask for it (else false): closes the handle, rewrites the
  // settings, has the device files bring the driver up again and reopens the handle if it was
  // open. True when bringing the driver up reported success.
  bool ReinstallDriver();
  TVXDriverSettings& Settings() { return FSettings; }
  const TVXDriverSettings& Settings() const { return FSettings; }
  int32_t MyAddr() const { return FSettings.MyAddr; }
  void SetMyAddr(int32_t addr) { FSettings.MyAddr = addr; }
  // The serial port name of the configured port address; "COM2" when the address has none.
  std::string PortName() const;

  int32_t QueryTimeout() const { return FQueryTimeout; }
  void SetQueryTimeout(int32_t ms) { FQueryTimeout = ms; }

  // The code of the failure raised since the last MessageAvailable (0: none), and the code of
  // the last failure ever raised.
  int ErrorCode() const { return FErrorCode; }
  int LastError() const { return FLastError; }

  // Trace: with TraceEnabled (the default) every traced step hands one line to the sink.
  bool TraceEnabled() const { return FTraceEnabled; }
  void SetTraceEnabled(bool on) { FTraceEnabled = on; }
  const TTraceSink& TraceSink() const { return FTraceSink; }
  void SetTraceSink(TTraceSink sink) { FTraceSink = std::move(sink); }

 private:
  // Counts the live objects; a member, so that a constructor that throws uncounts its object.
  struct TLiveCount {
    TLiveCount();
    ~TLiveCount();
    TLiveCount(const TLiveCount&) = delete;
    TLiveCount& operator=(const TLiveCount&) = delete;
  };
  struct TCloneTag {};
  TVXDriver(const TVXDriver& from, TCloneTag);

  int Handle() const;
  // One control call; raises error 1 when it fails or returns more than out can take.
  std::size_t IoControl(TVXDrvOp op, const void* in, std::size_t inSize, void* out, std::size_t outSize);
  std::size_t IoControlHeader(TVXDrvOp op, const TVXMsgInfo& info);
  void CheckState(int expected);
  void RaiseDriverError(TVXDriverError code, const std::string& text);
  bool Tracing() const { return FTraceEnabled && FTraceSink; }
  void Trace(std::string_view step);
  void TraceHeader(std::string_view step, const TVXMsgInfo& info);
  void TraceBytes(std::string_view step, const void* data, std::size_t count);
  void Detach(TVXDrvFilter& filter);

  TLiveCount FLive;
  std::unique_ptr<IVXDeviceFile> FDevice;
  std::string FDeviceName;
  int32_t FQueryTimeout = 1000;
  TVXDriverSettings FSettings;
  int FErrorCode = 0;
  int FLastError = 0;
  TVXMsgInfo FOutMsgInfo;
  TVXMsgInfo FInMsgInfo;
  int FMsgState = mstNone;
  bool FRaising = false;
  bool FTraceEnabled = true;
  TTraceSink FTraceSink;
  std::vector<uint32_t> FAnnounced;  // (source & 0xFFFF) | (command << 16) of each announced pair
  std::vector<uint32_t> FClosedAnnounced;  // the pairs of before the last close, for Reconnect
  std::vector<TVXDrvFilter*> FFilters;
};

}  // namespace elx
