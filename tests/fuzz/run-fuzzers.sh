#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each for SECONDS
# (default 60) from its committed seed corpus. A crash, a sanitizer report, a
# leak or a time-out is a finding: the script then exits non-zero, and the
# input that caused it is left in build-fuzz/findings/.
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build-fuzz
jobs=${FUZZ_JOBS:-2}

mkdir -p "$build"
cmake --preset fuzz > "$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build --preset fuzz -j "$jobs" > "$build/build.log" 2>&1 ||
    { tail -n 40 "$build/build.log"; exit 1; }

mkdir -p "$build/findings"
status=0
for target in srecord receive; do
    # The committed seeds stay as they are; what the run learns goes to a scratch corpus.
    work=$build/corpus/$target
    mkdir -p "$work"
    dict=()
    [ -f "tests/fuzz/$target.dict" ] && dict=(-dict="tests/fuzz/$target.dict")
    echo "fuzzing $target for $seconds s"
    if ! "$build/tests/fuzz/fuzz_$target" "$work" "tests/fuzz/corpus/$target" "${dict[@]}" \
        -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$target-" > "$build/fuzz_$target.log" 2>&1; then
        echo "fuzz_$target: FINDING (see $build/fuzz_$target.log)"
        tail -n 60 "$build/fuzz_$target.log"
        status=1
    fi
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+ *DONE" "$build/fuzz_$target.log" | sed "s/^/fuzz_$target: /" || true
done
exit $status
