#!/bin/bash
# ship_test.sh EXECUTABLE CASE [FLAVOUR]: scripts/ship.sh and scripts/check-assets.sh; FLAVOUR
# (default minlua) names the executable's flavour.
#   isolated  the shipped demo, moved elsewhere, plays headless in a private mount namespace
#             where the system's copies of every bundled library (and Lua module) are hidden:
#             exit status 0, the scene on the screenshot, sound in the audio; a game using
#             bundled Lua C modules runs there too. Needs root (or user namespaces); skipped
#             (77) without.
#   folder    a shipped folder moved elsewhere runs from another directory; refusals (no
#             init.lua, a non-empty OUT, a missing executable, unknown flavour or module);
#             odd names, links, nothing written outside OUT, refused assets stop shipping
#   assets    verdicts of the asset check on fixtures made here, each fix, the fixed files
#             load, originals kept or not, files that can't be converted are left alone,
#             special files refused unopened, the caller's MINLUA_ variables not obeyed
#   names     folder names with trailing line breaks, a leading '-', glob characters
#   dev-files copies of the host and kept originals are left out of a shipped game
#   library   the parts of the authors' library (minkit) a game requires are shipped with it
#   requirements  docs/shipping.md's table of what a player's system needs matches what
#             ship.sh finds in the executable
#   windows   the same game shipped with --target windows from build/windows (skipped, 77,
#             where that tree or Wine is missing): the folder's files, imports and asset
#             verdicts, refusals; unpacked from its zip it runs under Wine in a fresh prefix:
#             both executables, the message box of an uncaught error, the window's title
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
executable=$1 case=$2 flavour=${3:-minlua}
. "$root/tests/support/checks.sh" ship-test
ship="$root/scripts/ship.sh"
check_assets="$root/scripts/check-assets.sh"
export SOX_OPTS=-V1 # the fixtures are made with sox: no warnings about dithering

run() { # command...: sets status, out (stdout and stderr)
    out=$("$@" 2>&1)
    status=$?
}

# A small game that needs no window: prints what its Lua C modules compute.
module_game() { # folder
    mkdir -p "$1"
    cat >"$1/init.lua" <<'LUA'
local lpeg = require 'lpeg'
local yaml = require 'yaml'
local system = require 'system.core'
return function()
    local digits = lpeg.C(lpeg.R('09') ^ 1)
    print('modules', digits:match('2024ad'), yaml.parser('a: 7')().type, type(system.gettime()))
end
LUA
}

case "$case" in
isolated)
    if [ "$(id -u)" = 0 ]; then namespace=(unshare -m); else namespace=(unshare -rm); fi
    if ! "${namespace[@]}" true 2>/dev/null; then
        echo "skipped: no private mount namespace here (${namespace[*]} failed)"
        exit 77
    fi
    "$ship" "$root/examples/demo" "$work/demo" --exe "$executable" --flavour "$flavour" >"$work/ship.log" 2>&1 ||
        { cat "$work/ship.log"; exit 1; }
    module_game "$work/modules-src"
    "$ship" "$work/modules-src" "$work/modules" --exe "$executable" --flavour "$flavour" \
        --lua-module lpeg --lua-module yaml --lua-module system.core >>"$work/ship.log" 2>&1 ||
        { cat "$work/ship.log"; exit 1; }
    check "a library of a Lua module is bundled too" [ -f "$work/modules/lib/libyaml-0.so.2" ]
    # Played from another place than the one it was shipped to.
    mv "$work/demo" "$work/moved demo"

    # The system's copies: every file the dynamic linker knows by a bundled library's name,
    # and the Debian files of the modules.
    hide=()
    for lib in "$work/moved demo/lib/"*.so* "$work/modules/lib/"*.so*; do
        name=$(basename "$lib")
        while read -r path; do hide+=("$(readlink -f "$path")"); done < <(
            ldconfig -p | awk -v n="$name" '$1 == n { print $NF }'
            ls /usr/lib/x86_64-linux-gnu/"$name" /lib/x86_64-linux-gnu/"$name" 2>/dev/null)
    done
    for module in lpeg yaml system/core; do
        hide+=("$(readlink -f "/usr/lib/x86_64-linux-gnu/lua/5.1/$module.so")")
    done
    mapfile -t hide < <(printf '%s\n' "${hide[@]}" | sort -u)
    check "system copies to hide were found" [ "${#hide[@]}" -ge 6 ]

    mkdir "$work/control"
    cp "$executable" "$work/control/minlua"
    module_game "$work/control"
    cat >"$work/inside.sh" <<'SH'
set -u
work=$1 root=$2
shift 2
for file in "$@"; do mount --bind /dev/null "$file" || exit 90; done
for file in "$@"; do [ "$(head -c 4 "$file" | wc -c)" = 0 ] || exit 91; done
# The executable as built, with no libraries of its own, can't start here.
"$work/control/minlua" >"$work/control.out" 2>&1
echo "control status $?" >>"$work/control.out"
(cd / && "$work/modules/$flavour") >"$work/modules.out" 2>&1
echo "modules status $?" >>"$work/modules.out"
"$root/scripts/run-headless.sh" "$work/moved demo" --exe "$work/moved demo/$flavour" --frames 300 --timeout 120 \
    --screenshot "$work/shot.png" --audio "$work/audio.wav" >"$work/demo.out" 2>&1
SH
    "${namespace[@]}" env flavour="$flavour" bash "$work/inside.sh" "$work" "$root" "${hide[@]}"
    status=$?
    check "the demo plays with the system's copies hidden: exit status 0" [ "$status" = 0 ]
    check "... to the end" grep -q '^demo: 300 frames' "$work/demo.out"
    check "... the screenshot shows the scene and the ship" \
        /usr/bin/python3 "$root/tests/demo/check-screenshot.py" "$work/shot.png" 255 190 0
    check "... the audio is not silent" /usr/bin/python3 "$root/tests/demo/check-audio.py" "$work/audio.wav" 1.0
    check "the bundled Lua modules work there" grep -qx $'modules\t2024\tSTREAM_START\tnumber' "$work/modules.out"
    check "the executable without its libraries can't start there (the hiding works)" \
        grep -q 'error while loading shared libraries' "$work/control.out"
    check "nothing is hidden outside the namespace" [ -s "${hide[0]}" ]
    finish "--- hidden: ${hide[*]}" "--- ship" "$(cat "$work/ship.log")" "--- demo" "$(cat "$work/demo.out" 2>&1)" \
        "--- modules" "$(cat "$work/modules.out" 2>&1)" "--- control" "$(cat "$work/control.out" 2>&1)"
    ;;

folder)
    # Odd characters in both paths; a link to a file outside the game; a hidden folder.
    game="$work/my game's \$folder (v1)"
    mkdir -p "$game/data" "$game/.git"
    cat >"$game/init.lua" <<'LUA'
local helper = require 'helper'
local memarray = require 'memarray'
return function(...)
    local level = assert(io.open('data/level.txt')):read('*l')
    local outside = assert(io.open('data/linked.txt')):read('*l')
    local a = memarray('int', 2)
    a[0] = select('#', ...)
    print(helper.greet(level), outside, a[0])
end
LUA
    echo 'return { greet = function(s) return "level " .. s end }' >"$game/helper.lua"
    echo "seven" >"$game/data/level.txt"
    odd="data/-odd 'name' \$x"$'\n'"é.txt"
    echo "odd" >"$game/$odd"
    echo "from outside" >"$work/outside.txt"
    ln -s "$work/outside.txt" "$game/data/linked.txt"
    before=$(cd "$game" && find . -printf '%p %s %T@ %l\n' | sort; md5sum "$work/outside.txt")
    mkdir "$work/tmp"
    out_dir="$work/out dir
with a line break"

    status=0
    TMPDIR="$work/tmp" "$ship" "$game" "$out_dir" --exe "$executable" >"$work/ship.log" 2>&1 || status=$?
    check "ship succeeds" [ "$status" = 0 ]
    check "it reports the bundled libraries" grep -q 'libglfw.so.3' "$work/ship.log"
    check "... and what the player's system provides" grep -q 'libc.so.6 *needs GLIBC_2' "$work/ship.log"
    check "... and the asset verdicts" grep -q 'Assets: 0 files' "$work/ship.log"
    check "the list travels with the game" grep -q 'libglfw.so.3' "$out_dir/libraries.txt"
    check "the executable finds lib/ beside itself" [ "$(patchelf --print-rpath "$out_dir/minlua")" = '$ORIGIN/lib' ]
    check "hidden folders stay behind" [ ! -e "$out_dir/.git" ]
    check "a file with an odd name is shipped" grep -qx odd "$out_dir/$odd"
    check "a link to a file outside is copied as a file" \
        sh -c '[ -f "$1" ] && [ ! -L "$1" ] && grep -qx "from outside" "$1"' - "$out_dir/data/linked.txt"
    check "nothing left in TMPDIR" [ -z "$(ls -A "$work/tmp")" ]
    check "the game folder is unchanged" \
        [ "$before" = "$(cd "$game" && find . -printf '%p %s %T@ %l\n' | sort; md5sum "$work/outside.txt")" ]
    check "nothing but OUT was added beside it" \
        [ "$(cd "$work" && ls -A | sort | tr '\n' '|')" = "$(printf '%s\n' "$(basename "$game")" "$(basename "$out_dir")" outside.txt ship.log tmp | sort | tr '\n' '|')" ]

    # Another machine: the folder moved somewhere else, the game started from elsewhere.
    mv "$out_dir" "$work/elsewhere"
    run sh -c 'cd / && "$1" a b' - "$work/elsewhere/minlua"
    check "the moved game runs from another directory" grep -qx $'level seven\tfrom outside\t2' <<<"$out"

    refused() { # description, message expected, ship arguments...
        local description=$1 expected=$2
        shift 2
        run "$ship" "$@"
        check "$description is refused" [ "$status" != 0 ]
        check "... with a message that says so" grep -q -- "$expected" <<<"$out"
    }
    mkdir "$work/not-a-game"
    refused "a folder without init.lua" "has no init.lua" "$work/not-a-game" "$work/out2" --exe "$executable"
    check "... and nothing is assembled" [ ! -e "$work/out2" ]
    refused "a non-empty output folder" "is not empty" "$game" "$work/elsewhere" --exe "$executable"
    check "... and it is left as it was" [ -f "$work/elsewhere/minlua" ]
    refused "a missing executable" "no executable" "$game" "$work/out2" --exe "$work/no/minlua"
    refused "an unknown flavour" "unknown flavour 'lua54'" "$game" "$work/out2" --flavour lua54 --exe "$executable"
    refused "a module name that is a path" "is not a Lua module name" "$game" "$work/out2" --lua-module ../../x --exe "$executable"
    refused "a module Debian doesn't have" "no Lua C module 'nosuchmodule'" "$game" "$work/out2" --lua-module nosuchmodule --exe "$executable"
    refused "an output folder inside the game" "can't be inside the game folder" "$game" "$game/dist" --exe "$executable"
    ln -s "$work" "$game/data/everything"
    refused "a link to a folder" "'data/everything' is a link to a folder" "$game" "$work/out2" --exe "$executable"
    rm "$game/data/everything"
    ln -s "$work/nothing-here" "$game/data/dangling"
    refused "a link to nothing" "'data/dangling' is a link to nothing" "$game" "$work/out2" --exe "$executable"
    rm "$game/data/dangling"
    mkfifo "$game/data/pipe.wav" "$work/fifo"
    ln -s "$work/fifo" "$game/data/linked.ogg"
    refused "a FIFO" "'data/pipe.wav' is not a file or a folder" "$game" "$work/out2" --exe "$executable"
    check "... each on a line of its own" grep -qx "ship: 'data/pipe.wav' is not a file or a folder" <<<"$out"
    check "... and a link to one" grep -qx "ship: 'data/linked.ogg' is a link to a special file" <<<"$out"
    rm "$game/data/pipe.wav" "$game/data/linked.ogg" "$work/fifo"
    check "... nothing is assembled for any of them" [ ! -e "$work/out2" ]

    # A sound the host refuses stops the shipping, and nothing is left; --keep-going ships.
    sox -n -r 22050 -c 1 -b 16 "$game/data/low.wav" synth 0.1 sine 440
    refused "a game with a refused sound" "refusing to ship" "$game" "$work/out2" --exe "$executable"
    check "... naming the sound and the host's message" grep -q 'REFUSED *data/low.wav: unsupported sample rate' <<<"$out"
    check "... and nothing is left of OUT" [ ! -e "$work/out2" ]
    mkdir "$work/out3"
    run "$ship" "$game" "$work/out3" --exe "$executable" --keep-going --tar
    check "--keep-going ships it anyway" [ "$status" = 0 ]
    check "--tar writes the archive beside the folder" \
        sh -c 'tar -tzf "$1" | grep -qx "out3/minlua"' - "$work/out3.tar.gz"
    finish "--- ship" "$(cat "$work/ship.log")" "--- last" "$out"
    ;;

names)
    # Folder names that shell command substitution would change (a trailing line break, with a
    # folder of the name without it beside), a leading '-', glob characters: each names its
    # folder exactly, in both commands.
    executable=$(realpath "$executable")
    cd "$work" || exit 1
    mkdir game out
    echo 'return function() print("the wrong folder") end' >game/init.lua
    sox -n -r 22050 -c 1 -b 16 low.wav synth 0.1 sine 440
    while IFS='|' read -r game dest; do
        game=${game//\\n/$'\n'} dest=${dest//\\n/$'\n'}
        label=$(printf '%q -> %q' "$game" "$dest")
        mkdir -- "$game"
        echo 'return function() print("the right folder") end' >"./$game/init.lua"
        cp low.wav "./$game/low.wav"
        run "$check_assets" --exe "$executable" -- "$game"
        check "$label: check-assets checks its folder" grep -qx '  REFUSED      low.wav: unsupported sample rate' <<<"$out"
        check "$label: ... status 1" [ "$status" = 1 ]
        run "$ship" --exe "$executable" --keep-going --tar -- "$game" "$dest"
        check "$label: ship succeeds" [ "$status" = 0 ]
        run "./$dest/minlua"
        check "$label: it ships its folder to its folder" grep -qx 'the right folder' <<<"$out"
        check "$label: the archive has the folder's name" [ -f "./$dest.tar.gz" ]
        check "$label: nothing went to the folders beside" \
            sh -c '[ -z "$(ls -A out)" ] && [ ! -e out.tar.gz ] && [ "$(ls game)" = init.lua ]'
    done <<'TABLE'
game\n|out\n
game\n\n|out \n\n
-game|-out
game [*?]|out [*?] *
TABLE
    finish
    ;;

requirements)
    # docs/shipping.md's table of what the player's system needs, in this flavour's column, is
    # what ship.sh reads from the executable as built (and its bundled libraries).
    mkdir "$work/game"
    echo 'return function() end' >"$work/game/init.lua"
    run "$ship" "$work/game" "$work/out" --flavour "$flavour" --exe "$executable"
    check "ship succeeds" [ "$status" = 0 ]
    found=$(sed -n "/^The player's system provides/,/^  and an OpenGL driver/p" "$work/out/libraries.txt" |
        awk '$1 ~ /^lib/ { v = $0; sub(/^ *[^ ]+ */, "", v); sub(/^needs /, "", v); sub(/ or later$/, "", v)
                           print $1 " | " (v == "" ? "any version" : v) }' | sort)
    documented=$(awk -F' *[|] *' -v flavour="\`$flavour\` needs" '
        /^[|] Library [|]/ { for (i = 2; i < NF; i++) if ($i == flavour) column = i; next }
        column && /^[|] `/ { name = $2; gsub(/`/, "", name); print name " | " $column; next }
        column && !/^[|]/ { exit }' "$root/docs/shipping.md" | sort)
    check "the executable asks for libraries" [ -n "$found" ]
    check "docs/shipping.md states what the $flavour executable needs" [ "$documented" = "$found" ]
    finish "--- the executable as built needs (library | versions)" "$found" \
        "--- docs/shipping.md says" "$documented" "--- ship" "$out"
    ;;

dev-files)
    # The author's own copies of the host (by name and renamed) and the originals kept by
    # check-assets.sh --fix are left out and reported; other programs and modules are shipped.
    game="$work/game"
    mkdir -p "$game/tools" "$game/bin" "$game/sounds"
    echo 'return function() print("shipped") end' >"$game/init.lua"
    cp "$executable" "$game/minlua"
    cp "$executable" "$game/tools/old build"
    cp /bin/true "$game/bin/helper"
    cp /usr/lib/x86_64-linux-gnu/lua/5.1/lpeg.so "$game/lpeg.so"
    sox -n -r 44100 -c 2 -b 16 "$game/sounds/a.wav" synth 0.1 sine 440
    cp "$game/sounds/a.wav" "$game/sounds/a.WAV.orig"
    echo "the game's own" >"$game/notes.orig"
    run "$ship" "$game" "$work/out" --flavour minlua-jit --exe "$executable"
    check "ship succeeds" [ "$status" = 0 ]
    check "the development executable is left out" [ ! -e "$work/out/minlua" ]
    check "... and a renamed copy of it" [ ! -e "$work/out/tools/old build" ]
    check "... and the kept original of a fixed sound" [ ! -e "$work/out/sounds/a.WAV.orig" ]
    check "the report says so" grep -qx \
        "    minlua  *a copy of the host's executable (OUT/minlua-jit is the one made for shipping)" <<<"$out"
    check "... for each" grep -qx "    tools/old build  *a copy of the host's executable .*" <<<"$out"
    check "... of them" grep -qx "    sounds/a.WAV.orig  *an original that check-assets.sh --fix kept" <<<"$out"
    for kept in minlua-jit init.lua bin/helper lpeg.so sounds/a.wav notes.orig; do
        check "$kept is shipped" [ -f "$work/out/$kept" ]
    done
    check "the shipped folder holds one executable's worth of host" \
        [ "$(du -sb "$work/out" | cut -f1)" -lt $(( $(stat -c %s "$executable") + 2000000 )) ]
    finish "--- last" "$out"
    ;;

library)
    # The parts of minkit a game requires (however the require is spelled), the parts those
    # require and the files they ship with are copied, and nothing else of the library.
    game="$work/game"
    mkdir -p "$game/ui"
    cat >"$game/init.lua" <<'LUA'
local text = require('minkit.text')
return function()
    local ok = pcall(text.font, 13)
    print('sizes', table.concat(text.sizes, ' '), 'refused', not ok)
end
LUA
    echo 'local random = require [[minkit.random]] return random' >"$game/ui/menu.lua"
    run "$ship" "$game" "$work/out" --exe "$executable" --flavour "$flavour"
    check "ship succeeds" [ "$status" = 0 ]
    check "the report names the parts" grep -qx "ship: the library's parts the game requires: random text" <<<"$out"
    check "text and its fonts are shipped" [ -f "$work/out/minkit/text.lua" ] && [ -f "$work/out/minkit/fonts/LICENCE-DejaVu.txt" ]
    check "a part required from a subfolder is shipped" [ -f "$work/out/minkit/random.lua" ]
    check "parts not required are not" [ "$(ls "$work/out/minkit")" = "$(printf 'fonts\nrandom.lua\ntext.lua')" ]
    run "$work/out/$flavour"
    check "the shipped game finds the library" grep -qx "sizes	12 14 16 20 24 32 48	refused	true" <<<"$out"
    # A part the library doesn't have is refused; a game's own minkit folder is kept as it is.
    echo "require 'minkit.nothing'" >"$game/ui/menu.lua"
    run "$ship" "$game" "$work/refused" --exe "$executable" --flavour "$flavour"
    check "refused: an unknown part" bash -c '[ "$1" != 0 ] && grep -qF "requires '"'minkit.nothing'"'" <<<"$2" && [ ! -e "$3" ]' - \
        "$status" "$out" "$work/refused"
    mkdir "$game/minkit" && echo 'return {}' >"$game/minkit/nothing.lua"
    run "$ship" "$game" "$work/own" --exe "$executable" --flavour "$flavour"
    check "a game's own minkit folder is shipped as it is" bash -c '[ "$1" = 0 ] && [ "$(ls "$2/minkit")" = nothing.lua ]' - \
        "$status" "$work/own"
    finish "--- last" "$out"
    ;;

assets)
    game="$work/game with spaces"
    mkdir -p "$game/sounds" "$game/images"
    echo 'return function() end' >"$game/init.lua"
    sox -n -r 22050 -c 1 -b 16 "$game/sounds/low rate.wav" synth 0.2 sine 440
    sox -n -r 44100 -c 1 -b 16 "$game/sounds/plain.wav" synth 0.2 sine 440
    sox -n -r 44100 -c 1 "$game/sounds/mono.ogg" synth 0.3 sine 440
    sox -n -r 48000 -c 2 -t vorbis "$game/sounds/fast.oga" synth 0.3 sine 440
    sox -n -r 44100 -c 2 "$game/sounds/stereo.ogg" synth 0.3 sine 440
    /usr/bin/python3 - "$game/sounds/list.wav" <<'PY'
import struct, sys
fmt = struct.pack('<HHIIHH', 1, 2, 44100, 44100 * 4, 4, 16)
info = b'INFOISFT' + struct.pack('<I', 4) + b'abc\0'
data = struct.pack('<200h', *([1000, -1000] * 100))
body = (b'WAVE' + b'fmt ' + struct.pack('<I', 16) + fmt + b'LIST' + struct.pack('<I', len(info)) + info
        + b'data' + struct.pack('<I', len(data)) + data)
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
PY
    /usr/bin/convert -size 4x3 xc:red "$game/images/red.png"
    head -c 60 "$game/images/red.png" >"$game/images/damaged.png"
    echo "not a sound" >"$game/sounds/garbage.wav"
    sox -n -r 16000 -c 2 -b 16 "$game/sounds/kept.wav" synth 0.1 sine 440
    echo "someone's own file" >"$game/sounds/kept.wav.orig"
    # A link to a refused sound outside the game: fixing replaces the link, never the file.
    sox -n -r 8000 -c 1 -b 16 "$work/outside.wav" synth 0.1 sine 440
    ln -s "$work/outside.wav" "$game/sounds/linked.wav"
    outside=$(md5sum <"$work/outside.wav")
    mkdir "$work/tmp"
    export TMPDIR="$work/tmp"
    sums() { (cd "$game" && md5sum "$@"); }
    original=$(sums "sounds/low rate.wav" sounds/list.wav sounds/mono.ogg sounds/fast.oga)
    unfixable=$(sums sounds/garbage.wav sounds/kept.wav sounds/kept.wav.orig images/damaged.png)

    verdict() { # description, line expected in the report
        check "$1" grep -qx -- "$2" <<<"$out"
    }
    run "$check_assets" "$game" --exe "$executable"
    check "refused files: exit status 1" [ "$status" = 1 ]
    verdict "a 22050 Hz WAV is refused with the host's message" '  REFUSED      sounds/low rate.wav: unsupported sample rate'
    verdict "a WAV with LIST before data is refused" '  REFUSED      sounds/list.wav: didn'"'"'t get expected "data" chunk'
    verdict "a mono Ogg is refused" '  REFUSED      sounds/mono.ogg: only 2-channel ogg files are supported'
    verdict "a 48000 Hz Ogg loads at the wrong speed" '  WRONG SPEED  sounds/fast.oga: 48000 Hz, plays at 0.919 times its speed'
    verdict "a damaged PNG is refused" '  REFUSED      images/damaged.png: corrupt image'
    verdict "a plain WAV is OK" '  OK           sounds/plain.wav'
    verdict "a stereo 44100 Hz Ogg is OK" '  OK           sounds/stereo.ogg'
    verdict "a PNG is OK" '  OK           images/red.png'
    verdict "a link to a refused sound is checked through the link" '  REFUSED      sounds/linked.wav: unsupported sample rate'
    verdict "the summary" 'check-assets: 11 files: 3 OK, 7 refused, 1 at the wrong speed'
    check "checking changes nothing" [ "$(sums "sounds/low rate.wav" sounds/list.wav sounds/mono.ogg sounds/fast.oga)" = "$original" ]

    run "$check_assets" "$game" --fix --exe "$executable"
    fixes=$out
    check "after fixing, what is left refused gives exit status 1" [ "$status" = 1 ]
    for name in "sounds/low rate.wav" sounds/list.wav sounds/mono.ogg sounds/fast.oga; do
        check "$name is fixed" grep -q "^  FIXED        $name: fixed (was: .*); the original is kept as '$name.orig'" <<<"$out"
    done
    check "the originals are kept unchanged" [ "$(cd "$game" && for f in "sounds/low rate.wav" sounds/list.wav \
        sounds/mono.ogg sounds/fast.oga; do printf '%s  %s\n' "$(md5sum <"$f.orig" | cut -d' ' -f1)" "$f"; done)" = "$original" ]
    check "an unreadable WAV is not fixed" grep -q '^  REFUSED      sounds/garbage.wav: .*; not fixed: sox can.t convert it' <<<"$out"
    check "a WAV whose .orig name is taken is not fixed" \
        grep -q "^  REFUSED      sounds/kept.wav: unsupported sample rate; not fixed: 'sounds/kept.wav.orig' exists already" <<<"$out"
    check "a damaged image is not fixed" grep -q '^  REFUSED      images/damaged.png: corrupt image; not fixed: images are left' <<<"$out"
    check "files that could not be converted are left as they were" \
        [ "$(sums sounds/garbage.wav sounds/kept.wav sounds/kept.wav.orig images/damaged.png)" = "$unfixable" ]
    check "no converted files are left lying about" [ -z "$(find "$game" -name '.check-assets-fix*')" ]
    check "nothing is left in TMPDIR" [ -z "$(ls -A "$work/tmp")" ]
    check "a linked sound is fixed in place of the link" \
        sh -c '[ -f "$1" ] && [ ! -L "$1" ] && [ -L "$1.orig" ]' - "$game/sounds/linked.wav"
    check "... and the file outside is untouched" [ "$(md5sum <"$work/outside.wav")" = "$outside" ]
    check "the fixed WAV files are plain: PCM, 16-byte fmt, 44100 Hz, 16 bits, data right after" \
        /usr/bin/python3 -c '
import struct, sys
for name in sys.argv[1:]:
    head = open(name, "rb").read(44)
    fmt, size, tag, channels, rate = struct.unpack("<4sIHHI", head[12:28])
    bits, data = struct.unpack("<H4s", head[34:40])
    assert (fmt, size, tag, rate, bits, data) == (b"fmt ", 16, 1, 44100, 16, b"data"), (name, head)
' "$game/sounds/low rate.wav" "$game/sounds/list.wav"
    check "the fixed Ogg files are stereo at 44100 Hz" \
        sh -c 'for f; do [ "$(soxi -c "$f")/$(soxi -r "$f")" = 2/44100 ] || exit 1; done' - "$game/sounds/mono.ogg" "$game/sounds/fast.oga"

    run "$check_assets" "$game" --exe "$executable"
    verdict "the fixed files load" 'check-assets: 11 files: 8 OK, 3 refused, 0 at the wrong speed'
    for name in "sounds/low rate.wav" sounds/list.wav sounds/mono.ogg sounds/fast.oga; do
        verdict "... $name" "  OK           $name"
    done

    # --no-keep: no original beside the fixed file.
    rm "$game/sounds/kept.wav.orig"
    run "$check_assets" "$game" --fix --no-keep --exe "$executable"
    check "--no-keep fixes without keeping the original" \
        sh -c '[ ! -e "$1.orig" ] && grep -q "^  FIXED        sounds/kept.wav: fixed (was: unsupported sample rate)$" <<EOF
$2
EOF' - "$game/sounds/kept.wav" "$out"
    run "$check_assets" "$game" --no-keep --exe "$executable"
    check "--no-keep alone is refused" grep -q -- '--no-keep goes with --fix' <<<"$out"

    # A host that crashes on a file: that file is refused, the others still get their verdicts.
    mkdir "$work/unstable"
    touch "$work/unstable/a.wav" "$work/unstable/crash.wav" "$work/unstable/z.png"
    cat >"$work/fake-host" <<'SH'
#!/bin/bash
i=0
while IFS=$'\t' read -r -d '' kind path; do
    case "$path" in *crash*) kill -SEGV $$ ;; esac
    printf '%s\tok\t\n' "$i" >>"$2"
    i=$((i + 1))
done <"$1"
SH
    chmod +x "$work/fake-host"
    run "$check_assets" "$work/unstable" --exe "$work/fake-host"
    verdict "a crash in the host refuses that file" '  REFUSED      crash.wav: the host crashed loading it (signal 11)'
    verdict "... and the files after it are still checked" '  OK           z.png'

    # Special files: the host would wait on a FIFO for ever. They are refused without being
    # opened, also through a link, and --fix leaves them alone. (timeout only stops a hang.)
    mkdir "$work/special"
    cp "$game/sounds/plain.wav" "$work/special/plain.wav"
    mkfifo "$work/special/pipe.wav" "$work/fifo"
    ln -s "$work/fifo" "$work/special/linked.png"
    run timeout 120 "$check_assets" "$work/special" --fix --exe "$executable"
    check "special files: exit status 1" [ "$status" = 1 ]
    verdict "a FIFO is refused by name" '  REFUSED      pipe.wav: a FIFO, not a file: no game can load it; not fixed: only files are converted'
    verdict "a link to a FIFO is refused by name" '  REFUSED      linked.png: a FIFO, not a file: no game can load it; not fixed: only files are converted'
    verdict "... and the files beside them are checked" '  OK           plain.wav'
    check "... and they are left as they were" sh -c '[ -p "$1/pipe.wav" ] && [ -L "$1/linked.png" ]' - "$work/special"

    # The caller's run control is not the check's: a recording of the caller's is not
    # overwritten, a replay set for some game doesn't stop the check.
    mkdir "$work/plain"
    cp "$game/sounds/plain.wav" "$work/plain/plain.wav"
    printf 'minlua-input 1\n3 key 81 press 24\n' >"$work/session.log"
    cp "$work/session.log" "$work/session.keep"
    for setting in "MINLUA_RECORD=$work/session.log" "MINLUA_REPLAY=$work/no-such.log"; do
        run env "$setting" "$check_assets" "$work/plain" --exe "$executable"
        check "$setting in the environment: the check is made (status 0)" [ "$status" = 0 ]
        verdict "... with its verdict" '  OK           plain.wav'
    done
    check "... and the caller's recording is untouched" cmp -s "$work/session.log" "$work/session.keep"
    finish "--- fixes" "$fixes" "--- last" "$out"
    ;;

windows)
    # The Windows folder of the same game: what it holds, what its executables need, the same
    # asset verdicts as on Linux, refusals; then, unpacked from its zip, it runs under Wine in a
    # fresh prefix with nothing else installed: console and windowed executables, the message
    # box of an uncaught error, the title the game sets.
    win_exe="$root/build/windows/$flavour/$flavour.exe"
    window_name="$flavour-window"
    if [ ! -f "$win_exe" ] || [ ! -f "${win_exe%.exe}-window.exe" ]; then
        echo "skipped: the Windows tree is not built (scripts/build-windows.sh)"
        exit 77
    fi
    for tool in wine xdotool xprop zip unzip x86_64-w64-mingw32-objdump; do
        command -v "$tool" >/dev/null || { echo "skipped: no $tool (scripts/windows/install-toolchain.sh)"; exit 77; }
    done
    game="$work/game src"
    mkdir -p "$game/sounds"
    cat >"$game/init.lua" <<'LUA'
local glfw = require 'glfw'
return function(mode)
    if mode == 'ok' then
        print('ran', _VERSION, io.open('sounds/good.wav') ~= nil)
    elseif mode == 'fail' then
        local function deep() error('the game broke here') end
        deep()
    elseif mode == 'title' then
        glfw.Init()
        assert(glfw.OpenWindow(320, 240, 8, 8, 8, 8, 24, 0, glfw.WINDOW) == 1)
        glfw.SetWindowTitle('Caf\195\169 \226\156\147 game')
        local start = glfw.GetTime()
        while glfw.GetTime() - start < 30 and not io.open('stop') do
            glfw.SwapBuffers()
            glfw.Sleep(0.02)
        end
        print('title kept until stop', io.open('stop') ~= nil)
    end
end
LUA
    sox -n -r 44100 -c 2 -b 16 "$game/sounds/good.wav" synth 0.1 sine 440
    sox -n -r 22050 -c 1 -b 16 "$game/sounds/low.wav" synth 0.1 sine 440
    # The author's copies of the host: left out, the flavour's files shipped instead.
    other=minlua-jit
    [ "$flavour" = minlua ] || other=minlua
    cp "$win_exe" "$game/$flavour.exe"
    echo "not a DLL" >"$game/lua51.dll"

    run "$ship" "$game" "$work/linux" --exe "$executable" --flavour "$flavour" --keep-going
    linux_log=$out
    run "$ship" --target windows "$game" "$work/win" --flavour "$flavour" --exe "$win_exe" \
        --check-exe "$executable" --keep-going --zip
    win_log=$out
    check "ship --target windows succeeds" [ "$status" = 0 ]
    for file in "$flavour.exe" "$window_name.exe" lua51.dll licences/glfw.txt licences/portaudio.txt \
        licences/sgi-glu.txt licences/stb.txt licences/mingw-w64-runtime.txt libraries.txt init.lua sounds/good.wav; do
        check "it holds $file" [ -s "$work/win/$file" ]
    done
    lua_licence=lua-5.1.txt
    [ "$flavour" = minlua ] || lua_licence=luajit.txt
    check "... and the licence of the flavour's Lua ($lua_licence)" [ -s "$work/win/licences/$lua_licence" ]
    check "... and the flavour's lua51.dll, not the game's copy" \
        cmp -s "$work/win/lua51.dll" "$root/build/windows/$flavour/lua51.dll"
    check "nothing of Linux's shipping (lib/)" [ ! -e "$work/win/lib" ]
    check "the windowed executable is for the GUI subsystem" \
        sh -c 'x86_64-w64-mingw32-objdump -p "$1" | grep -q "Subsystem.*(Windows GUI)"' - "$work/win/$window_name.exe"
    check "the console one for the console" \
        sh -c 'x86_64-w64-mingw32-objdump -p "$1" | grep -q "Subsystem.*(Windows CUI)"' - "$work/win/$flavour.exe"
    # What the files import: lua51.dll and DLLs of Windows' own, nothing a player must install.
    imports=$(x86_64-w64-mingw32-objdump -p "$work/win/"*.exe "$work/win/lua51.dll" |
        sed -n 's/^[[:space:]]*DLL Name: *//p' | tr A-Z a-z | sort -u)
    check "the files import lua51.dll and system DLLs alone" \
        bash -c '! grep -vxE "lua51.dll|kernel32.dll|user32.dll|gdi32.dll|msvcrt.dll|ole32.dll|opengl32.dll|shell32.dll|winmm.dll" <<<"$1"' - "$imports"
    check "the report lists each bundled file with its size" \
        grep -qE "^  $window_name.exe +[0-9.]+ MB$" "$work/win/libraries.txt"
    check "... and what Windows provides" grep -qx '  OPENGL32.DLL' "$work/win/libraries.txt"
    check "... printed too" grep -qE "^    lua51.dll +[0-9.]+ (KB|MB)$" <<<"$win_log"
    check "the game's copies of the host are left out and said so" \
        bash -c 'grep -q "^    $1.exe .*named like the host" <<<"$2" && grep -q "^    lua51.dll .*Lua API" <<<"$2"' - "$flavour" "$win_log"
    # The asset check's verdicts are those of the Linux folder.
    verdicts() { grep -E '^  +(OK|REFUSED|WRONG SPEED) |Assets:' <<<"$1"; }
    check "the asset verdicts are Linux's" [ "$(verdicts "$win_log")" = "$(verdicts "$linux_log")" ]
    check "... with the refused sound among them" grep -q 'REFUSED *sounds/low.wav' <<<"$win_log"
    check "the zip holds the folder" \
        sh -c 'unzip -Z1 "$1" | grep -qx "win/$2.exe"' - "$work/win.zip" "$window_name"
    check "... and the report names it" grep -q "(win.zip: [0-9.]* MB)" <<<"$win_log"

    # Refusals, each before anything is written.
    mkdir "$work/lonely"
    cp "$win_exe" "$work/lonely/$flavour.exe"
    cp "$root/build/windows/$flavour/lua51.dll" "$work/lonely/"
    refusals=(
        "--lua-module lpeg|C modules built against lua51.dll"
        "--target macos|unknown target 'macos'"
        "--exe $work/lonely/$flavour.exe|no windowed executable"
        "--exe $executable|not a Windows executable"
    )
    for entry in "${refusals[@]}"; do
        read -ra options <<<"${entry%%|*}"
        run "$ship" --target windows "$game" "$work/refused" --flavour "$flavour" --check-exe "$executable" "${options[@]}"
        check "refused: ${entry%%|*}" bash -c '[ "$1" != 0 ] && grep -qF "$2" <<<"$3" && [ ! -e "$4" ]' - \
            "$status" "${entry#*|}" "$out" "$work/refused"
    done
    run "$ship" "$game" "$work/refused" --exe "$executable" --check-exe "$executable"
    check "refused: --check-exe for Linux" sh -c '[ "$1" != 0 ] && [ ! -e "$2" ]' - "$status" "$work/refused"
    # Names that Windows can't hold (Explorer can't unpack them from the zip), in the game folder
    # or as the folder's own name.
    bad_names=(
        "a:b.lua|has one of"
        "sounds/x?.wav|has one of"
        "sounds/con.wav|is a device name on Windows (con)"
        "Aux|is a device name on Windows (aux)"
        "notes.|ends with a dot or a space"
        $'line\nbreak|has a control character'
        "INIT.lua|are one name on Windows, which ignores case"
        "Sounds/x.wav|are one name on Windows, which ignores case"
    )
    for entry in "${bad_names[@]}"; do
        rm -rf "$work/bad"
        cp -r "$game" "$work/bad"
        bad=${entry%%|*}
        mkdir -p "$work/bad/$(dirname "$bad")"
        : >"$work/bad/$bad"
        run "$ship" --target windows "$work/bad" "$work/refused" --flavour "$flavour" --exe "$win_exe" --check-exe "$executable"
        check "refused: a file named '$bad'" bash -c '[ "$1" != 0 ] && grep -qF "$2" <<<"$3" && [ ! -e "$4" ]' - \
            "$status" "${entry#*|}" "$out" "$work/refused"
    done
    run "$ship" --target windows "$game" "$work/refused?" --flavour "$flavour" --exe "$win_exe" --check-exe "$executable" --zip
    check "refused: an output folder named 'refused?'" bash -c '[ "$1" != 0 ] && grep -qF "$2" <<<"$3" && [ ! -e "$4" ]' - \
        "$status" "the output folder's name 'refused?' has one of" "$out" "$work/refused?"

    # Under Wine, from the unpacked zip, started from another folder.
    mkdir "$work/player"
    (cd "$work/player" && unzip -q "$work/win.zip")
    cat >"$work/wine.sh" <<'SH'
set -u
dir=$1 flavour=$2 results=$3
window="$flavour-window"
windows_dir="Z:${dir//\//\\}"
cd /
wine "$windows_dir\\$flavour.exe" ok >"$results/console-ok.out" 2>&1
echo $? >"$results/console-ok.status"
wine "$windows_dir\\$flavour.exe" fail >"$results/console-fail.out" 2>&1
echo $? >"$results/console-fail.status"
wine "$windows_dir\\$window.exe" ok >"$results/window-ok.out" 2>&1
echo $? >"$results/window-ok.status"

# An uncaught error: the message box, titled with the executable's name, waits for the player.
(wine "$windows_dir\\$window.exe" fail >"$results/window-fail.out" 2>&1; echo $? >"$results/window-fail.status") &
box=""
for _ in $(seq 150); do
    box=$(xdotool search --name "^$window\$" 2>/dev/null | head -1)
    [ -n "$box" ] && break
    sleep 0.2
done
echo "$box" >"$results/box.id"
sleep 1
[ -e "$results/window-fail.status" ] && echo "ended before the box was answered" >"$results/box.early"
if [ -n "$box" ]; then
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key --window "$box" Return
fi
for _ in $(seq 100); do [ -e "$results/window-fail.status" ] && break; sleep 0.2; done

# The title the game sets, in UTF-8, on the X window that Wine makes.
(wine "$windows_dir\\$window.exe" title >"$results/title.out" 2>&1; echo $? >"$results/title.status") &
game_window=""
for _ in $(seq 150); do
    game_window=$(xdotool search --name "game\$" 2>/dev/null | head -1)
    [ -n "$game_window" ] && break
    sleep 0.2
done
[ -n "$game_window" ] && xprop -id "$game_window" _NET_WM_NAME _NET_WM_ICON >"$results/title.xprop"
touch "$dir/stop"
# Bounded: what is still running then is ended with the prefix's server.
for _ in $(seq 300); do [ -e "$results/title.status" ] && break; sleep 0.2; done
SH
    mkdir "$work/results"
    "$root/tests/support/with-wine.sh" "$root/tests/support/with-test-env.sh" --display -- \
        bash "$work/wine.sh" "$work/player/win" "$flavour" "$work/results" >"$work/wine.log" 2>&1
    result() { cat "$work/results/$1" 2>/dev/null; }
    check "under Wine, the console executable runs the game: status 0" [ "$(result console-ok.status)" = 0 ]
    check "... its output" grep -q "^ran	Lua 5.1	true" "$work/results/console-ok.out"
    check "the windowed one too, its output on the standard streams it was given" \
        sh -c '[ "$1" = 0 ] && grep -q "^ran	Lua 5.1	true" "$2"' - "$(result window-ok.status)" "$work/results/window-ok.out"
    check "an uncaught error: the console one's status 2" [ "$(result console-fail.status)" = 2 ]
    check "... the windowed one's message box" [ -n "$(result box.id)" ]
    check "... which waits for the player" [ ! -e "$work/results/box.early" ]
    check "... then the same status" [ "$(result window-fail.status)" = 2 ]
    check "... and the message with its traceback on standard error" \
        sh -c 'grep -q "init.lua:[0-9]*: the game broke here" "$1" && grep -q "in function .deep." "$1"' - \
        "$work/results/window-fail.out"
    check "the game's title on its window" grep -qF '_NET_WM_NAME(UTF8_STRING) = "Café ✓ game"' "$work/results/title.xprop"
    check "... and Windows' default program icon (the module sets none)" grep -q 'Icon (32 x 32):' "$work/results/title.xprop"
    check "... and the game ran on" sh -c '[ "$1" = 0 ] && grep -q "title kept until stop	true" "$2"' - \
        "$(result title.status)" "$work/results/title.out"
    finish "--- linux ship" "$linux_log" "--- windows ship" "$win_log" "--- wine" "$(cat "$work/wine.log")" \
        "--- results" "$(head -n 20 "$work/results/"* 2>&1)"
    ;;

*)
    echo "unknown case '$case'" >&2
    exit 2
    ;;
esac
