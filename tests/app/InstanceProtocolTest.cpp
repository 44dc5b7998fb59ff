// Frames between a later start of the program and the running one.
#include <gtest/gtest.h>

#include "app/InstanceProtocol.h"

namespace elx {
namespace {

using TBytes = std::vector<uint8_t>;

TBytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
TBytes Cat(std::initializer_list<TBytes> parts) {
  TBytes out;
  for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
TBytes Text(const std::string& s) { return Cat({U32(uint32_t(s.size())), TBytes(s.begin(), s.end())}); }
TBytes Frame(const TBytes& payload) { return Cat({U32(uint32_t(payload.size())), payload}); }

TEST(InstanceProtocol, RequestsTravelUnchangedWhateverThePieces) {
  const TInstanceRequest requests[] = {
      {TInstanceRequestCode::OpenFiles, {"/data/run 1.VXF", "/data/R&D.VXS"}},
      {TInstanceRequestCode::OpenFiles, {}},
      {TInstanceRequestCode::ChromatogramPicture, {"Channel A"}},
      {TInstanceRequestCode::PipeCommand, {std::string("channelupdate\0x", 15)}},
  };
  TBytes stream;
  for (const auto& r : requests) {
    const TBytes f = EncodeInstanceFrame(r);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  for (size_t piece : {size_t(1), size_t(3), stream.size()}) {
    SCOPED_TRACE(piece);
    TInstanceFrameReader reader;
    std::vector<TInstanceRequest> got;
    for (size_t i = 0; i < stream.size(); i += piece) {
      EXPECT_TRUE(reader.Add(std::span(stream).subspan(i, std::min(piece, stream.size() - i))));
      while (auto r = reader.Next()) got.push_back(*r);
    }
    EXPECT_EQ(got, std::vector<TInstanceRequest>(std::begin(requests), std::end(requests)));
  }
}

TEST(InstanceProtocol, DamagedFramesAreRefused) {
  struct {
    const char* Name;
    TBytes Bytes;
  } rows[] = {
      {"unknown request", Frame(Cat({U32(7), U32(0)}))},
      {"payload shorter than its head", Frame(Cat({U32(1)}))},
      {"text longer than the frame", Frame(Cat({U32(1), U32(1), U32(50), TBytes{'a'}}))},
      {"fewer texts than counted", Frame(Cat({U32(1), U32(2), Text("a")}))},
      {"bytes after the texts", Frame(Cat({U32(1), U32(1), Text("a"), TBytes{0}}))},
      {"too many texts", Frame(Cat({U32(1), U32(uint32_t(kMaxInstanceTexts + 1))}))},
      {"frame announced too long", U32(uint32_t(kMaxInstanceFrame + 1))},
      {"length near the top of the range", Frame(Cat({U32(1), U32(1), U32(0xFFFFFFFF)}))},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TInstanceFrameReader reader;
    reader.Add(r.Bytes);
    EXPECT_FALSE(reader.Next().has_value());
    EXPECT_TRUE(reader.Failed());
    EXPECT_FALSE(reader.Add(EncodeInstanceFrame({})));  // nothing more is taken
    EXPECT_FALSE(reader.Next().has_value());
  }
}

TEST(InstanceProtocol, AnIncompleteFrameWaits) {
  const TBytes f = EncodeInstanceFrame({TInstanceRequestCode::OpenFiles, {"a.VXF"}});
  TInstanceFrameReader reader;
  EXPECT_TRUE(reader.Add(std::span(f).first(f.size() - 1)));
  EXPECT_FALSE(reader.Next().has_value());
  EXPECT_FALSE(reader.Failed());
  EXPECT_TRUE(reader.Add(std::span(f).last(1)));
  EXPECT_TRUE(reader.Next().has_value());
}

}  // namespace
}  // namespace elx
