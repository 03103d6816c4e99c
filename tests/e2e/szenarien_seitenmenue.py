"""End-to-end scenarios of what a page makes through window.quelm: a context
menu picked with the pointer, the page's own menu bar with a Quit that ends
the program, the program's menu bar coming back when that page goes, and
pictures decoded from PNG bytes and files."""

import base64
import json
import struct
import subprocess
import zlib

from accessibility import Accessibility, click_at, find, point_in_popup, point_in_window, sensitive
from harness import wait_until
from menue import MenuUser

APPLICATION = "quelm"
PAGE = "http://127.0.0.1:8100/seitenmenue"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def png(width, height, pixels, alpha=True):
    """A PNG of 8-bit RGBA (or RGB) pixels, row after row, made here so that
    the exact pixels are known."""
    channels = 4 if alpha else 3
    rows = b"".join(b"\x00" + bytes(pixels[row * width * channels:(row + 1) * width * channels])
                    for row in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


class Page:
    """Gives the page its steps and waits for what it reports."""

    def __init__(self, servers):
        self.reports = servers.reports
        self.count = 0

    def step(self, name, query=None):
        return self.result(name, self.push(name, query))

    def push(self, name, query=None):
        """Hands the page its next step without waiting for it; answers the query."""
        self.count += 1
        query = query if query is not None else str(self.count)
        self.reports.push_step(f"{name} {query}")
        return query

    def result(self, name, query):
        outcome = self.reports.report(f"schritt-{name}-{query}")
        check(outcome["ok"], f"the page's step {name} failed: {outcome.get('error')}")
        return outcome["value"]

    def click_report(self, item, count):
        return self.reports.report(f"klick-{item}-{count}")


def page_menu(tree):
    """The page's open context menu: a visible menu that shows "Hallo"."""
    for popover in find(tree, role="menu"):
        if "visible" in popover["states"] and find(popover["children"], name="Hallo"):
            return popover
    return None


def entry(popover, name):
    found = [node for node in find(popover["children"], name=name) if node["role"].endswith("menu item")]
    check(found, f"the context menu shows no {name!r}: {[n['name'] for n in find(popover['children'])]}")
    return found[0]


def scenario_context_menu(machine, servers):
    """A page's menu pops up in the window; a pointer click on an item reaches
    the page's action with the item's id, and the check item shows its state."""
    with Accessibility(machine) as widgets:
        machine.launch("--adresse", PAGE)
        servers.reports.report("seitenmenue-bereit")
        window = wait_until(machine.visible_windows, 30, "the window")[0]
        page = Page(servers)
        page.step("bauen")

        def show():
            page.step("zeigen")
            return widgets.wait_for(page_menu, "the page's context menu", application=APPLICATION)

        popover = show()
        check(entry(popover, "Mehr"), "the submenu item is missing")
        raster = entry(popover, "Raster")
        check("checked" not in raster["states"], f"the check item starts checked: {raster['states']}")
        hallo = entry(popover, "Hallo")
        check(sensitive(hallo), f"'Hallo' is insensitive: {hallo['states']}")
        click_at(machine, point_in_popup(machine, popover, hallo))
        check(page.click_report("hallo", 1) == {"id": "hallo", "checked": None},
              "the click on 'Hallo' reached the page wrongly")
        widgets.wait_for(lambda tree: not page_menu(tree), "the context menu to close", application=APPLICATION)

        popover = show()
        click_at(machine, point_in_popup(machine, popover, entry(popover, "Raster")))
        check(page.click_report("raster", 1) == {"id": "raster", "checked": True},
              "the check item's click did not carry its new state")
        check(page.step("geprueft") is True, "the page does not read the check item as checked")

        popover = show()
        raster = entry(popover, "Raster")
        check("checked" in raster["states"], f"the check item is not shown checked: {raster['states']}")
        subprocess.run(["xdotool", "key", "Escape"], env=machine.env, check=True, timeout=30)
        widgets.wait_for(lambda tree: not page_menu(tree), "the context menu to close", application=APPLICATION)

        # Without a position the menu opens at the pointer, below and right of it.
        origin = json.loads(machine.probe("geometry", window))
        pointer = (origin["x"] + 400, origin["y"] + 300)
        subprocess.run(["xdotool", "mousemove", "--sync", *map(str, pointer)], env=machine.env, check=True, timeout=30)
        page.step("zeiger")
        popover = widgets.wait_for(page_menu, "the context menu at the pointer", application=APPLICATION)
        x, y = point_in_popup(machine, popover, entry(popover, "Hallo"))
        check(0 <= x - pointer[0] <= popover["extents"][2] and 0 <= y - pointer[1] <= 100,
              f"the menu opened at {x}, {y}, not at the pointer {pointer}")


def menu_bar_titles(tree):
    return [node["name"] for bar in find(tree, role="menu bar") for node in bar["children"]
            if node["role"] == "menu item"]


def scenario_page_menu_bar(machine, servers):
    """The page's menu takes the menu bar's place, its item's shortcut reaches
    the page, and its Quit ends the program with status 0."""
    with Accessibility(machine) as widgets:
        program = machine.launch("--adresse", PAGE)
        servers.reports.report("seitenmenue-bereit")
        window = wait_until(machine.visible_windows, 30, "the window")[0]
        widgets.wait_for(lambda tree: menu_bar_titles(tree) == ["File", "Edit", "View", "Window"],
                         "the program's menu bar", application=APPLICATION)
        page = Page(servers)
        page.step("leiste")
        widgets.wait_for(lambda tree: menu_bar_titles(tree) == ["Programm"], "the page's menu bar",
                         application=APPLICATION)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+j"], env=machine.env, check=True, timeout=30)
        check(page.click_report("hallo", 1) == {"id": "hallo", "checked": None},
              "the item's shortcut reached the page wrongly")

        tree = widgets.tree(APPLICATION)
        title = next(node for bar in find(tree, role="menu bar") for node in bar["children"]
                     if node["name"] == "Programm")
        click_at(machine, point_in_window(machine, window, title))

        def open_menu(tree):
            for item in find(tree, role="menu item", name="Programm"):
                for popover in find(item["children"], role="menu"):
                    if "visible" in popover["states"] and find(popover["children"], name="Beenden"):
                        return popover
            return None

        popover = widgets.wait_for(open_menu, "the page's menu to open", application=APPLICATION)
        labels = [node["name"] for node in find(popover["children"], role="menu item")]
        check(labels == ["Hallo", "Beenden"], f"the page's menu shows {labels}")
        quit_item = find(popover["children"], role="menu item", name="Beenden")[0]
        click_at(machine, point_in_popup(machine, popover, quit_item))
        status = program.wait(30, "the program to end after Quit")
        check(status == 0, f"Quit ended the program with status {status}")


PROGRAM_MENU = ["File", "Edit", "View", "Window"]
DIALOG_TITLE = "Export-Ordner wählen"


def show_one_entry_bar(machine, servers, widgets):
    """Starts the program on the page, which then sets a menu bar of one
    entry and no Quit in place of the program's."""
    program = machine.launch("--adresse", PAGE)
    servers.reports.report("seitenmenue-bereit")
    window = wait_until(machine.visible_windows, 30, "the window")[0]
    widgets.wait_for(lambda tree: menu_bar_titles(tree) == PROGRAM_MENU, "the program's menu bar",
                     application=APPLICATION)
    page = Page(servers)
    page.step("einzeln")
    widgets.wait_for(lambda tree: menu_bar_titles(tree) == ["Seite"], "the page's menu bar", application=APPLICATION)
    return program, window, page


def program_file_menu(user, folder_name):
    """The program's File menu is back: its export-folder entry, naming the
    folder now chosen, and Quit."""
    labels = user.shown_labels("File")
    check(labels and labels[0] == f"Export-Ordner: {folder_name} …" and "Quit" in labels,
          f"the File menu that came back shows {labels}")


def scenario_page_menu_bar_after_reload(machine, servers):
    """A page's menu bar goes with its document: after a reload the program's
    File menu is back, its export-folder entry names the folder chosen while
    the page's menu was shown, and its Quit, picked with the pointer, ends
    the program with status 0."""
    with Accessibility(machine) as widgets:
        program, window, page = show_one_entry_bar(machine, servers, widgets)

        chosen = machine.home / "Ablage"
        chosen.mkdir()
        query = page.push("ordner")
        panel = wait_until(lambda: machine.windows_titled(DIALOG_TITLE), 30, "the folder panel")[0]
        machine.type_into(panel, [["key", "ctrl+l"], ["type", str(chosen) + "/"], ["key", "Return"]])
        check(page.result("ordner", query) == {"name": "Ablage", "pfad": str(chosen)},
              "the folder chosen while the page's menu was shown was not answered")

        page.step("neu")
        servers.reports.wait_for(lambda r: (r.reports.get("seitenmenue-bereit") or {}).get("geladen") == 2, 60,
                                 "the reloaded page")
        user = MenuUser(machine, widgets, window)
        program_file_menu(user, "Ablage")
        user.pick("File", "Quit")
        status = program.wait(30, "the program to end after the returned menu's Quit")
        check(status == 0, f"Quit ended the program with status {status}")


def scenario_page_menu_bar_after_leaving(machine, servers):
    """A page's menu bar goes when the view navigates to a page that sets
    none: the program's menu is back with its shortcuts, and Ctrl+Q ends the
    program with status 0."""
    with Accessibility(machine) as widgets:
        program, window, page = show_one_entry_bar(machine, servers, widgets)
        page.step("weg")
        servers.reports.report("leer")
        program_file_menu(MenuUser(machine, widgets, window), "Downloads")
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"], env=machine.env, check=True, timeout=30)
        status = program.wait(30, "the program to end after Ctrl+Q")
        check(status == 0, f"Ctrl+Q ended the program with status {status}")


def scenario_png_image(machine, servers):
    """A picture made from PNG bytes or a PNG file reports its size and its
    exact pixels; bytes that are no picture are refused; after a reload the
    old document's picture is gone."""
    rgba = [255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
            10, 20, 30, 40, 250, 251, 252, 253, 1, 2, 3, 4]
    rgb = [9, 8, 7, 6, 5, 4]
    machine.launch("--adresse", PAGE)
    servers.reports.report("seitenmenue-bereit")
    page = Page(servers)

    answer = page.step("bild", base64.b64encode(png(3, 2, rgba)).decode())
    check(answer == {"size": {"width": 3, "height": 2}, "rgba": rgba}, f"the PNG came back as {answer}")

    path = machine.home / "bild.png"
    path.write_bytes(png(2, 1, rgb, alpha=False))
    answer = page.step("pfad", str(path).replace("/", "%2F"))
    check(answer == {"size": {"width": 2, "height": 1}, "rgba": [9, 8, 7, 255, 6, 5, 4, 255]},
          f"the PNG file came back as {answer}")

    page.count += 1
    servers.reports.push_step(f"kaputt {page.count}")
    outcome = servers.reports.report(f"schritt-kaputt-{page.count}")
    check(not outcome["ok"] and "the bytes are no picture that can be read" in outcome["error"],
          f"broken bytes were answered with {json.dumps(outcome)}")

    number = page.step("merken")
    servers.reports.wait_for(lambda r: (r.reports.get("seitenmenue-bereit") or {}).get("geladen") == 2, 60,
                             "the reloaded page")
    page.count += 1
    servers.reports.push_step(f"alt {page.count}")
    outcome = servers.reports.report(f"schritt-alt-{page.count}")
    check(outcome == {"ok": False, "error": f"Command plugin:image|size: this page has no resource {number}."},
          f"the old document's picture outlived the reload: {json.dumps(outcome)}")


def scenario_hostile_pictures(machine, servers):
    """A page that hands the program pictures made to run away: a PNG header
    of 60000 x 60000, an SVG of endless noise, an animation of a hundred
    thousand frames and a kernel file. Each call ends in an answer, a plain
    call made meanwhile is answered before the slow ones, and the program
    lives on and still decodes pictures."""
    program = machine.launch("--adresse", PAGE)
    servers.reports.report("seitenmenue-bereit")
    page = Page(servers)
    header = struct.pack(">IIBBBBB", 60000, 60000, 8, 6, 0, 0, 0)
    huge = (b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + b"IHDR" + header +
            struct.pack(">I", zlib.crc32(b"IHDR" + header)) + struct.pack(">I", 0) + b"IDAT" +
            struct.pack(">I", zlib.crc32(b"IDAT")))
    answers = page.step("feindlich", base64.b64encode(huge).decode())
    prefix = "Command plugin:image|"
    check(answers["png"] == {"ok": False, "error": prefix + "from_bytes: the picture has 60000 × 60000 pixels; "
                                                         "at most 3000000 are allowed."},
          f"the huge header was answered with {answers['png']}")
    check(answers["svg"] == {"ok": False, "error": prefix + "from_bytes: decoding the picture took longer than 5 s."},
          f"the endless SVG was answered with {answers['svg']}")
    check(answers["gif"] == {"ok": True, "size": {"width": 64, "height": 64}},
          f"the animation was answered with {answers['gif']}")
    check(not answers["proc"]["ok"] and answers["proc"]["error"].startswith(prefix + "from_path: "),
          f"the kernel file was answered with {answers['proc']}")
    check(answers["plain"] == {"ok": True, "size": {"width": 1, "height": 1}},
          f"the plain call was answered with {answers['plain']}")
    order = answers["order"]
    check(order.index("plain") < order.index("svg"), f"the plain call waited for the SVG: {order}")
    check(program.running(), "the program ended")
    check(wait_until(machine.visible_windows, 30, "the window"), "the window is gone")
    answer = page.step("bild", base64.b64encode(png(3, 2, [7] * 24)).decode())
    check(answer == {"size": {"width": 3, "height": 2}, "rgba": [7] * 24},
          f"after the hostile pictures a PNG came back as {answer}")


def scenario_picture_after_reloads(machine, servers):
    """Three documents in turn each leave ten pictures behind that would take
    the decoder its whole time; the page loaded after them gets its small
    picture at once, not after theirs (which would take longer than the
    wait for its answer)."""
    machine.launch("--adresse", PAGE)
    page = Page(servers)
    for load in (1, 2, 3, 4):
        servers.reports.wait_for(lambda r: (r.reports.get("seitenmenue-bereit") or {}).get("geladen") == load, 60,
                                 f"load {load} of the page")
        if load < 4:
            answered = page.step("langsam")
            check(answered == 0, f"{answered} of the slow pictures were answered before the reload")
    rgba = [(x * 4 + y * 3 + channel * 60) % 256 for y in range(64) for x in range(64) for channel in range(4)]
    answer = page.step("bild", base64.b64encode(png(64, 64, rgba)).decode())
    check(answer["size"] == {"width": 64, "height": 64}, f"the reloaded page's PNG is {answer['size']}")
    check(answer["rgba"] == rgba, "the reloaded page's PNG came back with other pixels")


TOO_MANY = "would show more than 1024 entries, the most a menu may show"


def visible_menu_with(tree, name):
    for popover in find(tree, role="menu"):
        if "visible" in popover["states"] and find(popover["children"], name=name):
            return popover
    return None


def scenario_hostile_menus(machine, servers):
    """A page that builds a menu of a million paths and a chain of a thousand
    submenus gets an answer to every call, the largest menus it may have in
    the menu bar, a popup and the tray, and a plain call answered beside
    them; a shortcut on a symbol key works, and the program lives on."""
    with Accessibility(machine) as widgets:
        program = machine.launch("--adresse", PAGE)
        servers.reports.report("seitenmenue-bereit")
        window = wait_until(machine.visible_windows, 30, "the window")[0]
        page = Page(servers)

        built = page.step("millionen")
        print("million paths:", json.dumps(built))
        answers = {answer["name"]: answer for answer in built["antworten"]}
        for name in ("stufe-1", "stufe-2", "leiste", "popup", "tray"):
            check(answers[name]["ok"], f"{name} was refused: {answers[name]}")
        for name in ("stufe-3", "stufe-4", "stufe-5", "stufe-6", "menue"):
            check(not answers[name]["ok"] and TOO_MANY in answers[name]["error"],
                  f"{name} was answered with {answers[name]}")
        check(built["daneben"] is True, "the plain call beside them was not answered")
        widgets.wait_for(lambda tree: menu_bar_titles(tree) == ["Stufe 2"] * 3, "the largest menu in the menu bar",
                         application=APPLICATION)
        # Asked for far beyond the view, the popup opens at its edge, on screen.
        popover = widgets.wait_for(lambda tree: visible_menu_with(tree, "Stufe 2"), "the popup of the largest menu",
                                   application=APPLICATION)
        _, _, width, height = popover["extents"]
        surfaces = [p for p in json.loads(machine.probe("popups")) if (p["width"], p["height"]) == (width, height)]
        frame = json.loads(machine.probe("geometry", window))
        right, bottom = frame["x"] + frame["width"], frame["y"] + frame["height"]
        check(len(surfaces) == 1 and abs(surfaces[0]["x"] + width - right) <= 40 and
              min(abs(surfaces[0]["y"] - bottom), abs(surfaces[0]["y"] + height - bottom)) <= 40,
              f"the popup for a point far beyond the view is not at its bottom right corner: {surfaces}, {frame}")
        subprocess.run(["xdotool", "key", "Escape"], env=machine.env, check=True, timeout=30)

        chain = page.step("kette")
        print("chain:", json.dumps({k: v for k, v in chain.items() if k != "antworten"}))
        check(chain["genommen"] == 16, f"the chain was taken {chain['genommen']} deep")
        check(len(chain["letzte"]) == 2 and all("would nest submenus 17 deep, more than the 16" in error
                                                 for error in chain["letzte"]),
              f"past the deepest the chain was answered with {chain['letzte']}")
        check(chain["daneben"] is True, "the plain call beside the chain was not answered")
        check(all(answer["ok"] for answer in chain["antworten"] if answer["name"] in ("leiste", "tray")),
              f"the deepest menu was refused: {chain['antworten'][-2:]}")
        widgets.wait_for(lambda tree: menu_bar_titles(tree) == ["Kette 15"], "the deepest menu in the menu bar",
                         application=APPLICATION)

        page.step("zeichen")
        widgets.wait_for(lambda tree: menu_bar_titles(tree) == ["Zeichen"], "the menu with the symbol shortcut",
                         application=APPLICATION)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+greater"], env=machine.env, check=True,
                       timeout=30)
        check(page.click_report("groesser", 1) == {"id": "groesser", "checked": None},
              "the shortcut Ctrl+> did not reach the page")

        check(page.step("lebt") is True and program.running(), "the program does not answer any more")
        for complaint in ("Unable to parse accelerator", "CRITICAL"):
            check(complaint not in program.stderr(), f"the program complained: {complaint}")


SCENARIOS = {
    "seitenmenue_kontext": scenario_context_menu,
    "seitenmenue_leiste": scenario_page_menu_bar,
    "seitenbild": scenario_png_image,
    "seitenleiste_neu_geladen": scenario_page_menu_bar_after_reload,
    "seitenleiste_verlassen": scenario_page_menu_bar_after_leaving,
    "seitenbild_feindlich": scenario_hostile_pictures,
    "seitenbild_nach_neuladen": scenario_picture_after_reloads,
    "seitenmenue_feind": scenario_hostile_menus,
}
WITH_WINDOW_MANAGER = {"seitenmenue_kontext", "seitenmenue_leiste", "seitenleiste_neu_geladen",
                       "seitenleiste_verlassen", "seitenmenue_feind"}
