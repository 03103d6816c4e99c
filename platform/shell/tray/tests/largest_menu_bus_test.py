#!/usr/bin/python3
"""The largest menu the menu model allows, served by a tray icon on a
private session bus and read back whole as a host reads it.

Runs under dbus-run-session with the path of shell_tray_probe. A dbusmenu
layout nests three D-Bus containers deeper with each submenu level, and a
message that nests past D-Bus's limit costs the item its connection: the
menu must arrive whole, and the item must stay on the bus, at the model's
deepest and a few levels deeper.
"""
import subprocess
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

MENU_IFACE = "com.canonical.dbusmenu"
MARGIN = 3  # levels beyond the model's bound that still fit

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def call(bus, name, path, iface, method, args, signature):
    return bus.call_sync(name, path, iface, method, GLib.Variant(signature, args), None,
                         Gio.DBusCallFlags.NONE, 10000, None).unpack()


def has_owner(bus, name):
    return call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                (name,), "(s)")[0]


def shape(node):
    """The entries below `node` and how deep its submenus nest."""
    _, _, children = node
    entries, depth = 0, 0
    for child in children:
        inner_entries, inner_depth = shape(child)
        entries += 1 + inner_entries
        if child[2]:
            depth = max(depth, 1 + inner_depth)
    return entries, depth


def main(probe_path):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    probe = subprocess.Popen([probe_path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def command(line):
        probe.stdin.write(line + "\n")
        probe.stdin.flush()
        return probe.stdout.readline().strip()

    try:
        ready = command("create")
        check(ready.startswith("ready "), f"the item comes up ({ready})")
        name = ready.split(" ", 1)[1]
        answer = command("largest").split()
        check(answer[:2] == ["done", "largest"], f"the probe takes the largest menu ({answer})")
        depth, entries = int(answer[2]), int(answer[3])
        for levels in (depth, depth + MARGIN):
            if levels != depth:
                command(f"largest {levels}")
            try:
                _, root = call(bus, name, "/MenuBar", MENU_IFACE, "GetLayout", (0, -1, []), "(iias)")
                check(shape(root) == (entries, levels),
                      f"{levels} levels: the host reads {entries} entries {levels} deep (got {shape(root)})")
            except GLib.Error as error:
                check(False, f"{levels} levels: the host reads the layout ({error.message})")
            check(has_owner(bus, name), f"{levels} levels: the item stays on the bus")
    finally:
        if probe.poll() is None:
            try:
                command("exit")
                probe.wait(10)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                probe.kill()
                probe.wait()
    if failures:
        print(f"{len(failures)} checks failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
