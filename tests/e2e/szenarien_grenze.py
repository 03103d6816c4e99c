"""Scenarios at the command bridge's trust boundary.

Hostile and sandboxed pages, served locally, run in the real window: which
calls they get through, what gets written, and that every call is answered
without holding up the allowed page.
"""

import json

from harness import wait_until

COMMANDS = ["chatapps_erkennen", "exportordner_lesen"]
TOO_LARGE = "Request too large: the bridge takes at most 16777216 bytes"
ANSWER_TOO_LARGE = "Answer too large: the bridge sends at most 16777216 bytes"


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def refusal(command):
    return {"ok": False, "error": f"Command {command} not allowed by ACL"}


def check_all_refused(results, what):
    check(results["hasQuelm"], f"{what} has no window.quelm")
    for command in COMMANDS:
        check(results[command] == refusal(command), f"{what}: {command} answered {results[command]}")
    for app, outcome in results["eintragen"].items():
        check(outcome == refusal("chatapps_eintragen"), f"{what}: chatapps_eintragen {app} answered {outcome}")


def written_chat_apps(machine):
    return [path for path in (".cursor/mcp.json", ".codex/config.toml", ".claude.json",
                              ".config/Claude/claude_desktop_config.json") if (machine.home / path).exists()]


def scenario_sandboxed_and_written_frames(machine, servers):
    """Sandboxed documents of the allowed server are refused; written and srcdoc frames and oversized calls are answered."""
    program = machine.launch("--adresse", "http://127.0.0.1:8100/grenze/oben")
    wait_until(machine.visible_windows, 30, "the window")
    for kind in ("sandbox", "csp"):
        results = servers.reports.report(kind)
        check(results["origin"] == "null", f"the {kind} frame reported the origin {results['origin']!r}")
        check_all_refused(results, f"the {kind} frame")
    check(not written_chat_apps(machine), f"a sandboxed frame wrote {written_chat_apps(machine)}")

    results = servers.reports.report("oben")
    folder = {"name": "Downloads", "pfad": str(machine.downloads)}
    check(results["blankOrigin"] == servers.allowed_origin, f"the written frame's origin is {results['blankOrigin']}")
    for kind in ("blank", "srcdoc"):
        outcome = results[kind]
        check(not outcome.get("unanswered"), f"the {kind} frame's call was never answered")
        check(outcome.get("ok") and outcome.get("value") == folder, f"the {kind} frame's call answered {outcome}")
    knapp = results["knapp"]
    check(knapp.get("ok") and len(knapp["value"]) == 5, f"a call just below the limit answered {knapp}")
    check(results["gross"] == {"ok": False, "error": TOO_LARGE}, f"an oversized call answered {results['gross']}")
    check(results["langerName"] == {"ok": False, "error": ANSWER_TOO_LARGE},
          f"a refusal too long to repeat its name answered {str(results['langerName'])[:200]}")
    check(results["danach"] == {"ok": True, "value": folder}, f"the call after it answered {results['danach']}")
    check(len(machine.visible_windows()) == 1, "expected the one window")
    check(program.terminate() == 0, "SIGTERM should end the program with status 0")


def scenario_sandboxed_top_page(machine, servers):
    """A top-level page of the allowed server under a sandbox policy is refused, though its address is allowed."""
    machine.launch("--adresse", "http://127.0.0.1:8100/grenze/csp-aufrufer?art=csp-oben")
    results = servers.reports.report("csp-oben")
    check(results["origin"] == "null", f"the sandboxed page reported the origin {results['origin']!r}")
    check_all_refused(results, "the sandboxed top page")
    check(not written_chat_apps(machine), f"the sandboxed page wrote {written_chat_apps(machine)}")


def scenario_foreign_top_page(machine, servers):
    """An allowed page framed by a foreign page may not call; under an allowed top page its endpoint is that page's."""
    machine.launch("--adresse", f"{servers.foreign_origin}/grenze/fremd-oben")
    results = servers.reports.report("unter-fremder-seite")
    check(results["origin"] == servers.allowed_origin, f"the framed page reported {results['origin']}")
    check_all_refused(results, "the allowed page under a foreign top page")

    # The framed page's first call, cursor, would have written the foreign
    # top page's address; the same page under an allowed top page enters
    # that page's address instead.
    results = servers.reports.report("unter-erlaubter-seite")
    outcome = results["eintragen"]["cursor"]
    check(outcome.get("ok"), f"under an allowed top page chatapps_eintragen was refused: {outcome}")
    config = json.loads((machine.home / ".cursor/mcp.json").read_text())
    endpoint = config["mcpServers"]["kalmwerde-studio"]["url"]
    check(endpoint == "http://localhost:8100/mcp", f"~/.cursor/mcp.json holds {endpoint!r}")
    check(written_chat_apps(machine) == [".cursor/mcp.json"],
          f"the refused calls wrote {written_chat_apps(machine)}")


def scenario_oversized_request(machine, servers):
    """A foreign frame's huge requests are refused; the allowed page's calls are all answered."""
    machine.launch("--adresse", "http://127.0.0.1:8100/grenze/last")
    frame = servers.reports.report("schwer")
    check(frame["riesig"] == {"ok": False, "error": TOO_LARGE}, f"the 200 MB request answered {frame['riesig']}")
    check(frame["knapp"] == refusal("chatapps_eintragen"), f"the refused 15 MiB request answered {frame['knapp']}")
    # How long the allowed page waited and how much memory the program
    # took are figures of bench-window-last; here every call is answered.
    calls = servers.reports.report("last")
    check(len(calls) == 5, f"the allowed page reported {len(calls)} calls, not 5")
    for call in calls:
        check(call["ok"], f"the allowed page's call was refused: {call}")
    check(not written_chat_apps(machine), f"a refused call wrote {written_chat_apps(machine)}")


def scenario_many_large_answers(machine, servers):
    """Twelve answers of a large picture's pixels (190 MB in all) to a page whose script is busy all arrive whole, and so does a plain call made after them."""
    program = machine.launch("--adresse", "http://127.0.0.1:8100/grenze/bildlast?anzahl=12")
    results = servers.reports.report("bildlast", 180)
    answers = results["answers"]
    check(len(answers) == 12, f"the page reported {len(answers)} answers, not 12")
    wrong = [answer for answer in answers if answer is not True]
    check(not wrong, f"{len(wrong)} answers did not carry the picture's pixels: {wrong[:3]}")
    folder = {"name": "Downloads", "pfad": str(machine.downloads)}
    check(results["folder"] == {"ok": True, "value": folder}, f"the plain call answered {results['folder']}")
    check(program.terminate() == 0, "SIGTERM should end the program with status 0")


SCENARIOS = {
    "grenze_rahmen": scenario_sandboxed_and_written_frames,
    "grenze_csp_seite": scenario_sandboxed_top_page,
    "grenze_oberseite": scenario_foreign_top_page,
    "grenze_last": scenario_oversized_request,
    "grenze_bildlast": scenario_many_large_answers,
}
