#!/bin/bash
# bench/library/run.sh [--rounds N] [CASE...]: the sprite batch's figures (bench/library/sprites.lua)
# in minlua and minlua-jit, one process a case, under one private Xvfb (Mesa's llvmpipe) started by
# tests/support/with-test-env.sh. Run by hand; needs the release tree's minkit, minlua and
# minlua-jit targets built. Prints every run, then per case and flavour the median over the rounds
# (default 3) of each figure.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build/release"
rounds=3
if [ "${1:-}" = --rounds ]; then rounds=$2; shift 2; fi
cases="${*:-rotated plain elements noted unnoted mipmapped calls calls_set calls_bound}"
if [ -z "${LIBRARY_BENCH_DISPLAY:-}" ]; then
    # shellcheck disable=SC2086
    LIBRARY_BENCH_DISPLAY=1 exec "$root/tests/support/with-test-env.sh" --display -- "$0" --rounds "$rounds" $cases
fi
export LIBGL_ALWAYS_SOFTWARE=1 vblank_mode=0
work=$(mktemp -d "${TMPDIR:-/tmp}/library-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$build/lib/minkit" "$work/"
cp "$here/sprites.lua" "$work/init.lua"
for exe in minlua minlua-jit; do cp "$build/src/host/$exe" "$work/"; done
results="$work/results"
for _ in $(seq "$rounds"); do
    for case in $cases; do
        for exe in minlua minlua-jit; do
            case "$case" in
            elements | noted) [ "$exe" = minlua ] && continue ;;
            unnoted) [ "$exe" = minlua-jit ] && continue ;;
            esac
            "$work/$exe" "$case" 2>/dev/null | grep '^result' | tee -a "$results"
        done
    done
done
echo
printf '%-11s %-11s %10s %12s %10s %10s\n' case flavour fill_ms sprites/ms frame_ms wall_ms
for case in $cases; do
    for exe in minlua minlua-jit; do
        grep "^result $case $exe " "$results" | awk -v c="$case" -v e="$exe" '
            { for (i = 4; i <= 7; i++) v[i, NR] = $i; n = NR }
            function med(i,   k, a, m, t, j) { m = 0; for (k = 1; k <= n; k++) a[++m] = v[i, k]
                for (k = 1; k <= m; k++) for (j = k + 1; j <= m; j++) if (a[j] < a[k]) { t = a[k]; a[k] = a[j]; a[j] = t }
                return m % 2 ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2 }
            END { if (n) printf "%-11s %-11s %10.3f %12.0f %10.3f %10.3f\n", c, e, med(4), med(5), med(6), med(7) }'
    done
done
