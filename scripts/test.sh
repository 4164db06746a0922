#!/usr/bin/env bash
# Builds everything and runs every test: the Linux build with its unit,
# end-to-end and desktop tests, then the Windows build under wine, the
# release artefacts and their installation (scripts/package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
scripts/install-deps.sh
jobs=$(radio_jobs)
cmake --preset linux
cmake --build --preset linux -j "$jobs"
# Most tests wait on a line (a pseudo-terminal, the simulated radio's pace)
# rather than compute: eight at a time per core keep the cores busy.
ctest --preset linux -j "${RADIO_TEST_JOBS:-$((jobs * 8))}"
tests/wine/ci-windows.sh
# ci-windows.sh left the release artefacts in dist/: the Linux package installed and removed.
SOURCE_DIR="$PWD" tests/package/deb-install.sh dist/*.deb
