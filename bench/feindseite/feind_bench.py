"""Figures of the program on a hostile page, in the real window under a
display of its own, against the local test page of the end-to-end tests
(tests/e2e/pages/feind.html, port 127.0.0.1:8100):

- the round trip of the largest picture's pixels (rgba(), 2000 × 1500,
  12 MB; median and worst of several calls, one after the other);
- an emit to 100 listeners of one page: the time until every one has the
  payload (median and worst of several);
- for each step of the hostile scenarios (seite_feind_*): the program's
  peak memory, how much it grew, and the longest wait of the bus probe that
  the main loop answers. A program that grows past GUARD is ended, and the
  step's figure says so.

Prints figures; judges nothing. Every group of steps gets a program of its
own, as its scenario does.
"""

import argparse
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tests/e2e"))
from harness import Machine, PrivateDisplay, wait_until  # noqa: E402
from server import Servers  # noqa: E402
from speicher import MIB  # noqa: E402
from szenarien_feind import STEPS, HostilePage, leave  # noqa: E402
from szenarien_seitenmenue import DIALOG_TITLE  # noqa: E402

GUARD = 2048 * MIB
SCREEN = (1920, 1200)


class Run:
    """One program on the hostile page, with its own home, bus, display and servers."""

    def __init__(self, program, probe, artifacts, name):
        self.servers = Servers()
        self.machine = Machine(program, probe, artifacts, name)
        self.display = PrivateDisplay(self.machine.root, self.machine.env, *SCREEN)
        self.machine.env = self.display.env
        try:
            self.hostile = HostilePage(self.machine, self.servers, memory_bound=GUARD)
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.close()
        return False

    def close(self):
        self.machine.close()
        self.display.close()
        self.servers.close()


def escape_every_dialog(hostile, guard):
    """Cancels the folder dialogs until the step is answered, as a user pressing Escape would."""
    machine = hostile.machine

    def cancelled():
        for panel in machine.windows_titled(DIALOG_TITLE):
            try:
                machine.type_into(panel, [["key", "Escape"]])
            except subprocess.CalledProcessError:
                pass  # closed meanwhile by an earlier Escape
        return "schritt-ordner-70" in hostile.reports.reports or guard.tripped or not hostile.program.running()

    wait_until(cancelled, 120, "the folder dialogs to be answered", interval=0.3)


def spread(values, unit):
    return f"median {statistics.median(values):8.0f} {unit}   worst {max(values):8.0f} {unit}   ({len(values)})"


def round_trips(args, artifacts):
    with Run(args.program, args.probe, artifacts, "bench-feind-rgba") as run:
        times, _ = run.hostile.step("rundreise", str(args.repeat))
    print(f"the largest picture's rgba() round trip (12 MB)     {spread(times, 'ms')}")


def emits(args, artifacts):
    with Run(args.program, args.probe, artifacts, "bench-feind-emit") as run:
        times = []
        for index in range(args.repeat):
            result, _ = run.hostile.step("senden", f"100-{args.payload}-{index}")
            if not result["emit"]["ok"] or result["erhalten"] != 100:
                print(f"an emit to 100 listeners: {result['erhalten']} got it; {result['emit']}")
                return
            times.append(result["ms"])
    print(f"an emit of {args.payload / 1e6:g} MB to 100 listeners, until all have it "
          f"{spread(times, 'ms')}")


def hostile_cases(args, artifacts):
    """Each scenario's steps in one program, as the scenario runs them; a
    step that ends it leaves the next to a program of its own."""
    print(f"{'hostile step':<64} {'before':>8} {'peak':>8} {'grew':>8} {'main loop':>11}")
    for scenario in args.only or STEPS:
        steps = STEPS[scenario]
        run = None
        try:
            for name, query, what in steps:
                run = run or Run(args.program, args.probe, artifacts, f"bench-{scenario}")
                try:
                    _, figures = run.hostile.step(name, query, between=escape_every_dialog if name == "ordner" else None)
                    print_figures(what, figures)
                except AssertionError as failure:
                    print(f"  {what:<62} {str(failure)[:160]}")
                    run.close()
                    run = None
            if scenario == "seite_feind_ordner" and run:
                held, figures = run.hostile.watch(lambda guard: leave(run.hostile, guard, 0, timeout=10))
                print_figures("leaving the page with 40 calls waiting", figures)
                print(f"  {'  held 10 s after the page went':<62} {held / MIB:>4.0f} MiB")
        finally:
            if run:
                run.close()


def print_figures(what, figures):
    print(f"  {what:<62} {figures.start_bytes / MIB:>4.0f} MiB {figures.peak_bytes / MIB:>4.0f} MiB "
          f"{(figures.peak_bytes - figures.start_bytes) / MIB:>4.0f} MiB {figures.probe.longest_ms:>8.0f} ms")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--repeat", type=int, default=9)
    parser.add_argument("--payload", type=int, default=1000 * 1000, help="characters of the emitted payload")
    parser.add_argument("--only", nargs="+", choices=sorted(STEPS), help="only these scenarios' hostile steps")
    args = parser.parse_args()
    args.program = str(pathlib.Path(args.program).resolve())
    args.probe = str(pathlib.Path(args.probe).resolve())
    artifacts = pathlib.Path(tempfile.mkdtemp(prefix="quelm-bench-"))
    try:
        if not args.only:
            round_trips(args, artifacts)
            emits(args, artifacts)
        hostile_cases(args, artifacts)
    finally:
        shutil.rmtree(artifacts, ignore_errors=True)


if __name__ == "__main__":
    main()
