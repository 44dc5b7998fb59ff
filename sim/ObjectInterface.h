#pragma once
// The object-interface protocol as a device sees it: reading the workstation's request words
// and writing the device's replies.
//
// Request (command 16): byte 0 names the command the reply goes out on, bytes 1 and 2 are
// unused, then 16-bit little-endian words:
//   0                      end of the request
//   12 id [0] / 14 id [0]  describe input / output object id   -> reply type 13 / 15
//   16 first count         list input objects                  -> reply type 17
//   18 first count         list output objects                 -> reply type 19
//   20 id ... 0            read the values of the ids          -> reply type 21
//   id value               write: the property's binary value (no value for a command;
//                          a program memory takes length|0x8000, offset and length bytes)
// Reply: three header bytes (the device's address, 0, 0), the reply type, a 0, the payload:
//   lists: the identifiers; descriptions: id, a flags byte (1 input, 2 output), the name and
//   the type descriptor each as a length byte and characters; values: id and binary value
//   pairs ended by the word 0.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace elx::sim {

enum : uint16_t {
  kOIEnd = 0,
  kOIDescribeInput = 12,
  kOIInputDescription = 13,
  kOIDescribeOutput = 14,
  kOIOutputDescription = 15,
  kOIListInputs = 16,
  kOIInputList = 17,
  kOIListOutputs = 18,
  kOIOutputList = 19,
  kOIRead = 20,
  kOIValues = 21,
};

// Commands on the network.
enum : int {
  kCmdObjectRequest = 16,
  kCmdObjectReply = 17,
  kCmdMark = 78,
  kCmdData = 79,
  kCmdNetControl = 127,
  kCmdIdentify = 0xF0,
};
// First data byte of a network-control message (command 127).
enum : uint8_t {
  kNetAddressRequest = 0xC0,
  kNetSetAddress = 0xC1,
  kNetWhoIsThere = 0xC2,
  kNetIdentification = 0xC3,
};

struct TOIItem {
  enum TKind { ListInputs, ListOutputs, DescribeInput, DescribeOutput, Read, Write, ProgramWrite };
  TKind Kind;
  uint16_t Id = 0;               // Describe*, Write, ProgramWrite
  uint16_t First = 0, Count = 0;  // List*
  uint16_t Offset = 0;           // ProgramWrite
  std::vector<uint16_t> Ids;     // Read
  std::vector<uint8_t> Bytes;    // Write (the binary value), ProgramWrite (the bytes)
};

struct TOIRequest {
  int ReplyCommand = 0;
  std::vector<TOIItem> Items;
  std::string Problem;  // not empty: the request is malformed (what is wrong)
};

// How a write names its value: a program memory, or a value of Size bytes (0 for a command).
struct TOIWriteShape {
  bool Program = false;
  std::size_t Size = 0;
};
// A write to an identifier the lookup does not know makes the request malformed (the length
// of its value is unknown).
using TOIShapeLookup = std::function<std::optional<TOIWriteShape>(uint16_t id)>;

TOIRequest ParseOIRequest(std::span<const uint8_t> data, const TOIShapeLookup& shape);

// Reply builders; addr goes into the first header byte.
std::vector<uint8_t> OIReplyHeader(int addr, uint8_t type);
void PutWord(std::vector<uint8_t>& out, uint16_t w);
void PutText(std::vector<uint8_t>& out, const std::string& text);  // length byte + up to 255 chars

}  // namespace elx::sim
