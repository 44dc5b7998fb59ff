#pragma once
// Record texts hold Windows-1252 bytes; the console reads and writes UTF-8.
#include <string>

namespace elx {

std::string RecordTextToConsole(const std::string& bytes);
// Characters the code page cannot hold become "?".
std::string ConsoleTextToRecord(const std::string& utf8);

}  // namespace elx
