// The TIfStringList objects of a run.
#include <algorithm>

#include "platform/pascal/PasRtl.h"

namespace elx::pas::impl {

namespace {

// Orders two strings ignoring the case of ASCII letters only, comparing bytes as unsigned; when
// one string is a prefix of the other the shorter sorts first, so "ab" comes before "ABC".
int CompareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// Ids start at 1 and only increase, so an id is never reused after Free and 0 is never handed out.
int64_t TStringLists::Create() {
  int64_t id = FNext++;
  FLists[id] = std::make_unique<std::vector<std::string>>();
  return id;
}

std::vector<std::string>* TStringLists::Find(int64_t id) {
  auto it = FLists.find(id);
  return it == FLists.end() ? nullptr : it->second.get();
}

bool TStringLists::Free(int64_t id) { return FLists.erase(id) > 0; }

std::string ListText(const std::vector<std::string>& list) {
  std::string out;
  for (const auto& s : list) {
    out += s;
    out += "\r\n";
  }
  return out;
}

// Each CR, LF or CRLF ends an item, so "a\r\nb\n\nc" gives "a", "b", "" and "c"; a break at the
// very end adds no empty item.
void SetListText(std::vector<std::string>& list, const std::string& text) {
  list.clear();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      list.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) list.push_back(text.substr(start));
}

// Returns the index of the first case-insensitive match, or -1 when there is none.
int ListIndexOf(const std::vector<std::string>& list, const std::string& s) {
  for (size_t i = 0; i < list.size(); ++i)
    if (CompareNoCase(list[i], s) == 0) return static_cast<int>(i);
  return -1;
}

void SortList(std::vector<std::string>& list) {
  // The stable sort keeps strings that differ only in case in their existing order.
  std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
}

}  // namespace elx::pas::impl
