#!/bin/sh
# Builds the host and runs the example game: a copy of the executable in a folder of its own,
# beside the game's Lua files. Installs whatever is missing first.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target minlua

game="$root/build/demo-game"
rm -rf "$game"
mkdir -p "$game"
cp "$build/src/host/minlua" "$root"/examples/demo/*.lua "$game/"
exec "$game/minlua" "$@"
