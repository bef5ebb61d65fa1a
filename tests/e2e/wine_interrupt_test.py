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
import shutil
import sys

# The shared module is imported from the source tree, which is to stay free of build output.
sys.dont_write_bytecode = True
from wine_session import Session, directory_with, files_in, read, run_cases

EARLIER_REPORT = b"an earlier final report\r\n"


def growing(directory, prefix):
    """True when a file whose name starts with prefix holds bytes."""
    return any(name.startswith(prefix) and os.path.getsize(os.path.join(directory, name)) > 0
               for name in os.listdir(directory))


def equal_masses(count):
    return ("%d\r\n" % count + "1.000\r\n" * count).encode()


def interrupt(executable, data, when, prefix):
    """Runs base name d on data, presses Ctrl+C once `when` holds, and returns the directory."""
    directory = directory_with({"d.txt": data, "dallbin.txt": EARLIER_REPORT})
    session = Session(executable, directory)
    try:
        session.wait_for(lambda: b".txt:" in session.text(), "the prompt")
        session.wait_for_raw_mode()
        session.type(b"d\r")
        session.wait_for(lambda: when(directory, session), prefix)
        session.type(b"\x03")
        session.wait_for_exit("Ctrl+C")
    finally:
        session.kill()
    return directory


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
                          lambda d, s: b"dallbin.txt" in s.text(), "the final message")
    try:
        assert files_in(directory) == ["d.txt", "dallbin.txt"], files_in(directory)
        report = read(directory, "dallbin.txt")
        assert report != EARLIER_REPORT and report.startswith("Решение 1".encode("cp1251"))
    finally:
        shutil.rmtree(directory)


def main():
    executable = os.path.abspath(sys.argv[1])
    return run_cases((test.__name__, lambda test=test: test(executable))
                     for test in (test_ctrl_c_while_a_report_is_written,
                                  test_ctrl_c_during_the_key_wait))


if __name__ == "__main__":
    sys.exit(main())
