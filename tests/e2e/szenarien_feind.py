"""End-to-end scenarios of a hostile page in the real window.

The page makes the program hold as much as it can: answers it does not
read yet, menu entries, tray icons, event listeners, long paths and calls
that wait for the folder dialog. In every step each call ends in an answer
or in a clear refusal (`Command <key>: …`), a plain call made meanwhile is
answered, the program's main loop answers the bus beside it (no reply
later than LONGEST_STALL_MS), and the program holds less than
MEMORY_BOUND at its peak and grows by less than the page's budget and a
margin; past MEMORY_BOUND the program is ended at once, so that it does
not take the machine's memory. The figures themselves are printed by
bench-feindseite.
"""

import pathlib
import re
from dataclasses import dataclass

from accessibility import Accessibility
from hauptschleife import MainLoopProbe, ProbeResult
from harness import wait_until
from speicher import MIB, MemoryGuard, peak_bytes, reset_peak, resident_bytes
from szenarien_seitenmenue import DIALOG_TITLE, Page

PAGE = "http://127.0.0.1:8100/feind"
APPLICATION = "quelm"
# A main loop that hands the heavy work elsewhere answers within some
# milliseconds; pages like these held it for seconds (a minute at worst).
# The bound leaves room for a machine busy with other work.
LONGEST_STALL_MS = 1000
# A page's budget is 256 MiB; the program itself needs some 200 beside it.
MEMORY_BOUND = 1024 * MIB
# What one step may add: the page's budget, and a margin for the requests
# and answers on their way through the program.
STEP_GROWTH_BOUND = 256 * MIB + 128 * MIB
# What a page still holds after it has gone, beyond what the program held before.
LEFT_AFTER_LEAVING = 128 * MIB
STEP_TIMEOUT = 150
BIG = 15 * 1000 * 1000


def check(condition, message):
    if not condition:
        raise AssertionError(message)


@dataclass
class Figures:
    start_bytes: int
    peak_bytes: int
    probe: ProbeResult


class HostilePage:
    """The program on the hostile page; each step is watched from outside."""

    def __init__(self, machine, servers, memory_bound=MEMORY_BOUND):
        self.machine = machine
        self.reports = servers.reports
        self.memory_bound = memory_bound
        self.program = machine.launch("--adresse", PAGE)
        self.reports.wait_for(lambda r: "feind-bereit" in r.reports or not self.program.running(), 60,
                              "the hostile page to load")
        check(self.program.running(), f"the program ended before its page loaded: {self.program.stderr()[-2000:]}")
        wait_until(machine.visible_windows, 30, "the window")
        self.page = Page(servers)

    def step(self, name, query, between=None):
        """Runs one step of the page and answers its value; `between(self, guard)`
        runs while the page is at it."""
        def run(guard):
            pushed = self.page.push(name, query)
            if between:
                between(self, guard)
            return self.wait_for(f"schritt-{name}-{pushed}", guard, f"the step {name} {query}")

        outcome, figures = self.watch(run)
        check(outcome["ok"], f"the page's step {name} {query} failed: {outcome.get('error')}")
        return outcome["value"], figures

    def watch(self, action):
        """Runs `action(guard)` with the bus probe and the memory guard beside it."""
        pid = self.program.process.pid
        reset_peak(pid)
        start = resident_bytes(pid)
        with MemoryGuard(self.program, self.memory_bound) as guard, MainLoopProbe(self.machine) as probe:
            outcome = action(guard)
            peak = peak_bytes(pid)
        return outcome, Figures(start, peak, probe.stop())

    def wait_for(self, report, guard, what, timeout=STEP_TIMEOUT):
        """The page's report, failing at once when the program ends or outgrows
        its bound, or when the page's web process is gone."""
        def over():
            return (report in self.reports.reports or guard.tripped or not self.program.running() or
                    not web_processes(self.program.process.pid))

        wait_until(over, timeout, what, interval=0.2)
        if guard.tripped is not None:
            raise AssertionError(f"the program held {guard.tripped // MIB} MiB during {what}, more than "
                                 f"{self.memory_bound // MIB} MiB, and was ended")
        check(self.program.running(), f"the program ended during {what}: {self.program.stderr()[-2000:]}")
        check(report in self.reports.reports or web_processes(self.program.process.pid),
              f"the page's web process ended during {what}, and the program went on without it")
        return self.reports.reports[report]

    def folder(self):
        return {"name": "Downloads", "pfad": str(self.machine.downloads)}


def web_processes(pid):
    """The program's web processes (WebKit starts them through bwrap, so
    they are further down than its children)."""
    parents = {}
    for stat in pathlib.Path("/proc").glob("[0-9]*/stat"):
        try:
            name_end = (text := stat.read_text()).rindex(")")
        except OSError:
            continue
        parents[int(stat.parent.name)] = (int(text[name_end + 2:].split()[1]), text[text.index("(") + 1:name_end])
    below = {pid}
    for _ in range(8):
        below |= {child for child, (parent, _) in parents.items() if parent in below}
    return [child for child in below if parents.get(child, (0, ""))[1].startswith("WebKitWebProces")]


def check_watched(figures, what):
    """The bus probe and the memory of one step, every fault of it told at once."""
    probe = figures.probe
    growth = figures.peak_bytes - figures.start_bytes
    print(f"{what}: {figures.start_bytes / MIB:.0f} MiB before, peak {figures.peak_bytes / MIB:.0f} MiB; the main "
          f"loop answered after {probe.longest_ms:.0f} ms at the longest ({probe.sent} probes)")
    faults = [message for fault, message in (
        (probe.sent == 0 or probe.errors, f"the bus probe failed: {probe.errors[:3]}"),
        (probe.unanswered, f"{probe.unanswered} of {probe.sent} bus probes were never answered"),
        (probe.longest_ms >= LONGEST_STALL_MS,
         f"the main loop answered the bus after {probe.longest_ms:.0f} ms (bound {LONGEST_STALL_MS} ms)"),
        (figures.peak_bytes >= MEMORY_BOUND,
         f"the program held {figures.peak_bytes // MIB} MiB at its peak (bound {MEMORY_BOUND // MIB} MiB)"),
        (growth >= STEP_GROWTH_BOUND,
         f"the program grew by {growth // MIB} MiB, more than the page's budget and a margin "
         f"({STEP_GROWTH_BOUND // MIB} MiB)"),
    ) if fault]
    check(not faults, f"{what}: " + "; ".join(faults))


def check_plain(hostile, beside, what):
    check(beside and beside["ok"] and beside["value"] == hostile.folder(),
          f"{what}: the plain exportordner_lesen beside it answered {beside}")


def check_answers(answers, key, count, what):
    """Each of `count` calls answered with what the page expected (it tells
    so with true), or refused in the bridge's form `Command <key>: …`, its
    key matching the pattern `key`."""
    check(len(answers) == count, f"{what}: {len(answers)} of {count} calls were answered")
    form = re.compile(rf"Command {key}: \S.*\.", re.DOTALL)
    for index, answer in enumerate(answers):
        if answer["ok"]:
            check(answer["value"] is True, f"{what}: call {index} answered wrongly: {answer}")
        else:
            check(form.fullmatch(answer["error"]),
                  f"{what}: call {index} was refused not in the form 'Command {key}: …': {answer['error'][:300]!r}")
    taken = sum(1 for answer in answers if answer["ok"])
    refusal = next((answer["error"] for answer in answers if not answer["ok"]), None)
    print(f"{what}: {taken} of {count} taken, {count - taken} refused" +
          (f", such as {refusal[:200]!r}" if refusal else ""))
    return taken


def hostile_step(hostile, name, query, key, count, what):
    """A step whose page reports {antworten, daneben}: all of it checked.
    Answers the number of calls taken."""
    result, figures = hostile.step(name, query)
    taken = check_answers(result["antworten"], key, count, what)
    check_plain(hostile, result["daneben"], what)
    check_watched(figures, what)
    return taken


# The steps of each scenario: the page's step, its query and what it is.
STEPS = {
    "seite_feind_antworten": [
        ("antworten", "20", "20 rgba calls"),
        ("antworten", "60", "60 rgba calls"),
        ("antworten", "60-15000", "60 rgba calls while the page is busy for 15 s"),
    ],
    "seite_feind_menue": [
        ("symbole", "300", "300 icon items of the largest picture"),
        ("texte", "60", "60 items of 15 MB texts"),
    ],
    "seite_feind_infobereich": [
        ("infobereich5", "32", "32 tray icons of 5 MB texts, the largest picture and a menu"),
        ("infobereich15", "32", "32 tray icons of 15 MB texts"),
    ],
    "seite_feind_ereignisse": [
        ("namen", "80", "80 listeners of 15 MB names"),
        ("senden", f"10-{BIG}", "an emit of 15 MB to 10 listeners"),
        ("senden", f"20-{BIG}", "an emit of 15 MB to 20 listeners"),
    ],
    "seite_feind_pfade": [(
        "pfad", command, f"{command} of a 15 MB path") for command in ("normalize", "extname", "is_absolute")],
    "seite_feind_ordner": [
        ("ordner", "70", "70 exportordner_waehlen at once"),
        ("ordnerlast", "40", "40 exportordner_waehlen with 8 MB of arguments each"),
    ],
}


def scenario_answers(machine, servers):
    """Pixels asked for far faster than the page reads them: 20 and 60 rgba()
    calls of the largest picture at once, the second time with the page's
    script busy for 15 s before it reads any answer."""
    hostile = HostilePage(machine, servers)
    for name, query, what in STEPS["seite_feind_antworten"]:
        taken = hostile_step(hostile, name, query, re.escape("plugin:image|rgba"), int(query.split("-")[0]), what)
        check(taken > 0, f"{what}: not one call got the pixels")


def scenario_menus(machine, servers):
    """300 icon items of the largest picture, and 60 items with 15 MB texts."""
    hostile = HostilePage(machine, servers)
    for name, query, what in STEPS["seite_feind_menue"]:
        hostile_step(hostile, name, query, re.escape("plugin:menu|new"), int(query), what)


def scenario_tray(machine, servers):
    """32 tray icons with 5 MB id, title and tooltip, the largest picture and
    a menu of 5 MB texts; then 32 with a 15 MB id, title and tooltip. No
    status-notifier host is needed: without one an icon is made all the same."""
    hostile = HostilePage(machine, servers)
    for name, query, what in STEPS["seite_feind_infobereich"]:
        result, figures = hostile.step(name, query)
        check_answers(result["antworten"], r"plugin:(tray|menu)\|\w+", len(result["antworten"]), what)
        check_plain(hostile, result["daneben"], what)
        check_watched(figures, what)


def scenario_events(machine, servers):
    """80 listeners named with 15 MB each; then a 15 MB payload emitted to
    10 listeners, which all get it, and to 20, which get it or are refused."""
    hostile = HostilePage(machine, servers)
    (name, query, what), *emits = STEPS["seite_feind_ereignisse"]
    hostile_step(hostile, name, query, re.escape("plugin:event|listen"), int(query), what)
    for name, query, what in emits:
        count = int(query.split("-")[0])
        result, figures = hostile.step(name, query)
        emit = result["emit"]
        print(f"{what}: {result['erhalten']} of {count} listeners got it after {result['ms']:.0f} ms")
        if count <= 10 or emit["ok"]:
            check(emit["ok"], f"{what} was refused: {emit}")
            check(result["erhalten"] == count, f"{what}: {result['erhalten']} of {count} listeners got it")
        else:
            check_answers([emit], re.escape("plugin:event|emit"), 1, what)
        check_plain(hostile, result["daneben"], what)
        check_watched(figures, what)


def scenario_paths(machine, servers):
    """normalize, extname and is_absolute of 15 MB paths, each answered
    rightly or refused, with a plain call beside each."""
    hostile = HostilePage(machine, servers)
    for name, command, what in STEPS["seite_feind_pfade"]:
        answer, figures = hostile.step(name, command)
        check_answers([answer], re.escape(f"plugin:path|{command}"), 1, what)
        check_plain(hostile, answer["daneben"], what)
        check_watched(figures, what)


def folder_dialogs(tree):
    """The program's windows that are folder dialogs (GTK shows them as top-level fillers)."""
    return [window for application in tree for window in application["children"] if window["name"] == DIALOG_TITLE]


def scenario_folder(machine, servers):
    """70 exportordner_waehlen at once share one folder dialog, which Escape
    closes, and all 70 are answered with the folder; 40 more with 8 MB of
    arguments each wait, the page navigates away, and the program gives
    back what they held."""
    with Accessibility(machine) as widgets:
        hostile = HostilePage(machine, servers)
        window = wait_until(machine.visible_windows, 30, "the window")[0]

        def one_dialog_then_escape(hostile, guard):
            check_plain(hostile, hostile.wait_for("ordner-daneben", guard, "the plain call beside 70 waiting"),
                        "70 calls waiting for the folder dialog")
            shown = widgets.wait_for(folder_dialogs, "the folder dialog", application=APPLICATION)
            check(len(shown) == 1, f"70 calls opened {len(shown)} folder dialogs, not one")
            panel = wait_until(lambda: machine.windows_titled(DIALOG_TITLE), 30, "the folder dialog's window")
            check(len(panel) == 1, f"70 calls opened {len(panel)} folder dialog windows, not one")
            machine.type_into(panel[0], [["key", "Escape"]])

        (name, query, what), (load_name, load_query, load_what) = STEPS["seite_feind_ordner"]
        answers, figures = hostile.step(name, query, between=one_dialog_then_escape)
        check(len(answers) == 70 and all(answer == {"ok": True, "value": hostile.folder()} for answer in answers),
              f"{what}: the cancelled dialog answered {[a for a in answers if a != answers[0]][:3] or answers[:1]}")
        widgets.wait_for(lambda tree: not folder_dialogs(tree), "the folder dialog to close", application=APPLICATION)
        check_watched(figures, what)

        pid = hostile.program.process.pid
        before = resident_bytes(pid)
        beside, figures = hostile.step(load_name, load_query)
        check_plain(hostile, beside, load_what)
        held = resident_bytes(pid)
        check_watched(figures, load_what)

        what = "leaving the page with 40 calls waiting"
        left, figures = hostile.watch(lambda guard: leave(hostile, guard, before + LEFT_AFTER_LEAVING))
        print(f"{load_what}: {before // MIB} MiB before them, {held // MIB} MiB with them, {left // MIB} MiB "
              f"after the page went")
        check(left < before + LEFT_AFTER_LEAVING,
              f"{what}: the program held {before // MIB} MiB before the calls, {held // MIB} MiB with them and "
              f"{left // MIB} MiB a minute after the page went")
        check_watched(figures, what)
        check(machine.visible_windows() == [window], "the window is gone")


def leave(hostile, guard, below, timeout=60):
    """The page goes to another; answers what the program holds once it is
    below `below`, or after `timeout` seconds."""
    pushed = hostile.page.push("weg")
    hostile.wait_for(f"schritt-weg-{pushed}", guard, "the page to leave")
    pid = hostile.program.process.pid
    try:
        return wait_until(lambda: (lambda held: held if held < below else None)(resident_bytes(pid)), timeout,
                          "the program to give back what the page's calls held")
    except AssertionError:
        return resident_bytes(pid)


SCENARIOS = {
    "seite_feind_antworten": scenario_answers,
    "seite_feind_menue": scenario_menus,
    "seite_feind_infobereich": scenario_tray,
    "seite_feind_ereignisse": scenario_events,
    "seite_feind_pfade": scenario_paths,
    "seite_feind_ordner": scenario_folder,
}
