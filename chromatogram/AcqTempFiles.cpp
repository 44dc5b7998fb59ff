/*
 * Moves each data line of an acquisition document into its own on-disk file for the length of a
 * run, then back into memory. The constructor creates every file before it touches any line, so a
 * failure changes nothing. It then fills each file with the line's points and hands the file
 * stream to the line. FEntries and FFiles are filled in the same line order, so entry i belongs to
 * file i. Flush and the destructor act only on entries whose line still writes into that entry's
 * stream.
 */
#include "chromatogram/AcqTempFiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include "chromatogram/AcqData.h"
#include "chromatogram/ChromOptions.h"
#include "core/Services.h"
#include "core/VXStream.h"

namespace elx {

std::string TAcqTempFiles::FileName(const std::string& dataDir, const std::string& channelName, int line) {
  std::string dir = dataDir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + "$$$" + channelName + ".$$$" + std::to_string(line);
}

void TAcqTempFiles::Open(TAcqData& doc, const std::string& channelName) {
  const std::string& dir = ChromOptions().DataDir;
  std::error_code ec;
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);  // a failure shows as the files' failure
  doc.TempFiles = std::make_unique<TAcqTempFiles>(doc, dir, channelName);
}

TAcqTempFiles::TAcqTempFiles(TAcqData& doc, const std::string& dataDir, const std::string& channelName) : FDoc(doc) {
  // All files first: a failure leaves the lines as they were.
  std::vector<std::unique_ptr<TVXFileStream>> streams;
  for (int i = 0; i < doc.LineCount(); ++i) {
    const std::string name = FileName(dataDir, channelName, i);
    try {
      streams.push_back(std::make_unique<TVXFileStream>(name, TVXFileStream::Mode::Exclusive));
    } catch (const std::exception& e) {
      LogLine(std::string("ERR: ") + e.what());
      streams.clear();  // closes the files made so far
      // FFiles holds only the names whose streams opened; the failing name was never pushed.
      for (const std::string& f : FFiles) {
        std::error_code ec;
        std::filesystem::remove(f, ec);
      }
      throw EAcqAlreadyOpened(std::string(Tr("Acquisition window already opened for")) + " " + channelName);
    }
    FFiles.push_back(name);
  }
  for (int i = 0; i < doc.LineCount(); ++i) {
    TVXADObj* line = doc.LineRc(i).Line;
    TVXStream& file = *streams[size_t(i)];
    if (line->HasDataStream()) line->DataStream().CopyAllTo(file);
    // Seeking to the end makes newly acquired points follow the copied ones.
    file.Seek(file.Size());
    FEntries.push_back({line, &file});
    // The line now owns the stream; the entry's raw pointer stays valid only while the line keeps
    // it, which is what Writing checks.
    line->SetDataStream(std::move(streams[size_t(i)]));
  }
  doc.SyncLines();
}

bool TAcqTempFiles::Writing(const TEntry& e) const {
  // A line that is no longer in the document, or that has been given another stream, does not
  // count.
  for (int i = 0; i < FDoc.LineCount(); ++i) {
    TVXADObj* line = FDoc.LineRc(i).Line;
    if (line == e.Line) return line->HasDataStream() && &line->DataStream() == e.Stream;
  }
  return false;
}

void TAcqTempFiles::Flush() {
  for (size_t i = 0; i < FEntries.size(); ++i) {
    const TEntry& e = FEntries[i];
    if (!Writing(e)) continue;
    e.Stream->Size();  // a file stream writes out what it buffers before it asks the file its size
    const std::string& name = FFiles[i];
    // fdatasync on a second, read-only descriptor of the same file flushes the file's data, not
    // only that descriptor's.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0) {
      // errno is saved before close can overwrite it.
      const int err = errno;
      if (fd >= 0) ::close(fd);
      throw std::runtime_error("Cannot write file " + name + ": " + std::strerror(err));
    }
    ::close(fd);
  }
}

TAcqTempFiles::~TAcqTempFiles() {
  for (const TEntry& e : FEntries) {
    // A line that still writes into its file keeps the points in memory.
    if (!Writing(e)) continue;
    TVXADObj* line = e.Line;
    try {
      // Copying into memory lets the line keep its points after its file is removed below.
      auto mem = std::make_unique<TVXMemoryStream>();
      e.Stream->CopyAllTo(*mem);
      line->SetDataStream(std::move(mem));
    } catch (const std::exception& ex) {
      LogLine(std::string("ERR: TAcqTempFiles: ") + ex.what());
      // The line still gets an empty memory stream, so it no longer holds the file stream.
      line->SetDataStream(std::make_unique<TVXMemoryStream>());
    }
  }
  // Every file is removed even if copying failed; removal errors are ignored.
  for (const std::string& f : FFiles) {
    std::error_code ec;
    std::filesystem::remove(f, ec);
  }
}

}  // namespace elx
