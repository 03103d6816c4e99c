"""Figures of the program while a foreign frame sends huge requests.

A page of the allowed origin frames a foreign page that sends one request
of 200 MB and one just below the bridge's limit; as soon as they are on
their way, the allowed page makes five calls of its own. Prints, over
several starts, the slowest of those calls (a stalled main thread holds
them for seconds) and the program's peak memory (VmHWM, the huge requests
must not be kept). Needs a display (e.g. under xvfb-run) and the port
127.0.0.1:8100. Prints figures; judges nothing.
"""

import argparse
import pathlib
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests/e2e"))
from harness import Machine  # noqa: E402
from server import Servers  # noqa: E402


def peak_memory_kib(pid):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    raise SystemExit("the program's peak memory is unknown")


def one_run(machine):
    """The slowest call of the allowed page in ms and the program's peak memory in KiB."""
    servers = Servers()
    try:
        program = machine.launch("--adresse", "http://127.0.0.1:8100/grenze/last")
        servers.reports.report("schwer", 120)
        calls = servers.reports.report("last", 120)
        peak = peak_memory_kib(program.process.pid)
        program.terminate()
    finally:
        servers.close()
    unanswered = [call for call in calls if not call["ok"]]
    if unanswered:
        raise SystemExit(f"the allowed page's calls failed: {unanswered}")
    return max(call["ms"] for call in calls), peak


def figures_over_starts(one_run, name, runs):
    """Parses --program, --probe and --runs (default `runs`) and answers
    one_run(machine) for each start of the program."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--runs", type=int, default=runs)
    args = parser.parse_args()
    artifacts = pathlib.Path(tempfile.mkdtemp(prefix="quelm-bench-"))
    machine = Machine(str(pathlib.Path(args.program).resolve()), str(pathlib.Path(args.probe).resolve()),
                      artifacts, name)
    try:
        return [one_run(machine) for _ in range(args.runs)]
    finally:
        machine.close()
        shutil.rmtree(artifacts, ignore_errors=True)


def main():
    figures = figures_over_starts(one_run, "bench-last", 5)
    runs = len(figures)
    slowest = [ms for ms, _ in figures]
    peaks = [kib / 1024 for _, kib in figures]
    print(f"a foreign frame's 200 MB and 15 MiB requests beside the allowed page's calls ({runs} starts):")
    print(f"  slowest call of the allowed page  median {statistics.median(slowest):7.0f} ms   "
          f"worst {max(slowest):7.0f} ms")
    print(f"  the program's peak memory         median {statistics.median(peaks):7.1f} MiB  "
          f"worst {max(peaks):7.1f} MiB")


if __name__ == "__main__":
    main()
