#!/usr/bin/env bash
# The safety commands of both command lines as a user runs them, against the
# built-in simulated radio: read, write with backup and verify, --json,
# --trace and the service log. Each run of a command line has a new simulated
# radio, so the restore round trip itself is tested on the job (codeplugger_tests).
# Usage: cli-safety.sh PLUGSMITH_CLI KINDLEMARK_CLI SAMPLES_DIR [PART]
# PART, one of read-write, files, upgrade, runs that part alone (the suite
# runs the three side by side); without it, all three run.
set -uo pipefail
# shellcheck source=../../scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"
plugsmith=$(realpath "$1")
kindlemark=$(realpath "$2")
samples=$(realpath "$3")
part=${4:-all}
want() { [ "$part" = all ] || [ "$part" = "$1" ]; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
cd "$work"
# Each computer appends to a file of its own: its name made safe for a file name.
own_log="service-log-$(hostname | tr -c 'A-Za-z0-9._\n-' '_').jsonl"
# Every line of a file is one JSON value (jq when installed, else python3).
json_lines() {
    if command -v jq >/dev/null; then jq -e . "$1" >/dev/null
    else python3 -c 'import json,sys; [json.loads(l) for l in open(sys.argv[1])]' "$1"; fi
}

if want read-write; then
# read: needs a size; --size-of takes the size of the codeplug about to be written
"$plugsmith" --port sim read none.0 2>err.txt
check "read without a size is a usage error" test $? -eq 2
check "read says what is missing" grep -q -- "--size-of" err.txt
"$plugsmith" --port sim read small.0 --size 300 >out.txt 2>/dev/null
check "read succeeds" test $? -eq 0
check "read names the file" grep -q "saved in small.0" out.txt
"$plugsmith" --port sim read sized.0 --size-of small.0 >/dev/null 2>&1
check "read --size-of succeeds" test $? -eq 0
if command -v objcopy >/dev/null; then
    check "objcopy reads the file" objcopy -I srec -O binary sized.0 sized.bin
    check "--size-of read as many bytes as the file holds" test "$(stat -c %s sized.bin)" -eq 300
    check "the file holds the simulated radio's blank EEPROM" \
        test -z "$(od -An -tx1 -v sized.bin | tr -d ' \nf')"
fi

# write: a backup first, a verify after, JSON Lines on stdout
"$plugsmith" --port sim --json write small.0 >write.jsonl 2>write.err
check "write succeeds" test $? -eq 0
check "write prints JSON Lines only" json_lines write.jsonl
check "write ends with its outcome" grep -q '"event":"outcome","job":"write","ok":true,"exit":0' <(tail -1 write.jsonl)
check "every JSON line has its schema" test "$(grep -vc '^{"schema":1,"event":' write.jsonl)" -eq 0
check "write shows progress" grep -q '"status":"Writing EEPROM..."' write.jsonl
# small.0 was read from this radio: it holds every piece, none is sent or read back
check "the radio held every piece" grep -q '"figures":{"pieces_sent":0,"pieces_held":10}' <(tail -1 write.jsonl)
check "the closing message says so" \
    grep -qF '"detail":"Pieces written: 0 of 10; the radio already held the other 10."' write.jsonl
check "nothing to read back" test "$(grep -c '"status":"Verifying EEPROM..."' write.jsonl)" -eq 0
backup=$(ls data/plugsmith/backups/backup-SN00012345-*.0 2>/dev/null | head -1)
check "the backup is in the user's folder" test -n "$backup"
check "the closing message says where" grep -qF "saved in $work/${backup}" write.jsonl
check "stderr stays quiet" test ! -s write.err

# the service log: one line per job, with the files' SHA-256
log=data/plugsmith/$own_log
check "one log line per job" test "$(wc -l <"$log")" -eq 3
check "the log is JSON Lines" json_lines "$log"
sum=$(sha256sum small.0 | cut -d' ' -f1)
check "the log names the codeplug by its SHA-256" grep -q "\"sha256\":\"$sum\"" <(tail -1 "$log")
check "the log holds the serial number" grep -q '"serial_number":"SN00012345"' <(tail -1 "$log")
check "the log counts the pieces" grep -q '"figures":{"pieces_sent":0,"pieces_held":10}' <(tail -1 "$log")
check "every log line has its schema" test "$(grep -c '^{"schema":1,' "$log")" -eq 3

# a radio that stores one byte wrongly: caught, with the address
# (exchange 0 reads the serial number that small.0 names, the writes follow)
"$plugsmith" --port sim --sim "fault=6:corruptwrite" write --no-backup small.0 >/dev/null 2>err.txt
check "a corrupted write fails" test $? -eq 1
check "the address is named" grep -q "Verify failed at EEPROM address 0x0096." err.txt
check "the failure is logged" grep -q '"outcome":"failed"' <(tail -1 "$log")

# a bad record: the box, and below it the file, the line and why (JSON and log)
printf 'S10500000102F7\nS105001001XXE8\n' >bad.0
"$plugsmith" --port sim --json write --no-backup bad.0 >bad.jsonl 2>/dev/null
check "a bad codeplug file fails" test $? -eq 1
check "the JSON message has the detail" \
    grep -qF '"text":"Error in Srecord file","detail":"'"'bad.0'"': line 2: ' bad.jsonl
check "the log has the detail" grep -qF '"detail":"'"'bad.0'"': line 2: ' <(tail -1 "$log")

fi

if want files; then
[ -f small.0 ] || "$plugsmith" --port sim read small.0 --size 300 >/dev/null 2>&1 || fail "read small.0"
log=data/plugsmith/$own_log
# --trace with a reply whose checksum is wrong
"$plugsmith" --port sim --sim "fault=0:badchecksum:2" --trace trace.txt info >/dev/null 2>&1
check "info with a bad reply fails" test $? -eq 1
check "the trace shows the bad frame" grep -q "frame: opcode 0x8B, length .*, checksum BAD" trace.txt
check "the trace stamps every byte line" grep -qE '^\+[0-9]{6}\.[0-9]{3} RX ' trace.txt
"$plugsmith" --port sim --trace "$work/no/such/dir/t.txt" info >/dev/null 2>err.txt
check "a trace that cannot be written stops the job" test $? -eq 1
check "and says so" grep -q "cannot write" err.txt

# a full disk (no room at all): the trace's first line cannot be written, so
# the job does not run
lines=$(wc -l <"$log")
# (standard error through a pipe: a file would not take it either)
(
    trap '' XFSZ
    ulimit -f 0
    exec "$plugsmith" --port sim --trace nofit.txt info >/dev/null
) 2>&1 | cat >err.txt
check "a trace into a full disk stops the job" test "${PIPESTATUS[0]}" -eq 1
check "and says why" grep -q "cannot write nofit.txt: File too large" err.txt
check "no job ran" test "$(wc -l <"$log")" -eq "$lines"
# a device is no trace file: refused before the job starts
"$plugsmith" --port sim --trace /dev/full info >/dev/null 2>err.txt
check "a trace into a device stops the job" test $? -eq 1
check "and says why" grep -q "cannot write /dev/full: it is a device, not a file" err.txt
check "no job ran for it either" test "$(wc -l <"$log")" -eq "$lines"
# ...or the disk fills up while the job runs (a file size limit of 8 KiB): the
# job goes on and says that its trace is incomplete
(
    trap '' XFSZ
    ulimit -f 8
    XDG_DATA_HOME=$work/limited "$plugsmith" --port sim --json --trace big.txt write --no-backup small.0 \
        >big.jsonl 2>big.err
)
check "a job whose trace filled the disk still succeeds" test $? -eq 0
check "it warns as a message" grep -q \
    '"event":"message","kind":"warning","id":20263,.*"text":"The line trace big.txt is incomplete: File too large"' \
    big.jsonl
check "and in its outcome" grep -q '"warnings":\["The line trace big.txt is incomplete: File too large"\]' \
    <(tail -1 big.jsonl)
check "the trace holds what fitted" test "$(stat -c %s big.txt)" -eq 8192
# a service log that cannot be written (a folder where its file goes): the job
# succeeds and warns, as a message in both modes
mkdir -p "blocked/plugsmith/$own_log"
XDG_DATA_HOME=$work/blocked "$plugsmith" --port sim info >/dev/null 2>nolog.err
check "a job whose log cannot be written still succeeds" test $? -eq 0
check "it warns on standard error" grep -q "^Warning: The service log was not written: cannot write " nolog.err
XDG_DATA_HOME=$work/blocked "$plugsmith" --port sim --json info >nolog.jsonl 2>nolog.err
check "under --json too" test $? -eq 0
check "the warning is a message line" grep -q \
    '"event":"message","kind":"warning","id":20262,.*"text":"The service log was not written: cannot write ' nolog.jsonl
check "and in the outcome" grep -q '"warnings":\["The service log was not written: cannot write ' <(tail -1 nolog.jsonl)
check "standard error stays quiet under --json" test ! -s nolog.err

# a codeplug read into a full disk (the file's partial copy points at /dev/full)
ln -s /dev/full full.0.partial
"$plugsmith" --port sim read full.0 --size 60 >/dev/null 2>err.txt
check "a read into a full disk fails" test $? -eq 1
check "and says why" grep -q "^Reason: cannot write full.0: No space left on device" err.txt
check "no file is left" test ! -e full.0 -a ! -e full.0.partial

# the backup is on the disk, file and folder, before the radio is written
if command -v strace >/dev/null; then
    # LeakSanitizer cannot run under ptrace (the sanitizer build of the suite).
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -y -e trace=fsync,rename -o sync.txt "$plugsmith" --port sim write small.0 --backup-dir synced \
        >/dev/null 2>&1
    check "the synced write succeeds" test $? -eq 0
    check "the backup file is flushed" grep -qE 'fsync\([0-9]+<[^>]*/synced/backup-[^>]*\.0\.partial>\) = 0' sync.txt
    check "then renamed" grep -qE 'rename\("[^"]*synced/backup-[^"]*\.0\.partial", "[^"]*synced/backup-[^"]*\.0"\) = 0' \
        sync.txt
    check "then its folder is flushed" grep -qE 'fsync\([0-9]+<[^>]*/synced>\) = 0' sync.txt
    check "in that order" test "$(grep -oE 'fsync\([0-9]+<[^>]*synced[^>]*>|rename' sync.txt | sed 's/.*\.partial>/file/;
        s/.*synced>/folder/' | tr '\n' ' ')" = "file rename folder "
fi

fi

if want upgrade; then
# kindlemark-cli: the same options
"$kindlemark" --port sim --json --trace up.txt upgrade "$samples/firmware.0" >up.jsonl 2>/dev/null
check "upgrade succeeds" test $? -eq 0
check "upgrade prints JSON Lines" json_lines up.jsonl
check "upgrade ends with its outcome" grep -q '"job":"upgrade","ok":true' <(tail -1 up.jsonl)
check "the upgrade trace shows the rate switch" grep -q -- "-- rate 19200 Bd" up.txt
check "upgrade is logged" grep -q '"role":"firmware"' "data/kindlemark/$own_log"
fi

tally
