#!/bin/bash
# bench/love/run.sh [--minlua PATH] [--rounds N] [--shots DIR]: the text and sprite rows drawn by minlua-jit and
# by LÖVE 11 on the same machine, side by side. Run by hand, not by CI or the tests; needs LÖVE
# (Debian's `love` package: apt-get install love) and a built minlua-jit (default:
# build/release/src/host/minlua-jit).
#
# Each row is a pair of equivalent games (ROW/minlua/init.lua and ROW/love/main.lua, plus
# common.lua, which both use for the scene and the timing): the same glyph atlas or sprite texture,
# the same number of quads, an 800x600 window without vsync. The games run under one private Xvfb
# (Mesa's llvmpipe), started by tests/support/with-test-env.sh and stopped by its PID, for N
# rounds (default 5); --shots writes each side's first frame of each row to DIR (ROW-SIDE.png), to
# check that the two draw the same picture (its figures are not comparable: minlua-jit then reads
# every frame back); in each round every row's two games run one after the other, the side that
# starts alternating from round to round. Each run prints, over 300 frames after 60 unmeasured
# ones, the median time between frames (wall) and its processor time per frame (all its threads).
# Prints every run's figures, then per row and measure the median over the rounds of each side
# and their ratio (minlua-jit / LÖVE), with its target. With LOVE_BENCH_SPRITEBATCH=1 in the
# environment LÖVE's sprite row draws through a SpriteBatch rebuilt every frame instead of one
# love.graphics.draw a sprite.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
minlua="$root/build/release/src/host/minlua-jit"
rounds=5 shots=""
while [ $# -gt 0 ]; do
    case "$1" in
        --minlua) minlua=$(realpath "$2"); shift ;;
        --rounds) rounds=$2; shift ;;
        --shots) mkdir -p "$2"; shots=$(realpath "$2"); shift ;;
        *) echo "usage: $0 [--minlua PATH] [--rounds N] [--shots DIR]" >&2; exit 2 ;;
    esac
    shift
done
command -v love >/dev/null || { echo "run.sh: LÖVE is not installed (apt-get install love)" >&2; exit 1; }
[ -x "$minlua" ] || { echo "run.sh: no executable $minlua (build the minlua-jit target)" >&2; exit 1; }

if [ -z "${LOVE_BENCH_DISPLAY:-}" ]; then
    LOVE_BENCH_DISPLAY=1 exec "$root/tests/support/with-test-env.sh" --display -- \
        "$0" --minlua "$minlua" --rounds "$rounds" ${shots:+--shots "$shots"}
fi
# Software rendering, and no waiting for a vertical blank whatever the games ask.
export LIBGL_ALWAYS_SOFTWARE=1 vblank_mode=0

work=$(mktemp -d "${TMPDIR:-/tmp}/love-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/make-atlas.py" "$work/font.png"
rows="text sprites"
for row in $rows; do
    mkdir -p "$work/$row/minlua" "$work/$row/love"
    cp "$here/$row/minlua/init.lua" "$here/gl_setup.lua" "$here/common.lua" "$minlua" "$work/$row/minlua/"
    cp "$here/$row/love/main.lua" "$here/conf.lua" "$here/common.lua" "$work/$row/love/"
    for side in minlua love; do
        cp "$work/font.png" "$root/examples/demo/assets/gem.png" "$work/$row/$side/"
    done
done

echo "LÖVE: $(love --version 2>&1 | head -1)"
if [ "$minlua" = "$root/build/release/src/host/minlua-jit" ]; then
    echo "minlua-jit: $minlua (built in the tree at $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'))"
else
    echo "minlua-jit: $minlua"
fi
if [ -n "${LOVE_BENCH_SPRITEBATCH:-}" ]; then echo "LÖVE sprites: a SpriteBatch rebuilt every frame"
else echo "LÖVE sprites: love.graphics.draw per sprite"; fi
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
results="$work/results"
: >"$results"
run() { # row side
    local dir="$work/$1/$2" out status=0
    if [ "$2" = minlua ]; then
        out=$(cd "$dir" && ${shots:+env MINLUA_SCREENSHOT="$shots/$1-minlua.png" MINLUA_SCREENSHOT_FRAMES=1} \
            timeout 300 "./$(basename "$minlua")" 2>"$dir/stderr") || status=$?
    else
        out=$(${shots:+env LOVE_BENCH_SHOT="$shots/$1-love.png"} timeout 300 love "$dir" 2>"$dir/stderr") || status=$?
    fi
    local line
    line=$(printf '%s\n' "$out" | grep '^result ' || true)
    if [ "$status" != 0 ] || [ -z "$line" ]; then
        echo "run.sh: $1 on $2 failed (status $status):" >&2
        printf '%s\n' "$out" >&2
        cat "$dir/stderr" >&2
        exit 1
    fi
    echo "  $line"
    [ -z "$shots" ] || [ "$2" = love ] || mv "$shots/$1-minlua-1.png" "$shots/$1-minlua.png"
    echo "$line" >>"$results"
    [ "$2" = love ] && [ ! -e "$work/renderer" ] && printf '%s\n' "$out" | grep '^renderer ' >"$work/renderer"
    return 0
}
for round in $(seq "$rounds"); do
    echo "round $round (load average $(cut -d' ' -f1-3 /proc/loadavg))"
    for row in $rows; do
        if [ $((round % 2)) = 1 ]; then run "$row" minlua; run "$row" love
        else run "$row" love; run "$row" minlua; fi
    done
done
sed 's/^renderer /LÖVE renderer: /' "$work/renderer"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$results" <<'PY'
import statistics, sys
figures = {}
for line in open(sys.argv[1]):
    _, row, side, wall, cpu = line.split()
    figures.setdefault(row, {}).setdefault(side, []).append((float(wall), float(cpu)))
print(f"{'row (medians, ms per frame)':34} {'measure':10} {'minlua-jit':>10} {'LÖVE':>9} {'ratio':>7}  target")
for row, label in (('text', 'text: 200 lines, 5000 glyphs'), ('sprites', 'sprites: 10000 textured')):
    for k, measure in ((0, 'wall'), (1, 'processor')):
        ours = statistics.median(f[k] for f in figures[row]['minlua-jit'])
        theirs = statistics.median(f[k] for f in figures[row]['love'])
        ratio = ours / theirs
        print(f"{label:34} {measure:10} {ours:10.3f} {theirs:9.3f} {ratio:6.2f}x  <= 0.8"
              f"{'  MISSED' if ratio > 0.8 else ''}")
PY
