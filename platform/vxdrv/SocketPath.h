#pragma once
// Where the driver daemon's socket lives, and the folder that must hold it.
#include <string>
#include <string_view>

#include "platform/localsock/PrivateFolder.h"

namespace elx::vxdrv {

// The socket path: the environment variable VXNET_SOCKET when set and not empty; else
// configured when not empty; else "$XDG_RUNTIME_DIR/elutrix/VX_DRV.sock" when XDG_RUNTIME_DIR
// is set (and not empty), else "/tmp/elutrix-<uid>/VX_DRV.sock".
std::string VXNetSocketPath(std::string_view configured);

using TSocketFolderError = TPrivateFolderError;
using TSocketFolderCheck = TPrivateFolderCheck;

// Readies the folder of socketPath as the user's own (PreparePrivateFolder, "driver socket
// folder"). The daemon serves only from such a folder, where no other user can put or replace a
// socket.
TSocketFolderCheck PrepareSocketFolder(const std::string& socketPath);

}  // namespace elx::vxdrv
