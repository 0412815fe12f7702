#!/bin/sh
# jack-ports.sh [JACK_LSP_OPTIONS...]: jack_lsp, one at a time for this user.
# Whatever server it asks, every jack_lsp of a user binds the same notification socket,
# /dev/shm/jack_lsp_<uid>_0, and removes it on exit; two at once, even for different test
# servers, take it from each other and fail with "Cannot open client".
exec flock "/dev/shm/jack_lsp_$(id -u).lock" jack_lsp "$@"
