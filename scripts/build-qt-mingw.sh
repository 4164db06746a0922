#!/usr/bin/env bash
# Provides Qt 6 built for 64-bit Windows (mingw-w64) for the Windows build of
# the desktop programs, in a cache folder outside the work tree keyed by the
# Qt version, and prints that folder (the CMAKE_PREFIX_PATH for the cross
# build) as the last line of standard output. Everything else goes to
# standard error, with how long each stage took.
#
#   scripts/build-qt-mingw.sh [--from-source]
#
# Debian 12 ships no Qt for mingw-w64, but it ships the source of its own Qt
# (the qt6-base source package, 6.4.2). The script
#   1. adds deb-src entries beside the binary ones (once) and downloads that
#      source package with apt-get source --download-only,
#   2. unpacks it,
#   3. configures it for mingw-w64 (host tools moc, uic, rcc from the host's
#      Qt in /usr),
#   4. builds it (about 45 to 60 minutes of two cores) and installs it.
# When a prebuilt tarball of the same recipe is at hand and its checksum
# matches, it is unpacked instead (seconds); --from-source never uses it.
# The tarball is looked for in RADIO_PREBUILT_DIR, else in ../shared/prebuilt
# beside the repository (or beside its main checkout, from a git worktree).
#
# Idempotent: a complete cache (marked by its .complete file) is used as it
# is; a partial one is removed and made again. Concurrent runs wait for each
# other. RADIO_CACHE sets the cache root (default /var/cache/radiotools, or
# ~/.cache/radiotools when that cannot be written); RADIO_JOBS the build's
# parallelism (default: the cores). Needs apt-get rights (root or sudo) for the
# source build; scripts/install-deps.sh installs the rest.
set -euo pipefail

qt_version=6.4.2
prebuilt_name=qt6-mingw-$qt_version-x86_64.tar.xz
prebuilt_sha256=483af730ad0881c7cd7ac1b5f98555f5b5618c1dc989af0f15caf4bfdd01f221
source_tarball=qt6-base_$qt_version+dfsg.orig.tar.xz
source_folder=qtbase-everywhere-src-$qt_version

src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=lib.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

from_source=0
case "${1:-}" in
    "") ;;
    --from-source) from_source=1 ;;
    -h|--help) sed -n '2,29p' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) die "usage: build-qt-mingw.sh [--from-source]" ;;
esac

cache_root=${RADIO_CACHE:-/var/cache/radiotools}
if ! mkdir -p "$cache_root" 2>/dev/null || [ ! -w "$cache_root" ]; then
    [ -z "${RADIO_CACHE:-}" ] || die "cannot write the cache folder $cache_root"
    cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/radiotools
    mkdir -p "$cache_root"
fi
prefix=$cache_root/qt6-mingw-$qt_version
work=$cache_root/qt6-mingw-$qt_version.work # sources and build tree of a source build
stamp=$prefix/.complete

exec 9>"$cache_root/qt6-mingw-$qt_version.lock"
flock 9

# A cache made from source is kept even by --from-source; one unpacked from
# the tarball is kept unless --from-source asks for the source build.
if [ -f "$stamp" ] && { [ $from_source = 0 ] || grep -qx "source" "$stamp"; }; then
    log "Qt $qt_version for mingw-w64 is in $prefix ($(cat "$stamp"))"
    echo "$prefix"
    exit 0
fi

find_prebuilt() {
    local dir candidates=()
    [ -n "${RADIO_PREBUILT_DIR:-}" ] && candidates+=("$RADIO_PREBUILT_DIR")
    candidates+=("$src/../shared/prebuilt")
    local common
    if common=$(git -C "$src" rev-parse --path-format=absolute --git-common-dir 2>/dev/null); then
        candidates+=("$(dirname "$common")/../shared/prebuilt")
    fi
    for dir in "${candidates[@]}"; do
        if [ -f "$dir/$prebuilt_name" ]; then
            echo "$dir/$prebuilt_name"
            return 0
        fi
    done
    return 1
}

if [ $from_source = 0 ] && tarball=$(find_prebuilt); then
    sum=$(sha256sum "$tarball" | cut -d' ' -f1)
    if [ "$sum" = "$prebuilt_sha256" ]; then
        log "unpacking $tarball"
        rm -rf "$prefix" "$prefix.unpack"
        mkdir -p "$prefix.unpack"
        tar -xJf "$tarball" -C "$prefix.unpack"
        [ -f "$prefix.unpack/qt6-mingw/lib/cmake/Qt6/Qt6Config.cmake" ] || die "$tarball holds no qt6-mingw/ with Qt6Config.cmake"
        mv "$prefix.unpack/qt6-mingw" "$prefix"
        rm -rf "$prefix.unpack"
        echo "prebuilt $sum" >"$stamp"
        stage "unpacking the prebuilt Qt"
        echo "$prefix"
        exit 0
    fi
    log "$tarball has sha256 $sum, not $prebuilt_sha256: building from source"
fi

# ---- from source ----
for tool in cmake ninja x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-windres \
    /usr/lib/qt6/libexec/moc; do
    command -v "$tool" >/dev/null || die "missing $tool: run scripts/install-deps.sh"
done
[ -f /usr/lib/x86_64-linux-gnu/cmake/Qt6CoreTools/Qt6CoreToolsConfig.cmake ] ||
    die "the host's Qt tools are missing: run scripts/install-deps.sh (qt6-base-dev-tools)"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

log "building Qt $qt_version for mingw-w64 from Debian's source package (45 to 60 minutes of two cores)"
mkdir -p "$work"
cd "$work"

# 1. The source package.
if [ ! -f "$work/$source_tarball" ]; then
    if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        [ -f /etc/apt/sources.list.d/debian.sources ] ||
            die "no deb-src entries and no /etc/apt/sources.list.d/debian.sources to derive them from"
        log "adding deb-src entries (/etc/apt/sources.list.d/debian-src.sources)"
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            $sudo tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
        $sudo apt-get update >&2
    fi
    apt-get source --download-only qt6-base >&2
    [ -f "$work/$source_tarball" ] || die "apt-get source brought no $source_tarball (is Debian's Qt still $qt_version?)"
    stage "downloading the source package"
fi

# 2. Unpacked (a partial unpack is redone).
if [ ! -f "$work/$source_folder/.unpacked" ]; then
    rm -rf "${work:?}/$source_folder"
    tar -xJf "$work/$source_tarball"
    touch "$work/$source_folder/.unpacked"
    stage "unpacking the source"
fi

# 3. Configured. The toolchain: the posix-thread compilers, libraries and
# headers from the mingw-w64 root only, programs from the host.
rm -rf "$prefix"
mkdir -p "$prefix"
toolchain=$work/mingw-w64-toolchain.cmake
cat >"$toolchain" <<'EOF'
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
# Two settings that are not obvious: OpenGL off needs INPUT_opengl=no with
# dynamicgl off (else the Windows platform plugin fails to compile), and the
# tablet support needs the pen-tablet headers the Debian source leaves out.
cmake -S "$work/$source_folder" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
    -DINPUT_opengl=no -DFEATURE_dynamicgl=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_testlib=ON \
    -DFEATURE_tabletevent=OFF \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF >&2
stage "configuring"

# 4. Built and installed; the build tree is dropped afterwards (the source
# package stays, so a rebuild downloads nothing).
cmake --build "$work/build" --parallel "$(radio_jobs)" >&2
stage "building"
cmake --install "$work/build" >&2
[ -f "$prefix/lib/cmake/Qt6/Qt6Config.cmake" ] || die "the install left no Qt6Config.cmake in $prefix"
rm -rf "$work/build"
echo "source" >"$stamp"
stage "installing"
log "Qt $qt_version for mingw-w64 is in $prefix"
echo "$prefix"
