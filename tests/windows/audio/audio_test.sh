#!/bin/bash
# audio_test.sh EXECUTABLE CASE: the mixer of a Windows executable under Wine, whose sound
# goes through Wine's ALSA driver into the test environment's devices. Run it under
# support/with-wine.sh (the prefix) and, for output, support/with-test-env.sh --display --audio.
#   output     a pattern played once reaches the capture sample for sample, from the start of
#              one of the mixer's buffers, and it went there by WASAPI in the host's own format
#              (stereo, 16-bit, 44100 Hz): Wine's DirectSound would have mixed it into a 48000 Hz
#              float stream, and MME is not the first choice
#   no-device  with no sound device (ALSA configurations without a usable default, and Wine
#              without any audio driver) mixer.init() returns nil, "Device unavailable" and the
#              game goes on and ends normally
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
executable=$1 case=$2
. "$root/tests/support/checks.sh" audio-test
run_game="$root/tests/support/run-game.sh"
# The lines of a Windows program end with CR LF.
lines() { tr -d '\r' <"$1"; }

case "$case" in
output)
    export AUDIO_CAPTURE_FILE="$work/capture.raw"
    # Wine's traces name the interfaces that were used and the formats its driver opened.
    for try in 1 2 3; do
        # When the dummy device underruns on a loaded machine, PortAudio restarts it behind a
        # gap that the mixer did not make: a failed recording is made again, up to three in all.
        rm -f "$AUDIO_CAPTURE_FILE"
        WINEDEBUG=trace+alsa,trace+dsound,trace+winmm timeout 120 \
            "$run_game" "$executable" "$work/game" "$here/init.lua" >"$work/out" 2>"$work/trace"
        status=$?
        [ "$status" = 0 ] && [ -f "$AUDIO_CAPTURE_FILE" ] &&
            /usr/bin/python3 "$here/check-capture.py" "$AUDIO_CAPTURE_FILE" >"$work/capture-check" && break
    done
    check "exit status 0" [ "$status" = 0 ]
    check "the output opened" grep -qx $'init\ttrue' <(lines "$work/out")
    check "the pattern reached the device sample for sample" \
        /usr/bin/python3 "$here/check-capture.py" "$AUDIO_CAPTURE_FILE"
    # Each stream that Wine's driver opens: its format, from the trace that follows its
    # Initialize call.
    streams=$(awk '/:AudioClient_Initialize/ { n++ } n && /:dump_fmt (wFormatTag|nChannels|nSamplesPerSec|wBitsPerSample):/ {
                       sub(/.*:dump_fmt /, ""); f[n] = f[n] " " $0 }
                   END { for (i = 1; i <= n; i++) print substr(f[i], 2) }' "$work/trace")
    check "a stream opened as 16-bit PCM stereo at 44100 Hz" \
        grep -qx 'wFormatTag: 0x1 (WAVE_FORMAT_PCM) nChannels: 2 nSamplesPerSec: 44100 wBitsPerSample: 16' <<<"$streams"
    check "no DirectSound buffer was made" eval '! grep -q ":DirectSoundDevice_CreateSoundBuffer" "$work/trace"'
    check "no MME device was written to" eval '! grep -q ":waveOutWrite" "$work/trace"'
    out=$(lines "$work/out") err="Wine's streams:"$'\n'"$streams"
    ;;
no-device)
    expected=$(printf 'nil\tDevice unavailable\nnil\tfile not found\nfalse\tplease call mixer.init() first\ntrue')
    confs="$root/tests/lua/mixer_no_device"
    out="" err=""
    for setting in no-card.conf /dev/null empty.conf syntax-error.conf no-default.conf stock no-driver; do
        overrides=$WINEDLLOVERRIDES
        case "$setting" in
            stock) unset ALSA_CONFIG_PATH ;;
            no-driver) unset ALSA_CONFIG_PATH; overrides="$overrides;winealsa.drv,winepulse.drv,wineoss.drv=d" ;;
            /dev/null) export ALSA_CONFIG_PATH=/dev/null ;;
            *) export ALSA_CONFIG_PATH="$confs/$setting" ;;
        esac
        # A hang would hold the run up to the time limit: it is one failure of its own.
        WINEDLLOVERRIDES=$overrides JACK_DEFAULT_SERVER=no-such-server JACK_NO_START_SERVER=1 timeout 60 \
            "$run_game" "$executable" "$work/game" "$confs/init.lua" >"$work/out" 2>"$work/err"
        status=$?
        check "$setting: exit status 0" [ "$status" = 0 ]
        check "$setting: Device unavailable, and the game goes on" [ "$(lines "$work/out" | tail -n 4)" = "$expected" ]
        out+="--- $setting"$'\n'"$(lines "$work/out")"$'\n' err+="--- $setting"$'\n'"$(cat "$work/err")"$'\n'
    done
    ;;
*)
    echo "unknown case '$case'" >&2
    exit 2
    ;;
esac

finish "--- stdout" "$out" "--- stderr" "$err"
