"""Running the real program for the end-to-end tests.

Every run gets a temporary home folder (configuration, data, cache and
Downloads inside it), its own session bus, stand-ins for claude, npx and
xdg-open first on PATH, and an X server of its own (Xvfb), so that keys and
clicks reach the program and not a window of a test running beside it.
"""

import json
import os
import pathlib
import shutil
import signal
import subprocess
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
STAND_INS = HERE / "stand-ins"
TITLE = "Quelm"


def wait_until(predicate, timeout, what, interval=0.05):
    """Polls `predicate` until it answers something true; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        outcome = predicate()
        if outcome:
            return outcome
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class SessionBus:
    def __init__(self):
        self.process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.process.stdout.readline().strip()
        if not self.address:
            raise SystemExit("no session bus could be started (dbus-daemon)")

    def close(self):
        self.process.terminate()
        self.process.wait(10)


OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>0</top><bottom>0</bottom><left>0</left><right>0</right></margins>
  <desktops><number>1</number></desktops>
</openbox_config>
"""


class PrivateDisplay:
    """An X server of our own, with a window manager (openbox) on request.

    Without a window manager nothing maximizes a window or holds it to its
    size limits, which are the window manager's business.
    """

    def __init__(self, root, env, width, height, window_manager=False):
        self.root = pathlib.Path(root)
        self.xvfb = self.openbox = None
        if not shutil.which("Xvfb") or (window_manager and not shutil.which("openbox")):
            raise SystemExit("Xvfb and openbox are needed for this scenario (Debian: xvfb, openbox)")
        reader, writer = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(writer), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
                pass_fds=(writer,), stdout=subprocess.DEVNULL, stderr=open(self.root / "xvfb.txt", "w"))
            os.close(writer)
            with os.fdopen(reader) as numbers:
                number = numbers.readline().strip()
        except BaseException:
            self.close()
            raise
        if not number:
            self.close()
            raise SystemExit(f"Xvfb did not start: {(self.root / 'xvfb.txt').read_text()}")
        self.display = f":{number}"
        self.env = dict(env, DISPLAY=self.display)
        self.env.pop("XAUTHORITY", None)
        if not window_manager:
            return
        config = self.root / "openbox-rc.xml"
        config.write_text(OPENBOX_CONFIG)
        self.openbox = subprocess.Popen(["openbox", "--sm-disable", "--config-file", str(config)], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=open(self.root / "openbox.txt", "w"))

    def close(self):
        for process in (self.openbox, self.xvfb):
            end_process(process)


def end_process(process):
    """Ends a process this test started: politely, then by force."""
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)


class Machine:
    """A temporary home and environment for one or more launches."""

    def __init__(self, program, probe, artifacts, name):
        self.program = program
        self.probe_program = probe
        self.artifacts = pathlib.Path(artifacts)
        self.artifacts.mkdir(parents=True, exist_ok=True)
        self.name = name
        self.root = pathlib.Path(tempfile.mkdtemp(prefix=f"quelm-e2e-{name}-"))
        self.home = self.root / "home"
        self.records = self.root / "records"
        self.downloads = self.home / "Downloads"
        for folder in (self.home, self.records, self.downloads, self.root / "run"):
            folder.mkdir(parents=True)
        os.chmod(self.root / "run", 0o700)
        self.bus = SessionBus()
        self.env = self._environment()
        self.launches = []

    def _environment(self):
        keep = ("DISPLAY", "XAUTHORITY", "LANG", "LC_ALL", "TERM")
        env = {k: v for k, v in os.environ.items() if k in keep}
        env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_RUNTIME_DIR": str(self.root / "run"),
            "PATH": f"{STAND_INS}:{os.environ.get('PATH', '/usr/bin:/bin')}",
            "DBUS_SESSION_BUS_ADDRESS": self.bus.address,
            "QUELM_E2E_RECORDS": str(self.records),
            "GDK_BACKEND": "x11",
            "GTK_A11Y": "none",
            # Xvfb has no GPU: with GTK's software renderer the window's
            # content is in the X server, where the screenshot reads it.
            "GSK_RENDERER": "cairo",
            "WEBKIT_DISABLE_COMPOSITING_MODE": "1",
            "NO_AT_BRIDGE": "1",
        })
        return env

    def launch(self, *args, extra_env=None, file_limit=None):
        """Starts the program; `file_limit` lowers its soft limit of open files (as `ulimit -n` would)."""
        index = len(self.launches)
        out = open(self.root / f"stdout-{index}.txt", "w")
        err = open(self.root / f"stderr-{index}.txt", "w")
        env = dict(self.env, **(extra_env or {}))
        limit = [] if file_limit is None else ["prlimit", f"--nofile={file_limit}:", "--"]
        process = subprocess.Popen([*limit, self.program, *args], env=env, stdout=out, stderr=err,
                                   cwd=self.root)
        launch = Launch(process, self.root / f"stderr-{index}.txt")
        self.launches.append(launch)
        return launch

    def probe(self, *args):
        done = subprocess.run([self.probe_program, *args], env=self.env,
                              capture_output=True, text=True, timeout=60)
        if done.returncode != 0:
            raise AssertionError(f"probe {' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    def windows_titled(self, title):
        return self.probe("windows", title).split()

    def visible_windows(self):
        return self.windows_titled(TITLE)

    def type_into(self, window_id, keys):
        """Focuses the window and sends real key events (xdotool key/type)."""
        subprocess.run(["xdotool", "windowfocus", "--sync", window_id], env=self.env, check=True, timeout=30)
        for kind, text in keys:
            command = ["xdotool", kind, "--delay", "20", text] if kind == "type" else ["xdotool", kind, text]
            subprocess.run(command, env=self.env, check=True, timeout=30)

    def click(self, window_id):
        """A real pointer click in the middle of the window."""
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window_id], env=self.env,
                                  capture_output=True, text=True, timeout=30).stdout
        values = dict(line.split("=", 1) for line in geometry.split())
        x = int(values["X"]) + int(values["WIDTH"]) // 2
        y = int(values["Y"]) + int(values["HEIGHT"]) // 2
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], env=self.env,
                       check=True, timeout=30)

    def menu(self):
        return json.loads(self.probe("menu"))

    def screenshot(self, label):
        target = self.artifacts / f"{self.name}-{label}.png"
        self.probe("screenshot", str(target))
        return target

    def recorded_calls(self, tool):
        path = self.records / f"{tool}.txt"
        if not path.exists():
            return []
        return [line.split("\t") for line in path.read_text().splitlines()]

    def close(self):
        for launch in self.launches:
            launch.kill()
        self.bus.close()
        if os.environ.get("QUELM_E2E_KEEP"):
            print(f"kept {self.root}")
        else:
            shutil.rmtree(self.root, ignore_errors=True)


class Launch:
    def __init__(self, process, stderr_path):
        self.process = process
        self.stderr_path = stderr_path

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout, what="the program to end"):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}") from None

    def terminate(self):
        self.process.send_signal(signal.SIGTERM)
        return self.wait(30, "the program to end after SIGTERM")

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait(10)
