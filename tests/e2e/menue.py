"""The window's menu bar as a user meets it: menus opened and entries picked
with the real pointer, labels read from the widgets (accessibility tree).

    with Accessibility(machine) as widgets:
        machine.launch(...)
        user = MenuUser(machine, widgets, window_id)
        user.pick("File", "Close Window")
"""

import subprocess

from accessibility import click_at, find, point_in_popup, point_in_window, sensitive

MENU_TITLES = ["File", "Edit", "View", "Window"]
APPLICATION = "quelm"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def menu_bar(tree):
    """The top-level items of the window's menu bar, once all four are there."""
    bars = find(tree, role="menu bar")
    items = [node for bar in bars for node in bar["children"] if node["role"] == "menu item"]
    return items if [item["name"] for item in items] == MENU_TITLES else None


def open_popover(tree, title):
    """The pop-up menu of the top-level item `title`, when it is open."""
    for item in find(tree, role="menu item", name=title):
        for popover in find(item["children"], role="menu"):
            if "visible" in popover["states"] and find(popover["children"], role="menu item"):
                return popover
    return None


def popover_items(popover):
    return find(popover["children"], role="menu item")


class MenuUser:
    """Opens menus and picks entries with the pointer, reading what is shown."""

    def __init__(self, machine, widgets, window):
        self.machine = machine
        self.widgets = widgets
        self.window = window

    def open(self, title):
        top = self.widgets.wait_for(menu_bar, "the menu bar with " + ", ".join(MENU_TITLES), application=APPLICATION)
        item = next(node for node in top if node["name"] == title)
        check(sensitive(item), f"the menu title {title!r} is insensitive: {item['states']}")
        click_at(self.machine, point_in_window(self.machine, self.window, item))
        return self.widgets.wait_for(lambda tree: open_popover(tree, title), f"the {title} menu to open",
                                     application=APPLICATION)

    def close(self, title):
        subprocess.run(["xdotool", "key", "Escape"], env=self.machine.env, check=True, timeout=30)
        self.wait_closed(title)

    def wait_closed(self, title):
        self.widgets.wait_for(lambda tree: not open_popover(tree, title), f"the {title} menu to close",
                              application=APPLICATION)

    def pick(self, title, label):
        popover = self.open(title)
        entries = [node for node in popover_items(popover) if node["name"] == label]
        check(entries, f"the {title} menu shows {[n['name'] for n in popover_items(popover)]}, not {label!r}")
        check(sensitive(entries[0]), f"{label!r} is shown insensitive: {entries[0]['states']}")
        click_at(self.machine, point_in_popup(self.machine, popover, entries[0]))

    def shown_labels(self, title):
        labels = [node["name"] for node in popover_items(self.open(title))]
        self.close(title)
        return labels
