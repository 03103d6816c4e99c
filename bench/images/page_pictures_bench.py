"""What twenty pictures cost a page: it hands the program twenty PNGs of
64 x 64 at once (quelm.image.fromBytes) and waits for all of them, round
after round, in the real program under a virtual display; the page measures
each round (the step "zwanzig" of the end-to-end tests' seitenmenue page).
Prints the median and the spread; judges nothing.
"""

import argparse
import base64
import pathlib
import shutil
import statistics
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve()
sys.path.insert(0, str(HERE.parents[2] / "tests/e2e"))
from harness import Machine  # noqa: E402
from server import Servers  # noqa: E402
from szenarien_seitenmenue import PAGE, Page, png  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    args = parser.parse_args()

    servers = Servers()
    artifacts = pathlib.Path(tempfile.mkdtemp(prefix="quelm-bench-"))
    machine = Machine(str(pathlib.Path(args.program).resolve()), str(pathlib.Path(args.probe).resolve()),
                      artifacts, "bench-bilder")
    try:
        machine.launch("--adresse", PAGE)
        servers.reports.report("seitenmenue-bereit")
        picture = png(64, 64, [y % 256 for y in range(64) for _ in range(64 * 4)])
        times = Page(servers).step("zwanzig", base64.b64encode(picture).decode())
        print(f"20 PNGs of 64 x 64 from a page at once, {len(times)} rounds:")
        print(f"  first round {times[0]:8.2f} ms (starts the decoder)")
        rest = sorted(times[1:])
        print(f"  median      {statistics.median(rest):8.2f} ms, fastest {rest[0]:.2f} ms, slowest {rest[-1]:.2f} ms")
    finally:
        machine.close()
        servers.close()
        shutil.rmtree(artifacts, ignore_errors=True)


if __name__ == "__main__":
    main()
