"""End-to-end scenario of the screen, window and web-view commands as the
page sees them, checked against what X and the window manager report:
the monitors, the pointer moved for real, the maximize toggle, the web
view's place in the window, WebKit's inspector, the page's test doubles,
the desktop's light or dark style switched while the program runs, and
the place of the window once the user has closed (hidden) it."""

import itertools
import json
import pathlib
import re
import subprocess

from accessibility import python_with_atspi
from harness import end_process, wait_until

PORTAL = pathlib.Path(__file__).resolve().parent / "einstellungsportal.py"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def step(servers, name):
    """Asks the page for one step and waits for its report."""
    servers.reports.push_step(name)
    return servers.reports.report("bildschirm-" + name.replace(" ", "-"))


def value(outcome, what):
    check(outcome.get("ok"), f"{what} was rejected: {outcome}")
    return outcome["value"]


def physical(**fields):
    return {"unit": "physical", **fields}


def randr_monitors(machine):
    """The monitors as X's RandR lists them: (name, x, y, width, height)."""
    listing = subprocess.run(["xrandr", "--listmonitors"], env=machine.env, capture_output=True, text=True,
                             check=True, timeout=30).stdout
    found = []
    for line in listing.splitlines()[1:]:
        match = re.match(r"\s*\d+: \S+ (\d+)/\d+x(\d+)/\d+\+(-?\d+)\+(-?\d+)\s+(\S+)", line)
        check(match, f"cannot read the xrandr line {line!r}")
        width, height, x, y, name = match.groups()
        found.append((name, int(x), int(y), int(width), int(height)))
    return found


def geometry(machine, window):
    return json.loads(machine.probe("geometry", window))


def check_monitors(machine, servers, workarea):
    (name, x, y, width, height), = randr_monitors(machine)
    expected = {"name": name, "position": physical(x=x, y=y), "size": physical(width=width, height=height),
                "workArea": {"position": physical(x=workarea[0], y=workarea[1]),
                             "size": physical(width=workarea[2], height=workarea[3])},
                "scaleFactor": 1}
    answers = step(servers, "monitore")
    check(value(answers["alle"], "available_monitors") == [expected],
          f"the monitors: {answers['alle']}, X has {expected}")
    for key in ("primaer", "aktuell", "punkt", "logischerPunkt"):
        check(value(answers[key], key) == expected, f"{key}: {answers[key]}, X has {expected}")
    check(value(answers["ausserhalb"], "a point off the screen") is None, f"off the screen: {answers['ausserhalb']}")
    for key, command in (("szene", "scene_identifier"), ("aktivitaet", "activity_name")):
        check(answers[key] == {"ok": False, "error": f"Command plugin:window|{command} is not available here"},
              f"{command}: {answers[key]}")


def check_pointer(machine, servers):
    for number, (x, y) in enumerate([(321, 234), (1500, 77), (0, 1199)]):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], env=machine.env, check=True, timeout=30)
        answer = step(servers, f"zeiger {number}")
        check(value(answer, "cursor_position") == physical(x=x, y=y),
              f"the pointer moved to {x},{y}; the page sees {answer}")


def check_maximize_toggle(machine, servers, window):
    for number, maximized in enumerate([False, True]):
        check(value(step(servers, f"maximieren {number}"), "internal_toggle_maximize") is None,
              "the maximize toggle answered something")
        wait_until(lambda: geometry(machine, window)["maximized"] == maximized, 30,
                   f"the window manager to report maximized={maximized} (_NET_WM_STATE); "
                   f"it reports {geometry(machine, window)}")
        state = step(servers, f"zustand {number}")
        check(value(state, "is_maximized") == maximized, f"the page sees maximized={state}, the window manager {maximized}")


def check_webview(machine, servers, window):
    shape = geometry(machine, window)
    answers = step(servers, "webview")
    check(value(answers["alle"], "get_all_webviews") == [{"label": "haupt", "windowLabel": "haupt"}],
          f"the web views: {answers['alle']}")
    check(value(answers["fenster"], "the web-view windows") == ["haupt"], f"the web-view windows: {answers['fenster']}")
    size = value(answers["groesse"], "webview_size")
    position = value(answers["lage"], "webview_position")
    shown = answers["sichtbar"]
    # The page itself measures its viewport; the web view fills the window
    # below the menu bar, which X knows the size of.
    check(size == physical(width=shown["breite"], height=shown["hoehe"]),
          f"webview_size {size}, the page's viewport {shown}")
    check(position["x"] == 0 and position["y"] > 0, f"webview_position {position}: below the menu bar, at the left")
    check(size["width"] == shape["width"] and position["y"] + size["height"] == shape["height"],
          f"the web view {position} {size} does not fill the window {shape} below the menu bar")
    left, right, top, bottom = shape["frame"]
    check(value(answers["innen"], "inner_position") == {"x": shape["x"], "y": shape["y"] + position["y"]},
          f"inner_position {answers['innen']}, X has the window at {shape}")
    check(value(answers["aussen"], "outer_position") == {"x": shape["x"] - left, "y": shape["y"] - top},
          f"outer_position {answers['aussen']}, X has the window at {shape}")


def context_menu(machine, window):
    """The size of the page's context menu as X shows it, opened with a
    real right click in the page and closed again with Escape."""
    shape = geometry(machine, window)
    x, y = shape["x"] + shape["width"] // 2, shape["y"] + shape["height"] // 2
    shown = lambda: [(p["width"], p["height"]) for p in json.loads(machine.probe("popups")) if p["width"] > 1]
    # Right after a pop-up or the docked inspector has gone, the first
    # press may go nowhere; a user then clicks again.
    menus = []
    for _ in range(4):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x - 40), str(y - 40), "mousemove", "--sync", str(x),
                        str(y), "click", "3"], env=machine.env, check=True, timeout=30)
        try:
            menus = wait_until(shown, 5, "the page's context menu")
            break
        except AssertionError:
            continue
    check(menus, "the page's context menu did not open on four right clicks")
    check(len(menus) == 1, f"expected one context menu, X shows {menus}")
    subprocess.run(["xdotool", "key", "Escape"], env=machine.env, check=True, timeout=30)
    wait_until(lambda: not shown(), 30, "the context menu to close")
    return menus[0]


def check_devtools(machine, servers, window):
    """WebKit docks its inspector in the window below the page: the page's
    own view of itself shrinks while it is open, and grows back after.
    Until the page asks for it, the page's context menu does not offer it."""
    before = step(servers, "webview vorher")
    full = before["sichtbar"]["hoehe"]
    check(full == value(before["groesse"], "webview_size")["height"], f"the page does not fill its web view: {before}")
    viewports = iter(range(1000))

    def viewport_height():
        return step(servers, f"ansicht {next(viewports)}")["hoehe"]

    # The developer extras, which add "Inspect Element" to the page's
    # context menu, are off until the page asks for its tools.
    plain_menu = context_menu(machine, window)

    check(value(step(servers, "werkzeuge 0"), "internal_toggle_devtools") is True, "the toggle did not open")
    wait_until(lambda: viewport_height() < full * 0.9, 60, f"the inspector to take room below the page ({full} px high)")
    print("screenshot:", machine.screenshot("werkzeuge"))
    check(value(step(servers, "werkzeuge 1"), "internal_toggle_devtools") is False, "the toggle did not close")
    wait_until(lambda: viewport_height() == full, 30, f"the page to fill its {full} px again after the inspector closed")

    # Asked for once, they stay on for this web view: its context menu has grown by that entry.
    menu = context_menu(machine, window)
    check(menu[1] > plain_menu[1], f"the context menu did not grow by the inspector's entry: {plain_menu} then {menu}")


def check_test_doubles(servers):
    answers = step(servers, "doppel")
    doubled = answers["gedoppelt"]
    check(doubled["fenster"] == {"ok": True, "value": ["erstes", "zweites"]}, f"fake windows: {doubled['fenster']}")
    check(doubled["ansichten"] == {"ok": True, "value": [{"label": "erstes", "windowLabel": "erstes"},
                                                         {"label": "zweites", "windowLabel": "zweites"}]},
          f"fake web views: {doubled['ansichten']}")
    check(doubled["titel"] == {"ok": False, "error": "vom Doppel abgelehnt"}, f"the handler's rejection: {doubled['titel']}")
    check(doubled["erkennen"] == {"ok": True, "value": [{"id": "doppel"}]}, f"the handler's answer: {doubled['erkennen']}")
    check(doubled["fremd"] == {"ok": False, "error": 'Command plugin:window|title: there is no window "drittes".'},
          f"a label outside the fakes: {doubled['fremd']}")
    check(answers["gesehen"] == [["plugin:window|title", {"label": "zweites"}], ["chatapps_erkennen", {}]],
          f"the handler saw {answers['gesehen']}")
    after = answers["danach"]
    check(after == {"fenster": {"ok": True, "value": ["haupt"]}, "titel": {"ok": True, "value": "Quelm"}},
          f"after clearing the doubles the bridge answers again: {after}")


class SettingsPortal:
    """The desktop's settings portal (a stand-in) on the program's session bus."""

    def __init__(self, machine, scheme):
        self.process = subprocess.Popen([python_with_atspi(), str(PORTAL), str(scheme)], env=machine.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        check(self.process.stdout.readline().strip() == "ready", "the settings portal did not start")

    def switch(self, scheme):
        self.process.stdin.write(f"{scheme}\n")
        self.process.stdin.flush()
        check(self.process.stdout.readline().split() == ["changed", str(scheme)],
              f"the settings portal did not announce the scheme {scheme}")

    def close(self):
        self.process.stdin.close()
        end_process(self.process)


def check_theme(servers, portal):
    """The page sees the desktop's style, and sees it change while it runs."""
    asked = itertools.count()
    theme = lambda: step(servers, f"thema {next(asked)}")
    # The portal said "prefer dark" before the program started; it reads
    # that without waiting for it, so the first answers may still be GTK's.
    wait_until(lambda: theme() == {"ok": True, "value": "dark"}, 30, "the page to see the portal's dark style")
    portal.switch(2)
    wait_until(lambda: theme() == {"ok": True, "value": "light"}, 30,
               "the page to see the style switched to light while the program runs")


def check_hidden_place(machine, servers, window):
    """Closed with Ctrl+W the window hides; its page still runs and is told
    the place the window had, where it shows again."""
    shown = step(servers, "lage 0")
    check(value(shown["sichtbar"], "is_visible") is True, f"the window is not visible to its page: {shown}")
    shape = geometry(machine, window)
    left, right, top, bottom = shape["frame"]
    outer = {"x": shape["x"] - left, "y": shape["y"] - top}
    check(value(shown["aussen"], "outer_position") == outer, f"outer_position {shown['aussen']}, X has {shape}")
    machine.type_into(window, [["key", "ctrl+w"]])
    wait_until(lambda: not machine.visible_windows(), 30, "the window to hide on Ctrl+W")
    hidden = step(servers, "lage 1")
    check(hidden["sichtbar"] == {"ok": True, "value": False}, f"the hidden window tells its page {hidden['sichtbar']}")
    check(hidden["innen"] == shown["innen"] and hidden["aussen"] == shown["aussen"],
          f"hidden, the window tells {hidden}; shown it told {shown}")


def scenario_screen(machine, servers):
    """The page's view of the screen, the window and its web view matches X's."""
    workarea = wait_until(lambda: (lambda d: d["workarea"] if d["manager"] and d["workarea"] else None)(
        json.loads(machine.probe("desktop"))), 30, "the window manager")
    portal = SettingsPortal(machine, 1)
    try:
        program = machine.launch("--adresse", "http://127.0.0.1:8100/bildschirm")
        servers.reports.report("bildschirm-bereit")
        window = wait_until(machine.visible_windows, 30, "the window")[0]
        wait_until(lambda: geometry(machine, window)["maximized"], 30, "the window to open maximized")

        check_monitors(machine, servers, workarea)
        check_pointer(machine, servers)
        check_maximize_toggle(machine, servers, window)
        check_webview(machine, servers, window)
        check_test_doubles(servers)
        check_devtools(machine, servers, window)
        check_theme(servers, portal)
        check_hidden_place(machine, servers, window)
        check(program.terminate() == 0, "SIGTERM should end the program with status 0")
    finally:
        portal.close()


SCENARIOS = {"bildschirm": scenario_screen}
WITH_WINDOW_MANAGER = {"bildschirm"}
