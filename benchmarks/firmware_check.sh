#!/usr/bin/env bash
# The firmware check (the whole file read and checked before the radio is
# touched) on a generated S-record file of about 69 MB, as this tree makes it
# and as the tree of revision BASE made it. BASE defaults to 45726a8, whose
# check read the file twice, once for its SHA-256 and once for its records.
# Both are release builds (this one in build-perf, BASE's in
# build-perf/base); the driver, firmware_check_benchmark.cpp, is built into
# each.
# Prints the best of RUNS runs of each, their ratio and the digests (which
# must be the same); asserts nothing.
#   benchmarks/firmware_check.sh [BASE] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
here=$(basename "$(dirname "$0")")
base=${1:-45726a8}
runs=${2:-5}
build=${BUILD_DIR:-build-perf}
cmake --preset benchmarks -B "$build" >/dev/null
cmake --build "$build" -j 2 --target firmware_check_benchmark >/dev/null

# BASE's sources as committed, with the driver added to its benchmarks.
other=$build/base
rm -rf "$other/src"
mkdir -p "$other/src"
git archive "$base" | tar -x -C "$other/src"
# Before the folder was named benchmarks/, it and its preset were bench.
folder=bench
[ -d "$other/src/benchmarks" ] && folder=benchmarks
if ! grep -q firmware_check_benchmark "$other/src/$folder/CMakeLists.txt"; then
    cp "$here/firmware_check_benchmark.cpp" "$other/src/$folder/"
    printf '\nadd_executable(firmware_check_benchmark firmware_check_benchmark.cpp)\n%s\n' \
        'target_link_libraries(firmware_check_benchmark PRIVATE upgrade_job)' >>"$other/src/$folder/CMakeLists.txt"
fi
(cd "$other/src" && cmake --preset "$folder" -B "$PWD/../build" >/dev/null &&
    cmake --build ../build -j 2 --target firmware_check_benchmark >/dev/null)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file=$work/large.0
python3 - "$file" <<'PY'
import random, sys
# S2 records of 32 data bytes (75 characters a line) to about 69 MB; the
# addresses go round the 4 MiB flash window, as a large firmware's would.
rng = random.Random(5)
lines = []
records = 69_000_000 // 75
for i in range(records):
    body = ((i * 32) % 0x400000).to_bytes(3, "big") + rng.randbytes(32)
    count = len(body) + 1
    lines.append("S2%02X%s%02X\n" % (count, body.hex().upper(), 0xFF - ((count + sum(body)) & 0xFF)))
lines.append("S804000000FB\n")
with open(sys.argv[1], "w") as f:
    f.writelines(lines)
PY
size=$(stat -c %s "$file")
cat "$file" >/dev/null # into the page cache before either runs
read -r old old_digest < <("$other/build/$folder/firmware_check_benchmark" "$file" "$runs")
read -r new new_digest < <("$build/benchmarks/firmware_check_benchmark" "$file" "$runs")
echo "Firmware check of a $(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1e6 }') MB S-record file, best of $runs runs:"
printf '  %-24s %9.1f ms\n' "$base" "$old" "this tree" "$new"
awk -v o="$old" -v n="$new" 'BEGIN { printf "  ratio (base / this tree): %.2f\n", o / n }'
echo "  SHA-256 $base:    $old_digest"
echo "  SHA-256 this tree: $new_digest"
