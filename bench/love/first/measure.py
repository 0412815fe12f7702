#!/usr/bin/python3
"""One start of a game, measured from outside (run by bench/love/run.sh's row `first`):

    bench/love/first/measure.py COMMAND [ARGS...]

Spawns COMMAND with its standard output on a pipe, and gives the time from just before the
spawn to the moment the line `first-frame` arrives on that pipe (the game's wrapper writes it
right after its first SwapBuffers / present returns), on CLOCK_MONOTONIC, then waits for the
process to end (the wrapper ends it after FIRST_FRAMES frames) and gives its peak resident
memory from wait4's rusage. Prints `result MS KB`; exits 1 if the game failed or never drew.
"""
import os
import subprocess
import sys
import threading
import time

start = time.clock_gettime(time.CLOCK_MONOTONIC)
game = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
# A game stuck (LÖVE's error screen waits for the window to close) is killed after two minutes.
threading.Timer(120, game.kill).start()
first = None
out = []
for line in game.stdout:
    if first is None and line.strip() == b'first-frame':
        first = time.clock_gettime(time.CLOCK_MONOTONIC)
    out.append(line)
err = game.stderr.read()
_, status, usage = os.wait4(game.pid, 0)
game.returncode = 0  # reaped here
if first is None or status != 0:
    sys.stdout.write(b''.join(out).decode(errors='replace'))
    sys.stderr.write(err.decode(errors='replace'))
    sys.exit(f'measure.py: the game exited with status {status} before its first frame'
             if first is None else f'measure.py: the game exited with status {status}')
os._exit(print(f'result {(first - start) * 1000:.2f} {usage.ru_maxrss}', flush=True) or 0)
