#!/usr/bin/env python3
"""Serves the preview page on http://127.0.0.1:8100 (the local preview
origin that the program's access rules allow) with a sample download."""

import http.server
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
SAMPLE = "Ein Beispiel-Download der Quelm-Vorschau.\n".encode()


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
        elif path == "/beispiel/muster.txt":
            self._send(SAMPLE, "text/plain; charset=utf-8",
                       [("Content-Disposition", 'attachment; filename="muster.txt"')])
        else:
            self.send_error(404)


def main():
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 8100), Handler)
    except OSError as error:
        sys.exit(f"the preview needs 127.0.0.1:8100, which is taken ({error})")
    print("Vorschau auf http://127.0.0.1:8100/?vorschau=1", file=sys.stderr)
    server.serve_forever()


if __name__ == "__main__":
    main()
