#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# The one list of packages: later parts of the system add theirs here.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ gcc pkg-config ccache
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev libvulkan-dev
  # the button pictures (SVG)
  qt6-svg-dev
  # libraries
  libzip-dev zlib1g-dev libgif-dev libpng-dev libhidapi-dev libusb-1.0-0-dev
  libfreetype-dev libfontconfig-dev fontconfig fonts-dejavu-core fonts-dejavu-extra
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # the zip reader's tests make their archives with the zip tools and check against them
  zip unzip
  # the command references' test reads the PDF documents' text (pdftotext)
  poppler-utils
  # the colour-reduction benchmark's peer (convert)
  imagemagick
  # the image-file thumbnail benchmark's peer (gdk-pixbuf-thumbnailer)
  libgdk-pixbuf2.0-bin
  # the Ethernet tests' private network namespace (ip; unshare comes with util-linux)
  iproute2
  # running without a display
  xvfb xauth
  # the splash clip (played through GStreamer)
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # checking desktop entries
  desktop-file-utils
  # the project file type's database, and gio as the tests' oracle of it
  shared-mime-info libglib2.0-bin
  # the command editor's text component
  libqscintilla2-qt6-dev
  # the Java App build (javac, jar) and the Java class library
  openjdk-17-jdk-headless
  # the program update's signature check (libcrypto); pkexec raises the USB
  # setup's helper (only by hand: the tests never run it)
  libssl-dev pkexec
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

install_command="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null 2>&1; then
  echo "Installing: ${missing[*]}"
  # sudo drops exported variables: the setting goes on its command line.
  sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These packages are missing: ${missing[*]}" >&2
  echo "Installing them needs root, and sudo is not available. As root, run:" >&2
  echo "  $install_command" >&2
  exit 1
fi
