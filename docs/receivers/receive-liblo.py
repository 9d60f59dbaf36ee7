#!/usr/bin/env python3
# Corvane Tracker receiver with liblo (Debian: python3-liblo). Prints every message with its type tags:
#   python3 receive-liblo.py [PORT]      (default 7770)
import sys

import liblo

port = int(sys.argv[1]) if len(sys.argv) > 1 else 7770
try:
    server = liblo.Server(port)
except liblo.ServerError as error:
    sys.exit(f"cannot listen on UDP port {port}: {error}")


def on_person(path, args, types):
    # /birth, /randinit, /start and /death carry the slot alone.
    print(path, types, *args, flush=True)


def on_track(path, args, types):
    slot, x_mm, z_mm, left, right, upper, lower, size = args
    print(path, types, slot, x_mm, z_mm, left, right, upper, lower, size, flush=True)


# liblo opens each bundle and hands every message in it to the method for its address and types.
for address in ("/birth", "/randinit", "/start", "/death"):
    server.add_method(address, "i", on_person)
server.add_method("/track", "iffiiiii", on_track)

while True:
    server.recv(100)
