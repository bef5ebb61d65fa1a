#!/usr/bin/env python3
"""What the console of balance.exe shows, under Wine on a pseudo-terminal.

A console gets the program's texts as Unicode, so a UTF-8 terminal shows the Russian dialogue
readably whatever the console's code page; standard output redirected to a file gets the CP866
bytes exactly. Wine draws the console on the terminal with its own control sequences and line
ends, so the text is compared, not the raw bytes.

Usage: wine_console_text_test.py <balance.exe>   (WINEPREFIX as for the other tests)
"""
import os
import shutil
import sys

sys.dont_write_bytecode = True
from wine_session import Session, directory_with, read, run_cases

EXAMPLE = b"3\r\n1.000\r\n2.000\r\n3.000\r\n"
# The dialogue of a run of the example, in order; the running time is left out.
DIALOGUE = (
    "Введите имя файла без расширения .txt:",
    "Второй алгоритм нахождения сочетаний.\r\n"
    "Найдено 2 решений.\r\n"
    "Просмотрено   8  сочетаний  из   8\r\n"
    "Время выполнения (c) = ",
    "\r\n\r\nРезультат сохранён в файле dallbin.txt",
)


def run_example(executable, standard_output=None):
    """Runs the example to its end, the key pressed; returns what the terminal showed, as text,
    and the directory."""
    directory = directory_with({"d.txt": EXAMPLE})
    session = Session(executable, directory, standard_output)
    try:
        session.wait_for_raw_mode()
        session.type(b"d\r")
        session.wait_for(lambda: os.path.exists(os.path.join(directory, "dallbin.txt")),
                         "the final report")
        session.pump(1.0)
        session.type(b"q")
        session.wait_for_exit("the key press")
        return session.text(), directory
    finally:
        session.kill()


def expect_in_order(text, pieces):
    at = 0
    for piece in pieces:
        found = text.find(piece, at)
        assert found >= 0, f"{piece!r} not found in {text[at:]!r}"
        at = found + len(piece)


def terminal_reads_the_dialogue(executable):
    shown, directory = run_example(executable)
    try:
        expect_in_order(shown.decode("utf-8", "replace"), DIALOGUE)
    finally:
        shutil.rmtree(directory)


def redirected_output_is_cp866(executable):
    shown, directory = run_example(executable, "console")
    try:
        captured = read(directory, "console")
        assert captured.startswith("Введите имя файла без расширения .txt:  ".encode("cp866")), \
            captured
        expect_in_order(captured.decode("cp866"), DIALOGUE)
        assert captured.endswith(DIALOGUE[-1].encode("cp866")), captured
        assert "Найдено".encode("utf-8") not in shown, "the dialogue went to the terminal"
    finally:
        shutil.rmtree(directory)


def main():
    executable = os.path.abspath(sys.argv[1])
    return run_cases((
        ("terminal_reads_the_dialogue", lambda: terminal_reads_the_dialogue(executable)),
        ("redirected_output_is_cp866", lambda: redirected_output_is_cp866(executable)),
    ))


if __name__ == "__main__":
    sys.exit(main())
