#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test both
# programs (Linux and Windows builds). Does nothing when all is there.
set -euo pipefail
packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev googletest libbenchmark-dev libcli11-dev nlohmann-json3-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev
    g++-mingw-w64-x86-64 wine wine64
    binutils srecord
    clang libclang-rt-14-dev clang-format
    xvfb xauth imagemagick xdotool
    nsis dpkg-dev help2man python3-markdown unzip
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
[ -n "${APT_UPDATED:-}" ] || $sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
