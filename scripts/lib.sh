# shellcheck shell=bash
# What the project's shell scripts share: their messages, stage times, checks
# with a tally, and the build's parallelism. Source it near the top:
#
#   . "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"   (or the path from the script)
#
# RADIO_SCRIPT names the script in its messages (default: its file name
# without .sh); set it before or after sourcing.
#
#   log TEXT...        "NAME: TEXT" on stderr
#   die TEXT...        log TEXT, then exit 1
#   stage TEXT         "NAME: TEXT took N s" on stderr: the time since the
#                      last stage, or since the script started
#   check NAME CMD...  runs CMD as one check: "PASS NAME (N s)" or "FAIL NAME
#                      (N s)" on stderr, counted; returns 0 either way, so a
#                      script under set -e goes on to the next check
#   fail TEXT          counts a failure found outside a check: "FAIL TEXT"
#   tally              "P passed, F failed, N s in all", then the names of
#                      the failures; returns 1 when any failed
#   radio_jobs         the build's parallelism: RADIO_JOBS, else the cores

RADIO_SCRIPT=${RADIO_SCRIPT:-$(basename "$0" .sh)}
radio_passed=0
radio_failures=()
radio_stage_start=$SECONDS

log() { printf '%s: %s\n' "$RADIO_SCRIPT" "$*" >&2; }

die() {
    log "$@"
    exit 1
}

stage() {
    log "$1 took $((SECONDS - radio_stage_start)) s"
    radio_stage_start=$SECONDS
}

check() {
    local name=$1 start=$SECONDS
    shift
    if "$@"; then
        radio_passed=$((radio_passed + 1))
        log "PASS $name ($((SECONDS - start)) s)"
    else
        radio_failures+=("$name")
        log "FAIL $name ($((SECONDS - start)) s)"
    fi
    return 0
}

fail() {
    radio_failures+=("$*")
    log "FAIL $*"
}

tally() {
    log "$radio_passed passed, ${#radio_failures[@]} failed, $SECONDS s in all"
    if [ ${#radio_failures[@]} -gt 0 ]; then
        local names
        names=$(printf '%s; ' "${radio_failures[@]}")
        log "FAILED: ${names%; }"
        return 1
    fi
    return 0
}

radio_jobs() { echo "${RADIO_JOBS:-$(nproc)}"; }
