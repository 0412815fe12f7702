#!/bin/bash
# bench/love/run.sh [--build DIR] [--minlua PATH] [--rounds N] [--rows "ROW..."] [--shots DIR]:
# games drawn by minlua / minlua-jit and by LÖVE 11 on the same machine, side by side. Run by
# hand, not by CI or the tests; needs LÖVE (Debian's `love` package: apt-get install love) and a
# build tree DIR (default build/release) with minlua, minlua-jit and the library staged in
# DIR/lib/minkit (targets minlua minlua-jit minkit); --minlua names another minlua-jit.
#
# Rows (default: all), each a few games of one scene (common.lua holds what they share: the
# scene and the frame timing), one side per game:
#   text         200 lines from a glyph atlas of our own: a plain minlua-jit loop writing the quads
#                (text/minlua) against love.graphics.print with an image font (text/love)
#   sprites      10000 moving sprites of one texture: a plain minlua-jit loop (sprites/minlua)
#                against love.graphics.draw per sprite (sprites/love)
#   lib-sprites  10000 sprites of one atlas, each with its region, rotation, scale and colour: a
#                minkit.sprites batch refilled every frame (sprites/minkit) in minlua-jit and in
#                minlua, against a LÖVE SpriteBatch refilled every frame (sprites/love-batch)
#   lib-text     200 lines of DejaVu Sans at 12 pixels: a minkit.text batch refilled every frame
#                (text/minkit) and font:draw per line (text/minkit-draw), each in minlua-jit and
#                minlua, against love.graphics.print per line (text/love-dejavu); the target is
#                on the batch side only (font:draw keeps the quads of strings it draws again)
#   first        the first game of docs/library.md (first/minkit, in both hosts, and first/love):
#                time from the spawn to the end of the first frame, and peak resident memory
#                (first/measure.py), over FIRST_FRAMES (120) frames
# The games run under one private Xvfb (Mesa's llvmpipe), started by
# tests/support/with-test-env.sh and stopped by its PID, for N rounds (default 5); in each round
# every row's games run one after the other, the first of them moving on by one from round to
# round (with two sides: alternating). Each drawing run prints, over 300 frames after 60
# unmeasured ones, the median time between frames (wall) and its processor time per frame (all
# its threads). --shots writes each side's first frame to DIR (ROW-SIDE.png) and counts its lit
# pixels, to check that the sides draw the same picture (the figures of such a run are not
# comparable: minlua then reads every frame back). At the end: per row, side and measure the
# median over the rounds, and for each side its ratio to LÖVE's (ratio of the medians, and the
# median of the rounds' ratios), with its target.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build="$root/build/release"
minlua_jit="" rounds=5 shots="" rows="text sprites lib-sprites lib-text first"
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$(realpath "$2"); shift ;;
        --minlua) minlua_jit=$(realpath "$2"); shift ;;
        --rounds) rounds=$2; shift ;;
        --rows) rows=$2; shift ;;
        --shots) mkdir -p "$2"; shots=$(realpath "$2"); shift ;;
        *) echo "usage: $0 [--build DIR] [--minlua PATH] [--rounds N] [--rows \"ROW...\"] [--shots DIR]" >&2
           exit 2 ;;
    esac
    shift
done
[ -n "$minlua_jit" ] || minlua_jit="$build/src/host/minlua-jit"
minlua_puc="$build/src/host/minlua" minkit="$build/lib/minkit"
command -v love >/dev/null || { echo "run.sh: LÖVE is not installed (apt-get install love)" >&2; exit 1; }
[ -x "$minlua_jit" ] || { echo "run.sh: no executable $minlua_jit (build the minlua-jit target)" >&2; exit 1; }
case " $rows " in *" lib-"*|*" first "*)
    [ -x "$minlua_puc" ] || { echo "run.sh: no executable $minlua_puc (build the minlua target)" >&2; exit 1; }
    [ -f "$minkit/sprites.lua" ] || { echo "run.sh: no library in $minkit (build the minkit target)" >&2; exit 1; } ;;
esac

if [ -z "${LOVE_BENCH_DISPLAY:-}" ]; then
    LOVE_BENCH_DISPLAY=1 exec "$root/tests/support/with-test-env.sh" --display -- \
        "$0" --build "$build" --minlua "$minlua_jit" --rounds "$rounds" --rows "$rows" ${shots:+--shots "$shots"}
fi
# Software rendering, and no waiting for a vertical blank whatever the games ask.
export LIBGL_ALWAYS_SOFTWARE=1 vblank_mode=0

work=$(mktemp -d "${TMPDIR:-/tmp}/love-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$here/make-atlas.py" "$work/font.png"
python3 "$here/make-sprite-atlas.py" "$work/atlas.png"

# The sides of a row: LABEL:HOST:DIR, HOST jit, puc or love, DIR under bench/love.
sides_of() {
    case "$1" in
        text) echo "minlua-jit:jit:text/minlua love:love:text/love" ;;
        sprites) echo "minlua-jit:jit:sprites/minlua love:love:sprites/love" ;;
        lib-sprites) echo "minkit-jit:jit:sprites/minkit minkit-puc:puc:sprites/minkit love:love:sprites/love-batch" ;;
        lib-text) echo "batch-jit:jit:text/minkit batch-puc:puc:text/minkit draw-jit:jit:text/minkit-draw" \
                       "draw-puc:puc:text/minkit-draw love:love:text/love-dejavu" ;;
        first) echo "minkit-jit:jit:first/minkit minkit-puc:puc:first/minkit love:love:first/love" ;;
        *) echo "run.sh: no row $1" >&2; exit 2 ;;
    esac
}
# Each side's game folder, as a shipped game has it: the executable, the game's files, the
# library in ./minkit.
for row in $rows; do
    for side in $(sides_of "$row"); do
        IFS=: read -r label host dir <<<"$side"
        game="$work/$row/$label"
        mkdir -p "$game"
        if [ "$row" = first ]; then
            cp "$root/examples/demo/assets/player.png" "$root/examples/demo/assets/gem.png" "$game/"
            [ "$host" != love ] || cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$game/"
            if [ "$host" = love ]; then
                cp "$here/$dir/main.lua" "$game/game.lua"; cp "$here/$dir/conf.lua" "$game/"
                cp "$here/first/love-wrapper.lua" "$game/main.lua"
            else
                cp "$here/$dir/init.lua" "$game/game.lua"; cp "$here/first/minkit-wrapper.lua" "$game/init.lua"
            fi
        else
            cp "$here/common.lua" "$work/font.png" "$work/atlas.png" "$root/examples/demo/assets/gem.png" "$game/"
            if [ "$host" = love ]; then
                cp "$here/$dir/main.lua" "$here/conf.lua" /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$game/"
            else cp "$here/$dir/init.lua" "$here/gl_setup.lua" "$game/"; fi
        fi
        case "$host" in
            jit) cp "$minlua_jit" "$game/minlua-jit" ;;
            puc) cp "$minlua_puc" "$game/minlua" ;;
        esac
        [ "$host" = love ] || [ ! -d "$minkit" ] || cp -r "$minkit" "$game/minkit"
    done
done

echo "LÖVE: $(love --version 2>&1 | head -1)"
echo "minlua-jit: $minlua_jit; minlua: $minlua_puc; library: $minkit"
echo "source tree at $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?')$(git -C "$root" diff --quiet HEAD 2>/dev/null || echo ' (with changes)')"
echo "rows: $rows; $rounds rounds; $(nproc) processors"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
results="$work/results"
: >"$results"
run() { # row label host
    local game="$work/$1/$2" out status=0 exe
    case "$3" in jit) exe=./minlua-jit ;; puc) exe=./minlua ;; esac
    if [ "$1" = first ]; then
        if [ "$3" = love ]; then out=$(python3 "$here/first/measure.py" love "$game" 2>"$game/stderr") || status=$?
        else out=$(cd "$game" && python3 "$here/first/measure.py" "$exe" 2>"$game/stderr") || status=$?; fi
    elif [ "$3" = love ]; then
        out=$(${shots:+env LOVE_BENCH_SHOT="$shots/$1-$2.png"} timeout 300 love "$game" 2>"$game/stderr") || status=$?
    else
        out=$(cd "$game" && ${shots:+env MINLUA_SCREENSHOT="$shots/$1-$2.png" MINLUA_SCREENSHOT_FRAMES=1} \
            timeout 300 "$exe" 2>"$game/stderr") || status=$?
    fi
    local line
    line=$(printf '%s\n' "$out" | grep '^result ' || true)
    if [ "$status" != 0 ] || [ -z "$line" ]; then
        echo "run.sh: $1 on $2 failed (status $status):" >&2
        printf '%s\n' "$out" >&2
        cat "$game/stderr" >&2
        exit 1
    fi
    # The games print `result [ROW SIDE] A B`: keep the last two figures.
    set -- "$1" "$2" "$3" $line
    local a=${*: -2:1} b=${*: -1}
    echo "  $1 $2 $a $b"
    echo "$round $1 $2 $a $b" >>"$results"
    [ -z "$shots" ] || [ "$3" = love ] || [ ! -e "$shots/$1-$2-1.png" ] || mv "$shots/$1-$2-1.png" "$shots/$1-$2.png"
    # Only the drawing rows' LÖVE games report their renderer (the first game does not).
    if [ "$3" = love ] && [ ! -s "$work/renderer" ]; then
        printf '%s\n' "$out" | grep '^renderer ' >"$work/renderer" || true
    fi
    return 0
}
for round in $(seq "$rounds"); do
    echo "round $round (load average $(cut -d' ' -f1-3 /proc/loadavg))"
    for row in $rows; do
        sides=($(sides_of "$row"))
        n=${#sides[@]}
        for k in $(seq 0 $((n - 1))); do
            IFS=: read -r label host dir <<<"${sides[$(((round - 1 + k) % n))]}"
            run "$row" "$label" "$host"
        done
    done
done
[ ! -s "$work/renderer" ] || sed 's/^renderer /LÖVE renderer: /' "$work/renderer"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "$shots" ]; then
    echo "first frames in $shots: lit pixels (any channel above 0), mean brightness of the frame"
    for f in "$shots"/*.png; do
        printf '  %-28s %8s  %s\n' "$(basename "$f")" \
            "$(convert "$f" -alpha off -colorspace gray -threshold 0 -format '%[fx:round(mean*w*h)]' info:)" \
            "$(convert "$f" -alpha off -colorspace gray -format '%[fx:mean]' info:)"
    done
fi

python3 - "$results" <<'PY'
import statistics, sys
figures = {}
for line in open(sys.argv[1]):
    rnd, row, side, a, b = line.split()
    figures.setdefault(row, {}).setdefault(side, {})[int(rnd)] = (float(a), float(b))
labels = {
    'text': 'text: 200 lines, own atlas',
    'sprites': 'sprites: 10000, one texture',
    'lib-sprites': 'library sprites: 10000 of an atlas',
    'lib-text': 'library text: 200 lines, DejaVu 12',
    'first': 'first game',
}
measures = {'first': (('start ms', 'to first frame'), ('peak KB', 'peak memory'))}
targets = {('text', 'minlua-jit'): 0.8, ('sprites', 'minlua-jit'): 0.8,
           ('lib-sprites', 'minkit-jit'): 1.0, ('lib-text', 'batch-jit'): 1.0}
print(f"{'row (medians over the rounds)':36} {'side':11} {'measure':15} {'side':>10} {'LÖVE':>10} "
      f"{'ratio':>7} {'per round':>9}  target")
for row, sides in figures.items():
    theirs_all = sides['love']
    for k, (unit, measure) in enumerate(measures.get(row, (('ms', 'wall'), ('ms', 'processor')))):
        theirs = statistics.median(f[k] for f in theirs_all.values())
        for side, ours_all in sides.items():
            if side == 'love':
                continue
            ours = statistics.median(f[k] for f in ours_all.values())
            per_round = statistics.median(ours_all[r][k] / theirs_all[r][k] for r in ours_all if r in theirs_all)
            target = targets.get((row, side)) if row != 'first' else None
            mark = f"<= {target}" + ('  MISSED' if ours / theirs > target else '') if target else ''
            print(f"{labels.get(row, row):36} {side:11} {measure + ' ' + unit if row == 'first' else measure:15} "
                  f"{ours:10.2f} {theirs:10.2f} {ours / theirs:6.2f}x {per_round:8.2f}x  {mark}")
PY
