#!/usr/bin/env bash
# Builds the Linux suite (without the desktop programs and the Windows build)
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan and runs
# every test. Any sanitizer report ends the test that made it, so ctest fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
# -O1 keeps the instrumented tests quick; -g1 (line tables) is enough for the
# reports' stack traces and builds faster than full debug information.
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -O1 -g1"
# Warnings are the ordinary build's business: GCC 12 reports false ones
# (-Wmaybe-uninitialized in <regex>) once sanitizers instrument the code.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE= -DRADIO_BUILD_GUI=OFF -DRADIO_WARNINGS_AS_ERRORS=OFF \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" > /dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure -j "$jobs"
