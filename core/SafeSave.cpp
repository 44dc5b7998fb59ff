// Files of record trees: the form is chosen by the extension (".ASC" text, anything else
// binary); saving writes a temporary file of its own beside the old one first and puts it in
// place of the old file.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/NumText.h"
#include "core/RecordIO.h"
#include "core/SafeFile.h"
#include "core/Services.h"

namespace elx {

static std::string UpperExt(const std::string& name) {
  std::string base = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
  size_t dot = base.rfind('.');
  return dot == std::string::npos ? std::string() : UpperCase(base.substr(dot));
}

void TVXObj::SaveToStream(TVXStream& out, int options) {
  if (options & soText)
    TVXObjIO::WriteText(*this, out, options, "");
  else
    TVXObjIO::WriteBinary(*this, out, options);
}

void TVXObj::LoadFromBytes(std::span<const uint8_t> bytes, bool text) {
  UpdateLock();
  try {
    Clear();
    if (text)
      TVXObjIO::LoadAllText(*this, bytes);
    else
      TVXObjIO::LoadAllBinary(*this, bytes);
  } catch (...) {
    UpdateUnlock();
    throw;
  }
  UpdateUnlock();
  SetModified(false);
}

void TVXObj::LoadFromFile(const std::string& name) {
  std::string fn = name.empty() ? FileName() : name;
  if (fn.empty()) throw EVXObj(RecID(), TVXObjError::NoFileName, "LoadFromFile");
  TVXFileImage image(fn);
  LoadFromBytes(image.Bytes(), UpperExt(fn) == ".ASC");
  SetFileName(fn);
}

void TVXObj::SetFileName(const std::string& name) {
  TVXObj* root = this;
  while (root->FOwner) root = root->FOwner;
  root->FFileName = name;
  UsersNotify(vxnFileNameChanged, this);
  for (auto& c : FChildren) c->UsersNotify(vxnFileNameChanged, c.get());
}

namespace {

namespace fs = std::filesystem;

// As many links as the system itself follows before it gives up.
constexpr int kMaxLinks = 40;

[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw EVXObj(what + " " + path + ": " + std::strerror(err));
}

// The file a save of `path` writes: the path itself, or the file its chain of symbolic links
// ends in (which need not exist yet). The links stay as they are.
std::string SaveTarget(const std::string& path) {
  fs::path p = path;
  for (int i = 0; i < kMaxLinks; ++i) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(p, ec))) return p.string();
    const fs::path to = fs::read_symlink(p, ec);
    if (ec) Fail("Cannot write file", path, ec.value());
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  Fail("Cannot write file", path, ELOOP);
}

// The temporary file of one save, created beside its target by this save alone. Removed when
// it goes, unless it is to stay (complete, but not put in place).
class TSaveTemp {
 public:
  // `mode`: the permissions it is created with (before the umask).
  TSaveTemp(const std::string& target, mode_t mode) {
    // Unique over processes (the pid) and the saves of one process (the counter); a name a
    // file already has, a user's own or one left behind, is skipped, never reused.
    static std::atomic<unsigned> counter{0};
    const size_t slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = target.substr(dir.size());
    for (int attempt = 0;; ++attempt) {
      const std::string suffix = "." + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".TMP";
      // The name may not grow beyond what a folder entry can hold.
      const size_t keep = std::min(base.size(), size_t(NAME_MAX) - suffix.size());
      FPath = dir + base.substr(0, keep) + suffix;
      FFd = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (FFd >= 0) return;
      const int err = errno;
      if (err != EEXIST || attempt >= 100) Fail("Cannot write file", target, err);
    }
  }
  ~TSaveTemp() {
    if (FFd >= 0) ::close(FFd);
    if (!FKeep) ::unlink(FPath.c_str());
  }
  TSaveTemp(const TSaveTemp&) = delete;
  TSaveTemp& operator=(const TSaveTemp&) = delete;

  const std::string& Path() const { return FPath; }
  // The descriptor, handed over to whoever closes it.
  int Release() { return std::exchange(FFd, -1); }
  void Close() {
    if (FFd >= 0) ::close(std::exchange(FFd, -1));
  }
  void Keep() { FKeep = true; }

 private:
  std::string FPath;
  int FFd = -1;
  bool FKeep = false;
};

// Gives the temporary file the owner and permissions of the file it replaces (a new file keeps
// those the process creates files with) and, unless its writer did, writes its data to the disk.
void Finish(const std::string& temp, const std::string& target, const struct stat* old, bool synced) {
  if (!old && synced) return;
  const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    Fail("Cannot write file", target, err);
  }
  int err = 0;
  if (old) {
    // Another owner is kept where the system lets us (as it does for the owner's group).
    if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) && ::fchown(fd, old->st_uid, old->st_gid) != 0)
      (void)!::fchown(fd, uid_t(-1), old->st_gid);
    if (::fchmod(fd, old->st_mode & 07777) != 0) err = errno;
  }
  if (err == 0 && !synced && ::fsync(fd) != 0) err = errno;
  ::close(fd);
  if (err) Fail("Cannot write file", target, err);
}

// The rename is on the disk once the folder is.
void SyncFolder(const std::string& target) {
  const fs::path dir = fs::path(target).parent_path();
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Creates the temporary file, has `write` fill it (and write it to the disk, when `writerSyncs`),
// and puts it in place of the target.
void SaveSafely(const std::string& path, const std::function<void(TSaveTemp&, const std::string& target)>& write,
                bool writerSyncs, const std::function<void(std::string_view)>& log) {
  auto logLine = [&](std::string_view line) { log ? log(line) : LogLine(line); };
  const std::string target = SaveTarget(path);
  // The content of a file that exists is readable only by its owner until it has that file's
  // permissions; a new file is made as the process makes files.
  struct stat before;
  TSaveTemp temp(target, ::stat(target.c_str(), &before) == 0 ? 0600 : 0666);
  write(temp, target);
  temp.Close();

  struct stat old;
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  // The complete temporary stays behind beside a write-protected file.
  if (replacing && !(old.st_mode & S_IWUSR)) {
    temp.Keep();
    throw EVXObj("Could not delete old file: " + target);
  }
  Finish(temp.Path(), target, replacing && S_ISREG(old.st_mode) ? &old : nullptr, writerSyncs);
  // rename replaces the old file in one step: there is no moment without either file.
  const std::string& tmp = temp.Path();
  if (std::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    if (Services().Console)
      Services().Console("Error renaming file " + tmp + " to " + target + " ErID:" + std::to_string(err));
    logLine("RenameFile: " + tmp + " -> " + target + " " + std::to_string(err) + "=" + std::strerror(err));
    std::error_code ec;
    if (fs::exists(tmp, ec) && std::rename(tmp.c_str(), target.c_str()) == 0) {
      logLine("RenameFile - retry succeeded.");
    } else {
      // The new content stays under the name the message gives.
      temp.Keep();
      throw EVXObj("Could not rename file: " + tmp + " -> " + target);
    }
  }
  temp.Keep();  // it is the target now
  SyncFolder(target);
}

}  // namespace

void SaveFileSafely(const std::string& path, const std::function<void(const std::string& tempPath)>& write,
                    const std::function<void(std::string_view)>& log) {
  SaveSafely(
      path,
      [&](TSaveTemp& temp, const std::string&) {
        temp.Close();
        write(temp.Path());
      },
      false, log);
}

void SaveStreamSafely(const std::string& path, const std::function<void(TVXStream& out)>& write,
                      const std::function<void(std::string_view)>& log) {
  SaveSafely(
      path,
      [&](TSaveTemp& temp, const std::string& target) {
        // Errors of the stream name the file the user saves, not the temporary.
        TVXFileStream fs(temp.Release(), target);
        write(fs);
        fs.Sync();
        fs.Close();
      },
      true, log);
}

void TVXObj::SaveToFile(const std::string& name) {
  std::string fn = name.empty() ? FileName() : name;
  if (fn.empty()) throw EVXObj(RecID(), TVXObjError::NoFileName, "SaveToFile");
  if (Services().Settings.DebugLogging) {
    std::string tag = FChildren.empty() ? TagText() : FChildren[0]->TagText();
    LogLine("DEB: TVXObj(" + tag + ").SaveToFile(" + fn + ")");
  }
  bool text = UpperExt(fn) == ".ASC";
  ComputeRecLen(true);
  SaveStreamSafely(
      fn, [&](TVXStream& out) { SaveToStream(out, text ? soText : 0); },
      [this](std::string_view line) { Log(line); });
  if (!FOwner) SetFileName(fn);  // tells the users, as every change of the name does
  if (!text) SetModified(false);
}

}  // namespace elx
