#pragma once
// Ini files: "[Section]" headers and "Key=Value" lines.
//
// The file is read whole when the object is made and written back by UpdateFile(). Every line
// that is not changed through the API is written back byte for byte (comments, blank lines,
// lines without '=', the order of sections and keys, the line-break style of the file).
// Section and key names compare case-insensitively (ASCII letters only); keys and values are
// byte strings kept as they are (Windows-1252 text stays Windows-1252). A value is the text after
// the first '=' of its line, untrimmed; a key is the text before it, with surrounding blanks
// ignored. A section name passed to the API may be written in square brackets: "[Timers]" and
// "Timers" are the same section. The keys before the first section header form the section "".
//
// If a section name occurs more than once in the file, the occurrences together form the
// section; a key found more than once reads as its first occurrence.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elx {

class TIniFile {
 public:
  // Reads the file; a file that does not exist gives an empty ini file. Throws
  // std::runtime_error when an existing file cannot be read.
  explicit TIniFile(std::string path);

  const std::string& FileName() const { return FFileName; }
  // True when the content was changed since it was read or last written.
  bool Modified() const { return FModified; }

  // The value as stored (untrimmed), or nothing when the key is absent.
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // Replaces the value of an existing key where it stands, or appends the key to its section
  // (after the section's last key), creating the section at the end of the file if needed.
  // Throws std::invalid_argument for names or values that cannot be written as one ini line
  // (line breaks anywhere; '=' or surrounding blanks in the key; ']' in the section name; an
  // empty key; a key starting with ';', '#' or '[').
  void WriteString(std::string_view section, std::string_view key, std::string_view value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  // The keys of the section in file order, each once (spelled as at its first occurrence).
  std::vector<std::string> ReadSection(std::string_view section) const;
  // The names of all sections in file order, each once; "" (keys before the first header) only
  // when it has keys.
  std::vector<std::string> ReadSections() const;
  // Removes the section with its header, keys, comments and blank lines.
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  // Writes the file if it was modified: the text goes to a temporary file beside it, which then
  // replaces the file (a reader sees the old or the new file, never a partly written one).
  // Throws std::runtime_error naming the file when that fails; the content stays modified.
  void UpdateFile();
  // The file text as UpdateFile() would write it.
  std::string Text() const;

 private:
  struct TLine {
    bool IsEntry = false;
    std::string Text;   // entry: the line up to and including its first '='; else the whole line
    std::string Key;    // entry: the key, blanks around it removed
    std::string Value;  // entry: the text after the first '='
  };
  struct TSection {
    std::string Name;
    bool HasHeader = true;  // false only for the lines before the first header
    std::string Header;     // the header line as written to the file
    std::vector<TLine> Lines;
  };

  void Parse(std::string_view text);
  const TLine* FindEntry(std::string_view section, std::string_view key) const;
  TLine* FindEntry(std::string_view section, std::string_view key);

  std::string FFileName;
  std::string FEol = "\n";
  bool FBom = false;
  bool FModified = false;
  std::vector<TSection> FSections;  // FSections[0] is the header-less part before the first header
};

}  // namespace elx
