"""Whether the program's main loop answers while a page is at it.

GLib answers `org.gtk.Actions.List` on the application object from the
program's main loop, so the delay of that reply is how long the main loop
was held up. The probe runs as a process of its own (with PyGObject, which
the test's interpreter may lack): it asks four times a second without
waiting for earlier replies. It tells "ready" once the first reply is in,
so that a step starts with the probe already asking; when its input
closes it waits for the replies still out (a minute at most) and prints
what it saw as JSON.

    with MainLoopProbe(machine) as probe:
        ...                      # the hostile step
    probe.result.longest_ms, probe.result.unanswered
"""

import json
import pathlib
import select
import subprocess
import sys
from dataclasses import dataclass, field

BUS_NAME = "ch.morvantel.studio"
OBJECT_PATH = "/ch/morvantel/studio"
INTERVAL_MS = 250
# How long the replies still out are waited for once the step is over.
LAST_REPLIES_S = 60


@dataclass
class ProbeResult:
    sent: int
    delays_ms: list = field(default_factory=list)
    errors: list = field(default_factory=list)

    @property
    def unanswered(self):
        return self.sent - len(self.delays_ms) - len(self.errors)

    @property
    def longest_ms(self):
        return max(self.delays_ms, default=0.0)


class MainLoopProbe:
    def __init__(self, machine):
        from accessibility import python_with_atspi  # an interpreter with PyGObject
        self.process = subprocess.Popen([python_with_atspi(), str(pathlib.Path(__file__).resolve())],
                                        env=machine.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.result = None
        ready, _, _ = select.select([self.process.stdout], [], [], LAST_REPLIES_S)
        if not ready or self.process.stdout.readline().strip() != "ready":
            self.process.kill()
            raise AssertionError(f"the main-loop probe did not start: {self.process.communicate()[1].strip()}")

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        self.stop()
        return False

    def stop(self):
        """Ends the probe and answers what it saw."""
        if self.result is None:
            out, err = self.process.communicate(timeout=LAST_REPLIES_S + 30)
            if self.process.returncode != 0:
                raise AssertionError(f"the main-loop probe failed: {err.strip()}")
            seen = json.loads(out)
            self.result = ProbeResult(seen["sent"], seen["delays_ms"], seen["errors"])
        return self.result


def run_probe():
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio, GLib

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    seen = {"sent": 0, "delays_ms": [], "errors": []}
    state = {"out": 0, "stopping": False, "ready": False}

    def finish_when_done():
        if state["stopping"] and state["out"] == 0:
            loop.quit()

    def replied(connection, result, sent_at):
        if not state["ready"]:
            state["ready"] = True
            print("ready", flush=True)
        try:
            connection.call_finish(result)
            seen["delays_ms"].append((GLib.get_monotonic_time() - sent_at) / 1000)
        except GLib.Error as error:
            seen["errors"].append(error.message)
        state["out"] -= 1
        finish_when_done()

    def ask():
        if state["stopping"]:
            return False
        seen["sent"] += 1
        state["out"] += 1
        bus.call(BUS_NAME, OBJECT_PATH, "org.gtk.Actions", "List", None, GLib.VariantType("(as)"),
                 Gio.DBusCallFlags.NO_AUTO_START, GLib.MAXINT32, None, replied, GLib.get_monotonic_time())
        return True

    def input_closed(*_):
        state["stopping"] = True
        GLib.timeout_add_seconds(LAST_REPLIES_S, loop.quit)
        finish_when_done()
        return False

    ask()
    GLib.timeout_add(INTERVAL_MS, ask)
    GLib.unix_fd_add_full(GLib.PRIORITY_DEFAULT, sys.stdin.fileno(), GLib.IOCondition.IN | GLib.IOCondition.HUP,
                          input_closed)
    loop.run()
    print(json.dumps(seen))


if __name__ == "__main__":
    run_probe()
