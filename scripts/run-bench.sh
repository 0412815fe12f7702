#!/bin/sh
# Builds the release tree and runs the benchmarks; arguments: [iterations [rounds]].
set -eu
build=$("$(dirname "$0")/build-release.sh" --target bindings_bench)
exec "$build/bench/bindings_bench" "$@"
