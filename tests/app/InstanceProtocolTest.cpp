// Frames between a later start of the program and the running one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/InstanceProtocol.h"
#include "tests/TestUtil.h"
#include "tests/app/ProcessStateGuard.h"

namespace elx {
namespace {

using TBytes = std::vector<uint8_t>;

// Four bytes, least significant first, which is the byte order these tests build by hand.
TBytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
TBytes Cat(std::initializer_list<TBytes> parts) {
  TBytes out;
  for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A string sent as its 32-bit length followed by its bytes.
TBytes Text(const std::string& s) { return Cat({U32(uint32_t(s.size())), TBytes(s.begin(), s.end())}); }
// Prefixes a payload with its 32-bit length, as a whole frame on the wire.
TBytes Frame(const TBytes& payload) { return Cat({U32(uint32_t(payload.size())), payload}); }

// Four requests are encoded into one stream and fed in pieces of 1 byte, 3 bytes and the whole
// stream. Each split must yield the same requests, in order.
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
      // The last piece is cut to the bytes left; Add returns true while the reader is accepting
      // input.
      EXPECT_TRUE(reader.Add(std::span(stream).subspan(i, std::min(piece, stream.size() - i))));
      while (auto r = reader.Next()) got.push_back(*r);
    }
    EXPECT_EQ(got, std::vector<TInstanceRequest>(std::begin(requests), std::end(requests)));
  }
}

// The rows build payloads as a request code, a text count and length-prefixed texts. Only a frame
// length above kMaxInstanceFrame counts as oversized; any other damage just fails. After a failure
// the reader takes nothing more.
TEST(InstanceProtocol, DamagedFramesAreRefused) {
  struct {
    const char* Name;
    TBytes Bytes;
    bool Oversized = false;
  } rows[] = {
      {"unknown request", Frame(Cat({U32(7), U32(0)}))},
      {"payload shorter than its head", Frame(Cat({U32(1)}))},
      {"text longer than the frame", Frame(Cat({U32(1), U32(1), U32(50), TBytes{'a'}}))},
      {"fewer texts than counted", Frame(Cat({U32(1), U32(2), Text("a")}))},
      {"bytes after the texts", Frame(Cat({U32(1), U32(1), Text("a"), TBytes{0}}))},
      {"too many texts", Frame(Cat({U32(1), U32(uint32_t(kMaxInstanceTexts + 1))}))},
      {"frame announced too long", U32(uint32_t(kMaxInstanceFrame + 1)), true},
      {"second frame announced too long", Cat({EncodeInstanceFrame({}), U32(0xFFFFFFFF)}), true},
      {"length near the top of the range", Frame(Cat({U32(1), U32(1), U32(0xFFFFFFFF)}))},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.Name);
    TInstanceFrameReader reader;
    reader.Add(r.Bytes);
    // Drains any frames that come before the damage, such as the valid empty frame in the second
    // oversized row.
    while (reader.Next()) {
    }
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(reader.Oversized(), r.Oversized);
    EXPECT_FALSE(reader.Add(EncodeInstanceFrame({})));  // nothing more is taken
    EXPECT_FALSE(reader.Next().has_value());
  }
}

// A frame that is one byte short yields nothing and is not an error; the missing byte completes
// it.
TEST(InstanceProtocol, AnIncompleteFrameWaits) {
  const TBytes f = EncodeInstanceFrame({TInstanceRequestCode::OpenFiles, {"a.VXF"}});
  TInstanceFrameReader reader;
  EXPECT_TRUE(reader.Add(std::span(f).first(f.size() - 1)));
  EXPECT_FALSE(reader.Next().has_value());
  EXPECT_FALSE(reader.Failed());
  EXPECT_TRUE(reader.Add(std::span(f).last(1)));
  EXPECT_TRUE(reader.Next().has_value());
}

// A plain socket name goes into an "elutrix" folder under XDG_RUNTIME_DIR. If that variable is
// empty or unset, the folder is /tmp/elutrix-<uid>. Paths are kept as given, with relative ones
// made absolute against the working directory.
TEST(InstanceSocket, APlainNameLivesInTheUsersRuntimeFolder) {
  struct {
    const char* Name;
    const char* Runtime;  // XDG_RUNTIME_DIR, nullptr: unset
    std::string Socket;
    std::string Expected;
  } rows[] = {
      {"runtime folder", "/run/user/7", "Elutrix", "/run/user/7/elutrix/Elutrix"},
      {"empty runtime folder is none", "", "Elutrix", "/tmp/elutrix-" + std::to_string(::getuid()) + "/Elutrix"},
      {"no runtime folder", nullptr, "x", "/tmp/elutrix-" + std::to_string(::getuid()) + "/x"},
      {"a path is taken as it is", "/run/user/7", "/srv/elx/inst", "/srv/elx/inst"},
      {"a relative path is made absolute", "/run/user/7", "sub/inst",
       std::filesystem::current_path().string() + "/sub/inst"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // The guard is used so that the variable changes stay within this row.
    test::TProcessStateGuard guard;
    if (row.Runtime)
      ::setenv("XDG_RUNTIME_DIR", row.Runtime, 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceSocketPath(row.Socket), row.Expected);
  }
}

// lstat reports the link itself rather than its target; the mask keeps the permission and special
// bits, and -1 means the path is missing.
int ModeOf(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Only a folder no other user can write to, or look into, may hold the socket; a missing one is
// made so.
TEST(InstanceSocket, TheFolderIsTheUsersOwnOrRefused) {
  namespace fs = std::filesystem;
  struct {
    const char* Name;
    std::function<void(const fs::path& folder)> Lay;  // lays out the folder of the socket
    TInstanceFolderError Expected;
    std::string Says;  // in the message after the folder's name
  } rows[] = {
      {"missing with its parent (both made 0700)", [](const fs::path&) {}, TInstanceFolderError::None, ""},
      {"the user's own",
       [](const fs::path& f) {
         fs::create_directories(f);
         ::chmod(f.c_str(), 0700);
       },
       TInstanceFolderError::None, ""},
      {"open to others",
       [](const fs::path& f) {
         fs::create_directories(f);
         ::chmod(f.c_str(), 0755);
       },
       TInstanceFolderError::OpenToOthers, "is open to other users (mode 0755)"},
      {"writable by the group",
       [](const fs::path& f) {
         fs::create_directories(f);
         ::chmod(f.c_str(), 0770);
       },
       TInstanceFolderError::OpenToOthers, "(mode 0770)"},
      {"a link to a folder of the user's own",
       [](const fs::path& f) {
         fs::create_directories(f.parent_path() / "real");
         ::chmod((f.parent_path() / "real").c_str(), 0700);
         fs::create_directory_symlink(f.parent_path() / "real", f);
       },
       TInstanceFolderError::SymbolicLink, "is a symbolic link"},
      {"a file",
       [](const fs::path& f) {
         fs::create_directories(f.parent_path());
         test::WriteBytes(f.string(), "x");
       },
       TInstanceFolderError::NotAFolder, "is not a folder"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    test::TTempDir dir;
    const fs::path folder = dir.Path() / "parent" / "elutrix";
    row.Lay(folder);
    // Measured after Lay, so only the first row, which lays out nothing, starts with a missing
    // parent.
    const bool missing = !fs::exists(folder.parent_path());
    const TInstanceFolderCheck check = PrepareInstanceFolder((folder / "Elutrix").string());
    EXPECT_EQ(check.Error, row.Expected) << check.Message;
    if (missing) {
      EXPECT_EQ(ModeOf(folder.parent_path()), 0700);
    }
    if (row.Expected == TInstanceFolderError::None) {
      EXPECT_EQ(ModeOf(folder), 0700);
      EXPECT_TRUE(check.Message.empty());
    } else {
      // Every refusal names the folder first, followed by the row's own reason.
      EXPECT_NE(check.Message.find("instance socket folder " + folder.string() + " "), std::string::npos)
          << check.Message;
      EXPECT_NE(check.Message.find(row.Says), std::string::npos) << check.Message;
    }
  }
}

TEST(InstanceSocket, AFolderOfAnotherUserIsRefused) {
  // Only root can hand a folder to another user, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  test::TTempDir dir;
  const std::filesystem::path folder = dir.Path() / "elutrix";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  const TInstanceFolderCheck check = PrepareInstanceFolder((folder / "Elutrix").string());
  EXPECT_EQ(check.Error, TInstanceFolderError::OtherOwner);
  EXPECT_EQ(check.Message, "instance socket folder " + folder.string() + " belongs to another user (uid 65534)");
}

}  // namespace
}  // namespace elx
