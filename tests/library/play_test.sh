#!/bin/bash
# play_test.sh EXECUTABLE BUILD_DIR CASE: scripts/play.sh on small games, with the build tree
# BUILD_DIR; EXECUTABLE's name tells the flavour (minlua-jit: --jit).
#   run        the game runs with the built executable (not the one in its folder) and the
#              library, gets its arguments and MINLUA_ variables, reads and writes its files;
#              its status is play's
#   refusals   --help, a bad option, a missing folder, a folder without init.lua
#   watch      --watch restarts the game when a file changes or is added; TERM stops both
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
executable=$1 build=$2 case=$3
. "$root/tests/support/checks.sh" play-test
flavour=()
[ "$(basename "$executable")" = minlua-jit ] && flavour=(--jit)
play() { "$root/scripts/play.sh" "${flavour[@]}" --build "$build" "$@"; }

game="$work/game"
mkdir -p "$game/data"
case "$case" in
run)
    cat >"$game/init.lua" <<'LUA'
local random = require 'minkit.random'
return function(...)
    print('args', select('#', ...), ...)
    print('data', io.open('data/in.txt'):read('*a'))
    print('random', random.new(1):int(1, 1000))
    local exe = io.open(_G.arg[0], 'rb')
    print('exe size', exe:seek('end'))
    exe:close()
    local f = io.open('written.txt', 'w'); f:write('top'); f:close()
    f = io.open('data/out.txt', 'w'); f:write('below'); f:close()
    error('the end', 0)
end
LUA
    echo -n in >"$game/data/in.txt"
    # A stale executable in the folder, which must not run.
    printf '#!/bin/sh\necho stale\nexit 9\n' >"$game/minlua"
    cp "$game/minlua" "$game/minlua-jit"
    chmod +x "$game/minlua" "$game/minlua-jit"
    # From another directory, with a run-control variable naming a relative file: passed on,
    # and taken from that directory, as the host takes it.
    mkdir "$work/caller"
    (cd "$work/caller" && MINLUA_RECORD=session.log play "$game" -- one 'two words') >"$work/out" 2>"$work/err"
    status=$?
    check "the game's status (an error: 2)" [ "$status" = 2 ]
    check "its arguments" grep -qx "args	2	one	two words" "$work/out"
    check "its own files" grep -qx "data	in" "$work/out"
    check "the built library" grep -qx "random	1" "$work/out"
    check "the built executable, not the stale one" \
        grep -qx "exe size	$(stat -c %s "$build/src/host/$(basename "$executable")")" "$work/out"
    check "no stale run" bash -c "! grep -q stale '$work/out'"
    check "a new top-level file moved into the folder" [ "$(cat "$game/written.txt" 2>/dev/null)" = top ]
    check "a file in a subfolder written there" [ "$(cat "$game/data/out.txt" 2>/dev/null)" = below ]
    check "the error on standard error" grep -qx "the end" "$work/err"
    check "the move said so" grep -q "play: the game wrote 'written.txt': moved into" "$work/err"
    check "MINLUA_RECORD=session.log: written in the caller's directory" \
        grep -qx 'minlua-input 1' "$work/caller/session.log"
    check "the folder holds nothing else new" [ "$(ls "$game" | tr '\n' ' ')" = "data init.lua minlua minlua-jit written.txt " ]
    ;;
refusals)
    "$root/scripts/play.sh" --help >"$work/out" 2>&1
    check "--help: status 0" [ $? = 0 ]
    check "--help: the usage" grep -q '^Usage: scripts/play.sh GAME_DIR' "$work/out"
    refused() { # description, expected message, arguments
        local description=$1 message=$2
        shift 2
        "$root/scripts/play.sh" "$@" >"$work/out" 2>"$work/err"
        local status=$?
        check "$description: status 125" [ "$status" = 125 ]
        check "$description: says why" grep -qF "$message" "$work/err"
    }
    refused "a bad option" "play: unknown option '--fast'" "$game" --fast
    refused "no folder" "play: no game folder '$work/missing'" "$work/missing"
    refused "no init.lua" "play: '$game' is not a game folder: it has no init.lua" "$game"
    refused "two folders" "play: one game folder only" "$game" "$game"
    refused "no folder at all" "Usage: scripts/play.sh" --watch
    ;;
watch)
    # Below a hidden folder: only hidden names inside the game folder are passed over.
    game="$work/.games/game"
    mkdir -p "$game/data"
    cat >"$game/init.lua" <<'LUA'
return function()
    local log = assert(io.open(os.getenv('PLAY_TEST_LOG'), 'a'))
    log:write('start ', io.open('/proc/self/stat'):read('*n'), '\n')
    log:close()
    while true do os.execute('sleep 0.1') end
end
LUA
    log="$work/log"
    starts() { [ -f "$log" ] && wc -l <"$log" || echo 0; }
    wait_for() { # count of starts, within 30 s
        for _ in $(seq 1 300); do [ "$(starts)" -ge "$1" ] && return 0; sleep 0.1; done
        return 1
    }
    # Not through the function play: TERM must reach the script itself.
    PLAY_TEST_LOG="$log" "$root/scripts/play.sh" "${flavour[@]}" --build "$build" "$game" --watch \
        >"$work/out" 2>"$work/err" &
    play_pid=$!
    trap 'kill -TERM "$play_pid" 2>/dev/null; wait "$play_pid"; rm -rf "$work"' EXIT
    check "the game starts" wait_for 1
    touch "$game/init.lua"
    check "a changed file restarts it" wait_for 2
    echo x >"$game/data/new.txt"
    check "a new file in a subfolder restarts it" wait_for 3
    rm "$game/data/new.txt"
    check "a removed file restarts it" wait_for 4
    echo x >"$game/.editor-backup"
    sleep 1
    check "a hidden file doesn't, nor anything else" [ "$(starts)" = 4 ]
    check "each restart said so" [ "$(grep -c ': restarting$' "$work/err")" = 3 ]
    check "an addition names the file" grep -qx 'play: data/new.txt added: restarting' "$work/err"
    check "a removal names the file" grep -qx 'play: data/new.txt removed: restarting' "$work/err"
    check "the line names the file" grep -qx 'play: init.lua changed: restarting' "$work/err"
    kill -TERM "$play_pid"
    wait "$play_pid"
    check "TERM stops it" [ $? = 143 ]
    sleep 0.5
    still=""
    for pid in $(cut -d' ' -f2 "$log"); do kill -0 "$pid" 2>/dev/null && still="$still $pid"; done
    check "every run of the game is stopped too" [ -z "$still" ]
    ;;
*)
    echo "unknown case '$case'" >&2
    exit 2
    ;;
esac

finish "--- stdout" "$(cat "$work/out" 2>/dev/null)" "--- stderr" "$(cat "$work/err" 2>/dev/null)"
