"""End-to-end scenarios of tray icons that the page makes, on a real
status-notifier host that no one here wrote: Debian's standalone tray
(gtk-sni-tray-standalone) with its watcher (status-notifier-watcher).

The icon is found in the host's widgets as the user sees them, clicked
with the real pointer, and its menu opened and picked from; the bus tells
whether the program's item is still there after a reload and after Quit.
A host that starts after the icon was made shows it too, and a page that
asks for a thousand icons under a limit of 1024 open files meets a clear
refusal while the program goes on.
"""

import json
import os
import subprocess

from accessibility import Accessibility, centre, click_at, find, point_in_popup
from harness import end_process, wait_until
from menue import MenuUser

HOST = "gtk-sni-tray-standalone"
ITEM_PREFIX = "org.kde.StatusNotifierItem-"
# The page's icon, a 16 × 16 square of this colour (RGBA), and its menu.
ICON_COLOUR = (214, 32, 160)
MENU_LABELS = ["Anzeigen", "Stumm", "Mehr"]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


class TrayHost:
    """The watcher and the standalone tray bar along the bottom of the screen."""

    def __init__(self, machine):
        self.machine = machine
        self.processes = []
        for command in (["status-notifier-watcher"], [HOST, "--bottom", "--size", "40"]):
            name = command[0]
            self.processes.append(subprocess.Popen(
                command, env=machine.env, stdout=open(machine.root / f"{name}.txt", "w"),
                stderr=subprocess.STDOUT))
            if name == "status-notifier-watcher":
                wait_until(lambda: "org.kde.StatusNotifierWatcher" in bus_names(machine), 30, "the watcher")

    def close(self):
        for process in reversed(self.processes):
            end_process(process)

    def bar(self):
        """The X window of the tray bar (the widest of the host's windows)."""
        windows = [w for w in self.machine.windows_titled(HOST)]
        check(windows, "the tray bar has no window")
        geometries = [(json.loads(self.machine.probe("geometry", w)), w) for w in windows]
        return max(geometries, key=lambda g: g[0]["width"])


def bus_names(machine):
    done = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                           "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames"],
                          env=machine.env, capture_output=True, text=True, timeout=30)
    check(done.returncode == 0, f"the bus's names could not be listed: {done.stderr}")
    return done.stdout


def program_items(machine, program):
    """The status-notifier items the program has on the bus."""
    prefix = f"{ITEM_PREFIX}{program.process.pid}-"
    return [name.strip(" '") for name in bus_names(machine).strip("()[],\n").split(",") if prefix in name]


def registered_items(machine):
    """What the watcher hands to hosts: the items registered with it."""
    done = subprocess.run(["gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
                           "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
                           "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"],
                          env=machine.env, capture_output=True, text=True, timeout=30)
    check(done.returncode == 0, f"the watcher's items could not be read: {done.stderr}")
    return done.stdout


def tray_icons(tree):
    return [node for app in tree if app["name"] == HOST for node in find(app["children"], role="icon")]


def open_menu(tree):
    """The host's open pop-up menu, once it shows the page's entries."""
    for app in tree:
        if app["name"] != HOST:
            continue
        for menu in find(app["children"], role="menu"):
            names = [child["name"] for child in menu["children"]]
            if "showing" in menu["states"] and names[:1] == MENU_LABELS[:1]:
                return menu
    return None


def pixel_at(png, x, y):
    """The RGB colour at a point of a screenshot, read with gdk-pixbuf."""
    code = ("import sys, gi; gi.require_version('GdkPixbuf', '2.0'); from gi.repository import GdkPixbuf\n"
            "p = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1]); x, y = int(sys.argv[2]), int(sys.argv[3])\n"
            "d = p.get_pixels(); o = y * p.get_rowstride() + x * p.get_n_channels()\n"
            "print(d[o], d[o + 1], d[o + 2])")
    done = subprocess.run(["/usr/bin/python3", "-c", code, str(png), str(x), str(y)], capture_output=True,
                          text=True, timeout=60)
    check(done.returncode == 0, f"the screenshot could not be read: {done.stderr}")
    return tuple(int(v) for v in done.stdout.split())


def scenario_tray(machine, servers):
    """The page's icon shows in the tray; a click on it and a click on an item
    of its menu reach the page; a reload and Quit take it off the bus."""
    with Accessibility(machine) as widgets:
        host = TrayHost(machine)
        try:
            run_tray(machine, servers, widgets, host)
        finally:
            host.close()


def run_tray(machine, servers, widgets, host):
    program = machine.launch("--adresse", "http://127.0.0.1:8100/infobereich")
    check(servers.reports.report("infobereich-bereit-1")["tray"], "the page has no quelm.tray")
    servers.reports.push_step("anlegen")
    made = servers.reports.report("infobereich-angelegt-1")
    check(made.get("ok"), f"the page could not make its tray icon: {made}")
    check(made["id"] == "infobereich", f"the icon has the id {made['id']!r}")

    # The icon shows in the tray bar, in the page's colour.
    icon = widgets.wait_for(lambda tree: tray_icons(tree), "the page's icon in the tray", application=HOST)[0]
    geometry, bar = host.bar()
    x, y = centre(icon["extents"])
    point = (geometry["x"] + x, geometry["y"] + y)
    shot = machine.screenshot("infobereich")
    print("screenshot:", shot)
    colour = pixel_at(shot, *point)
    check(all(abs(a - b) <= 8 for a, b in zip(colour, ICON_COLOUR)),
          f"the tray shows {colour} at the icon's middle {point}, not the page's colour {ICON_COLOUR}")
    check(len(program_items(machine, program)) == 1, f"the program's items: {program_items(machine, program)}")

    # A real click on the icon reaches the page.
    click_at(machine, point)
    click = servers.reports.report("infobereich-ereignis-click")
    check(click["id"] == "infobereich" and click["rid"] == made["rid"], f"the click reached the page as {click}")

    # The right button opens the icon's menu; a click on an item reaches the page with the item's id.
    subprocess.run(["xdotool", "mousemove", "--sync", str(point[0]), str(point[1]), "click", "3"], env=machine.env,
                   check=True, timeout=30)
    menu = widgets.wait_for(open_menu, "the icon's menu to open", application=HOST)
    shown = [child["name"] for child in menu["children"] if child["role"] != "separator"]
    check(shown == MENU_LABELS, f"the icon's menu shows {shown}")
    entry = next(child for child in menu["children"] if child["name"] == "Anzeigen")
    click_at(machine, point_in_popup(machine, menu, entry))
    picked = servers.reports.report("infobereich-ereignis-menu")
    check(picked["item"] == "anzeigen" and picked["id"] == "infobereich", f"the menu click reached the page as {picked}")

    # A reload takes the icon away: off the bus and out of the tray.
    servers.reports.push_step("neu")
    servers.reports.report("infobereich-bereit-2")
    wait_until(lambda: not program_items(machine, program), 30,
               f"the icon to leave the bus after the reload: {program_items(machine, program)}")
    widgets.wait_for(lambda tree: not tray_icons(tree), "the icon to leave the tray after the reload",
                     application=HOST)

    # Made again, it goes when the program quits through its menu.
    servers.reports.push_step("anlegen")
    check(servers.reports.report("infobereich-angelegt-2").get("ok"), "the page could not make its icon again")
    wait_until(lambda: program_items(machine, program), 30, "the icon on the bus again")
    window = wait_until(machine.visible_windows, 30, "the window")[0]
    MenuUser(machine, widgets, window).pick("File", "Quit")
    check(program.wait(30, "the program to quit") == 0, "Quit should end the program with status 0")
    wait_until(lambda: not program_items(machine, program), 30, "the icon to leave the bus after Quit")
    widgets.wait_for(lambda tree: not tray_icons(tree), "the icon to leave the tray after Quit", application=HOST)


def scenario_tray_host_later(machine, servers):
    """An icon made while no watcher is on the bus shows once Debian's watcher
    and its host start, though that watcher refuses it at first."""
    with Accessibility(machine) as widgets:
        program = machine.launch("--adresse", "http://127.0.0.1:8100/infobereich")
        servers.reports.report("infobereich-bereit-1")
        servers.reports.push_step("anlegen")
        made = servers.reports.report("infobereich-angelegt-1")
        check(made.get("ok"), f"the page could not make its tray icon without a host: {made}")
        items = wait_until(lambda: program_items(machine, program), 30, "the icon on the bus")
        host = TrayHost(machine)
        try:
            widgets.wait_for(lambda tree: tray_icons(tree), "the page's icon in the tray that came later",
                             application=HOST)
            check(items[0] in registered_items(machine), f"the watcher holds {registered_items(machine)}")
        finally:
            host.close()
        check("did not take the tray icon" not in program.stderr(), f"the program gave up: {program.stderr()}")
        check(program.terminate() == 0, "SIGTERM should end the program with status 0")


FILE_LIMIT = 1024
FLOOD = 1000
# As many icons as the program takes; tray_group.hpp says why.
MAX_ICONS = 32
TOO_MANY = f"Command plugin:tray|new: the program may have at most {MAX_ICONS} tray icons at once."


def open_files(program):
    return len(os.listdir(f"/proc/{program.process.pid}/fd"))


def scenario_tray_flood(machine, servers):
    """A page asks for a thousand tray icons at once under a limit of 1024
    open files: every call is answered (icons up to the program's bound,
    then a clear refusal), a plain call sent amid them too, and the program
    lives on with its icons on the bus and with the watcher."""
    host = TrayHost(machine)
    try:
        program = machine.launch("--adresse", "http://127.0.0.1:8100/infobereich", file_limit=FILE_LIMIT)
        servers.reports.report("infobereich-bereit-1")
        before = open_files(program)
        servers.reports.push_step("flut")
        servers.reports.wait_for(lambda r: r.reports.get("infobereich-flut") or not program.running(), 120,
                                 "the page's report of the flood")
        check(program.running(), f"the program ended during the flood: {program.stderr()[-2000:]}")
        flood = servers.reports.report("infobereich-flut")
        icons = flood["symbole"]
        check(len(icons) == FLOOD, f"{len(icons)} of {FLOOD} calls were answered")
        made = [icon for icon in icons if icon["ok"]]
        refused = [icon for icon in icons[len(made):] if icon == {"ok": False, "error": TOO_MANY}]
        check(len(made) == MAX_ICONS and all(icon["ok"] for icon in icons[:MAX_ICONS]),
              f"{len(made)} icons were made, not the first {MAX_ICONS}: {icons[:MAX_ICONS + 1]}")
        check(len(refused) == FLOOD - MAX_ICONS, f"the calls past the bound answered {icons[MAX_ICONS:MAX_ICONS + 3]}")
        folder = {"name": "Downloads", "pfad": str(machine.downloads)}
        check(flood["zwischendurch"] == {"ok": True, "wert": folder},
              f"the plain call amid the flood answered {flood['zwischendurch']}")
        print(f"open files: {before} before the icons, {open_files(program)} with {MAX_ICONS} of them "
              f"(limit {FILE_LIMIT})")

        def all_on_bus():
            found = program_items(machine, program)
            return found if len(found) == MAX_ICONS else None
        items = wait_until(all_on_bus, 30, f"the program's {MAX_ICONS} icons on the bus")
        wait_until(lambda: all(item in registered_items(machine) for item in items), 30,
                   "the watcher to hold every icon")
        check(len(machine.visible_windows()) == 1, "the window is gone")
        check(program.terminate() == 0, "SIGTERM should end the program with status 0")
        wait_until(lambda: not program_items(machine, program), 30, "the icons to leave the bus")
    finally:
        host.close()


SCENARIOS = {
    "infobereich": scenario_tray,
    "infobereich_spaeter": scenario_tray_host_later,
    "infobereich_flut": scenario_tray_flood,
}
