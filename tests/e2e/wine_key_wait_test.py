#!/usr/bin/env python3
"""The wait for a key at the end of a run of balance.exe, under Wine on a pseudo-terminal.

The name is typed at the prompt with the rest of a line after it, and more keys after Enter,
all at once, before the program gets to its wait: neither the rest of the line nor those keys
may end it. Then one key press must end the run with status 0, without the key being echoed, and
the final report must be in place. Keys reach the program as Wine's console turns the terminal's
bytes into key events, so the table holds what a terminal sends for each key.

What Wine cannot show, and so is not tested here:
- Esc pressed alone: Wine's console gives the Esc key no character (Windows gives it U+001B),
  and a key without a character ends the wait only when it is a function, cursor or editing
  key, so under Wine the wait goes on until the next key;
- a key whose escape sequence reaches the terminal in pieces: Wine's console takes an Esc that
  comes alone for the Esc key and the rest for characters, so each key is sent whole here;
- the key from the console with standard input redirected: Wine's console reads the keyboard
  only from a terminal that is the process's standard input, so it has none then;
- the console mode restored after the wait: Wine restores the terminal itself at the exit.

Usage: wine_key_wait_test.py <balance.exe>   (WINEPREFIX as for the other tests)
"""
import os
import shutil
import sys

# The shared module is imported from the source tree, which is to stay free of build output.
sys.dont_write_bytecode = True
from wine_session import Session, directory_with, files_in, run_cases

EXAMPLE = b"3\r\n1.000\r\n2.000\r\n3.000\r\n"
# The end of the final message, the same in every code page the console may show it in.
FINAL_REPORT_NAME = b"dallbin.txt"
# The name, the rest of its line, and keys typed after Enter while the program works.
TYPED_AHEAD = b"d rest of line\rmore keys"
# How long the program must keep waiting although text was typed ahead of the wait.
TYPED_AHEAD_GRACE = 1.5  # seconds
# What the terminal sends for each key.
KEYS = (
    ("letter", b"q"),
    ("Enter", b"\r"),
    ("Space", b" "),
    ("cursor up", b"\x1b[A"),
    ("F5", b"\x1b[15~"),
)


def key_ends_the_wait(executable, key):
    directory = directory_with({"d.txt": EXAMPLE})
    session = Session(executable, directory)
    try:
        session.wait_for(lambda: b".txt:" in session.text(), "the prompt")
        session.wait_for_raw_mode()
        session.type(TYPED_AHEAD)
        session.wait_for(lambda: FINAL_REPORT_NAME in session.text(), "the final message")
        session.pump(TYPED_AHEAD_GRACE)
        assert session.running(), "the text typed ahead of the wait ended it"

        session.type(key)
        session.wait_for_exit("the key press")
        status = os.waitstatus_to_exitcode(session.status)
        assert status == 0, f"exit status {status}"

        text = session.text()
        after = text[text.rindex(FINAL_REPORT_NAME) + len(FINAL_REPORT_NAME):]
        assert after == b"", f"shown after the final message: {after!r}"
        assert files_in(directory) == ["d.txt", "dallbin.txt"], files_in(directory)
    finally:
        session.kill()
        shutil.rmtree(directory)


def main():
    executable = os.path.abspath(sys.argv[1])
    return run_cases((f"key_ends_the_wait[{name}]",
                      lambda key=key: key_ends_the_wait(executable, key))
                     for name, key in KEYS)


if __name__ == "__main__":
    sys.exit(main())
