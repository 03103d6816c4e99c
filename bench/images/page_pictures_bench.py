"""What twenty pictures cost a page: it hands the program twenty PNGs of
64 x 64 at once (quelm.image.fromBytes) and waits for all of them, round
after round, in the real program under a virtual display; the page measures
each round. Prints the median and the spread; judges nothing.
"""

import argparse
import base64
import http.server
import json
import pathlib
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import zlib

HERE = pathlib.Path(__file__).resolve()
sys.path.insert(0, str(HERE.parents[2] / "tests/e2e"))
from harness import Machine  # noqa: E402


def png(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes([y % 256]) * (width * 4) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) +
            chunk(b"IEND", b""))


PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Bilder</title></head><body>
<p>Bilder</p><script>
const bytes = Uint8Array.from(atob("%s"), (c) => c.charCodeAt(0));
async function rounds(count) {
  const times = [];
  for (let round = 0; round < count; round++) {
    const start = performance.now();
    const images = await Promise.all(Array.from({ length: 20 }, () => quelm.image.fromBytes(bytes)));
    times.push(performance.now() - start);
    await Promise.all(images.map((image) => image.close()));
  }
  return times;
}
rounds(%d).then((times) => fetch("/times", { method: "POST", body: JSON.stringify(times) }),
                (error) => fetch("/failed", { method: "POST", body: String(error) }));
</script></body></html>"""


class Server:
    def __init__(self, page):
        self.done = threading.Event()
        self.answer = None
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
                outer.answer = (self.path, body)
                self.send_response(204)
                self.send_header("Content-Length", "0")
                self.end_headers()
                outer.done.set()

            def do_GET(self):
                data = page.encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 8100), Handler)
        self.httpd.daemon_threads = True
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--rounds", type=int, default=21)
    args = parser.parse_args()

    server = Server(PAGE % (base64.b64encode(png(64, 64)).decode(), args.rounds))
    artifacts = pathlib.Path(tempfile.mkdtemp(prefix="quelm-bench-"))
    machine = Machine(args.program, args.probe, artifacts, "bench")
    process = subprocess.Popen([args.program, "--adresse", "http://127.0.0.1:8100/bilder"], env=machine.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not server.done.wait(300):
            raise SystemExit("the page did not report")
        path, body = server.answer
        if path != "/times":
            raise SystemExit(f"the page failed: {body}")
        times = json.loads(body)
        # The first round starts the decoder server.
        print(f"20 PNGs of 64 x 64 from a page at once, {len(times)} rounds:")
        print(f"  first round {times[0]:8.2f} ms (starts the decoder)")
        rest = sorted(times[1:])
        print(f"  median      {statistics.median(rest):8.2f} ms, fastest {rest[0]:.2f} ms, slowest {rest[-1]:.2f} ms")
    finally:
        process.terminate()
        process.wait(30)
        machine.close()
        shutil.rmtree(artifacts, ignore_errors=True)
        server.httpd.shutdown()


if __name__ == "__main__":
    main()
