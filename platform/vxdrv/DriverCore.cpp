/*
 * Keeps the driver's handles in FHandles, each a THandle with a state: 0 idle, 1 building an
 * outgoing message (MessageCreate, Write, MessageClose), 2 reading an incoming one taken from its
 * queue (MessageOpen, Read, MessageTailOpen). CloseOutgoing stamps a finished message and records
 * its sender in FSenders. When a reply or failure may follow, it also records a TPending in
 * FPending before handing the message to the network. Receive, Reply and Failed turn what the
 * network sends into TIncoming entries that Enqueue adds to matching handles within the limits.
 * FPending and FSenders each pair with a sequence-to-stamp map, so the oldest entry is evicted
 * first.
 */
#include "platform/vxdrv/DriverCore.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <limits>
#include <set>
#include <utility>

namespace elx::vxdrv {

namespace {

// The largest stamp; NextStamp wraps from here back to 1.
constexpr int32_t kMaxStamp = std::numeric_limits<int32_t>::max();

// Replaces out with exactly 4 bytes, lowest byte first; 258 becomes 02 01 00 00.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  out.resize(4);
  for (int b = 0; b < 4; ++b) out[b] = static_cast<uint8_t>(v >> (8 * b));
}

void PutInfo(std::vector<uint8_t>& out, const TVXMsgInfo& info) {
  out.resize(kVXMsgInfoSize);
  EncodeMsgInfo(info, out.data());
}

int32_t WithTailFlag(int32_t flags, bool tail) {
  return tail ? (flags | kVXFlagTail) : (flags & ~static_cast<int32_t>(kVXFlagTail));
}

// Copies at most limit bytes from the front; 5000 bytes with a limit of 4096 keep the first 4096.
std::vector<uint8_t> Cut(std::span<const uint8_t> data, std::size_t limit) {
  return {data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), limit))};
}

}  // namespace

// IoControl checks the caller's outSize against these sizes.
std::size_t VXControlOutputSize(uint32_t code) {
  if (code == VXControlCode(TVXDrvOp::MessageOpen) || code == VXControlCode(TVXDrvOp::MessageTailOpen))
    return kVXMsgInfoSize;
  if (code == VXControlCode(TVXDrvOp::MessageClose) || code == VXControlCode(TVXDrvOp::MessageAvailable))
    return 4;
  return 0;
}

// A message waiting in a handle's queue (or open on it).
struct TVXDriverCore::TIncoming {
  TVXMsgInfo Info;
  std::vector<uint8_t> Data;
  // Only a query's reply sets HasTail; TailInfo and Tail are meaningful only then.
  bool HasTail = false;
  TVXMsgInfo TailInfo;
  std::vector<uint8_t> Tail;
  // What the message costs its handle's queue.
  std::size_t Bytes() const { return sizeof(TIncoming) + Data.size() + Tail.size(); }
};

struct TVXDriverCore::THandle {
  uint64_t Client = 0;
  int State = 0;  // 0 none, 1 building an outgoing message, 2 an incoming message open
  // Outgoing message.
  TVXMsgInfo OutInfo;
  std::vector<uint8_t> OutData;
  // Set by MessageTailCreate; CloseOutgoing then treats the message as a query.
  bool OutQuery = false;
  TVXMsgInfo OutTail;
  // Incoming messages and the open one with its read position.
  std::deque<TIncoming> Queue;
  std::size_t QueuedBytes = 0;
  TIncoming In;
  bool ReadingTail = false;
  // Offset into Data, or into Tail while ReadingTail; opening either one resets it to 0.
  std::size_t ReadPos = 0;
  // Announced (source, command) pairs.
  std::set<std::pair<int32_t, int32_t>> Pairs;
  // Counts the messages Enqueue refused for this handle.
  std::size_t Dropped = 0;
};

struct TVXDriverCore::TPending {
  int Handle = 0;
  uint64_t Client = 0;
  bool Query = false;
  // Key of this entry in FPendingOrder, so TakePending and Close can erase that entry without a
  // search.
  uint64_t Seq = 0;
  TVXMsgInfo Info;  // as sent, with Length and Stamp
  std::vector<uint8_t> Data;
};

TVXDriverCore::TVXDriverCore(IVXNetwork* network, TVXDriverLimits limits) : FLimits(limits) {
  SetNetwork(network);
}

TVXDriverCore::~TVXDriverCore() {
  if (FNetwork) FNetwork->SetSink(nullptr);
}

void TVXDriverCore::SetNetwork(IVXNetwork* network) {
  if (network == FNetwork) return;
  if (FNetwork) FNetwork->SetSink(nullptr);
  FNetwork = network;
  if (FNetwork) FNetwork->SetSink(this);
}

int TVXDriverCore::Open(uint64_t client) {
  // Numbers count up (a late failure notice for a closed handle cannot reach a newer one
  // before the counter wraps).
  int handle = 0;
  // After INT_MAX the counter goes back to 1, so handles stay positive; the loop skips numbers
  // still open after the wrap.
  do {
    handle = FNextHandle;
    FNextHandle = FNextHandle == std::numeric_limits<int>::max() ? 1 : FNextHandle + 1;
  } while (FHandles.count(handle) != 0);
  auto h = std::make_unique<THandle>();
  h->Client = client;
  FHandles.emplace(handle, std::move(h));
  return handle;
}

void TVXDriverCore::SetClient(int handle, uint64_t client) {
  if (THandle* h = Find(handle)) h->Client = client;
}

void TVXDriverCore::Close(int handle) {
  // Only the handle's pending queries are erased, each with its FPendingOrder entry found through
  // Seq. FSenders keeps the handle's messages, since answers are routed by client.
  if (FHandles.erase(handle) == 0) return;
  for (auto it = FPending.begin(); it != FPending.end();) {
    if (it->second->Handle == handle && it->second->Query) {
      FPendingOrder.erase(it->second->Seq);
      it = FPending.erase(it);
    } else {
      ++it;
    }
  }
}

bool TVXDriverCore::IsOpen(int handle) const { return Find(handle) != nullptr; }

TVXDriverCore::THandle* TVXDriverCore::Find(int handle) {
  auto it = FHandles.find(handle);
  return it == FHandles.end() ? nullptr : it->second.get();
}

const TVXDriverCore::THandle* TVXDriverCore::Find(int handle) const {
  auto it = FHandles.find(handle);
  return it == FHandles.end() ? nullptr : it->second.get();
}

std::size_t TVXDriverCore::Queued(int handle) const {
  const THandle* h = Find(handle);
  return h ? h->Queue.size() : 0;
}

std::size_t TVXDriverCore::QueuedBytes(int handle) const {
  const THandle* h = Find(handle);
  return h ? h->QueuedBytes : 0;
}

std::size_t TVXDriverCore::Dropped(int handle) const {
  const THandle* h = Find(handle);
  return h ? h->Dropped : 0;
}

// Stores one less than wanted because NextStamp increments first. SetNextStamp(10) leaves 9, so
// the next stamp is 10; any value up to 1 leaves 0, so the next stamp is 1.
void TVXDriverCore::SetNextStamp(int32_t stamp) { FLastStamp = stamp <= 1 ? 0 : stamp - 1; }

int32_t TVXDriverCore::NextStamp() {
  do {
    // A negative or maximal last stamp restarts at 1. Stamps still in FPending are skipped, so a
    // late reply cannot match a newer message; after 0x7FFFFFFF with 1 pending, the next stamp is
    // 2.
    FLastStamp = FLastStamp >= kMaxStamp || FLastStamp < 0 ? 1 : FLastStamp + 1;
  } while (FPending.count(FLastStamp) != 0);
  return FLastStamp;
}

int TVXDriverCore::IoControl(int handle, uint32_t code, std::span<const uint8_t> in,
                             std::vector<uint8_t>& out) {
  // The largest size_t as output size makes every output-size check pass.
  return IoControl(handle, code, in, std::numeric_limits<std::size_t>::max(), out);
}

int TVXDriverCore::IoControl(int handle, uint32_t code, std::span<const uint8_t> in,
                             std::size_t outSize, std::vector<uint8_t>& out) {
  out.clear();
  THandle* h = Find(handle);
  if (!h) return EBADF;

  // The input must have exactly the expected size; the output buffer only needs to be large
  // enough.
  auto sizes = [&](std::size_t inNeeded, std::size_t outNeeded) {
    return in.size() == inNeeded && outSize >= outNeeded;
  };

  if (code == VXControlCode(TVXDrvOp::MessageCreate)) {
    if (!sizes(kVXMsgInfoSize, 0) || h->State != 0) return EINVAL;
    const TVXMsgInfo given = DecodeMsgInfo(in.data());
    // Length and Stamp start at 0; CloseOutgoing sets both.
    h->OutInfo = {given.DestAddr, given.SrcAddr, given.Command, given.Flags, 0, 0};
    h->OutData.clear();
    h->OutQuery = false;
    h->OutTail = {};
    h->State = 1;
    return 0;
  }
  if (code == VXControlCode(TVXDrvOp::MessageTailCreate)) {
    if (!sizes(kVXMsgInfoSize, 0) || h->State != 1) return EINVAL;
    h->OutTail = DecodeMsgInfo(in.data());
    h->OutQuery = true;
    return 0;
  }
  if (code == VXControlCode(TVXDrvOp::MessageClose)) {
    if (!sizes(0, 4)) return EINVAL;
    int32_t stamp = 0;
    // In state 0 this does nothing and returns stamp 0. In state 2 the open message is discarded,
    // not returned to the queue, also with stamp 0.
    if (h->State == 1) {
      stamp = CloseOutgoing(handle, *h);
    } else if (h->State == 2) {
      h->In = {};
      h->ReadingTail = false;
      h->ReadPos = 0;
      h->State = 0;
    }
    PutU32(out, static_cast<uint32_t>(stamp));
    return 0;
  }
  if (code == VXControlCode(TVXDrvOp::MessageOpen)) {
    if (!sizes(0, kVXMsgInfoSize) || h->State != 0) return EINVAL;
    if (h->Queue.empty()) return EAGAIN;
    h->In = std::move(h->Queue.front());
    h->Queue.pop_front();
    // The min keeps the unsigned counter from going below zero.
    h->QueuedBytes -= std::min(h->QueuedBytes, h->In.Bytes());
    h->ReadingTail = false;
    h->ReadPos = 0;
    h->State = 2;
    PutInfo(out, h->In.Info);
    return 0;
  }
  if (code == VXControlCode(TVXDrvOp::MessageTailOpen)) {
    // May be called again while the message is open; it restarts reading the tail from position 0.
    if (!sizes(0, kVXMsgInfoSize) || h->State != 2 || !h->In.HasTail) return EINVAL;
    h->ReadingTail = true;
    h->ReadPos = 0;
    PutInfo(out, h->In.TailInfo);
    return 0;
  }
  if (code == VXControlCode(TVXDrvOp::FilterAdd)) {
    if (!sizes(kVXMsgInfoSize, 0) || h->State != 0) return EINVAL;
    const TVXMsgInfo filter = DecodeMsgInfo(in.data());
    // A set, so announcing a pair twice keeps it once; a source of 0 matches any source in
    // Receive.
    h->Pairs.emplace(filter.SrcAddr, filter.Command);
    return 0;
  }
  if (code == VXControlCode(TVXDrvOp::MessageAbort)) {
    // Checks neither buffer sizes nor state. It discards both the outgoing buffer and the open
    // incoming message, and leaves the queue untouched.
    h->OutData.clear();
    h->OutQuery = false;
    h->In = {};
    h->ReadingTail = false;
    h->ReadPos = 0;
    h->State = 0;
    return 0;
  }
  if (code == VXControlCode(TVXDrvOp::MessageAvailable)) {
    if (!sizes(0, 4)) return EINVAL;
    // Capped at kMaxStamp so the count fits a signed 32-bit value.
    const std::size_t n = std::min<std::size_t>(h->Queue.size(), static_cast<std::size_t>(kMaxStamp));
    PutU32(out, static_cast<uint32_t>(n));
    return 0;
  }
  return EINVAL;
}

int32_t TVXDriverCore::CloseOutgoing(int handle, THandle& h) {
  const int32_t stamp = NextStamp();
  TVXNetMessage message;
  message.Info = h.OutInfo;
  message.Info.Length = static_cast<int32_t>(h.OutData.size());
  message.Info.Stamp = stamp;
  message.Data = std::move(h.OutData);
  const bool query = h.OutQuery;
  // A moved-from vector is valid but unspecified, so it is cleared to leave the handle empty.
  h.OutData.clear();
  h.OutQuery = false;
  h.OutTail = {};
  h.State = 0;

  const bool broadcast = message.Info.DestAddr == 0;
  const bool acknowledged = (message.Info.Flags & kVXFlagAckRequested) != 0;
  // Example: destination 0 is never pending; destination 5 with kVXFlagAckRequested, or with a
  // tail, is; destination 5 with neither is not.
  const bool pending = !broadcast && (query || acknowledged);
  // Every sent message is remembered, broadcasts included, so that InReplyTo answers to any of
  // them can be routed.
  RememberSender(stamp, handle, h.Client);
  // Registered before Transmit so that a Reply or Failed arriving from inside it finds the entry.
  if (pending) {
    auto p = std::make_unique<TPending>();
    p->Handle = handle;
    p->Client = h.Client;
    p->Query = query;
    p->Info = message.Info;
    p->Data = message.Data;
    AddPending(std::move(p));
  }
  // The network may answer (and queue on this handle) before Transmit returns.
  if (FNetwork) {
    FNetwork->Transmit(message, query);
  } else if (pending) {
    // Without a network, a message that would be pending fails at once; any other message is
    // simply not sent.
    Failed(stamp);
  }
  return stamp;
}

void TVXDriverCore::AddPending(std::unique_ptr<TPending> pending) {
  // A MaxPending of 0 acts as 1. With MaxPending 2 and two entries, the one with the lowest Seq
  // goes before the new one is added.
  while (!FPendingOrder.empty() && FPending.size() >= std::max<std::size_t>(FLimits.MaxPending, 1)) {
    auto oldest = FPendingOrder.begin();
    FPending.erase(oldest->second);
    FPendingOrder.erase(oldest);
  }
  pending->Seq = ++FPendingSeq;
  const int32_t stamp = pending->Info.Stamp;
  FPendingOrder.emplace(pending->Seq, stamp);
  FPending[stamp] = std::move(pending);
}

std::unique_ptr<TVXDriverCore::TPending> TVXDriverCore::TakePending(int32_t stamp) {
  auto it = FPending.find(stamp);
  if (it == FPending.end()) return nullptr;
  std::unique_ptr<TPending> p = std::move(it->second);
  FPending.erase(it);
  FPendingOrder.erase(p->Seq);
  return p;
}

void TVXDriverCore::RememberSender(int32_t stamp, int handle, uint64_t client) {
  // A stamp reused after the wrap replaces its old entry and that entry's order record, so
  // FSenderOrder never points at a reused stamp.
  if (const auto it = FSenders.find(stamp); it != FSenders.end()) {  // a stamp used again after the wrap
    FSenderOrder.erase(it->second.Seq);
    FSenders.erase(it);
  }
  // Same oldest-first eviction as AddPending, bounded by MaxSent (0 acts as 1).
  while (!FSenderOrder.empty() && FSenders.size() >= std::max<std::size_t>(FLimits.MaxSent, 1)) {
    FSenders.erase(FSenderOrder.begin()->second);
    FSenderOrder.erase(FSenderOrder.begin());
  }
  const uint64_t seq = ++FSenderSeq;
  FSenders[stamp] = {handle, client, seq};
  FSenderOrder.emplace(seq, stamp);
}

void TVXDriverCore::Enqueue(THandle& h, TIncoming message) {
  const std::size_t bytes = message.Bytes();
  // Example: with 1 MiB (1,048,576 bytes) allowed and 1,040,000 queued, a message costing 10,000
  // bytes would reach 1,050,000, so it is dropped and counted.
  if (h.Queue.size() >= FLimits.MaxQueued || h.QueuedBytes + bytes > FLimits.MaxQueuedBytes) {
    ++h.Dropped;
    return;
  }
  h.QueuedBytes += bytes;
  h.Queue.push_back(std::move(message));
}

int TVXDriverCore::Write(int handle, std::span<const uint8_t> data, std::size_t& written) {
  written = 0;
  THandle* h = Find(handle);
  if (!h) return EBADF;
  if (h->State != 1) return EINVAL;
  // The room left is the limit minus what is stored (the min avoids wrapping). With a 4096 limit
  // and 4000 stored, a 100-byte write exceeds 96, so EMSGSIZE is returned and nothing is appended.
  if (data.size() > FLimits.MaxMessageData - std::min(FLimits.MaxMessageData, h->OutData.size()))
    return EMSGSIZE;
  h->OutData.insert(h->OutData.end(), data.begin(), data.end());
  written = data.size();
  return 0;
}

int TVXDriverCore::Read(int handle, std::size_t count, std::vector<uint8_t>& out) {
  out.clear();
  THandle* h = Find(handle);
  if (!h) return EBADF;
  if (h->State != 2) return EINVAL;
  const std::vector<uint8_t>& source = h->ReadingTail ? h->In.Tail : h->In.Data;
  // Clamped, so a read past the end returns no bytes with result 0, which marks the end of the
  // data.
  const std::size_t pos = std::min(h->ReadPos, source.size());
  const std::size_t n = std::min(count, source.size() - pos);
  out.assign(source.begin() + static_cast<std::ptrdiff_t>(pos),
             source.begin() + static_cast<std::ptrdiff_t>(pos + n));
  h->ReadPos = pos + n;
  return 0;
}

void TVXDriverCore::Receive(const TVXNetMessage& message) {
  TIncoming in;
  in.Data = Cut(message.Data, FLimits.MaxMessageData);
  in.Info = message.Info;
  // What arrives here never carries a tail, so the flag is cleared. Length is set from the data
  // after cutting.
  in.Info.Flags = WithTailFlag(in.Info.Flags, false);
  in.Info.Length = static_cast<int32_t>(in.Data.size());
  // An answer goes to the client that asked, nobody else.
  bool anyClient = true;
  uint64_t client = 0;
  // An answer is routed by the sender recorded under its InReplyTo stamp; an unknown stamp is
  // counted in FUnrouted.
  if (message.InReplyTo != 0) {
    const auto sender = FSenders.find(message.InReplyTo);
    if (sender == FSenders.end()) {
      ++FUnrouted;
      return;
    }
    anyClient = false;
    client = sender->second.Client;
  }
  // One stamp is shared by every copy of this message.
  in.Info.Stamp = NextStamp();
  bool delivered = false;
  for (auto& [number, h] : FHandles) {
    if (!anyClient && h->Client != client) continue;
    const bool wanted = std::any_of(h->Pairs.begin(), h->Pairs.end(), [&](const auto& pair) {
      return (pair.first == 0 || pair.first == in.Info.SrcAddr) && pair.second == in.Info.Command;
    });
    if (!wanted) continue;
    // Enqueue takes its message by value, so each matching handle gets its own copy of in.
    Enqueue(*h, in);
    delivered = true;
  }
  // An unsolicited message that nobody announced is not counted in FUnrouted; an answer that
  // reaches no handle of its client is.
  if (!anyClient && !delivered) ++FUnrouted;
}

void TVXDriverCore::Reply(int32_t stamp, int32_t fromAddr, std::span<const uint8_t> data) {
  std::unique_ptr<TPending> p = TakePending(stamp);
  // TakePending removes the entry even when it only confirms an acknowledged message.
  if (!p || !p->Query) return;  // unknown, or the delivery confirmation of a plain message
  THandle* h = Find(p->Handle);
  if (!h) return;
  TIncoming in;
  in.Info = p->Info;
  in.Info.Flags = WithTailFlag(in.Info.Flags, true);
  in.Data = std::move(p->Data);
  in.HasTail = true;
  in.Tail = Cut(data, FLimits.MaxMessageData);
  // The tail's source is the replying device and its stamp is the query's, so the reader can pair
  // the two.
  in.TailInfo = {p->Info.SrcAddr, fromAddr, p->Info.Command, 0, static_cast<int32_t>(in.Tail.size()), stamp};
  Enqueue(*h, std::move(in));
}

void TVXDriverCore::Failed(int32_t stamp) {
  std::unique_ptr<TPending> p = TakePending(stamp);
  if (!p) return;
  TIncoming in;
  in.Info = p->Info;
  in.Info.Flags = WithTailFlag(in.Info.Flags | kVXFlagFailed, false);
  in.Data = std::move(p->Data);
  // A failed query comes back with the original header and data plus kVXFlagFailed, and no tail.
  if (p->Query) {
    if (THandle* h = Find(p->Handle)) Enqueue(*h, std::move(in));
    return;
  }
  // Swapped so the notice reads as coming from the device that could not be reached.
  std::swap(in.Info.DestAddr, in.Info.SrcAddr);
  if (THandle* h = Find(p->Handle)) {
    Enqueue(*h, std::move(in));
    return;
  }
  // The sender is gone: whoever of its program listens to the device hears that it was not
  // reached.
  const int32_t device = p->Info.DestAddr;
  // Falls back to the client's handles that announced the destination as an exact source, with any
  // command.
  for (auto& [number, h] : FHandles) {
    if (h->Client != p->Client) continue;
    const bool listens = std::any_of(h->Pairs.begin(), h->Pairs.end(),
                                     [&](const auto& pair) { return pair.first == device; });
    if (listens) Enqueue(*h, in);
  }
}

}  // namespace elx::vxdrv
