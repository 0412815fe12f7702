#!/bin/sh
# Builds the host and runs the example game, assembled in build/demo-game as it would be
# shipped. Installs whatever is missing first. Arguments go to the game (--autoplay,
# --frames N).
#
# With no display (DISPLAY unset) the game plays itself for five seconds under the headless
# command, and its last picture and sound are left in build/demo-screenshot.png and
# build/demo-audio.wav.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/scripts/build-release.sh" --target minlua)

game="$root/build/demo-game"
rm -rf "$game"
"$root/scripts/ship.sh" "$root/examples/demo" "$game" --exe "$build/src/host/minlua" >/dev/null
if [ -n "${DISPLAY:-}" ]; then
    exec "$game/minlua" "$@"
fi

echo "run-demo: no display, so the demo plays itself headless for five seconds"
status=0
"$root/scripts/run-headless.sh" "$game" --frames 300 --timeout 60 \
    --screenshot "$root/build/demo-screenshot.png" --audio "$root/build/demo-audio.wav" -- "$@" || status=$?
echo "run-demo: its last picture is build/demo-screenshot.png, its sound build/demo-audio.wav"
exit "$status"
