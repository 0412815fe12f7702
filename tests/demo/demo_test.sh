#!/bin/bash
# demo_test.sh EXECUTABLE CASE: the example game, shipped and run through the headless command.
#   plays       exit status 0 after the frames asked for; the screenshot shows the scene with
#               the ship's colour; the captured audio is not silent
#   replay      the recorded session in session/ replays to the expected frames and sound
#   assets      a missing or damaged asset stops the game with a message naming the file
#   no-sound    with no sound device the game says so once and plays silent to the end
#   first-game  the ten-line game of docs/getting-started.md runs, draws, and ends on Esc
# Exits 77 (skipped) while a module that the demo needs is not in the executable.
# A Windows EXECUTABLE (minlua.exe, beside its lua51.dll) runs under Wine, in the prefix that
# support/with-wine.sh made; its game folder is the demo's folder with the executable added.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
executable=$1 case=$2
. "$root/tests/support/checks.sh" demo-test

if ! probe=$("$root/tests/support/run-game.sh" "$executable" "$work/probe" "$here/probe/init.lua" 2>&1 >/dev/null); then
    echo "skipped: $(head -1 <<<"$probe")"
    exit 77
fi

case "$executable" in
*.exe)
    cp -R "$root/examples/demo" "$work/game"
    # The library as ship.sh takes it along: built, with its font atlases, by the release tree
    # (the Windows tree builds no atlas tool); its Lua files alone where that tree is missing.
    if [ -d "$root/build/release/lib/minkit/fonts" ]; then
        cp -R "$root/build/release/lib/minkit" "$work/game/"
    else
        cp -R "$root/lib/minkit" "$work/game/"
    fi
    cp "$executable" "$(dirname "$executable")/lua51.dll" "$work/game/"
    exe_args=(--exe "$executable")
    game_command=(${RUN_GAME_UNDER:-wine} "$work/game/$(basename "$executable")")
    ;;
*)
    "$root/scripts/ship.sh" "$root/examples/demo" "$work/game" --exe "$executable" >/dev/null || exit 1
    exe_args=()
    game_command=("$work/game/minlua")
    ;;
esac
SHIP_COLOUR="255 190 0" # the body of assets/player.png

run() { # run-headless arguments; sets status, out, err
    "$root/scripts/run-headless.sh" "$@" "${exe_args[@]}" >"$work/out" 2>"$work/err"
    status=$?
    out=$(cat "$work/out") err=$(cat "$work/err")
}

case "$case" in
plays)
    # Headless, the demo flies itself.
    run "$work/game" --frames 300 --fps 60 --timeout 120 --screenshot "$work/shot.png" --audio "$work/audio.wav"
    check "exit status 0" [ "$status" = 0 ]
    check "it played the frames asked for" grep -q '^demo: 300 frames' <<<"$out"
    check "the screenshot shows the scene and the ship" \
        /usr/bin/python3 "$here/check-screenshot.py" "$work/shot.png" $SHIP_COLOUR
    check "the audio is not silent" /usr/bin/python3 "$here/check-audio.py" "$work/audio.wav" 2.5
    ;;
replay)
    # A session recorded once with real input (Xvfb and xdotool) replays to the same pictures
    # and the same sound. Pixels may be off by 2 in a channel, on at most 0.5% of the
    # picture: another Mesa version's llvmpipe may round texture filtering and edge coverage
    # differently. The mix is integer arithmetic of our own, so the audio must match exactly.
    session="$here/session"
    run "$work/game" --replay "$session/input.log" --fps 60 --frames 240 --timeout 120 \
        --screenshot "$work/shot.png" --screenshot-frames 120 --audio "$work/audio.wav"
    check "exit status 0" [ "$status" = 0 ]
    check "frame 120 as recorded" "$root/scripts/compare.py" "$session/frame-120.png" "$work/shot-120.png" \
        --tolerance 2 --allow 0.5 --diff "$work/diff-120.png"
    check "frame 240 as recorded" "$root/scripts/compare.py" "$session/frame-240.png" "$work/shot.png" \
        --tolerance 2 --allow 0.5 --diff "$work/diff-240.png"
    check "the sound as recorded, byte for byte" \
        [ "$(sha256sum <"$work/audio.wav" | cut -d' ' -f1)" = "$(cat "$session/audio.sha256")" ]
    ;;
assets)
    broken() { # description, asset, what to do to it, what the message must say
        rm -rf "$work/broken"
        cp -R "$work/game" "$work/broken"
        case "$3" in
            remove) rm "$work/broken/assets/$2" ;;
            damage) echo "this is not what the file should hold" >"$work/broken/assets/$2" ;;
            truncate) head -c 100 "$work/game/assets/$2" >"$work/broken/assets/$2" ;;
        esac
        run "$work/broken" --frames 30 --timeout 60
        check "$1: stops with a failure status" [ "$status" != 0 ] 
        check "$1: the message names the file" grep -q "asset 'assets/$2' $4" <<<"$err"
    }
    broken "a missing image" player.png remove "is missing"
    broken "a damaged PNG" player.png damage "can't be decoded"
    broken "a truncated PNG" gem.png truncate "can't be decoded"
    broken "a damaged JPEG" stars.jpg damage "can't be decoded"
    broken "a damaged TGA" rock.tga damage "can't be read as a TGA image"
    broken "a missing sound" bump.wav remove "is missing"
    broken "a damaged WAV" pickup.wav damage "can't be loaded as a sound"
    broken "a damaged Ogg" music.ogg damage "can't be loaded as a sound"
    ;;
no-sound)
    # A display but no audio device: ALSA's default is a card that does not exist.
    printf 'pcm.!default { type hw card 0 }\n' >"$work/no-device.conf"
    out=$(ALSA_CONFIG_PATH="$work/no-device.conf" JACK_DEFAULT_SERVER=no-such-server JACK_NO_START_SERVER=1 \
        MINLUA_HEADLESS=1 MINLUA_FRAMES=60 \
        "$root/tests/support/with-test-env.sh" --display -- "${game_command[@]}" 2>"$work/err")
    status=$? err=$(cat "$work/err")
    check "exit status 0" [ "$status" = 0 ]
    check "it says once that it plays silent" [ "$(grep -c 'no sound device' <<<"$out")" = 1 ]
    check "it played to the end" grep -q '^demo: 60 frames' <<<"$out"
    ;;
first-game)
    mkdir "$work/first"
    awk '/^## A first game in ten lines/ { found = 1 } found && /^```lua/ { copy = 1; next }
         copy && /^```/ { exit } copy' "$root/docs/getting-started.md" >"$work/first/init.lua"
    # Right held for 18 frames, then Esc.
    printf 'minlua-input 1\n2 key 286 press 114\n20 key 286 release 114\n30 key 257 press 9\n' >"$work/input.log"
    run "$work/first" --exe "$executable" --replay "$work/input.log" --fps 60 --screenshot "$work/shot.png" --timeout 30
    check "the example is ten lines" [ "$(wc -l <"$work/first/init.lua")" = 10 ]
    check "Esc ends it with status 0" [ "$status" = 0 ]
    check "it drew its square" \
        /usr/bin/python3 "$here/check-screenshot.py" "$work/shot.png" 255 191 0 --colour-only
    ;;
*)
    echo "unknown case '$case'" >&2
    exit 2
    ;;
esac

finish "--- stdout" "$out" "--- stderr" "$err"
