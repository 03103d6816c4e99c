"""End-to-end scenario of the Edit menu: its commands chosen with the pointer
act on the page's focused field, as the same keys do.

The field fills the window and reports its text, selection and focus to the
test server after every change; the clipboard is read as another program
reads it (X selection CLIPBOARD).
"""

import json
import subprocess

from accessibility import Accessibility
from harness import wait_until
from menue import MenuUser


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class Field:
    """The page's one text field, used with real pointer and keys."""

    def __init__(self, machine, servers):
        self.machine = machine
        self.servers = servers

    def state(self):
        return self.servers.reports.reports.get("feld") or {}

    def wait(self, what, **expected):
        def matches():
            state = self.state()
            return all(state.get(key) == value for key, value in expected.items())
        return wait_until(matches, 30, f"{what}: the field to show {expected}; it shows {self.state()}")

    def keys(self, *names):
        subprocess.run(["xdotool", "key", "--delay", "50", *names], env=self.machine.env, check=True, timeout=30)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "50", text], env=self.machine.env, check=True, timeout=30)


def clipboard(machine):
    return json.loads(machine.probe("clipboard"))


def scenario_edit_menu(machine, servers):
    """Cut, Copy, Paste, Undo, Redo and Select All from the Edit menu reach the focused field."""
    with Accessibility(machine) as widgets:
        machine.launch("--adresse", "http://127.0.0.1:8100/bearbeiten")
        servers.reports.report("bearbeiten-bereit")
        window = wait_until(machine.visible_windows, 30, "the window")[0]
        user = MenuUser(machine, widgets, window)
        field = Field(machine, servers)

        machine.click(window)
        field.wait("a click into the field", fokus=True)
        field.type("Alpha")
        field.wait("typing", wert="Alpha", fokus=True)
        field.keys("ctrl+a")
        field.wait("Ctrl+A", wert="Alpha", anfang=0, ende=5)

        user.pick("Edit", "Copy")
        wait_until(lambda: clipboard(machine) == "Alpha", 30,
                   f"Edit → Copy to put the field's text on the clipboard; it holds {clipboard(machine)!r}")
        field.wait("Edit → Copy", wert="Alpha", anfang=0, ende=5, fokus=True)

        # The selection and the focus are still the field's: typing replaces the text.
        field.type("Beta")
        field.wait("typing after Edit → Copy", wert="Beta", fokus=True)
        field.keys("ctrl+a")
        field.wait("Ctrl+A", wert="Beta", anfang=0, ende=4)

        user.pick("Edit", "Cut")
        field.wait("Edit → Cut", wert="", fokus=True)
        check(clipboard(machine) == "Beta", f"Edit → Cut left {clipboard(machine)!r} on the clipboard, not 'Beta'")

        user.pick("Edit", "Paste")
        field.wait("Edit → Paste", wert="Beta", anfang=4, ende=4, fokus=True)

        field.keys("Home")
        field.wait("Home", wert="Beta", anfang=0, ende=0)
        user.pick("Edit", "Select All")
        field.wait("Edit → Select All", wert="Beta", anfang=0, ende=4, fokus=True)

        user.pick("Edit", "Undo")
        field.wait("Edit → Undo of the paste", wert="", fokus=True)
        user.pick("Edit", "Redo")
        field.wait("Edit → Redo of the paste", wert="Beta", fokus=True)

        # The keyboard is the field's again once the menu has closed.
        field.keys("End")
        field.type("!")
        field.wait("typing after the menu", wert="Beta!", fokus=True)


SCENARIOS = {
    "bearbeiten_menue": scenario_edit_menu,
}
# As on the user's desktop, where the window manager hands the keyboard
# focus between the window and its pop-up menus.
WITH_WINDOW_MANAGER = {"bearbeiten_menue"}
