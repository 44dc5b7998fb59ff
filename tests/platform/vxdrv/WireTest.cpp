// Frames between the driver daemon and its clients, and the daemon's side of a request.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "platform/vxdrv/DriverCore.h"
#include "platform/vxdrv/Wire.h"
#include "tests/platform/vxdrv/VXDrvTestUtil.h"

namespace elx::vxdrv {
namespace {

using test::Bytes;

// Builds a raw frame: two little-endian words (kind, then argument) and payload bytes of 0x5A. For
// example, Frame(3, 1) gives {3,0,0,0,1,0,0,0}.
std::vector<uint8_t> Frame(uint32_t a, uint32_t b, std::size_t payload = 0) {
  std::vector<uint8_t> f;
  for (uint32_t v : {a, b})
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
  f.resize(f.size() + payload, 0x5A);
  return f;
}

// Each request must encode to header plus payload and decode back equal, including a write at the
// largest payload.
TEST(WireTest, RequestsAndAnswersSurviveTheRoundTrip) {
  const std::vector<TVXWireRequest> requests = {
      {TVXWireKind::IoControl, VXControlCode(TVXDrvOp::MessageCreate), std::vector<uint8_t>(24, 7)},
      {TVXWireKind::IoControl, VXControlCode(TVXDrvOp::MessageClose), {}},
      {TVXWireKind::Write, 0, std::vector<uint8_t>(kVXWireMaxPayload, 1)},
      {TVXWireKind::Read, 300, {}},
      {TVXWireKind::Control, 0, Bytes("stats")},
      {TVXWireKind::Session, 7, {}},
  };
  for (const auto& r : requests) {
    const auto frame = EncodeRequest(r);
    ASSERT_EQ(frame.size(), kVXWireRequestHeaderSize + r.Payload.size());
    EXPECT_EQ(DecodeRequest(frame), r);
  }
  // Little-endian on the wire.
  EXPECT_EQ(EncodeRequest({TVXWireKind::Read, 0x01020304, {}}),
            (std::vector<uint8_t>{3, 0, 0, 0, 4, 3, 2, 1}));
  // An answer header is one little-endian error word, and an error answer has no payload.
  EXPECT_EQ(EncodeAnswer({EINVAL, {}}), (std::vector<uint8_t>{EINVAL, 0, 0, 0}));

  // Answers round-trip with no payload, a short payload, an error, and the largest payload.
  for (const TVXWireAnswer& a : {TVXWireAnswer{0, {}}, TVXWireAnswer{0, Bytes("out")}, TVXWireAnswer{EAGAIN, {}},
                                 TVXWireAnswer{0, std::vector<uint8_t>(kVXWireMaxPayload, 2)}})
    EXPECT_EQ(DecodeAnswer(EncodeAnswer(a)), a);

  // Too much to send is refused at the sender already.
  EXPECT_TRUE(EncodeRequest({TVXWireKind::Write, 0, std::vector<uint8_t>(kVXWireMaxPayload + 1)}).empty());
  // Both encoders return an empty frame instead of cutting the payload.
  EXPECT_TRUE(EncodeAnswer({0, std::vector<uint8_t>(kVXWireMaxPayload + 1)}).empty());
}

// A read count of 0xFFFFFFFF decodes to kVXWireMaxPayload instead of being refused.
TEST(WireTest, ReadCountsAreClamped) {
  const auto r = DecodeRequest(Frame(3, 0xFFFFFFFF));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Argument, kVXWireMaxPayload);
}

TEST(WireTest, DamagedRequestsAreRejected) {
  struct TRow {
    const char* name;
    std::vector<uint8_t> frame;
  };
  // The rows cover the header length, kinds outside 1..5, and which kinds may carry a payload or a
  // nonzero argument. 0x80000001 fails even though its low byte is 1. Each row must fail with a
  // nonempty reason.
  const std::vector<TRow> rows = {
      {"empty", {}},
      {"shorter than the header", std::vector<uint8_t>(7, 1)},
      {"kind 0", Frame(0, 0)},
      {"kind 6", Frame(6, 0)},
      {"session with a payload", Frame(5, 1, 1)},
      {"kind with high bits", Frame(0x80000001u, 0)},
      {"write with an argument", Frame(2, 1, 4)},
      {"control with an argument", Frame(4, 9, 4)},
      {"read with a payload", Frame(3, 4, 1)},
      {"payload one byte too long", Frame(1, 0, kVXWireMaxPayload + 1)},
      {"write one byte too long", Frame(2, 0, kVXWireMaxPayload + 1)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string why;
    EXPECT_FALSE(DecodeRequest(row.frame, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(WireTest, DamagedAnswersAreRejected) {
  struct TRow {
    const char* name;
    std::vector<uint8_t> frame;
  };
  std::vector<uint8_t> tooLong(kVXWireAnswerHeaderSize + kVXWireMaxPayload + 1, 0);
  // The error word is read as signed, so 0xFFFFFFFF counts as negative and is refused.
  const std::vector<TRow> rows = {
      {"empty", {}},
      {"shorter than the header", {0, 0, 0}},
      {"negative error", {0xFF, 0xFF, 0xFF, 0xFF}},
      {"error with a payload", {EINVAL, 0, 0, 0, 1}},
      {"payload too long", tooLong},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string why;
    EXPECT_FALSE(DecodeAnswer(row.frame, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(WireTest, ServingRunsTheCallOnTheHandle) {
  test::TFakeNetwork net;
  TVXDriverCore core(&net);
  const int handle = core.Open();
  // Encodes the request, serves it on the one open handle, and decodes the answer. If decoding
  // fails, the test fails and the error is -1.
  auto serve = [&](const TVXWireRequest& r, const std::function<std::string(std::string_view)>& control = {}) {
    const auto answer = DecodeAnswer(VXServeFrame(core, handle, EncodeRequest(r), control));
    EXPECT_TRUE(answer);
    return answer.value_or(TVXWireAnswer{-1, {}});
  };
  std::vector<uint8_t> header(24);
  EncodeMsgInfo({5, 2, 1, kVXFlagCreated, 0, 0}, header.data());
  EXPECT_EQ(serve({TVXWireKind::IoControl, VXControlCode(TVXDrvOp::MessageCreate), header}), (TVXWireAnswer{0, {}}));
  // A write answers with the count written, here 5, as a 4-byte little-endian payload.
  EXPECT_EQ(serve({TVXWireKind::Write, 0, Bytes("abcde")}), (TVXWireAnswer{0, {5, 0, 0, 0}}));
  // The handle has a message being written, so a read is EINVAL.
  EXPECT_EQ(serve({TVXWireKind::Read, 4, {}}), (TVXWireAnswer{EINVAL, {}}));
  const TVXWireAnswer closed = serve({TVXWireKind::IoControl, VXControlCode(TVXDrvOp::MessageClose), {}});
  EXPECT_EQ(closed.Error, 0);
  EXPECT_EQ(closed.Payload.size(), 4u);
  // Only the close transmits, and it sends all bytes written.
  ASSERT_EQ(net.Sent.size(), 1u);
  EXPECT_EQ(net.Sent[0].Message.Data, Bytes("abcde"));

  // With no handler, control text gets ENOTSUP. A handler's return becomes the payload, a throw
  // becomes EIO, and an overlong reply is cut to kVXWireMaxPayload rather than refused.
  EXPECT_EQ(serve({TVXWireKind::Control, 0, Bytes("hello")}).Error, ENOTSUP);
  EXPECT_EQ(serve({TVXWireKind::Control, 0, Bytes("hello")},
                  [](std::string_view text) { return "got " + std::string(text); }),
            (TVXWireAnswer{0, Bytes("got hello")}));
  EXPECT_EQ(serve({TVXWireKind::Control, 0, {}}, [](std::string_view) -> std::string { throw std::runtime_error("x"); })
                .Error,
            EIO);
  const auto longAnswer = serve({TVXWireKind::Control, 0, {}},
                                [](std::string_view) { return std::string(kVXWireMaxPayload + 100, 'a'); });
  EXPECT_EQ(longAnswer.Payload.size(), kVXWireMaxPayload);

  std::string why;
  // A frame of kind 9 still gets a well-formed EPROTO answer, and the reason is filled in.
  const auto damaged = DecodeAnswer(VXServeFrame(core, handle, Frame(9, 0), {}, &why));
  ASSERT_TRUE(damaged);
  EXPECT_EQ(damaged->Error, EPROTO);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(serve({TVXWireKind::Write, 0, {}}).Error, EINVAL);  // the handle is in no message
  // handle + 1 was never opened, so even a well-formed read of one byte gets EBADF.
  EXPECT_EQ(DecodeAnswer(VXServeFrame(core, handle + 1, Frame(3, 1), {}))->Error, EBADF);
}

}  // namespace
}  // namespace elx::vxdrv
