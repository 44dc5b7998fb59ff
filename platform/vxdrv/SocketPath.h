#pragma once
// Where the driver daemon's socket lives.
#include <string>
#include <string_view>

namespace elx::vxdrv {

// The socket path: the environment variable VXNET_SOCKET when set and not empty; else
// configured when not empty; else "$XDG_RUNTIME_DIR/elutrix/VX_DRV.sock" when XDG_RUNTIME_DIR
// is set (and not empty), else "/tmp/elutrix-<uid>/VX_DRV.sock".
std::string VXNetSocketPath(std::string_view configured);

}  // namespace elx::vxdrv
