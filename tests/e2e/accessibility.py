"""What the user sees of the program's widgets, read as assistive technology
reads it: over the accessibility bus (AT-SPI), started inside the test's own
session bus so that nothing reaches the desktop the tests run on.

    with Accessibility(machine) as widgets:
        program = machine.launch(...)
        item = widgets.wait_for(lambda tree: find(tree, role="menu item", name="File"), "File")
        machine.click_at(*widgets.screen_point(window_id, item))

GTK 4 exposes its widgets on that bus unless GTK_A11Y=none or NO_AT_BRIDGE
is set; entering the context removes both from the machine's environment,
so only launches after it are readable.
"""

import json
import pathlib
import subprocess
import sys

from harness import wait_until

HERE = pathlib.Path(__file__).resolve().parent
READER = HERE / "accessibility_reader.py"
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
PROBE_IMPORT = "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"


def python_with_atspi():
    """An interpreter that can import Atspi: the test's own, or the system's."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([candidate, "-c", PROBE_IMPORT], capture_output=True).returncode == 0:
            return candidate
    raise SystemExit("reading the widgets needs python3-gi and gir1.2-atspi-2.0")


def walk(nodes):
    for node in nodes:
        yield node
        yield from walk(node["children"])


def find(nodes, role=None, name=None):
    """Every node below `nodes` with that role and name (None matches any)."""
    return [node for node in walk(nodes)
            if (role is None or node["role"] == role) and (name is None or node["name"] == name)]


def sensitive(node):
    return "sensitive" in node["states"]


class Accessibility:
    def __init__(self, machine):
        self.machine = machine
        self.python = python_with_atspi()
        self.launcher = None

    def __enter__(self):
        for name in ("GTK_A11Y", "NO_AT_BRIDGE"):
            self.machine.env.pop(name, None)
        self.launcher = subprocess.Popen(
            [LAUNCHER, "--launch-immediately"], env=self.machine.env, stdout=subprocess.DEVNULL,
            stderr=open(self.machine.root / "at-spi-bus-launcher.txt", "w"))
        return self

    def __exit__(self, *failure):
        if self.launcher and self.launcher.poll() is None:
            self.launcher.terminate()
            try:
                self.launcher.wait(10)
            except subprocess.TimeoutExpired:
                self.launcher.kill()
                self.launcher.wait(10)
        return False

    def tree(self, application=None):
        """The applications on the bus (or only the one named so), as nested dicts
        with name, role, states, extents (in the widget's window) and children."""
        done = subprocess.run([self.python, str(READER), *([application] if application else [])],
                              env=self.machine.env, capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise AssertionError(f"reading the accessibility tree failed: {done.stderr.strip()}")
        return json.loads(done.stdout)

    def wait_for(self, pick, what, timeout=30, application=None):
        """Reads the tree until `pick(tree)` answers something true, and returns that."""
        return wait_until(lambda: pick(self.tree(application)), timeout, what, interval=0.3)


def centre(extents):
    x, y, width, height = extents
    return x + width // 2, y + height // 2


def point_in_window(machine, window_id, node):
    """The screen point in the middle of a widget of the window `window_id`.
    Extents are relative to the window's own surface, whose place X knows."""
    origin = json.loads(machine.probe("geometry", window_id))
    x, y = centre(node["extents"])
    return origin["x"] + x, origin["y"] + y


def point_in_popup(machine, popover, node):
    """The screen point in the middle of `node` inside the open pop-up menu
    `popover` (role "menu"). A pop-up is a surface of its own: GTK gives its
    widgets' extents relative to the popover, whose place only X knows."""
    px, py, width, height = popover["extents"]
    surfaces = [s for s in json.loads(machine.probe("popups")) if (s["width"], s["height"]) == (width, height)]
    if len(surfaces) != 1:
        raise AssertionError(f"expected one pop-up of {width} × {height}, found {surfaces}")
    x, y = centre(node["extents"])
    return surfaces[0]["x"] + x - px, surfaces[0]["y"] + y - py


def click_at(machine, point):
    """A real pointer click at a screen point."""
    x, y = point
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=machine.env, check=True,
                   timeout=30)
