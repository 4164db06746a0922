#!/usr/bin/env bash
# The installed tree as a workshop gets it (cmake --install): no sample loader
# where the programs look for a radio's loader, the samples in their own
# folder, and the installed kindlemark-cli upgrading the simulated radio with
# them.
# Usage: installed-tree.sh BUILD_DIR SAMPLES_DIR
set -uo pipefail
# shellcheck source=../../scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
build=$(realpath "$1")
samples=$(realpath "$2")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
export XDG_DATA_HOME=$prefix/data XDG_CONFIG_HOME=$prefix/config

cmake --install "$build" --prefix "$prefix" >"$prefix/install.log" 2>&1 || { cat "$prefix/install.log"; exit 1; }

found=$(find "$prefix/bin" "$prefix/share/kindlemark" -name '*.mot' -not -path "$prefix/share/kindlemark/samples/*")
[ -z "$found" ] || fail "loader files where the programs look for a radio's loader: $found"
for rate in 19 38 115; do
    [ -f "$prefix/share/kindlemark/samples/bootcode/ldr$rate.mot" ] || fail "sample ldr$rate.mot not installed"
done

out=$("$prefix/bin/kindlemark-cli" --port sim --rate 115200 upgrade "$samples/firmware.0" 2>/dev/null)
status=$?
[ "$status" -eq 0 ] || fail "the installed kindlemark-cli does not upgrade the simulated radio (exit $status)"
grep -qF "Bootcode: $prefix/share/kindlemark/samples/bootcode/ldr115.mot (SHA-256 " <<<"$out" \
    || fail "the simulated radio did not get the installed sample loader: $out"

tally
