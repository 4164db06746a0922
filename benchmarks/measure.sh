#!/usr/bin/env bash
# Builds a release build (build-perf) of the programs, radiosim and the
# benchmarks, then measures: the upgrade (firmware stage and reset) at
# 115,200 and 19,200 Bd, a codeplug write and the radio info against radiosim
# on a line-rate pseudo-terminal; the upgrade's peak memory for a small and a
# large firmware file; and S-record reading beside objcopy and srec_cat.
# Prints a table; takes about twelve minutes. Arguments go to measure.py, e.g.
#   benchmarks/measure.sh upgrade --rates 115200    benchmarks/measure.sh srec
# The wine section (benchmarks/measure.sh wine) compares the codeplug write and the
# radio info with those of the Windows build under wine (build-win, as
# tests/wine/ci-windows.sh makes it; --win-build DIR names another). The
# several section (benchmarks/measure.sh several) runs a codeplug write and an
# upgrade on 8 radios at once (--radios N) beside the same on one radio.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-perf}
cmake --preset benchmarks -B "$build" >/dev/null
cmake --build "$build" -j 2 --target radiosim kindlemark-cli plugsmith-cli srecord_benchmark >/dev/null
exec python3 benchmarks/measure.py --build "$build" "$@"
