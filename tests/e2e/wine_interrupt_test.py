#!/usr/bin/env python3
"""Ctrl+C at the console of balance.exe, run under Wine on a pseudo-terminal, as a user presses it.

Wine turns the terminal's Ctrl+C into a console control event and runs the program's handler,
which must remove the run's own files (the working report, the final report's temporary file)
before the process ends; an earlier final report must survive intact, and a finished one must
stay. What Wine cannot show, and so is not tested here:
- the exit status: Wine's default handler ends the process with status 0, where Windows gives
  STATUS_CONTROL_C_EXIT (0xC000013A);
- SIGTERM and a closed terminal (SIGHUP): Wine ends the process without calling the handler, and
  it cannot produce Ctrl+Break or the closing of a console window;
- the console mode restored after the key wait: Wine restores the terminal itself at the exit.

Usage: wine_interrupt_test.py <balance.exe>   (WINEPREFIX as for the other tests)
"""
import os
import pty
import select
import shutil
import signal
import sys
import tempfile
import termios
import time
import tty

STEP_TIMEOUT = 60.0  # seconds; Wine starts slowly, and the sanitizer-free build runs quickly
EARLIER_REPORT = b"an earlier final report\r\n"


class Session:
    """The program on a pseudo-terminal in a directory; its output is collected as it comes."""

    def __init__(self, executable, directory):
        self.output = b""
        self.status = None
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(directory)
            os.environ["WINEDEBUG"] = "-all"
            os.execvp("wine", ["wine", executable])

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

    def wait_for_exit(self):
        end = time.monotonic() + STEP_TIMEOUT
        while self.running():
            if time.monotonic() > end:
                self.kill()
                raise AssertionError("the run did not end after Ctrl+C")
            self.pump(0.05)

    def kill(self):
        if self.running():
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


def growing(directory, prefix):
    """True when a file whose name starts with prefix holds bytes."""
    return any(name.startswith(prefix) and os.path.getsize(os.path.join(directory, name)) > 0
               for name in os.listdir(directory))


def equal_masses(count):
    return ("%d\r\n" % count + "1.000\r\n" * count).encode()


def interrupt(executable, data, when, prefix):
    """Runs base name d on data, presses Ctrl+C once `when` holds, and returns the directory."""
    directory = tempfile.mkdtemp(prefix="balance-wine-")
    with open(os.path.join(directory, "d.txt"), "wb") as f:
        f.write(data)
    with open(os.path.join(directory, "dallbin.txt"), "wb") as f:
        f.write(EARLIER_REPORT)
    session = Session(executable, directory)
    try:
        session.wait_for(lambda: b".txt:" in session.output, "the prompt")
        session.wait_for_raw_mode()
        session.type(b"d\r")
        session.wait_for(lambda: when(directory, session), prefix)
        session.type(b"\x03")
        session.wait_for_exit()
    finally:
        session.kill()
    return directory


def files_in(directory):
    return sorted(os.listdir(directory))


def read(directory, name):
    with open(os.path.join(directory, name), "rb") as f:
        return f.read()


def test_ctrl_c_while_a_report_is_written(executable):
    # 22 equal masses: 705,432 solutions, about 350 MB in each report, written for a while.
    for prefix, what in (("outdos-", "the working report growing"),
                         ("~", "the final report's temporary file growing")):
        directory = interrupt(executable, equal_masses(22),
                              lambda d, s: growing(d, prefix), what)
        try:
            assert files_in(directory) == ["d.txt", "dallbin.txt"], (what, files_in(directory))
            assert read(directory, "dallbin.txt") == EARLIER_REPORT, what
        finally:
            shutil.rmtree(directory)


def test_ctrl_c_during_the_key_wait(executable):
    example = b"3\r\n1.000\r\n2.000\r\n3.000\r\n"
    # Wine shows the console's text in its own code page: the name of the final report, which
    # ends the final message, is what can be recognised.
    directory = interrupt(executable, example,
                          lambda d, s: b"dallbin.txt" in s.output, "the final message")
    try:
        assert files_in(directory) == ["d.txt", "dallbin.txt"], files_in(directory)
        report = read(directory, "dallbin.txt")
        assert report != EARLIER_REPORT and report.startswith("Решение 1".encode("cp1251"))
    finally:
        shutil.rmtree(directory)


def main():
    executable = os.path.abspath(sys.argv[1])
    failed = 0
    for test in (test_ctrl_c_while_a_report_is_written, test_ctrl_c_during_the_key_wait):
        try:
            test(executable)
            print("passed:", test.__name__)
        except AssertionError as error:
            failed += 1
            print("FAILED:", test.__name__, error)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
