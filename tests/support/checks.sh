# Sourced by the shell tests as `. checks.sh NAME`: a scratch folder $work (NAME.XXXXXX under
# $TMPDIR, removed on exit), check() that reports one command and counts what failed, and
# finish() that ends the script with status 1 if anything did.

work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

check() { # description, then a command that must succeed
    local description=$1
    shift
    if "$@"; then echo "ok: $description"; else echo "FAILED: $description"; failures=$((failures + 1)); fi
}

finish() { # lines to print for the log when a check failed
    [ "$failures" = 0 ] && return
    printf '%s\n' "$@"
    exit 1
}
