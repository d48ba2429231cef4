#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need; the
# Windows build also takes Debian's source packages (tools/windows-deps.sh).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends \
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format \
  libgtest-dev libgmock-dev googletest libbenchmark-dev nlohmann-json3-dev rapidjson-dev \
  libssl-dev openssl ca-certificates zlib1g-dev libidn2-dev libldns-dev \
  libimgui-dev libstb-dev libglfw3-dev libgl-dev libgl1-mesa-dri libglx-mesa0 fonts-dejavu-core \
  iproute2 util-linux python3 python3-zeroconf nginx-light curl \
  libx11-dev libxdamage-dev xvfb xauth xdotool x11-utils imagemagick \
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev wine64 icoutils
