#!/bin/sh
# check.sh RUN_GAME MINLUA GAME_DIR: runs the no-device game with each ALSA configuration below
# and with ALSA's stock one, all with no JACK server, and insists on the expected lines and on
# nothing at all on standard error. The broken ones: a default device that names a missing
# card, no file at all (/dev/null), an empty file, one that does not parse, and one with
# devices but no default.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
run_game=$1 minlua=$2 game_dir=$3
mkdir -p "$(dirname "$game_dir")" # its output files sit beside the game folder
expected=$(printf 'nil\tDevice unavailable\nnil\tfile not found\nfalse\tplease call mixer.init() first\ntrue')
status=0
for config in "$here/no-card.conf" /dev/null "$here/empty.conf" "$here/syntax-error.conf" "$here/no-default.conf" stock; do
    if [ "$config" = stock ]; then
        unset ALSA_CONFIG_PATH
        # The stock configuration loads ALSA plugins that keep blocks until they are unloaded,
        # where LeakSanitizer can no longer tell whose they were.
        export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
    else
        export ALSA_CONFIG_PATH="$config"
    fi
    JACK_DEFAULT_SERVER=no-such-server JACK_NO_START_SERVER=1 \
        "$run_game" "$minlua" "$game_dir" "$here/init.lua" >"$game_dir.out" 2>"$game_dir.err" || status=$?
    if [ "$status" != 0 ] || [ "$(tail -n 4 "$game_dir.out")" != "$expected" ] || [ -s "$game_dir.err" ]; then
        echo "with the $config ALSA configuration: exit status $status; standard output:"
        cat "$game_dir.out"
        echo "standard error:"
        cat "$game_dir.err"
        exit 1
    fi
done
