"""Memory of the program while its page makes a thousand resources on every
load (ten pictures of 128 × 128 pixels, ten menus, 980 items placed in them)
and reloads, a hundred times. Every resource belongs to the document that
made it, so the program's memory should stay flat. Prints figures; judges
nothing.
"""

import argparse
import http.server
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve()
sys.path.insert(0, str(HERE.parents[2] / "tests/e2e"))
sys.path.insert(0, str(HERE.parents[1] / "window"))
from harness import Machine  # noqa: E402
from window_bench import tree_rss_kib  # noqa: E402

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Ressourcen</title></head><body>
<p>Ressourcen</p><script>
const making = new URLSearchParams(location.search).get("leer") === null;
async function make() {
  if (!making) return;
  const pixels = new Uint8Array(128 * 128 * 4).fill(200);
  for (let i = 0; i < 10; i++) await quelm.image.fromRgba(pixels, 128, 128);
  for (let m = 0; m < 10; m++) {
    const items = [];
    for (let i = 0; i < 98; i++) items.push(await quelm.menu.item({ text: "Eintrag " + i }));
    const menu = await quelm.menu.create();
    await menu.append(...items);
  }
}
make().then(async () => {
  const load = Number(sessionStorage.getItem("load") || "0") + 1;
  sessionStorage.setItem("load", String(load));
  await fetch("/made/" + load, { method: "POST" });
  location.reload();
}, (error) => fetch("/failed", { method: "POST", body: String(error) }));
</script></body></html>"""


class Server:
    """Serves the page; holds each load's report until the benchmark has
    read the memory, so that every figure belongs to one known load."""

    def __init__(self):
        self.lock = threading.Condition()
        self.loads = 0
        self.failure = None
        self.released = 0
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", "0")))
                with outer.lock:
                    if self.path.startswith("/made/"):
                        outer.loads = int(self.path.rsplit("/", 1)[-1])
                    else:
                        outer.failure = self.path
                    outer.lock.notify_all()
                    while outer.released < outer.loads and outer.failure is None:
                        outer.lock.wait(1)
                self.send_response(204)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def do_GET(self):
                data = PAGE.encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 8100), Handler)
        self.httpd.daemon_threads = True
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def wait_load(self, number, timeout=120):
        deadline = time.monotonic() + timeout
        with self.lock:
            while self.loads < number:
                if self.failure or time.monotonic() > deadline:
                    raise SystemExit(f"load {number} did not report: {self.failure or 'timed out'}")
                self.lock.wait(1)

    def release(self, number):
        with self.lock:
            self.released = number
            self.lock.notify_all()


def rss_kib(pid):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--loads", type=int, default=100)
    parser.add_argument("--empty", action="store_true",
                        help="the same reloads, with no resources made: the figure to compare with")
    args = parser.parse_args()

    server = Server()
    artifacts = pathlib.Path(tempfile.mkdtemp(prefix="quelm-bench-"))
    machine = Machine(args.program, args.probe, artifacts, "bench")
    page = "http://127.0.0.1:8100/ressourcen" + ("?leer" if args.empty else "")
    process = subprocess.Popen([args.program, "--adresse", page], env=machine.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if args.empty:
        print("no resources made, only reloads:")
    else:
        print("a thousand resources per load (10 pictures of 64 KiB, 10 menus, 980 items), then a reload:")
    print(f"  {'load':>5} {'program':>12} {'with web processes':>20}  {'time':>8}")
    try:
        started = time.monotonic()
        first = None
        for load in range(1, args.loads + 1):
            server.wait_load(load)
            if load == 1 or load % 10 == 0:
                own, tree = rss_kib(process.pid), tree_rss_kib(process.pid)
                first = first or own
                print(f"  {load:>5} {own / 1024:>8.1f} MiB {tree / 1024:>16.1f} MiB  {time.monotonic() - started:>6.1f} s")
            server.release(load)
        last = rss_kib(process.pid)
        print(f"  the program's own memory grew by {(last - first) / 1024:.1f} MiB from load 1 to load {args.loads}, "
              f"after {0 if args.empty else args.loads * 1000} resources made")
    finally:
        server.release(args.loads + 1)
        process.terminate()
        process.wait(30)
        machine.close()
        shutil.rmtree(artifacts, ignore_errors=True)
        server.httpd.shutdown()


if __name__ == "__main__":
    main()
