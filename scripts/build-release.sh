#!/bin/sh
# Installs whatever is missing, then configures and builds the release tree (build/release).
# Arguments go to the build: e.g. --target minlua. Prints the tree's path last.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" >&2
build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >&2
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" "$@" >&2
echo "$build"
