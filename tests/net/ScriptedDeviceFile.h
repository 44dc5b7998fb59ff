#pragma once
// Device files whose every answer is scripted, for replies that no well-behaved driver gives:
// short or overlong control results, short reads, lying lengths, failed calls.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/vxdrv/DeviceFile.h"
#include "platform/vxdrv/VXMsgInfo.h"

namespace elx::test {

struct TScript {
  // The answer of one call. Out is copied (at most the caller's buffer size); Returned, when
  // not -1, is what the call reports instead of the bytes copied.
  struct TAnswer {
    bool Ok = true;
    int Error = 0;
    std::vector<uint8_t> Out;
    long long Returned = -1;
  };
  struct TCall {
    TVXDrvOp Op;
    std::vector<uint8_t> In;
    std::size_t OutSize;
  };

  // Queued answers per operation; when none is queued, a call succeeds with nothing returned
  // (MessageClose and MessageAvailable: four zero bytes).
  std::map<TVXDrvOp, std::deque<TAnswer>> Answers;
  std::deque<TAnswer> Reads;   // one per Read; none queued: a failed read
  std::deque<TAnswer> Writes;  // Returned = bytes taken; none queued: all taken
  std::vector<TCall> Calls;
  std::vector<std::vector<uint8_t>> Written;
  bool Openable = true;

  int CallCount(TVXDrvOp op) const {
    int n = 0;
    for (const TCall& c : Calls) n += c.Op == op;
    return n;
  }
  void Queue(TVXDrvOp op, TAnswer answer) { Answers[op].push_back(std::move(answer)); }
  void QueueHeader(TVXDrvOp op, const TVXMsgInfo& info) {
    TAnswer a;
    a.Out.resize(kVXMsgInfoSize);
    EncodeMsgInfo(info, a.Out.data());
    Queue(op, a);
  }
  void QueueInt(TVXDrvOp op, int32_t value) {
    TAnswer a;
    for (int b = 0; b < 4; ++b) a.Out.push_back(uint8_t(uint32_t(value) >> (8 * b)));
    Queue(op, a);
  }
};

class TScriptedDeviceFile : public IVXDeviceFile {
 public:
  explicit TScriptedDeviceFile(TScript& script) : FScript(script) {}
  int Handle() const override { return 0x77; }
  bool IoControl(uint32_t code, const void* in, std::size_t inSize, void* out, std::size_t outSize,
                 std::size_t& returned, int& osError) override {
    TVXDrvOp op{};
    for (uint32_t n = 0; n < 64; ++n)
      if (VXControlCode(TVXDrvOp(n)) == code) op = TVXDrvOp(n);
    const auto* bytes = static_cast<const uint8_t*>(in);
    FScript.Calls.push_back({op, std::vector<uint8_t>(bytes, bytes + inSize), outSize});
    TScript::TAnswer answer;
    auto& queue = FScript.Answers[op];
    if (!queue.empty()) {
      answer = queue.front();
      queue.pop_front();
    } else if (op == TVXDrvOp::MessageClose || op == TVXDrvOp::MessageAvailable) {
      answer.Out.assign(4, 0);
    }
    return Finish(answer, out, outSize, returned, osError);
  }
  bool Write(const void* data, std::size_t count, std::size_t& written, int& osError) override {
    const auto* bytes = static_cast<const uint8_t*>(data);
    FScript.Written.emplace_back(bytes, bytes + count);
    written = count;
    if (FScript.Writes.empty()) return true;
    const TScript::TAnswer answer = FScript.Writes.front();
    FScript.Writes.pop_front();
    if (answer.Returned >= 0) written = std::size_t(answer.Returned);
    osError = answer.Error;
    return answer.Ok;
  }
  bool Read(void* data, std::size_t count, std::size_t& read, int& osError) override {
    read = 0;
    if (FScript.Reads.empty()) {
      osError = EIO;
      return false;
    }
    const TScript::TAnswer answer = FScript.Reads.front();
    FScript.Reads.pop_front();
    return Finish(answer, data, count, read, osError);
  }

 private:
  static bool Finish(const TScript::TAnswer& answer, void* out, std::size_t outSize, std::size_t& returned,
                     int& osError) {
    if (!answer.Ok) {
      osError = answer.Error;
      return false;
    }
    const std::size_t n = std::min(outSize, answer.Out.size());
    if (n > 0) std::memcpy(out, answer.Out.data(), n);
    returned = answer.Returned >= 0 ? std::size_t(answer.Returned) : n;
    return true;
  }
  TScript& FScript;
};

class TScriptedDeviceFiles : public IVXDeviceFiles {
 public:
  explicit TScriptedDeviceFiles(TScript& script) : FScript(script) {}
  std::unique_ptr<IVXDeviceFile> Open(const std::string& path, int& osError) override {
    if (!FScript.Openable) {
      osError = ENOENT;
      return nullptr;
    }
    return std::make_unique<TScriptedDeviceFile>(FScript);
  }

 private:
  TScript& FScript;
};

}  // namespace elx::test
