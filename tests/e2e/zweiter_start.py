"""The start command used twice, as a user does: scripts/run.sh opens the
window, Ctrl+W closes it (the program stays), and a second scripts/run.sh
builds nothing, hands over to the running program, which shows its window
again, and ends with status 0. Beside a server on the port that is not the
preview, the command stops with a message instead.

    zweiter_start.py --run-script PATH --build FOLDER --probe PATH --artifacts FOLDER

HOME and the session bus are temporary, as in every end-to-end test; the
build folder is the one under test (QUELM_BUILD_DIR), which is built
already, so that the start command finds nothing to do and the user's own
build folder stays untouched.
"""

import argparse
import http.server
import os
import pathlib
import re
import signal
import socket
import subprocess
import sys
import threading

from harness import Machine, PrivateDisplay, wait_until

BUILD_STEP = re.compile(r"^\[\d+/\d+\] ", re.M)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def port_taken():
    try:
        socket.create_connection(("127.0.0.1", 8100), 0.5).close()
        return True
    except OSError:
        return False


class StartCommand:
    """One scripts/run.sh in a process group of its own, with its preview and program."""

    def __init__(self, script, env, root, index):
        self.output = root / f"run-{index}.txt"
        with open(self.output, "w") as out:
            self.process = subprocess.Popen([script], env=env, stdout=out, stderr=subprocess.STDOUT,
                                            stdin=subprocess.DEVNULL, start_new_session=True)

    def text(self):
        return self.output.read_text(errors="replace")

    def wait(self, timeout, what):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}; it printed:\n{self.text()}") \
                from None

    def end(self):
        """Ends the command with its preview and its program: its whole process group."""
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                pass
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait(10)


class OtherServer:
    """A server on the preview's port that is not the preview: it answers every address."""

    def __init__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.end_headers()
                self.wfile.write(b"something else\n")

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 8100), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def refused_beside_other_server(machine, script, env):
    """Another server on the port is no preview: the command stops and starts no program."""
    other = OtherServer()
    start = StartCommand(script, env, machine.root, "anderer-server")
    try:
        # The build is done by the earlier starts: this one only looks at the port.
        status = start.wait(60, "the start beside another server to end")
    finally:
        start.end()
        other.close()
    check(status == 1, f"beside another server the start ended with status {status}:\n{start.text()}")
    message = "127.0.0.1:8100 is taken by another server; stop it and start again."
    check(message in start.text(), f"beside another server the start printed:\n{start.text()}")
    check(not machine.visible_windows(), "beside another server a window opened")


def scenario(machine, script, env):
    first = StartCommand(script, env, machine.root, 0)
    starts = [first]
    try:
        window = wait_until(machine.visible_windows, 300, "the window of the first start")[0]
        machine.type_into(window, [["key", "ctrl+w"]])
        wait_until(lambda: not machine.visible_windows(), 30, "the window to hide after Ctrl+W")
        check(first.process.poll() is None, f"closing the window ended the first start:\n{first.text()}")

        second = StartCommand(script, env, machine.root, 1)
        starts.append(second)
        status = second.wait(300, "the second start to hand over and end")
        printed = second.text()
        check(status == 0, f"the second start ended with status {status}:\n{printed}")
        check("ninja: no work to do." in printed and not BUILD_STEP.search(printed),
              f"the second start built something although nothing changed:\n{printed}")
        wait_until(lambda: machine.visible_windows() == [window], 30, "the window to show again")
        check(first.process.poll() is None, f"the first start ended:\n{first.text()}")
    finally:
        for start in reversed(starts):
            start.end()
    wait_until(lambda: not port_taken(), 30, "the preview to end with its start command")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--run-script", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--artifacts", required=True)
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    program = build / "src/main/fenster/quelm"
    machine = Machine(str(program), str(pathlib.Path(args.probe).resolve()),
                      pathlib.Path(args.artifacts).resolve(), "zweiter_start")
    display = PrivateDisplay(machine.root, machine.env, 1920, 1200)
    machine.env = display.env
    env = dict(machine.env, QUELM_BUILD_DIR=str(build))
    try:
        check(not port_taken(), "127.0.0.1:8100 is taken; the test needs it free")
        script = str(pathlib.Path(args.run_script).resolve())
        scenario(machine, script, env)
        refused_beside_other_server(machine, script, env)
    except Exception as failure:
        print(f"FAILED zweiter_start: {failure}", file=sys.stderr)
        return 1
    finally:
        machine.close()
        display.close()
    print("passed zweiter_start")
    return 0


if __name__ == "__main__":
    sys.exit(main())
