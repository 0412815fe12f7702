#!/bin/sh
# busted-env.sh MODULES_DIR LUA_DIR COMMAND [ARGS...]
#
# Runs COMMAND with LUA_PATH naming Debian's busted and its pure-Lua dependencies
# (/usr/share/lua/5.1) and LUA_DIR (LuaJIT's jit.* modules, which its tests read), and LUA_CPATH
# naming MODULES_DIR, where the tests' C modules are built for Windows
# (scripts/windows/build-test-modules.sh); all as Windows paths on Wine's drive Z:, after the
# game folder and before the flavour's own default paths.
set -eu
modules_dir=$1 lua_dir=$2
shift 2
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
share=$(windows_path /usr/share/lua/5.1)
LUA_PATH=".\\?.lua;$share\\?.lua;$share\\?\\init.lua;$(windows_path "$lua_dir")\\?.lua;;"
LUA_CPATH=".\\?.dll;$(windows_path "$modules_dir")\\?.dll;;"
export LUA_PATH LUA_CPATH
exec "$@"
