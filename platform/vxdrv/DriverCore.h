#pragma once
// The network driver: per-handle message queues and announced (source, command) filters,
// stamps, routing of the workstation's messages to the instrument network and of what the
// network sends back to the handles. It is passive and single-threaded: every call runs to
// completion; time passes only in the network behind it.
//
// Handles belong to clients: each program that uses the driver is one client, whatever number
// of handles it opens (the daemon's server groups a program's connections). A handle's client
// is given when it is opened.
//
// Rules (what a handle sees):
// - A message built on a handle (MessageCreate, data written, optionally MessageTailCreate)
//   gets the next stamp when it is closed; MessageClose returns the stamp (positive, never 0).
// - A message with a tail is a query: the network's reply comes back on the sending handle
//   only, as the original header and data with kVXFlagTail set and the reply as its tail. A
//   query that cannot be delivered comes back with kVXFlagFailed and no tail. A query the
//   network leaves unanswered (an absent or silent device) never comes back.
// - A message without tail that asked for acknowledgement (kVXFlagAckRequested) and could not
//   be delivered comes back as a failed-delivery notice (header with kVXFlagFailed, source and
//   destination swapped) on the sending handle, or, when that handle is closed, on every handle
//   of the sender's client that announced messages from the destination address.
// - A message a device sends on its own is copied to every handle that announced its
//   (source, command) pair; an announced source of 0 stands for any source.
// - A message a device sends in answer to a message of the workstation (InReplyTo = that
//   message's stamp; an object-interface reply, say) is copied by the same rule, but only to
//   the handles of the client that sent the message: a program never receives the answers to
//   another program's requests. An answer to a message the driver no longer remembers (see
//   MaxSent), or whose client has no handle left, goes nowhere (counted in Unrouted()).
// - Broadcasts (destination 0) reach every device; the network answers none of them as a query.
// - A message's data is at most Limits().MaxMessageData bytes. A handle keeps at most
//   Limits().MaxQueued messages and Limits().MaxQueuedBytes bytes (data, tail and the
//   message's own bookkeeping) and drops newer ones beyond that (counted in Dropped()): a
//   handle whose reader stops reading costs a bounded amount of memory.
//
// Details the rules above leave open:
// - Sent headers: DestAddr, SrcAddr, Command and Flags come from the MessageCreate input;
//   Length and Stamp are set by the driver. A handle's queued message has Length = its data
//   size and carries kVXFlagTail exactly when it has a tail. The tail of a reply: DestAddr =
//   the query's SrcAddr, SrcAddr = the replying device, Command = the query's command,
//   Flags 0, Length = the reply's size, Stamp = the query's stamp.
// - The driver keeps a message it may still hear of (a query, or an acknowledged message that
//   is not a broadcast) as pending until its reply or failure arrives. Closing the handle
//   forgets its queries; its acknowledged messages stay so that a failure still reaches the
//   handles of its client that announced the destination (as source, exactly; any command). A
//   Reply for an acknowledged message that is no query confirms its delivery: it is forgotten,
//   nothing is queued. At most Limits().MaxPending messages are pending; beyond that the oldest
//   is forgotten. A reply or failure for a stamp not pending is ignored.
// - The sender (handle and client) of the last Limits().MaxSent messages is remembered for
//   the answers of the devices.
// - Without a network, every message that would become pending fails at once.
// - Reply and unsolicited data longer than Limits().MaxMessageData is cut to that size.
// - Stamps are positive and never 0; after 0x7FFFFFFF comes 1 again, skipping stamps that are
//   still pending. Replies, failures and copies of unsolicited messages keep their stamp.
// - The network may call back into the core from inside Transmit.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/vxdrv/VXMsgInfo.h"

namespace elx::vxdrv {

struct TVXNetMessage {
  TVXMsgInfo Info;
  std::vector<uint8_t> Data;
  // From a device: the stamp of the workstation's message this one answers; 0 for a message the
  // device sends on its own (data, marks, address requests).
  int32_t InReplyTo = 0;
};

// What the network sends back to the driver.
class IVXNetworkSink {
 public:
  virtual ~IVXNetworkSink() = default;
  // A message of a device, sent on its own or in answer to one of the workstation's
  // (message.InReplyTo); Info.SrcAddr is the device; Stamp is assigned here.
  virtual void Receive(const TVXNetMessage& message) = 0;
  // The reply of the device at fromAddr to the query with this stamp.
  virtual void Reply(int32_t stamp, int32_t fromAddr, std::span<const uint8_t> data) = 0;
  // The message with this stamp could not be delivered.
  virtual void Failed(int32_t stamp) = 0;
};

// The instrument network behind the driver (a simulated one, sim/).
class IVXNetwork {
 public:
  virtual ~IVXNetwork() = default;
  virtual void SetSink(IVXNetworkSink* sink) = 0;
  // A message from the workstation (Info.Stamp set, Info.Length = Data.size()); query: the
  // sender waits for a reply through IVXNetworkSink::Reply or Failed with the same stamp.
  virtual void Transmit(const TVXNetMessage& message, bool query) = 0;
};

// The size of an operation's output buffer: 24 for MessageOpen and MessageTailOpen, 4 for
// MessageClose and MessageAvailable, 0 for the others and for unknown codes.
std::size_t VXControlOutputSize(uint32_t code);

struct TVXDriverLimits {
  std::size_t MaxMessageData = kVXMaxMessageData;
  std::size_t MaxQueued = 65536;
  std::size_t MaxQueuedBytes = std::size_t(1) << 20;
  std::size_t MaxPending = 4096;
  std::size_t MaxSent = 4096;
};

class TVXDriverCore final : public IVXNetworkSink {
 public:
  explicit TVXDriverCore(IVXNetwork* network = nullptr, TVXDriverLimits limits = {});
  ~TVXDriverCore() override;
  TVXDriverCore(const TVXDriverCore&) = delete;
  TVXDriverCore& operator=(const TVXDriverCore&) = delete;

  // Attaches the network (and makes this core its sink); null detaches it.
  void SetNetwork(IVXNetwork* network);
  const TVXDriverLimits& Limits() const { return FLimits; }

  // A new handle (a positive number) of the client; Close forgets its queue, filters and open
  // messages.
  int Open(uint64_t client = 0);
  // Moves an open handle to another client (for the messages it sends from then on).
  void SetClient(int handle, uint64_t client);
  void Close(int handle);
  bool IsOpen(int handle) const;

  // The device file's calls on a handle. Each returns 0 or an errno value: EBADF for an
  // unknown handle, EINVAL for an unknown control code, a wrong buffer size or a call that
  // does not fit the handle's message state, EAGAIN for MessageOpen with nothing queued,
  // EMSGSIZE for data beyond the message size limit (nothing of that write is kept).
  // out receives exactly the operation's output (empty for operations without output). The
  // second form also checks the caller's output buffer size: smaller than the operation's
  // output is EINVAL. MessageAbort never fails on an open handle, whatever the buffers.
  int IoControl(int handle, uint32_t code, std::span<const uint8_t> in, std::vector<uint8_t>& out);
  int IoControl(int handle, uint32_t code, std::span<const uint8_t> in, std::size_t outSize,
                std::vector<uint8_t>& out);
  int Write(int handle, std::span<const uint8_t> data, std::size_t& written);
  // Reads up to count bytes of the open message's data (after MessageTailOpen: of its tail).
  int Read(int handle, std::size_t count, std::vector<uint8_t>& out);

  // Inspection (tests, daemon statistics).
  std::size_t Queued(int handle) const;
  std::size_t QueuedBytes(int handle) const;
  std::size_t Dropped(int handle) const;
  std::size_t Unrouted() const { return FUnrouted; }
  std::size_t Pending() const { return FPending.size(); }
  std::size_t OpenHandles() const { return FHandles.size(); }
  // The stamp the next message gets (values below 1 count as 1); lets tests reach the wrap.
  void SetNextStamp(int32_t stamp);

  // IVXNetworkSink
  void Receive(const TVXNetMessage& message) override;
  void Reply(int32_t stamp, int32_t fromAddr, std::span<const uint8_t> data) override;
  void Failed(int32_t stamp) override;

 private:
  struct THandle;
  struct TPending;
  struct TIncoming;
  int32_t NextStamp();
  THandle* Find(int handle);
  const THandle* Find(int handle) const;
  int32_t CloseOutgoing(int handle, THandle& h);
  void AddPending(std::unique_ptr<TPending> pending);
  std::unique_ptr<TPending> TakePending(int32_t stamp);
  void Enqueue(THandle& h, TIncoming message);
  void RememberSender(int32_t stamp, int handle, uint64_t client);

  IVXNetwork* FNetwork = nullptr;
  TVXDriverLimits FLimits;
  int FNextHandle = 1;
  int32_t FLastStamp = 0;
  std::map<int, std::unique_ptr<THandle>> FHandles;
  std::map<int32_t, std::unique_ptr<TPending>> FPending;  // queries and acknowledged messages
  std::map<uint64_t, int32_t> FPendingOrder;              // oldest first: sequence -> stamp
  uint64_t FPendingSeq = 0;
  // The sender of each recent message, for the answers of the devices; oldest first by sequence.
  struct TSender {
    int Handle = 0;
    uint64_t Client = 0;
    uint64_t Seq = 0;
  };
  std::map<int32_t, TSender> FSenders;
  std::map<uint64_t, int32_t> FSenderOrder;
  uint64_t FSenderSeq = 0;
  std::size_t FUnrouted = 0;
};

}  // namespace elx::vxdrv
