#pragma once
// The folder of a local socket that only its own user may reach: whoever can write into the folder
// of a socket can put a socket of their own in its place, and a client would then talk to them.
// Standard C++ and POSIX only.
#include <string>
#include <string_view>

namespace elx {

// Why a folder is not fit to hold a socket of the user's own.
enum class TPrivateFolderError {
  None,
  CannotCreate,
  CannotExamine,
  SymbolicLink,
  NotAFolder,
  OtherOwner,    // belongs to another user
  OpenToOthers,  // group or others have any access
};

struct TPrivateFolderCheck {
  TPrivateFolderError Error = TPrivateFolderError::None;
  std::string Message;  // "<role> <folder> <fault>"
  bool Ok() const { return Error == TPrivateFolderError::None; }
};

// Readies the folder of socketPath as the user's own: made with mode 0700 when missing (with its
// missing parents); refused when it is a symbolic link or no folder, belongs to another user (the
// effective one), or grants group or others any access. `role` names the folder in the message
// ("instance socket folder").
TPrivateFolderCheck PreparePrivateFolder(const std::string& socketPath, std::string_view role);

}  // namespace elx
