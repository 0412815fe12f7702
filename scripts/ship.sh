#!/bin/bash
# ship.sh GAME_DIR OUT_DIR [--exe FILE]
#
# Assembles a game ready to copy to another Linux machine: OUT_DIR receives the executable
# (built here in release form, or the one given with --exe), and every file and folder of
# GAME_DIR (its Lua files and assets; hidden entries such as .git are left out). Then it lists
# the shared libraries that the executable needs on the target, with the Debian packages that
# hold them here, and writes the same list to OUT_DIR/libraries.txt.
#
# Run the shipped game from anywhere: OUT_DIR/minlua [ARGS...] (it enters its own folder).
# Refuses a GAME_DIR without init.lua, and an OUT_DIR that exists and is not empty.
set -eu
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
me="ship"

fail() {
    echo "$me: $*" >&2
    exit 1
}

[ $# -ge 2 ] || fail "usage: scripts/ship.sh GAME_DIR OUT_DIR [--exe FILE]"
game_dir=$1 out_dir=$2
shift 2
exe=""
while [ $# -gt 0 ]; do
    case "$1" in
        --exe) [ $# -ge 2 ] || fail "--exe needs a file"; exe=$2; shift 2 ;;
        *) fail "unknown option '$1'" ;;
    esac
done

[ -d "$game_dir" ] || fail "no game folder '$game_dir'"
game_dir=$(cd "$game_dir" && pwd)
[ -f "$game_dir/init.lua" ] || fail "'$game_dir' is not a game folder: it has no init.lua"
if [ -e "$out_dir" ]; then
    [ -d "$out_dir" ] || fail "'$out_dir' exists and is not a folder"
    [ -z "$(ls -A "$out_dir")" ] || fail "'$out_dir' is not empty; name a new or empty folder"
fi
mkdir -p "$out_dir"
out_dir=$(cd "$out_dir" && pwd)
case "$out_dir/" in
    "$game_dir"/*) rmdir "$out_dir" 2>/dev/null; fail "the output folder can't be inside the game folder" ;;
esac

if [ -z "$exe" ]; then
    build=$("$root/scripts/build-release.sh" --target minlua)
    exe="$build/src/host/minlua"
fi
[ -f "$exe" ] && [ -x "$exe" ] || fail "no executable '$exe'"

# The game's files, then the executable (replacing any copy the folder held). Debug
# information stays behind; the exported Lua API (the dynamic symbols) stays in.
tar -C "$game_dir" --exclude='*/.*' -cf - . | tar -C "$out_dir" -xf -
cp "$exe" "$out_dir/minlua"
strip --strip-debug "$out_dir/minlua" 2>/dev/null || true

# What the target machine must provide: the libraries the executable names itself (their own
# dependencies come with their packages), found where ldd finds them here.
report="$out_dir/libraries.txt"
needed=$(readelf -d "$out_dir/minlua" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
resolved=$(ldd "$out_dir/minlua")
packages=""
{
    echo "Shared libraries that minlua needs (from the machine that shipped it):"
    for name in $needed; do
        path=$(awk -v n="$name" '$1 == n && $2 == "=>" { print $3 }' <<<"$resolved")
        if [ -z "$path" ] || [ "$path" = "not" ]; then
            echo "  $name   NOT FOUND here"
            continue
        fi
        package=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null | head -1 | cut -d: -f1)
        [ -n "$package" ] || package=$(dpkg -S "$path" 2>/dev/null | head -1 | cut -d: -f1)
        echo "  $name   ${package:+(Debian package $package)}"
        case " $packages " in *" $package "*) ;; *) packages="$packages $package" ;; esac
    done
    # OpenGL also needs a driver, which no executable names: Mesa's.
    case " $packages " in *" libgl1 "*) packages="$packages libgl1-mesa-dri" ;; esac
    [ -z "${packages// /}" ] || echo "On Debian 12: apt-get install$packages"
} >"$report"

echo "$me: the game is in $out_dir; run it with $out_dir/minlua"
cat "$report"
