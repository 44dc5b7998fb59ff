#pragma once
// The application menu file: extra items of the "&Application" menu, one per line written
// command=caption, each running its command through the script host.
#include <string>
#include <string_view>
#include <vector>

namespace elx {

inline constexpr std::string_view kAppMenuFileName = "Menu_Application.ini";

struct TAppMenuItem {
  std::string Command;  // the text before the first "="
  std::string Caption;  // the text after it
  bool operator==(const TAppMenuItem&) const = default;
};

// The items of the lines of `text`, in order. A line without "=" is all command and no caption.
std::vector<TAppMenuItem> ParseAppMenu(std::string_view text);
// The items of the file (looked up relative to the current directory); none when it is missing
// or unreadable.
std::vector<TAppMenuItem> ReadAppMenuFile(const std::string& fileName = std::string(kAppMenuFileName));

}  // namespace elx
