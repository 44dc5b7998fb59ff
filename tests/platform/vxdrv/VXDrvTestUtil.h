/*
 * Test helpers for the driver. TFakeNetwork stands in for the instrument network: it logs each
 * Transmit in Sent and, if OnTransmit is set, calls it at once, so a test can answer through Sink.
 * TClient owns one device file and maps each driver operation onto an IoControl, Write or Read
 * call. Headers are encoded into the control input, and the last control output is kept in
 * LastOut. Query and Send chain create, write, an optional tail request and close. Every call goes
 * through the owned file, so none may follow Reset.
 */
#pragma once
// A scripted instrument network and a small client that makes the calls the driver handle makes.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vxdrv/DeviceFile.h"
#include "platform/vxdrv/DriverCore.h"
#include "platform/vxdrv/VXMsgInfo.h"

namespace elx::vxdrv::test {

// Records what the driver transmits; the test answers through Sink (or OnTransmit answers at once).
class TFakeNetwork : public IVXNetwork {
 public:
  // One recorded transmit: the message and whether the driver sent it as a query.
  struct TSent {
    TVXNetMessage Message;
    bool Query = false;
  };
  void SetSink(IVXNetworkSink* sink) override { Sink = sink; }
  void Transmit(const TVXNetMessage& message, bool query) override {
    Sent.push_back({message, query});
    // The message is already in Sent when OnTransmit runs, so a handler that answers can inspect
    // it there.
    if (OnTransmit) OnTransmit(message, query);
  }
  // Stays nullptr until the driver calls SetSink.
  IVXNetworkSink* Sink = nullptr;
  std::vector<TSent> Sent;
  std::function<void(const TVXNetMessage&, bool)> OnTransmit;
};

// Copies the characters as bytes with no terminator, so "abc" gives three bytes.
inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

inline uint32_t Code(TVXDrvOp op) { return VXControlCode(op); }

// The calls of the driver handle on one device file; every call returns 0 or the errno.
class TClient {
 public:
  explicit TClient(std::unique_ptr<IVXDeviceFile> file) : FFile(std::move(file)) {}
  IVXDeviceFile& File() { return *FFile; }
  void Reset() { FFile.reset(); }

  int Control(uint32_t code, const std::vector<uint8_t>& in, std::vector<uint8_t>& out, std::size_t outSize) {
    // The 0xCC fill marks bytes the driver did not write. On success the buffer is cut to the
    // count returned; on failure it keeps its full filled size.
    out.assign(outSize, 0xCC);
    std::size_t returned = 0;
    int err = 0;
    // Empty buffers go in as nullptr, so the driver sees a null pointer with a zero length.
    if (!FFile->IoControl(code, in.empty() ? nullptr : in.data(), in.size(), out.empty() ? nullptr : out.data(),
                          out.size(), returned, err))
      return err;
    out.resize(returned);
    return 0;
  }
  // A header becomes exactly kVXMsgInfoSize bytes of input; with no header the input is empty.
  // Output always lands in LastOut.
  int Control(TVXDrvOp op, const TVXMsgInfo* header = nullptr, std::size_t outSize = 0) {
    std::vector<uint8_t> in;
    if (header) {
      in.resize(kVXMsgInfoSize);
      EncodeMsgInfo(*header, in.data());
    }
    return Control(Code(op), in, LastOut, outSize);
  }

  int Create(int32_t dest, int32_t src, int32_t command, int32_t flags) {
    // kVXFlagCreated is always added to the caller's flags.
    TVXMsgInfo h{dest, src, command, flags | kVXFlagCreated, 0, 0};
    return Control(TVXDrvOp::MessageCreate, &h);
  }
  int TailCreate() {
    TVXMsgInfo h{0, 0, 0, kVXFlagTailRequest, 0, 0};
    return Control(TVXDrvOp::MessageTailCreate, &h);
  }
  int Write(const std::vector<uint8_t>& data, std::size_t* writtenOut = nullptr) {
    std::size_t written = 0;
    int err = 0;
    // The written count is passed out even when the write fails.
    const bool ok = FFile->Write(data.empty() ? nullptr : data.data(), data.size(), written, err);
    if (writtenOut) *writtenOut = written;
    return ok ? 0 : err;
  }
  // MessageClose; the 32-bit result in result.
  int Close(int32_t& result) {
    const int err = Control(TVXDrvOp::MessageClose, nullptr, 4);
    // The result is -999 if the call fails or does not return exactly 4 bytes; otherwise it is the
    // little-endian word.
    result = err == 0 && LastOut.size() == 4 ? static_cast<int32_t>(U32(LastOut.data())) : -999;
    return err;
  }
  // The errno is dropped here, so any failure reads as -999.
  int32_t Close() {
    int32_t r = 0;
    return Close(r) == 0 ? r : -999;
  }
  // A query (create, data, tail request, close); the stamp, or a negative errno.
  int32_t Query(int32_t dest, int32_t command, int32_t flags, const std::vector<uint8_t>& data) {
    // The source is fixed at 2. Errors come back as the negated errno, and an empty data vector
    // skips the write.
    if (int err = Create(dest, 2, command, flags)) return -err;
    if (!data.empty())
      if (int err = Write(data)) return -err;
    if (int err = TailCreate()) return -err;
    return Close();
  }
  // Same chain as Query but without TailCreate.
  int32_t Send(int32_t dest, int32_t command, int32_t flags, const std::vector<uint8_t>& data) {
    if (int err = Create(dest, 2, command, flags)) return -err;
    if (!data.empty())
      if (int err = Write(data)) return -err;
    return Close();
  }
  int Open(TVXMsgInfo& header) { return OpenHeader(TVXDrvOp::MessageOpen, header); }
  int TailOpen(TVXMsgInfo& header) { return OpenHeader(TVXDrvOp::MessageTailOpen, header); }
  int FilterAdd(int32_t source, int32_t command) {
    TVXMsgInfo h{0, source, command, 0, 0, 0};
    return Control(TVXDrvOp::FilterAdd, &h);
  }
  int Abort() { return Control(TVXDrvOp::MessageAbort); }
  uint32_t Available() {
    // Any failure, or output that is not 4 bytes, yields 0xFFFFFFFF.
    if (Control(TVXDrvOp::MessageAvailable, nullptr, 4) != 0 || LastOut.size() != 4) return 0xFFFFFFFF;
    return U32(LastOut.data());
  }
  int Read(std::size_t count, std::vector<uint8_t>& out) {
    // The buffer is zeroed to count, then cut to the bytes read on success.
    out.assign(count, 0);
    std::size_t read = 0;
    int err = 0;
    if (!FFile->Read(out.empty() ? nullptr : out.data(), count, read, err)) return err;
    out.resize(read);
    return 0;
  }
  std::vector<uint8_t> ReadAll(std::size_t count) {
    std::vector<uint8_t> out;
    // A failed read and a zero-byte read both return an empty vector.
    return Read(count, out) == 0 ? out : std::vector<uint8_t>{};
  }

  std::vector<uint8_t> LastOut;

 private:
  // Little-endian, so bytes {0,1,0,0} give 256.
  static uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  }
  int OpenHeader(TVXDrvOp op, TVXMsgInfo& header) {
    const int err = Control(op, nullptr, kVXMsgInfoSize);
    // The header is overwritten only when a full header came back; otherwise it keeps its old
    // value.
    if (err == 0 && LastOut.size() == kVXMsgInfoSize) header = DecodeMsgInfo(LastOut.data());
    return err;
  }
  std::unique_ptr<IVXDeviceFile> FFile;
};

}  // namespace elx::vxdrv::test
