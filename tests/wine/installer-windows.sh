#!/usr/bin/env bash
# The Windows installer and the portable zip under wine, in a fresh prefix:
# a silent install (/S) into a chosen folder with a space in its name (/D=),
# the installed files (the same as the zip's), the Start-menu entries and the
# Uninstall entry in the registry; the installed plugsmith-cli.exe writes the
# sample codeplug into radiosim (a Linux build) behind COM1 and the EEPROM
# then holds it; the installed Plugsmith.exe shows its main window on a
# virtual display (screenshot in OUT_DIR); the silent uninstall removes every
# installed file and folder, the Start-menu entries and the registry entries
# (the Uninstall entry, and the installer's key with the vendor's key above
# it, which stays while another key is in it), and keeps the user's settings
# and backups.
#
#   installer-windows.sh SETUP.exe ZIP RADIOSIM [OUT_DIR]
#
# OUT_DIR (default: a scratch folder) gets installed-plugsmith.png. Exits 1
# when a check failed; every program run has a limit (INSTALLER_WINE_TIMEOUT
# seconds, default 180).
set -u

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source-path=SCRIPTDIR
. "$script_dir/run-wine-tests.sh"


[ $# -ge 3 ] && [ -f "$1" ] && [ -f "$2" ] && [ -x "$3" ] ||
    { log "usage: installer-windows.sh SETUP.exe ZIP RADIOSIM [OUT_DIR]"; exit 2; }
setup=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
zip=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
radiosim=$3
limit=${INSTALLER_WINE_TIMEOUT:-180}
for tool in Xvfb import objcopy unzip; do
    command -v "$tool" >/dev/null || { log "missing $tool: run scripts/install-deps.sh"; exit 2; }
done
# radiotools-<version>-setup.exe
version=$(basename "$setup" | sed -n 's/^radiotools-\(.*\)-setup\.exe$/\1/p')
[ -n "$version" ] || { log "$setup is not named radiotools-<version>-setup.exe"; exit 2; }

tmp=$(mktemp -d /tmp/installer-windows.XXXXXX)
out=${4:-$tmp}
mkdir -p "$out"
com1="$tmp/com1"
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill -9 "$sim_pid" 2>/dev/null
    wine_server_stop
    wine_display_stop
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# ---- the prefix ----

start=$SECONDS
wine_display_start "$tmp" || exit 1
wine_env "$tmp" || exit 1 # a fresh prefix: $tmp/wineprefix
drive_c="$WINEPREFIX/drive_c"
folder_win='C:\Radio Tools'
folder="$drive_c/Radio Tools"
appdata="$drive_c/users/$(id -un)/AppData/Roaming"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Kindlemark and Plugsmith"
# The installer is a 64-bit program: its entry is in the 64-bit view; an
# entry in the 32-bit view would be seen as well.
uninstall_keys=('HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\radiotools'
    'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\radiotools')
settings_key='HKCU\Software\        \Plugsmith\Options'
# The installer's own key (the installation folder), under the vendor's key:
# in either view of HKLM (an installation for all users) or in HKCU (for one).
vendor_keys=('HKLM\Software\radiotools' 'HKLM\Software\Wow6432Node\radiotools' 'HKCU\Software\radiotools')
log "wine ready ($((SECONDS - start)) s)"

# reg_value NAME: the Uninstall entry's value NAME (its data alone), empty when absent.
reg_value() {
    local key
    for key in "${uninstall_keys[@]}"; do
        timeout 60 wine reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
            sed -n "s/^ *$1 *REG_[A-Z_]* *//p" | grep . && return 0
    done
    return 0
}

# vendor_keys_left: the vendor's keys that exist, one a line.
vendor_keys_left() {
    local key
    for key in "${vendor_keys[@]}"; do
        timeout 60 wine reg query "$key" >/dev/null 2>&1 && echo "$key"
    done
    return 0
}

uninstall_entry_exists() {
    local key
    for key in "${uninstall_keys[@]}"; do
        timeout 60 wine reg query "$key" >/dev/null 2>&1 && return 0
    done
    return 1
}

# windows_path PATH: a Linux path as wine sees it (drive Z:).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# run_line LINE: runs a Windows command line as it stands (no quoting added),
# from a batch file; its status is the command's.
run_line() {
    printf '@%s\r\n@exit /b %%errorlevel%%\r\n' "$1" >"$tmp/run.bat"
    wine_run "$limit" cmd /c "$(windows_path "$tmp/run.bat")" </dev/null
}

# ---- the user's own data, there before the installation ----

user_data() {
    mkdir -p "$appdata/Plugsmith/backups" &&
        printf 'S00600004844521B\n' >"$appdata/Plugsmith/backups/backup-SN00000001-20250101-120000.0" &&
        timeout 60 wine reg add "$settings_key" /v SerialPort /t REG_DWORD /d 0 /f >/dev/null 2>&1
}

# ---- install ----

install() {
    # /D= takes the rest of the command line, unquoted: a batch file passes it so.
    cp "$setup" "$tmp/setup.exe"
    run_line "$(windows_path "$tmp/setup.exe") /S /D=$folder_win" >"$tmp/install.out" 2>&1 ||
        { log "the installer failed: $(cat "$tmp/install.out")"; return 1; }
    timeout 60 wineserver -w
    [ -f "$folder/Plugsmith.exe" ] || { log "nothing installed in $folder_win: $(ls "$drive_c")"; return 1; }
}

installed_files() {
    local file
    for file in Kindlemark.exe Plugsmith.exe kindlemark-cli.exe plugsmith-cli.exe Qt6Core.dll Qt6Widgets.dll \
            platforms/qwindows.dll styles/qwindowsvistastyle.dll samples/bootcode/ldr19.mot samples/bootcode/ldr38.mot \
            samples/bootcode/ldr115.mot samples/codeplug.0 samples/firmware.0 guide/index.html Uninstall.exe; do
        [ -s "$folder/$file" ] || { log "not installed: $file"; return 1; }
    done
    # The sample loaders never where the programs look for a radio's loader.
    ! ls "$folder"/ldr*.mot >/dev/null 2>&1 || { log "a loader beside the programs: $(ls "$folder"/ldr*.mot)"; return 1; }
    ! grep -q 'class="missing"' "$folder/guide/index.html" || { log "the guide lacks screenshots"; return 1; }
    # The zip holds the same files, in one top folder; the installer adds its uninstaller.
    unzip -q "$zip" -d "$tmp/zip" || return 1
    local top
    top=$(ls "$tmp/zip")
    [ "$(echo "$top" | wc -l)" -eq 1 ] || { log "the zip has more than one top folder: $top"; return 1; }
    (cd "$folder" && find . -type f ! -name Uninstall.exe | sort) >"$tmp/installed.list"
    (cd "$tmp/zip/$top" && find . -type f | sort) >"$tmp/zip.list"
    diff "$tmp/zip.list" "$tmp/installed.list" >&2 || { log "the zip and the installation differ (< zip, > installed)"; return 1; }
    [ "$(wc -l <"$tmp/installed.list")" -gt 20 ] || { log "only $(wc -l <"$tmp/installed.list") files installed"; return 1; }
}

start_menu() {
    local entry
    for entry in Kindlemark.lnk Plugsmith.lnk "Technician's Guide.lnk" Uninstall.lnk; do
        [ -f "$menu/$entry" ] || { log "no Start-menu entry $entry in $menu: $(ls "$menu" 2>&1)"; return 1; }
    done
}

registry_entry() {
    local want name value
    for want in "DisplayName=Kindlemark and Plugsmith" "DisplayVersion=$version" "Publisher=radiotools" \
            "UninstallString=\"$folder_win\\Uninstall.exe\"" "QuietUninstallString=\"$folder_win\\Uninstall.exe\" /S" \
            "InstallLocation=$folder_win"; do
        name=${want%%=*}
        value=$(reg_value "$name")
        [ "$value" = "${want#*=}" ] || { log "Uninstall entry: $name is \"$value\", expected \"${want#*=}\""; return 1; }
    done
    # The installation folder under the vendor's key.
    local folder_value
    folder_value=$(timeout 60 wine reg query 'HKLM\Software\radiotools\radiotools' /ve 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *([^)]*) *REG_SZ *//p')
    [ "$folder_value" = "$folder_win" ] ||
        { log "HKLM\\Software\\radiotools\\radiotools: \"$folder_value\", expected \"$folder_win\""; return 1; }
    # EstimatedSize in KiB: near what the installed files take.
    local size actual
    size=$(reg_value EstimatedSize)
    size=$((size))
    actual=$(du -sk "$folder" | cut -f1)
    [ "$size" -gt $((actual / 2)) ] && [ "$size" -lt $((actual * 2)) ] ||
        { log "EstimatedSize $size KiB, the installation takes $actual KiB"; return 1; }
}

# ---- the installed programs ----

# The installed plugsmith-cli.exe writes the installed sample codeplug into
# the radio behind COM1 (the port stored in the settings); the EEPROM then
# holds the codeplug from address 0 and the fill after it.
cli_write() {
    wine_map_com COM1 "$com1" || return 1
    sim_start "eeprom=20000;eepromfill=0xFF" || return 1
    wine_run "$limit" "$folder_win\\plugsmith-cli.exe" write "$folder_win\\samples\\codeplug.0" </dev/null \
        >"$tmp/out.raw" 2>"$tmp/err.raw"
    local rc=$?
    sim_stop || return 1
    tr -d '\r' <"$tmp/out.raw" >"$tmp/out"
    [ $rc -eq 0 ] && [ "$(head -n 1 "$tmp/out")" = "Ready!" ] ||
        { log "plugsmith-cli.exe write: status $rc: $(cat "$tmp/out") $(tr -d '\r' <"$tmp/err.raw")"; return 1; }
    objcopy -I srec -O binary "$folder/samples/codeplug.0" "$tmp/codeplug.bin" || return 1
    local size
    size=$(stat -c %s "$tmp/codeplug.bin")
    { cat "$tmp/codeplug.bin"; head -c $((20000 - size)) /dev/zero | tr '\0' '\377'; } >"$tmp/eeprom.expected"
    cmp "$tmp/eeprom.expected" "$tmp/eeprom.bin" >&2 || return 1
    ls "$appdata"/Plugsmith/backups/backup-SN00012345-*.0 >/dev/null 2>&1 || { log "no backup saved"; return 1; }
}

# The installed Plugsmith.exe opens its main window (its autopilot reports
# it, then shows the simulated radio's information and exits).
desktop_window() {
    : >"$tmp/pilot" # there before the loop below reads it
    wine_run "$limit" "$folder_win\\Plugsmith.exe" --simulated --run "Radio Info" --pause 3000 </dev/null \
        >"$tmp/pilot" 2>"$tmp/pilot.err" &
    local pid=$! tries=0
    until tr -d '\r' <"$tmp/pilot" | grep -q '^autopilot: main window'; do
        tries=$((tries + 1))
        if [ $tries -gt 600 ] || ! kill -0 $pid 2>/dev/null; then
            log "no main window: $(cat "$tmp/pilot") $(cat "$tmp/pilot.err")"
            wait $pid
            return 1
        fi
        sleep 0.1
    done
    sleep 1.5
    import -display "$DISPLAY" -window root "$out/installed-plugsmith.png" 2>"$tmp/import.err" ||
        log "screenshot failed: $(cat "$tmp/import.err")"
    wait $pid
    local rc=$?
    [ $rc -eq 0 ] || { log "Plugsmith.exe ended with status $rc: $(cat "$tmp/pilot")"; return 1; }
    tr -d '\r' <"$tmp/pilot" | grep -q '^autopilot: window "Radio Info"' ||
        { log "no Radio Info window: $(cat "$tmp/pilot")"; return 1; }
    # A window on the screen: the black desktop lit by a tenth or more (the
    # main window alone covers a third of it). A count of colours would
    # depend on the font's smoothing.
    local lit
    lit=$(convert "$out/installed-plugsmith.png" -colorspace Gray -threshold 10% -format '%[fx:int(100*mean)]' info: 2>/dev/null)
    [ "${lit:-0}" -ge 10 ] || { log "the screenshot is ${lit:-0} % lit: no window"; return 1; }
}

# The zip's programs run where it was unpacked.
zip_runs() {
    local top
    top=$(ls "$tmp/zip")
    wine_run "$limit" "$(windows_path "$tmp/zip/$top/kindlemark-cli.exe")" --version </dev/null >"$tmp/out.raw" 2>&1
    [ "$(tr -d '\r' <"$tmp/out.raw")" = "kindlemark-cli $version" ] ||
        { log "the zip's kindlemark-cli.exe --version: $(cat "$tmp/out.raw")"; return 1; }
}

# ---- uninstall ----

uninstall() {
    local quiet
    quiet=$(reg_value QuietUninstallString)
    [ -n "$quiet" ] || { log "no QuietUninstallString"; return 1; }
    run_line "$quiet" >"$tmp/uninstall.out" 2>&1 ||
        { log "the uninstaller failed: $(cat "$tmp/uninstall.out")"; return 1; }
    # The uninstaller goes on from a copy of itself, so its end is not
    # seen: wait until the folder and the Start-menu entries are gone.
    local tries=0
    while [ -e "$folder" ] || [ -e "$menu" ]; do
        tries=$((tries + 1))
        [ $tries -le $((limit * 2)) ] || break
        sleep 0.5
    done
    if [ -e "$folder" ]; then
        log "left in $folder_win: $(cd "$folder" && find . | head -n 20)"
        return 1
    fi
    [ ! -e "$menu" ] || { log "left in the Start menu: $(ls "$menu")"; return 1; }
    ! uninstall_entry_exists || { log "the Uninstall entry is still there"; return 1; }
}

# The installer's key goes, and the vendor's key above it, left empty.
vendor_key_gone() {
    local left
    left=$(vendor_keys_left)
    [ -z "$left" ] || { log "left in the registry: $(tr '\n' ' ' <<<"$left")"; return 1; }
}

# Installed again, with another key under the vendor's (another program's):
# the uninstall leaves that one and the vendor's key, and only them.
vendor_key_kept_when_in_use() {
    # The desktop that Plugsmith.exe started would hold install's wait.
    wine_server_stop
    install || return 1
    timeout 60 wine reg add 'HKLM\Software\radiotools\Another' /v Kept /d yes /f >/dev/null 2>&1 || return 1
    uninstall || return 1
    timeout 60 wine reg query 'HKLM\Software\radiotools\Another' /v Kept >/dev/null 2>&1 ||
        { log "the other key under the vendor's is gone"; return 1; }
    ! timeout 60 wine reg query 'HKLM\Software\radiotools\radiotools' >/dev/null 2>&1 ||
        { log "the installer's key is still there"; return 1; }
}

user_data_kept() {
    [ -s "$appdata/Plugsmith/backups/backup-SN00000001-20250101-120000.0" ] || { log "the old backup is gone"; return 1; }
    ls "$appdata"/Plugsmith/backups/backup-SN00012345-*.0 >/dev/null 2>&1 || { log "the write's backup is gone"; return 1; }
    cat "$appdata"/Plugsmith/service-log-*.jsonl 2>/dev/null | grep -q . || { log "the service log is gone"; return 1; }
    timeout 60 wine reg query "$settings_key" /v SerialPort >/dev/null 2>&1 || { log "the settings are gone"; return 1; }
}

step "user's settings and backups" user_data
step "silent install into $folder_win" install
if [ -f "$folder/Plugsmith.exe" ]; then
    step "installed files, the same as the zip's" installed_files
    step "Start-menu entries" start_menu
    step "Uninstall entry" registry_entry
    step "installed plugsmith-cli.exe writes a codeplug" cli_write
    step "installed Plugsmith.exe shows its window" desktop_window
    step "the zip's programs run" zip_runs
    step "silent uninstall removes everything installed" uninstall
    step "the vendor's registry key, left empty, goes" vendor_key_gone
    step "the user's settings, backups and service log stay" user_data_kept
    step "the vendor's key stays while another key is in it" vendor_key_kept_when_in_use
fi

wine_suite_end
