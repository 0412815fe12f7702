#!/bin/bash
# errorscreen_run.sh EXE CASE OUT [KEY...]: runs the error screen's game (in child/) with CASE,
# its standard error to OUT.err, its screenshot to OUT.png; with KEYs, waits for the window
# called Error and presses them. Prints the exit status.
exe=$1 case=$2 out=$3
shift 3
MINLUA_SCREENSHOT=$out.png timeout 60 "child/$exe" "$case" >/dev/null 2>"$out.err" &
pid=$!
if [ $# -gt 0 ]; then
    for _ in $(seq 1 200); do
        window=$(xdotool search --name '^Error$' 2>/dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    sleep 0.3
    xdotool windowfocus --sync "$window" 2>/dev/null
    for key in "$@"; do xdotool key "$key"; sleep 0.2; done
fi
wait $pid
echo $?
