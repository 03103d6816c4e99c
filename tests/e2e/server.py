"""The local web servers of the end-to-end tests.

The allowed origin http://127.0.0.1:8100 serves the test pages; a second
port serves the same pages as a foreign origin. Pages report what they saw
with POST /report/<name>; the tests wait for those reports. Every request's
User-Agent header is kept. A CONNECT request (the program's web view going
through the proxy the tests set) is recorded and refused, so that a test
learns which host the program tried to reach without any real network.
"""

import http.server
import json
import pathlib
import socket
import sys
import threading
import time
import traceback
import urllib.parse

ALLOWED_PORT = 8100
PAGES = pathlib.Path(__file__).resolve().parent / "pages"


class Reports:
    """What the pages and the servers observed, with waiting for it."""

    def __init__(self):
        self._lock = threading.Condition()
        self.reports = {}
        self.user_agents = []
        self.connects = []
        self.paths = []
        self.events = {}
        self.steps = []

    def add(self, kind, value):
        with self._lock:
            if kind == "report":
                name, body = value
                self.reports[name] = body
            else:
                getattr(self, kind).append(value)
            self._lock.notify_all()

    def wait_for(self, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                outcome = predicate(self)
                if outcome:
                    return outcome
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"timed out after {timeout} s waiting for {what}")
                self._lock.wait(left)

    def report(self, name, timeout=60):
        return self.wait_for(lambda r: r.reports.get(name), timeout, f"the page's report {name!r}")

    def push_step(self, step):
        self.add("steps", step)

    def next_step(self, timeout):
        """The page's next step, or None after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while not self.steps:
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self._lock.wait(left)
            return self.steps.pop(0)

    def event(self, name):
        with self._lock:
            return self.events.setdefault(name, threading.Event())


def handler_for(reports, foreign_port):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def _note(self):
            reports.add("user_agents", self.headers.get("User-Agent", ""))
            reports.add("paths", (self.server.server_port, self.path))

        def _send(self, status, body, content_type="text/html; charset=utf-8", headers=()):
            data = body.encode() if isinstance(body, str) else body
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            self.wfile.write(data)

        def do_CONNECT(self):
            reports.add("connects", self.path)
            self._send(403, "no network in tests", "text/plain")
            self.close_connection = True

        def do_POST(self):
            self._note()
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            if self.path.startswith("/report/"):
                name = self.path[len("/report/"):]
                reports.add("report", (name, json.loads(body.decode() or "null")))
                self._send(204, b"", "text/plain")
            else:
                self._send(404, "unknown", "text/plain")

        def do_GET(self):
            self._note()
            path, _, query = self.path.partition("?")
            if path.startswith("/download/"):
                return self._download(path[len("/download/"):], query)
            if path == "/broken/kaputt.bin":
                return self._broken()
            if path.startswith("/zugleich/"):
                return self._together(path[len("/zugleich/"):])
            if path == "/aufruf.js":  # the pages' shared call helper
                return self._send(200, (PAGES / "aufruf.js").read_bytes(), "text/javascript")
            if path == "/next":
                step = reports.next_step(20)
                return self._send(200, step, "text/plain") if step else self._send(204, b"", "text/plain")
            page = {"/": "haupt.html", "/fremd": "fremd.html", "/blank": "blank.html",
                    "/leer": "leer.html", "/laden": "laden.html", "/chatapps": "chatapps.html",
                    "/klick": "klick.html", "/skriptfenster": "skriptfenster.html",
                    "/bearbeiten": "bearbeiten.html",
                    "/bildschirm": "bildschirm.html",
                    "/seitenmenue": "seitenmenue.html",
                    "/infobereich": "infobereich.html",
                    "/feind": "feind.html"}.get(path)
            headers = []
            if page is None and path.startswith("/grenze/") and path[8:].replace("-", "").isalnum():
                # The pages at the bridge's boundary; those named csp-… come
                # under a sandbox policy, which gives them an opaque origin.
                page = f"grenze/{path[8:].removeprefix('csp-')}.html"
                if path[8:].startswith("csp-"):
                    headers.append(("Content-Security-Policy", "sandbox allow-scripts"))
            if page is None or not (PAGES / page).is_file():
                return self._send(404, "unknown page", "text/plain")
            text = (PAGES / page).read_text(encoding="utf-8")
            text = text.replace("@FOREIGN_PORT@", str(foreign_port)).replace("@ALLOWED_PORT@", str(ALLOWED_PORT))
            self._send(200, text, headers=headers)

        def _download(self, name, query):
            body = f"Inhalt {query}\n".encode()
            name = urllib.parse.unquote(name)
            # A name beyond ASCII goes in the header's UTF-8 form.
            disposition = (f'attachment; filename="{name}"' if name.isascii()
                           else "attachment; filename*=UTF-8''" + urllib.parse.quote(name, safe=""))
            self._send(200, body, "application/octet-stream", [("Content-Disposition", disposition)])

        def _together(self, name):
            # Every answer waits for a second request of the same address,
            # so that two downloads of it run at once; each has a content
            # of its own, large enough to arrive in several parts.
            number = sum(1 for _, p in reports.paths if p == self.path)
            body = (f"Teil {number} " * 40000).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", f'attachment; filename="{name}"')
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:1000])
            self.wfile.flush()
            reports.wait_for(lambda r: sum(1 for _, p in r.paths if p == self.path) >= 2, 60,
                             f"a second request of {self.path}")
            self.wfile.write(body[1000:])

        def _broken(self):
            # Headers and a first part, then hold the line until the test
            # has seen the temporary file, then break off.
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Disposition", 'attachment; filename="kaputt.bin"')
            self.send_header("Content-Length", str(1 << 20))
            self.end_headers()
            self.wfile.write(b"x" * 4096)
            self.wfile.flush()
            reports.event("broken-started").set()
            reports.event("break-now").wait(120)
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    return Handler


class Servers:
    """The allowed and the foreign server, each on its own thread."""

    def __init__(self):
        self.reports = Reports()
        self._foreign = self._bind(0)
        self.foreign_port = self._foreign.server_address[1]
        self._allowed = self._bind(ALLOWED_PORT)
        for server in (self._allowed, self._foreign):
            server.RequestHandlerClass = handler_for(self.reports, self.foreign_port)
            threading.Thread(target=server.serve_forever, daemon=True).start()

    @staticmethod
    def _bind(port):
        try:
            server = http.server.ThreadingHTTPServer(("127.0.0.1", port), http.server.BaseHTTPRequestHandler)
        except OSError as error:
            raise SystemExit(f"port {port} on 127.0.0.1 is taken ({error}); the tests need it free") from error
        server.daemon_threads = True
        server.handle_error = Servers._quiet_error
        return server

    @staticmethod
    def _quiet_error(request, client_address):
        # The web view drops connections it no longer needs (the broken
        # download above all); that is no fault of the test.
        error = sys.exc_info()[1]
        if not isinstance(error, (ConnectionError, TimeoutError)):
            traceback.print_exc()

    @property
    def allowed_origin(self):
        return f"http://127.0.0.1:{ALLOWED_PORT}"

    @property
    def foreign_origin(self):
        return f"http://127.0.0.1:{self.foreign_port}"

    def close(self):
        self.reports.event("break-now").set()
        for server in (self._allowed, self._foreign):
            server.shutdown()
            server.server_close()
