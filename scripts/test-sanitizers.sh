#!/usr/bin/env bash
# Builds the Linux suite (without the desktop programs and the Windows build)
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan and runs
# every test. Any sanitizer report ends the test that made it, so ctest fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
jobs=$(radio_jobs)
# The flags and the sanitizers' options: the asan presets (CMakePresets.json).
cmake --preset asan > /dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"
