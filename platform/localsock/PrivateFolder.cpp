/*
 * Works out a socket path's folder, creates each missing folder on the way to it, then inspects
 * the final folder without following a symbolic link. Prefixes are walked shortest first, so
 * parents exist before children, and existing ones are left untouched. An empty result means
 * success; otherwise it holds an error kind and a message of role, folder and fault.
 */
#include "platform/localsock/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace elx {

TPrivateFolderCheck PreparePrivateFolder(const std::string& socketPath, std::string_view role) {
  const std::size_t slash = socketPath.rfind('/');
  // Examples: "a.sock" gives ".", "/a.sock" gives "/", and "/run/x/a.sock" gives "/run/x".
  const std::string folder =
      slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : socketPath.substr(0, slash);
  auto fail = [&](TPrivateFolderError error, const std::string& what) {
    return TPrivateFolderCheck{error, std::string(role) + " " + folder + " " + what};
  };
  // Missing folders are made for the user alone, whatever the umask.
  for (std::size_t pos = folder.find('/', 1);; pos = folder.find('/', pos + 1)) {
    // The search starts at index 1 so a leading slash yields no empty prefix; for "/run/x" the
    // loop visits "/run", then, with npos, "/run/x" itself.
    const std::string part = folder.substr(0, pos);
    struct stat st {};
    if (::stat(part.c_str(), &st) != 0) {
      if (errno != ENOENT)
        return fail(TPrivateFolderError::CannotExamine, "cannot be examined: " + std::string(std::strerror(errno)));
      if (::mkdir(part.c_str(), 0700) == 0)
        ::chmod(part.c_str(), 0700);
      else if (errno != EEXIST)
        return fail(TPrivateFolderError::CannotCreate, "cannot be created: " + std::string(std::strerror(errno)));
    }
    if (pos == std::string::npos) break;
  }
  struct stat st {};
  // Only the final folder is checked for link, kind, owner and mode; the parents are only made to
  // exist.
  if (::lstat(folder.c_str(), &st) != 0)
    return fail(TPrivateFolderError::CannotExamine, "cannot be examined: " + std::string(std::strerror(errno)));
  if (S_ISLNK(st.st_mode)) return fail(TPrivateFolderError::SymbolicLink, "is a symbolic link");
  if (!S_ISDIR(st.st_mode)) return fail(TPrivateFolderError::NotAFolder, "is not a folder");
  if (st.st_uid != ::geteuid())
    return fail(TPrivateFolderError::OtherOwner, "belongs to another user (uid " + std::to_string(st.st_uid) + ")");
  // Any group or other bit fails, and the message shows the permission bits in octal, such as
  // 0750.
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    return fail(TPrivateFolderError::OpenToOthers, std::string("is open to other users (mode ") + mode + ")");
  }
  return {};
}

}  // namespace elx
