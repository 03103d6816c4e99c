"""Figures of the program's window against WebKitGTK's MiniBrowser.

- start to page loaded, and resident memory once loaded (the process and
  its WebKit helper processes), median of several starts of each;
- page -> program -> page round trips of exportordner_lesen per second;
- a 1 GiB download into the export folder against curl writing the same.
Everything runs against a local server on 127.0.0.1:8100. Prints figures;
judges nothing.
"""

import argparse
import http.server
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests/e2e"))
from harness import Machine, wait_until  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkitgtk-6.0/MiniBrowser"
GIB = 1 << 30
PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Messung</title></head><body>
<p>Messung</p><script>
const mode = new URLSearchParams(location.search).get("mode");
function post(name, value) { return fetch("/report/" + name, {method: "POST", body: JSON.stringify(value)}); }
async function roundTrips() {
  const n = 5000;
  let t = performance.now();
  for (let i = 0; i < n; i++) await window.quelm.invoke("exportordner_lesen");
  const sequential = n / ((performance.now() - t) / 1000);
  t = performance.now();
  for (let round = 0; round < n / 100; round++) {
    await Promise.all(Array.from({length: 100}, () => window.quelm.invoke("exportordner_lesen")));
  }
  const batched = n / ((performance.now() - t) / 1000);
  // The same through a command that does no work of its own: the cost of
  // the way there and back alone.
  t = performance.now();
  for (let i = 0; i < n; i++) await window.quelm.invoke("plugin:app|version");
  const transport = n / ((performance.now() - t) / 1000);
  post("trips", {sequential, batched, transport});
}
window.addEventListener("load", () => {
  post("loaded", performance.now());
  if (mode === "trips") roundTrips();
  if (mode === "download") {
    const a = document.createElement("a");
    a.href = "/gross/gross.bin"; a.download = ""; document.body.appendChild(a); a.click();
  }
});
</script></body></html>"""


class Server:
    def __init__(self):
        self.lock = threading.Condition()
        self.reports = {}
        self.first_byte = None
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                with outer.lock:
                    outer.reports[self.path.rsplit("/", 1)[-1]] = body.decode()
                    outer.lock.notify_all()
                self.send_response(204)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def do_GET(self):
                if self.path.startswith("/gross/"):
                    outer.first_byte = time.monotonic()
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Disposition", 'attachment; filename="gross.bin"')
                    self.send_header("Content-Length", str(GIB))
                    self.end_headers()
                    chunk = b"\0" * (1 << 20)
                    for _ in range(GIB // len(chunk)):
                        self.wfile.write(chunk)
                    return
                data = PAGE.encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 8100), Handler)
        self.httpd.daemon_threads = True
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def wait_report(self, name, timeout=120):
        deadline = time.monotonic() + timeout
        with self.lock:
            while name not in self.reports:
                if time.monotonic() > deadline:
                    raise SystemExit(f"no report {name!r} within {timeout} s")
                self.lock.wait(1)
            return self.reports.pop(name)


def tree_rss_kib(pid):
    """Resident memory of a process and all its descendants, in KiB."""
    children = {}
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry.name))
            except OSError:
                pass
    total, todo = 0, [pid]
    while todo:
        current = todo.pop()
        todo.extend(children.get(current, []))
        try:
            for line in pathlib.Path(f"/proc/{current}/status").read_text().splitlines():
                if line.startswith("VmRSS:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def start_and_load(server, machine, command, runs):
    times, memory = [], []
    for _ in range(runs):
        started = time.monotonic()
        process = subprocess.Popen(command, env=machine.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        server.wait_report("loaded")
        times.append(time.monotonic() - started)
        time.sleep(1.0)  # let the helper processes settle before reading their memory
        memory.append(tree_rss_kib(process.pid))
        process.terminate()
        process.wait(30)
    return statistics.median(times), statistics.median(memory)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--only", choices=["start", "trips", "download"])
    args = parser.parse_args()
    server = Server()
    artifacts = pathlib.Path(tempfile.mkdtemp(prefix="quelm-bench-"))
    machine = Machine(args.program, args.probe, artifacts, "bench")
    url = "http://127.0.0.1:8100/messung"
    try:
        if args.only in (None, "start"):
            measure_start(server, machine, args, url)
        if args.only in (None, "trips"):
            measure_trips(server, machine, args, url)
        if args.only in (None, "download"):
            measure_download(server, machine, args, url)
    finally:
        machine.close()
        shutil.rmtree(artifacts, ignore_errors=True)
        server.httpd.shutdown()


def measure_start(server, machine, args, url):
    print("start to page loaded, resident memory once loaded (median of %d):" % args.runs)
    ours = start_and_load(server, machine, [args.program, "--adresse", url], args.runs)
    print(f"  quelm        {ours[0] * 1000:8.0f} ms   {ours[1] / 1024:8.1f} MiB")
    if os.path.exists(MINIBROWSER):
        theirs = start_and_load(server, machine, [MINIBROWSER, url], args.runs)
        print(f"  MiniBrowser  {theirs[0] * 1000:8.0f} ms   {theirs[1] / 1024:8.1f} MiB")
        print(f"  ratio        {ours[0] / theirs[0]:8.2f} x    {ours[1] / theirs[1]:8.2f} x")
    else:
        print("  MiniBrowser is not installed (libwebkitgtk-6.0-4 ships it)")


def measure_trips(server, machine, args, url):

    process = subprocess.Popen([args.program, "--adresse", url + "?mode=trips"], env=machine.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server.wait_report("loaded")
    trips = server.wait_report("trips", 300)
    process.terminate()
    process.wait(30)
    trips = json.loads(trips)
    print("round trips of exportordner_lesen, page -> program -> page:")
    print(f"  one after the other  {trips['sequential']:10.0f} /s")
    print(f"  100 at a time        {trips['batched']:10.0f} /s")
    print(f"  plugin:app|version, one after the other  {trips['transport']:10.0f} /s")


def timed_download(server, machine, command, target):
    """Seconds from the server's first byte until `target` holds the whole file."""
    server.first_byte = None
    process = subprocess.Popen(command, env=machine.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(lambda: server.first_byte is not None, 60, "the download to start")
    wait_until(lambda: target.exists() and target.stat().st_size == GIB, 600, "the download to finish", 0.01)
    seconds = time.monotonic() - server.first_byte
    process.terminate()
    process.wait(30)
    target.unlink()
    return seconds


def measure_download(server, machine, args, url):
    page = url + "?mode=download"
    target = machine.downloads / "gross.bin"
    ours = timed_download(server, machine, [args.program, "--adresse", page], target)
    curl_target = machine.root / "curl.bin"
    started = time.monotonic()
    subprocess.run(["curl", "-s", "-o", str(curl_target), "http://127.0.0.1:8100/gross/gross.bin"], check=True)
    theirs = time.monotonic() - started
    curl_target.unlink()
    print("1 GiB download into the export folder:")
    print(f"  quelm        {ours:6.2f} s   curl  {theirs:6.2f} s   ratio {ours / theirs:5.2f} x")
    # The file's bytes never pass through the program: WebKit's network
    # process reads them and writes them to the destination itself.


if __name__ == "__main__":
    main()
