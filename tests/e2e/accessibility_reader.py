"""Prints the accessibility tree of the desktop's applications as JSON.

Run with a Python that has PyGObject and Atspi (Debian: python3-gi,
gir1.2-atspi-2.0); the test's own interpreter may lack them, so the
harness starts this file as a program of its own.

    accessibility_reader.py [APPLICATION-NAME]
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_DEPTH = 40
# The web page's own tree comes from WebKit and can be large; the test
# reads the window's widgets, not the page.
LEAVES = {"document web", "document frame"}


def states_of(node):
    states = node.get_state_set().get_states()
    return sorted(Atspi.StateType(state).value_nick for state in states)


def extents_of(node):
    try:
        box = node.get_extents(Atspi.CoordType.WINDOW)
    except Exception:  # noqa: BLE001 - not every node is a component
        return None
    return [box.x, box.y, box.width, box.height]


def describe(node, depth):
    try:
        role = node.get_role_name()
        entry = {"name": node.get_name() or "", "role": role, "states": states_of(node),
                 "extents": extents_of(node), "children": []}
    except Exception as error:  # noqa: BLE001 - a node may vanish while it is read
        return {"name": "", "role": "gone", "states": [], "extents": None, "error": str(error), "children": []}
    if depth < MAX_DEPTH and role not in LEAVES:
        for index in range(node.get_child_count()):
            child = node.get_child_at_index(index)
            if child is not None:
                entry["children"].append(describe(child, depth + 1))
    return entry


def main():
    wanted = sys.argv[1] if len(sys.argv) > 1 else None
    desktop = Atspi.get_desktop(0)
    applications = []
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None:
            continue
        if wanted is not None and application.get_name() != wanted:
            continue
        applications.append(describe(application, 0))
    json.dump(applications, sys.stdout)


if __name__ == "__main__":
    main()
