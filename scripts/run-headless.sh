#!/bin/bash
# run-headless.sh GAME_DIR [OPTIONS] [-- GAME_ARGS...]
#
# Runs a game folder with no screen and no sound card: under a private X server (Xvfb, with
# Mesa's software OpenGL) and a private audio device paced at real time, optionally with
# scripted input, a screenshot taken from the X server and everything the game played saved
# as a WAV file. Everything it starts is stopped by PID afterwards, also when the game
# crashes or hangs. Meant for testing games in CI; see docs/headless.md.
#
#   --frames N         tell the game to end after N frames: sets MINLUA_FRAMES=N
#   --screenshot FILE  write a PNG of the screen as the game last showed it
#   --audio FILE       write a WAV file (44100 Hz, 16-bit, stereo) of the audio output
#   --input FILE       send the input steps of FILE (one xdotool step a line) once a window shows
#   --timeout S        stop a game still running after S seconds (default 60)
#   --exe FILE         run the game with this executable, from a private copy of the folder
#                      (default: the executable GAME_DIR/minlua, run in place)
#
# The game also sees MINLUA_HEADLESS=1. Exit status: the game's own; 124 when it was stopped at
# the time limit; 125 when the game could not be started (bad arguments, no init.lua, no
# executable, devices that did not come up).
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
me="run-headless"

fail() { # message: refuse to start
    echo "$me: $*" >&2
    exit 125
}

usage() { # exit status
    sed -n '2,20p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
    exit "$1"
}

# Input steps that may appear in an --input file: xdotool's keyboard and mouse commands, a
# pause, and a wait for a window title. Nothing else (xdotool can also run programs; a step
# file must not).
input_steps="key keydown keyup type mousemove mousemove_relative click mousedown mouseup sleep wait-title"

check_input_file() { # file: refuse unknown steps before anything starts
    local file=$1 number=0 line step
    [ -f "$file" ] && [ -r "$file" ] || fail "can't read the input file '$file'"
    while IFS= read -r line || [ -n "$line" ]; do
        number=$((number + 1))
        line=${line#"${line%%[![:space:]]*}"}
        case "$line" in ''|'#'*) continue ;; esac
        step=${line%%[[:space:]]*}
        case " $input_steps " in
            *" $step "*) ;;
            *) fail "$file:$number: unknown input step '$step' (known: $input_steps)" ;;
        esac
        if [ "$step" = sleep ] && ! [[ "${line#sleep}" =~ ^[[:space:]]+[0-9]+(\.[0-9]+)?[[:space:]]*$ ]]; then
            fail "$file:$number: 'sleep' takes a number of seconds"
        fi
        if [ "$step" = wait-title ] && [ -z "${line#wait-title}" ]; then
            fail "$file:$number: 'wait-title' takes a pattern of the window's title"
        fi
    done <"$file"
}

absolute() { # path: the path made absolute (the file itself need not exist)
    case "$1" in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac
}

# ---------------------------------------------------------------------------------------------
# Outside the devices: read the command line, refuse what can't run, then start the devices and
# run this script again inside them.
if [ "${RUN_HEADLESS_INSIDE:-}" != 1 ]; then
    [ $# -gt 0 ] || usage 125
    case "$1" in -h|--help) usage 0 ;; esac
    game_dir=$1
    shift
    frames="" screenshot="" audio="" input="" timeout=60 exe=""
    while [ $# -gt 0 ]; do
        case "$1" in
            --) shift; break ;;
            --frames|--screenshot|--audio|--input|--timeout|--exe)
                [ $# -ge 2 ] || fail "$1 needs a value"
                case "$1" in
                    --frames) frames=$2 ;;
                    --screenshot) screenshot=$(absolute "$2") ;;
                    --audio) audio=$(absolute "$2") ;;
                    --input) input=$(absolute "$2") ;;
                    --timeout) timeout=$2 ;;
                    --exe) exe=$(absolute "$2") ;;
                esac
                shift 2 ;;
            *) fail "unknown option '$1' (game arguments go after --)" ;;
        esac
    done
    [[ -z "$frames" || "$frames" =~ ^[0-9]+$ ]] || fail "--frames takes a whole number, not '$frames'"
    [[ "$timeout" =~ ^[0-9]+(\.[0-9]+)?$ ]] || fail "--timeout takes a number of seconds, not '$timeout'"

    [ -d "$game_dir" ] || fail "no game folder '$game_dir'"
    game_dir=$(cd "$game_dir" && pwd)
    [ -f "$game_dir/init.lua" ] || fail "'$game_dir' is not a game folder: it has no init.lua"
    if [ -z "$exe" ]; then
        [ -f "$game_dir/minlua" ] && [ -x "$game_dir/minlua" ] ||
            fail "no executable '$game_dir/minlua' (ship the game with scripts/ship.sh, or name one with --exe)"
        exe="$game_dir/minlua"
    else
        [ -f "$exe" ] && [ -x "$exe" ] || fail "no executable '$exe'"
    fi
    [ -z "$input" ] || check_input_file "$input"
    for out in "$screenshot" "$audio"; do
        [ -z "$out" ] || [ -d "$(dirname "$out")" ] || fail "no folder for '$out'"
    done
    for tool in Xvfb jackd jack_lsp xdotool import; do
        command -v "$tool" >/dev/null 2>&1 || fail "'$tool' is missing: run scripts/install-deps.sh"
    done

    export RUN_HEADLESS_INSIDE=1 RUN_HEADLESS_GAME="$game_dir" RUN_HEADLESS_EXE="$exe"
    export RUN_HEADLESS_FRAMES="$frames" RUN_HEADLESS_SCREENSHOT="$screenshot"
    export RUN_HEADLESS_AUDIO="$audio" RUN_HEADLESS_INPUT="$input" RUN_HEADLESS_TIMEOUT="$timeout"
    # The inner run leaves a mark once the game has started: without it, a failure is the
    # devices' (status 125), not the game's.
    started=$(mktemp -u "${TMPDIR:-/tmp}/run-headless-started.XXXXXX")
    export RUN_HEADLESS_STARTED="$started"
    "$root/tests/support/with-test-env.sh" --display --audio -- "${BASH_SOURCE[0]}" "$@"
    status=$?
    if [ -e "$started" ]; then
        rm -f "$started"
    elif [ "$status" != 0 ]; then
        echo "$me: the X server or the audio device did not start" >&2
        status=125
    fi
    exit "$status"
fi

# ---------------------------------------------------------------------------------------------
# Inside the devices (DISPLAY and ALSA_CONFIG_PATH are set): run the game and watch it.
unset RUN_HEADLESS_INSIDE
work=$(mktemp -d "${TMPDIR:-/tmp}/run-headless.XXXXXX")
game_pid="" input_pid=""

stop_pid() { # pid: TERM, then KILL if it is still there after two seconds; reaps it
    local pid=$1
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 20); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

cleanup() {
    [ -n "$input_pid" ] && stop_pid "$input_pid"
    [ -n "$game_pid" ] && stop_pid "$game_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

window_shown() {
    [ -n "$(xdotool search --onlyvisible --name '' 2>/dev/null | head -1)" ]
}

send_input() { # file: the steps, once a window shows; each child is waited for, so a TERM stops it
    local file=$1 line step rest child=""
    trap '[ -n "$child" ] && kill "$child" 2>/dev/null; exit 0' TERM
    until window_shown; do
        sleep 0.05 & child=$!; wait "$child"
    done
    while IFS= read -r line || [ -n "$line" ]; do
        line=${line#"${line%%[![:space:]]*}"}
        case "$line" in ''|'#'*) continue ;; esac
        step=${line%%[[:space:]]*}
        rest=${line#"$step"}
        rest=${rest#"${rest%%[![:space:]]*}"}
        case "$step" in
            sleep) sleep "$rest" & child=$! ;;
            wait-title)
                until [ -n "$(xdotool search --onlyvisible --name "$rest" 2>/dev/null | head -1)" ]; do
                    sleep 0.05 & child=$!; wait "$child"
                done
                continue ;;
            type) xdotool type --delay 20 -- "$rest" & child=$! ;;
            *) read -r -a words <<<"$rest"; xdotool "$step" "${words[@]}" & child=$! ;;
        esac
        wait "$child"
    done <"$file"
}

# The game: in place, or from a private copy of its folder beside the given executable (the
# executable enters its own directory, so it has to sit in the game folder).
if [ "$RUN_HEADLESS_EXE" = "$RUN_HEADLESS_GAME/minlua" ]; then
    exe=$RUN_HEADLESS_EXE
else
    mkdir "$work/game"
    cp -R "$RUN_HEADLESS_GAME/." "$work/game/"
    exe="$work/game/$(basename "$RUN_HEADLESS_EXE")"
    cp "$RUN_HEADLESS_EXE" "$exe"
fi

export MINLUA_HEADLESS=1
if [ -n "$RUN_HEADLESS_FRAMES" ]; then export MINLUA_FRAMES=$RUN_HEADLESS_FRAMES; else unset MINLUA_FRAMES; fi
export AUDIO_CAPTURE_FILE="$work/audio.raw"
"$exe" "$@" </dev/null &
game_pid=$!
: >"$RUN_HEADLESS_STARTED"

if [ -n "$RUN_HEADLESS_INPUT" ]; then
    send_input "$RUN_HEADLESS_INPUT" &
    input_pid=$!
fi

# Watch the game: stop it at the time limit, and keep the latest screenshot that was taken
# while its window was on the screen (the window is gone by the time the game has ended).
# Shots are uncompressed, to keep them cheap; the one kept becomes a PNG at the end.
start=$(date +%s%N)
limit_ns=$(awk -v s="$RUN_HEADLESS_TIMEOUT" 'BEGIN { printf "%.0f", s * 1e9 }')
shot_every_ns=300000000
next_shot_ns=$shot_every_ns
timed_out=0
while kill -0 "$game_pid" 2>/dev/null; do
    elapsed=$(($(date +%s%N) - start))
    if [ "$elapsed" -ge "$limit_ns" ]; then
        timed_out=1
        break
    fi
    if [ -n "$RUN_HEADLESS_SCREENSHOT" ] && [ "$elapsed" -ge "$next_shot_ns" ]; then
        if window_shown && import -window root "$work/shot-new.ppm" 2>/dev/null &&
            kill -0 "$game_pid" 2>/dev/null && window_shown; then
            mv "$work/shot-new.ppm" "$work/shot.ppm"
        fi
        next_shot_ns=$(($(date +%s%N) - start + shot_every_ns))
    fi
    sleep 0.05
done

if [ "$timed_out" = 1 ]; then
    echo "$me: the game was still running after ${RUN_HEADLESS_TIMEOUT}s; stopped it" >&2
    stop_pid "$game_pid"
    status=124
else
    wait "$game_pid"
    status=$?
    if [ "$status" -gt 128 ]; then
        echo "$me: the game was killed by signal $((status - 128)) ($(kill -l $((status - 128)) 2>/dev/null))" >&2
    fi
fi
game_pid=""

if [ -n "$RUN_HEADLESS_SCREENSHOT" ]; then
    if [ ! -f "$work/shot.ppm" ]; then
        echo "$me: no window was seen; the screenshot shows the empty screen" >&2
        import -window root "$work/shot.ppm" 2>/dev/null
    fi
    # ImageMagick's own convert, by its full path (another program may have the name).
    /usr/bin/convert "$work/shot.ppm" "png:$RUN_HEADLESS_SCREENSHOT" ||
        echo "$me: could not write the screenshot '$RUN_HEADLESS_SCREENSHOT'" >&2
fi

if [ -n "$RUN_HEADLESS_AUDIO" ]; then
    # The device wrote raw S16_LE stereo at 44100 Hz; a 44-byte RIFF header makes it a WAV file.
    [ -f "$work/audio.raw" ] || : >"$work/audio.raw"
    bytes=$(stat -c %s "$work/audio.raw")
    le32() { local v=$1; printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)); }
    le16() { local v=$1; printf '\\x%02x\\x%02x' $((v & 255)) $((v >> 8 & 255)); }
    {
        printf 'RIFF'; printf "$(le32 $((36 + bytes)))"; printf 'WAVEfmt '
        printf "$(le32 16)$(le16 1)$(le16 2)$(le32 44100)$(le32 176400)$(le16 4)$(le16 16)"
        printf 'data'; printf "$(le32 "$bytes")"
        cat "$work/audio.raw"
    } >"$RUN_HEADLESS_AUDIO" || echo "$me: could not write the audio file '$RUN_HEADLESS_AUDIO'" >&2
fi

exit "$status"
