#pragma once
// The dynamic address server: hands network addresses to devices that have none. Such a device
// identifies itself by a 32-bit serial number in network-control messages (command 127):
//
//   0xC0 serial            device -> server   asks for an address (sent from source 0)
//   0xC1 serial address    either             sets / reports the address
//   0xC2                   server -> all      asks every device for serial and identification
//   0xC3 serial text...    device -> server   identification, from the device's address
//
// (serial numbers 32-bit little-endian). The server listens on the shared driver handle through
// a filter on command 127 from any source, never taking the messages away from the other
// filters, keeps one state byte for each address 1 to 100 and logs what it sees.
//
// Sending the set-address message: the server answers an address request at once with
// [0xC1, serial, address] on command 127, flags 0x20, to the broadcast address 0 (the device
// has no address yet and matches the message by its serial number), through QuerySend. It goes
// out on the shared handle when that has no message open; inside the receive loop (where
// requests arrive, with the request still open on the shared handle) it goes out on a
// short-lived clone of the shared handle, so the answer is not delayed to the next tick, where
// the device could already have asked again and been given a second address.
//
// The periodic messages of ServerTick keep command 193 as the devices expect them: once
// started, from the sixth tick on, a broadcast [0x00] (flags 0x20); and every tick, to each
// address whose state is 4 or more, [0x10, 0, 0, 0, 0] (flags 0x22).
//
// ServerTick is meant for the application's timer service (every kDynAddrTickMs); the owner of
// the server registers it there and removes it before destroying the server. Driver failures
// while sending propagate to the caller. Everything runs on the user-interface thread.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "net/VXDriver.h"
#include "platform/vxdrv/VXMsgInfo.h"

namespace elx {

inline constexpr int kVXCmdNetControl = 127;
inline constexpr int kVXCmdDynAddrPoll = 193;
inline constexpr int64_t kDynAddrTickMs = 4000;

enum : uint8_t {
  kNetAddressRequest = 0xC0,
  kNetSetAddress = 0xC1,
  kNetWhoIsThere = 0xC2,
  kNetIdentification = 0xC3,
};

// States of an address slot.
enum : uint8_t {
  kSlotFree = 0,
  kSlotIdentified = 6,  // the device at the address sent its identification
  kSlotAssigned = 7,    // just handed to a requesting serial number
};

class TVXDynAddrServer {
 public:
  static constexpr int kMaxAddr = 100;
  static constexpr int kFirstAssigned = 10;  // addresses below are never handed out

  // sharedDriver gives the shared driver handle, or null while there is none (it is asked
  // again on every tick and send).
  explicit TVXDynAddrServer(std::function<TVXDriver*()> sharedDriver);
  // Destroys the filter, which unregisters it from its driver.
  ~TVXDynAddrServer();
  TVXDynAddrServer(const TVXDynAddrServer&) = delete;
  TVXDynAddrServer& operator=(const TVXDynAddrServer&) = delete;

  // Registers the filter (when not yet), asks all devices for their serial numbers and
  // identifications ([0xC2] to address 0, command 127, flags 0x20), and starts the periodic
  // broadcast after a countdown of five ticks.
  void StartServer();
  // The periodic step: registers the filter when it is not registered with a driver (so the
  // server listens before it is started), then sends the periodic messages.
  void ServerTick();
  // The filter's handler: logs the header and, by the first data byte, the request, the
  // address set or the identification. Never marks the message as handled.
  void HandleNetControl(TVXDriver& driver, const TVXMsgInfo& info, bool& handled);
  // Gives the first free address from 10 to 100 to the serial number and sends it; when none is
  // free, nothing happens.
  void AssignAddress(uint32_t serial, int source);
  // Builds, logs ("Set address  10 for 00C0FFEE") and sends [0xC1, serial, address]; returns the
  // six bytes.
  std::vector<uint8_t> ComposeSetAddress(uint32_t serial, int address);

  // State of the slot of an address 1..100 (0 for any other address).
  uint8_t Slot(int addr) const;
  bool Started() const { return FStarted; }
  int Countdown() const { return FCountdown; }
  const TVXDrvFilter& Filter() const { return FFilter; }

 private:
  void RegisterFilter();
  // QuerySend on the shared handle, or on a clone of it while it has a message open; nothing
  // when there is no shared handle.
  void Send(int32_t dest, int32_t command, int32_t flags, std::span<const uint8_t> data);

  std::function<TVXDriver*()> FSharedDriver;
  std::array<uint8_t, kMaxAddr + 1> FSlots{};  // index = address; 0 unused
  bool FStarted = false;
  int FCountdown = 4;
  bool FInTick = false;
  TVXDrvFilter FFilter;
};

}  // namespace elx
