// Safe save: the old file stays until the new one is complete, failures are reported, and the
// tree counts as saved only when the file really has its new content.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "core/EVXObj.h"
#include "core/SafeFile.h"
#include "tests/core/TestTypes.h"

namespace elx::test {
namespace {

namespace fs = std::filesystem;

class SafeSave : public TRecordTest {};

// A data stream whose content cannot be read: writing the file fails half-way.
class TUnreadableStream : public TVXStream {
 public:
  size_t Read(void*, size_t) override { throw std::runtime_error("read failed"); }
  void Write(const void*, size_t) override {}
  void Seek(uint64_t) override {}
  uint64_t Position() const override { return 0; }
  uint64_t Size() const override { return 16; }
  void SetSize(uint64_t) override {}
};

std::string Content(const std::string& path) {
  auto b = ReadBytes(path);
  return std::string(b.begin(), b.end());
}

std::vector<std::string> DirEntries(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(SafeSave, SavingReplacesTheFileAndLeavesNoTemporary) {
  for (std::string_view name : {"doc.VXF", "doc.TMP", "doc.ASC", "doc", "sub.d/doc"}) {
    SCOPED_TRACE(name);
    TTempDir dir;
    const std::string path = dir / std::string(name);
    fs::create_directories(fs::path(path).parent_path());
    WriteBytes(path, "old");
    TRecordingServices services({.DebugLogging = true});
    TVXFObj root;
    root.Add(TSVID)->Add(TSVLID);
    TLogUsr usr(&root);
    root.SaveToFile(path);
    EXPECT_EQ(DirEntries(fs::path(path).parent_path()), std::vector<std::string>({fs::path(path).filename().string()}));
    TVXFObj loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(ChildrenText(loaded), ChildrenText(root));
    EXPECT_EQ(root.FileName(), path);
    EXPECT_EQ(root.Modified(), name == "doc.ASC");  // a text copy does not count as saved
    EXPECT_EQ(services.LogLines.at(0).find("DEB: TVXObj(TSV).SaveToFile(" + path + ")"), 0u);
  }
}

TEST_F(SafeSave, SavingUnderANameTellsTheUsersOfTheRootAndItsChildren) {
  TTempDir dir;
  TVXFObj root;
  TVXObj* view = root.Add(TSVID);
  TLogUsr onRoot(&root), onView(view);
  root.SaveToFile(dir / "new.VXF");
  EXPECT_EQ(root.FileName(), dir / "new.VXF");
  EXPECT_EQ(onRoot.CountOf(vxnFileNameChanged), 1);
  EXPECT_EQ(onView.CountOf(vxnFileNameChanged), 1);
  root.LoadFromFile(dir / "new.VXF");
  EXPECT_EQ(onRoot.CountOf(vxnFileNameChanged), 2);
}

TEST_F(SafeSave, FailedWriteKeepsTheOldFile) {
  for (std::string_view name : {"doc.VXF", "doc.TMP", "doc.ASC"}) {
    SCOPED_TRACE(name);
    TTempDir dir;
    const std::string path = dir / std::string(name);
    WriteBytes(path, "old");
    TVXFObj root;
    root.Add(TSAID)->Add(TSADID)->SetDataStream(std::make_unique<TUnreadableStream>());
    EXPECT_THROW(root.SaveToFile(path), std::runtime_error);
    EXPECT_EQ(Content(path), "old");
    EXPECT_EQ(DirEntries(dir.Path()), std::vector<std::string>({std::string(name)}));
    EXPECT_TRUE(root.Modified());
    EXPECT_EQ(root.FileName(), "");
  }
}

TEST_F(SafeSave, FailedRenameIsAFailure) {
  TTempDir dir;
  const std::string path = dir / "doc.VXF";
  fs::create_directory(path);  // a directory that cannot be replaced by a file
  WriteBytes(path + "/inside", "x");
  TRecordingServices services;
  TVXFObj root;
  root.Add(TSVID);
  EXPECT_EQ(ErrorText([&] { root.SaveToFile(path); }), "Could not rename file: " + (dir / "doc.TMP") + " -> " + path);
  EXPECT_TRUE(root.Modified());
  EXPECT_EQ(root.FileName(), "");
  EXPECT_TRUE(fs::is_directory(path));
  ASSERT_FALSE(services.ConsoleLines.empty());
  EXPECT_EQ(services.ConsoleLines[0].find("Error renaming file " + (dir / "doc.TMP") + " to " + path + " ErID:"), 0u);
  ASSERT_FALSE(services.LogLines.empty());
  EXPECT_NE(services.LogLines[0].find("RenameFile: " + (dir / "doc.TMP") + " -> " + path + " "), std::string::npos);
}

TEST_F(SafeSave, WriteProtectedFileIsNotReplaced) {
  TTempDir dir;
  const std::string path = dir / "doc.VXF";
  WriteBytes(path, "old");
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  TVXFObj root;
  root.Add(TSVID);
  EXPECT_EQ(ErrorText([&] { root.SaveToFile(path); }), "Could not delete old file: " + path);
  EXPECT_EQ(Content(path), "old");
  EXPECT_TRUE(fs::exists(dir / "doc.TMP"));  // the new content stays behind
  EXPECT_TRUE(root.Modified());
}

TEST_F(SafeSave, NoNameFails) {
  TVXFObj root;
  EXPECT_EQ(ErrorText([&] { root.SaveToFile(); }), "VXF 4001 SaveToFile");
  EXPECT_EQ(ErrorText([&] { root.LoadFromFile(); }), "VXF 4001 LoadFromFile");
}

// The same step for any writer of files: a writer that fails leaves the old file and no
// temporary; one that finishes replaces the file.
TEST_F(SafeSave, AnyWriterGoesThroughTheTemporary) {
  TTempDir dir;
  const std::string path = dir / "out.TXT";
  WriteBytes(path, "old");
  EXPECT_EQ(SafeSaveTempName(path), dir / "out.TMP");
  EXPECT_EQ(SafeSaveTempName(dir / "x.tmp"), dir / "x.tmp.TMP");
  EXPECT_EQ(SafeSaveTempName(dir / "a.b/c"), dir / "a.b/c.TMP");
  EXPECT_THROW(SaveStreamSafely(path,
                                [](TVXStream& out) {
                                  out.Write("half", 4);
                                  throw std::runtime_error("failed half-way");
                                }),
               std::runtime_error);
  EXPECT_EQ(Content(path), "old");
  EXPECT_EQ(DirEntries(dir.Path()), std::vector<std::string>({"out.TXT"}));
  std::string seen;
  SaveFileSafely(path, [&](const std::string& tmp) {
    seen = tmp;
    WriteBytes(tmp, "new");
    EXPECT_EQ(Content(path), "old");  // untouched until the new content is complete
  });
  EXPECT_EQ(seen, dir / "out.TMP");
  EXPECT_EQ(Content(path), "new");
  EXPECT_EQ(DirEntries(dir.Path()), std::vector<std::string>({"out.TXT"}));
}

}  // namespace
}  // namespace elx::test
