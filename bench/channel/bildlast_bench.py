"""Figures of the real program while a page asks twenty times for the pixels
of a 2000 x 1500 picture and its script is busy for three seconds meanwhile
(the page of e2e.grenze_bildlast): how long a plain call made after them
waits, how long all the answers take, and the program's peak memory.
Needs a display (e.g. under xvfb-run) and the port 127.0.0.1:8100. Prints
figures; judges nothing.
"""

import pathlib
import statistics
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests/e2e"))
sys.path.insert(0, str(ROOT / "bench/window"))
from last_bench import figures_over_starts, peak_memory_kib  # noqa: E402
from server import Servers  # noqa: E402


def one_run(machine):
    servers = Servers()
    try:
        program = machine.launch("--adresse", "http://127.0.0.1:8100/grenze/bildlast?anzahl=20")
        report = servers.reports.report("bildlast", 180)
        peak = peak_memory_kib(program.process.pid)
        program.terminate()
    finally:
        servers.close()
    if not report["folder"]["ok"]:
        raise SystemExit(f"the plain call failed: {report['folder']}")
    # Answers refused (by a bound of the page's) are counted, not judged.
    whole = sum(1 for answer in report["answers"] if answer is True)
    return report["folderMs"], report["allMs"], peak / 1024, whole


def main():
    figures = figures_over_starts(one_run, "bench-bildlast", 3)
    runs = len(figures)
    print(f"20 rgba calls of a 2000 x 1500 picture, the page's script busy for 3 s ({runs} starts):")
    for index, name, unit in ((0, "plain call made after them", "ms"), (1, "all twenty answers", "ms"),
                              (2, "the program's peak memory", "MiB"), (3, "answers with the pixels", "")):
        values = [figure[index] for figure in figures]
        print(f"  {name:28s} median {statistics.median(values):8.0f} {unit:3s}  worst {max(values):8.0f} {unit}")


if __name__ == "__main__":
    main()
