/*
 * Decodes an object-interface request into a list of items, and supplies small helpers that build
 * reply bytes. ParseOIRequest skips a three-byte header and reads the rest with TWords, a forward
 * cursor over little-endian 16-bit words. Each leading word becomes one TOIItem. For any other
 * word, a caller-supplied lookup says how many value bytes follow it. At the first malformed part,
 * parsing stops, drops the items and records the reason in Problem. The reply helpers append a
 * header, words and length-prefixed text to a byte vector in the same little-endian layout.
 */
#include "sim/ObjectInterface.h"

#include <algorithm>

namespace elx::sim {

namespace {

// Word and Bytes read without checking the remaining length, so every caller tests HasWord or Left
// before taking data.
class TWords {
 public:
  TWords(std::span<const uint8_t> d, std::size_t pos) : FData(d), FPos(pos) {}
  bool AtEnd() const { return FPos >= FData.size(); }
  // A whole word remains.
  bool HasWord() const { return FData.size() - FPos >= 2; }
  uint16_t Word() {
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    const uint16_t w = static_cast<uint16_t>(FData[FPos] | (FData[FPos + 1] << 8));
    FPos += 2;
    return w;
  }
  std::size_t Left() const { return FData.size() - FPos; }
  std::vector<uint8_t> Bytes(std::size_t n) {
    std::vector<uint8_t> b(FData.begin() + static_cast<std::ptrdiff_t>(FPos),
                           FData.begin() + static_cast<std::ptrdiff_t>(FPos + n));
    FPos += n;
    return b;
  }

 private:
  std::span<const uint8_t> FData;
  std::size_t FPos;
};

}  // namespace

TOIRequest ParseOIRequest(std::span<const uint8_t> data, const TOIShapeLookup& shape) {
  TOIRequest r;
  // Each failure clears the items parsed so far, so a caller gets either a complete item list or
  // only a Problem.
  auto fail = [&](std::string what) {
    r.Problem = std::move(what);
    r.Items.clear();
    return r;
  };
  if (data.size() < 3) return fail("shorter than its 3 header bytes");
  r.ReplyCommand = data[0];
  if (r.ReplyCommand == 0) return fail("names reply command 0");
  // Bytes 1 and 2 are skipped; the first word starts at offset 3.
  TWords w(data, 3);
  while (!w.AtEnd()) {
    if (!w.HasWord()) return fail("ends inside a word");
    const uint16_t word = w.Word();
    switch (word) {
      case kOIEnd:
        return r;  // bytes after the end are not looked at
      case kOIDescribeInput:
      case kOIDescribeOutput: {
        if (!w.HasWord()) return fail("describe request without identifier");
        TOIItem it{word == kOIDescribeInput ? TOIItem::DescribeInput : TOIItem::DescribeOutput};
        it.Id = w.Word();
        r.Items.push_back(std::move(it));
        break;
      }
      case kOIListInputs:
      case kOIListOutputs: {
        if (w.Left() < 4) return fail("list request without first index and count");
        TOIItem it{word == kOIListInputs ? TOIItem::ListInputs : TOIItem::ListOutputs};
        it.First = w.Word();
        it.Count = w.Word();
        r.Items.push_back(std::move(it));
        break;
      }
      case kOIRead: {
        TOIItem it{TOIItem::Read};
        for (;;) {
          if (!w.HasWord()) return fail("read request not ended by 0");
          const uint16_t id = w.Word();
          // The terminating 0 is consumed, so the loop resumes at the next request word.
          if (id == 0) break;
          it.Ids.push_back(id);
        }
        r.Items.push_back(std::move(it));
        break;
      }
      case kOIInputDescription:
      case kOIOutputDescription:
      case kOIInputList:
      case kOIOutputList:
      case kOIValues:
        // Reply-type words cannot start a request item, so they are rejected instead of being
        // looked up as object identifiers.
        return fail("reply type " + std::to_string(word) + " in a request");
      default: {
        // Any other word is taken as an object identifier. With an empty lookup, every write
        // counts as unknown and the request fails.
        const auto s = shape ? shape(word) : std::nullopt;
        if (!s) return fail("write to unknown object " + std::to_string(word));
        if (s->Program) {
          if (w.Left() < 4) return fail("program transfer to object " + std::to_string(word) + " without length and offset");
          const uint16_t len = w.Word();
          // Example: the length word 0x8010 has the flag set and gives n = 0x10 = 16 bytes, which
          // come after the offset word.
          if (!(len & 0x8000)) return fail("program transfer to object " + std::to_string(word) + " without length flag 0x8000");
          TOIItem it{TOIItem::ProgramWrite};
          it.Id = word;
          it.Offset = w.Word();
          const std::size_t n = len & 0x7FFF;
          if (w.Left() < n) return fail("program transfer of " + std::to_string(n) + " bytes with " + std::to_string(w.Left()) + " left");
          it.Bytes = w.Bytes(n);
          r.Items.push_back(std::move(it));
        } else {
          // A Size of 0 (a command) consumes nothing, so the next request word follows the
          // identifier directly.
          if (w.Left() < s->Size) return fail("write to object " + std::to_string(word) + " cut short");
          TOIItem it{TOIItem::Write};
          it.Id = word;
          it.Bytes = w.Bytes(s->Size);
          r.Items.push_back(std::move(it));
        }
        break;
      }
    }
  }
  return r;  // the end of the data ends the request as well
}

std::vector<uint8_t> OIReplyHeader(int addr, uint8_t type) {
  // The address is truncated to its low byte. Two zero bytes, the type and a zero follow, for five
  // bytes in all.
  return {static_cast<uint8_t>(addr), 0, 0, type, 0};
}

void PutWord(std::vector<uint8_t>& out, uint16_t w) {
  out.push_back(static_cast<uint8_t>(w));
  out.push_back(static_cast<uint8_t>(w >> 8));
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
  // Text is cut to 255 bytes so its length fits the single length byte; 300 characters write 255
  // and then the first 255 characters.
  const std::size_t n = std::min<std::size_t>(text.size(), 255);
  out.push_back(static_cast<uint8_t>(n));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

}  // namespace elx::sim
