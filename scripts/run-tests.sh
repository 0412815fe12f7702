#!/bin/sh
# Builds the project as released, with ASan+UBSan, the mixer's tests with TSan, the libFuzzer
# targets (clang, ASan+UBSan) and the Windows executables (mingw-w64, tested under Wine), and
# runs all their tests in one ctest run. Installs whatever is missing first. Extra arguments go to ctest (e.g. -R memarray).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build-release.sh" >/dev/null

jobs=$(nproc 2>/dev/null || echo 2)
build="$root/build"
cmake -S "$root" -B "$build/asan" -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address \
      -DTEST_NAME_PREFIX=asan. -DBUILD_BENCHMARKS=OFF
cmake --build "$build/asan" -j "$jobs"

# The mixer's threads under ThreadSanitizer: only the targets of its tests, to keep the run short.
cmake -S "$root" -B "$build/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=thread \
      -DTEST_NAME_PREFIX=tsan. -DBUILD_BENCHMARKS=OFF -DMIXER_TESTS_ONLY=ON
cmake --build "$build/tsan" -j "$jobs" --target mixer_unit mixer_threads mixer_stream mixer_wav_output mixer_ogg_decode minlua

# The fuzz targets alone; their tests are fixed, seeded runs.
CC=clang CXX=clang++ cmake -S "$root" -B "$build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSANITIZE=address -DBUILD_FUZZERS=ON -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF
cmake --build "$build/fuzz" -j "$jobs" --target fuzzers

# The Windows executables (mingw-w64), whose tests run under Wine.
"$root/scripts/build-windows.sh" >/dev/null

# One ctest over all trees, so that one summary closes the run.
mkdir -p "$build/all"
printf 'subdirs("%s" "%s" "%s" "%s" "%s")\n' "$build/release" "$build/asan" "$build/tsan" "$build/fuzz" "$build/windows" > "$build/all/CTestTestfile.cmake"
# At most 8 at once: each audio test starts its own jackd, and JACK has 8 server slots per machine.
cd "$build/all"
exec ctest --output-on-failure -j "$(( jobs < 8 ? jobs : 8 ))" "$@"
