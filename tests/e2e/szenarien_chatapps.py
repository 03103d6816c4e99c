"""End-to-end scenario of the chat-app connections that go through tools.

The stand-ins for claude and npx are put where the program searches for
them (below the test's home folder: it ignores PATH), and a user clicks
through registering and removing Claude Code and Claude Desktop.
"""

import json
import os
import shutil
import subprocess

from harness import STAND_INS, wait_until

ENDPOINT = "http://127.0.0.1:8100/mcp"
FIXED_FOLDERS = ["/opt/homebrew/bin", "/usr/local/bin"]
CHATGPT_HINT = ("ChatGPT nimmt Werkzeuge nur im Konto an — die Adresse steht unter «Technik anzeigen», "
                "dort als Connector eintragen.")
# The user's own Claude Desktop file: another server with its API key (so
# the file is the owner's alone) and a text cut inside an emoji.
DESKTOP_BEFORE = ('{"notiz": "abgeschnitten \\ud83d", "mcpServers": {"andere": {"command": "/bin/andere", '
                  '"env": {"API_KEY": "geheim"}}}}')


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def place_stand_in(name, target):
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copy(STAND_INS / name, target)
    target.chmod(0o755)


def click_button(machine, window, left):
    """A real pointer click on the page's button, left or right of its middle.

    The pointer moves between clicks: xdotool's --sync waits for a motion.
    """
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=machine.env,
                              capture_output=True, text=True, timeout=30).stdout
    values = dict(line.split("=", 1) for line in geometry.split())
    x = int(values["X"]) + int(values["WIDTH"]) * (1 if left else 3) // 4
    y = int(values["Y"]) + int(values["HEIGHT"]) // 4
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=machine.env,
                   check=True, timeout=30)


def found_command(machine, name, own):
    """Where the program finds `name`: the fixed folders come first."""
    for folder in FIXED_FOLDERS:
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate):
            return candidate
    return str(own)


def expected_list(desktop_entered, code_entered):
    def record(app_id, name, found, entered, way, hint=""):
        return {"id": app_id, "name": name, "gefunden": found, "eingetragen": entered, "weg": way, "hinweis": hint}
    return [
        record("claude-desktop", "Claude Desktop", True, desktop_entered, "konfig"),
        record("claude-code", "Claude Code", True, code_entered, "befehl"),
        record("codex", "Codex", False, False, "konfig"),
        record("cursor", "Cursor", False, False, "konfig"),
        record("chatgpt", "ChatGPT", False, False, "browser", CHATGPT_HINT),
    ]


def desktop_text(npx, with_entry):
    entry = ('    "kalmwerde-studio": {\n'
             '      "args": [\n'
             '        "-y",\n'
             '        "mcp-remote",\n'
             f'        "{ENDPOINT}"\n'
             '      ],\n'
             f'      "command": {json.dumps(npx)}\n'
             '    }\n') if with_entry else ""
    return ('{\n'
            '  "mcpServers": {\n'
            '    "andere": {\n'
            '      "command": "/bin/andere",\n'
            '      "env": {\n'
            '        "API_KEY": "geheim"\n'
            '      }\n'
            + ('    },\n' + entry if with_entry else '    }\n') +
            '  },\n'
            '  "notiz": "abgeschnitten \\ud83d"\n'
            '}').encode()


def scenario_chatapps(machine, servers):
    """Claude Code and Claude Desktop through their tools: arguments, PATH, exact file, failure, fresh list."""
    home = machine.home
    place_stand_in("claude", home / ".local/bin/claude")
    place_stand_in("npx", home / ".local/node/bin/npx")
    claude = found_command(machine, "claude", home / ".local/bin/claude")
    npx = found_command(machine, "npx", home / ".local/node/bin/npx")
    check(claude == str(home / ".local/bin/claude"), f"a claude in {claude} would be run instead of the stand-in")
    (home / "Applications/Claude.app").mkdir(parents=True)
    desktop = home / "Library/Application Support/Claude/claude_desktop_config.json"
    desktop.parent.mkdir(parents=True)
    desktop.write_text(DESKTOP_BEFORE)
    desktop.chmod(0o600)

    machine.launch("--adresse", "http://127.0.0.1:8100/chatapps")
    servers.reports.report("chatapps-bereit")
    window = wait_until(machine.visible_windows, 30, "the window")[0]

    clicks = []

    def click_for(step):
        click_button(machine, window, len(clicks) % 2 == 0)
        clicks.append(step)
        return servers.reports.report(step)

    def calls():
        return machine.recorded_calls("claude")

    outcome = click_for("claude-code-eintragen")
    check(outcome == {"ok": True, "value": expected_list(False, True)},
          f"registering Claude Code answered {outcome}")
    check(calls() == [["8", "mcp", "add", "--transport", "http", "--scope", "user", "kalmwerde-studio", ENDPOINT]],
          f"claude was called as {calls()}")
    paths = (machine.records / "claude-path.txt").read_text().splitlines()
    expected_path = ":".join(FIXED_FOLDERS + [str(home / ".local/node/bin"), str(home / ".local/bin"),
                                              machine.env["PATH"]])
    check(paths == [expected_path], f"claude saw PATH {paths}, expected {expected_path!r}")

    outcome = click_for("claude-desktop-eintragen")
    check(outcome == {"ok": True, "value": expected_list(True, True)},
          f"registering Claude Desktop answered {outcome}")
    check(desktop.read_bytes() == desktop_text(npx, True), f"the Claude Desktop file holds {desktop.read_bytes()!r}")
    check(desktop.stat().st_mode & 0o777 == 0o600, f"the Claude Desktop file has mode {desktop.stat().st_mode:o}")
    check(not machine.recorded_calls("npx"), "npx was run, although only its path is written")

    (machine.records / "claude-fails").write_text("\n  Keine Verbindung zum Konto möglich.  \n")
    outcome = click_for("claude-code-scheitert")
    check(outcome == {"ok": False, "error": "Claude Code meldet: Keine Verbindung zum Konto möglich."},
          f"a failing claude answered {outcome}")
    check(calls()[-1] == ["5", "mcp", "remove", "--scope", "user", "kalmwerde-studio"], f"claude was called as {calls()}")

    (machine.records / "claude-fails").unlink()
    outcome = click_for("claude-code-austragen")
    check(outcome == {"ok": True, "value": expected_list(True, False)}, f"removing Claude Code answered {outcome}")
    check(len(calls()) == 3 and calls()[-1] == calls()[-2], f"claude was called as {calls()}")

    outcome = click_for("claude-desktop-austragen")
    check(outcome == {"ok": True, "value": expected_list(False, False)},
          f"removing Claude Desktop answered {outcome}")
    check(desktop.read_bytes() == desktop_text(npx, False), f"the Claude Desktop file holds {desktop.read_bytes()!r}")

    (home / ".claude.json").write_text('{"mcpServers": {"kalmwerde-studio": {}}, "cut": "\\udc00"}')
    outcome = click_for("erkennen")
    check(outcome == {"ok": True, "value": expected_list(False, True)}, f"detection afresh answered {outcome}")
    print("screenshot:", machine.screenshot("chatapps"))


SCENARIOS = {
    "chatapps": scenario_chatapps,
}
