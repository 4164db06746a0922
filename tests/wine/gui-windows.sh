#!/usr/bin/env bash
# The Windows desktop programs through their real windows under wine, on a
# virtual X display: Kindlemark.exe upgrades the firmware and Plugsmith.exe
# writes a codeplug into radiosim (a Linux build) behind COM1, each driven by
# its own autopilot (--run, shell/Autopilot.h), which presses the default
# button of every dialog and box after a pause. The radio's flash and EEPROM,
# dumped by radiosim when it stops, must then hold the files' data.
# Screenshots of the main windows, the dialogs, the progress window mid-job
# and the closing boxes go to WIN_BUILD_DIR/screenshots/ (PNG), and of
# Plugsmith's "Program several radios" window writing three radios (radiosim
# behind COM1, COM2 and COM3) mid-job and at the end, the Configuration
# dialog's "Find radio" result, and of Kindlemark's "Upgrade several radios"
# window upgrading three radios (flash loaders behind COM1 to COM3), one of
# them pulled in the middle. (The box of a program with no port set cannot
# be met here: wine maps COM1 to COM32 onto /dev/ttyS0-31, and the first one
# opens; the widget tests show that box.) The steps a user takes in a window the autopilot leaves alone (Find radio(s),
# Start, Close) are keys typed by xdotool.
#
#   gui-windows.sh WIN_BUILD_DIR RADIOSIM
#
# A pty carries no break, so the radio cannot be met in bootstrap mode here:
# it waits with its flash loader running and Kindlemark starts with
# --skip-bootcode. Needs Xvfb (xvfb), import (imagemagick), xdotool and
# objcopy (binutils). Exits 1 when a step failed; every program run has a limit
# (GUI_WINE_TIMEOUT seconds, default 180).
set -u

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR
. "$script_dir/run-wine-tests.sh"


wine_suite_args "gui-windows.sh WIN_BUILD_DIR RADIOSIM" "$@"
limit=${GUI_WINE_TIMEOUT:-180}
kindlemark="$build/kindlemark/gui/Kindlemark.exe"
plugsmith="$build/plugsmith/gui/Plugsmith.exe"
samples="$WINE_SOURCE_DIR/samples"
for file in "$kindlemark" "$plugsmith"; do
    [ -f "$file" ] || { log "no $file"; exit 2; }
done
for tool in Xvfb import xdotool objcopy; do
    command -v "$tool" >/dev/null || { log "missing $tool: run scripts/install-deps.sh"; exit 2; }
done

shots="$build/screenshots"
rm -rf "$shots"
mkdir -p "$shots"
tmp=$(mktemp -d /tmp/gui-windows.XXXXXX)
com1="$tmp/com1"
sim_pid=
more_sims=() # the radios behind COM2 and COM3
pilot_pause=1500 # ms before the autopilot presses a button
later=4
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill -9 "$sim_pid" 2>/dev/null
    for pid in "${more_sims[@]}"; do kill -9 "$pid" 2>/dev/null; done
    wine_server_stop
    wine_display_stop
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- the display ----

wine_display_start "$tmp" || exit 1

# shoot NAME: the program's windows as $shots/NAME.png: the screen, cut to
# what is not its black background.
shoot() {
    import -display "$DISPLAY" -window root "$shots/$1.png" 2>>"$tmp/import.err" ||
        log "screenshot $1 failed: $(tail -n 1 "$tmp/import.err")"
    convert "$shots/$1.png" -trim +repage "$shots/$1.png" 2>>"$tmp/import.err" || true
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
    wine_run "$limit" "$exe" "$@" --pause "$pilot_pause" </dev/null >"$report" 2>"$tmp/$name.err" &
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
                "autopilot: window "*"(SeveralRadiosDialog)" | "autopilot: window "*"(UpgradeSeveralDialog)" | \
                    "autopilot: window "*"(ConfigurationDialog)")
                    sleep 1
                    in_window "$name" "${line#autopilot: window }" ;;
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

# keys TITLE KEY...: types the keys into the window of that title.
keys() {
    local window
    window=$(xdotool search --name "^$1\$" | head -n 1)
    [ -n "$window" ] || { log "no window \"$1\""; return 1; }
    xdotool windowfocus --sync "$window" 2>/dev/null
    shift
    xdotool key --window "$window" "$@"
}

# in_window NAME REPORT: what a user does in a window the autopilot of run
# NAME leaves alone (the Configuration dialog's OK waits for the pause).
in_window() {
    case "$2" in
        *"(ConfigurationDialog)")
            keys "Configuration" alt+f
            sleep 5
            shoot "$1-find-radio-result" ;;
        *"(SeveralRadiosDialog)") several_in_window "$1" "Program several radios" several ;;
        *"(UpgradeSeveralDialog)") several_in_window "$1" "Upgrade several radios" upgrade ;;
    esac
}

# several_in_window NAME TITLE RADIOS: Find radios, a shot of what it found,
# Start, shots while the jobs run and once the radios RADIOS*.err have all
# ended theirs, Close.
several_in_window() {
    keys "$2" alt+f
    sleep 6
    shoot "$1-found"
    sessions "$3" >"$tmp/$3.found"
    keys "$2" alt+s
    sleep 3
    shoot "$1-running"
    local tries=0
    while [ $tries -lt 120 ] && ! several_done "$3"; do
        tries=$((tries + 1))
        sleep 1
    done
    sleep 2 # an upgrade's reset has a session of its own after the firmware's
    shoot "$1-finished"
    keys "$2" alt+c
}

# sessions RADIOS: for every radio whose radiosim writes RADIOS*.err, the
# port sessions the program has closed (radiosim --line-rate reports each),
# one number a line.
sessions() {
    local file
    for file in "$tmp"/"$1"*.err; do grep -c '^line-rate:' "$file"; done
}

# several_done RADIOS: the program has closed the port of every radio once
# more since Find radios (its look may take a session at each rate), at the
# end of its job.
several_done() {
    local found now
    paste "$tmp/$1.found" <(sessions "$1") | while read -r found now; do
        [ "$now" -gt "$found" ] || return 1
    done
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
    pilot kindlemark "$kindlemark" --skip-bootcode --open "$files\\firmware.0" --run "Flash Firmware"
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
    pilot plugsmith "$plugsmith" --open "$files\\codeplug.0" --run "Program Codeplug"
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

# The Configuration dialog's Find radio with a radio behind COM1: its result.
check_find_radio() {
    sim_start "eeprom=20000" || return 1
    pilot_pause=9000 # time to press Find radio and look at its result first
    pilot plugsmith-configuration "$plugsmith" --run "Configuration"
    pilot_pause=1500
    sim_stop || return 1
    [ "$rc" -eq 0 ] || { log "Plugsmith.exe ended with status $rc"; return 1; }
    [ -f "$shots/plugsmith-configuration-find-radio-result.png" ] || { log "no shot of the result"; return 1; }
}

# Program several radios: three radios behind COM1, COM2 and COM3, written at
# once at the line's rate; each EEPROM then holds the codeplug's image.
check_several_radios() {
    local n link
    for n in 2 3; do
        link="$tmp/com$n"
        "$radiosim" --link "$link" --line-rate --set "eeprom=20000;eepromfill=0xFF;serial=SN0000000$n" \
            --dump-eeprom "$tmp/eeprom$n.bin" >"$tmp/several$n.out" 2>"$tmp/several$n.err" </dev/null &
        more_sims+=($!)
    done
    rm -f "$tmp/eeprom.bin"
    "$radiosim" --link "$com1" --line-rate --set "eeprom=20000;eepromfill=0xFF;serial=SN00000001" \
        --dump-eeprom "$tmp/eeprom.bin" >"$tmp/several1.out" 2>"$tmp/several1.err" </dev/null &
    sim_pid=$!
    sleep 1
    pilot plugsmith-several "$plugsmith" --open "$files\\codeplug.0" --run "Program several radios..."
    sim_stop || return 1
    for pid in "${more_sims[@]}"; do kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    more_sims=()
    [ "$rc" -eq 0 ] || { log "Plugsmith.exe ended with status $rc: $(cat "$tmp/plugsmith-several.err")"; return 1; }
    objcopy -I srec -O binary "$samples/codeplug.0" "$tmp/codeplug.bin" || return 1
    local size file
    size=$(stat -c %s "$tmp/codeplug.bin")
    { cat "$tmp/codeplug.bin"; head -c $((20000 - size)) /dev/zero | tr '\0' '\377'; } >"$tmp/eeprom.expected"
    for file in "$tmp/eeprom.bin" "$tmp/eeprom2.bin" "$tmp/eeprom3.bin"; do
        cmp "$tmp/eeprom.expected" "$file" >&2 || { log "$file: not the codeplug"; return 1; }
    done
}

# Upgrade several radios: three flash loaders behind COM1, COM2 and COM3 (a
# pty carries no break: no radio in bootstrap mode here), upgraded at once;
# the cable of the second is pulled in the middle of its firmware. The others'
# flash then holds the firmware; the second's does not, and its row says so.
check_several_upgrades() {
    local n link fault
    for n in 1 2 3; do
        link="$tmp/com$n"
        fault=
        [ "$n" -eq 2 ] && fault=";fault=60:unplug"
        "$radiosim" --link "$link" --line-rate --set "mode=loader;flashbaud=19200;flashfill=0x00$fault" \
            --dump-flash "$tmp/flash$n.bin" >"$tmp/upgrade$n.out" 2>"$tmp/upgrade$n.err" </dev/null &
        more_sims+=($!)
    done
    sleep 1
    pilot kindlemark-several "$kindlemark" --open "$files\\firmware.0" --run "Upgrade several radios..."
    for pid in "${more_sims[@]}"; do kill -TERM "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    more_sims=()
    [ "$rc" -eq 0 ] || { log "Kindlemark.exe ended with status $rc: $(cat "$tmp/kindlemark-several.err")"; return 1; }
    [ -f "$tmp/flash.expected" ] || { log "no expected flash (the single upgrade's step)"; return 1; }
    for n in 1 3; do
        cmp "$tmp/flash.expected" "$tmp/flash$n.bin" >&2 || { log "COM$n: not the firmware"; return 1; }
    done
    if cmp -s "$tmp/flash.expected" "$tmp/flash2.bin"; then
        log "COM2: the firmware, though its cable was pulled"
        return 1
    fi
}

# ---- run ----

start=$SECONDS
wine_env "$build" || exit 1
log "wine ready on display $DISPLAY ($((SECONDS - start)) s)"

store_settings || { log "cannot store the programs' settings"; exit 1; }
# The files the programs open sit where a technician keeps them (C:\Radio
# files), so the screenshots show no path of the machine that built them.
mkdir -p "$WINEPREFIX/drive_c/Radio files"
cp "$samples/firmware.0" "$samples/codeplug.0" "$WINEPREFIX/drive_c/Radio files/"
files='C:\Radio files'
wine_map_com COM1 "$com1" || exit 1

step "Kindlemark: firmware upgrade through the windows" check_upgrade
step "Plugsmith: codeplug write through the windows" check_codeplug_write
step "Plugsmith: Find radio in the Configuration dialog" check_find_radio

wine_map_com COM2 "$tmp/com2" || exit 1
wine_map_com COM3 "$tmp/com3" || exit 1
step "Plugsmith: three radios at once through the windows" check_several_radios
step "Kindlemark: three radios upgraded at once, one cable pulled" check_several_upgrades

log "screenshots: $(cd "$shots" && echo *.png)"
wine_suite_end
