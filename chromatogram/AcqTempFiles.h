#pragma once
// The files an acquisition writes its data lines into while it runs, so that acquired points
// are on disk at once: "$$$" + channel name + ".$$$" + line number in the data folder. They
// belong to the document; when it goes (after its own save), the lines let go of them and the
// files are deleted.
#include <string>
#include <vector>

namespace elx {

class TAcqData;
class TVXADObj;
class TVXStream;

class TAcqTempFiles {
 public:
  // Gives every data line of the document its file, created anew, with the line's points so
  // far. EAcqAlreadyOpened ("Acquisition window already opened for " + channel) when a file
  // cannot be had, for example because another acquisition of that channel holds it; then no
  // line is changed.
  TAcqTempFiles(TAcqData& doc, const std::string& dataDir, const std::string& channelName);
  ~TAcqTempFiles();
  TAcqTempFiles(const TAcqTempFiles&) = delete;
  TAcqTempFiles& operator=(const TAcqTempFiles&) = delete;

  // Gives the document its files in the data folder of the options (made when missing).
  static void Open(TAcqData& doc, const std::string& channelName);
  static std::string FileName(const std::string& dataDir, const std::string& channelName, int line);
  const std::vector<std::string>& Files() const { return FFiles; }
  // Every point written so far in its file and the files on the disk, so that they hold the
  // whole run should the program end before the document is saved. Throws (naming the file)
  // when a file cannot be written.
  void Flush();

 private:
  struct TEntry {
    TVXADObj* Line;
    TVXStream* Stream;
  };
  // The entry's line is still in the document and writes into the entry's file.
  bool Writing(const TEntry& e) const;
  TAcqData& FDoc;
  std::vector<TEntry> FEntries;
  std::vector<std::string> FFiles;
};

}  // namespace elx
