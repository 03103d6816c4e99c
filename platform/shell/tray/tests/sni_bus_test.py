#!/usr/bin/python3
"""A tray icon on a private session bus, read and driven as a host would.

Runs under dbus-run-session with the path of shell_tray_probe. A watcher
stand-in (org.kde.StatusNotifierWatcher) takes the item's registration;
the test then reads the item's properties and its dbusmenu layout exactly,
calls its methods, and checks that each change is announced and that a
removed item leaves nothing on the bus.
"""
import queue
import subprocess
import tempfile
import sys
import threading
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

ITEM_PATH = "/StatusNotifierItem"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"
WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_XML = """<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
</interface></node>"""

# The probe's item, as a host must see it.
FIXTURE_PROPERTIES = {
    "Id": "probe",
    "Title": "Probe",
    "Status": "Active",
    "Category": "ApplicationStatus",
    "ToolTip": ("", [], "Hello tray", ""),
    # RGBA (255,0,0,255) and (0,0,255,128) as ARGB in network byte order.
    "IconPixmap": [(2, 1, bytes([255, 255, 0, 0, 128, 0, 0, 255]))],
    "IconName": "",
    "IconThemePath": "",
    "Menu": "/MenuBar",
    "ItemIsMenu": False,
}
ITEM = {"enabled": True}
FIXTURE_LAYOUT = ({"children-display": "submenu"}, [
    ({"label": "Open__File", **ITEM}, []),
    ({"label": "Mute", "toggle-type": "checkmark", "toggle-state": 1, **ITEM}, []),
    ({"label": "More", "children-display": "submenu", **ITEM}, [
        ({"label": "Deep", **ITEM}, []),
        ({"label": "Off", "enabled": False}, []),
    ]),
    ({"type": "separator"}, []),
    ({"label": "Quit", **ITEM}, []),
])

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def normalised(value):
    """Unpacked D-Bus values with byte arrays as bytes, for exact comparison."""
    if isinstance(value, tuple) and len(value) == 3 and isinstance(value[2], list) and \
            all(isinstance(b, int) for b in value[2]) and isinstance(value[0], int):
        return (value[0], value[1], bytes(value[2]))
    if isinstance(value, list):
        return [normalised(v) for v in value]
    if isinstance(value, tuple):
        return tuple(normalised(v) for v in value)
    return value


class Loop:
    def __init__(self):
        self.context = GLib.MainContext.default()

    def until(self, condition, seconds=60.0):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while self.context.pending():
                self.context.iteration(False)
            if condition():
                return True
            time.sleep(0.01)
        return condition()


class Probe:
    def __init__(self, path, loop):
        self.loop = loop
        self.lines = queue.Queue()
        self.process = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.rstrip("\n"))

    def send(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def next_line(self, seconds=60.0):
        found = []

        def arrived():
            try:
                found.append(self.lines.get_nowait())
                return True
            except queue.Empty:
                return False
        self.loop.until(arrived, seconds)
        return found[0] if found else None

    def command(self, line):
        self.send(line)
        return self.next_line()

    def close(self):
        if self.process.poll() is None:
            try:
                self.send("exit")
                self.process.wait(10)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.process.kill()
                self.process.wait()


class WatcherStandIn:
    """Takes registrations; after start(refusals=n) it refuses the first n
    as Debian's watcher does between taking its name and exporting its
    object (UnknownObject), or all of them with refusals=None."""

    def __init__(self, bus):
        self.bus = bus
        self.registrations = []
        self.attempts = []  # (monotonic time, accepted) of every RegisterStatusNotifierItem
        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML).interfaces[0]
        self.object = bus.register_object("/StatusNotifierWatcher", info, self._call, self._property, None)
        self.owner = None
        self.refusals_left = 0

    def start(self, refusals=0):
        acquired = []
        self.refusals_left = refusals
        self.owner = Gio.bus_own_name_on_connection(self.bus, WATCHER, Gio.BusNameOwnerFlags.NONE,
                                                    lambda *a: acquired.append(True), None)
        return acquired

    def stop(self):
        Gio.bus_unown_name(self.owner)

    def _call(self, bus, sender, path, iface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            serving = self.refusals_left == 0
            if self.refusals_left:
                self.refusals_left -= 1
            self.attempts.append((time.monotonic(), serving))
            if not serving:
                invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownObject", "")
                return
            self.registrations.append((sender, params.unpack()[0]))
        invocation.return_value(None)

    def _property(self, bus, sender, path, iface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [service for _, service in self.registrations])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)


def restart_watcher(watcher, loop, refusals=0):
    watcher.stop()
    check(loop.until(lambda: not has_owner(watcher.bus, WATCHER)), "the watcher goes")
    acquired = watcher.start(refusals)
    check(loop.until(lambda: bool(acquired)), "the watcher is back")


def call(bus, name, path, iface, method, args=None, signature=None):
    params = GLib.Variant(signature, args) if signature else None
    return bus.call_sync(name, path, iface, method, params, None, Gio.DBusCallFlags.NONE, 5000, None).unpack()


def has_owner(bus, name):
    return call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                (name,), "(s)")[0]


def properties(bus, name):
    values = call(bus, name, ITEM_PATH, "org.freedesktop.DBus.Properties", "GetAll", (ITEM_IFACE,), "(s)")[0]
    return {key: normalised(value) for key, value in values.items()}


def layout(bus, name):
    revision, root = call(bus, name, "/MenuBar", MENU_IFACE, "GetLayout", (0, -1, []), "(iias)")
    numbers = {}

    def tree(node):
        number, props, children = node
        if "label" in props:
            numbers[props["label"]] = number
        return (props, [tree(child) for child in children])
    return revision, tree(root), numbers


def menu_event(bus, name, number):
    call(bus, name, "/MenuBar", MENU_IFACE, "Event", (number, "clicked", GLib.Variant("s", ""), 0), "(isvu)")


def main(probe_path):
    loop = Loop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    signals = []
    for iface in (ITEM_IFACE, MENU_IFACE):
        bus.signal_subscribe(None, iface, None, None, None, Gio.DBusSignalFlags.NONE,
                             lambda _b, sender, _p, _i, member, params: signals.append((member, params.unpack())))
    watcher = WatcherStandIn(bus)
    probe = Probe(probe_path, loop)
    try:
        # No watcher on the bus yet: the item still comes up.
        ready = probe.command("create")
        check(ready is not None and ready.startswith("ready org.kde.StatusNotifierItem-"),
              f"the item comes up without a watcher ({ready})")
        name = ready.split(" ", 1)[1]
        check(has_owner(bus, name), "its name is on the bus")

        # A watcher that comes later is registered with, though it refuses
        # the first tries.
        acquired = watcher.start(refusals=3)
        check(loop.until(lambda: bool(acquired)), "the watcher stand-in owns its name")
        check(loop.until(lambda: len(watcher.registrations) == 1),
              "the item registers with a watcher that comes later and refuses at first")
        answers = [accepted for _, accepted in watcher.attempts]
        check(answers == [False, False, False, True], f"it was refused three times and asked again ({answers})")
        if watcher.registrations:
            check(watcher.registrations[0][1] == name, f"it registers by its name ({watcher.registrations[0]})")

        got = properties(bus, name)
        for key, expected in FIXTURE_PROPERTIES.items():
            check(got.get(key) == expected, f"{key} is {expected!r} (got {got.get(key)!r})")

        revision, tree, numbers = layout(bus, name)
        check(tree == FIXTURE_LAYOUT, f"the menu layout is exactly the item's menu (got {tree!r})")
        menu_props = call(bus, name, "/MenuBar", "org.freedesktop.DBus.Properties", "GetAll", (MENU_IFACE,), "(s)")[0]
        check(menu_props.get("Version") == 3, "the menu speaks dbusmenu version 3")

        # Methods reach the handlers.
        for method, args, signature, expected in [
            ("Activate", (10, 20), "(ii)", "activate 10 20"),
            ("SecondaryActivate", (-3, 7), "(ii)", "secondary -3 7"),
            ("Scroll", (-120, "horizontal"), "(is)", "scroll -120 horizontal"),
            ("Scroll", (2, "vertical"), "(is)", "scroll 2 vertical"),
        ]:
            call(bus, name, ITEM_PATH, ITEM_IFACE, method, args, signature)
            line = probe.next_line()
            check(line == expected, f"{method}{args} reaches the item as '{expected}' (got {line!r})")
        call(bus, name, ITEM_PATH, ITEM_IFACE, "ContextMenu", (1, 1), "(ii)")

        # Clicks on the menu: enabled items and check items report their id;
        # a disabled item, a submenu and other events report nothing.
        menu_event(bus, name, numbers["Off"])
        menu_event(bus, name, numbers["More"])
        call(bus, name, "/MenuBar", MENU_IFACE, "Event",
             (numbers["Deep"], "hovered", GLib.Variant("s", ""), 0), "(isvu)")
        for label, entry_id in [("Open__File", "open"), ("Mute", "mute"), ("Deep", "deep")]:
            menu_event(bus, name, numbers[label])
            line = probe.next_line()
            check(line == f"clicked {entry_id}", f"a click on {label} reports '{entry_id}' (got {line!r})")
        try:
            menu_event(bus, name, 999)
            check(False, "an event for an unknown entry is refused")
        except GLib.Error:
            check(True, "an event for an unknown entry is refused")

        # Each change is announced, and the property follows.
        for command, signal, key, value in [
            ("title Neu", ("NewTitle", ()), "Title", "Neu"),
            ("tooltip Mehr", ("NewToolTip", ()), "ToolTip", ("", [], "Mehr", "")),
            ("status passive", ("NewStatus", ("Passive",)), "Status", "Passive"),
            ("icon", ("NewIcon", ()), "IconPixmap", [(1, 1, bytes([4, 1, 2, 3]))]),
        ]:
            signals.clear()
            check(probe.command(command) == "done " + command.split()[0], f"the probe takes '{command}'")
            check(loop.until(lambda: signal in signals), f"'{command}' is announced with {signal}")
            got = properties(bus, name).get(key)
            check(got == value, f"after '{command}' {key} is {value!r} (got {got!r})")

        # For hosts that take a file: the icon as a PNG in the folder, by name.
        with tempfile.TemporaryDirectory() as folder:
            signals.clear()
            check(probe.command("icon-file " + folder) == "done icon-file", "the probe writes the icon file")
            check(loop.until(lambda: ("NewIcon", ()) in signals), "the icon file is announced with NewIcon")
            got = properties(bus, name)
            check((got["IconName"], got["IconThemePath"]) == ("probe-icon", folder),
                  f"IconName and IconThemePath name the file ({got['IconName']!r}, {got['IconThemePath']!r})")
            picture = GdkPixbuf.Pixbuf.new_from_file(f"{folder}/probe-icon.png")
            check((picture.get_width(), picture.get_height(), picture.get_has_alpha()) == (1, 1, True),
                  "the file is a 1 × 1 picture with alpha")
            check(picture.read_pixel_bytes().get_data()[:4] == bytes([1, 2, 3, 4]),
                  f"the file holds the icon's RGBA pixels ({picture.read_pixel_bytes().get_data()[:4]!r})")

        # A change of labels or states only: the changed properties, no new layout.
        signals.clear()
        probe.command("relabel")
        check(loop.until(lambda: any(m == "ItemsPropertiesUpdated" for m, _ in signals)),
              "a relabelled menu announces its changed properties")
        updated = [args for m, args in signals if m == "ItemsPropertiesUpdated"]
        if updated:
            changed = {number: props for number, props in updated[0][0]}
            check(changed.get(numbers["Open__File"], {}).get("label") == "Open again" and
                  changed.get(numbers["Mute"], {}).get("toggle-state") == 0 and len(changed) == 2,
                  f"exactly the two changed entries are announced ({changed})")
        check(not any(m == "LayoutUpdated" for m, _ in signals), "a relabel sends no new layout")

        # Entries that come or go: a new layout with a higher revision; the
        # entries that stay keep their numbers.
        signals.clear()
        probe.command("reshape")
        check(loop.until(lambda: any(m == "LayoutUpdated" for m, _ in signals)), "a reshaped menu announces a layout")
        new_revision, new_tree, new_numbers = layout(bus, name)
        check(new_revision > revision, f"the revision grows ({revision} -> {new_revision})")
        check(new_tree == (FIXTURE_LAYOUT[0], FIXTURE_LAYOUT[1][1:]), f"the layout lost its first entry ({new_tree})")
        check(all(new_numbers[label] == numbers[label] for label in ("Mute", "More", "Deep", "Quit")),
              "the remaining entries keep their numbers")

        # Before the host shows the menu, its owner may renew it; the host is
        # told whether it must read the layout again.
        def about_to_show():
            return call(bus, name, "/MenuBar", MENU_IFACE, "AboutToShow", (0,), "(i)")[0]
        check(about_to_show() is False, "an unchanged menu needs no update before it is shown")
        probe.command("follow")
        check(about_to_show() is True, "a menu renewed before it is shown needs an update")
        _, renewed, _ = layout(bus, name)
        check(renewed[1][-1][0].get("label") == "Quit (renewed)", f"the renewed menu is served ({renewed[1][-1]})")
        check(about_to_show() is False, "renewing it with the same entries needs no update")
        group = call(bus, name, "/MenuBar", MENU_IFACE, "AboutToShowGroup", ([0, numbers["More"]],), "(ai)")
        check(group == ([], []), f"a group about to be shown needs no update either ({group})")

        # A watcher that restarts is registered with again.
        watcher.stop()
        check(loop.until(lambda: not has_owner(bus, WATCHER)), "the watcher goes")
        watcher.start()
        check(loop.until(lambda: len(watcher.registrations) == 2), "the item registers again with a new watcher")

        # One that keeps refusing is asked again after each pause of the
        # item's schedule (a table test pins the schedule itself), then no
        # more; the next owner of the name is asked anew. A busy machine
        # only makes the pauses longer, so none may be shorter than planned.
        schedule = probe.command("retry-schedule")
        pauses = [int(ms) / 1000 for ms in schedule.split()[1:]] if schedule else []
        check(len(pauses) > 1, f"the probe tells the item's retry schedule ({schedule})")
        first = len(watcher.attempts)
        restart_watcher(watcher, loop, refusals=None)
        tries = lambda: watcher.attempts[first:]  # noqa: E731
        check(loop.until(lambda: len(tries()) >= len(pauses) + 1),
              f"a refusing watcher is asked {len(pauses) + 1} times ({len(tries())})")
        # After the last try the item has nothing more planned; a try past
        # the schedule would come within its longest pause.
        loop.until(lambda: len(tries()) > len(pauses) + 1, 2 * max(pauses, default=1))
        check(len(tries()) == len(pauses) + 1, f"and then no more ({len(tries())} tries)")
        restart_watcher(watcher, loop)
        check(loop.until(lambda: len(watcher.registrations) == 3), "the next watcher is registered with anew")

        # Removed: nothing of the item stays on the bus.
        check(probe.command("remove") == "done remove", "the probe removes the item")
        check(loop.until(lambda: not has_owner(bus, name)), "the removed item's name is gone from the bus")

        # An item removed by its own click handler answers the click and goes.
        second = probe.command("create")
        second_name = second.split(" ", 1)[1] if second else ""
        probe.command("remove-on-click")
        _, _, second_numbers = layout(bus, second_name)
        menu_event(bus, second_name, second_numbers["Quit"])
        check(probe.next_line() == "clicked quit", "a handler that removes its item is told the click")
        check(loop.until(lambda: not has_owner(bus, second_name)), "and the item is gone from the bus")

        # A removed item is asked nothing more of: its tries end with it.
        before = len(watcher.attempts)
        restart_watcher(watcher, loop, refusals=None)
        probe.command("create")
        check(loop.until(lambda: len(watcher.attempts) >= before + 2), "a new item is refused and asks again")
        check(probe.command("remove") == "done remove", "the probe removes the refused item")
        # A try sent just before the removal may reach the watcher after the
        # probe's answer; an item that went on trying would try at least
        # twice more within two of its longest pauses.
        after = len(watcher.attempts)
        loop.until(lambda: len(watcher.attempts) > after + 1, 2.0)
        check(len(watcher.attempts) <= after + 1, f"the removed item tries no more ({len(watcher.attempts) - after})")
    finally:
        probe.close()
    check(probe.process.returncode == 0, f"the probe ends cleanly ({probe.process.returncode})")
    if failures:
        print(f"{len(failures)} checks failed", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
