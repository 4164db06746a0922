#!/usr/bin/env bash
# The Linux package installed and removed as a technician does: apt-get
# installs it (pulling in its dependencies), its files are where they belong,
# both command lines print the package's version and plugsmith-cli talks to
# the simulated radio; dpkg -r then leaves nothing of it behind.
#
#   [SOURCE_DIR=DIR] tests/package/deb-install.sh PACKAGE.deb
#
# With SOURCE_DIR (the source tree the package was built from), no installed
# program may name it.
#
# Changes the machine's installed packages, so it runs as root only (CI);
# otherwise it says so and exits 0 without testing. Exits 1 when a check failed.
set -u
# shellcheck source=../../scripts/lib.sh
. "$(dirname "$0")/../../scripts/lib.sh"

[ $# -eq 1 ] && [ -f "$1" ] || { log "usage: deb-install.sh PACKAGE.deb"; exit 2; }
if [ "$(id -u)" -ne 0 ]; then
    log "SKIPPED: installing a package needs root (run as root, e.g. on the CI machine)"
    exit 0
fi
deb=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
package=$(dpkg-deb -f "$deb" Package)
version=$(dpkg-deb -f "$deb" Version)
if dpkg -s "$package" >/dev/null 2>&1; then
    log "$package is installed already: remove it first (dpkg -r $package)"
    exit 2
fi

tmp=$(mktemp -d /tmp/deb-install.XXXXXX)
trap 'dpkg -r "$package" >/dev/null 2>&1; rm -rf "$tmp"' EXIT

installed_files() {
    [ -f "/var/lib/dpkg/info/$package.list" ] || { log "dpkg lists no files of $package"; return 1; }
    local file
    for file in /usr/bin/kindlemark-cli /usr/bin/plugsmith-cli /usr/bin/Kindlemark /usr/bin/Plugsmith; do
        [ -x "$file" ] || { log "no program $file"; return 1; }
    done
    for file in /usr/share/applications/kindlemark.desktop /usr/share/applications/plugsmith.desktop \
            /usr/share/icons/hicolor/scalable/apps/kindlemark.svg /usr/share/icons/hicolor/scalable/apps/plugsmith.svg \
            /usr/share/man/man1/kindlemark-cli.1.gz /usr/share/man/man1/plugsmith-cli.1.gz \
            /usr/share/kindlemark/samples/bootcode/ldr19.mot /usr/share/kindlemark/samples/codeplug.0 \
            /usr/share/doc/"$package"/guide/index.html; do
        [ -s "$file" ] || { log "no file $file"; return 1; }
    done
    # The sample loaders never where the programs look for a radio's loader.
    [ ! -e /usr/share/kindlemark/bootcode ] && [ ! -e /usr/bin/ldr19.mot ] ||
        { log "a loader folder was installed"; return 1; }
    # Every screenshot the guide shows is there.
    local image
    for image in $(grep -o 'src="screenshots/[^"]*"' /usr/share/doc/"$package"/guide/index.html | cut -d'"' -f2); do
        [ -s "/usr/share/doc/$package/guide/$image" ] || { log "the guide's $image is missing"; return 1; }
    done
    ! grep -q 'class="missing"' /usr/share/doc/"$package"/guide/index.html || { log "the guide lacks screenshots"; return 1; }
}

# The desktop entries name programs that exist, and pass desktop-file-validate when it is there.
desktop_entries() {
    local entry program
    for entry in /usr/share/applications/kindlemark.desktop /usr/share/applications/plugsmith.desktop; do
        program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
        command -v "$program" >/dev/null || { log "$entry: Exec=$program is not on the PATH"; return 1; }
        if command -v desktop-file-validate >/dev/null; then
            desktop-file-validate "$entry" >&2 || return 1
        fi
    done
}

manual_pages() {
    local program
    for program in kindlemark-cli plugsmith-cli; do
        zcat "/usr/share/man/man1/$program.1.gz" | grep -q '^\.SH "*EXIT STATUS' ||
            { log "the manual page of $program has no EXIT STATUS section"; return 1; }
        zcat "/usr/share/man/man1/$program.1.gz" | grep -qF -- '\-\-port' ||
            { log "the manual page of $program does not name --port"; return 1; }
        # The synopsis (up to the next section) shows every command.
        local synopsis word
        synopsis=$(zcat "/usr/share/man/man1/$program.1.gz" | sed -n '/^\.SH "*SYNOPSIS/,/^\.SH/p')
        for word in '\fBports\fR' '\fBdoctor\fR' '\fB\-\-ports auto\fR'; do
            grep -qF -- "$word" <<<"$synopsis" ||
                { log "the synopsis of $program's manual page lacks $word"; return 1; }
        done
    done
}

versions() {
    local program out
    for program in kindlemark-cli plugsmith-cli; do
        out=$("/usr/bin/$program" --version) || { log "$program --version failed"; return 1; }
        [ "$out" = "$program $version" ] || { log "$program --version printed \"$out\", the package is $version"; return 1; }
    done
}

# No installed program names a folder of the machine that built it: the
# source tree (SOURCE_DIR, when given) is not baked into the programs.
no_build_paths() {
    local file
    [ -n "${SOURCE_DIR:-}" ] || return 0
    for file in $(dpkg -L "$package" | grep -E '^/usr/(bin|lib)/'); do
        [ -f "$file" ] || continue
        if grep -qaF "$SOURCE_DIR" "$file"; then
            log "$file names the build's source tree $SOURCE_DIR"
            return 1
        fi
    done
}

# info against the built-in simulated radio, as a user with a home of its own.
info_sim() {
    mkdir -p "$tmp/home"
    HOME="$tmp/home" XDG_CONFIG_HOME= XDG_DATA_HOME= /usr/bin/plugsmith-cli info --port sim >"$tmp/out" 2>"$tmp/err" ||
        { log "plugsmith-cli info --port sim failed: $(cat "$tmp/err")"; return 1; }
    grep -q '^Serial Number: ' "$tmp/out" || { log "no serial number in: $(cat "$tmp/out")"; return 1; }
}

# The Depends line names Qt's libraries (computed from the programs) and its platform plugins.
depends() {
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    case "$depends" in
        *libqt6widgets6*qt6-qpa-plugins* | *qt6-qpa-plugins*libqt6widgets6*) ;;
        *) log "Depends: $depends"; return 1 ;;
    esac
}

removed() {
    cp "/var/lib/dpkg/info/$package.list" "$tmp/files"
    dpkg -r "$package" >"$tmp/remove.out" 2>&1 || { log "dpkg -r failed: $(cat "$tmp/remove.out")"; return 1; }
    dpkg -s "$package" >/dev/null 2>&1 && { log "$package is still installed"; return 1; }
    local path left=()
    while IFS= read -r path; do
        # Folders the package shares with others (/usr, /usr/bin...) stay.
        [ -d "$path" ] && [ -n "$(ls -A "$path")" ] && continue
        [ -e "$path" ] && left+=("$path")
    done <"$tmp/files"
    [ ${#left[@]} -eq 0 ] || { log "left after dpkg -r: ${left[*]}"; return 1; }
    for path in /usr/share/kindlemark /usr/share/doc/"$package"; do
        [ ! -e "$path" ] || { log "left after dpkg -r: $path"; return 1; }
    done
}

log "installing $deb ($package $version)"
check "depends" depends
apt_install() {
    DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" >"$tmp/apt.out" 2>&1 && return
    tail -n 20 "$tmp/apt.out" >&2
    return 1
}
check "apt-get install" apt_install
if dpkg -s "$package" >/dev/null 2>&1; then
    check "installed files" installed_files
    check "desktop entries" desktop_entries
    check "manual pages" manual_pages
    check "versions" versions
    check "no path of the build machine" no_build_paths
    check "info --port sim" info_sim
    check "dpkg -r leaves nothing" removed
fi
tally
