#!/bin/bash
# run-bench.sh [NAME...]: builds the release tree's benchmarks (every target named *_bench, or
# only those named) and runs each under a private X server and audio device
# (tests/support/with-test-env.sh), one after the other. Prints one table: every benchmark's
# rows under its name, each ratio (time against a baseline measured in the same run) beside
# its target, and "MISSED" where a ratio is above its target. A ratio that is not a finite
# number (nan, inf: a side measured no time, or nothing) is marked "INVALID", and "MISSED" too
# where the row has a target. Exits 0 whatever the figures.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" >&2
build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

if [ $# -gt 0 ]; then
    benches="$*"
else
    benches=$(cmake --build "$build" --target help | sed -n 's/^\.\.\. \([A-Za-z0-9_]*_bench\)$/\1/p' | sort)
fi
[ -n "$benches" ] || { echo "run-bench: no benchmarks" >&2; exit 1; }
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target $benches >&2
# windows_bench runs the Windows tree's executables under Wine: that tree is brought up to date
# first (made by scripts/build-windows.sh where it doesn't exist yet).
if [[ " $benches " == *" windows_bench "* ]]; then
    if [ -f "$root/build/windows/CMakeCache.txt" ]; then
        cmake --build "$root/build/windows" -j "$(nproc 2>/dev/null || echo 2)" >&2
    else
        "$root/scripts/build-windows.sh" >&2
    fi
fi

output=$(mktemp)
trap 'rm -f "$output"' EXIT
# A figure: a number, or what printf makes of a value that is none.
num='(-?[0-9.]+|-?nan|-?inf)'
row="^(.*[^ ])[[:space:]]+$num[[:space:]]+$num[[:space:]]+${num}x[[:space:]]*(.*)\$"
printf '%-44s %12s %12s %8s  %-8s %s\n' "case" "ns/op" "baseline" "ratio" "target" ""
for bench in $benches; do
    executable=$(find "$build/bench" -type f -perm -u+x -name "$bench" | head -1)
    [ -n "$executable" ] || { echo "run-bench: $bench was not built" >&2; continue; }
    echo "[$bench]"
    status=0
    "$root/tests/support/with-test-env.sh" --display --audio -- "$executable" >"$output" || status=$?
    while IFS= read -r line; do
        if [[ "$line" =~ $row ]]; then
            name=${BASH_REMATCH[1]} ns=${BASH_REMATCH[2]} base=${BASH_REMATCH[3]}
            ratio=${BASH_REMATCH[4]} target=${BASH_REMATCH[5]}
            verdict=""
            if ! [[ "$ratio" =~ ^[0-9.]+$ ]]; then
                verdict="INVALID"
                [[ "$target" =~ ^\<= ]] && verdict="MISSED INVALID"
            elif [[ "$target" =~ ^\<=[[:space:]]*([0-9.]+) ]] &&
                awk -v r="$ratio" -v t="${BASH_REMATCH[1]}" 'BEGIN { exit !(r > t) }'; then
                verdict="MISSED"
            fi
            printf '  %-42s %12s %12s %7sx  %-8s %s\n' "$name" "$ns" "$base" "$ratio" "$target" "$verdict"
        elif [[ "$line" =~ ^case[[:space:]] ]]; then
            : # each benchmark's own header; the table has one
        elif [ -n "$line" ]; then
            echo "  # $line"
        fi
    done <"$output"
    [ "$status" = 0 ] || echo "  # $bench failed with status $status"
done
