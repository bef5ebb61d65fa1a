"""balance.exe run under Wine on a pseudo-terminal, driven as a user at the keyboard would.

Shared by the scripts that test the console of the Windows executable under Wine.
"""
import os
import pty
import re
import select
import signal
import tempfile
import termios
import time
import tty

STEP_TIMEOUT = 60.0  # seconds; Wine starts slowly, and the sanitizer-free build runs quickly

# What Wine's console adds around the text it writes to the terminal: control sequences (cursor
# moves, showing and hiding the cursor, clearing to the end of the line), operating system
# commands (the window title), and two-byte escapes.
_TERMINAL_CONTROL = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)"
                               rb"|\x1b[ -~]")
# The cursor moved forward, as Wine's console writes a run of blanks.
_CURSOR_FORWARD = re.compile(rb"\x1b\[([0-9]*)C")


def console_text(output):
    """The text a terminal shows for output: blanks for the cursor moved forward, Wine's other
    control sequences left out, and the CR CR LF Wine writes for a line break made CR LF again."""
    blanks = _CURSOR_FORWARD.sub(lambda m: b" " * int(m.group(1) or b"1"), output)
    return _TERMINAL_CONTROL.sub(b"", blanks).replace(b"\r\r\n", b"\r\n")


class Session:
    """The program on a pseudo-terminal in a directory; its output is collected as it comes."""

    def __init__(self, executable, directory, standard_output=None, locale="C.UTF-8",
                 standard_input=None):
        """standard_output: a file name in directory to take the program's standard output
        instead of the terminal; standard_input likewise, a file to read it from. locale: the
        Unix locale Wine runs in, which sets the Windows code pages and language (C.UTF-8, a
        UTF-8 terminal as most are, where a test looks only at ASCII)."""
        self.output = b""
        self.status = None
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(directory)
            if standard_output is not None:
                os.dup2(os.open(standard_output, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), 1)
            if standard_input is not None:
                os.dup2(os.open(standard_input, os.O_RDONLY), 0)
            os.environ["WINEDEBUG"] = "-all"
            os.environ["LANG"] = os.environ["LC_ALL"] = locale
            os.execvp("wine", ["wine", executable])

    def text(self):
        """The output as the terminal shows it."""
        return console_text(self.output)

    def pump(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([self.fd], [], [], 0.01)
            if not ready:
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            self.output += data

    def type(self, keys):
        os.write(self.fd, keys)

    def wait_for_raw_mode(self):
        """Waits until Wine's console has put the terminal in raw mode, as it does to read keys
        one by one; typed earlier, Enter would reach it as a line feed, which it does not take
        for Enter. Sets the mode itself when Wine is slow to."""
        end = time.monotonic() + 10
        while termios.tcgetattr(self.fd)[3] & termios.ICANON:
            if time.monotonic() > end:
                tty.setraw(self.fd)
                return
            self.pump(0.01)

    def wait_for(self, condition, what):
        end = time.monotonic() + STEP_TIMEOUT
        while not condition():
            if time.monotonic() > end or not self.running():
                raise AssertionError(f"{what}: not seen (output {self.output[-200:]!r})")
            self.pump(0.01)

    def running(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
        return self.status is None

    def wait_for_exit(self, after):
        """Waits until the program has ended, after `after` (what the test did to end it), and
        collects the output that was still on its way."""
        end = time.monotonic() + STEP_TIMEOUT
        while self.running():
            if time.monotonic() > end:
                self.kill()
                raise AssertionError(f"the run did not end after {after}")
            self.pump(0.05)
        self.pump(0.5)

    def kill(self):
        """Ends the program if it still runs and closes the terminal; may be called again."""
        if self.running():
            os.kill(self.pid, signal.SIGKILL)
            self.status = os.waitpid(self.pid, 0)[1]
        if self.fd >= 0:
            os.close(self.fd)
            self.fd = -1


def directory_with(files):
    """A new temporary directory holding files, a mapping of names to their bytes."""
    directory = tempfile.mkdtemp(prefix="balance-wine-")
    for name, data in files.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    return directory


def files_in(directory):
    return sorted(os.listdir(directory))


def read(directory, name):
    with open(os.path.join(directory, name), "rb") as f:
        return f.read()


def run_cases(cases):
    """Runs (name, case) pairs, each a callable that raises AssertionError when it fails, and
    reports each. The exit status of the script: 1 when any failed."""
    failed = 0
    for name, case in cases:
        try:
            case()
            print("passed:", name, flush=True)
        except AssertionError as error:
            failed += 1
            print("FAILED:", name, error, flush=True)
    return 1 if failed else 0
