#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# The one list of packages: later parts of the system add theirs here.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ gcc pkg-config ccache
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev libvulkan-dev
  # libraries
  libzip-dev zlib1g-dev libgif-dev libpng-dev libhidapi-dev libusb-1.0-0-dev
  libfreetype-dev libfontconfig-dev fontconfig fonts-dejavu-core fonts-dejavu-extra
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # the Ethernet tests' private network namespace (ip; unshare comes with util-linux)
  iproute2
  # running without a display
  xvfb xauth
  # the splash clip (played through GStreamer)
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # checking desktop entries
  desktop-file-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
