#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing picboard need.
# Quiet and quick when everything is already there.
set -euo pipefail

PACKAGES=(
  # build tools
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev clang-format clang-tidy
  # libraries
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-translations-l10n qt6-l10n-tools
  libpng-dev zlib1g-dev libjpeg62-turbo-dev libgif-dev libtiff-dev libdeflate-dev liblcms2-dev
  libwebp-dev libavif-dev libheif-dev qt6-svg-dev
  libx11-dev libx11-xcb-dev libxcb1-dev libxi-dev
  # fonts for the Japanese interface
  fonts-ipafont-gothic
  # metric-compatible stand-ins for the Windows faces that metafiles name (Arial, Times New
  # Roman, Courier New, Calibri, Cambria)
  fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
  # tests and benchmarks
  libgtest-dev libbenchmark-dev xvfb xdotool imagemagick x11-utils xauth util-linux e2fsprogs
  # the dropped formats' own encoders and decoders, which make and check the test pictures
  webp libavif-bin libheif-examples librsvg2-bin
  # tagged test pictures: Exif orientations written by exiftool, a real Adobe RGB profile
  libimage-exiftool-perl colord-data
  # packaging checks
  dpkg-dev desktop-file-utils appstream file
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
