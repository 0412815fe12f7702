#!/bin/sh
# run-headless.sh GAME_DIR [OPTIONS] [-- GAME_ARGS...]: see run-headless.py and docs/headless.md.
exec /usr/bin/python3 "$(dirname "$0")/run-headless.py" "$@"
