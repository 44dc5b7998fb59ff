#pragma once
// One property of a simulated device: what the device tells about it in the object interface
// (identifier, name, type descriptor, input and/or output object) and its current value.
//
// Values are kept in device units ("raw": the number that travels in the binary value) and
// converted to user units by the descriptor's scale suffix: "/.N" divides by 10^N, "/*N" by N.
// A command ("e") has no value; a program memory ("prgbytes...") has a block of bytes written
// by transfer messages instead of a value.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace elx::sim {

enum class TSimValueKind { Command, Word, Int16, Int32, Single, Program, Unknown };

struct TSimTypeInfo {
  TSimValueKind Kind = TSimValueKind::Unknown;
  std::size_t Size = 0;  // bytes of the binary value (0: command, program memory, unknown)
  double Scale = 0;      // user value = raw / Scale (0: no scaling)
  int Decimals = 0;      // decimals of the user text
};
// Reads a type descriptor the way the workstation does ("u2", "s2", "s4", "f4" at the start,
// "e" exactly, a "/.N" or "/*N" scale suffix); descriptors starting "prgbytes" are program
// memories; anything else is of unknown kind.
TSimTypeInfo ParseTypeDescriptor(std::string_view descriptor);

// Shortest text that reads back to the same single-precision value ("0.001", "1.5").
std::string ShortFloatText(float value);
// A number written with the given count of decimals (no locale, '.' separator).
std::string FixedText(double value, int decimals);
// Parses a decimal number written with '.' (a ',' is accepted as well); nothing when the text is
// not exactly one number.
std::optional<double> ParseNumber(std::string_view text);

class TSimProperty {
 public:
  TSimProperty(uint16_t id, std::string name, std::string type, bool input, bool output);

  uint16_t Id() const { return FId; }
  const std::string& Name() const { return FName; }
  const std::string& Type() const { return FType; }
  bool Input() const { return FInput; }
  bool Output() const { return FOutput; }
  const TSimTypeInfo& Info() const { return FInfo; }
  TSimValueKind Kind() const { return FInfo.Kind; }
  // Bytes of the binary value in a write or a values reply.
  std::size_t Size() const { return FInfo.Size; }
  bool IsCommand() const { return FInfo.Kind == TSimValueKind::Command; }
  bool IsProgram() const { return FInfo.Kind == TSimValueKind::Program; }

  void SetId(uint16_t id) { FId = id; }
  // False for a faulty object: the device lists it but never answers a request to describe it.
  bool Described() const { return FDescribed; }
  void SetDescribed(bool on) { FDescribed = on; }
  void SetInput(bool on) { FInput = on; }
  void SetOutput(bool on) { FOutput = on; }
  // A new descriptor; the user value is kept as far as the new type can hold it.
  void SetType(std::string type);

  // The value in device units; SetRaw rounds half to even and clamps to the type's range
  // (single precision for "f4"). No effect on commands, memories and unknown kinds.
  double Raw() const { return FRaw; }
  void SetRaw(double raw);
  // The value in user units.
  double User() const;
  void SetUser(double user);
  // The user value as text with the descriptor's decimals; a program memory as hexadecimal
  // bytes of its written part; empty for commands and unknown kinds.
  std::string UserText() const;

  // The binary value (little-endian, Size() bytes) and setting it from such bytes.
  std::vector<uint8_t> Bytes() const;
  void SetBytes(std::span<const uint8_t> bytes);

  // Program memory (only for program kinds): its capacity is set by the device.
  void SetMemorySize(std::size_t size);
  const std::vector<uint8_t>& Memory() const { return FMemory; }
  // Bytes from 0 to the end of the highest write so far.
  std::size_t MemoryUsed() const { return FMemoryUsed; }
  // Stores bytes at offset; false (and nothing stored) when they do not fit.
  bool WriteMemory(std::size_t offset, std::span<const uint8_t> bytes);
  void ClearMemory();

  // Writes received from the workstation (or the control channel), counted for inspection.
  uint64_t Writes() const { return FWrites; }
  std::optional<int64_t> LastWrite() const { return FLastWrite; }
  void CountWrite(int64_t now) {
    ++FWrites;
    FLastWrite = now;
  }
  // Read requests naming the property, counted for inspection.
  uint64_t Reads() const { return FReads; }
  std::optional<int64_t> LastRead() const { return FLastRead; }
  void CountRead(int64_t now) {
    ++FReads;
    FLastRead = now;
  }

 private:
  uint16_t FId;
  std::string FName;
  std::string FType;
  bool FInput, FOutput;
  TSimTypeInfo FInfo;
  double FRaw = 0;
  std::vector<uint8_t> FMemory;
  std::size_t FMemoryUsed = 0;
  uint64_t FWrites = 0;
  std::optional<int64_t> FLastWrite;
  uint64_t FReads = 0;
  std::optional<int64_t> FLastRead;
  bool FDescribed = true;
};

}  // namespace elx::sim
