"""End-to-end scenarios of downloads where a file used to get lost or stay hidden.

The user clicks a link that fills the page, with the real pointer; what is
checked is what lands on the disk, what the menu shows and what the
program writes on standard error.
"""

import os
import re
import subprocess
import urllib.parse

from accessibility import Accessibility
from harness import wait_until
from menue import MenuUser

MEMORY = ".config/ch.morvantel.studio"
DIALOG_TITLE = "Export-Ordner wählen"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def files_in(folder):
    return sorted(p.name for p in folder.iterdir()) if folder.is_dir() else []


def hidden(folder):
    return [name for name in files_in(folder) if name.startswith(".")]


def open_link_page(machine, servers, target):
    """Launches the program on a page whose one link (the whole page) leads to `target`."""
    program = machine.launch("--adresse", "http://127.0.0.1:8100/klick?ziel=" + urllib.parse.quote(target, safe=""))
    servers.reports.report("klick-bereit")
    window = wait_until(machine.visible_windows, 30, "the window")[0]
    return program, window


def click_link(machine, window, count=1):
    """Real pointer clicks in the middle of the window, where the link is."""
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=machine.env,
                              capture_output=True, text=True, timeout=30, check=True).stdout
    values = dict(line.split("=", 1) for line in geometry.split())
    x = int(values["X"]) + int(values["WIDTH"]) // 2
    y = int(values["Y"]) + int(values["HEIGHT"]) // 2
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "--repeat", str(count),
                    "--delay", "60", "1"], env=machine.env, check=True, timeout=30)


def requests_of(servers, path):
    return sum(1 for _, p in servers.reports.paths if p == path)


def arrived(folder, name, contents):
    """True once `name` is the folder's only entry and holds one of `contents`."""
    def done():
        if files_in(folder) != [name]:
            return False
        return (folder / name).read_bytes() in contents
    return done


def scenario_no_downloads_folder(machine, servers):
    """No ~/Downloads on a fresh account: it is created and the file lands in it under its own name."""
    machine.downloads.rmdir()
    program, window = open_link_page(machine, servers, "/download/bericht.txt?v=1")
    click_link(machine, window)
    wait_until(arrived(machine.downloads, "bericht.txt", {b"Inhalt v=1\n"}), 60,
               f"bericht.txt in a created ~/Downloads; it holds {files_in(machine.downloads)}")
    check("App-Hülle" not in program.stderr(), f"unexpected diagnostics: {program.stderr()!r}")


def scenario_memory_file_unwritable(machine, servers):
    """The memory file cannot be written: the line on stderr, and the choice still holds for this run."""
    blocker = machine.home / MEMORY
    blocker.parent.mkdir(parents=True)
    blocker.write_text("kein Ordner")  # a file where the memory file's folder belongs
    with Accessibility(machine) as widgets:
        program, window = open_link_page(machine, servers, "/download/bericht.txt?v=2")
        user = MenuUser(machine, widgets, window)

        chosen = machine.home / "Exporte"
        chosen.mkdir()
        entry = user.shown_labels("File")[0]
        check(entry == "Export-Ordner: Downloads …", f"the File menu starts with {entry!r}")
        user.pick("File", entry)
        panel = wait_until(lambda: machine.windows_titled(DIALOG_TITLE), 30, "the folder panel")[0]
        machine.type_into(panel, [["key", "ctrl+l"], ["type", str(chosen) + "/"], ["key", "Return"]])
        wait_until(lambda: not machine.windows_titled(DIALOG_TITLE), 30, "the folder panel to close")

        line = re.compile(r"^App-Hülle: Export-Ordner nicht gemerkt \(.+\)$", re.M)
        wait_until(lambda: line.search(program.stderr()), 30, f"the diagnostic line; stderr: {program.stderr()!r}")
        check(blocker.read_text() == "kein Ordner", "the file in the way was changed")
        wait_until(lambda: user.shown_labels("File")[0] == "Export-Ordner: Exporte …", 30,
                   "the menu entry to name the chosen folder")

        click_link(machine, window)
        wait_until(arrived(chosen, "bericht.txt", {b"Inhalt v=2\n"}), 60,
                   f"the download in the chosen folder; it holds {files_in(chosen)}")
        check(files_in(machine.downloads) == [], f"~/Downloads got {files_in(machine.downloads)}")


def scenario_double_click(machine, servers):
    """A double click on a download link: one complete file, nothing hidden."""
    target = "/zugleich/bericht.txt"
    program, window = open_link_page(machine, servers, target)
    click_link(machine, window, count=2)
    servers.reports.wait_for(lambda r: requests_of(servers, target) >= 2, 60, "the second download to start")
    contents = {(f"Teil {n} " * 40000).encode() for n in (1, 2)}
    wait_until(arrived(machine.downloads, "bericht.txt", contents), 60,
               f"one complete bericht.txt and nothing hidden; the folder holds {files_in(machine.downloads)}")
    check(requests_of(servers, target) == 2, f"{requests_of(servers, target)} downloads started, not two")



def scenario_long_name(machine, servers):
    """A file whose name has 240 bytes arrives under that name."""
    long_name = "Langer-Name-" + "x" * 224 + ".txt"
    check(len(long_name.encode()) == 240, "the long name must be 240 bytes")
    program, window = open_link_page(machine, servers, f"/download/{long_name}?v=lang")
    click_link(machine, window)
    wait_until(arrived(machine.downloads, long_name, {b"Inhalt v=lang\n"}), 60,
               f"the file of the 240-byte name; the folder holds {files_in(machine.downloads)}")


def fitted(name, limit, number=None):
    """`name` cut to `limit` bytes at a character's end, its extension and counter kept."""
    stem, dot, extension = name.rpartition(".")
    tail = (f" ({number})" if number else "") + dot + extension
    return stem.encode()[:limit - len(tail.encode())].decode(errors="ignore") + tail


def scenario_too_long_name(machine, servers, name, folder_in_the_way=False):
    """A name beyond the folder's limit arrives shortened, never left hidden; beside a folder in its way too."""
    limit = os.pathconf(machine.downloads, "PC_NAME_MAX")
    check(len(name.encode()) > limit, f"the name must exceed the folder's limit of {limit} bytes")
    if folder_in_the_way:
        (machine.downloads / fitted(name, limit)).mkdir()
    expected = fitted(name, limit, 2 if folder_in_the_way else None)
    program, window = open_link_page(machine, servers, f"/download/{urllib.parse.quote(name)}?v=zulang")
    click_link(machine, window)
    folder_name = [fitted(name, limit)] if folder_in_the_way else []
    try:
        wait_until(lambda: files_in(machine.downloads) == sorted([expected, *folder_name])
                   and (machine.downloads / expected).read_bytes() == b"Inhalt v=zulang\n", 60,
                   f"the file under {expected!r}")
    except AssertionError as failure:
        raise AssertionError(f"{failure}; the folder holds {files_in(machine.downloads)}") from None
    diagnostics = [line for line in program.stderr().splitlines() if line.startswith("App-Hülle")]
    wanted = ([f"App-Hülle: {machine.downloads / fitted(name, limit)} nicht ersetzt (Is a directory (os error 21))"
               " — lege daneben ab."] if folder_in_the_way else [])
    check(diagnostics == wanted, f"diagnostics {diagnostics!r}, not {wanted!r}")


CJK_268 = "\u6587" * 88 + ".pdf"   # 88 three-byte characters and the extension
UMLAUT_258 = "\u00e4" * 127 + ".txt"  # 127 two-byte characters and the extension

SCENARIOS = {
    "downloads_ohne_ordner": scenario_no_downloads_folder,
    "merkdatei_gesperrt": scenario_memory_file_unwritable,
    "downloads_doppelklick": scenario_double_click,
    "downloads_langer_name": scenario_long_name,
    "downloads_name_258": lambda machine, servers: scenario_too_long_name(machine, servers, UMLAUT_258),
    "downloads_name_268": lambda machine, servers: scenario_too_long_name(machine, servers, CJK_268),
    "downloads_name_268_daneben":
        lambda machine, servers: scenario_too_long_name(machine, servers, CJK_268, folder_in_the_way=True),
}
