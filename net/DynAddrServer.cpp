/*
 * Runs the dynamic address server on the shared driver handle. The filter set up in the
 * constructor hands command-127 messages to HandleNetControl, which logs them, marks identified
 * addresses and answers address requests through AssignAddress and ComposeSetAddress. StartServer
 * and ServerTick send the broadcasts and polls. These all share the slot array, and every send
 * goes through Send, which picks the shared handle or a clone.
 */
#include "net/DynAddrServer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/FlagGuard.h"
#include "core/Services.h"
#include "net/DriverTrace.h"

namespace elx {

namespace {

uint32_t GetLE32(const uint8_t* p) {
  // The bytes 01 02 03 04 give 0x04030201.
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// "  0  00C0FFEE": the source address in three characters, two blanks, the serial number.
std::string SourceAndSerial(int source, uint32_t serial) {
  char text[32];
  std::snprintf(text, sizeof text, "%3d  %08X", source, static_cast<unsigned>(serial));
  return text;
}

std::string Right3(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d", value);
  return text;
}

}  // namespace

TVXDynAddrServer::TVXDynAddrServer(std::function<TVXDriver*()> sharedDriver)
    : FSharedDriver(std::move(sharedDriver)), FFilter(this) {
  FFilter.SetCommand(kVXCmdNetControl);
  FFilter.SetOnMessage([this](TVXDrvFilter&, TVXDriver& driver, const TVXMsgInfo& info, bool& handled) {
    HandleNetControl(driver, info, handled);
  });
}

// FFilter is declared last and so destroyed first, which means it leaves its driver before the
// other members go.
TVXDynAddrServer::~TVXDynAddrServer() = default;

void TVXDynAddrServer::RegisterFilter() {
  // A filter that already has a driver is registered, so it is added only once.
  if (FFilter.Driver()) return;
  if (TVXDriver* driver = FSharedDriver ? FSharedDriver() : nullptr) driver->AddDrvFilter(FFilter);
}

void TVXDynAddrServer::Send(int32_t dest, int32_t command, int32_t flags, std::span<const uint8_t> data) {
  TVXDriver* shared = FSharedDriver ? FSharedDriver() : nullptr;
  if (!shared) return;
  if (shared->MsgState() == mstNone) {
    shared->QuerySend(dest, command, flags, data);
    return;
  }
  // The clone lives only until the end of this statement.
  shared->Clone()->QuerySend(dest, command, flags, data);
}

void TVXDynAddrServer::StartServer() {
  RegisterFilter();
  const uint8_t who[] = {kNetWhoIsThere};
  Send(0, kVXCmdNetControl, kVXFlagNoAck, who);
  FStarted = true;
  // Ticks one to five count 5 down to 0, and the sixth tick sends the first poll.
  FCountdown = 5;
}

void TVXDynAddrServer::ServerTick() {
  // A tick started while one is running returns at once; the guard resets FInTick on every exit.
  if (FInTick) return;
  TFlagGuard guard(FInTick);

  RegisterFilter();
  if (FStarted) {
    if (FCountdown > 0) {
      --FCountdown;
    } else {
      const uint8_t poll[] = {0x00};
      Send(0, kVXCmdDynAddrPoll, kVXFlagNoAck, poll);
    }
  }
  const uint8_t status[] = {0x10, 0, 0, 0, 0};
  for (int addr = 1; addr <= kMaxAddr; ++addr)
    if (FSlots[addr] >= 4) Send(addr, kVXCmdDynAddrPoll, kVXFlagNoAck | kVXFlagProbe, status);
}

void TVXDynAddrServer::HandleNetControl(TVXDriver& driver, const TVXMsgInfo& info, bool& handled) {
  (void)handled;  // the module layer sees these messages too
  LogLine(FormatMsgInfo(info));
  if (info.Length <= 0) return;
  // The length comes from the driver: no message is longer than its buffer.
  const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(info.Length), kVXMaxMessageData);
  std::vector<uint8_t> data(length);
  std::size_t read = 0;
  driver.ReadRaw(data.data(), length, read);
  if (read == 0) return;

  const int source = info.SrcAddr;
  switch (data[0]) {
    case kNetAddressRequest: {
      // This needs one type byte plus four serial bytes; the set-address report needs a sixth
      // byte, and the identification needs at least one text byte.
      if (read < 5) return;
      const uint32_t serial = GetLE32(&data[1]);
      LogLine(SourceAndSerial(source, serial) + " : Requests dynamic address");
      AssignAddress(serial, source);
      break;
    }
    case kNetSetAddress: {
      if (read < 6) return;
      const uint32_t serial = GetLE32(&data[1]);
      LogLine(SourceAndSerial(source, serial) + " : Set dynamic address to " + Right3(data[5]));
      break;
    }
    case kNetIdentification: {
      if (read <= 5) return;
      const uint32_t serial = GetLE32(&data[1]);
      const std::string text(data.begin() + 5, data.begin() + static_cast<long>(read));
      LogLine(SourceAndSerial(source, serial) + " : " + text);
      // Source 0 and addresses beyond 100 leave the slots alone.
      if (source >= 1 && source <= kMaxAddr) FSlots[source] = kSlotIdentified;
      break;
    }
    default:
      break;
  }
}

void TVXDynAddrServer::AssignAddress(uint32_t serial, int source) {
  (void)source;  // the device asks from address 0; the answer goes to all
  // Scans from 10 upward; with no free slot nothing is sent.
  for (int addr = kFirstAssigned; addr <= kMaxAddr; ++addr) {
    if (FSlots[addr] != kSlotFree) continue;
    FSlots[addr] = kSlotAssigned;
    ComposeSetAddress(serial, addr);
    return;
  }
}

std::vector<uint8_t> TVXDynAddrServer::ComposeSetAddress(uint32_t serial, int address) {
  std::vector<uint8_t> frame{kNetSetAddress, uint8_t(serial), uint8_t(serial >> 8), uint8_t(serial >> 16),
                             uint8_t(serial >> 24), uint8_t(address)};
  char text[48];
  std::snprintf(text, sizeof text, "Set address %3d for %08X", address, static_cast<unsigned>(serial));
  LogLine(text);
  Send(0, kVXCmdNetControl, kVXFlagNoAck, frame);
  return frame;
}

uint8_t TVXDynAddrServer::Slot(int addr) const {
  return addr >= 1 && addr <= kMaxAddr ? FSlots[addr] : 0;
}

}  // namespace elx
