#!/bin/bash
# run-game.sh EXECUTABLE GAME_DIR FILE... [-- GAME_ARGS...]
#
# Lays out a fresh game folder: a copy of EXECUTABLE (a symlink would not do: the host enters
# the directory of its real path) beside the given files and folders. Then starts the game
# from another working directory, so every run also shows that the host finds its folder.
# RUN_GAME_UNDER, if set, is a command (words split on spaces) that runs the game, e.g. a
# Valgrind tool.
set -eu
executable=$1 game_dir=$2
shift 2
rm -rf "$game_dir"
mkdir -p "$game_dir"
cp "$executable" "$game_dir/"
# A Windows executable takes the Lua DLL of its flavour from beside it.
case "$executable" in
*.exe) cp "$(dirname "$executable")/lua51.dll" "$game_dir/" ;;
esac
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    cp -r "$1" "$game_dir/"
    shift
done
[ $# -gt 0 ] && shift
game_dir=$(cd "$game_dir" && pwd)
cd /
# shellcheck disable=SC2086
exec ${RUN_GAME_UNDER:-} "$game_dir/$(basename "$executable")" "$@"
