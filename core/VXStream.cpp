/*
 * Implements the stream interface over a growable byte vector and over a stdio file, plus loading
 * a whole file by mapping or reading it. TVXMemoryStream keeps its own position and grows when
 * written past its end. TVXFileStream leaves buffering and position to a FILE with a 64 KiB buffer
 * and reports failures as std::runtime_error carrying the strerror text. TVXFileImage prefers a
 * read-only private mapping, falls back to ReadWholeFile, and exposes either through one span.
 */
#include "core/VXStream.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace elx {

void TVXStream::CopyAllTo(TVXStream& out) {
  uint64_t saved = Position();
  Seek(0);
  // Copies in 1 MiB chunks, then restores the caller's position.
  std::vector<uint8_t> buf(1 << 20);
  for (;;) {
    size_t n = Read(buf.data(), buf.size());
    if (n == 0) break;
    out.Write(buf.data(), n);
  }
  Seek(saved);
}

size_t TVXMemoryStream::Read(void* buf, size_t n) {
  // A position that Seek set past the end reads as end of stream instead of failing.
  if (FPos >= FBytes.size()) return 0;
  size_t avail = size_t(FBytes.size() - FPos);
  if (n > avail) n = avail;
  if (n) std::memcpy(buf, FBytes.data() + FPos, n);
  FPos += n;
  return n;
}

void TVXMemoryStream::Write(const void* buf, size_t n) {
  if (n == 0) return;
  // Writing past the end grows the vector, and resize zero-fills any gap left by a Seek beyond the
  // end. For example, size 4, FPos 10 and 2 bytes give size 12.
  if (FPos + n > FBytes.size()) FBytes.resize(size_t(FPos + n));
  std::memcpy(FBytes.data() + FPos, buf, n);
  FPos += n;
}

void TVXMemoryStream::SetSize(uint64_t n) {
  FBytes.resize(size_t(n));
  // Keeps the position inside the shrunk content.
  if (FPos > n) FPos = n;
}

// Writes the whole vector regardless of FPos, so there is no position to save or restore.
void TVXMemoryStream::CopyAllTo(TVXStream& out) { out.Write(FBytes.data(), FBytes.size()); }

void TVXMemoryStream::Assign(const uint8_t* data, size_t n) {
  FBytes.assign(data, data + n);
  FPos = 0;
}

static std::runtime_error SysError(const std::string& what, const std::string& path) {
  // errno must still hold the failing call's value when this is called.
  return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

TVXFileStream::TVXFileStream(const std::string& path, Mode mode) : FPath(path) {
  if (mode == Mode::ReadWrite) {
    FFile = std::fopen(path.c_str(), "r+b");
    // r+b fails on a missing file, and w+b then creates it. ReadWrite therefore keeps existing
    // content or starts empty.
    if (!FFile) FFile = std::fopen(path.c_str(), "w+b");
  } else if (mode == Mode::Exclusive) {
    // The lock goes with the open file: it is given up when the stream closes, also when the
    // process ends.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw SysError("Cannot open file", path);
    // Truncates only once the non-blocking lock is held, so an opener that loses the lock leaves
    // the holder's content intact. errno is saved across close so the message shows the lock or
    // truncate error.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      throw SysError("Cannot open file", path);
    }
    FFile = ::fdopen(fd, "w+b");
    // On fdopen failure the descriptor is closed here, and the null FFile throws below.
    if (!FFile) ::close(fd);
  } else {
    FFile = std::fopen(path.c_str(), "wb");
  }
  if (!FFile) throw SysError("Cannot open file", path);
  std::setvbuf(FFile, nullptr, _IOFBF, 1 << 16);
}

TVXFileStream::TVXFileStream(int fd, const std::string& name) : FPath(name) {
  FFile = ::fdopen(fd, "w+b");
  if (!FFile) {
    const int err = errno;
    ::close(fd);
    errno = err;
    throw SysError("Cannot open file", name);
  }
  std::setvbuf(FFile, nullptr, _IOFBF, 1 << 16);
}

TVXFileStream::~TVXFileStream() {
  if (FFile) std::fclose(FFile);
}

void TVXFileStream::Close() {
  if (!FFile) return;
  bool ok = std::fflush(FFile) == 0 && !std::ferror(FFile);
  ok = (std::fclose(FFile) == 0) && ok;
  FFile = nullptr;
  if (!ok) throw SysError("Cannot write file", FPath);
}

void TVXFileStream::Sync() {
  if (std::fflush(FFile) != 0 || std::ferror(FFile) || ::fsync(fileno(FFile)) != 0)
    throw SysError("Cannot write file", FPath);
}

size_t TVXFileStream::Read(void* buf, size_t n) { return std::fread(buf, 1, n, FFile); }

void TVXFileStream::Write(const void* buf, size_t n) {
  if (n && std::fwrite(buf, 1, n, FFile) != n) throw SysError("Cannot write file", FPath);
}

void TVXFileStream::Seek(uint64_t pos) { std::fseek(FFile, long(pos), SEEK_SET); }

uint64_t TVXFileStream::Position() const { return uint64_t(std::ftell(FFile)); }

uint64_t TVXFileStream::Size() const {
  // Flushes first so that bytes still in the stdio buffer count in the fstat size. A failing fstat
  // reports 0.
  std::fflush(FFile);
  struct stat st;
  if (fstat(fileno(FFile), &st) != 0) return 0;
  return uint64_t(st.st_size);
}

void TVXFileStream::SetSize(uint64_t n) {
  // Flushes before truncating so that buffered data is not written out later beyond the new end.
  std::fflush(FFile);
  if (ftruncate(fileno(FFile), off_t(n)) != 0) throw SysError("Cannot resize file", FPath);
}

TVXFileImage::TVXFileImage(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SysError("Cannot open file", path);
  struct stat st;
  // Maps only a nonempty regular file. Empty files, non-regular files and failed mappings take the
  // ReadWholeFile path.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p != MAP_FAILED) {
      FMap = p;
      FMapSize = size_t(st.st_size);
      FBytes = std::span<const uint8_t>(static_cast<const uint8_t*>(p), FMapSize);
    }
  }
  ::close(fd);
  // The descriptor is already closed, which leaves a mapping valid. FMap stays null only if
  // nothing was mapped.
  if (!FMap) {
    FBuffer = ReadWholeFile(path);
    FBytes = FBuffer;
  }
}

TVXFileImage::~TVXFileImage() {
  if (FMap) munmap(FMap, FMapSize);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw SysError("Cannot open file", path);
  std::vector<uint8_t> bytes;
  struct stat st;
  // A regular file is read in one fread of its size. A shorter read trims the vector to what
  // arrived.
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode)) {
    bytes.resize(size_t(st.st_size));
    size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
    bytes.resize(got);
  } else if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    errno = EISDIR;
    throw SysError("Cannot open file", path);
  } else {
    // Files with no usable size, such as pipes, are read in 64 KiB chunks until fread returns 0.
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  }
  // fread returns 0 both at end of file and on error, so the error flag is checked after reading.
  bool err = std::ferror(f);
  std::fclose(f);
  if (err) throw SysError("Cannot read file", path);
  return bytes;
}

}  // namespace elx
