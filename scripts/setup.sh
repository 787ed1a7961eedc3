#!/usr/bin/env bash
# Installs the Debian packages that building and running Grupmark need; with --tests also the
# test tool chain (GoogleTest, clang and its fuzzer, a virtual X display and its tools,
# ImageMagick, the desktop-entry and man-page validators, the Debian packaging tools, R to
# read the journal back).
# Usage: setup.sh [--tests]
set -euo pipefail
packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev zlib1g-dev console-setup-linux
  libx11-dev libxext-dev libxtst-dev libxdamage-dev libboost-math-dev libcairo2-dev fonts-dejavu-core
  libjpeg62-turbo-dev libtiff-dev libwebp-dev libexif-dev libopencv-imgproc-dev)
if [ "${1:-}" = "--tests" ]; then
  packages+=(libgtest-dev clang libclang-rt-dev clang-format xvfb xdotool x11-utils imagemagick
    desktop-file-utils man-db groff-base dpkg-dev file r-base-core libsdl2-image-dev)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
