"""End-to-end scenario of a tray icon that the page makes, on a real
status-notifier host that no one here wrote: Debian's standalone tray
(gtk-sni-tray-standalone) with its watcher (status-notifier-watcher).

The icon is found in the host's widgets as the user sees them, clicked
with the real pointer, and its menu opened and picked from; the bus tells
whether the program's item is still there after a reload and after Quit.
"""

import json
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


SCENARIOS = {
    "infobereich": scenario_tray,
}
