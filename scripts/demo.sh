#!/usr/bin/env bash
# The main job on the built-in simulated radio: a firmware upgrade, a codeplug
# write and the radio's information, with progress on screen.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(radio_jobs)" --target kindlemark-cli plugsmith-cli
echo "== Firmware upgrade (simulated radio, 115,200 Bd)"
build/kindlemark/cli/kindlemark-cli --port sim --rate 115200 upgrade samples/firmware.0
echo "== Codeplug write (simulated radio)"
build/plugsmith/cli/plugsmith-cli --port sim write samples/codeplug.0
echo "== Radio information (simulated radio)"
build/plugsmith/cli/plugsmith-cli --port sim info
