#pragma once
// Where the driver daemon's socket lives, and the folder that must hold it.
#include <string>
#include <string_view>

namespace elx::vxdrv {

// The socket path: the environment variable VXNET_SOCKET when set and not empty; else
// configured when not empty; else "$XDG_RUNTIME_DIR/elutrix/VX_DRV.sock" when XDG_RUNTIME_DIR
// is set (and not empty), else "/tmp/elutrix-<uid>/VX_DRV.sock".
std::string VXNetSocketPath(std::string_view configured);

// Why the folder of a socket is not fit to hold it.
enum class TSocketFolderError {
  None,
  CannotCreate,
  CannotExamine,
  SymbolicLink,
  NotAFolder,
  OtherOwner,    // belongs to another user
  OpenToOthers,  // group or others have any access
};

struct TSocketFolderCheck {
  TSocketFolderError Error = TSocketFolderError::None;
  std::string Message;  // names the folder and the fault
  bool Ok() const { return Error == TSocketFolderError::None; }
};

// Readies the folder of socketPath as the user's own: made with mode 0700 when missing (with its
// missing parents); refused when it is a symbolic link or no folder, belongs to another user (the
// effective one), or grants group or others any access. The daemon serves only from such a
// folder, where no other user can put or replace a socket.
TSocketFolderCheck PrepareSocketFolder(const std::string& socketPath);

}  // namespace elx::vxdrv
