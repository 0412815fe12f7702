#!/bin/bash
# run-game-no-alsa-lines.sh EXECUTABLE GAME_DIR FILE... [-- GAME_ARGS...]
#
# support/run-game.sh with the same arguments, leaving out of its standard error the lines that
# ALSA's library writes there: under Wine, its audio driver (not the host) opens the ALSA devices,
# and a broken ALSA configuration makes the library complain. What the host writes stays. The
# exit status is run-game.sh's.
"$(dirname "$0")/../support/run-game.sh" "$@" 2> >(grep -v '^ALSA lib ' >&2)
status=$?
wait
exit $status
