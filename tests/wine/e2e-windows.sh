#!/usr/bin/env bash
# The Windows build end to end under wine: radiosim (a Linux build) serves the
# simulated radio on a pseudo-terminal, COM1 is mapped to it, and the Windows
# programs run as a user runs them.
#
#   e2e-windows.sh WIN_BUILD_DIR RADIOSIM
#
# Runs plugsmith-cli.exe write (both areas, hardware only, application only)
# and compares the EEPROM radiosim dumps with what the write must leave; info,
# region and region set against the radio's settings; three exit statuses;
# a cable pulled in the middle of a write; a write stopped in the middle by
# Ctrl+C, Ctrl+Break, a closed console, a log-off, a shut-down, the end of
# the session and taskkill; reads into names that are no file (COM6, NUL,
# \\.\COM1, a folder...), refused before the radio hears a byte, and into a
# file; a file argument from the root folder; a user profile with a
# non-ASCII name; file arguments (codeplug, backups, line trace, firmware) in
# a folder with a non-ASCII name; --version of both command lines and
# their version resources; the bench commands on several COM ports; doctor
# on COM1 entered in the registry as an FTDI adapter's port (its latency
# timer at 16 ms, at 1 ms, none); and the radio link tests of e2e_link.exe
# (RADIO_SIM_PORT=COM1) when that is
# built. The programs run on a virtual display (Xvfb), as on a desktop: their
# hidden window hears the end of the session. Prints each step's result and
# time; exits 1 when any step failed.
# Every program run and every wait has a limit (E2E_WINE_TIMEOUT seconds a
# program, default 120).
set -u

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR
. "$script_dir/run-wine-tests.sh"


wine_suite_args "e2e-windows.sh WIN_BUILD_DIR RADIOSIM" "$@"
limit=${E2E_WINE_TIMEOUT:-120}
plugsmith="$build/plugsmith/cli/plugsmith-cli.exe"
link_tests="$build/tests/e2e/e2e_link.exe"
consolesignal="$build/tests/tools/consolesignal.exe"
for program in "$plugsmith" "$consolesignal"; do
    [ -f "$program" ] || { log "no $program"; exit 2; }
done

tmp=$(mktemp -d /tmp/e2e-windows.XXXXXX)
com1="$tmp/com1"
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill -9 "$sim_pid" 2>/dev/null
    bench_stop
    # The prefix is the build's: an adapter entry left in it would describe
    # COM1 to the next run.
    [ -n "${adapter_written:-}" ] && wine reg delete "$adapter_key" /f >/dev/null 2>&1
    wine_server_stop
    wine_display_stop
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- the radio ----

# sim_start and sim_stop: run-wine-tests.sh.

# plugsmith ARGS...: runs plugsmith-cli.exe; its status in $rc, its output
# (without the console's carriage returns) in $tmp/out and $tmp/err.
plugsmith() {
    wine_run "$limit" "$plugsmith" "$@" </dev/null >"$tmp/out.raw" 2>"$tmp/err.raw"
    rc=$?
    tr -d '\r' <"$tmp/out.raw" >"$tmp/out"
    tr -d '\r' <"$tmp/err.raw" >"$tmp/err"
    [ $rc -eq 124 ] && log "plugsmith-cli.exe $* timed out after $limit s"
    return 0
}

# ---- checks ----

# expect_status WANT: the last run's status.
expect_status() {
    [ "$rc" -eq "$1" ] && return 0
    log "status $rc, expected $1; stdout: $(cat "$tmp/out"); stderr: $(cat "$tmp/err")"
    return 1
}

# expect_out TEXT: the last run's whole standard output.
expect_out() {
    printf '%s\n' "$1" >"$tmp/want"
    cmp -s "$tmp/want" "$tmp/out" && return 0
    log "standard output differs:"
    diff "$tmp/want" "$tmp/out" >&2
    return 1
}

# expect_err TEXT: a line of the last run's standard error.
expect_err() {
    grep -qxF -- "$1" "$tmp/err" && return 0
    log "no line \"$1\" on standard error: $(cat "$tmp/err")"
    return 1
}

# ---- the codeplug ----

# 700 bytes, byte k = (7k + 1) mod 255: never the EEPROM's fill 0xFF, so a
# byte written where it must not be is always seen. S1 records of 30 bytes
# from address 0.
image_size=700
eeprom_size=20000
write_settings="eeprom=$eeprom_size;eepromfill=0xFF"
LC_ALL=C awk -v n=$image_size -v hex="$tmp/image.hex" 'BEGIN {
    for (at = 0; at < n; at += 30) {
        len = n - at < 30 ? n - at : 30
        sum = len + 3 + int(at / 256) + at % 256
        line = sprintf("S1%02X%04X", len + 3, at)
        for (k = at; k < at + len; k++) {
            b = (k * 7 + 1) % 255
            sum += b
            line = line sprintf("%02X", b)
            printf "%02X", b > hex
        }
        printf "%s%02X\n", line, 255 - sum % 256
    }
    print "S9030000FC"
}' >"$tmp/codeplug.0"
# shellcheck disable=SC2059
printf "$(sed 's/../\\x&/g' "$tmp/image.hex")" >"$tmp/image.bin"
head -c $eeprom_size /dev/zero | tr '\0' '\377' >"$tmp/fill.bin"

# check_write FROM TO [FLAGS...]: the image's bytes FROM..TO-1 at their
# addresses, the fill everywhere else.
check_write() {
    local from=$1 to=$2
    shift 2
    sim_start "$write_settings" || return 1
    rm -rf "$tmp/backups"
    plugsmith --port COM1 write 'Z:'"$tmp/codeplug.0" --backup-dir 'Z:'"$tmp/backups" "$@"
    sim_stop || return 1
    expect_status 0 || return 1
    # "Ready!", then the line that names the backup saved before the write.
    [ "$(head -n 1 "$tmp/out")" = "Ready!" ] || { log "standard output: $(cat "$tmp/out")"; return 1; }
    ls "$tmp"/backups/backup-SN00012345-*.0 >/dev/null 2>&1 || { log "no backup in $tmp/backups"; return 1; }
    { head -c "$from" "$tmp/fill.bin"
      tail -c +$((from + 1)) "$tmp/image.bin" | head -c $((to - from))
      tail -c +$((to + 1)) "$tmp/fill.bin"; } >"$tmp/expected.bin"
    cmp "$tmp/expected.bin" "$tmp/eeprom.bin" >&2 || { log "(cmp counts from 1: byte N is address N - 1)"; return 1; }
}

check_info() {
    sim_start "model=hex:12 AB; serial=SN00000042; software=R03.00.01; codeplug=CP-02.00;
               date=2025-01-31; cpn=CPN-1000-B; fpn=FWP-2000-D; esn=hex:0C 32 00 10 07;
               region=4; ic=hex:02 B4 07" || return 1
    plugsmith --port COM1 info
    expect_status 0 && expect_out "Model Number: ID = \$12 \$AB
Serial Number: SN00000042
Software Version: R03.00.01
Codeplug Version: CP-02.00
Last Programmed: 2025-01-31
Codeplug Part No: CPN-1000-B
Firmware Part No: FWP-2000-D
ESN: 012/03/131088
Regional Identifier: Asia
Radio IC Versions: \$02 \$B4 \$07 "
}

check_region() {
    sim_start "region=2" || return 1
    plugsmith --port COM1 region
    expect_status 0 && expect_out "Regional ID: Latin America (2)" || return 1
    plugsmith --port COM1 region set 3
    expect_status 0 && expect_out "The Regional ID was successfully programmed." || return 1
    plugsmith --port COM1 region
    expect_status 0 && expect_out "Regional ID: EMEA (3)"
}

check_statuses() {
    sim_start "fault=2:nak" || return 1 # the software version's read is refused
    plugsmith --port COM1 info
    expect_status 1 && expect_err "Error: NAK received from radio." || return 1
    plugsmith --port COM7 info # never mapped
    expect_status 1 && expect_err "Error: The serial port COM7 could not be opened." || return 1
    plugsmith --port COM1 --bogus info
    expect_status 2
}

# A cable pulled in the middle of the write: the run ends with the lost
# connection said, no "Ready!", and the next run, once the radio is back,
# works. Prints how long the run went on after the pull.
check_pulled_cable() {
    # After the three identity and twenty backup reads: in the write.
    sim_start "$write_settings;fault=26:unplug" || return 1
    local pid=$sim_pid
    # radiosim ends when it pulls the cable; its end is the moment of the pull.
    ( while kill -0 "$pid" 2>/dev/null; do sleep 0.02; done; date +%s%N >"$tmp/pulled" ) &
    local watcher=$!
    rm -f "$tmp/pulled"
    plugsmith --port COM1 write 'Z:'"$tmp/codeplug.0" --backup-dir 'Z:'"$tmp/backups"
    local ended
    ended=$(date +%s%N)
    wait "$watcher"
    wait "$sim_pid" 2>/dev/null
    sim_pid=
    expect_status 1 || return 1
    expect_err "Error: The connection to the radio was lost (the serial device disappeared)." || return 1
    ! grep -q "Ready!" "$tmp/out" || { log "\"Ready!\" after the pull: $(cat "$tmp/out")"; return 1; }
    [ -s "$tmp/pulled" ] || { log "radiosim did not pull the cable"; return 1; }
    log "pulled cable: the run ended $(( (ended - $(cat "$tmp/pulled")) / 1000000 )) ms after the pull (wine's exit included)"
    sim_start "" || return 1
    plugsmith --port COM1 info
    expect_status 0 && grep -qxF "Serial Number: SN00012345" "$tmp/out" ||
        { log "info after the pull: $(cat "$tmp/out") $(cat "$tmp/err")"; return 1; }
}

# The plugsmith-cli.exe that runs now (there is one only): its Linux process,
# the one whose first argument is the program.
program_pid() {
    local candidate
    for candidate in $(pgrep -f "plugsmith-cli"); do
        [ "$(tr '\0' '\n' <"/proc/$candidate/cmdline" 2>/dev/null | head -n 1)" = "$plugsmith" ] &&
            echo "$candidate" && return 0
    done
    log "no process of $plugsmith"
    return 1
}

# stop_by WAY [EVENT]: stops the running plugsmith-cli.exe by WAY:
#   sigint       wine turns a SIGINT of a console program's process into the
#                console's Ctrl+C event;
#   event EVENT  consolesignal.exe raises the console event EVENT (break,
#                close, logoff, shutdown) in it as the console does, which
#                wine's console does not for these;
#   end-session  wineboot --end-session tells the windows of the session it
#                ends (WM_QUERYENDSESSION, WM_ENDSESSION), as a log-off or a
#                shut-down does; a program that loads user32 hears of it so
#                only;
#   taskkill     taskkill.exe without /F asks its windows to close (WM_CLOSE).
# Background work it starts is in $stopper.
stopper=
stop_by() {
    case "$1" in
        sigint)
            local program
            program=$(program_pid) || return 1
            kill -INT "$program" ;;
        event) wine_run 60 "$consolesignal" "$2" plugsmith-cli.exe </dev/null >/dev/null ;;
        end-session)
            # wineboot waits for the windows it told; the program's end is
            # what is looked at.
            timeout 60 wineboot --end-session </dev/null >/dev/null 2>&1 &
            stopper=$! ;;
        taskkill) wine_run 60 taskkill /im plugsmith-cli.exe </dev/null >/dev/null ;;
        *) log "stop_by: no way $1"; return 1 ;;
    esac
}

# WAY [EVENT]: a codeplug write stopped in the middle (stop_by): the request
# on the line finishes, the radio is reset, the closing error names the
# backup, the service log gets its line ("interrupted"), and the status is 1;
# a console that closes or a session that ends holds the process until the
# job has ended.
check_interrupt() {
    # Slow replies, so that the write lasts while the interrupt comes.
    sim_start "$write_settings;replydelay=100" || return 1
    rm -rf "$tmp/backups"
    # The computer's own file of the service log (service-log-NAME.jsonl).
    local log_dir="$WINEPREFIX/drive_c/users/${USER:-$(id -un)}/AppData/Roaming/Plugsmith"
    local log_file lines_before=0
    log_file=$(ls "$log_dir"/service-log-*.jsonl 2>/dev/null | head -1)
    [ -n "$log_file" ] && lines_before=$(wc -l <"$log_file")
    timeout --kill-after=10 "$limit" wine "$plugsmith" --port COM1 write 'Z:'"$tmp/codeplug.0" \
        --backup-dir 'Z:'"$tmp/backups" </dev/null >"$tmp/out.raw" 2>"$tmp/err.raw" &
    local runner=$! tries=0
    # The backup is saved just before the write begins (the program's
    # output, a file here, is buffered: it cannot tell the moment).
    until ls "$tmp"/backups/backup-SN00012345-*.0 >/dev/null 2>&1; do
        tries=$((tries + 1))
        if [ $tries -gt 600 ] || ! kill -0 "$runner" 2>/dev/null; then
            log "the write did not start: $(tr -d '\r' <"$tmp/out.raw") $(tr -d '\r' <"$tmp/err.raw")"
            return 1
        fi
        sleep 0.05
    done
    stopper=
    stop_by "$@" || { wait "$runner"; return 1; }
    wait "$runner"
    rc=$?
    [ -z "$stopper" ] || wait "$stopper"
    tr -d '\r' <"$tmp/out.raw" >"$tmp/out"
    tr -d '\r' <"$tmp/err.raw" >"$tmp/err"
    sim_stop || return 1
    expect_status 1 || return 1
    expect_err "Error: Interrupted: the job was stopped after the request on the line." || return 1
    grep -qxF "Resetting radio..." "$tmp/err" || { log "no reset: $(cat "$tmp/err")"; return 1; }
    local backup
    backup=$(ls "$tmp"/backups/backup-SN00012345-*.0 2>/dev/null | head -n 1)
    [ -n "$backup" ] || { log "no backup in $tmp/backups"; return 1; }
    grep -q "^Error: The codeplug was not completely written\.$" "$tmp/err" &&
        grep -qF "$(basename "$backup")" "$tmp/err" ||
        { log "the closing error does not name the backup: $(cat "$tmp/err")"; return 1; }
    [ -n "$log_file" ] || log_file=$(ls "$log_dir"/service-log-*.jsonl 2>/dev/null | head -1)
    [ "$(wc -l <"$log_file")" -eq $((lines_before + 1)) ] && tail -n 1 "$log_file" | grep -q '"outcome":"interrupted"' ||
        { log "service log: $(tail -n 2 "$log_file" 2>&1)"; return 1; }
}

# ---- output files ----

# heard_nothing: neither the line trace of the last run ($tmp/line.txt) nor
# radiosim (--trace: "pc:" for each byte it receives) shows a byte sent.
heard_nothing() {
    ! grep -q ' TX' "$tmp/line.txt" || { log "the line trace shows: $(grep -m 3 ' TX' "$tmp/line.txt")"; return 1; }
    ! grep -q ' pc:' "$tmp/sim.err" || { log "the radio heard: $(grep -m 3 ' pc:' "$tmp/sim.err")"; return 1; }
}

# PORT NAME WHY: a read into NAME, which is no file, is refused before a byte
# goes to the radio behind PORT (COM1, or the built-in sim), with status 1,
# the box that names the file and the reason WHY below it.
check_read_refused() {
    sim_start "" --trace || return 1
    rm -f "$tmp/line.txt"
    plugsmith --port "$1" --trace 'Z:'"$tmp/line.txt" read "$2" --size 100
    sim_stop || return 1
    expect_status 1 && expect_err "Error: The codeplug file $2 could not be written." || return 1
    grep -qF "cannot write $2: $3" "$tmp/err" || { log "no reason \"$3\": $(cat "$tmp/err")"; return 1; }
    heard_nothing
}

# The line trace, likewise, before the job begins.
check_trace_refused() {
    sim_start "" --trace || return 1
    plugsmith --port COM1 --trace NUL info
    sim_stop || return 1
    expect_status 1 && expect_err "Error: --trace: cannot write NUL: it is a device name on Windows, not a file" ||
        return 1
    : >"$tmp/line.txt"
    heard_nothing
}

# PORT: a name that only looks like a device's (COM10.0) is a file: the read
# writes it, and the line trace and radiosim show the requests (what
# heard_nothing looks for).
check_read_to_file() {
    sim_start "" --trace || return 1
    rm -f "$tmp/COM10.0" "$tmp/line.txt"
    plugsmith --port "$1" --trace 'Z:'"$tmp/line.txt" read 'Z:'"$tmp/COM10.0" --size 100
    sim_stop || return 1
    expect_status 0 || return 1
    objcopy -I srec -O binary "$tmp/COM10.0" "$tmp/read.bin" && [ "$(stat -c %s "$tmp/read.bin")" -eq 100 ] ||
        { log "the file read: $(head -c 300 "$tmp/COM10.0" 2>&1)"; return 1; }
    grep -q ' TX' "$tmp/line.txt" || { log "no byte in the line trace: $(head -n 5 "$tmp/line.txt")"; return 1; }
    [ "$1" != COM1 ] || grep -q ' pc:' "$tmp/sim.err" || { log "radiosim saw no byte: $(head -n 5 "$tmp/sim.err")"; return 1; }
}

# A file argument written from the root folder ("/tmp/…/codeplug.0", which
# Windows reads on the current drive, Z: = / under wine) is a file, not a
# Windows-style option: the write and its backup folder work.
check_root_path_file() {
    case "$tmp" in /*) ;; *) log "scratch folder $tmp is not absolute"; return 1 ;; esac
    sim_start "$write_settings" || return 1
    rm -rf "$tmp/backups"
    plugsmith --port COM1 write "$tmp/codeplug.0" --backup-dir "$tmp/backups"
    sim_stop || return 1
    expect_status 0 || return 1
    [ "$(head -n 1 "$tmp/out")" = "Ready!" ] || { log "standard output: $(cat "$tmp/out")"; return 1; }
    ls "$tmp"/backups/backup-SN00012345-*.0 >/dev/null 2>&1 || { log "no backup in $tmp/backups"; return 1; }
}

# A user whose profile folder has a non-ASCII name: the roaming application
# data folder, which the programs ask the known-folder API for (not
# %APPDATA%), is moved to C:\users\Zoë\AppData\Roaming for this step. The
# codeplug write keeps its backup there (its default folder) and both
# programs their service logs.
check_non_ascii_profile() {
    local shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
    local roaming_unix="$WINEPREFIX/drive_c/users/Zoë/AppData/Roaming"
    # wine reads the arguments of a program in the locale's encoding.
    local LC_ALL=C.UTF-8
    export LC_ALL
    local before
    before=$(wine_run 60 reg query "$shell_folders" /v AppData 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *AppData *REG_EXPAND_SZ *//p')
    [ -n "$before" ] || before='%USERPROFILE%\AppData\Roaming'
    rm -rf "$WINEPREFIX/drive_c/users/Zoë"
    wine_run 60 reg add "$shell_folders" /v AppData /t REG_EXPAND_SZ /d 'C:\users\Zoë\AppData\Roaming' /f \
        >/dev/null 2>&1 || { log "cannot move AppData"; return 1; }
    local ok=0
    {
        sim_start "$write_settings" &&
            plugsmith --port COM1 write 'Z:'"$tmp/codeplug.0" && expect_status 0 &&
            sim_stop &&
            sim_start "mode=loader;flashbaud=19200;ackdelay=0;replydelay=0;erasetime=0" &&
            wine_run "$limit" "$build/kindlemark/cli/kindlemark-cli.exe" --port COM1 --rate 19200 upgrade \
                --skip-bootcode 'Z:'"$WINE_SOURCE_DIR/samples/firmware.0" </dev/null >"$tmp/out.raw" 2>"$tmp/err.raw"
    } || ok=1
    if [ $ok = 0 ]; then
        rc=$?
        tr -d '\r' <"$tmp/out.raw" >"$tmp/out"
        tr -d '\r' <"$tmp/err.raw" >"$tmp/err"
        expect_status 0 &&
            ls "$roaming_unix"/Plugsmith/backups/backup-SN00012345-*.0 >/dev/null &&
            [ "$(cat "$roaming_unix"/Plugsmith/service-log-*.jsonl | wc -l)" -eq 1 ] &&
            [ "$(cat "$roaming_unix"/Kindlemark/service-log-*.jsonl | wc -l)" -eq 1 ] || ok=1
    fi
    [ $ok = 0 ] || log "stdout: $(cat "$tmp/out"); stderr: $(cat "$tmp/err");" \
        "under Zoë: $(cd "$WINEPREFIX/drive_c/users/Zoë" 2>/dev/null && find . | tr '\n' ' ')"
    wine_run 60 reg add "$shell_folders" /v AppData /t REG_EXPAND_SZ /d "$before" /f >/dev/null 2>&1
    return $ok
}

# File arguments in a folder with a non-ASCII name, C:\users\Zoë\radios: the
# codeplug write reads its file there and keeps its backup and its line trace
# there; the upgrade (of a radio whose flash loader runs) reads its firmware
# there. The files are named as they were given.
check_non_ascii_files() {
    local radios_unix="$WINEPREFIX/drive_c/users/Zoë/radios" radios='C:\users\Zoë\radios'
    # wine reads the arguments of a program in the locale's encoding.
    local LC_ALL=C.UTF-8
    export LC_ALL
    rm -rf "$radios_unix"
    mkdir -p "$radios_unix" || return 1
    cp "$tmp/codeplug.0" "$WINE_SOURCE_DIR/samples/firmware.0" "$radios_unix/" || return 1

    sim_start "$write_settings" || return 1
    plugsmith --port COM1 --trace "$radios\\trace.txt" write "$radios\\codeplug.0" --backup-dir "$radios\\backups"
    sim_stop || return 1
    expect_status 0 || return 1
    grep -qF "The EEPROM as it was before the write is saved in $radios\\backups\\backup-SN00012345-" "$tmp/out" ||
        { log "the backup not named as made: $(cat "$tmp/out")"; return 1; }
    cmp -s <(head -c $image_size "$tmp/eeprom.bin") "$tmp/image.bin" || { log "the EEPROM does not hold the codeplug"; return 1; }
    ls "$radios_unix"/backups/backup-SN00012345-*.0 >/dev/null 2>&1 ||
        { log "no backup in $radios_unix/backups: $(cat "$tmp/out") $(cat "$tmp/err")"; return 1; }
    [ -s "$radios_unix/trace.txt" ] || { log "no line trace in $radios_unix"; return 1; }

    sim_start "mode=loader;flashbaud=19200;ackdelay=0;replydelay=0;erasetime=0" || return 1
    wine_run "$limit" "$build/kindlemark/cli/kindlemark-cli.exe" --port COM1 --rate 19200 upgrade --skip-bootcode \
        "$radios\\firmware.0" </dev/null >"$tmp/out.raw" 2>"$tmp/err.raw"
    rc=$?
    tr -d '\r' <"$tmp/out.raw" >"$tmp/out"
    tr -d '\r' <"$tmp/err.raw" >"$tmp/err"
    expect_status 0 || return 1
    grep -qF "Firmware: $radios\\firmware.0 (SHA-256 " "$tmp/out" ||
        { log "the firmware not named as given: $(cat "$tmp/out")"; return 1; }
}

# Both command lines print the one version of the build, which the
# executables' version resources carry too (UTF-16 in the resource).
check_versions() {
    local program version=""
    for program in "$build/kindlemark/cli/kindlemark-cli.exe" "$plugsmith"; do
        wine_run "$limit" "$program" --version </dev/null >"$tmp/out.raw" 2>"$tmp/err"
        rc=$?
        tr -d '\r' <"$tmp/out.raw" >"$tmp/out"
        expect_status 0 || return 1
        local name
        name=$(basename "$program" .exe)
        grep -qxE "$name [0-9]+\.[0-9]+\.[0-9]+(\+g[0-9a-f]+)?" "$tmp/out" ||
            { log "$name --version printed: $(cat "$tmp/out")"; return 1; }
        [ -z "$version" ] || [ "$(cut -d' ' -f2 "$tmp/out")" = "$version" ] ||
            { log "$name --version differs from $version: $(cat "$tmp/out")"; return 1; }
        version=$(cut -d' ' -f2 "$tmp/out")
        strings -el "$program" | grep -qxF "$version" || { log "no version resource $version in $program"; return 1; }
    done
}

check_link() {
    sim_start "" || return 1
    RADIO_SIM_PORT=COM1 wine_run "$limit" "$link_tests" </dev/null >"$tmp/out.raw" 2>&1
    rc=$?
    tr -d '\r' <"$tmp/out.raw" >"$tmp/out"
    if [ $rc -ne 0 ] || grep -q '^\[  SKIPPED \]' "$tmp/out" || ! grep -q '^\[  PASSED  \]' "$tmp/out"; then
        cat "$tmp/out" >&2
        return 1
    fi
    grep '^\[  PASSED  \]' "$tmp/out" >&2
}

# ---- run ----

# ---- the service bench: several COM ports ----

# Radios behind COM2 and COM3 besides the one behind COM1 (sim_start).
bench_pids=()
bench_sim() { # LINK SETTINGS: radiosim behind LINK
    # The link and the report of an earlier radiosim must not pass for this
    # one's: the redirection below empties the report only once the
    # background job runs.
    rm -f "$1" "$1.out"
    "$radiosim" --link "$1" --set "$2" >"$1.out" 2>"$1.err" </dev/null &
    bench_pids+=($!)
    local tries=0
    until [ -L "$1" ] && [ -s "$1.out" ]; do
        tries=$((tries + 1))
        [ $tries -gt 50 ] && { log "radiosim behind $1 did not start: $(cat "$1.err")"; return 1; }
        sleep 0.1
    done
}
bench_stop() {
    local pid
    for pid in "${bench_pids[@]}"; do
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    bench_pids=()
}

# result_of PORT: the Result column of the table's row of PORT.
result_of() { awk -v port="$1" '$1 == port { print $3 }' "$tmp/out"; }

# COM1: a radio; COM2: a cable that does not echo; COM3: a radio that goes
# silent in the middle of a codeplug write.
bench_radios() {
    sim_start "serial=SN00000001" || return 1
    bench_sim "$tmp/com2" "echo=off" || return 1
    bench_sim "$tmp/com3" "serial=SN00000003;fault=40:silence:1:1000"
}

check_bench_ports() {
    bench_radios || { bench_stop; return 1; }
    plugsmith ports
    local ok=0
    expect_status 0 || ok=1
    local port
    for port in COM1 COM2 COM3; do
        grep -qE "^  $port( |\$)" "$tmp/out" || { log "ports does not list $port: $(cat "$tmp/out")"; ok=1; }
    done
    plugsmith ports --probe
    expect_status 0 || ok=1
    grep -qE "^  COM1 .*cable echoes; radio in normal mode at 9600 Bd: model .*, serial number SN00000001$" \
        "$tmp/out" || { log "COM1 probed: $(cat "$tmp/out")"; ok=1; }
    grep -qE "^  COM2 .*the cable does not echo$" "$tmp/out" || { log "COM2 probed: $(cat "$tmp/out")"; ok=1; }
    grep -qE "^  COM3 .*serial number SN00000003$" "$tmp/out" || { log "COM3 probed: $(cat "$tmp/out")"; ok=1; }
    bench_stop
    return $ok
}

check_bench_auto() {
    bench_radios || { bench_stop; return 1; }
    plugsmith --port auto info
    expect_status 1 && expect_err "Error: --port auto: A radio answers on more than one serial port: COM1, COM3." ||
        { bench_stop; return 1; }
    bench_stop # COM3 and COM2 go: COM1 is the one port where a radio answers
    plugsmith --port auto info
    expect_status 0 && grep -qxF "Serial Number: SN00000001" "$tmp/out" &&
        expect_err "Port: COM1 (--port auto: the one port where a radio in normal mode at 9600 Bd: model SIM-R4, serial number SN00000001)"
}

# WAY...: a codeplug write on COM1 and COM3 (the options that name them);
# COM3's radio fails in the middle and the table says so.
check_bench_several() {
    bench_radios || { bench_stop; return 1; }
    rm -rf "$tmp/backups"
    plugsmith "$@" write 'Z:'"$tmp/codeplug.0" --backup-dir 'Z:'"$tmp/backups"
    bench_stop
    sim_stop || return 1
    expect_status 1 || return 1
    [ "$(result_of COM1)" = ok ] && [ "$(result_of COM3)" = failed ] && [ -z "$(result_of COM2)" ] ||
        { log "table: $(cat "$tmp/out")"; return 1; }
    grep -q "^COM3: Error: " "$tmp/err" || { log "no error of COM3: $(cat "$tmp/err")"; return 1; }
    head -c $image_size "$tmp/eeprom.bin" | cmp -s - "$tmp/image.bin" || { log "COM1's radio was not written"; return 1; }
}

# ---- the adapter's latency timer ----

# COM1 as the port of an FTDI adapter, entered in the registry as its driver
# enters it (the Ports class; PortName and LatencyTimer in the device
# parameters), which wine's SetupAPI lists like a Windows machine's.
adapter_key='HKLM\SYSTEM\CurrentControlSet\Enum\FTDIBUS\VID_0403+PID_6001+RTESTE2EA'
adapter_add() { # [LATENCY_MS]: the adapter's entry, with that timer or without one
    local key="$adapter_key\0000" value
    wine reg delete "$adapter_key" /f >/dev/null 2>&1
    adapter_written=1
    for value in "ClassGUID={4d36e978-e325-11ce-bfc1-08002be10318}" "FriendlyName=USB Serial Port (COM1)" \
        "Mfg=FTDI"; do
        wine reg add "$key" /v "${value%%=*}" /d "${value#*=}" /f >/dev/null 2>&1 || return 1
    done
    wine reg add "$key\Device Parameters" /v PortName /d COM1 /f >/dev/null 2>&1 || return 1
    [ $# -eq 0 ] ||
        wine reg add "$key\Device Parameters" /v LatencyTimer /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}

# doctor on COM1 at 16 ms (a warning with the cost and where to set it, a
# check that passes), at 1 ms and without a timer; ports shows the adapter's
# name. Wine opens a COM port twice, so doctor's open check fails here and
# its exit status is not the latency check's (Linux's test has that).
check_doctor_latency() {
    sim_start "" || return 1
    local ok=0 ms line
    for ms in 16 1 none; do
        if [ $ms = none ]; then adapter_add; else adapter_add $ms; fi || { log "cannot write the registry"; ok=1; break; }
        case $ms in
            16) line='warn  latency:  latency timer 16 ms: about 16 ms more for each record of an upgrade (the adapter holds the echo and the radio'"'"'s answers until the line has been quiet that long). To fix: in Device Manager, open COM1'"'"'s Properties, Port Settings, Advanced, and set "Latency Timer (msec)" to 1 (as an administrator)' ;;
            1) line='pass  latency:  latency timer 1 ms' ;;
            none) line='pass  latency:  no latency timer (not a USB serial adapter that has one)' ;;
        esac
        plugsmith doctor --port COM1
        grep -qxF -- "$line" "$tmp/out" || { log "timer $ms: no line \"$line\": $(cat "$tmp/out")"; ok=1; }
    done
    adapter_add 16 || ok=1
    plugsmith doctor --port COM1 --json
    grep -qF '"check":"latency","ok":true,"text":"latency timer 16 ms: about 16 ms more for each record of an upgrade (the adapter holds the echo and the radio'"'"'s answers until the line has been quiet that long)","warning":true,"fix":"in Device Manager' \
        "$tmp/out" || { log "doctor --json: $(cat "$tmp/out")"; ok=1; }
    plugsmith ports
    grep -qxF "  COM1  USB Serial Port (COM1)" "$tmp/out" || { log "ports: $(cat "$tmp/out")"; ok=1; }
    wine reg delete "$adapter_key" /f >/dev/null 2>&1 && adapter_written=
    return $ok
}

start=$SECONDS
wine_display_start "$tmp" || exit 1
wine_env "$build" || exit 1
wine_map_com COM1 "$com1" || exit 1
wine_map_com COM2 "$tmp/com2" || exit 1
wine_map_com COM3 "$tmp/com3" || exit 1
log "wine ready ($((SECONDS - start)) s)"

step "write both areas" check_write 0 $image_size
step "write hardware only" check_write 0 511 --no-application
step "write application only" check_write 512 $image_size --no-hardware
step "info" check_info
step "region, region set" check_region
step "exit statuses" check_statuses
step "pulled cable" check_pulled_cable
step "Ctrl+C in the middle of a write" check_interrupt sigint
step "Ctrl+Break in the middle of a write" check_interrupt event break
step "the console closed in the middle of a write" check_interrupt event close
step "log-off (console event) in the middle of a write" check_interrupt event logoff
step "shut-down (console event) in the middle of a write" check_interrupt event shutdown
step "the session ends in the middle of a write" check_interrupt end-session
step "taskkill in the middle of a write" check_interrupt taskkill
step "read into a normal file" check_read_to_file COM1
step "read into a normal file, built-in radio" check_read_to_file sim
device_name="it is a device name on Windows, not a file"
step "read into COM6 refused" check_read_refused COM1 COM6 "$device_name"
step "read into COM6 refused, built-in radio" check_read_refused sim COM6 "$device_name"
step "read into NUL refused" check_read_refused COM1 NUL "$device_name"
step "read into CON refused" check_read_refused COM1 CON "$device_name"
step "read into C:\\aux.0 refused" check_read_refused COM1 'C:\aux.0' "$device_name"
step "read into nul.txt refused" check_read_refused COM1 nul.txt "$device_name"
step "read into \\\\.\\COM1 refused" check_read_refused COM1 '\\.\COM1' "it is a device, not a file"
step "read into a folder refused" check_read_refused COM1 'C:\windows' "it is a folder, not a file"
step "--trace NUL refused" check_trace_refused
step "a file argument from the root folder" check_root_path_file
step "a user profile with a non-ASCII name" check_non_ascii_profile
step "file arguments in a non-ASCII folder" check_non_ascii_files
step "versions" check_versions
step "ports and ports --probe on three COM ports" check_bench_ports
step "--port auto" check_bench_auto
step "a write on two ports, one failing" check_bench_several --port COM1 --port COM3
step "--ports auto: a write on the two radios found, one failing" check_bench_several --ports auto
step "doctor reads the adapter's latency timer" check_doctor_latency
if [ -f "$link_tests" ]; then
    step "radio link tests" check_link
else
    log "no $link_tests: radio link tests not run"
fi

wine_suite_end
