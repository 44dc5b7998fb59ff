// Safe save: the old file stays until the new one is complete, failures are reported, the tree
// counts as saved only when the file really has its new content, and saves at the same time,
// through links or beside other files of the same base name keep everyone's content.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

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

// A temporary of a save of `path`: beside it, its name followed by a part of its own and ".TMP".
bool IsTemporaryOf(const std::string& temp, const std::string& path) {
  return temp.starts_with(path + ".") && temp.ends_with(".TMP") && temp.size() > path.size() + 5;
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
  const std::string error = ErrorText([&] { root.SaveToFile(path); });
  EXPECT_TRUE(root.Modified());
  EXPECT_EQ(root.FileName(), "");
  EXPECT_TRUE(fs::is_directory(path));
  // The new content stays under the temporary name the message gives.
  const std::vector<std::string> entries = DirEntries(dir.Path());
  ASSERT_EQ(entries.size(), 2u);
  const std::string temp = dir / entries[entries[0] == "doc.VXF" ? 1 : 0];
  EXPECT_EQ(error, "Could not rename file: " + temp + " -> " + path);
  EXPECT_TRUE(IsTemporaryOf(temp, path)) << temp;
  TVXFObj loaded;
  loaded.LoadFromFile(temp);
  EXPECT_EQ(ChildrenText(loaded), ChildrenText(root));
  ASSERT_FALSE(services.ConsoleLines.empty());
  EXPECT_EQ(services.ConsoleLines[0].find("Error renaming file " + temp + " to " + path + " ErID:"), 0u);
  ASSERT_FALSE(services.LogLines.empty());
  EXPECT_NE(services.LogLines[0].find("RenameFile: " + temp + " -> " + path + " "), std::string::npos);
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
  // The new content stays behind.
  const std::vector<std::string> entries = DirEntries(dir.Path());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_TRUE(IsTemporaryOf(dir / entries[1], path)) << entries[1];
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
    EXPECT_TRUE(fs::exists(tmp));  // created for this save alone
    WriteBytes(tmp, "new");
    EXPECT_EQ(Content(path), "old");  // untouched until the new content is complete
  });
  EXPECT_TRUE(IsTemporaryOf(seen, path)) << seen;
  EXPECT_EQ(Content(path), "new");
  EXPECT_EQ(DirEntries(dir.Path()), std::vector<std::string>({"out.TXT"}));
}

// Files beside the document that look like a temporary of an earlier kind, or are one of
// another save, belong to someone else: a save neither deletes nor reuses them.
TEST_F(SafeSave, OtherFilesOfTheBaseNameSurvive) {
  TTempDir dir;
  const std::string path = dir / "X.VXF";
  const std::vector<std::string> others = {"X.TMP", "x.tmp", "X.VXF.TMP", "X.VXT"};
  for (const std::string& name : others) WriteBytes(dir / name, "mine: " + name);
  TVXFObj root;
  root.Add(TSVID)->Add(TSVLID);
  root.SaveToFile(path);
  root.SaveToFile(path);
  for (const std::string& name : others) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Content(dir / name), "mine: " + name);
  }
  EXPECT_EQ(DirEntries(dir.Path()).size(), others.size() + 1);
  TVXFObj loaded;
  loaded.LoadFromFile(path);
  EXPECT_EQ(ChildrenText(loaded), ChildrenText(root));
}

// Saves at the same time, in two threads: of two names with one base name each keep their own
// content, and of one name the file is always one of the two, complete.
TEST_F(SafeSave, ConcurrentSavesKeepTheirOwnContent) {
  TTempDir dir;
  const std::string data = dir / "X.VXF", tmpl = dir / "X.VXT";
  constexpr int kRounds = 100;
  // Large enough that writing takes a while, different in every round and for every writer.
  auto content = [](char who, int round) {
    return std::string(1, who) + std::to_string(round) + std::string(64 * 1024, char('a' + round % 26)) + who;
  };
  std::atomic<int> failures{0};
  auto saver = [&](const std::string& ownPath, const std::string& sharedPath, char who) {
    for (int round = 0; round < kRounds; ++round) {
      const std::string mine = content(who, round);
      try {
        SaveStreamSafely(ownPath, [&](TVXStream& out) { out.Write(mine.data(), mine.size()); });
        if (Content(ownPath) != mine) ++failures;
        SaveStreamSafely(sharedPath, [&](TVXStream& out) { out.Write(mine.data(), mine.size()); });
      } catch (const std::exception&) {
        ++failures;
      }
    }
  };
  const std::string shared = dir / "shared.VXF";
  std::thread a(saver, data, shared, 'A');
  std::thread b(saver, tmpl, shared, 'B');
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Content(data), content('A', kRounds - 1));
  EXPECT_EQ(Content(tmpl), content('B', kRounds - 1));
  const std::string last = Content(shared);
  EXPECT_TRUE(last == content('A', kRounds - 1) || last == content('B', kRounds - 1)) << last.substr(0, 8);
  EXPECT_EQ(DirEntries(dir.Path()), std::vector<std::string>({"X.VXF", "X.VXT", "shared.VXF"}));
}

// A document reached through a symbolic link: the file the link points to gets the new
// content, and the link stays a link (also through a chain of links, and to a file yet to be).
TEST_F(SafeSave, SaveThroughALinkWritesItsTarget) {
  struct TCase {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Links;  // link, what it points to
    std::string Target;                                      // relative to the folder
    bool TargetExists;
  };
  const std::vector<TCase> cases = {
      {"relative link", {{"doc.VXF", "data/real.VXF"}}, "data/real.VXF", true},
      {"absolute link", {{"doc.VXF", "@/data/real.VXF"}}, "data/real.VXF", true},
      {"chain of links", {{"doc.VXF", "mid.VXF"}, {"mid.VXF", "data/real.VXF"}}, "data/real.VXF", true},
      {"link into a folder of its own", {{"data/doc.VXF", "../real.VXF"}}, "real.VXF", true},
      {"dangling link", {{"doc.VXF", "data/new.VXF"}}, "data/new.VXF", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir dir;
    fs::create_directories(dir.Path() / "data");
    const std::string target = dir / c.Target;
    if (c.TargetExists) WriteBytes(target, "old");
    for (const auto& [link, to] : c.Links)
      fs::create_symlink(to.starts_with("@") ? dir.Path().string() + to.substr(1) : to, dir.Path() / link);
    const std::string path = dir / c.Links.front().first;
    TVXFObj root;
    root.Add(TSVID)->Add(TSVLID);
    root.SaveToFile(path);
    for (const auto& [link, to] : c.Links) EXPECT_TRUE(fs::is_symlink(dir.Path() / link)) << link;
    TVXFObj loaded;
    loaded.LoadFromFile(target);
    EXPECT_EQ(ChildrenText(loaded), ChildrenText(root));
    EXPECT_EQ(root.FileName(), path);  // the document keeps the name it was saved under
    size_t files = 0;
    for (auto& e : fs::recursive_directory_iterator(dir.Path()))
      if (e.is_regular_file() && !e.is_symlink()) ++files;
    EXPECT_EQ(files, 1u) << "no temporary left";
  }
}

// The new file has the permissions of the one it replaces; a new file those the process
// creates files with.
TEST_F(SafeSave, PermissionsOfTheOldFileAreKept) {
  TTempDir dir;
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const std::string path = dir / "doc.VXF";
  TVXFObj root;
  root.Add(TSVID);
  root.SaveToFile(path);
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0666 & ~mask));
  for (fs::perms p : {fs::perms(0600), fs::perms(0640), fs::perms(0664)}) {
    SCOPED_TRACE(int(p));
    fs::permissions(path, p);
    root.SaveToFile(path);
    EXPECT_EQ(fs::status(path).permissions(), p);
  }
}

}  // namespace
}  // namespace elx::test
