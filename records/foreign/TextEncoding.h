#pragma once
// Names and metadata of foreign files into record text (Windows-1252 bytes).
#include <cstddef>
#include <string>
#include <string_view>

namespace elx {

struct TForeignText {
  std::string Text;
  size_t Replaced = 0;  // characters the record text cannot hold, written "?"
};

// UTF-8 text (a byte order mark at its start dropped) converted to Windows-1252. Text that is
// no valid UTF-8 is taken for Windows-1252 already and kept as it is.
TForeignText Utf8ToRecordText(std::string_view text);

// Record text (Windows-1252) as UTF-8, for files read by other programs.
std::string RecordTextToUtf8(std::string_view text);

// A date and time as exports write them, in days since 1899-12-30: "2024-03-15 14:02:11"
// (also with "T" or "/"), "15.03.2024 14:02", "3/15/2024 2:02:11 PM" (month first unless the
// first number cannot be a month), "20240315140211" (the time optional in every form, a zone
// after it ignored). False for anything else and for days that do not exist.
bool ParseDateText(std::string_view text, double& days);

}  // namespace elx
