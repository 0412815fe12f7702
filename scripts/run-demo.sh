#!/bin/sh
# Builds the host and runs the example game: a copy of the executable in a folder of its own,
# beside the game's Lua files. Installs whatever is missing first.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$("$root/scripts/build-release.sh" --target minlua)

game="$root/build/demo-game"
rm -rf "$game"
mkdir -p "$game"
cp "$build/src/host/minlua" "$root"/examples/demo/*.lua "$game/"
exec "$game/minlua" "$@"
