#pragma once
// Frozen reference outputs under tests/data. A test renders its result as text and compares it
// with the expected file line by line, exactly. With ELX_UPDATE_REFERENCE=1 in the environment
// the test writes the expected file instead, so that a deliberate change of results is
// regenerated in one run and reviewed as a diff.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace elx::test {

// tests/data: ELX_REFERENCE_DATA from the environment, else the folder the build names.
inline std::filesystem::path ReferenceDir() {
  if (const char* env = std::getenv("ELX_REFERENCE_DATA"); env && *env) return env;
#ifdef ELX_REFERENCE_DATA
  return ELX_REFERENCE_DATA;
#else
  return "tests/data";
#endif
}

inline bool UpdatingReference() {
  const char* env = std::getenv("ELX_UPDATE_REFERENCE");
  return env && std::string(env) == "1";
}

inline std::string ReadTextFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// printf into a std::string; the reference files use "%.9g" for singles and "%.17g" for
// doubles, which read back to the same value.
inline std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* fmt, ...) {
  va_list a, b;
  va_start(a, fmt);
  va_copy(b, a);
  const int n = std::vsnprintf(nullptr, 0, fmt, a);
  va_end(a);
  std::string s(size_t(n > 0 ? n : 0), '\0');
  std::vsnprintf(s.data(), s.size() + 1, fmt, b);
  va_end(b);
  return s;
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Compares `actual` with the reference file `relPath` (relative to tests/data), or writes it
// in update mode. A failure names the case, the file and the first line that differs.
inline ::testing::AssertionResult MatchesReference(const std::string& caseName, const std::string& relPath,
                                                   const std::string& actual) {
  const std::filesystem::path path = ReferenceDir() / relPath;
  if (UpdatingReference()) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream f(path, std::ios::binary);
    f << actual;
    if (!f) return ::testing::AssertionFailure() << "case " << caseName << ": cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  if (!std::filesystem::exists(path))
    return ::testing::AssertionFailure() << "case " << caseName << ": no reference file " << path
                                         << " (ELX_UPDATE_REFERENCE=1 writes it)";
  const std::string expected = ReadTextFile(path);
  if (expected == actual) return ::testing::AssertionSuccess();
  const std::vector<std::string> e = SplitLines(expected), a = SplitLines(actual);
  size_t i = 0;
  while (i < e.size() && i < a.size() && e[i] == a[i]) ++i;
  if (i == e.size() && i == a.size())
    return ::testing::AssertionFailure() << "case " << caseName << ", " << relPath << ": the lines agree, the line ends differ";
  auto at = [](const std::vector<std::string>& v, size_t k) { return k < v.size() ? v[k] : std::string("<end>"); };
  return ::testing::AssertionFailure() << "case " << caseName << ", " << relPath << ": first difference at line "
                                       << i + 1 << " (" << e.size() << " lines expected, " << a.size() << " produced)\n"
                                       << "  expected: " << at(e, i) << "\n"
                                       << "  actual:   " << at(a, i) << "\n"
                                       << "(a deliberate change: rerun with ELX_UPDATE_REFERENCE=1 and review the diff)";
}

}  // namespace elx::test
