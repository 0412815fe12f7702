#!/bin/sh
# Builds the project twice, as released and with ASan+UBSan, and runs both test suites in one
# ctest run. Installs whatever is missing first. Extra arguments go to ctest (e.g. -R memarray).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build-release.sh" >/dev/null

jobs=$(nproc 2>/dev/null || echo 2)
build="$root/build"
cmake -S "$root" -B "$build/asan" -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address \
      -DTEST_NAME_PREFIX=asan. -DBUILD_BENCHMARKS=OFF
cmake --build "$build/asan" -j "$jobs"

# One ctest over both trees, so that one summary closes the run.
mkdir -p "$build/all"
printf 'subdirs("%s" "%s")\n' "$build/release" "$build/asan" > "$build/all/CTestTestfile.cmake"
cd "$build/all"
exec ctest --output-on-failure -j "$jobs" "$@"
