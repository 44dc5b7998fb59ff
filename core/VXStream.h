#pragma once
// Byte streams for data streams and files.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace elx {

class TVXStream {
 public:
  virtual ~TVXStream() = default;
  virtual size_t Read(void* buf, size_t n) = 0;
  virtual void Write(const void* buf, size_t n) = 0;
  virtual void Seek(uint64_t pos) = 0;
  virtual uint64_t Position() const = 0;
  virtual uint64_t Size() const = 0;
  virtual void SetSize(uint64_t n) = 0;
  // Copies the whole stream into `out` from position 0 (keeps the position).
  virtual void CopyAllTo(TVXStream& out);
};

class TVXMemoryStream : public TVXStream {
 public:
  TVXMemoryStream() = default;
  explicit TVXMemoryStream(std::vector<uint8_t> bytes) : FBytes(std::move(bytes)) {}
  size_t Read(void* buf, size_t n) override;
  void Write(const void* buf, size_t n) override;
  void Seek(uint64_t pos) override { FPos = pos; }
  uint64_t Position() const override { return FPos; }
  uint64_t Size() const override { return FBytes.size(); }
  void SetSize(uint64_t n) override;
  void CopyAllTo(TVXStream& out) override;
  std::span<const uint8_t> Bytes() const { return FBytes; }
  std::vector<uint8_t>& Buffer() { return FBytes; }
  // Replaces the content by `n` bytes (position 0).
  void Assign(const uint8_t* data, size_t n);

 private:
  std::vector<uint8_t> FBytes;
  uint64_t FPos = 0;
};

// A file opened for reading and writing (created when missing), or for writing only, or
// created empty for reading and writing by this stream alone: `Exclusive` fails while another
// stream (of this or any other process) holds the file that way.
class TVXFileStream : public TVXStream {
 public:
  enum class Mode { ReadWrite, Create, Exclusive };
  TVXFileStream(const std::string& path, Mode mode);
  // Takes over an open file descriptor (closed with the stream); errors name `name`.
  TVXFileStream(int fd, const std::string& name);
  ~TVXFileStream() override;
  TVXFileStream(const TVXFileStream&) = delete;
  TVXFileStream& operator=(const TVXFileStream&) = delete;
  size_t Read(void* buf, size_t n) override;
  void Write(const void* buf, size_t n) override;
  void Seek(uint64_t pos) override;
  uint64_t Position() const override;
  uint64_t Size() const override;
  void SetSize(uint64_t n) override;
  // Flushes and closes; throws when the data could not be written completely.
  void Close();
  // Flushes and has the system write the data to the disk; throws when it cannot.
  void Sync();

 private:
  std::FILE* FFile = nullptr;
  std::string FPath;
};

// Bounds-checked reading from bytes in memory (files are read whole before parsing).
class TVXByteReader {
 public:
  explicit TVXByteReader(std::span<const uint8_t> bytes) : FBytes(bytes) {}
  size_t Position() const { return FPos; }
  size_t Size() const { return FBytes.size(); }
  size_t Remaining() const { return FBytes.size() - FPos; }
  bool AtEnd() const { return FPos >= FBytes.size(); }
  // Copies n bytes; false (nothing read) when fewer remain.
  bool Read(void* out, size_t n) {
    if (n > Remaining()) return false;
    if (n) std::memcpy(out, FBytes.data() + FPos, n);
    FPos += n;
    return true;
  }
  const uint8_t* Take(size_t n) {
    if (n > Remaining()) return nullptr;
    const uint8_t* p = FBytes.data() + FPos;
    FPos += n;
    return p;
  }
  void Seek(size_t pos) { FPos = pos < FBytes.size() ? pos : FBytes.size(); }

 private:
  std::span<const uint8_t> FBytes;
  size_t FPos = 0;
};

// Reads a whole file; throws std::runtime_error with the system error.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// A whole file mapped read-only into memory (read into a buffer when it cannot be mapped).
class TVXFileImage {
 public:
  explicit TVXFileImage(const std::string& path);
  ~TVXFileImage();
  TVXFileImage(const TVXFileImage&) = delete;
  TVXFileImage& operator=(const TVXFileImage&) = delete;
  std::span<const uint8_t> Bytes() const { return FBytes; }

 private:
  void* FMap = nullptr;
  size_t FMapSize = 0;
  std::vector<uint8_t> FBuffer;
  std::span<const uint8_t> FBytes;
};

}  // namespace elx
