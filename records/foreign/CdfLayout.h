#pragma once
// Where the data of each variable lie in a netCDF classic file (CDF-1, or CDF-2 with 64-bit
// offsets), read from the file's header without trusting any count, length or offset. The
// netCDF library reads a truncated classic file without complaint (the missing values come back
// as zeros), so the AIA reader checks the layout against the file size first.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "records/foreign/ForeignErrors.h"

namespace elx {

struct TCdfVariable {
  std::string Name;
  uint64_t Begin = 0;  // offset of its first byte
  uint64_t End = 0;    // offset after its last byte (all records)
};

struct TCdfLayout {
  int Version = 1;           // 1: 32-bit offsets, 2: 64-bit offsets
  uint64_t HeaderSize = 0;   // bytes of the header
  uint64_t RecordCount = 0;
  std::vector<TCdfVariable> Variables;
};

// The header is read from `head`, the first bytes of a file of `fileSize` bytes (the whole file,
// or at least its header). Throws EForeignFormat with one line when the bytes are no classic
// netCDF header, the header lies beyond `head`, or a variable's data reach past the file's end.
TCdfLayout ReadCdfLayout(std::span<const uint8_t> head, uint64_t fileSize);

}  // namespace elx
