/*
 * Keeps an ini file as sections of lines that hold their text as read, so single keys can be
 * edited and every other line written back as it was. The constructor reads the file and Parse
 * splits it. Lookups go through FindEntry, which folds ASCII case and searches every section of a
 * name. Writers set FModified, and UpdateFile writes Text() to a new temporary file and renames it
 * over the target.
 */
#include "core/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace elx {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Only ASCII letters fold, so bytes of Windows-1252 letters compare exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// "[Timers]" given to the API names the section "Timers".
std::string_view SectionName(std::string_view section) {
  if (section.size() >= 2 && section.front() == '[' && section.back() == ']')
    section = section.substr(1, section.size() - 2);
  return section;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

[[noreturn]] void Fail(const std::string& what, const std::string& file, int err) {
  throw std::runtime_error(what + " '" + file + "': " + ErrnoText(err));
}

}  // namespace

// The header-less section goes in first, so FSections[0] exists even when the file is missing
// (ENOENT) and the object stays empty.
TIniFile::TIniFile(std::string path) : FFileName(std::move(path)) {
  FSections.push_back(TSection{"", false, "", {}});
  int fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return;
    Fail("Cannot open ini file", FFileName, errno);
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      Fail("Cannot read ini file", FFileName, err);
    }
    if (n == 0) break;
    text.append(buf, size_t(n));
  }
  ::close(fd);
  Parse(text);
}

void TIniFile::Parse(std::string_view text) {
  if (text.starts_with(kBom)) {
    FBom = true;
    text.remove_prefix(kBom.size());
  }
  // The line-break style is taken from the first line alone: a CRLF there makes every line write
  // back with "\r\n".
  size_t firstBreak = text.find('\n');
  if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r')
    FEol = "\r\n";

  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Splitting on '\n' and dropping one trailing '\r' reads both styles, and a final line without
    // a break is still read.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    std::string_view t = TrimBlanks(line);
    // For a header, the name is what lies between '[' and the last ']', with blanks trimmed. The
    // whole line is kept for writing back, so "[ Timers ] ;x" names "Timers".
    if (!t.empty() && t.front() == '[') {
      std::string_view name = t.substr(1);
      size_t close = name.rfind(']');
      if (close != std::string_view::npos) name = name.substr(0, close);
      FSections.push_back(TSection{std::string(TrimBlanks(name)), true, std::string(line), {}});
      continue;
    }
    TLine l;
    size_t eq = line.find('=');
    // An entry needs a non-comment line with '=' and a non-blank key: "  Delay = 5" gives Text "
    // Delay =", Key "Delay" and Value " 5".
    if (!t.empty() && t.front() != ';' && t.front() != '#' && eq != std::string_view::npos &&
        !TrimBlanks(line.substr(0, eq)).empty()) {
      l.IsEntry = true;
      l.Text = std::string(line.substr(0, eq + 1));
      l.Key = std::string(TrimBlanks(line.substr(0, eq)));
      l.Value = std::string(line.substr(eq + 1));
    } else {
      l.Text = std::string(line);
    }
    FSections.back().Lines.push_back(std::move(l));
  }
}

const TIniFile::TLine* TIniFile::FindEntry(std::string_view section, std::string_view key) const {
  section = SectionName(section);
  // Sections sharing a name are searched in file order, so the first occurrence of a key wins.
  for (const TSection& s : FSections) {
    if (!SameText(s.Name, section)) continue;
    for (const TLine& l : s.Lines)
      if (l.IsEntry && SameText(l.Key, key)) return &l;
  }
  return nullptr;
}

TIniFile::TLine* TIniFile::FindEntry(std::string_view section, std::string_view key) {
  // The const search is reused; casting the constness away is sound because this overload runs
  // only on a non-const object.
  return const_cast<TLine*>(std::as_const(*this).FindEntry(section, key));
}

std::optional<std::string> TIniFile::Read(std::string_view section, std::string_view key) const {
  if (const TLine* l = FindEntry(section, key)) return l->Value;
  return std::nullopt;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  if (const TLine* l = FindEntry(section, key)) return l->Value;
  return std::string(defaultValue);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // These checks keep the written line from parsing back as something else; for example, a key
  // holding '=' would split at the wrong place.
  section = SectionName(section);
  if (HasLineBreak(section) || section.find(']') != std::string_view::npos ||
      TrimBlanks(section).size() != section.size())
    throw std::invalid_argument("Invalid ini section name '" + std::string(section) + "'");
  if (key.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos ||
      TrimBlanks(key).size() != key.size() || key.front() == ';' || key.front() == '#' ||
      key.front() == '[')
    throw std::invalid_argument("Invalid ini key name '" + std::string(key) + "'");
  if (HasLineBreak(value))
    throw std::invalid_argument("Invalid value for ini key '" + std::string(key) +
                                "': line breaks cannot be stored");

  if (TLine* l = FindEntry(section, key)) {
    // Only the value changes; the stored Text keeps the key's spelling and the blanks around '='.
    // Writing an equal value leaves FModified alone.
    if (l->Value != value) {
      l->Value = std::string(value);
      FModified = true;
    }
    return;
  }

  TLine entry{true, std::string(key) + "=", std::string(key), std::string(value)};
  FModified = true;
  for (TSection& s : FSections) {
    // Only the first section of that name receives the new "key=value" line; when it has no
    // entries, the line goes to the top of that section.
    if (!SameText(s.Name, section)) continue;
    // After the section's last key; before the comments and blank lines that follow it, which
    // usually belong to the next section.
    auto pos = s.Lines.begin();
    for (auto it = s.Lines.begin(); it != s.Lines.end(); ++it)
      if (it->IsEntry) pos = it + 1;
    s.Lines.insert(pos, std::move(entry));
    return;
  }

  // A new section at the end, separated from what comes before by a blank line.
  TSection* last = nullptr;
  // Finds the last section that writes any line, skipping an empty header-less part; when there is
  // none, the new section starts the file with no blank line.
  for (TSection& s : FSections)
    if (s.HasHeader || !s.Lines.empty()) last = &s;
  if (last) {
    // The last line is rebuilt as it will be written, and a blank line is added only when that
    // line is not already blank.
    const std::string lastLine = last->Lines.empty()       ? last->Header
                                 : last->Lines.back().IsEntry ? last->Lines.back().Text + last->Lines.back().Value
                                                              : last->Lines.back().Text;
    if (!TrimBlanks(lastLine).empty()) last->Lines.push_back(TLine{});
  }
  TSection s{std::string(section), true, "[" + std::string(section) + "]", {}};
  s.Lines.push_back(std::move(entry));
  FSections.push_back(std::move(s));
}

// A header makes a section exist even with no keys, while the header-less part exists only while
// it holds an entry.
bool TIniFile::SectionExists(std::string_view section) const {
  section = SectionName(section);
  for (const TSection& s : FSections) {
    if (!SameText(s.Name, section)) continue;
    if (s.HasHeader) return true;
    for (const TLine& l : s.Lines)
      if (l.IsEntry) return true;
  }
  return false;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindEntry(section, key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  section = SectionName(section);
  std::vector<std::string> keys;
  for (const TSection& s : FSections) {
    if (!SameText(s.Name, section)) continue;
    for (const TLine& l : s.Lines) {
      if (!l.IsEntry) continue;
      bool seen = false;
      for (const std::string& k : keys) seen = seen || SameText(k, l.Key);
      if (!seen) keys.push_back(l.Key);
    }
  }
  return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const TSection& s : FSections) {
    // SectionExists decides, so the header-less part is listed only when it has entries.
    if (!SectionExists(s.Name)) continue;
    bool seen = false;
    for (const std::string& n : names) seen = seen || SameText(n, s.Name);
    if (!seen) names.push_back(s.Name);
  }
  return names;
}

void TIniFile::EraseSection(std::string_view section) {
  section = SectionName(section);
  // i is not advanced after an erase, because the next section has moved into slot i.
  for (size_t i = 0; i < FSections.size();) {
    TSection& s = FSections[i];
    if (!SameText(s.Name, section)) {
      ++i;
    } else if (!s.HasHeader) {
      // The part before the first header keeps its comments, loses its keys.
      if (std::erase_if(s.Lines, [](const TLine& l) { return l.IsEntry; }) > 0) FModified = true;
      ++i;
    } else {
      FSections.erase(FSections.begin() + std::ptrdiff_t(i));
      FModified = true;
    }
  }
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  section = SectionName(section);
  for (TSection& s : FSections) {
    if (!SameText(s.Name, section)) continue;
    auto n = std::erase_if(s.Lines, [&](const TLine& l) { return l.IsEntry && SameText(l.Key, key); });
    if (n > 0) FModified = true;
  }
}

std::string TIniFile::Text() const {
  std::string out;
  if (FBom) out += kBom;
  for (const TSection& s : FSections) {
    // Each header and line ends with FEol; an entry writes its Text, which ends at '=', followed
    // by its Value.
    if (s.HasHeader) out += s.Header + FEol;
    for (const TLine& l : s.Lines) {
      out += l.Text;
      if (l.IsEntry) out += l.Value;
      out += FEol;
    }
  }
  return out;
}

void TIniFile::UpdateFile() {
  if (!FModified) return;
  namespace fs = std::filesystem;

  // Replace the file a symbolic link points to, not the link.
  std::string target = FFileName;
  std::error_code ec;
  // When the path is a symbolic link, the link's target is replaced; if the target cannot be
  // resolved, FFileName is used as it is.
  if (fs::is_symlink(target, ec)) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved.string();
  }

  // The shared counter plus the process id gives each attempt a new name. O_EXCL refuses an
  // existing file, so a name clash is retried up to about a hundred times, while any other error
  // fails at once.
  static std::atomic<unsigned> counter{0};
  const std::string text = Text();
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = target + "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".TMP";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt > 100)) Fail("Cannot write ini file", FFileName, errno);
  }

  auto failWith = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    Fail("Cannot write ini file", FFileName, err);
  };
  struct stat st;
  // The temporary file takes the permission bits of the file it replaces; a new file keeps 0666 as
  // narrowed by the umask.
  if (::stat(target.c_str(), &st) == 0 && ::fchmod(fd, st.st_mode & 07777) != 0) failWith(errno);
  for (size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failWith(errno);
    }
    done += size_t(n);
  }
  // fsync makes the new content durable before the rename makes it visible.
  if (::fsync(fd) != 0) failWith(errno);
  // A failed close is handled apart from failWith, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    Fail("Cannot write ini file", FFileName, err);
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    Fail("Cannot write ini file", FFileName, err);
  }
  // Reached only when every step succeeded; each failure throws first, leaving FModified set.
  FModified = false;
}

}  // namespace elx
