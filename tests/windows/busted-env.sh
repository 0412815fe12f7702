#!/bin/sh
# busted-env.sh MODULES_DIR COMMAND [ARGS...]
#
# Runs COMMAND with LUA_PATH naming Debian's busted and its pure-Lua dependencies
# (/usr/share/lua/5.1) and LUA_CPATH naming MODULES_DIR, where busted's C modules are built for
# Windows (scripts/windows/build-test-modules.sh); both as Windows paths on Wine's drive Z:,
# before the flavour's own default paths (the game folder first among them).
set -eu
modules_dir=$1
shift
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
share=$(windows_path /usr/share/lua/5.1)
LUA_PATH=".\\?.lua;$share\\?.lua;$share\\?\\init.lua;;"
LUA_CPATH=".\\?.dll;$(windows_path "$modules_dir")\\?.dll;;"
export LUA_PATH LUA_CPATH
exec "$@"
