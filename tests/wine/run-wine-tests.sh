#!/usr/bin/env bash
# Runs Windows executables of a cross-compiled build under wine, with COM1
# mapped to a Linux pseudo-terminal.
#
#   run-wine-tests.sh BUILD_DIR [TEST.exe...]
#       Starts linepeer (tests/tools) as the far end of the line, maps COM1 to
#       it and runs each test executable (all *_tests.exe under BUILD_DIR when
#       none is named) with RADIO_TEST_COM=COM1, on a private virtual X
#       display (Xvfb: wine needs one for any window); the Qt widget tests
#       run on Qt's offscreen platform. Exits non-zero when any fails.
#
#   run-wine-tests.sh --com1 LINK BUILD_DIR -- PROGRAM.exe [ARGS...]
#       Maps COM1 to LINK (a pty or a link to one, e.g. the simulated radio's
#       pty server), runs one program with its arguments and exits with its
#       status. No linepeer is started.
#
# Options (before BUILD_DIR):
#   --com1 LINK      map COM1 to LINK instead of starting linepeer
#   --peer PATH      the linepeer binary (default: built into BUILD_DIR/linepeer)
#   --timeout SEC    limit for each executable (default 300)
#
# The wine prefix is private to the build (BUILD_DIR/wineprefix) and so is its
# wine server; it is created on first use. Sourcing this file defines the
# wine_* functions below without running anything, for other scripts.
set -u

WINE_SCRIPT_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WINE_SOURCE_DIR=$(cd "$WINE_SCRIPT_DIR/../.." && pwd)
# shellcheck source=../../scripts/lib.sh
. "$WINE_SOURCE_DIR/scripts/lib.sh"

# The far end that tests/serial/win32 expects: see the trigger bytes there.
WINE_PEER_ARGS=(--on EE= --on D1=D1,+300,616263
    --on D3=D3,+200,01,+200,02,+200,03,+200,04,+200,05,+200,06,+200,07
    --on C0=+100,hangup
    --on "B5=B5,$(for _ in 1 2 3 4; do printf '%02X' $(seq 0 255); done)")

# ---- for the scripts that run a list of checks (e2e-windows.sh,
# gui-windows.sh, installer-windows.sh) ----

# wine_suite_args USAGE "$@": the arguments WIN_BUILD_DIR RADIOSIM, as the
# variables build (absolute) and radiosim; the usage and exit 2 otherwise.
wine_suite_args() {
    local usage=$1
    shift
    [ $# -eq 2 ] && [ -d "$1" ] && [ -x "$2" ] || { log "usage: $usage"; exit 2; }
    build=$(cd "$1" && pwd)
    radiosim=$2
}

# step NAME FUNCTION [ARGS...]: runs one check (lib.sh), then stops the
# radio it left running (sim_pid).
step() {
    check "$@"
    if [ -n "${sim_pid:-}" ]; then
        kill -9 "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
        sim_pid=
    fi
}

# wine_suite_end: the tally; exits 1 when a step failed, else 0.
wine_suite_end() {
    tally
    exit $?
}

# wine_env BUILD_DIR: a private, quiet prefix (no Mono or Gecko prompts).
wine_env() {
    export WINEPREFIX
    WINEPREFIX="$(cd "$1" && pwd)/wineprefix"
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINEARCH=win64
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        log "creating wine prefix $WINEPREFIX"
        timeout 180 wineboot -i >/dev/null 2>&1 || { log "wineboot failed"; return 1; }
        timeout 60 wineserver -w
    fi
}

# wine_map_com PORT PATH: points PORT (COM1...) at a device path. The wine
# server reads the mapping when it starts, so it is restarted.
wine_map_com() {
    timeout 60 wine reg add 'HKLM\Software\Wine\Ports' /v "$1" /d "$2" /f >/dev/null 2>&1 ||
        { log "cannot map $1 to $2"; return 1; }
    wine_server_stop
    # Started here rather than by the next wine command, whose stderr it would
    # keep: a killed server dumps its object table there.
    timeout 60 wineserver -p </dev/null >/dev/null 2>&1
}

wine_server_stop() {
    wineserver -k 2>/dev/null
    timeout 60 wineserver -w
}

# wine_run SEC PROGRAM [ARGS...]: runs one program, killed after SEC seconds.
wine_run() {
    local limit=$1
    shift
    timeout --kill-after=10 "$limit" wine "$@"
}

# wine_peer_start BUILD_DIR LINK PEER [ARGS...]: starts linepeer, waits until
# LINK exists; sets WINE_PEER_PID.
wine_peer_start() {
    local build=$1 link=$2 peer=$3
    shift 3
    if [ -z "$peer" ]; then
        peer="$build/linepeer"
        local source="$WINE_SOURCE_DIR/tests/tools/linepeer.cpp"
        if [ ! -x "$peer" ] || [ "$source" -nt "$peer" ]; then
            "${HOST_CXX:-c++}" -std=c++20 -O1 -o "$peer" "$source" || { log "cannot build linepeer"; return 1; }
        fi
    fi
    "$peer" "$link" "$@" >/dev/null &
    WINE_PEER_PID=$!
    local tries=0
    until [ -L "$link" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 50 ] || ! kill -0 "$WINE_PEER_PID" 2>/dev/null; then
            log "linepeer did not start"
            return 1
        fi
        sleep 0.1
    done
}

wine_peer_stop() {
    if [ -n "${WINE_PEER_PID:-}" ]; then
        kill "$WINE_PEER_PID" 2>/dev/null
        wait "$WINE_PEER_PID" 2>/dev/null
        WINE_PEER_PID=
    fi
}

# wine_display_start DIR: a private virtual X display (Xvfb, 1024 x 768, on
# the first free display number) for wine, which needs one to create any
# window, even the hidden ones of a Qt program on the offscreen platform.
# Sets DISPLAY and WINE_XVFB_PID; DIR holds its scratch files.
wine_display_start() {
    Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$1/display" 2>"$1/xvfb.err" &
    WINE_XVFB_PID=$!
    local tries=0
    until [ -s "$1/display" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 100 ] || ! kill -0 "$WINE_XVFB_PID" 2>/dev/null; then
            log "Xvfb did not start: $(cat "$1/xvfb.err")"
            return 1
        fi
        sleep 0.1
    done
    DISPLAY=":$(head -n 1 "$1/display")"
    export DISPLAY
}

wine_display_stop() {
    if [ -n "${WINE_XVFB_PID:-}" ]; then
        kill "$WINE_XVFB_PID" 2>/dev/null
        wait "$WINE_XVFB_PID" 2>/dev/null
        WINE_XVFB_PID=
    fi
}

# The simulated radio for the scripts that source this file. sim_start and
# sim_stop use the caller's variables radiosim (the Linux radiosim), com1 (the
# link COM1 is mapped to), tmp (a scratch folder) and sim_pid.
#
# sim_start [SETTINGS [ARGS...]]: radiosim behind $com1, dumping its EEPROM
# to $tmp/eeprom.bin on stop; ARGS go to radiosim as well.
# shellcheck disable=SC2154 # radiosim, com1 and tmp are the caller's
sim_start() {
    # Neither an earlier radiosim's link nor its report may pass for this one's.
    rm -f "$tmp/eeprom.bin" "$com1" "$tmp/sim.out"
    local settings=${1:-}
    shift $(($# > 0 ? 1 : 0))
    "$radiosim" --link "$com1" --dump-eeprom "$tmp/eeprom.bin" ${settings:+--set "$settings"} "$@" \
        >"$tmp/sim.out" 2>"$tmp/sim.err" </dev/null &
    sim_pid=$!
    local tries=0
    until [ -L "$com1" ] && [ -s "$tmp/sim.out" ]; do
        tries=$((tries + 1))
        if [ $tries -gt 50 ] || ! kill -0 "$sim_pid" 2>/dev/null; then
            log "radiosim did not start: $(cat "$tmp/sim.err")"
            return 1
        fi
        sleep 0.1
    done
}

# sim_stop: stops radiosim (SIGTERM, 5 s), which leaves $tmp/eeprom.bin.
sim_stop() {
    [ -n "$sim_pid" ] || return 1
    kill -TERM "$sim_pid" 2>/dev/null
    local tries=0
    while kill -0 "$sim_pid" 2>/dev/null; do
        tries=$((tries + 1))
        if [ $tries -gt 50 ]; then
            kill -9 "$sim_pid" 2>/dev/null
            wait "$sim_pid" 2>/dev/null
            sim_pid=
            log "radiosim did not stop"
            return 1
        fi
        sleep 0.1
    done
    wait "$sim_pid"
    local rc=$?
    sim_pid=
    return $rc
}

wine_main() {
    local com1="" peer="" limit=300
    while [ $# -gt 0 ]; do
        case "$1" in
            --com1) com1=$2; shift 2 ;;
            --peer) peer=$2; shift 2 ;;
            --timeout) limit=$2; shift 2 ;;
            -h|--help) sed -n '2,23p' "${BASH_SOURCE[0]}"; return 0 ;;
            *) break ;;
        esac
    done
    [ $# -ge 1 ] && [ -d "$1" ] || { log "usage: run-wine-tests.sh [options] BUILD_DIR [EXE...]"; return 2; }
    local build
    build=$(cd "$1" && pwd)
    shift
    local single=0
    if [ "${1:-}" = "--" ]; then
        single=1
        shift
        [ $# -ge 1 ] || { log "no program after --"; return 2; }
    fi

    local tmp
    tmp=$(mktemp -d /tmp/wine-line.XXXXXX)
    # shellcheck disable=SC2064
    trap "wine_peer_stop; wine_server_stop; wine_display_stop; rm -rf '$tmp'" EXIT
    trap 'exit 130' INT TERM

    wine_env "$build" || return 1
    wine_display_start "$tmp" || return 1
    if [ -z "$com1" ]; then
        com1="$tmp/com1"
        wine_peer_start "$build" "$com1" "$peer" "${WINE_PEER_ARGS[@]}" || return 1
    fi
    wine_map_com COM1 "$com1" || return 1

    if [ $single = 1 ]; then
        RADIO_TEST_COM=COM1 wine_run "$limit" "$@"
        return
    fi

    local tests=("$@")
    if [ ${#tests[@]} -eq 0 ]; then
        mapfile -t tests < <(find "$build" -path "$build/wineprefix" -prune -o -name '*_tests.exe' -print | sort)
    fi
    [ ${#tests[@]} -gt 0 ] || { log "no test executables in $build"; return 1; }
    local exe
    for exe in "${tests[@]}"; do
        check "$(basename "$exe")" wine_test_exe "$exe" "$tmp" "$limit"
    done
    tally
}

# wine_test_exe EXE TMP LIMIT: one test executable, its log shown.
wine_test_exe() {
    local exe=$1 tmp=$2 limit=$3 rc
    # A Qt test runs on Qt's offscreen platform, named on its command line
    # (wine does not pass the QT_ variables of the environment on). Its
    # log does not reach a pipe under wine: it goes to a file.
    local qt_args=()
    [ -f "$(dirname "$exe")/Qt6Test.dll" ] && qt_args=(-platform offscreen -o "Z:$tmp/qtest.txt,txt")
    rm -f "$tmp/qtest.txt"
    RADIO_TEST_COM=COM1 wine_run "$limit" "$exe" "${qt_args[@]}"
    rc=$?
    [ -f "$tmp/qtest.txt" ] && grep -av '^QWARN\|^QCRITICAL\|^QDEBUG' "$tmp/qtest.txt"
    [ $rc -eq 124 ] && log "$(basename "$exe") timed out after $limit s"
    return $rc
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    wine_main "$@"
    exit $?
fi
