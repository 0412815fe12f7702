#!/bin/sh
# Builds the release tree and runs the benchmarks; arguments: [iterations [rounds]].
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target bindings_bench
exec "$build/bench/bindings_bench" "$@"
