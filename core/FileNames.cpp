/*
 * Helpers for file names: the extension is looked for only after the last '/', and a file is found
 * by its exact name first, then by a case-insensitive scan of its directory.
 */
#include "core/FileNames.h"

#include <filesystem>

#include "core/NumText.h"

namespace elx {

namespace fs = std::filesystem;

// A dot before the last slash belongs to a directory: "a.d/run" has no extension, and "a.d/run.b"
// has one at the last dot.
static size_t ExtStart(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
  return dot;
}

std::string UpperFileExt(const std::string& name) {
  const size_t dot = ExtStart(name);
  return dot == std::string::npos ? std::string() : UpperCase(name.substr(dot));
}

std::string ChangeFileExt(const std::string& name, const std::string& ext) {
  const size_t dot = ExtStart(name);
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

std::string FindFileNoCase(const std::string& dir, const std::string& name) {
  const fs::path exact = dir.empty() ? fs::path(name) : fs::path(dir) / name;
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact.string();
  const std::string wanted = UpperCase(name);
  // A directory error ends the scan with no error raised. The first match in directory order wins,
  // returned as a bare file name when dir is empty.
  for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end; it.increment(ec))
    if (UpperCase(it->path().filename().string()) == wanted) return (dir.empty() ? fs::path(it->path().filename()) : it->path()).string();
  return exact.string();
}

}  // namespace elx
