/*
 * Reads the application menu file into command and caption pairs: ReadAppMenuFile loads the whole
 * file as bytes and hands the text to ParseAppMenu, which splits it into lines and each line into
 * an item.
 */
#include "app/AppMenuFile.h"

#include <fstream>
#include <sstream>

namespace elx {

std::vector<TAppMenuItem> ParseAppMenu(std::string_view text) {
  std::vector<TAppMenuItem> items;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // A "\r" before the "\n" is dropped, so files with CRLF line ends parse like LF ones; blank
    // lines give no item.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    // Only the first "=" splits, so "run=a=b" gives command "run" and caption "a=b".
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      items.push_back({std::string(line), std::string()});
    else
      items.push_back({std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))});
  }
  return items;
}

std::vector<TAppMenuItem> ReadAppMenuFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return {};
  return ParseAppMenu(text.str());
}

}  // namespace elx
