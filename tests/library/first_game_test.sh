#!/bin/bash
# first_game_test.sh EXECUTABLE BUILD_DIR: the first game of docs/library.md, taken from the
# page itself, runs as the page says (scripts/play.sh) on the fixed clock with a replayed key:
# it ends cleanly, draws its score, and the player moved right.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
executable=$1 build=$2
. "$root/tests/support/checks.sh" first-game
flavour=()
[ "$(basename "$executable")" = minlua-jit ] && flavour=(--jit)

game="$work/catch"
mkdir -p "$game"
# The code block after the line "`catch/init.lua`:".
awk '/^`catch\/init.lua`:$/ { found = 1; next }
     found && /^```lua$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$root/docs/library.md" >"$game/init.lua"
check "the page has the game" grep -q "loop.run" "$game/init.lua"
/usr/bin/python3 - "$game" <<'PY'
import sys
from PIL import Image
Image.new('RGBA', (32, 32), (40, 200, 255, 255)).save(sys.argv[1] + '/player.png')
Image.new('RGBA', (16, 16), (255, 200, 0, 255)).save(sys.argv[1] + '/gem.png')
PY
printf 'minlua-input 1\n2 key 286 press -1\n40 key 286 release -1\n' >"$work/right.log"
MINLUA_FPS=60 MINLUA_FRAMES=60 MINLUA_REPLAY="$work/right.log" MINLUA_SCREENSHOT="$work/shot.png" \
    MINLUA_SCREENSHOT_FRAMES=1 "$root/scripts/play.sh" "${flavour[@]}" --build "$build" "$game" \
    >"$work/out" 2>"$work/err"
status=$?
check "the game ends cleanly" [ "$status" = 0 ]
check "and reports no error" bash -c '! grep -q traceback "$1"' - "$work/err"
check "the score is drawn, the player moved right by 38 steps of 200/60 pixels" /usr/bin/python3 - "$work" <<'PY'
import sys
from PIL import Image
def player_x(path):
    img = Image.open(path).convert('RGB')
    xs = [x for x in range(img.width) for y in range(0, img.height, 4) if img.getpixel((x, y)) == (40, 200, 255)]
    return min(xs), img
first, _ = player_x(sys.argv[1] + '/shot-1.png')
last, img = player_x(sys.argv[1] + '/shot.png')
text = sum(1 for x in range(8, 100) for y in range(8, 30) if sum(img.getpixel((x, y))) > 600)
moved = last - first
print('moved', moved, 'text pixels', text)
sys.exit(0 if text > 50 and abs(moved - 38 * 200 / 60) <= 2 else 1)
PY
finish "--- stdout" "$(cat "$work/out")" "--- stderr" "$(cat "$work/err")"
