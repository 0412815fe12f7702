#!/bin/bash
# with-test-env.sh [--display] [--audio] [--] COMMAND [ARGS...]
#
# Runs COMMAND with the real devices it asks for, private to this run, and stops them by PID:
#   --display  a private Xvfb (Mesa's software OpenGL); DISPLAY names it.
#   --audio    a private jackd on a dummy clock paced at real time, and an ALSA configuration
#              whose default PCM writes the exact S16_LE stereo stream to $AUDIO_CAPTURE_FILE
#              (default /dev/null) before handing it to jackd. ALSA_CONFIG_PATH names it.
# The command's exit status is this script's.
set -u
want_display=0 want_audio=0
while [ $# -gt 0 ]; do
    case "$1" in
        --display) want_display=1 ;;
        --audio) want_audio=1 ;;
        --) shift; break ;;
        *) break ;;
    esac
    shift
done
[ $# -gt 0 ] || { echo "usage: $0 [--display] [--audio] [--] COMMAND [ARGS...]" >&2; exit 2; }

env_dir=$(mktemp -d "${TMPDIR:-/tmp}/test-env.XXXXXX")
xvfb_pid="" jackd_pid=""
cleanup() {
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$env_dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ "$want_display" = 1 ]; then
    # Xvfb picks a free display itself and writes its number once it accepts connections.
    mkfifo "$env_dir/display-fd"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
        3>"$env_dir/display-fd" >"$env_dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    if ! read -r -t 20 display_number <"$env_dir/display-fd"; then
        echo "with-test-env: Xvfb did not start" >&2
        cat "$env_dir/xvfb.log" >&2
        exit 1
    fi
    export DISPLAY=":$display_number"
fi

if [ "$want_audio" = 1 ]; then
    export JACK_DEFAULT_SERVER="test-${env_dir##*.}" JACK_NO_START_SERVER=1
    # One start at a time, until the server is up: the reclaim below must not free the slot that
    # another run's jackd is taking. jackd itself must not inherit the lock.
    exec 9>"/dev/shm/jackd-test-start_$(id -u).lock"
    flock 9
    # Slots of test servers that were killed would otherwise run out after eight of them.
    python3 "$(dirname "$0")/reclaim-jack-slots.py" || true
    jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r 44100 -p 256 -C 0 -P 2 >"$env_dir/jackd.log" 2>&1 9>&- &
    jackd_pid=$!
    jack_ports="$(dirname "$0")/jack-ports.sh"
    for _ in $(seq 200); do "$jack_ports" >/dev/null 2>&1 9>&- && break; sleep 0.05; done
    if ! "$jack_ports" >/dev/null 2>&1 9>&-; then
        echo "with-test-env: jackd did not start" >&2
        cat "$env_dir/jackd.log" >&2
        exit 1
    fi
    exec 9>&-
    # The JACK client's name is this run's own: by default ALSA's plugin names it after the
    # program, cut to JACK's limit, and JACK's client library binds a socket named after the
    # client in /dev/shm, whatever its server. Two runs of one executable path (the Windows
    # tests, whose programs Wine names by long paths) then took each other's socket, and one
    # failed to open its client.
    cat >"$env_dir/asound.conf" <<CONF
pcm.!default {
    type asym
    capture.pcm { type null }
    playback.pcm {
        type file
        file { @func getenv vars [ AUDIO_CAPTURE_FILE ] default "/dev/null" }
        format "raw"
        slave { pcm { type plug slave { pcm {
            type jack
            name "alsa-$JACK_DEFAULT_SERVER"
            playback_ports { 0 system:playback_1 1 system:playback_2 }
        } } } }
    }
}
CONF
    export ALSA_CONFIG_PATH="$env_dir/asound.conf"
fi

"$@"
