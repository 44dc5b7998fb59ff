/*
 * Runs the devices behind the property objects. TModule attaches a TModuleProp to each property
 * child record, builds OI request messages on a clone of the shared driver (BeginOIMessage, then
 * words and data, then SendOIMessage), and on each action pass runs queued actions, polls, batched
 * writes and batched reads. Replies are decoded as object lists, descriptions or values. An alive
 * deadline, started by the first unanswered message and cleared by any reply, decides when a
 * device is marked away; values changed while it is away are kept and sent when it answers.
 * TModules owns the record database, the driver, its recovery and the modules. Its DoTimer routes
 * each incoming message by source address and then gives every module its action pass.
 */
#include "net/Modules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "core/FileNames.h"
#include "core/FlagGuard.h"
#include "core/NumText.h"
#include "core/Services.h"
#include "records/Register.h"

namespace elx {

namespace {

using R = TVXDRObj;
using P = TVXDPObj;
using enum TModuleDetectState;

// Without a tick source every time reads 0.
int64_t Now() { return Services().Ticks ? Services().Ticks() : 0; }

// Little-endian: 0x1234 is written as 0x34, 0x12.
void PutWord(std::vector<uint8_t>& out, uint16_t w) {
  out.push_back(uint8_t(w & 0xFF));
  out.push_back(uint8_t(w >> 8));
}

// pos + 1 must be inside d; callers check the size first.
uint16_t GetWord(const std::vector<uint8_t>& d, size_t pos) { return uint16_t(d[pos] | (d[pos + 1] << 8)); }

// "yyyymmdd-hhmmss" of a day count.
std::string DateStamp(double days) {
  int64_t whole = int64_t(std::floor(days));
  int y, m, d;
  CivilFromDays(whole, y, m, d);
  // Rounding can give 86400 for a time just before midnight, so it is held at 23:59:59 and the
  // date never moves on a day.
  int64_t secs = int64_t(std::nearbyint((days - double(whole)) * 86400.0));
  if (secs >= 86400) secs = 86399;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", y, m, d, int(secs / 3600), int(secs / 60 % 60),
                int(secs % 60));
  return buf;
}

}  // namespace

// ================================================================ TModule

TModule::TModule(TModules& modules, TVXObj& rec) : FModules(modules) {
  SetVXObj(&rec);
  for (int i = 0; i < rec.Count(); ++i) {
    TVXObj* c = rec.Child(i);
    if (c->RecID() != VXDPID) continue;
    TModuleProp& p = AttachProp(*c);
    // The type descriptor sizes the buffers first, so the stored texts can then be parsed into
    // them.
    p.SetTypeDesc(p.TypeDesc());
    p.LoadBuffersFromRecord();
    p.UpdateIntervalChanged();
  }
  // A device without properties has still to tell what it has.
  FNeedsDescription = FProps.empty();
}

TModule::~TModule() {
  FProps.clear();
  FClone.reset();
}

void TModule::Log(const std::string& text) const { LogLine("Module." + IDName() + ": " + text); }

void TModule::Raise(TModError code, const std::string& text) const {
  std::string msg = "TModule " + std::to_string(int(code)) + " " + text;
  LogLine("ERR: " + msg);
  throw EVXModException(code, msg);
}

void TModule::VXObjDestroyed() {
  FProps.clear();  // their records go with this one
  SetVXObj(nullptr);
  FModules.ModuleDestroyed(*this);  // frees this object
}

// ---------------------------------------------------------------- record fields

TDeviceType DeviceTypeOfIdentification(std::string_view name, TDeviceType current) {
  struct TPattern {
    std::string_view Text;
    TDeviceType Type;
  };
  static constexpr TPattern kPatterns[] = {
      {"KDU", TDeviceType::dtDetector},
      {"KPU", TDeviceType::dtPump},
      {"KSU", TDeviceType::dtAutoSampler},
      {"NUVR", TDeviceType::dtDetector},
  };
  for (const TPattern& p : kPatterns)
    if (name.find(p.Text) != std::string_view::npos) current = p.Type;
  return current;
}

int32_t TModule::Addr() const {
  if (!Record()) return 0;
  double v = 0;
  // A text that is not a number gives address 0; a fraction is truncated.
  return TryStrToFloat(Get(*Record(), R::AddrStr), v) ? int32_t(v) : 0;
}
void TModule::SetAddr(int32_t addr) {
  if (Record()) Set(*Record(), R::AddrStr, std::to_string(addr));
}
std::string TModule::IDName() const { return Record() ? Get(*Record(), R::IDName) : std::string(); }
void TModule::SetIDName(const std::string& name) {
  if (!Record()) return;
  Set(*Record(), R::IDName, name);
  // The identification fills the name and type only while the device has no name of its own.
  if (!DeviceName().empty()) return;
  SetDeviceName(name);  // cut to 80 characters there
  SetDeviceType(DeviceTypeOfIdentification(name, DeviceType()));
}
std::string TModule::IDDesc() const { return Record() ? Get(*Record(), R::IDDesc) : std::string(); }
void TModule::SetIDDesc(const std::string& desc) {
  if (Record()) Set(*Record(), R::IDDesc, desc);
}
std::string TModule::DeviceName() const { return Record() ? Get(*Record(), R::DeviceName) : std::string(); }
void TModule::SetDeviceName(const std::string& name) {
  if (Record()) Set(*Record(), R::DeviceName, name.substr(0, 80));
}
TDeviceType TModule::DeviceType() const { return Record() ? Get(*Record(), R::DeviceType) : TDeviceType::dtUnknown; }
void TModule::SetDeviceType(TDeviceType t) {
  if (Record()) Set(*Record(), R::DeviceType, t);
}
TDeviceMode TModule::DeviceMode() const {
  return Record() ? Get(*Record(), R::DeviceMode) : TDeviceMode::dmUnspecified;
}
void TModule::SetDeviceMode(TDeviceMode m) {
  if (Record()) Set(*Record(), R::DeviceMode, m);
}
TModuleDetectState TModule::DetectState() const { return Record() ? Get(*Record(), R::DetectState) : dsUnknown; }

void TModule::SetDetectState(TModuleDetectState s) {
  if (s == dsNotPresent) {
    // Replies to messages in flight will never come, so their bits are cleared.
    for (auto& p : FProps) p->SetStateBits(psReadInFlight | psWriteInFlight, false);
    // Replies that never came are not awaited any more: the module does not stay "detecting",
    // and its description is read again when the device is back.
    if (FOutstanding > 0 || FListsAwaited > 0) FNeedsDescription = true;
    FOutstanding = 0;
    FListsAwaited = 0;
    FWasAway = true;
    // Pending writes of a Vexnet device are marked kept, so they are sent when it answers again.
    if (DeviceMode() == TDeviceMode::dmVexnet)
      for (auto& p : FProps)
        if (p->Pending()) p->Keep();
  }
  if (Record() && DetectState() != s) Set(*Record(), R::DetectState, s);
  // Only a change to present goes on to re-read lost reads and reschedule writes.
  if (s != dsPresent) return;
  if (FWasAway) {
    // Back again (perhaps described anew first): reads sent while it was away and not answered
    // by now were lost; they are asked again.
    FWasAway = false;
    // Only properties whose read was still in flight are read again; those that are no longer
    // readable just lose the bits.
    for (auto& p : FProps) {
      if (!p->HasState(psReadInFlight)) continue;
      p->SetStateBits(psReadInFlight | psReadWanted, false);
      if (p->Readable()) p->RequestRead();
    }
  }
  WritePendingLater();
}

void TModule::WritePendingLater() {
  // The read request lets the same pass read back the written properties, which get psReadWanted
  // in step 3 of ProcessActions.
  if (std::none_of(FProps.begin(), FProps.end(), [](auto& p) { return p->Pending(); })) return;
  AddWriteRequest();
  AddReadRequest();
}

void TModule::ValueSent(TModuleProp& p) {
  // Only a value kept during an absence is logged here.
  if (!p.HasState(psKept)) return;
  p.SetStateBits(psKept, false);
  Log(p.PropDesc() + ": " + p.UserValStr() + " sent, the device answers again");
}

void TModule::DropKeptValues() {
  for (auto& p : FProps) {
    if (!p->HasState(psKept)) continue;
    Log(p->PropDesc() + ": " + p->UserValStr() + " not sent, another device answers at the address");
    // SetModified(false) also clears psKept, so the value is dropped rather than sent.
    p->SetModified(false);
  }
}

void TModule::ProbeWhileAway() {
  // A probe is sent only while the device is away and no message waits for a reply; the read it
  // sends starts a new deadline in SendOIMessage.
  if (DetectState() != dsNotPresent || FAliveDeadline != 0) return;
  TModuleProp* probe = nullptr;
  for (auto& p : FProps) {
    // A readable kept property is preferred. Otherwise any readable buffered property is used, but
    // only when something is kept at all.
    if (!p->HasState(psKept) || !p->Readable()) continue;
    probe = p.get();
    break;
  }
  if (!probe) {
    if (std::none_of(FProps.begin(), FProps.end(), [](auto& p) { return p->HasState(psKept); })) return;
    for (auto& p : FProps)
      if (p->Readable() && p->HasBuffers()) {
        probe = p.get();
        break;
      }
  }
  if (probe && !probe->HasState(psReadInFlight | psReadWanted)) probe->RequestRead();
}

// ---------------------------------------------------------------- properties

TModuleProp& TModule::AttachProp(TVXObj& rec) {
  FProps.push_back(std::make_unique<TModuleProp>(*this, rec));
  return *FProps.back();
}

void TModule::PropDestroyed(TModuleProp& prop) {
  // The erase destroys the property object.
  auto it = std::find_if(FProps.begin(), FProps.end(), [&](auto& p) { return p.get() == &prop; });
  if (it != FProps.end()) FProps.erase(it);
}

// First match by a linear search. A property whose id text cannot be read has PropID 0, so id 0
// can match it.
bool TModule::GetPropByID(uint16_t id, TModuleProp*& prop) const {
  for (auto& p : FProps)
    if (p->PropID() == id) {
      prop = p.get();
      return true;
    }
  prop = nullptr;
  return false;
}

bool TModule::GetPropByName(const std::string& name, TModuleProp*& prop) const {
  for (auto& p : FProps)
    if (p->PropDesc() == name) {
      prop = p.get();
      return true;
    }
  prop = nullptr;
  return false;
}

// Reuses the live property, else a child record whose id text equals the decimal id (compared as
// text), else a new record.
TModuleProp& TModule::PropForID(uint16_t id) {
  TModuleProp* found = nullptr;
  if (GetPropByID(id, found)) return *found;
  TVXObj* rec = Record();
  if (!rec) throw EVXModException(TModError::SendingState, "TModule: no device record");
  std::string key = std::to_string(id);
  TVXObj* pr = nullptr;
  for (int i = 0; i < rec->Count() && !pr; ++i) {
    TVXObj* c = rec->Child(i);
    if (c->RecID() == VXDPID && Get(*c, P::PropIDStr) == key) pr = c;
  }
  if (!pr) {
    pr = rec->Add(VXDPID);
    Set(*pr, P::PropIDStr, key);
  }
  TModuleProp& p = AttachProp(*pr);
  p.SetPropID(id);
  // The stored descriptor sizes the buffers, and a readable property gets its first read asked
  // for.
  p.SetTypeDesc(p.TypeDesc());
  if (p.Readable()) p.RequestRead();
  p.UpdateIntervalChanged();
  return p;
}

std::string TModule::GetUserVal(uint16_t id) const {
  TModuleProp* p;
  return GetPropByID(id, p) ? p->UserValStr() : std::string();
}
void TModule::SetUserVal(uint16_t id, const std::string& text) {
  TModuleProp* p;
  if (GetPropByID(id, p)) p->SetUserValStr(text);
}
int64_t TModule::GetUserValInt(uint16_t id) const {
  double v = 0;
  // Truncates toward zero; a missing property or a text that is not a number gives 0.
  return TryStrToFloat(GetUserVal(id), v) && std::isfinite(v) ? int64_t(v) : 0;
}
void TModule::SetUserValInt(uint16_t id, int64_t value) { SetUserVal(id, std::to_string(value)); }
void TModule::MarkModified(uint16_t id) {
  TModuleProp* p;
  if (GetPropByID(id, p)) p->SetModified(true);
}

// ---------------------------------------------------------------- detection

void TModule::StartDescribe() {
  SetDetectState(dsDetecting);
  // Two list replies are awaited, one for inputs and one for outputs. FDescribeActivity starts the
  // give-up clock used in ProcessActions.
  FListsAwaited += 2;
  FDescribeActivity = Now();
  QueueAction({TModuleActionType::ListInputs});
  QueueAction({TModuleActionType::ListOutputs});
}

bool TModule::IsDetecting() const {
  return DetectState() == dsDetecting || FOutstanding > 0 || FListsAwaited > 0;
}

void TModule::GiveUpDescription() {
  // Formats a count with the right singular or plural word.
  auto count = [](int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
  if (FOutstanding > 0)
    LogLine("ERR: Module." + IDName() + ": " + count(FOutstanding, "property description", "property descriptions") +
            " not answered");
  if (FListsAwaited > 0)
    LogLine("ERR: Module." + IDName() + ": " + count(FListsAwaited, "object list", "object lists") + " not answered");
  FOutstanding = 0;
  FListsAwaited = 0;
  FNeedsDescription = true;
  // A device that answered some of it is taken as present, and FNeedsDescription makes it
  // described again on a later reply.
  if (DetectState() == dsDetecting) SetDetectState(dsPresent);  // the device did answer
}

void TModule::ReadAll() {
  for (auto& p : FProps)
    if (p->Readable()) p->RequestRead();
}

// ---------------------------------------------------------------- sending

int TModule::BeginOIMessage() {
  // Messages do not nest: each BeginOIMessage must be closed by SendOIMessage before the next, or
  // 9904-style SendingState is raised. A return of -1 means there is no driver, and nothing was
  // opened.
  if (FSending) Raise(TModError::SendingState, "");
  TVXDriver* shared = FModules.Driver();
  if (!shared) return -1;
  FClone = shared->Clone();
  FSending = true;
  try {
    // The reply filter is added only while the shared driver has no message open.
    if (shared->MsgState() == mstNone) shared->FilterAdd(Addr(), kOIReplyCommand);
    // The present or absent bit is replaced each time to match the current detection state; the
    // other flag bits are kept.
    FMsgFlags = (FMsgFlags & ~(kOIFlagPresent | kOIFlagAbsent)) |
                (DetectState() == dsPresent ? kOIFlagPresent : kOIFlagAbsent);
    FClone->MessageCreate(Addr(), kOIRequestCommand, FMsgFlags);
  } catch (...) {
    FClone.reset();
    FSending = false;
    throw;
  }
  // The payload starts with the reply command byte and two zero bytes; words follow from index 3.
  FOut = {uint8_t(kOIReplyCommand), 0, 0};
  return 0;
}

void TModule::WriteOIWord(uint16_t word) { PutWord(FOut, word); }

void TModule::WriteOIData(const void* data, size_t count) {
  auto* b = static_cast<const uint8_t*>(data);
  FOut.insert(FOut.end(), b, b + count);
}

int32_t TModule::SendOIMessage() {
  if (!FSending) Raise(TModError::SendingState, "");
  int32_t stamp = 0;
  try {
    FClone->MessageWriteBuf(FOut.data(), FOut.size());
    stamp = FClone->MessageClose();
  } catch (...) {
    FClone.reset();
    FOut.clear();
    FSending = false;
    throw;
  }
  FClone.reset();
  FOut.clear();
  FSending = false;
  // Only the first unanswered message starts the deadline; later ones do not extend it.
  // HandleReply clears it.
  if (FAliveStart == 0 && FAliveDeadline == 0) {
    FAliveStart = Now();
    FAliveDeadline = FAliveStart + AliveTimeoutMs();
  }
  return stamp;
}

void TModule::WriteNow(TModuleProp& prop) {
  if (BeginOIMessage() != 0) {
    // The count is raised directly, without a read request, so the next action pass that finds a
    // driver writes the value.
    ++FWriteRequests;  // no driver now (it stopped): written at an action pass once it is back
    return;
  }
  ValueSent(prop);
  WriteOIWord(prop.PropID());
  // Commands send only their id; numeric values follow it with their ValSize buffer bytes.
  if (prop.TypeID() != TModulePropTypeID::ptCommand && prop.HasBuffers())
    WriteOIData(prop.PCBuffer().data(), prop.PCBuffer().size());
  // A readable property is read back in the same message, and both bits stay set until its values
  // arrive.
  if (prop.Readable()) {
    WriteOIWord(oiRead);
    WriteOIWord(prop.PropID());
    prop.SetStateBits(psWriteInFlight | psReadInFlight, true);
  } else {
    // Nothing comes back for it: the value is out.
    prop.SetModified(false);
  }
  WriteOIWord(oiEnd);
  SendOIMessage();
}

// ---------------------------------------------------------------- actions

void TModule::RunAction(const TModuleAction& a) {
  TModuleProp* p = nullptr;
  // A read for an id with no property is dropped before any message is opened, so p is non-null
  // below.
  if (a.Type == TModuleActionType::ReadProp && !GetPropByID(a.ID, p)) return;
  if (BeginOIMessage() != 0) return;
  switch (a.Type) {
    case TModuleActionType::ListInputs:
      WriteOIWord(oiListInputs);
      WriteOIWord(0);
      WriteOIWord(64);
      FDescribeActivity = Now();
      break;
    case TModuleActionType::ListOutputs:
      WriteOIWord(oiListOutputs);
      WriteOIWord(0);
      WriteOIWord(64);
      FDescribeActivity = Now();
      break;
    case TModuleActionType::DescribeInput:
    case TModuleActionType::DescribeOutput:
      WriteOIWord(a.Type == TModuleActionType::DescribeInput ? oiDescribeInput : oiDescribeOutput);
      WriteOIWord(a.ID);
      WriteOIWord(0);
      FDescribeActivity = Now();
      break;
    case TModuleActionType::ReadProp:
      WriteOIWord(oiRead);
      WriteOIWord(a.ID);
      WriteOIWord(oiEnd);
      p->SetStateBits(psReadInFlight, true);
      break;
  }
  SendOIMessage();
}

void TModule::ProcessActions() {
  // A pass never starts while a message is being built, nor inside another pass.
  if (FSending || FInActions) return;
  TFlagGuard guard(FInActions);
  bool vexnet = DeviceMode() == TDeviceMode::dmVexnet;
  // 1. queued actions
  while (!FActions.empty()) {
    TModuleAction a = FActions.front();
    FActions.pop_front();
    // Queued actions are always drained, but only sent for a Vexnet device; otherwise they are
    // discarded.
    if (vexnet) RunAction(a);
  }
  if (vexnet && DetectState() != dsSuspended) {
    int64_t now = Now();
    ProbeWhileAway();
    // 2. polls
    for (auto& p : FProps) {
      if (!p->PollDue(now)) continue;
      // A due property whose last read is still unanswered gives that read up; it is asked again
      // at this pass or the next.
      if (p->HasState(psReadInFlight)) p->SetStateBits(psReadInFlight, false);
      else ++FReadRequests;
    }
    // 3. one write request for all modified properties; while the device is away they are
    // kept until it answers again
    if (FWriteRequests > 0) {
      FWriteRequests = 0;
      std::vector<TModuleProp*> out;
      for (auto& p : FProps)
        if (p->Pending()) out.push_back(p.get());
      // While the device is away, nothing is sent, and every pending value is kept instead.
      if (DetectState() == dsNotPresent) {
        for (TModuleProp* p : out) p->Keep();
        out.clear();
      }
      if (!out.empty() && BeginOIMessage() == 0) {
        for (TModuleProp* p : out) {
          ValueSent(*p);
          WriteOIWord(p->PropID());
          if (p->TypeID() != TModulePropTypeID::ptCommand && p->HasBuffers())
            WriteOIData(p->PCBuffer().data(), p->PCBuffer().size());
          if (p->Readable()) {
            p->SetStateBits(psWriteInFlight, true);
            // Raising psReadWanted also bumps FReadRequests, so step 4 reads these properties back
            // in the same pass.
            p->SetStateBits(psReadWanted, true);
          } else {
            p->SetModified(false);  // nothing comes back for it
          }
        }
        WriteOIWord(oiEnd);
        SendOIMessage();
      }
    }
    // 4. one read request for all due or wanted properties
    if (FReadRequests > 0) {
      FReadRequests = 0;
      std::vector<TModuleProp*> in;
      for (auto& p : FProps)
        if (p->Readable() && !p->HasState(psReadInFlight) && (p->PollDue(now) || p->HasState(psReadWanted)))
          in.push_back(p.get());
      if (!in.empty() && BeginOIMessage() == 0) {
        WriteOIWord(oiRead);
        for (TModuleProp* p : in) {
          WriteOIWord(p->PropID());
          // The next poll is counted from this request, not from its reply.
          if (p->PollDue(now)) p->PollSent(now);
          // Setting the in-flight bit also clears psReadWanted.
          p->SetStateBits(psReadInFlight, true);
        }
        WriteOIWord(oiEnd);
        SendOIMessage();
      }
    }
  }
  // 5. alive check
  if (FAliveDeadline != 0 && Now() > FAliveDeadline) {
    SetDetectState(dsNotPresent);
    // Clearing the deadline lets ProbeWhileAway send a probe. This check runs for every device
    // mode.
    FAliveStart = FAliveDeadline = 0;
  }
  // A device that answers but lost some list or description replies would stay "detecting" for
  // ever: after the alive timeout without any description traffic, the missing ones are given
  // up (and asked again later).
  if ((FOutstanding > 0 || FListsAwaited > 0) && FActions.empty() && Now() - FDescribeActivity > AliveTimeoutMs())
    GiveUpDescription();
}

// ---------------------------------------------------------------- receiving

void TModule::HandleMessage(TVXDriver& driver) {
  TVXMsgInfo h = driver.CurrentMsgInfo();
  if ((h.Flags & kVXFlagFailed) && DetectState() == dsPresent)
    LogLine("ERR: TModule." + DeviceName() + " " + "Message Transmit Failed.");
  if (h.Command == kOIReplyCommand) {
    // Taken before the reply is handled, so a reply that belongs to a description already in
    // progress does not start a new one.
    const bool wasDetecting = IsDetecting();
    if (h.Length > 2) {
      size_t n = size_t(h.Length);
      if (FReceive.size() != n) {
        try {
          // The receive buffer is reused while the length stays the same. When allocation fails,
          // both buffers are emptied before the error goes on.
          FReceive.assign(n, 0);
        } catch (const std::bad_alloc&) {
          FReceive = {};
          FLastReply = {};
          throw;
        }
      }
      driver.MessageReadBuf(FReceive.data(), n);
      HandleReply(FReceive);
    }
    if (!wasDetecting && FNeedsDescription && DeviceMode() == TDeviceMode::dmVexnet) {
      // It answers again and its description is incomplete: it is read again.
      Log("reading the description again");
      StartDescribe();
    } else if (DetectState() != dsDetecting) {
      SetDetectState(dsPresent);
    }
  } else if (h.Command == kMarkCommand && FOnMark) {
    LogLine("Module." + IDName() + ": " + "MARK");
    FOnMark(*this);
  }
}

void TModule::HandleReply(const std::vector<uint8_t>& d) {
  if (d.size() <= 2) return;
  // Any reply proves the device alive and stops the deadline. Replies are kept in FLastReply even
  // when too short to decode.
  FAliveStart = FAliveDeadline = 0;
  FLastReply = d;
  if (d.size() < 4) return;
  switch (d[3]) {
    case oiInputList:
    case oiOutputList: {
      bool input = d[3] == oiInputList;
      // Ids are words from offset 5, e.g. 11 bytes give 3 ids at offsets 5, 7 and 9; an odd
      // trailing byte is ignored.
      size_t n = d.size() >= 5 ? (d.size() - 5) / 2 : 0;
      for (size_t i = 0; i < n; ++i)
        QueueAction({input ? TModuleActionType::DescribeInput : TModuleActionType::DescribeOutput,
                     GetWord(d, 5 + 2 * i)});
      FOutstanding += int(n);
      FDescribeActivity = Now();
      // The description is complete only when the last awaited list arrives with no descriptions
      // outstanding.
      if (FListsAwaited > 0 && --FListsAwaited == 0 && FOutstanding == 0) {
        // Nothing (more) to describe: the description is complete.
        FNeedsDescription = false;
        SetDetectState(dsPresent);
      }
      break;
    }
    case oiInputDesc: HandleDescription(d, true); break;
    case oiOutputDesc: HandleDescription(d, false); break;
    case oiValues: HandleValues(d); break;
    default: break;
  }
}

int64_t TModule::AliveTimeoutMs() const {
  float timeout = Record() ? Get(*Record(), R::AliveTimeout) : 0.0f;
  // A non-positive, NaN or infinite timeout, or one above a day, gives 5 s; 2.5 gives 2500 ms.
  if (!(timeout > 0) || !std::isfinite(timeout) || timeout > 86400.0f) timeout = 5;
  return int64_t(std::llround(double(timeout) * 1000.0));
}

void TModule::HandleDescription(const std::vector<uint8_t>& d, bool input) {
  FDescribeActivity = Now();
  // Counted before parsing, so a short or malformed description still counts as answered.
  if (FOutstanding > 0 && --FOutstanding == 0 && FListsAwaited == 0) FNeedsDescription = false;
  if (FOutstanding == 0) SetDetectState(dsPresent);
  if (d.size() < 8) return;
  // The id sits at offsets 5..6 and byte 7 is skipped; two length-prefixed strings follow, the
  // name and then the type descriptor.
  uint16_t id = GetWord(d, 5);
  size_t pos = 8;  // after the identifier and the skipped byte
  auto readStr = [&]() {
    if (pos >= d.size()) return std::string();
    size_t n = d[pos++];
    size_t avail = d.size() - pos;
    // A length running past the data is cut to what is there; a non-zero length with nothing left
    // raises PropDesc.
    if (n > 0 && avail == 0) Raise(TModError::PropDesc, "OIHandlePropDesc");
    n = std::min(n, avail);
    std::string s(d.begin() + long(pos), d.begin() + long(pos + n));
    pos += n;
    return s;
  };
  std::string name = readStr();
  std::string desc = readStr();
  // An entry with an empty name creates no property.
  if (name.empty()) return;
  TModuleProp& p = PropForID(id);
  p.SetPropID(id);
  p.SetPropDesc(name);
  p.SetTypeDesc(desc);
  // Flags are ORed, so an id described both as input and as output becomes both writable and
  // readable.
  p.SetFlags(p.Flags() | (input ? pfWritable : pfReadable));
  QueueAction({TModuleActionType::ReadProp, id});
}

void TModule::HandleValues(const std::vector<uint8_t>& d) {
  TVXObj* rec = Record();
  if (!rec) return;
  // The record stays locked for the whole reply and is unlocked on every path, including an
  // exception.
  rec->UpdateLock();
  try {
    size_t pos = 5;
    // Each entry is an id followed by ValSize bytes, starting at offset 5; id 0 ends the list. An
    // unknown id, a property without buffers or a truncated value stops parsing, because the
    // offset of anything after it is unknown.
    while (pos + 2 <= d.size()) {
      uint16_t id = GetWord(d, pos);
      pos += 2;
      if (id == 0) break;
      TModuleProp* p = nullptr;
      // An identifier without a property has a value of unknown size: nothing after it can be read.
      if (!GetPropByID(id, p) || !p->HasBuffers()) break;
      if (pos + size_t(p->ValSize()) > d.size()) break;
      p->ApplyDeviceBytes(d.data() + pos);
      pos += size_t(p->ValSize());
      // A received value ends both the read and the write of that property.
      p->SetStateBits(psReadInFlight | psWriteInFlight, false);
    }
  } catch (...) {
    rec->UpdateUnlock();
    throw;
  }
  rec->UpdateUnlock();
}

void TModule::SetOnMark(TMarkHandler handler) {
  FOnMark = std::move(handler);
  if (!FOnMark) return;
  // A non-empty handler gets its filter at once when the shared driver has no message open.
  if (TVXDriver* d = FModules.Driver(); d && d->MsgState() == mstNone) d->FilterAdd(Addr(), kMarkCommand);
}

// ================================================================ TModules

TModules::TModules(std::string appDir, TModulesSettings settings,
                   std::function<std::vector<TExternalDevice>()> externalDevices)
    : FAppDir(std::move(appDir)), FSettings(std::move(settings)), FExternalDevices(std::move(externalDevices)) {
  RegisterRecordTypes();
  LoadDatabase();
  for (int i = 0; i < FDevices->Count(); ++i) {
    TVXObj* c = FDevices->Child(i);
    // One module per device record; EnsureDefaultDevices then adds the defaults that are missing.
    if (c->RecID() == VXDRID) FModules.push_back(std::make_unique<TModule>(*this, *c));
  }
  EnsureDefaultDevices();
  FDeviceMode = FSettings.DevMode;
  for (auto& m : FModules)
    if (m->DeviceName().empty()) m->SetDeviceName(m->IDName());
}

TModules::~TModules() {
  // FDestroying makes DoTimer skip. The modules go before the save, and the database keeps their
  // records.
  FDestroying = true;
  FModules.clear();
  try {
    // A failed save is logged, not thrown out of the destructor.
    SaveDatabase();
  } catch (const std::exception& e) {
    LogLine(std::string("ERR: Modules: ") + e.what());
  }
  FDriver.reset();
}

std::string TModules::DatabaseFileName() const { return FindFileNoCase(FAppDir, "VXD.VXD"); }

void TModules::LoadDatabase() {
  namespace fs = std::filesystem;
  FDatabase = std::make_unique<TVXFObj>();
  std::string fn = DatabaseFileName();
  std::error_code ec;
  if (fs::exists(fn, ec)) {
    try {
      FDatabase->LoadFromFile(fn);
    } catch (const std::exception& e) {
      // Keep the damaged file for inspection; never overwrite an earlier one.
      std::string stamp = DateStamp(Services().Now ? Services().Now() : SystemNow());
      std::string aside = fn + ".bad-" + stamp;
      for (int n = 2; fs::exists(aside, ec); ++n) aside = fn + ".bad-" + stamp + "-" + std::to_string(n);
      fs::rename(fn, aside, ec);
      LogLine(std::string("ERR: Modules: device database ") + fn + " cannot be read (" + e.what() + "); " +
              (ec ? "it could not be renamed" : "kept as " + aside) + ", starting with an empty one");
      FDatabase = std::make_unique<TVXFObj>();
    }
  }
  // The database is always named VXD.VXD in the application directory, whatever case the file
  // found had.
  FDatabase->SetFileName((fs::path(FAppDir) / "VXD.VXD").string());
  FDevices = FDatabase->FindOrAddChild(VXDID);
}

void TModules::SaveDatabase() {
  namespace fs = std::filesystem;
  FDatabase->SaveToFile((fs::path(FAppDir) / "VXD.VXD").string());
  FDatabase->SaveToFile((fs::path(FAppDir) / "VXD.ASC").string());
  FDatabase->SetFileName((fs::path(FAppDir) / "VXD.VXD").string());
}

void TModules::Raise(TModError code, const std::string& text) const {
  std::string msg = "Modules Error " + std::to_string(int(code)) + " " + text;
  LogLine("ERR: " + msg);
  throw EVXModException(code, msg);
}

TVXDriver* TModules::Driver() {
  // While recovery reports the driver down, no module gets a driver.
  if (FDriverRecovery.Down(FDriver.get())) return nullptr;
  // The driver is created lazily, only in Vexnet mode and while not suspended. After one failed
  // creation FDriverFailed stops further attempts.
  if (!FDriver && FSuspend == 0 && FDeviceMode == TDeviceMode::dmVexnet && !FDriverFailed) {
    try {
      FDriver = std::make_unique<TVXDriver>("VX_DRV");
    } catch (const EVXOSException&) {
      FDriverFailed = true;
    }
  }
  return FDriver.get();
}

void TModules::UnloadDriver() {
  if (TVXDriver::OpenCount() > 1) Raise(TModError::UnloadDriver, "VX_DRV is opened more than once, can not unload");
  FDriver.reset();
}

bool TModules::FindByAddr(int32_t addr, TDeviceMode mode, TModule*& module) const {
  // First module with both the address and the mode.
  for (auto& m : FModules)
    if (m->Addr() == addr && m->DeviceMode() == mode) {
      module = m.get();
      return true;
    }
  module = nullptr;
  return false;
}

bool TModules::FindModule(int selector, const std::string& text, TModule*& module, const TVXObj* rec) const {
  // Selector -1 matches by record, -2 by device name, and 0 or more by the text of the property
  // with that id. With no exact match, module keeps the first candidate but false is returned; any
  // other negative selector gives no module.
  module = nullptr;
  for (auto& m : FModules) {
    if (selector == -1) {
      if (!module) module = m.get();
      if (m->Record() == rec) return (module = m.get()), true;
    } else if (selector == -2) {
      if (!module) module = m.get();
      if (m->DeviceName() == text) return (module = m.get()), true;
    } else if (selector >= 0) {
      TModuleProp* p;
      if (!m->GetPropByID(uint16_t(selector), p)) continue;
      if (!module) module = m.get();
      if (p->PCValStr() == text) return (module = m.get()), true;
    }
  }
  return false;
}

TModule& TModules::CreateModule(int32_t addr, TVXObj* rec) {
  // A new device record is added to the database when none is given.
  if (!rec) rec = FDevices->Add(VXDRID);
  auto m = std::make_unique<TModule>(*this, *rec);
  m->SetAddr(addr);
  FModules.push_back(std::move(m));
  return *FModules.back();
}

void TModules::ModuleDestroyed(TModule& m) {
  auto it = std::find_if(FModules.begin(), FModules.end(), [&](auto& p) { return p.get() == &m; });
  if (it != FModules.end()) FModules.erase(it);
}

bool TModules::AnyDetecting() const {
  return std::any_of(FModules.begin(), FModules.end(), [](auto& m) { return m->IsDetecting(); });
}

void TModules::EnsureDefaultDevices() {
  auto hasDevice = [&](const std::string& name) {
    for (int i = 0; i < FDevices->Count(); ++i) {
      TVXObj* c = FDevices->Child(i);
      if (c->RecID() == VXDRID && Get(*c, R::DeviceName) == name) return true;
    }
    return false;
  };
  if (!hasDevice(kPassiveDefaultDevice)) {
    // The port comes from the open driver, else from the saved driver settings, else from the
    // default port name.
    std::string port;
    if (FDriver) {
      port = FDriver->PortName();
    } else {
      TVXDriverSettings s;
      LoadDriverSettings(s);
      port = SerialPortName(s.PortAddress);
    }
    if (port.empty()) port = FSettings.DefPortName;
    TVXObj* rec = FDevices->Add(VXDRID);
    Set(*rec, R::DeviceName, std::string(kPassiveDefaultDevice));
    Set(*rec, R::DeviceMode, TDeviceMode::dmPasive);
    Set(*rec, R::DeviceType, TDeviceType::dtDetector);
    Set(*rec, R::DevicePortName, port);
    CreateModule(0, rec);
  }
  if (!FExternalDevices) return;
  for (const TExternalDevice& e : FExternalDevices()) {
    // Each external device is added only once, matched by its full name.
    if (hasDevice(e.DeviceName)) continue;
    TVXObj* rec = FDevices->Add(VXDRID);
    Set(*rec, R::DeviceName, e.DeviceName.substr(0, 80));
    Set(*rec, R::DeviceMode, TDeviceMode::dmExtDev);
    Set(*rec, R::DeviceType, TDeviceType::dtDetector);
    Set(*rec, R::DevicePortName, FSettings.DefPortName);
    Set(*rec, R::ExtDevDrvName, e.FileName);
    CreateModule(0, rec);
  }
}

int TModules::ScanForModules() {
  // The flag is set even without a hook, so the auto-scan in DoTimer runs once.
  FScannedOnce = true;
  return ScanHook ? ScanHook(*this) : 0;
}

// A stop of the driver anywhere in the work (the shared handle, a module's request, a
// detection) is one event: the shared handle waits for the driver to come back.
void TModules::DoTimer() try {
  // While the driver is down the existing handle is used for the reconnect attempt; otherwise
  // Driver() may create one.
  TVXDriver* drv = FDriverRecovery.Down(FDriver.get()) ? FDriver.get() : Driver();
  if (!drv) return;
  if (FScanning) {
    LogLine("vxmaglob.vxMDoTimer skipped due to ScanningForModules");
    return;
  }
  if (FInTimer) {
    LogLine("Modulu.Modules.DoTimer tried to call recursively");
    return;
  }
  if (FDestroying) {
    LogLine("vxmaglob.vxMDoTimer skipped due to destroying");
    return;
  }
  TFlagGuard guard(FInTimer);
  if (FDriverRecovery.Down(drv)) {
    if (!FDriverRecovery.TryReconnect(*drv)) return;
    // After a reconnect the devices are scanned again, as at the start.
    FScannedOnce = false;  // back: the devices are detected again, as at the start
  }
  // The auto-scan uses up this tick; messages wait for the next one.
  if (!FScannedOnce && FSettings.ShouldAutoScanForModules) {
    ScanForModules();
    LogLine("vxmaglob.vxMDoTimer skipped due to scanning modules");
    return;
  }
  while (drv->MessageAvailable()) {
    drv->MessageOpen();
    try {
      // Filters get each message first; only messages no filter took go to the Vexnet module at
      // the source address. MessageClose follows every MessageOpen, including on an exception.
      if (!drv->DispatchToFilters()) {
        TModule* m = nullptr;
        if (FindByAddr(drv->CurrentMsgInfo().SrcAddr, TDeviceMode::dmVexnet, m)) m->HandleMessage(*drv);
      }
    } catch (...) {
      drv->MessageClose();
      throw;
    }
    drv->MessageClose();
  }
  for (size_t i = 0; i < FModules.size(); ++i) FModules[i]->ProcessActions();
} catch (const EVXOSException& e) {
  // Only a driver stop on a driver not already down is recorded, and the timer then returns
  // normally; every other OS error goes on to the caller.
  if (!FDriver || !TVXDriverRecovery::IsStop(e) || FDriverRecovery.Down(FDriver.get())) throw;
  FDriverRecovery.Stopped(*FDriver, e);
}

}  // namespace elx
