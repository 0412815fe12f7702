#!/bin/bash
# ship_test.sh EXECUTABLE: a game shipped with scripts/ship.sh, then moved elsewhere, runs
# from another working directory with its Lua modules and data; a folder without init.lua is
# refused.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
executable=$1
. "$root/tests/support/checks.sh" ship-test

mkdir -p "$work/game/data" "$work/game/.git"
cat >"$work/game/init.lua" <<'LUA'
local helper = require 'helper'
local memarray = require 'memarray'
return function(...)
    local level = assert(io.open('data/level.txt')):read('*l')
    local a = memarray('int', 2)
    a[0] = select('#', ...)
    print(helper.greet(level), a[0])
end
LUA
echo 'return { greet = function(s) return "level " .. s end }' >"$work/game/helper.lua"
echo "seven" >"$work/game/data/level.txt"

"$root/scripts/ship.sh" "$work/game" "$work/out" --exe "$executable" >"$work/ship.log" 2>&1
check "ship succeeds" [ $? = 0 ]
check "it reports the shared libraries" grep -q 'libc.so.6' "$work/ship.log"
check "the list travels with the game" grep -q 'libc.so.6' "$work/out/libraries.txt"
check "hidden folders stay behind" [ ! -e "$work/out/.git" ]

# Another machine: the folder copied somewhere else, the game started from elsewhere.
mv "$work/out" "$work/elsewhere"
output=$(cd / && "$work/elsewhere/minlua" a b 2>&1)
check "the moved game runs from another directory" grep -qx 'level seven	2' <<<"$output"

mkdir "$work/not-a-game"
message=$("$root/scripts/ship.sh" "$work/not-a-game" "$work/out2" --exe "$executable" 2>&1)
check "a folder without init.lua is refused" [ $? != 0 ]
check "... with a message that says so" grep -q 'has no init.lua' <<<"$message"
check "... and nothing is assembled" [ ! -e "$work/out2" ]

[ "$failures" = 0 ] || { cat "$work/ship.log"; echo "$output"; exit 1; }
