#pragma once
// Record texts hold Windows-1252 bytes; the windows show and take Unicode.
#include <QString>
#include <string>

namespace elx {

QString FromRecordText(const std::string& bytes);
// Characters the code page cannot hold become "?".
std::string ToRecordText(const QString& text);

}  // namespace elx
