#!/usr/bin/env bash
# Makes the sample files of the repository: one bootcode image per flash rate
# (raw loader images, each with its rate in its signature, see
# simradio/LoaderImage.h), a firmware file and a codeplug file (S-record files).
# They are test data for the simulated radio, not code for a real radio.
# Needs python3 and objcopy (binutils).
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python3 - "$tmp" <<'PY'
import random, sys
out = sys.argv[1]
rng = random.Random(20261212)
for rate, size in ((19200, 517), (38400, 512), (115200, 600)):
    # A loader carries its signature near its start: "LDR@" and the rate it
    # runs at (4 bytes, big-endian), which the simulated radio reads to know
    # at which rate the loader announces itself and listens. As many random
    # bytes are drawn as ever, so the files below keep their content.
    head = b"SAMPLE LOADER %d BD\0" % rate + b"LDR@" + rate.to_bytes(4, "big")
    noise = bytes(rng.randrange(256) for _ in range(size - len(b"SAMPLE LOADER %d00 BD\0" % (rate // 1000))))
    open(f"bootcode/ldr{rate // 1000}.mot", "wb").write((head + noise)[:size])
open(f"{out}/firmware.bin", "wb").write(bytes(rng.randrange(256) for _ in range(8192)))
plug = bytearray(rng.randrange(256) for _ in range(1536))
plug[0:16] = b"SAMPLE CODEPLUG\0"
open(f"{out}/codeplug.bin", "wb").write(bytes(plug))
PY
# Firmware: 32 data bytes a record, S2 records from address 0x010000.
objcopy -I binary -O srec --srec-len=32 --change-addresses=0x010000 "$tmp/firmware.bin" firmware.0
# Codeplug: S1 records in ascending order from EEPROM address 0.
objcopy -I binary -O srec --srec-len=30 "$tmp/codeplug.bin" codeplug.0
