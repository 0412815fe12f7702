#!/bin/bash
# play.sh GAME_DIR [--jit] [--watch] [--build DIR] [-- GAME_ARGS...]
#
# Runs a game folder with the executable freshly built from this tree (never a copy lying in the
# folder), and the built library (minkit). With --watch, restarts the game whenever a file in the
# folder changes. See --help.
set -u

me=play
usage() {
    cat <<'EOF'
Usage: scripts/play.sh GAME_DIR [--jit] [--watch] [--build DIR] [-- GAME_ARGS...]

Builds the host (incrementally, once) and runs the game folder GAME_DIR with it, from a
private run folder: a fresh copy of the executable, a link to each entry of GAME_DIR, and a
link minkit to the built library (unless GAME_DIR has its own minkit). The game's working
directory is that folder, so it sees its own files as ever; a new file it writes at the top
of the folder is moved into GAME_DIR when the game ends (files in subfolders are written
there directly).

  --jit        run on LuaJIT (minlua-jit) instead of Lua 5.1 (minlua)
  --watch      restart the game when a file in GAME_DIR changes (hidden files and folders aside);
               stop with Ctrl-C
  --build DIR  use the build tree DIR (built with cmake --build) instead of build/release
               (which scripts/build-release.sh configures and builds)
  -h, --help   this text

Exit status: the game's (without --watch); 125 when it could not be started (a bad option, a
folder without init.lua, a failed build); 130 after Ctrl-C with --watch.
EOF
}

refuse() {
    echo "$me: $*" >&2
    exit 125
}

game_dir="" jit=0 watch=0 build=""
game_args=()
while [ $# -gt 0 ]; do
    case "$1" in
    -h | --help) usage; exit 0 ;;
    --jit) jit=1 ;;
    --watch) watch=1 ;;
    --build) [ $# -ge 2 ] || refuse "--build needs a build folder"; build=$2; shift ;;
    --build=*) build=${1#--build=} ;;
    --) shift; game_args=("$@"); break ;;
    -*) refuse "unknown option '$1' (see --help; a folder whose name starts with '-' is written ./NAME)" ;;
    *)
        [ -z "$game_dir" ] || refuse "one game folder only: '$game_dir' and '$1' (arguments for the game go after --)"
        game_dir=$1 ;;
    esac
    shift
done
[ -n "$game_dir" ] || { usage >&2; exit 125; }
[ -d "$game_dir" ] || refuse "no game folder '$game_dir'"
[ -f "$game_dir/init.lua" ] || refuse "'$game_dir' is not a game folder: it has no init.lua"
game_dir=$(cd "$game_dir" && pwd -P) || refuse "can't enter '$game_dir'"

exe=minlua
[ "$jit" = 1 ] && exe=minlua-jit
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "$build" ]; then
    [ -d "$build" ] || refuse "no build folder '$build'"
    build=$(cd "$build" && pwd)
    cmake --build "$build" -j2 --target "$exe" minkit >&2 || refuse "the build failed"
else
    build=$("$root/scripts/build-release.sh" --target "$exe" minkit) || refuse "the build failed"
    build=${build##*$'\n'}
fi
built_exe="$build/src/host/$exe"
library="$build/lib/minkit"
[ -x "$built_exe" ] || refuse "the build made no $built_exe"
[ -d "$library" ] || refuse "the build made no $library"

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/play.XXXXXX") || refuse "can't make a run folder"
stamp="$run_dir.stamp"
game_pid=""

# The run folder afresh: the executable, a link to each entry of the game folder (its own
# executables aside: they would be stale), and the library.
lay_out() {
    find "$run_dir" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
    cp "$built_exe" "$run_dir/$exe" || refuse "can't copy $built_exe"
    local entry name
    for entry in "$game_dir"/* "$game_dir"/.[!.]* "$game_dir"/..?*; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        name=${entry##*/}
        case "$name" in minlua | minlua-jit | minlua.exe | minlua-jit.exe | lua51.dll) continue ;; esac
        ln -s "$entry" "$run_dir/$name"
    done
    [ -e "$run_dir/minkit" ] || ln -s "$library" "$run_dir/minkit"
}

# What the game wrote at the top of the run folder (anything that is not one of the links or
# the executable) goes to the game folder, replacing what was there.
move_back() {
    local entry name
    for entry in "$run_dir"/* "$run_dir"/.[!.]* "$run_dir"/..?*; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        name=${entry##*/}
        [ "$name" = "$exe" ] && continue
        if [ -L "$entry" ]; then
            # One of ours, or a link the game made itself.
            case "$(readlink "$entry")" in "$game_dir/$name" | "$library") continue ;; esac
        fi
        rm -rf "${game_dir:?}/$name"
        mv "$entry" "$game_dir/$name" && echo "$me: the game wrote '$name': moved into $game_dir" >&2
    done
}

stop_game() {
    [ -n "$game_pid" ] || return 0
    if kill -0 "$game_pid" 2>/dev/null; then
        kill -TERM "$game_pid" 2>/dev/null
        for _ in $(seq 1 20); do
            kill -0 "$game_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$game_pid" 2>/dev/null
    fi
    wait "$game_pid" 2>/dev/null
    game_pid=""
}

clean_up() {
    stop_game
    move_back
    rm -rf "$run_dir" "$stamp"
}

if [ "$watch" = 0 ]; then
    # In the foreground: Ctrl-C reaches the game as it would without this script.
    trap 'clean_up' EXIT
    trap 'exit 143' TERM
    lay_out
    "$run_dir/$exe" "${game_args[@]}"
    exit $?
fi

# --watch: a file newer than the stamp (touched when the game starts) is a change.
# What changed in the game folder since the stamp (hidden names aside, as an editor's swap
# files are): a file written, or the list of names. From inside the folder, so that a hidden
# folder above it hides nothing.
names() {
    (cd "$game_dir" && find . -mindepth 1 -not -path '*/.*' 2>/dev/null | LC_ALL=C sort)
}
changed() {
    local now file added removed
    now=$(names)
    if [ "$now" != "$listing" ]; then
        # The first name added and the first removed (a rename is both).
        added=$(LC_ALL=C comm -13 <(printf '%s\n' "$listing") <(printf '%s\n' "$now") | sed -n '/./{p;q}')
        removed=$(LC_ALL=C comm -23 <(printf '%s\n' "$listing") <(printf '%s\n' "$now") | sed -n '/./{p;q}')
        if [ -n "$added" ] && [ -n "$removed" ]; then
            echo "${removed#./} removed, ${added#./} added"
        elif [ -n "$added" ]; then
            echo "${added#./} added"
        else
            echo "${removed#./} removed"
        fi
        return
    fi
    file=$(cd "$game_dir" && find . -mindepth 1 -not -path '*/.*' -not -type d -newer "$stamp" -print -quit 2>/dev/null)
    [ -n "$file" ] && echo "${file#./} changed"
}

trap 'echo; echo "$me: stopped" >&2; clean_up; exit 130' INT
trap 'clean_up; exit 143' TERM
while :; do
    lay_out
    touch "$stamp"
    listing=$(names)
    # In the background, with the terminal's input all the same.
    "$run_dir/$exe" "${game_args[@]}" <&0 &
    game_pid=$!
    what=""
    while [ -z "$what" ]; do
        sleep 0.3
        what=$(changed)
        if [ -n "$game_pid" ] && ! kill -0 "$game_pid" 2>/dev/null; then
            wait "$game_pid"
            echo "$me: the game ended with status $?; waiting for a change to $game_dir" >&2
            game_pid=""
            move_back
            touch "$stamp"
            listing=$(names)
            what=""
        fi
    done
    echo "$me: $what: restarting" >&2
    stop_game
    move_back
done
