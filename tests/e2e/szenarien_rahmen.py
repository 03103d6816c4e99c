"""End-to-end scenario of frames that their parent touched before they loaded.

A frame's first, empty document gets its window built when the parent
reaches into it; the frame's page of the same origin then takes that window
over. Each of the frame's calls must still be sent once and answered once.
"""

from harness import wait_until
from szenarien_chatapps import ENDPOINT, found_command, place_stand_in

TOUCHES = ["keine", "contentWindow", "contentDocument", "postMessage", "spaeter"]


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def scenario_touched_frames(machine, servers):
    """Every touch kind: the frame's command runs once and each of its call ids is answered once."""
    own = machine.home / ".local/bin/claude"
    place_stand_in("claude", own)
    check(found_command(machine, "claude", own) == str(own), "another claude would be run instead of the stand-in")
    machine.launch("--adresse", "http://127.0.0.1:8100/grenze/vorab")
    wait_until(machine.visible_windows, 30, "the window")

    outcomes = {touch: servers.reports.report("vorab-" + touch) for touch in TOUCHES}
    for touch, outcome in outcomes.items():
        check(outcome["eintragen"] is True and outcome["danach"] is True, f"the frame touched by {touch}: {outcome}")
    answers = {touch: outcome["answers"] for touch, outcome in outcomes.items()}
    check(all(counts == {"1": 1, "2": 1} for counts in answers.values()),
          f"answers per call id, by touch: {answers}")
    # Every frame's calls are answered by now, and the program runs them in
    # the order they came: a second run would be recorded already.
    calls = machine.recorded_calls("claude")
    added = ["8", "mcp", "add", "--transport", "http", "--scope", "user", "kalmwerde-studio", ENDPOINT]
    check(calls == [added] * len(TOUCHES), f"claude ran {len(calls)} times for {len(TOUCHES)} frames: {calls}")


SCENARIOS = {
    "rahmen_vorab": scenario_touched_frames,
}
