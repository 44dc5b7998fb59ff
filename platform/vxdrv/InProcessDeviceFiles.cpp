/*
 * Connects device-file calls straight to a TVXDriverCore in the same process. Open checks the path
 * and the link, opens a core handle for the fixed client and wraps it in a file that holds a
 * reference to its link's Core pointer. The link is shared: Stop clears that pointer, so every
 * file opened on it fails with EPIPE and no longer closes its handle. Start replaces the link, so
 * earlier files stay cut off while new ones reach the new core.
 */
#include "platform/vxdrv/InProcessDeviceFiles.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace elx::vxdrv {

// The literal is backslash, backslash, dot, backslash, so "VX_DRV" gives \\.\VX_DRV.
std::string VXDevicePath(const std::string& deviceName) { return "\\\\.\\" + deviceName; }

// The core the files reach; null once the driver stopped. Files opened before a stop keep the
// link of their time, so that a later Start does not bring them back.
struct TInProcessDeviceFiles::TLink {
  TVXDriverCore* Core = nullptr;
};

namespace {

class TInProcessDeviceFile final : public elx::IVXDeviceFile {
 public:
  // core must be the Core field of the TLink that keep owns; the file then sees a later Stop
  // through it.
  TInProcessDeviceFile(std::shared_ptr<const void> keep, TVXDriverCore* const& core, int handle)
      : FKeep(std::move(keep)), FCore(core), FHandle(handle) {}
  // After Stop the pointer is null, so the handle is left on the core.
  ~TInProcessDeviceFile() override {
    if (FCore) FCore->Close(FHandle);
  }

  int Handle() const override { return FHandle; }
  int LostError() const override { return FCore ? 0 : EPIPE; }

  bool IoControl(uint32_t code, const void* in, std::size_t inSize, void* out, std::size_t outSize,
                 std::size_t& returned, int& osError) override {
    returned = 0;
    if (!FCore) return Fail(EPIPE, osError);
    // A null buffer with a nonzero size fails with EFAULT before the core is reached.
    if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)) return Fail(EFAULT, osError);
    std::vector<uint8_t> answer;
    const int err = FCore->IoControl(FHandle, code, {static_cast<const uint8_t*>(in), inSize}, outSize, answer);
    if (err != 0) return Fail(err, osError);
    if (!answer.empty()) std::memcpy(out, answer.data(), answer.size());
    returned = answer.size();
    return true;
  }

  bool Write(const void* data, std::size_t count, std::size_t& written, int& osError) override {
    written = 0;
    if (!FCore) return Fail(EPIPE, osError);
    if (data == nullptr && count != 0) return Fail(EFAULT, osError);
    const int err = FCore->Write(FHandle, {static_cast<const uint8_t*>(data), count}, written);
    // Fail returns false, so this is true only for err 0, with written as the core set it.
    return err == 0 || Fail(err, osError);
  }

  bool Read(void* data, std::size_t count, std::size_t& read, int& osError) override {
    read = 0;
    if (!FCore) return Fail(EPIPE, osError);
    if (data == nullptr && count != 0) return Fail(EFAULT, osError);
    std::vector<uint8_t> bytes;
    const int err = FCore->Read(FHandle, count, bytes);
    if (err != 0) return Fail(err, osError);
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    read = bytes.size();
    return true;
  }

 private:
  static bool Fail(int err, int& osError) {
    osError = err;
    return false;
  }

  std::shared_ptr<const void> FKeep;  // keeps the link that FCore refers to
  // A reference rather than a copy: every call reads the link's current pointer.
  TVXDriverCore* const& FCore;
  int FHandle;
};

}  // namespace

TInProcessDeviceFiles::TInProcessDeviceFiles(TVXDriverCore& core, std::string deviceName, uint64_t client)
    : FLink(std::make_shared<TLink>(TLink{&core})), FDeviceName(std::move(deviceName)), FClient(client) {}

std::unique_ptr<elx::IVXDeviceFile> TInProcessDeviceFiles::Open(const std::string& path, int& osError) {
  if (path != VXDevicePath(FDeviceName)) {
    osError = ENOENT;
    return nullptr;
  }
  if (!FLink->Core) {
    osError = ECONNREFUSED;
    return nullptr;
  }
  const int handle = FLink->Core->Open(FClient);
  // FLink converts to shared_ptr<const void> and keeps the link, and the pointer FCore refers to,
  // alive as long as the file.
  return std::make_unique<TInProcessDeviceFile>(FLink, FLink->Core, handle);
}

void TInProcessDeviceFiles::Stop() { FLink->Core = nullptr; }

void TInProcessDeviceFiles::Start(TVXDriverCore& core) {
  // Clearing the old link first cuts off the files opened before, which keep that link and never
  // see the new core.
  FLink->Core = nullptr;  // the files of before stay lost
  FLink = std::make_shared<TLink>(TLink{&core});
}

bool TInProcessDeviceFiles::Stopped() const { return FLink->Core == nullptr; }

}  // namespace elx::vxdrv
