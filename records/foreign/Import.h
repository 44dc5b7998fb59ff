#pragma once
// Reading a foreign data file into a data line of a sample (a chromatogram's VXA).
#include <cstdint>
#include <span>
#include <string>

#include "core/VXStream.h"
#include "records/Chromatogram.h"
#include "records/foreign/DelimitedText.h"
#include "records/foreign/ForeignErrors.h"

namespace elx {

class TVXEDefinitions;

struct TImportOptions {
  // The definitions to look the extension up in; null: the process-wide ones.
  TVXEDefinitions* Definitions = nullptr;
  // Column choices for delimited text (".CSV", ".TSV", or any file when forced).
  TDelimitedImportParams Delimited;
  // Read the file as delimited text whatever its extension.
  bool ForceDelimited = false;
};

// Imports `fileName` into `target` (emptied first) by the definition whose ExtName is the
// file's upper-cased extension: fkDOSDovra reads the Dovra header and its ".G" and ".B" line
// files into data lines of the sample instead; the ".VXF" definition copies the first data line
// of a record file. Without a definition, ".CSV" and ".TSV" are read as delimited text and
// ".CDF" as an AIA file, their sample name (and the injection time) going into the sample.
// False when no format takes the extension. A damaged file fails with one line (EForeignFormat).
bool ImportFile(const std::string& fileName, TVXAObj& sample, TVXStream& target, const TImportOptions& options = {});

// The first record of a Dovra header file ".HEA".
struct TDovraHeader {
  static constexpr size_t kSize = 113;
  std::string SampleName;  // at most 36 characters
  std::string SampleDesc;  // at most 36
  std::string UserName;    // at most 8
  std::string DateText;    // at most 8: day, month, year
  std::string PrgName;     // at most 11
};
// Fails with EForeignFormat "Read beyond end of file: " + `fileName` when fewer than 113 bytes
// are given.
TDovraHeader ParseDovraHeader(std::span<const uint8_t> bytes, const std::string& fileName);
// The date of a Dovra header as a packed DOS date-time: day, month and year parted by "-", "."
// or "/"; a year below 100 is 1970..2069. 0 for anything else, and for dates a DOS date cannot
// hold.
uint32_t DovraDateToDos(const std::string& text);
// Reads the header into the sample and the ".G" and ".B" line files beside it (found in any
// case) into the data lines "G" (green) and "B" (blue).
void DovraToVXA(const std::string& heaFileName, TVXAObj& sample, TVXEDefinitions& definitions);

}  // namespace elx
