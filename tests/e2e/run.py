"""End-to-end tests of the program: one scenario per call.

    run.py SCENARIO --program PATH --probe PATH --artifacts FOLDER

Each scenario starts the real program in a real window against the local
test servers and checks what the page, the servers and the disk saw.
"""

import argparse
import json
import pathlib
import re
import subprocess
import sys

import szenarien_bearbeiten
import szenarien_bildschirm
import szenarien_chatapps
import szenarien_downloads
import szenarien_feind
import szenarien_fenster
import szenarien_grenze
import szenarien_infobereich
import szenarien_rahmen
import szenarien_seitenmenue
from accessibility import Accessibility
from harness import Machine, PrivateDisplay, wait_until
from menue import MenuUser
from server import Servers

ROOT = pathlib.Path(__file__).resolve().parents[2]
PRODUCT = json.loads((ROOT / "config/produkt.json").read_text())
USER_AGENT = ("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 "
              "(KHTML, like Gecko) Version/17.0 Safari/605.1.15 KalmwerdeStudioApp/1")
RECORD_KEYS = ["id", "name", "gefunden", "eingetragen", "weg", "hinweis"]
COMMANDS = ["chatapps_erkennen", "chatapps_eintragen", "exportordner_lesen", "exportordner_waehlen"]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def refused(outcome, command):
    expected = f"Command {command} not allowed by ACL"
    check(outcome == {"ok": False, "error": expected}, f"{command}: expected the refusal {expected!r}, got {outcome}")


def check_records(outcome, what):
    check(outcome.get("ok"), f"{what} was rejected: {outcome}")
    records = outcome["value"]
    check(isinstance(records, list) and len(records) == 5, f"{what}: expected five records, got {records}")
    for record in records:
        check(list(record) == RECORD_KEYS, f"{what}: record keys {list(record)}")
    return {r["id"]: r for r in records}


def file_menu(machine):
    menu = machine.menu()
    files = [entry for entry in menu if entry.get("label") == "File"]
    check(files, f"the menu bar has no 'File' entry: {[e.get('label') for e in menu]}")
    return menu, files[0]["items"]


def scenario_page(machine, servers):
    """User agent, title, menu, the four commands and the refusals."""
    program = machine.launch("--adresse", "lokal")
    results = servers.reports.report("haupt")
    check(results["userAgent"] == USER_AGENT, f"the page sees the user agent {results['userAgent']!r}")
    check(USER_AGENT in servers.reports.user_agents, f"the server saw {set(servers.reports.user_agents)}")
    check(results["hasQuelm"], "the page has no window.quelm")

    check_records(results["erkennen"], "chatapps_erkennen")
    apps = check_records(results["eintragen"], "chatapps_eintragen for cursor")
    check(apps["cursor"]["eingetragen"] is True, f"cursor is not entered: {apps['cursor']}")
    config = json.loads((machine.home / ".cursor/mcp.json").read_text())
    endpoint = config["mcpServers"]["kalmwerde-studio"]["url"]
    check(endpoint == "http://127.0.0.1:8100/mcp", f"~/.cursor/mcp.json holds {endpoint!r}")

    bad = results["falschesArgument"]
    check(not bad["ok"] and "id" in bad["error"] and "chatapps_eintragen" in bad["error"],
          f"a numeric id should be refused naming the key and the command: {bad}")
    check(results["unbekannt"] == {"ok": False, "error": "Unbekannte Chat-App."}, f"unknown app: {results['unbekannt']}")
    check(results["lesen"] == {"ok": True, "value": {"name": "Downloads", "pfad": str(machine.downloads)}},
          f"exportordner_lesen answered {results['lesen']}")
    refused(results["dialog"], "plugin:dialog|open")

    frame = servers.reports.report("rahmen")
    check(frame["origin"] == servers.foreign_origin, f"the frame reported the origin {frame['origin']}")
    check(frame["hasQuelm"], "the frame has no window.quelm")
    for command in COMMANDS:
        refused(frame[command], command)

    check(len(machine.visible_windows()) == 1, "expected one visible window titled Quelm")
    menu, items = file_menu(machine)
    check(items and items[0]["label"] == "Export-Ordner: Downloads …", f"File starts with {items[:1]}")
    check(len(items) > 1 and items[1] == {"separator": True}, f"no separator below the export entry: {items[:2]}")
    print("screenshot:", machine.screenshot("fenster"))

    check(program.terminate() == 0, "SIGTERM should end the program with status 0")


def scenario_foreign(machine, servers):
    """A page of a foreign origin may call none of the commands."""
    machine.launch("--adresse", f"{servers.foreign_origin}/fremd")
    results = servers.reports.report("fremd")
    check(results["origin"] == servers.foreign_origin, f"the page reported {results['origin']}")
    check(results["hasQuelm"], "the foreign page has no window.quelm")
    for command in COMMANDS:
        refused(results[command], command)
    check(not (machine.home / ".cursor/mcp.json").exists(), "a refused call wrote ~/.cursor/mcp.json")


def files_in(folder):
    return sorted(p.name for p in folder.iterdir())


def scenario_downloads(machine, servers):
    """Downloads land in the export folder; a broken one leaves nothing."""
    machine.launch("--adresse", "http://127.0.0.1:8100/laden")
    servers.reports.report("laden-bereit")
    target = machine.downloads / "bericht.txt"

    def content_is(text):
        return lambda: target.exists() and target.read_text() == text and files_in(machine.downloads) == ["bericht.txt"]

    servers.reports.push_step("link v=1")
    wait_until(content_is("Inhalt v=1\n"), 60, f"bericht.txt from the first download; folder: {files_in(machine.downloads)}")
    servers.reports.push_step("navigation v=2")
    wait_until(content_is("Inhalt v=2\n"), 60, f"bericht.txt replaced by the second; folder: {files_in(machine.downloads)}")

    servers.reports.push_step("broken x")
    check(servers.reports.event("broken-started").wait(60), "the broken download never started")
    temporary = re.compile(r"^\.kaputt\.bin\.\d+\.laeuft$")
    wait_until(lambda: any(temporary.match(n) for n in files_in(machine.downloads)), 60,
               f"the broken download's hidden temporary file; folder: {files_in(machine.downloads)}")
    servers.reports.event("break-now").set()
    wait_until(lambda: files_in(machine.downloads) == ["bericht.txt"], 60,
               f"the broken download's temporary file to go; folder: {files_in(machine.downloads)}")
    servers.reports.push_step("stop x")


def scenario_new_window(machine, servers):
    """A target=_blank link clicked for real goes to xdg-open, no window opens."""
    machine.launch("--adresse", "http://127.0.0.1:8100/blank")
    servers.reports.report("blank-bereit")
    windows = wait_until(machine.visible_windows, 30, "the window")
    check(len(windows) == 1, f"expected one window, found {windows}")
    machine.click(windows[0])
    calls = wait_until(lambda: machine.recorded_calls("xdg-open"), 30, "xdg-open to be started")
    check(calls == [["1", "http://127.0.0.1:8100/leer?ziel=extern&x=1"]], f"xdg-open was called as {calls}")
    check(len(machine.visible_windows()) == 1, "a second window opened")
    check(all(path != "/leer?ziel=extern&x=1" for _, path in servers.reports.paths),
          "the program itself loaded the new window's address")


def scenario_lifecycle(machine, servers):
    """Closing hides, a second launch shows again, the menu's Close Window
    hides as well, and its Quit ends the program with status 0."""
    with Accessibility(machine) as widgets:
        program = machine.launch("--adresse", "lokal")
        servers.reports.report("haupt")
        windows = wait_until(machine.visible_windows, 30, "the window")
        loads = sum(1 for port, path in servers.reports.paths if path.startswith("/?"))

        machine.probe("close", windows[0])
        wait_until(lambda: not machine.visible_windows(), 30, "the window to hide after the close request")
        check(program.running(), "closing the window ended the program")

        show_again(machine, "the second launch")
        check(program.running(), "the first instance ended")
        reloaded = sum(1 for port, path in servers.reports.paths if path.startswith("/?"))
        check(reloaded == loads, "showing the window again reloaded the page")

        user = MenuUser(machine, widgets, windows[0])
        labels = user.shown_labels("File")
        check("Close Window" in labels and "Quit" in labels, f"File lacks Close Window or Quit: {labels}")
        user.pick("File", "Close Window")
        wait_until(lambda: not machine.visible_windows(), 30, "the window to hide after the menu's Close Window")
        check(program.running(), "the menu's Close Window ended the program")

        # Hidden, the program is reached by the next launch; Quit is then chosen from its menu.
        show_again(machine, "the third launch")
        user.pick("File", "Quit")
        check(program.wait(30, "Quit to end the program") == 0, "Quit should end the program with status 0")


def show_again(machine, what):
    """Another launch hands over to the running program, which shows its window again."""
    second = machine.launch("--adresse", "lokal")
    check(second.wait(60, f"{what} to hand over and end") == 0, f"{what} failed")
    wait_until(machine.visible_windows, 30, f"the window to show again after {what}")


def scenario_beta(machine, servers):
    """--adresse=Beta is no alias: diagnostic line, then the production address."""
    beta = PRODUCT["adressen"]["beta"]
    proxy = {"https_proxy": servers.allowed_origin, "HTTPS_PROXY": servers.allowed_origin,
             "http_proxy": servers.allowed_origin, "no_proxy": ""}
    program = machine.launch("--adresse=Beta", extra_env=proxy)
    host = re.match(r"https://([^/]+)/", beta).group(1)
    servers.reports.wait_for(lambda r: f"{host}:443" in r.connects, 60, f"a connection to {host}")
    line = re.compile(r"^App-Hülle: «Beta» ist keine gültige Adresse \(.+\) — es gilt " + re.escape(beta) + r"\.$", re.M)
    wait_until(lambda: line.search(program.stderr()), 30, f"the diagnostic line; stderr: {program.stderr()!r}")
    check(program.terminate() == 0, "SIGTERM should end the program with status 0")


def scenario_no_display(machine, servers):
    """Without a display the application cannot be built: status 101, no window."""
    program = machine.launch("--adresse", "lokal", extra_env={"DISPLAY": "", "WAYLAND_DISPLAY": ""})
    check(program.wait(60) == 101, "a start without a display should end with status 101")
    check(program.stderr().startswith("App-Hülle konnte nicht starten: "), f"stderr: {program.stderr()!r}")
    check(not servers.reports.paths, "the page was loaded although nothing could be shown")


SCREEN = (1920, 1200)
DEFAULT_SIZE = (1440, 900)
MINIMUM_SIZE = (960, 640)
# Requested size -> the size the window takes: each side keeps its minimum.
RESIZE_CASES = [
    ((500, 400), MINIMUM_SIZE),
    ((1000, 500), (1000, 640)),
    ((700, 800), (960, 800)),
]


def window_geometry(machine, window):
    return json.loads(machine.probe("geometry", window))


def outer_rectangle(geometry):
    """The window with its frame, as the window manager places it."""
    left, right, top, bottom = geometry["frame"]
    return [geometry["x"] - left, geometry["y"] - top,
            geometry["width"] + left + right, geometry["height"] + top + bottom]


def scenario_window_size(machine, servers):
    """Under a window manager: maximized on the work area, restored to 1440 × 900, never below 960 × 640."""
    screen = wait_until(lambda: (lambda d: d if d["manager"] and d["workarea"] else None)(
        json.loads(machine.probe("desktop"))), 30, "the window manager")
    workarea = screen["workarea"]
    check(workarea[2] > DEFAULT_SIZE[0] and workarea[3] > DEFAULT_SIZE[1],
          f"the work area {workarea} must be larger than the default size to tell maximized from not")

    program = machine.launch("--adresse", "http://127.0.0.1:8100/leer")
    servers.reports.report("leer")
    window = wait_until(machine.visible_windows, 30, "the window")[0]

    wait_until(lambda: (lambda g: g["maximized"] and outer_rectangle(g) == workarea)(
        window_geometry(machine, window)), 30,
        f"the window to fill the work area {workarea}; it is {window_geometry(machine, window)}")
    print("screenshot:", machine.screenshot("maximiert"))

    machine.probe("unmaximize", window)
    wait_until(lambda: (lambda g: not g["maximized"] and (g["width"], g["height"]) == DEFAULT_SIZE)(
        window_geometry(machine, window)), 30,
        f"the restored window at {DEFAULT_SIZE}; it is {window_geometry(machine, window)}")

    for requested, expected in RESIZE_CASES:
        subprocess.run(["xdotool", "windowsize", window, *map(str, requested)], env=machine.env, check=True,
                       timeout=30)
        wait_until(lambda: (lambda g: (g["width"], g["height"]) == expected)(window_geometry(machine, window)),
                   30, f"the window at {expected} after asking for {requested}; "
                       f"it is {window_geometry(machine, window)}")
    check(program.terminate() == 0, "SIGTERM should end the program with status 0")


DIALOG_TITLE = "Export-Ordner wählen"


def answer_dialog(machine, keys):
    """Waits for the folder panel and types into it, as a user would."""
    panel = wait_until(lambda: machine.windows_titled(DIALOG_TITLE), 30, "the folder panel")[0]
    machine.type_into(panel, keys)
    wait_until(lambda: not machine.windows_titled(DIALOG_TITLE), 30, "the folder panel to close")


def scenario_folder_dialog(machine, servers):
    """The folder panel from the page and from the menu: cancel changes nothing, a choice is remembered."""
    with Accessibility(machine) as widgets:
        machine.launch("--adresse", "http://127.0.0.1:8100/laden")
        servers.reports.report("laden-bereit")
        window = wait_until(machine.visible_windows, 30, "the window")[0]
        user = MenuUser(machine, widgets, window)
        unchanged = {"name": "Downloads", "pfad": str(machine.downloads)}
        memory = machine.home / ".config/ch.morvantel.studio/export-ordner.txt"

        servers.reports.push_step("waehlen abbruch")
        answer_dialog(machine, [["key", "Escape"]])
        check(servers.reports.report("gewaehlt-abbruch") == unchanged, "a cancelled panel changed the folder")
        check(not memory.exists(), "a cancelled panel wrote the memory file")

        chosen = machine.home / "Exporte"
        chosen.mkdir()
        servers.reports.push_step("waehlen wahl")
        answer_dialog(machine, [["key", "ctrl+l"], ["type", str(chosen) + "/"], ["key", "Return"]])
        check(servers.reports.report("gewaehlt-wahl") == {"name": "Exporte", "pfad": str(chosen)},
              "the page's choice was not answered")
        check(memory.read_text().strip() == str(chosen), f"the memory file holds {memory.read_text()!r}")
        entry = user.shown_labels("File")[0]
        check(entry == "Export-Ordner: Exporte …", f"the menu entry shows {entry!r}")

        # From the menu: the entry opens the panel without waiting for it.
        other = machine.home / "Ablage"
        other.mkdir()
        user.pick("File", entry)
        answer_dialog(machine, [["key", "ctrl+l"], ["type", str(other) + "/"], ["key", "Return"]])
        wait_until(lambda: memory.read_text().strip() == str(other), 30, "the menu's choice in the memory file")
        wait_until(lambda: user.shown_labels("File")[0] == "Export-Ordner: Ablage …", 30, "the new menu label")


SCENARIOS = {
    "ordner_dialog": scenario_folder_dialog,
    "ohne_anzeige": scenario_no_display,
    "seite": scenario_page,
    "fremde_herkunft": scenario_foreign,
    "downloads": scenario_downloads,
    "neues_fenster": scenario_new_window,
    "lebenslauf": scenario_lifecycle,
    "adresse_beta": scenario_beta,
    "fenstergroesse": scenario_window_size,
    **szenarien_chatapps.SCENARIOS,
    **szenarien_downloads.SCENARIOS,
    **szenarien_feind.SCENARIOS,
    **szenarien_grenze.SCENARIOS,
    **szenarien_fenster.SCENARIOS,
    **szenarien_infobereich.SCENARIOS,
    **szenarien_rahmen.SCENARIOS,
    **szenarien_bearbeiten.SCENARIOS,
    **szenarien_bildschirm.SCENARIOS,
    **szenarien_seitenmenue.SCENARIOS,
}
WITH_WINDOW_MANAGER = {"fenstergroesse", *szenarien_fenster.WITH_WINDOW_MANAGER,
                       *szenarien_bearbeiten.WITH_WINDOW_MANAGER, *szenarien_bildschirm.WITH_WINDOW_MANAGER,
                       *szenarien_seitenmenue.WITH_WINDOW_MANAGER}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()

    servers = Servers()
    machine = Machine(str(pathlib.Path(args.program).resolve()), str(pathlib.Path(args.probe).resolve()),
                      pathlib.Path(args.artifacts).resolve(), args.scenario)
    display = PrivateDisplay(machine.root, machine.env, *SCREEN, window_manager=args.scenario in WITH_WINDOW_MANAGER)
    machine.env = display.env
    try:
        SCENARIOS[args.scenario](machine, servers)
    except Exception as failure:
        for index, launch in enumerate(machine.launches):
            print(f"--- stderr of launch {index}:\n{launch.stderr()}", file=sys.stderr)
        print(f"FAILED {args.scenario}: {failure}", file=sys.stderr)
        return 1
    finally:
        machine.close()
        display.close()
        servers.close()
    print(f"passed {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
