#!/usr/bin/env python3
"""Serves the preview page on http://127.0.0.1:8100 (the local preview
origin that the program's access rules allow) with a sample download."""

import http.server
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
SAMPLE = "Ein Beispiel-Download der Quelm-Vorschau.\n".encode()
PORT = 8100
# What the preview answers at its marker address, so that scripts/run.sh
# tells its own preview from another server on the port.
MARKER_PATH = "/.quelm-vorschau"
MARKER = b"Quelm preview, scripts/preview/server.py\n"


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def _send(self, body, content_type, extra=()):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path in ("/", "/index.html"):
            self._send((HERE / "index.html").read_bytes(), "text/html; charset=utf-8")
        elif path == MARKER_PATH:
            self._send(MARKER, "text/plain; charset=utf-8")
        elif path == "/beispiel/muster.txt":
            self._send(SAMPLE, "text/plain; charset=utf-8",
                       [("Content-Disposition", 'attachment; filename="muster.txt"')])
        else:
            self.send_error(404)


def main():
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler)
    except OSError as error:
        sys.exit(f"the preview needs 127.0.0.1:{PORT}, which is taken ({error})")
    print(f"Vorschau auf http://127.0.0.1:{PORT}/?vorschau=1", file=sys.stderr)
    server.serve_forever()


if __name__ == "__main__":
    main()
