#!/bin/sh
# Builds the Windows host with mingw-w64: build/windows/minlua/minlua.exe and
# build/windows/minlua-jit/minlua-jit.exe, each beside its flavour's lua51.dll. The libraries are
# built once from Debian's source packages (scripts/windows/build-deps.sh, cached in
# build/windows-deps). Extra arguments go to CMake's configuration (e.g. -DBUILD_TESTING=OFF).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$("$root/scripts/windows/build-deps.sh")
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$root/build/windows" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/windows/mingw-w64.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DMINLUA_WINDOWS_DEPS="$deps" -DTEST_NAME_PREFIX=win. \
      -DBUILD_BENCHMARKS=OFF "$@" >/dev/null
cmake --build "$root/build/windows" -j "$jobs"
