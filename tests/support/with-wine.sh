#!/bin/bash
# with-wine.sh [--] COMMAND [ARGS...]
#
# Runs COMMAND with a Wine prefix made fresh for it in a temporary folder (WINEPREFIX names it,
# and RUN_GAME_UNDER=wine lets run-game.sh start a Windows executable in it), then stops the
# prefix's wineserver and removes the folder. The command's exit status is this script's.
set -u
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "usage: $0 [--] COMMAND [ARGS...]" >&2; exit 2; }

wine_dir=$(mktemp -d "${TMPDIR:-/tmp}/wine-env.XXXXXX")
export WINEPREFIX="$wine_dir/prefix" WINEDEBUG=-all WINEARCH=win64
# No desktop integration or dialogs: menus, file associations, the Mono and Gecko installers.
# (A WINEDLLOVERRIDES of the caller's own is kept after these.)
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
cleanup() {
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    rm -rf "$wine_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

boot() { # the prefix that WINEPREFIX names
    if ! wineboot -i >"$wine_dir/wineboot.log" 2>&1; then
        echo "with-wine: wineboot failed" >&2
        cat "$wine_dir/wineboot.log" >&2
        return 1
    fi
    # A crash prints winedbg's report and ends the process, instead of waiting on a dialog box.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
}
# WINE_TEMPLATE, if set, is a folder where one prefix is booted at first use (under a lock, again
# when Wine's version changes) and then copied for each run: still a prefix of its own for every
# run, without a wineboot each time.
if [ -n "${WINE_TEMPLATE:-}" ]; then
    mkdir -p "$WINE_TEMPLATE"
    version=$(wine --version)
    (
        flock 8
        if [ "$(cat "$WINE_TEMPLATE/done" 2>/dev/null)" != "$version" ]; then
            rm -rf "$WINE_TEMPLATE/prefix" "$WINE_TEMPLATE/done"
            WINEPREFIX="$WINE_TEMPLATE/prefix" boot 8>&- || exit 1
            echo "$version" >"$WINE_TEMPLATE/done"
        fi
    ) 8>"$WINE_TEMPLATE/lock" || exit 1
    cp -a "$WINE_TEMPLATE/prefix" "$WINEPREFIX"
else
    boot || exit 1
fi
export RUN_GAME_UNDER=wine
"$@"
