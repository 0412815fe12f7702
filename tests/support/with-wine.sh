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
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
cleanup() {
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    rm -rf "$wine_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ! wineboot -i >"$wine_dir/wineboot.log" 2>&1; then
    echo "with-wine: wineboot failed" >&2
    cat "$wine_dir/wineboot.log" >&2
    exit 1
fi
wineserver -w
export RUN_GAME_UNDER=wine
"$@"
