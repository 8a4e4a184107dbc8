#!/usr/bin/env bash
# Installs the Debian packages Vellmoor needs to build, run and test.
# Only missing packages are installed; a machine that has them all is left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6opengl6-dev libqt6openglwidgets6 qt6-declarative-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils
  libgtest-dev
  libsndfile1-dev libsdl2-dev libkissfft-dev
  libaubio-dev # only for the benchmark that sets our beats beside aubio's
  libzstd-dev zlib1g-dev
  xvfb xauth x11-utils xdotool imagemagick
  fonts-dejavu-core fonts-liberation
  lame vorbis-tools sox
  pulseaudio pulseaudio-utils # a real sound server the live-sound tests start for themselves
  desktop-file-utils appstream shared-mime-info man-db librsvg2-bin python3
  clang libclang-rt-14-dev
  libc-l10n # the C library's messages in other languages, which the tests keep out of English ones
  tshark # reads our E1.31 and Art-Net packets back in a test (skipped without it)
  dbus-daemon at-spi2-core python3-pyatspi # the check through the accessibility bus, as a screen reader reads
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

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
