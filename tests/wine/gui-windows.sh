#!/usr/bin/env bash
# The Windows desktop programs through their real windows under wine, on a
# virtual X display: Kindlemark.exe upgrades the firmware and Plugsmith.exe
# writes a codeplug into radiosim (a Linux build) behind COM1, each driven by
# its own autopilot (--run, shell/Autopilot.h), which presses the default
# button of every dialog and box after a pause. The radio's flash and EEPROM,
# dumped by radiosim when it stops, must then hold the files' data.
# Screenshots of the main windows, the dialogs, the progress window mid-job
# and the closing boxes go to WIN_BUILD_DIR/screenshots/ (PNG).
#
#   gui-windows.sh WIN_BUILD_DIR RADIOSIM
#
# A pty carries no break, so the radio cannot be met in bootstrap mode here:
# it waits with its flash loader running and Kindlemark starts with
# --skip-bootcode. Needs Xvfb (xvfb), import (imagemagick) and objcopy
# (binutils). Exits 1 when a step failed; every program run has a limit
# (GUI_WINE_TIMEOUT seconds, default 180).
set -u

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR
. "$script_dir/run-wine-tests.sh"

log() { printf 'gui-windows: %s\n' "$*" >&2; }

[ $# -eq 2 ] && [ -d "$1" ] && [ -x "$2" ] || { log "usage: gui-windows.sh WIN_BUILD_DIR RADIOSIM"; exit 2; }
build=$(cd "$1" && pwd)
radiosim=$2
limit=${GUI_WINE_TIMEOUT:-180}
kindlemark="$build/upgrader/gui/Kindlemark.exe"
plugsmith="$build/codeplugger/gui/Plugsmith.exe"
samples="$WINE_SOURCE_DIR/samples"
for file in "$kindlemark" "$plugsmith"; do
    [ -f "$file" ] || { log "no $file"; exit 2; }
done
for tool in Xvfb import objcopy; do
    command -v "$tool" >/dev/null || { log "missing $tool: run scripts/install-deps.sh"; exit 2; }
done

shots="$build/screenshots"
rm -rf "$shots"
mkdir -p "$shots"
tmp=$(mktemp -d /tmp/gui-windows.XXXXXX)
com1="$tmp/com1"
sim_pid=
later=4
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill -9 "$sim_pid" 2>/dev/null
    wine_server_stop
    wine_display_stop
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

failures=()
passed=0

# ---- the display ----

wine_display_start "$tmp" || exit 1

# shoot NAME: the whole screen as $shots/NAME.png.
shoot() {
    import -display "$DISPLAY" -window root "$shots/$1.png" 2>>"$tmp/import.err" ||
        log "screenshot $1 failed: $(tail -n 1 "$tmp/import.err")"
}

# slug TEXT: a file-name part made of TEXT's letters and digits.
slug() { printf '%s' "$1" | tr -cs 'A-Za-z0-9' '-' | sed 's/^-//; s/-$//' | tr '[:upper:]' '[:lower:]'; }

# ---- the programs ----

# pilot NAME EXE ARGS...: runs a desktop program with its autopilot and takes
# a screenshot at each of its reports: the main window before the command,
# each dialog and box before its button is pressed, and the progress window
# twice, just after it came up and $later seconds later (mid-job). The
# program's status in $rc, the reports in $tmp/NAME.pilot.
pilot() {
    local name=$1 exe=$2
    shift 2
    local report="$tmp/$name.pilot"
    : >"$report"
    wine_run "$limit" "$exe" "$@" --pause 1500 </dev/null >"$report" 2>"$tmp/$name.err" &
    program_pid=$!
    local seen=0 shot=0 line count
    while :; do
        count=$(wc -l <"$report")
        while [ "$seen" -lt "$count" ]; do
            seen=$((seen + 1))
            line=$(sed -n "${seen}p" "$report" | tr -d '\r')
            log "$name: $line"
            shot=$((shot + 1))
            case "$line" in
                "autopilot: main window"*)
                    sleep 1
                    shoot "$(printf '%s-%02d-main-window' "$name" $shot)" ;;
                "autopilot: window "*"(ProgressDialog)")
                    sleep 0.5
                    shoot "$(printf '%s-%02d-progress' "$name" $shot)"
                    sleep "$later"
                    shoot "$(printf '%s-%02d-progress-later' "$name" $shot)" ;;
                "autopilot: window"* | "autopilot: box"*)
                    sleep 0.7
                    shoot "$(printf '%s-%02d-%s' "$name" $shot "$(slug "${line#autopilot: }" | cut -c1-40)")" ;;
            esac
        done
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.1
    done
    wait "$program_pid"
    rc=$?
    program_pid=
    [ $rc -eq 124 ] && log "$name timed out after $limit s"
    return 0
}

# expect_report NAME LINE: a line the autopilot of run NAME reported.
expect_report() {
    tr -d '\r' <"$tmp/$1.pilot" | grep -qxF -- "$2" && return 0
    log "$1: no report \"$2\""
    return 1
}

# The stored settings of both programs: COM1 and 19,200 Bd.
store_settings() {
    local program
    for program in Kindlemark Plugsmith; do
        timeout 60 wine reg add "HKCU\\Software\\        \\$program\\Options" /v SerialPort /t REG_DWORD /d 0 /f \
            >/dev/null 2>&1 || return 1
    done
    timeout 60 wine reg add "HKCU\\Software\\        \\Kindlemark\\Options" /v FlashRate /t REG_DWORD /d 19200 /f \
        >/dev/null 2>&1
}

# ---- the jobs ----

# The firmware upgrade: the flash then holds the firmware at its addresses
# (the sample's 8 KiB from 0x010000) and the erased state everywhere else.
check_upgrade() {
    sim_start "mode=loader;flashbaud=19200;flashfill=0x00" --line-rate --dump-flash "$tmp/flash.bin" || return 1
    later=10 # the erase takes 5 s
    pilot kindlemark "$kindlemark" --skip-bootcode --open "Z:$samples/firmware.0" --run "Flash Firmware"
    sim_stop || return 1
    [ "$rc" -eq 0 ] || { log "Kindlemark.exe ended with status $rc: $(cat "$tmp/kindlemark.err")"; return 1; }
    expect_report kindlemark 'autopilot: window "Upgrade Radio" (UpgradeRadioDialog)' || return 1
    expect_report kindlemark 'autopilot: pressing "Start Upgrade"' || return 1
    tr -d '\r' <"$tmp/kindlemark.pilot" | grep -q '^autopilot: box "Kindlemark" information: Upgrade Successfully done!' ||
        { log "no closing box"; return 1; }
    objcopy -I srec -O binary "$samples/firmware.0" "$tmp/firmware.bin" || return 1
    local start=$((0x010000)) size
    size=$(stat -c %s "$tmp/firmware.bin")
    head -c $((0x400000)) /dev/zero | tr '\0' '\377' >"$tmp/erased.bin"
    { head -c $start "$tmp/erased.bin"
      cat "$tmp/firmware.bin"
      tail -c +$((start + size + 1)) "$tmp/erased.bin"; } >"$tmp/flash.expected"
    cmp "$tmp/flash.expected" "$tmp/flash.bin" >&2 || { log "(cmp counts from 1: byte N is address N - 1)"; return 1; }
}

# The codeplug write with the dialog's defaults (both areas, backup, verify):
# the EEPROM then holds the codeplug's image from address 0 and its fill after.
check_codeplug_write() {
    sim_start "eeprom=20000;eepromfill=0xFF" || return 1
    later=4
    pilot plugsmith "$plugsmith" --open "Z:$samples/codeplug.0" --run "Program Codeplug"
    sim_stop || return 1
    [ "$rc" -eq 0 ] || { log "Plugsmith.exe ended with status $rc: $(cat "$tmp/plugsmith.err")"; return 1; }
    expect_report plugsmith 'autopilot: pressing "OK"' || return 1
    tr -d '\r' <"$tmp/plugsmith.pilot" | grep -q '^autopilot: box "Plugsmith" information: Ready!' ||
        { log "no closing box"; return 1; }
    objcopy -I srec -O binary "$samples/codeplug.0" "$tmp/codeplug.bin" || return 1
    local size
    size=$(stat -c %s "$tmp/codeplug.bin")
    { cat "$tmp/codeplug.bin"; head -c $((20000 - size)) /dev/zero | tr '\0' '\377'; } >"$tmp/eeprom.expected"
    cmp "$tmp/eeprom.expected" "$tmp/eeprom.bin" >&2 || { log "(cmp counts from 1: byte N is address N - 1)"; return 1; }
}

# step NAME FUNCTION: runs one check, with its time.
step() {
    local name=$1 start=$SECONDS
    shift
    if "$@"; then
        passed=$((passed + 1))
        log "PASS $name ($((SECONDS - start)) s)"
    else
        failures+=("$name")
        log "FAIL $name ($((SECONDS - start)) s)"
    fi
    if [ -n "$sim_pid" ]; then
        kill -9 "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
        sim_pid=
    fi
}

# ---- run ----

start=$SECONDS
wine_env "$build" || exit 1
store_settings || { log "cannot store the programs' settings"; exit 1; }
wine_map_com COM1 "$com1" || exit 1
log "wine ready on display $DISPLAY ($((SECONDS - start)) s)"

step "Kindlemark: firmware upgrade through the windows" check_upgrade
step "Plugsmith: codeplug write through the windows" check_codeplug_write

log "screenshots: $(cd "$shots" && echo *.png)"
log "$passed passed, ${#failures[@]} failed, $((SECONDS - start)) s in all"
if [ ${#failures[@]} -gt 0 ]; then
    log "FAILED: ${failures[*]}"
    exit 1
fi
