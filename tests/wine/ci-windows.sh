#!/usr/bin/env bash
# Configures and builds the Windows (mingw-w64) tree with Qt for mingw-w64
# (scripts/build-qt-mingw.sh: the prebuilt one unpacked, else built from
# source once), then runs its tests under wine against a pty peer (the Qt
# widget tests on the offscreen platform), its command-line programs end to
# end against radiosim (tests/wine/e2e-windows.sh) and its desktop programs
# through their windows on a virtual display (tests/wine/gui-windows.sh); then
# makes the release artefacts (scripts/package.sh) and tests the installer and
# the zip in a fresh prefix (tests/wine/installer-windows.sh).
# Prints how long each stage took.
#
#   tests/wine/ci-windows.sh [BUILD_DIR]      (default: build-win in the source tree)
#
# radiosim is a Linux program: RADIOSIM names it, else the one of the Linux
# build in build/ is used, built there when it is missing.
# Needs the Debian packages g++-mingw-w64-x86-64 (with its posix thread
# variant), wine and wine64, cmake, ninja-build, googletest, nlohmann-json3-dev
# (header-only: the cross build uses the host's header), qt6-base-dev-tools
# (moc, uic, rcc for the cross build), xvfb and imagemagick.
# RADIO_JOBS sets the build's parallelism (default: the cores).
set -eu
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$src/build-win}
# shellcheck source=../../scripts/lib.sh
. "$src/scripts/lib.sh"

missing=""
for tool in x86_64-w64-mingw32-g++-posix wine wineserver wineboot cmake ninja Xvfb import; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
done
[ -d /usr/src/googletest ] || missing="$missing /usr/src/googletest"
[ -f /usr/include/nlohmann/json.hpp ] || missing="$missing /usr/include/nlohmann/json.hpp"
if [ -n "$missing" ]; then
    echo "ci-windows: missing:$missing" >&2
    echo "ci-windows: run scripts/install-deps.sh" >&2
    exit 2
fi


qt=$("$src/scripts/build-qt-mingw.sh")
stage "Qt for mingw-w64"
(cd "$src" && RADIO_QT_MINGW=$qt cmake --preset windows -B "$build" >/dev/null)
stage configure
cmake --build "$build" -j "$(radio_jobs)"
stage build
rc=0
"$src/tests/wine/run-wine-tests.sh" "$build" || rc=$?
stage "wine tests"

radiosim=${RADIOSIM:-$src/build/simradio/radiosim}
if [ ! -x "$radiosim" ]; then
    (cd "$src" && cmake --preset linux >/dev/null && cmake --build --preset linux -j "$(radio_jobs)" --target radiosim)
    radiosim=$src/build/simradio/radiosim
    stage "radiosim build"
fi
"$src/tests/wine/e2e-windows.sh" "$build" "$radiosim" || rc=$?
stage "wine end-to-end tests"
"$src/tests/wine/gui-windows.sh" "$build" "$radiosim" || rc=$?
stage "wine desktop programs"
# The release artefacts (dist/), their guide with the screenshots just taken,
# then the installer and the zip in a fresh prefix.
if RADIO_WIN_BUILD="$build" "$src/scripts/package.sh" --reuse-screenshots; then
    stage "packages"
    "$src/tests/wine/installer-windows.sh" "$src"/dist/*-setup.exe "$src"/dist/*-win64.zip "$radiosim" \
        "$build/screenshots" || rc=$?
    stage "wine installer"
else
    rc=1
fi
exit $rc
