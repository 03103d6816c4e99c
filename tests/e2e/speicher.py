"""The program's memory as the kernel counts it (/proc/<pid>/status).

The peak (VmHWM) can be set back to what the program holds now, so that a
step's peak is its own. A guard samples the resident size while a step
runs and ends the program as soon as it grows past a bound: a program
that would take gigabytes fails its test at once instead of taking the
machine's memory from the tests and builds beside it.
"""

import pathlib
import threading

MIB = 1024 * 1024


def status_kib(pid, field):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(field + ":"):
            return int(line.split()[1])
    raise AssertionError(f"/proc/{pid}/status tells no {field}")


def resident_bytes(pid):
    return status_kib(pid, "VmRSS") * 1024


def peak_bytes(pid):
    return status_kib(pid, "VmHWM") * 1024


def reset_peak(pid):
    """The peak from now on starts at what the program holds now."""
    pathlib.Path(f"/proc/{pid}/clear_refs").write_text("5")


class MemoryGuard:
    """Ends `launch` once it holds more than `bound` bytes; `tripped` tells how much it held then."""

    def __init__(self, launch, bound, interval=0.05):
        self.launch = launch
        self.bound = bound
        self.interval = interval
        self.tripped = None
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._watch, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *failure):
        self._stop.set()
        self._thread.join(10)
        return False

    def _watch(self):
        pid = self.launch.process.pid
        while not self._stop.wait(self.interval) and self.launch.running():
            try:
                held = resident_bytes(pid)
            except (OSError, AssertionError):
                return
            if held > self.bound:
                self.tripped = held
                self.launch.kill()
                return
