#!/usr/bin/env python3
"""Tells what listens on the preview's port 127.0.0.1:8100. Prints one word:

    free     nothing listens
    preview  the preview server of scripts/preview/server.py, known by
             its answer at the marker address
    other    another server
"""

import http.client
import socket
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
from server import MARKER, MARKER_PATH, PORT  # noqa: E402


def state():
    try:
        socket.create_connection(("127.0.0.1", PORT), 0.5).close()
    except OSError:
        return "free"
    try:
        connection = http.client.HTTPConnection("127.0.0.1", PORT, timeout=2)
        connection.request("GET", MARKER_PATH)
        response = connection.getresponse()
        answer = response.read(len(MARKER) + 1)
        connection.close()
    except (OSError, http.client.HTTPException):
        return "other"
    return "preview" if response.status == 200 and answer == MARKER else "other"


if __name__ == "__main__":
    print(state())
