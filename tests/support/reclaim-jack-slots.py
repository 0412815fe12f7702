#!/usr/bin/env python3
"""Frees the JACK server slots of servers that are no longer running.

jackd registers each server in a table of 8 slots in /dev/shm/jack-shm-registry and gives a slot
back only when it exits cleanly; a server that was killed keeps its slot until a server of the
same name starts. Our test servers have names of their own, so after eight unclean exits every
further jackd fails with "Too many servers already active". This clears the slots whose process
is gone; slots of live servers, of any user, are left alone.
"""
import os
import struct
import sys

REGISTRY = "/dev/shm/jack-shm-registry"
MAGIC = 0x4A41434B           # "JACK"
SERVERS = 8
NAME_BYTES = 257             # JACK_SERVER_NAME_SIZE + 1
SLOT_BYTES = 264             # pid_t + name, padded to 4
FIRST_SLOT = 24              # magic, protocol, type, size, hdr_len, entry_len


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


def main():
    try:
        registry = open(REGISTRY, "r+b")
    except OSError:
        return 0                          # no registry yet, or not ours to change
    with registry:
        header = registry.read(FIRST_SLOT + SERVERS * SLOT_BYTES)
        if len(header) < FIRST_SLOT + SERVERS * SLOT_BYTES:
            return 0
        magic, = struct.unpack_from("<I", header, 0)
        header_bytes, = struct.unpack_from("<i", header, 16)
        if magic != MAGIC or header_bytes != FIRST_SLOT + SERVERS * SLOT_BYTES:
            return 0                      # a layout we don't know: leave it be
        for slot in range(SERVERS):
            offset = FIRST_SLOT + slot * SLOT_BYTES
            pid, = struct.unpack_from("<i", header, offset)
            if pid > 0 and not alive(pid):
                registry.seek(offset)
                registry.write(bytes(4 + NAME_BYTES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
