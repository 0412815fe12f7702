#!/bin/bash
# headless_test.sh EXECUTABLE CASE: checks scripts/run-headless.sh on the small game beside this
# script. Cases: run, status, refusals, input, hang, crash. Prints what failed and exits non-zero.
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

case "$case" in
run)
    run "$work/game" --frames 7 --screenshot "$work/shot.png" --audio "$work/audio.wav" -- run
    check "exit status 0" [ "$status" = 0 ]
    check "the game got the frame count" grep -qx 'frames 7 contacts 7' <<<"$out"
    check "the game saw the private devices" grep -qx 'headless 1 display :[0-9]* audio true' <<<"$out"
    check "a screenshot of the whole screen" sh -c "identify '$work/shot.png' | grep -q 'PNG 1024x768'"
    check "a WAV header" sh -c "head -c 44 '$work/audio.wav' | od -An -c | tr -d ' \n' | grep -q '^RIFF.*WAVEfmt.*data'"
    # With --exe the folder needs no executable of its own and is left untouched.
    rm "$work/game/minlua"
    run "$work/game" --exe "$executable" --frames 3 -- run
    check "--exe runs a folder without an executable" grep -qx 'frames 3 contacts 3' <<<"$out"
    check "--exe leaves the folder as it was" [ ! -e "$work/game/minlua" ]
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
    rm "$work/game/minlua"
    run "$work/game"
    check "a folder without its executable: status 125 and a message" \
        sh -c "[ '$status' = 125 ] && grep -q 'no executable' '$work/err'"
    printf 'key a\nexec rm -rf /\n' >"$work/steps"
    run "$work/game" --exe "$executable" --input "$work/steps"
    check "an input file with an unknown step is refused" \
        sh -c "[ '$status' = 125 ] && grep -q \"steps:2: unknown input step 'exec'\" '$work/err'"
    run "$work/game" --frames many
    check "a bad option value is refused" [ "$status" = 125 ]
    ;;
input)
    cat >"$work/steps" <<'STEPS'
# wait until the game has set its handlers, then keys, a held key, a click and Q to end it
wait-title ^input ready$
key a b
keydown Right
sleep 0.3
keyup Right
mousemove 100 100
click 1
key q
STEPS
    run "$work/game" --frames 1000 --timeout 60 --input "$work/steps" -- window
    [ "$status" = 77 ] && { echo "skipped: no glfw module"; exit 77; }
    check "exit status 0" [ "$status" = 0 ]
    check "typed keys reach the key handler" grep -qx 'keys 65,66,286,81' <<<"$out"
    check "a click reaches the button handler" grep -qx 'buttons 0' <<<"$out"
    check "a held key is seen by polling" grep -qx 'right held true' <<<"$out"
    check "the input ended the game" grep -qx 'quit by Q' <<<"$out"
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
*)
    echo "unknown case '$case'" >&2
    exit 2
    ;;
esac

finish "--- stdout" "$out" "--- stderr" "$err"
