/*
 * Picks the driver daemon's socket path from a fixed order of sources, and readies the folder that
 * holds the socket through the shared private-folder check.
 */
#include "platform/vxdrv/SocketPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace elx::vxdrv {

std::string VXNetSocketPath(std::string_view configured) {
  // An empty VXNET_SOCKET counts as unset and falls through to the configured path.
  if (const char* env = std::getenv("VXNET_SOCKET"); env && *env) return env;
  if (!configured.empty()) return std::string(configured);
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string(runtime) + "/elutrix/VX_DRV.sock";
  return "/tmp/elutrix-" + std::to_string(::getuid()) + "/VX_DRV.sock";
}

TSocketFolderCheck PrepareSocketFolder(const std::string& socketPath) {
  return PreparePrivateFolder(socketPath, "driver socket folder");
}

}  // namespace elx::vxdrv
