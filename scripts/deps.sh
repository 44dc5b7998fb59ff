# Sourced by the build scripts: installs the Debian packages the project needs, only when missing.
ELX_PACKAGES=(cmake ninja-build g++ ccache clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev nlohmann-json3-dev qt6-base-dev qt6-serialport-dev libcups2-dev fonts-dejavu-core poppler-utils libcli11-dev libnetcdf-dev netcdf-bin lua5.4 liblua5.4-dev pkgconf)

elx_install_deps() {
  local missing=()
  for p in "${ELX_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
