#!/usr/bin/env bash
# Builds every release artefact into dist/:
#   radiotools-<version>-setup.exe   the Windows installer (NSIS)
#   radiotools-<version>-win64.zip   the same files, to unpack and run
#   radiotools_<version>_amd64.deb   the Linux package
#
#   scripts/package.sh [--reuse-screenshots]
#
# The Linux package comes from a release build in build-pkg, the Windows ones
# from the Windows build (RADIO_WIN_BUILD, default build-win), with Qt for
# mingw-w64 from scripts/build-qt-mingw.sh (built from source once per machine
# when no prebuilt one is at hand: 45 to 60 minutes). The technician's guide in
# both shows screenshots of the real windows, taken by tests/wine/gui-windows.sh
# (a few minutes); --reuse-screenshots keeps those of an earlier run of it in
# the Windows build when there are any. Prints how long each stage took.
# RADIO_JOBS sets the build's parallelism (default: the cores).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
RADIO_SCRIPT=package
. scripts/lib.sh
reuse=0
for arg in "$@"; do
    case "$arg" in
        --reuse-screenshots) reuse=1 ;;
        -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
        *) echo "package: unknown option $arg" >&2; exit 2 ;;
    esac
done
jobs=$(radio_jobs)
win=${RADIO_WIN_BUILD:-$src/build-win}
pkg=$src/build-pkg
dist=$src/dist


scripts/install-deps.sh
stage "dependencies"

# The Linux release build: its radiosim serves the screenshots' radio too.
cmake --preset package -B "$pkg" -DRADIO_GUIDE_SCREENSHOTS="$win/screenshots" -DRADIO_GUIDE_REQUIRE_SCREENSHOTS=ON \
    >/dev/null
cmake --build "$pkg" -j "$jobs"
stage "Linux build"

qt=$(scripts/build-qt-mingw.sh)
stage "Qt for mingw-w64"
RADIO_QT_MINGW=$qt cmake --preset windows -B "$win" -DRADIO_GUIDE_SCREENSHOTS="$win/screenshots" \
    -DRADIO_GUIDE_REQUIRE_SCREENSHOTS=ON -DRADIO_SOURCE_SAMPLES=OFF >/dev/null
cmake --build "$win" -j "$jobs"
stage "Windows build"

if [ $reuse = 0 ] || ! ls "$win"/screenshots/*.png >/dev/null 2>&1; then
    tests/wine/gui-windows.sh "$win" "$pkg/simradio/radiosim"
    stage "screenshots"
fi

rm -rf "$dist"
mkdir -p "$dist"
(cd "$pkg" && cpack -G DEB >/dev/null)
(cd "$win" && cpack >/dev/null)
cp "$pkg"/packages/*.deb "$win"/packages/*-setup.exe "$win"/packages/*-win64.zip "$dist"/
stage "packages"
ls -l "$dist"
