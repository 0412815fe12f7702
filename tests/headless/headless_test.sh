#!/bin/bash
# headless_test.sh EXECUTABLE CASE: checks scripts/run-headless.sh and the host's run control
# on the small game beside this script. Cases: run, status, refusals, short, frames, ignore,
# replay, bad-settings, identical, run-files, library, handler-errors, paced-record, child,
# daemons, hang, crash, compare (scripts/compare.py). Prints what failed and exits non-zero.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
headless="$root/scripts/run-headless.sh"
executable=$1 case=$2

. "$root/tests/support/checks.sh" headless-test
cp -R "$here/game" "$work/game"
cp "$executable" "$work/game/minlua"

run() { # arguments of run-headless; sets status, out, err
    "$headless" "$@" >"$work/out" 2>"$work/err"
    status=$?
    out=$(cat "$work/out") err=$(cat "$work/err")
}

# Runs run-headless with a tag in its environment, which everything it starts inherits; after
# it has returned, no process may still carry the tag.
tag="headless-test-$$-$RANDOM"
run_tagged() {
    HEADLESS_TEST_TAG=$tag run "$@"
}
nothing_left() {
    local left
    left=$(grep -l -s -z -x "HEADLESS_TEST_TAG=$tag" /proc/[0-9]*/environ)
    [ -z "$left" ] || { echo "still running: $left"; return 1; }
}

picture() { # PNG: "WIDTHxHEIGHT R,G,B" of its size and the colour of its pixel (10, 10)
    /usr/bin/python3 -c 'import sys; from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB"); print("%dx%d %d,%d,%d" % ((im.width, im.height) + im.getpixel((10, 10))))' "$1"
}

skip_without_window() {
    [ "$status" = 77 ] && { echo "skipped: no glfw module"; exit 77; }
}

# The game's host run directly under a private display, with no sound device:
# windowed VAR=value... "$work/game/minlua" ARGS...; sets status, out, err and elapsed (the
# host's run in milliseconds, the display's start left out).
windowed() {
    ELAPSED_FILE="$work/elapsed" "$root/tests/support/with-test-env.sh" --display -- sh -c '
        start=$(date +%s%N); "$@"; status=$?
        echo $(( ($(date +%s%N) - start) / 1000000 )) >"$ELAPSED_FILE"; exit $status' - \
        env MINLUA_AUDIO_OUT=/dev/null "$@" >"$work/out" 2>"$work/err"
    status=$? out=$(cat "$work/out") err=$(cat "$work/err") elapsed=$(cat "$work/elapsed" 2>/dev/null || echo 0)
}

case "$case" in
run)
    run "$work/game" --frames 7 -- run
    check "exit status 0" [ "$status" = 0 ]
    check "the game got the frame count" grep -qx 'frames 7 contacts 7' <<<"$out"
    check "the game saw a private display and no sound device" \
        grep -qx 'headless 1 display :[0-9]* audio /dev/null' <<<"$out"
    # With --exe the folder needs no executable of its own and is left untouched; a relative
    # link to a file outside it still reaches the file from the private copy.
    rm "$work/game/minlua"
    echo "from outside" >"$work/outside.txt"
    ln -s ../outside.txt "$work/game/linked.txt"
    run "$work/game" --exe "$executable" --frames 3 -- run
    check "--exe runs a folder without an executable" grep -qx 'frames 3 contacts 3' <<<"$out"
    check "--exe leaves the folder as it was" [ ! -e "$work/game/minlua" ]
    check "--exe: a relative link out of the folder still works" grep -qx 'linked from outside' <<<"$out"
    # ... also in a folder named through a link and '..', which is read as the system reads it
    # (game-link/.. is elsewhere), and so are the links in it.
    mkdir "$work/elsewhere"
    cp -R "$work/game" "$work/elsewhere/game"
    echo "from elsewhere" >"$work/elsewhere/outside.txt"
    ln -s elsewhere/game "$work/game-link"
    run "$work/game-link/../game" --exe "$executable" --frames 3 -- run
    check "--exe: the folder game-link/../game is elsewhere/game, links and all" grep -qx 'linked from elsewhere' <<<"$out"
    ;;
status)
    run "$work/game" -- status
    check "a failing main function's status 2 comes through" [ "$status" = 2 ]
    check "its message comes through" grep -q 'failing on purpose' <<<"$err"
    ;;
refusals)
    mkdir "$work/empty"
    run "$work/empty"
    check "a folder without init.lua: status 125" [ "$status" = 125 ]
    check "... and a message naming init.lua" grep -q 'has no init.lua' <<<"$err"
    run "$work/nowhere"
    check "a missing folder: status 125" [ "$status" = 125 ]
    run "$work/game" --exe "$work/no-such-executable"
    check "a missing executable: status 125 and a message" \
        sh -c "[ '$status' = 125 ] && grep -q 'no executable' '$work/err'"
    for bad in "--frames many" "--frames 0" "--fps -5" "--timeout soon" "--screenshot-frames 1,x" \
               "--replay $work/no-such-log" "--unknown"; do
        run "$work/game" $bad
        check "'$bad' is refused with status 125 and a message" sh -c "[ '$status' = 125 ] && [ -s '$work/err' ]"
    done
    # A name that starts with '-' reads as an option: the message says how to write it.
    run -game
    check "a folder named like an option: status 125 and how to name it" \
        sh -c "[ '$status' = 125 ] && grep -qF './NAME' '$work/err'"
    # --exe copies the folder: a FIFO in it can't be copied, and is named.
    mkfifo "$work/game/sounds pipe.wav"
    run "$work/game" --exe "$executable"
    check "--exe with a FIFO in the folder: status 125" [ "$status" = 125 ]
    check "... naming it" grep -qF "'sounds pipe.wav' (a FIFO)" <<<"$err"
    check "... and no traceback" eval '! grep -q Traceback <<<"$err"'
    rm "$work/game/sounds pipe.wav"
    # Executables that can't be put in the copy or can't start: a message, not a traceback.
    mkdir "$work/game/assets" "$work/other"
    cp "$executable" "$work/other/assets"
    printf '\177ELF, but damaged' >"$work/damaged"
    chmod +x "$work/damaged"
    for exe in "$work/other/assets|named like the executable 'assets'" "$work/damaged|can't start"; do
        run "$work/game" --exe "${exe%%|*}"
        check "--exe ${exe%%|*}: status 125 and '${exe#*|}'" \
            sh -c '[ "$1" = 125 ] && grep -qF -- "$2" "$3" && ! grep -q Traceback "$3"' - "$status" "${exe#*|}" "$work/err"
    done
    rmdir "$work/game/assets"
    # Relative names from a directory that was removed can't be resolved: refused, no traceback.
    mkdir "$work/gone"
    (cd "$work/gone" && rmdir "$work/gone" && exec "$headless" "$work/game" --screenshot shot.png) \
        >"$work/out" 2>"$work/err"
    status=$? err=$(cat "$work/err")
    check "a relative name from a removed directory: status 125" [ "$status" = 125 ]
    check "... and why" grep -qF "'shot.png' is a relative path, but the directory this command was started in can't be resolved" <<<"$err"
    check "... and no traceback" eval '! grep -q Traceback <<<"$err"'
    # A replay file that is there but is no file is named as what it is.
    mkfifo "$work/fifo.log"
    run "$work/game" --replay "$work/fifo.log"
    check "a FIFO as the replay file: status 125 and what it is" \
        sh -c "[ '$status' = 125 ] && grep -qF 'is not a regular file' '$work/err'"
    # Scripted xdotool steps could run programs; replay files can't, and took their place.
    printf 'key a\nexec touch %s/ran\n' "$work" >"$work/steps"
    run "$work/game" --input "$work/steps"
    check "--input is refused, naming its replacement" \
        sh -c "[ '$status' = 125 ] && grep -q -- '--replay' '$work/err' && [ ! -e '$work/ran' ]"
    ;;
short)
    # Three frames and gone, far quicker than any polling of the screen could see.
    run "$work/game" --screenshot "$work/shot.png" -- short
    skip_without_window
    check "exit status 0" [ "$status" = 0 ]
    check "the screenshot is the window's last frame, at the window's size" \
        [ "$(picture "$work/shot.png")" = "320x240 0,0,255" ]
    ;;
frames)
    run "$work/game" --frames 5 --screenshot "$work/shot.png" --screenshot-frames 2,4,99 -- window
    skip_without_window
    check "exit status 0" [ "$status" = 0 ]
    check "the host closed the window after frame 5, through the close handler" \
        grep -qx 'closed after 5 frames, close handler ran' <<<"$out"
    check "frame 2's screenshot" [ "$(picture "$work/shot-2.png")" = "320x240 255,128,0" ]
    check "frame 4's screenshot" [ "$(picture "$work/shot-4.png")" = "320x240 255,128,0" ]
    check "the last frame's screenshot" [ "$(picture "$work/shot.png")" = "320x240 0,128,0" ]
    check "no screenshot of a frame never shown" [ ! -e "$work/shot-99.png" ]
    ;;
ignore)
    run "$work/game" --frames 3 --timeout 30 -- ignore
    skip_without_window
    check "a game that goes on after its last frame is ended with status 66" [ "$status" = 66 ]
    check "... with a message" grep -q 'still running 3 s after its last frame' <<<"$err"
    ;;
replay)
    # A hand-written log: keys, typed text, a held key, a click, then Q.
    cat >"$work/input.log" <<'LOG'
minlua-input 1
# frame event values
2 key 65 press 38
2 char 97
3 key 65 release 38
4 key 286 press 114
9 key 286 release 114
10 cursor 100.5 50
10 button 0 press
11 button 0 release
12 key 66 press 56
12 char 98
12 key 66 release 56
20 key 81 press 24
LOG
    run "$work/game" --replay "$work/input.log" --fps 60 --frames 200 -- window
    skip_without_window
    check "exit status 0" [ "$status" = 0 ]
    check "replayed keys reach the key handler" grep -qx 'keys 65,286,66,81' <<<"$out"
    check "replayed characters reach the char handler" grep -qx 'chars ab' <<<"$out"
    check "a replayed click reaches the button handler" grep -qx 'buttons 0' <<<"$out"
    check "a replayed held key is seen by polling" grep -qx 'right held true' <<<"$out"
    check "the replayed Q ended the game at its frame" grep -qx 'quit by Q after 21 frames, close handler did not run' <<<"$out"
    # With no real input to wait for, WaitEvents takes the replayed events and returns.
    printf 'minlua-input 1\n3 key 81 press 24\n' >"$work/quit.log"
    run "$work/game" --replay "$work/quit.log" --frames 50 --timeout 30 -- wait
    check "WaitEvents returns during a replay" grep -qx 'waited 4 frames, quit true' <<<"$out"
    ;;
bad-settings)
    # The host refuses before the game's first frame: a bad variable 64, a bad replay file 65.
    export MINLUA_AUDIO_OUT=/dev/null
    out=""
    mkfifo "$work/fifo"
    host() { # VAR=value...: runs the game's host directly; sets status, err
        env "$@" "$work/game/minlua" run >/dev/null 2>"$work/err"
        status=$? err=$(cat "$work/err")
    }
    while IFS='|' read -r setting want message; do
        host $setting
        check "$setting: status $want" [ "$status" = "$want" ]
        check "$setting: says '$message'" grep -qF -- "$message" <<<"$err"
    done <<TABLE
MINLUA_FPS=abc|64|MINLUA_FPS='abc': expected a whole number
MINLUA_FPS=0|64|MINLUA_FPS='0'
MINLUA_FRAMES=-3|64|MINLUA_FRAMES='-3'
MINLUA_FRAMES=99999999999|64|MINLUA_FRAMES='99999999999'
MINLUA_SCREENSHOT_FRAMES=5|64|needs MINLUA_SCREENSHOT
MINLUA_RECORD=$work/a MINLUA_REPLAY=$work/b|64|can't both be set
MINLUA_RECORD=$work/no/such/dir/log|64|MINLUA_RECORD: can't create
MINLUA_REPLAY=$work/missing.log|65|missing.log: can't be read
MINLUA_REPLAY=$work/game|65|game: a directory, not a regular file
MINLUA_REPLAY=$work/fifo|65|fifo: a FIFO, not a regular file
MINLUA_HANDLER_ERRORS=yes|64|MINLUA_HANDLER_ERRORS='yes': expected 1 (on) or 0 (off)
TABLE
    replay_case() { # description, log text (printf format), message
        printf "$2" >"$work/bad.log"
        host MINLUA_REPLAY="$work/bad.log"
        check "$1: status 65" [ "$status" = 65 ]
        check "$1: says '$3'" grep -qF -- "$3" <<<"$err"
    }
    replay_case "a newer format" 'minlua-input 2\n' 'bad.log:1: written in format 2 by a newer version'
    replay_case "not a log" 'hello\n' 'bad.log:1: not an input log'
    replay_case "a last line cut short" 'minlua-input 1\n3 key 65 pre' "bad.log:2: key: expected press or release, not 'pre'"
    replay_case "a byte-order mark" '\xef\xbb\xbfminlua-input 1\n' 'bad.log:1: starts with a UTF-8 byte-order mark'
    replay_case "an unknown event" 'minlua-input 1\n3 jump 1\n' "bad.log:2: jump: unknown event 'jump'"
    replay_case "a bad number" 'minlua-input 1\n3 cursor 1e999 2\n' 'bad.log:2: cursor: expected x (a number)'
    replay_case "a frame already past" 'minlua-input 1\n5 close\n4 close\n' 'bad.log:3: frame 4 comes after frame 5'
    replay_case "a key code out of range" 'minlua-input 1\n1 key 999 press 1\n' 'bad.log:2: key: expected a key code'
    # A line of an old input file's kind runs nothing: it is refused as a whole.
    replay_case "a chained command" "minlua-input 1\n1 key 65 exec touch $work/ran\n" "bad.log:2: key: expected press or release"
    check "... and nothing ran" [ ! -e "$work/ran" ]
    ;;
identical)
    for n in 1 2; do
        run "$work/game" --fps 30 --frames 20 --screenshot "$work/shot$n.png" --screenshot-frames 7 \
            --audio "$work/audio$n.wav" -- av
        skip_without_window
        check "run $n: exit status 0" [ "$status" = 0 ]
    done
    check "the same last frame" cmp "$work/shot1.png" "$work/shot2.png"
    check "the same frame 7" cmp "$work/shot1-7.png" "$work/shot2-7.png"
    check "the same audio, byte for byte" cmp "$work/audio1.wav" "$work/audio2.wav"
    check "exactly 44100/30 frames of audio per game frame" \
        [ "$(stat -c %s "$work/audio1.wav")" = $((44 + 20 * 1470 * 4)) ]
    check "the audio is not silent" /usr/bin/python3 "$root/tests/demo/check-audio.py" "$work/audio1.wav" 0.05
    ;;
run-files)
    # One file given for two roles is refused by the host (64) before it reads or writes any.
    printf 'minlua-input 1\n3 key 81 press 24\n' >"$work/x.log"
    cp "$work/x.log" "$work/x.keep"
    ln "$work/x.log" "$work/linked.log"
    for twice in "--screenshot $work/x.log" "--audio $work/./x.log" "--audio $work/linked.log"; do
        run "$work/game" --replay "$work/x.log" $twice --frames 5 -- window
        check "--replay x $twice: status 64" [ "$status" = 64 ]
        check "--replay x $twice: says so" grep -q 'are the same file' <<<"$err"
        check "--replay x $twice: the log is untouched" cmp -s "$work/x.log" "$work/x.keep"
    done
    # A screenshot that can't be written: said once, the game's status unchanged.
    MINLUA_SCREENSHOT=/dev/full MINLUA_AUDIO_OUT=/dev/null \
        "$root/tests/support/with-test-env.sh" --display -- "$work/game/minlua" short >"$work/out" 2>"$work/err"
    status=$? out=$(cat "$work/out") err=$(cat "$work/err")
    skip_without_window
    check "a screenshot to a full device: status 0" [ "$status" = 0 ]
    check "... reported once" [ "$(grep -c "can't write the screenshot '/dev/full': No space left on device" "$work/err")" = 1 ]
    # A pipe whose reader has gone, given as the record file or the screenshot: a failed write
    # like any other (the record file refused, the screenshot reported), not the end of the
    # game by SIGPIPE.
    while IFS='|' read -r variable mode want message; do
        "$root/tests/support/with-test-env.sh" --display -- /usr/bin/python3 -c '
import os, subprocess, sys
read_end, write_end = os.pipe()
os.close(read_end)
env = dict(os.environ, MINLUA_AUDIO_OUT="/dev/null")
env[sys.argv[1]] = f"/dev/fd/{write_end}"
sys.exit(subprocess.call(sys.argv[2:], pass_fds=(write_end,), env=env))' \
            "$variable" "$work/game/minlua" "$mode" >/dev/null 2>"$work/err"
        status=$? err=$(cat "$work/err")
        check "$variable to a pipe nobody reads: status $want" [ "$status" = "$want" ]
        check "... reported once" [ "$(grep -c -- "$message.*Broken pipe" "$work/err")" = 1 ]
    done <<TABLE
MINLUA_RECORD|run|64|MINLUA_RECORD: can't write
MINLUA_SCREENSHOT|short|0|can't write the screenshot
TABLE
    # A record file that stops growing during the run (a size limit, with its signal ignored;
    # standard error goes through a pipe, which the limit does not reach): said once.
    "$root/tests/support/with-test-env.sh" --display -- sh -c "trap '' XFSZ; { \
        MINLUA_RECORD='$work/limited.log' MINLUA_FRAMES=5 MINLUA_AUDIO_OUT=/dev/null \
        prlimit --fsize=20 '$work/game/minlua' window 2>&1 >/dev/null; echo \$? >'$work/status'; } | cat" >"$work/err"
    status=$(cat "$work/status") err=$(cat "$work/err")
    check "a record file that stops growing: status 0" [ "$status" = 0 ]
    check "... reported once" [ "$(grep -c "MINLUA_RECORD: can't write '$work/limited.log': File too large; the recording ends here, the game goes on" "$work/err")" = 1 ]
    # A relative name is read as the system reads it, as the host would: 'link/..' is the
    # folder above the link's target, not the folder holding the link.
    mkdir -p "$work/real/sub"
    ln -s real/sub "$work/link"
    (cd "$work" && exec "$headless" "$work/game" --frames 3 --screenshot link/../up.png -- window) >/dev/null 2>&1
    check "--screenshot link/../up.png: written above the link's target" [ -f "$work/real/up.png" ]
    check "... and not beside the link" [ ! -e "$work/up.png" ]
    # The mixer uninitialised from frame 6 to 12: one file, those frames silent, the second
    # sound at its frame (the file begins at the first init, on frame 2).
    run "$work/game" --fps 30 --frames 20 --audio "$work/reinit.wav" -- reinit
    check "reinit: exit status 0" [ "$status" = 0 ]
    check "the file holds the 18 frames from the first init, 1470 audio frames each" \
        [ "$(stat -c %s "$work/reinit.wav")" = $((44 + 18 * 1470 * 4)) ]
    check "the sounds start at frames 1 and 11 of the file and play whole" [ "$(/usr/bin/python3 -c '
import sys, wave, array
w = wave.open(sys.argv[1]); s = array.array("h", w.readframes(w.getnframes()))
on = [i // 2 for i in range(0, len(s), 2) if s[i]]
starts = [f for k, f in enumerate(on) if k == 0 or f != on[k - 1] + 1]
print(starts, len(on))' "$work/reinit.wav")" = "[1470, 16170] 8820" ]
    ;;
library)
    # A game that requires the library, with no executable of its own: a run from a copy gives
    # it the built minkit, as a shipped game holds it, unless it has its own.
    tree=$(cd "$(dirname "$executable")/../.." && pwd)
    check "the library is built beside the executable" [ -f "$tree/lib/minkit/text.lua" ]
    mkdir -p "$work/lib-game" "$work/own-game/minkit" "$work/bare"
    cat >"$work/lib-game/init.lua" <<'LUA'
local text = require 'minkit.text'
return function() print('text ' .. (text.own and 'own' or 'built')) end
LUA
    cp "$work/lib-game/init.lua" "$work/own-game/"
    echo 'return {own = true}' >"$work/own-game/minkit/text.lua"
    cp "$executable" "$work/bare/minlua"
    # The default: a tree of this script's own with a release build in it.
    mkdir -p "$work/tree/scripts" "$work/tree/build/release/src/host" "$work/tree/build/release/lib"
    cp "$root/scripts/run-headless.sh" "$root/scripts/run-headless.py" "$work/tree/scripts/"
    cp "$executable" "$work/tree/build/release/src/host/minlua"
    cp -R "$tree/lib/minkit" "$work/tree/build/release/lib/"
    while IFS='|' read -r script arguments want message; do
        "${script/#tree/$work/tree/scripts/run-headless.sh}" $arguments >"$work/out" 2>"$work/err"
        status=$? out=$(cat "$work/out") err=$(cat "$work/err")
        check "$script $arguments: status $want" [ "$status" = "$want" ]
        check "$script $arguments: '$message'" grep -qF -- "$message" <<<"$out$err"
        check "$script $arguments: the folder untouched" [ ! -e "$work/lib-game/minkit" ]
    done <<TABLE
$headless|$work/lib-game --exe $executable|0|text built
$headless|$work/lib-game --exe $work/bare/minlua --library $tree/lib/minkit|0|text built
$headless|$work/lib-game --exe $work/bare/minlua|1|module 'minkit.text' not found
$headless|$work/own-game --exe $executable|0|text own
$headless|$work/lib-game --exe $executable --library $work/none|125|no library folder '$work/none'
$headless|$work/game --library $tree/lib/minkit|125|--library is for a game run from a copy
tree|$work/lib-game|0|text built
tree|$work/lib-game|0|has no executable: running it with $work/tree/build/release/src/host/minlua
TABLE
    rm "$work/tree/build/release/src/host/minlua"
    "$work/tree/scripts/run-headless.sh" "$work/lib-game" >/dev/null 2>"$work/err"
    status=$? err=$(cat "$work/err")
    check "no executable in the folder nor a release build: status 125" [ "$status" = 125 ]
    check "... and how to build one" grep -qF "nor a built one in '$work/tree/build/release/src/host/minlua'" <<<"$err"
    ;;
handler-errors)
    # Errors in the key and close handlers, replayed: with MINLUA_HANDLER_ERRORS=1 each distinct
    # one is written once with a traceback, however often it happens; without it, nothing.
    {
        echo 'minlua-input 1'
        for frame in 2 3 4 5 6; do printf '%s key 65 press 38\n%s key 65 release 38\n' $frame $frame; done
        printf '7 key 66 press 56\n7 key 66 release 56\n8 key 67 press 54\n9 key 68 press 40\n'
        printf '10 key 66 press 56\n10 key 66 release 56\n11 key 70 press 41\n12 close\n'
    } >"$work/errors.log"
    windowed MINLUA_HANDLER_ERRORS=1 MINLUA_REPLAY="$work/errors.log" "$work/game/minlua" errors no
    skip_without_window
    check "exit status 0" [ "$status" = 0 ]
    check "every press reached the handler" grep -qx '10 presses, window open' <<<"$out"
    reports() { grep -c "^minlua: error in the $1 handler '$2': $3\$" <<<"$err"; }
    check "the nested function's error, five times over: written once" \
        [ "$(reports key on_key 'init\.lua:[0-9]*: key 65 failed')" = 1 ]
    check "a table as the error value: named by its type, once" \
        [ "$(reports key on_key '(error object is a table value)')" = 1 ]
    check "a table with __tostring: what it says" [ "$(reports key on_key 'a table that says what it is')" = 1 ]
    check "the close handler's error" [ "$(reports 'window close' on_close no)" = 1 ]
    check "each report with its traceback" [ "$(grep -c '^stack traceback:$' <<<"$err")" = 5 ]
    check "an error the handler catches itself is not reported" eval '! grep -q "caught by the handler" <<<"$err"'
    # The first report whole: from the error through the handler to the game's PollEvents.
    first=$(sed -n '/key 65 failed$/,/^minlua:/p' <<<"$err" | sed '$d')
    check "the traceback runs from the error through the handler to PollEvents" /usr/bin/python3 -c '
import re, sys
lines = sys.argv[1].split("\n")
want = [r"stack traceback:", r"\t\[C\]: in function .error.", r"\tinit\.lua:\d+: in function .nested.",
        r"\tinit\.lua:\d+: in function <init\.lua:\d+>", r"\t\[C\]: in function .PollEvents."]
sys.exit(len(lines) < 6 or not all(re.fullmatch(w, l) for w, l in zip(want, lines[1:])))' "$first"
    deep=$(sed -n '/deep down$/,/^minlua:/p' <<<"$err" | sed '$d')
    check "a hundred levels deep: the traceback is cut short in the middle" \
        [ "$(grep -c '^	\.\.\.$' <<<"$deep")" = 1 -a "$(wc -l <<<"$deep")" -le 26 ]
    windowed MINLUA_REPLAY="$work/errors.log" "$work/game/minlua" errors no
    check "without MINLUA_HANDLER_ERRORS: the same run" grep -qx '10 presses, window open' <<<"$out"
    check "... and nothing on standard error" [ -z "$err" ]
    # The close handler's answer is its error value as a number, reported or not: 1 closes the
    # window, any text keeps it open.
    while IFS='|' read -r variable close_error want; do
        windowed MINLUA_HANDLER_ERRORS=$variable MINLUA_REPLAY="$work/errors.log" "$work/game/minlua" errors "$close_error"
        check "MINLUA_HANDLER_ERRORS=$variable, the close handler fails with $close_error: window $want" \
            grep -qx "[0-9]* presses, window $want" <<<"$out"
    done <<TABLE
1|1|closed
0|1|closed
1|no|open
0|no|open
TABLE
    # Headless, the caller's MINLUA_ variables are left out: --handler-errors asks for the reports.
    while IFS='|' read -r option want; do
        MINLUA_HANDLER_ERRORS=1 run "$work/game" $option --replay "$work/errors.log" -- errors no
        check "run-headless ${option:-without --handler-errors}: $want report of key 65" \
            [ "$(reports key on_key 'init\.lua:[0-9]*: key 65 failed')" = "$want" ]
    done <<TABLE
--handler-errors|1
|0
TABLE
    # A new message at every press: the first thousand are written, then one line says so.
    {
        echo 'minlua-input 1'
        for _ in $(seq 1005); do printf '2 key 69 press 26\n2 key 69 release 26\n'; done
    } >"$work/many.log"
    windowed MINLUA_HANDLER_ERRORS=1 MINLUA_REPLAY="$work/many.log" "$work/game/minlua" errors no
    check "1005 different errors: a thousand written" [ "$(grep -c "^minlua: error in the key handler" <<<"$err")" = 1000 ]
    check "... then once that the rest are not" \
        [ "$(grep -c "^minlua: more than 1000 different errors in event handlers; the rest are not shown$" <<<"$err")" = 1 ]
    err=$(head -c 3000 <<<"$err")
    ;;
paced-record)
    # A recording on the fixed clock runs at its rate: 20 frames at 20 a second take 0.95 s at
    # least (never checked from above). Its replay at that rate gives the game the same clock
    # and input frame by frame; a replay at another rate is warned about.
    windowed MINLUA_FPS=20 MINLUA_FRAMES=20 MINLUA_RECORD="$work/moves.log" "$work/game/minlua" moves drive
    skip_without_window
    check "exit status 0" [ "$status" = 0 ]
    check "20 frames at MINLUA_FPS=20 took at least 0.95 s (took $elapsed ms)" [ "$elapsed" -ge 950 ]
    check "the log notes the rate" grep -qx '# recorded at MINLUA_FPS=20' "$work/moves.log"
    recorded=$out
    if command -v xdotool >/dev/null; then
        check "the held arrow key was recorded" grep -q ' key 286 press ' "$work/moves.log"
        check "... and moved the box" grep -q '^frame 19 time 0.9500 x [1-9]' <<<"$recorded"
    fi
    windowed MINLUA_FPS=20 MINLUA_FRAMES=20 MINLUA_REPLAY="$work/moves.log" "$work/game/minlua" moves
    check "replayed at the same rate: every frame's time and place as recorded" [ "$out" = "$recorded" ]
    check "... with no warning" [ -z "$err" ]
    windowed MINLUA_FPS=60 MINLUA_FRAMES=20 MINLUA_REPLAY="$work/moves.log" "$work/game/minlua" moves
    check "replayed at another rate: a warning" \
        grep -qF "was recorded at MINLUA_FPS=20 and is replayed at MINLUA_FPS=60" <<<"$err"
    ;;
child)
    run_tagged "$work/game" -- child
    check "exit status 0" [ "$status" = 0 ]
    check "the game's child process is stopped with it" nothing_left
    ;;
daemons)
    # Processes that moved to a session or process group of their own, by a double fork or
    # setsid, one of them deaf to TERM: none of them outlives the run.
    run_tagged "$work/game" -- daemons
    check "exit status 0" [ "$status" = 0 ]
    check "the daemons ran" grep -qx 'daemons running: double-fork ignores-term own-group setsid setsid-fork' <<<"$out"
    check "... and none of them is left running" nothing_left
    ;;
hang)
    run_tagged "$work/game" --timeout 2 -- hang
    check "a game past the time limit: status 124" [ "$status" = 124 ]
    check "... with a message" grep -q 'still running after 2s' <<<"$err"
    check "... and nothing it started is left running" nothing_left
    ;;
crash)
    run_tagged "$work/game" -- crash
    check "a crashed game: status 139" [ "$status" = 139 ]
    check "... with a message" grep -q 'killed by signal 11' <<<"$err"
    check "... and nothing it started is left running" nothing_left
    ;;
compare)
    # scripts/compare.py: 0 a match, 1 a difference, 2 files that can't be compared, with a
    # message and no traceback.
    compare="$root/scripts/compare.py"
    /usr/bin/python3 - "$work" <<'PY'
import sys, wave
from PIL import Image
work = sys.argv[1]
Image.new('RGB', (4, 3), (200, 10, 10)).save(f'{work}/red.png')
Image.new('RGB', (4, 3), (10, 200, 10)).save(f'{work}/green.png')
for name, width, data in (('tone.wav', 2, b'\x10\x00\xf0\xff' * 50), ('byte.wav', 1, b'\x80' * 100)):
    with wave.open(f'{work}/{name}', 'wb') as w:
        w.setnchannels(1); w.setsampwidth(width); w.setframerate(44100); w.writeframes(data)
# Sounds that claim 0 frames a second (the header's rate field, bytes 24-27, zeroed).
for name, data in (('still.wav', b'\x10\x00' * 4), ('still-other.wav', b'\x20\x00' * 4)):
    with wave.open(f'{work}/{name}', 'wb') as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(44100); w.writeframes(data)
    with open(f'{work}/{name}', 'r+b') as f:
        f.seek(24); f.write(bytes(4))
PY
    echo "not a picture" >"$work/text.png"
    cd "$work" || exit 1
    red=$(md5sum <red.png)
    while IFS='|' read -r arguments want message; do
        eval "set -- $arguments"
        "$compare" "$@" >"$work/out" 2>"$work/err"
        status=$?
        out=$(cat "$work/out") err=$(cat "$work/err")
        check "compare $arguments: status $want" [ "$status" = "$want" ]
        check "... says '$message'" grep -qF -- "$message" <<<"$out$err"
        check "... with no traceback" eval '! grep -q Traceback <<<"$err"'
    done <<TABLE
red.png red.png|0|0 of 12 pixels differ
tone.wav tone.wav|0|0 of 100 samples differ
red.png green.png|1|12 of 12 pixels differ
red.png red.png --diff $work/diff.png|0|0 of 12 pixels differ
red.png missing.png|2|compare: can't read 'missing.png': No such file or directory
missing.wav tone.wav|2|compare: can't read 'missing.wav'
red.png tone.wav|2|'red.png' is a picture and 'tone.wav' a sound
tone.wav red.png|2|'tone.wav' is a sound and 'red.png' a picture
tone.wav byte.wav|2|'byte.wav': a WAV file of 8-bit samples, not 16-bit
still.wav still-other.wav|2|'still.wav': a WAV file of 0 frames a second
text.png red.png|2|'text.png' is neither a picture nor a WAV file
red.png red.png --diff $work/no/such/folder/diff.png|2|can't write the --diff picture
red.png green.png --diff ./red.png|2|--diff './red.png' is 'red.png': writing the differences would destroy it
red.png red.png --tolerance -1|2|expected a whole number from 0
red.png red.png --allow 200|2|expected a percentage from 0 to 100
--help|0|(default 0)
TABLE
    check "a --diff that names a compared file leaves it as it was" [ "$(md5sum <red.png)" = "$red" ]
    ;;
*)
    echo "unknown case '$case'" >&2
    exit 2
    ;;
esac

finish "--- stdout" "$out" "--- stderr" "$err"
