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
  // The name the file is known by when it is read from a copy (standard input): the sample is
  // named after it. Empty: the file's own name.
  std::string SourceName;
};

class TVXADObj;

// Imports `fileName` into `target` (emptied first) by the definition whose ExtName is the
// file's upper-cased extension: fkDOSDovra reads the Dovra header and its ".G" and ".B" line
// files into data lines of the sample instead; the ".VXF" definition copies the first data line
// of a record file. Without a definition, ".CSV" and ".TSV" are read as delimited text and
// ".CDF" as an AIA file, their sample name (and the injection time) going into the sample.
// False when no format takes the extension. A damaged file fails with one line (EForeignFormat).
//
// A text file (".TXT" and any other extension of a text definition, and ".ASC" that is no
// record file) in the form the definition reads, number lines before the first empty line, is
// read so; any other text (a header, metadata lines) is read as delimited text. A ".VXD" or
// ".ASC" file that is a record file is no foreign file: false.
bool ImportFile(const std::string& fileName, TVXAObj& sample, TVXStream& target, const TImportOptions& options = {});

// ImportFile into a new data line of the sample, which is named (the detector or channel the
// file names, else its signal column's header, with the detector unit, else "Signal"), the
// sample taking the name, description and acquisition date the file gives (the sample name
// from the file name when it gives none). Texts in UTF-8 are converted to the record text;
// characters it cannot hold are replaced and the operator is told so, as of rows skipped.
// Fails with EForeignFormat when the file gives no point; false as ImportFile.
bool ImportFileToLine(const std::string& fileName, TVXAObj& sample, TVXADObj& line, const TImportOptions& options = {});

// The file holds a record file (binary or text form) by its first bytes: a record tag and its
// size, or "TAG begin". A file that cannot be read counts as one (it is then opened as one and
// the failure told as for any record file).
bool IsRecordFile(const std::string& fileName);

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
