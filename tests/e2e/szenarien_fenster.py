"""End-to-end scenarios of the window as a user meets it: the menu bar
clicked with the pointer and read from the widgets, the window's icon,
windows a script asks for, and a reopened window's state."""

import json
import pathlib

from accessibility import Accessibility, sensitive
from harness import wait_until
from menue import APPLICATION, MENU_TITLES, MenuUser, popover_items

DIALOG_TITLE = "Export-Ordner wählen"
PROGRAM_ICON = pathlib.Path(__file__).resolve().parents[2] / "icons/icon.png"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def answer_panel(machine, keys):
    """Waits for the folder panel and types into it, as a user would."""
    panel = wait_until(lambda: machine.windows_titled(DIALOG_TITLE), 30, "the folder panel")[0]
    machine.type_into(panel, keys)
    wait_until(lambda: not machine.windows_titled(DIALOG_TITLE), 30, "the folder panel to close")


def choose_folder(folder):
    return [["key", "ctrl+l"], ["type", str(folder) + "/"], ["key", "Return"]]


def scenario_menu_bar(machine, servers):
    """Every menu opens on a click and every item in it is usable; the export
    entry opens the folder panel, and its shown label follows every choice."""
    with Accessibility(machine) as widgets:
        machine.launch("--adresse", "http://127.0.0.1:8100/laden")
        servers.reports.report("laden-bereit")
        window = wait_until(machine.visible_windows, 30, "the window")[0]
        user = MenuUser(machine, widgets, window)

        for title in MENU_TITLES:
            popover = user.open(title)
            items = popover_items(popover)
            check(items, f"the {title} menu shows no items")
            dead = [(item["name"], item["states"]) for item in items if not sensitive(item)]
            check(not dead, f"the {title} menu shows insensitive items: {dead}")
            user.close(title)

        labels = user.shown_labels("File")
        check(labels[:1] == ["Export-Ordner: Downloads …"], f"the File menu starts with {labels[:1]}")

        # Chosen from the page: the shown entry changes in place.
        memory = machine.home / ".config/ch.morvantel.studio/export-ordner.txt"
        chosen = machine.home / "Exporte"
        chosen.mkdir()
        servers.reports.push_step("waehlen wahl")
        answer_panel(machine, choose_folder(chosen))
        check(servers.reports.report("gewaehlt-wahl") == {"name": "Exporte", "pfad": str(chosen)},
              "the page's choice was not answered")
        labels = user.shown_labels("File")
        check(labels[:1] == ["Export-Ordner: Exporte …"], f"after the page's choice File shows {labels[:1]}")

        # Chosen through the menu, with the pointer.
        other = machine.home / "Ablage"
        other.mkdir()
        user.pick("File", "Export-Ordner: Exporte …")
        answer_panel(machine, choose_folder(other))
        wait_until(lambda: memory.exists() and memory.read_text().strip() == str(other), 30,
                   "the menu's choice in the memory file")
        labels = user.shown_labels("File")
        check(labels[:1] == ["Export-Ordner: Ablage …"], f"after the menu's choice File shows {labels[:1]}")


def folder_panels(tree):
    """The folder panels the program shows, as the accessibility tree has them."""
    return [node for app in tree for node in app["children"] if node["name"] == DIALOG_TITLE]


def scenario_many_choices(machine, servers):
    """Seventy calls of the page's folder command at once, each with a 1 MiB
    argument, show one folder panel; one Escape answers them all, with the
    folder unchanged, and no panel is left."""
    with Accessibility(machine) as widgets:
        machine.launch("--adresse", "http://127.0.0.1:8100/laden")
        servers.reports.report("laden-bereit")
        wait_until(machine.visible_windows, 30, "the window")
        servers.reports.push_step("viele 70,1048576")
        servers.reports.report("viele-unterwegs")
        panels = widgets.wait_for(folder_panels, "the folder panel", application=APPLICATION)
        check(len(panels) == 1, f"{len(panels)} folder panels are open: {[p['role'] for p in panels]}")
        check(len(machine.windows_titled(DIALOG_TITLE)) == 1, "more than one folder panel window is open")

        answer_panel(machine, [["key", "Escape"]])
        unchanged = {"name": "Downloads", "pfad": str(machine.downloads)}
        answers = servers.reports.report("viele")
        check(len(answers) == 70, f"{len(answers)} of 70 calls were answered")
        check(all(answer == unchanged for answer in answers), f"the calls were answered {answers[:3]} …")
        check(not folder_panels(widgets.tree(APPLICATION)), "a folder panel is open after all calls were answered")


def scenario_icon(machine, servers):
    """The window carries the program's own picture as its icon."""
    machine.launch("--adresse", "http://127.0.0.1:8100/leer")
    servers.reports.report("leer")
    window = wait_until(machine.visible_windows, 30, "the window")[0]
    reference = str(PROGRAM_ICON)
    icon = wait_until(lambda: (lambda i: i if i["sizes"] else None)(json.loads(machine.probe("icon", window, reference))),
                      30, "the window's icon (_NET_WM_ICON)")
    check(max(width for width, _ in icon["sizes"]) >= 48, f"the window's icon is too small: {icon['sizes']}")
    # 0 is the same picture; another icon differs by tens on the 0–255 scale.
    check(icon["difference"] < 4, f"the window's icon is not the program's: it differs by {icon['difference']}")


def target(kind):
    return f"http://127.0.0.1:8100/leer?ziel={kind}"


def scenario_script_windows(machine, servers):
    """window.open without a click (on load, after a timer, after an awaited
    fetch) reaches the opener once each, without an address not at all; a loop
    starts no more than eight."""
    gate = machine.root / "openers-may-end"
    gate.touch()
    program = machine.launch("--adresse", "http://127.0.0.1:8100/skriptfenster",
                             extra_env={"QUELM_E2E_OPENER_GATE": str(gate)})
    ready = servers.reports.report("skriptfenster-bereit")
    page = ready["href"]
    check(ready["fenster"] == 0, f"window.open gave the page a window on load: {ready}")
    expected = [["1", target("laden")]]
    wait_until(lambda: machine.recorded_calls("xdg-open") == expected, 30,
               f"xdg-open for the request on load; calls: {machine.recorded_calls('xdg-open')}")

    # "ohne" asks for a window without an address first, which opens nothing,
    # then for one with an address; the later exact lists catch a late opener.
    for step in ("ohne", "zeit", "abruf"):
        servers.reports.push_step(step)
        answer = servers.reports.report("skriptfenster-" + step)
        check(answer == {"href": page, "fenster": 0}, f"{step}: the page reported {answer}")
        expected.append(["1", target(step)])
        wait_until(lambda: machine.recorded_calls("xdg-open") == expected, 30,
                   f"xdg-open for the request {step}; calls: {machine.recorded_calls('xdg-open')}")

    # Openers that do not end: a loop of forty requests finds at most eight running.
    gate.unlink()
    servers.reports.push_step("schleife 40")
    answer = servers.reports.report("skriptfenster-schleife")
    check(answer == {"href": page, "fenster": 0}, f"the loop: the page reported {answer}")
    dropped = lambda: [line for line in program.stderr().splitlines() if line.startswith("App-Hülle: ")]
    in_loop = lambda: [call for call in machine.recorded_calls("xdg-open") if "ziel=schleife-" in call[-1]]
    wait_until(lambda: len(in_loop()) + len(dropped()) == 40, 30,
               f"every request of the loop started or refused; started {len(in_loop())}, refused {len(dropped())}")
    check(0 < len(in_loop()) <= 8, f"{len(in_loop())} openers ran at once")
    check(len(dropped()) >= 32, f"only {len(dropped())} requests were refused")
    gate.touch()
    # The scenario's folder goes when it ends: every opener must be gone by then.
    ended = lambda: len(machine.recorded_calls("xdg-open-ended"))
    wait_until(lambda: ended() == len(machine.recorded_calls("xdg-open")), 30,
               f"every opener to end once its gate is open; {ended()} of "
               f"{len(machine.recorded_calls('xdg-open'))} ended")

    check(all(not path.startswith("/leer?ziel=") for _, path in servers.reports.paths),
          "the program itself loaded an address meant for the browser")
    check(len(machine.visible_windows()) == 1, "a second window opened")


def outer_rectangle(geometry):
    left, right, top, bottom = geometry["frame"]
    return [geometry["x"] - left, geometry["y"] - top,
            geometry["width"] + left + right, geometry["height"] + top + bottom]


def scenario_reopen(machine, servers):
    """A window closed and shown again by another launch comes back as it was:
    maximized when it was maximized, restored when the user had restored it."""
    workarea = wait_until(lambda: (lambda d: d["workarea"] if d["manager"] and d["workarea"] else None)(
        json.loads(machine.probe("desktop"))), 30, "the window manager")
    program = machine.launch("--adresse", "http://127.0.0.1:8100/leer")
    servers.reports.report("leer")
    window = wait_until(machine.visible_windows, 30, "the window")[0]

    def filling():
        geometry = json.loads(machine.probe("geometry", window))
        return geometry["maximized"] and outer_rectangle(geometry) == workarea

    wait_until(filling, 30, f"the window to fill the work area {workarea}")
    machine.probe("close", window)
    wait_until(lambda: not machine.visible_windows(), 30, "the window to hide after the close request")
    check(machine.launch("--adresse", "lokal").wait(60, "the second launch to hand over") == 0,
          "the second launch failed")
    shown = wait_until(machine.visible_windows, 30, "the window to show again")
    check(shown == [window], f"another window was shown: {shown}, not {window}")
    wait_until(filling, 30, f"the shown window to fill the work area {workarea} again; "
                            f"it is {json.loads(machine.probe('geometry', window))}")

    # Restored by the user before it is hidden, it comes back restored.
    machine.probe("unmaximize", window)
    restored = lambda: (lambda g: not g["maximized"] and (g["width"], g["height"]) == (1440, 900))(
        json.loads(machine.probe("geometry", window)))
    wait_until(restored, 30, f"the restored window; it is {json.loads(machine.probe('geometry', window))}")
    machine.probe("close", window)
    wait_until(lambda: not machine.visible_windows(), 30, "the restored window to hide")
    check(machine.launch("--adresse", "lokal").wait(60, "the third launch to hand over") == 0,
          "the third launch failed")
    wait_until(lambda: machine.visible_windows() == [window], 30, "the restored window to show again")
    wait_until(restored, 30, f"the window shown again at 1440 × 900, not maximized; "
                             f"it is {json.loads(machine.probe('geometry', window))}")
    check(program.running(), "the first instance ended")


SCENARIOS = {
    "menueleiste": scenario_menu_bar,
    "fenstersymbol": scenario_icon,
    "skriptfenster": scenario_script_windows,
    "wiederoeffnen": scenario_reopen,
    "ordner_viele_aufrufe": scenario_many_choices,
}
# Scenarios that need a window manager: maximizing and its restoring are its business.
WITH_WINDOW_MANAGER = {"menueleiste", "wiederoeffnen"}
