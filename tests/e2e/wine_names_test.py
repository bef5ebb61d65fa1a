#!/usr/bin/env python3
"""Names as a Russian user types them, for balance.exe under Wine set up as a Russian Windows.

Wine runs in the ru_RU.UTF-8 locale, which gives the console input code page 866 and the ANSI
code page 1251, as a Russian Windows has them, and the system's messages in Russian. Each name
is typed at the console on a pseudo-terminal, or piped: without a console its bytes are read in
the ANSI code page, with one in the console's input code page. A run must open the file of the
name typed, write its report beside it from that file's masses, and make nothing else.

What Wine cannot show, and so is not tested here:
- a current folder that refuses files: Wine runs as the test's user, and root may write
  anywhere (the POSIX end-to-end tests cover it on a read-only file system);
- the key wait with standard input piped: Wine's console reads the keyboard only from a terminal
  that is standard input, so that run is ended once its report is in place;
- MoveFileExW refusing to replace a read-only file: Wine replaces it, Windows refuses it (the
  run refuses a read-only report before that, which is tested here);
- paths that need the long-path prefix: Wine takes long paths without it, so the long name here
  shows that the prefixed form opens the same file, not that Windows needs it.

Usage: wine_names_test.py <balance.exe>   (WINEPREFIX as for the other tests)
Exit status 77 (skipped) when the ru_RU.UTF-8 locale is not installed.
"""
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
from wine_session import STEP_TIMEOUT, Session, directory_with, read, run_cases

LOCALE = "ru_RU.UTF-8"
SKIPPED = 77
EXAMPLE = b"3\r\n1.000\r\n2.000\r\n3.000\r\n"
# In the final report of the example, and in no sample's: the report came from the file typed.
EXAMPLE_ITEMS = "Всего элементов:   3\r\n".encode("cp1251")
FINAL_MESSAGE = "Результат сохранён в файле "
ONE_WORD = "Имя файла - одно слово без пробелов: остаток строки не использован."
NOT_REGULAR = " не является обычным файлом (это каталог, канал или устройство)."
# A folder name of 80 Cyrillic letters: three of them make a path longer than MAX_PATH (260).
LONG_FOLDER = "папка" * 16


def all_files(directory):
    """Every file below directory, by its path inside it with '/' between folders."""
    found = []
    for root, _, names in os.walk(directory):
        found += [os.path.relpath(os.path.join(root, name), directory).replace(os.sep, "/")
                  for name in names]
    return sorted(found)


def expect_report(directory, report):
    assert os.path.isfile(os.path.join(directory, report)), \
        f"no {report}; the files are {all_files(directory)}"
    data = read(directory, report)
    assert EXAMPLE_ITEMS in data, f"{report} is not the example's report: {data[-200:]!r}"


class Drive:
    """A Wine drive letter for a directory of its own, on another file system where /dev/shm is
    one, as another disk would be; removed again by remove()."""

    def __init__(self):
        devices = os.path.join(os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine")),
                               "dosdevices")
        self.letter = next(letter for letter in "yxwvu"
                           if not os.path.lexists(os.path.join(devices, letter + ":")))
        shm = "/dev/shm" if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK) else None
        self.directory = tempfile.mkdtemp(prefix="balance-drive-", dir=shm)
        self.link = os.path.join(devices, self.letter + ":")
        os.symlink(self.directory, self.link)

    def remove(self):
        os.unlink(self.link)
        shutil.rmtree(self.directory)


def typed_run(executable, directory, name, ended, standard_output=None):
    """Types name and Enter at the console, waits until ended(what the run has shown after its
    prompt) holds, and presses a key. What the run shows is the terminal's text, or, with
    standard_output, that file in CP866. Returns what it showed and the exit status."""
    session = Session(executable, directory, standard_output, LOCALE)

    def shown():
        if standard_output is None:
            return session.text().decode("utf-8", "replace")
        path = os.path.join(directory, standard_output)
        return read(directory, standard_output).decode("cp866") if os.path.exists(path) else ""

    try:
        session.wait_for(lambda: ".txt:" in shown(), "the prompt")
        session.wait_for_raw_mode()
        session.type(name.encode("utf-8") + b"\r")
        session.wait_for(lambda: ended(shown().split(".txt:", 1)[1]), "the end of the run")
        session.pump(1.0)  # until the run waits for the key, which drops keys typed earlier
        session.type(b"q")
        session.wait_for_exit("the key press")
        return shown(), os.waitstatus_to_exitcode(session.status)
    finally:
        session.kill()


def finished(after_prompt):
    """Whether the run has named its final report."""
    before, message, name = after_prompt.rpartition(FINAL_MESSAGE.strip())
    return message != "" and "allbin.txt" in name


def check_typed(executable, files, name, report, shown=None, chmod=None):
    """A run whose name is typed at the console: report (a path in the directory) is made from
    the example, nothing else is, and the terminal shows shown (default: the final message)."""
    directory = directory_with({})
    try:
        for path, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(directory, path)), exist_ok=True)
            with open(os.path.join(directory, path), "wb") as f:
                f.write(data)
        before = all_files(directory)
        text, status = typed_run(executable, directory, name, finished)
        assert status == 0, f"exit status {status}: {text[-300:]!r}"
        expect_report(directory, report)
        assert all_files(directory) == sorted(before + [report]), all_files(directory)
        expected = shown if shown is not None else FINAL_MESSAGE + name + "allbin.txt"
        assert expected in text, f"{expected!r} not in {text[-400:]!r}"
    finally:
        shutil.rmtree(directory)


def cyrillic_name(executable):
    check_typed(executable, {"данные.txt": EXAMPLE}, "данные", "данныеallbin.txt")


def sign_and_yo(executable):
    check_typed(executable, {"ёлка№5.txt": EXAMPLE}, "ёлка№5", "ёлка№5allbin.txt")


def cyrillic_folder(executable):
    check_typed(executable, {"Документы/данные.txt": EXAMPLE}, "Документы\\данные",
                "Документы/данныеallbin.txt")


def long_path(executable):
    folders = "/".join([LONG_FOLDER] * 3)
    check_typed(executable, {folders + "/данные.txt": EXAMPLE},
                folders.replace("/", "\\") + "\\данные", folders + "/данныеallbin.txt",
                shown=FINAL_MESSAGE)


def name_with_a_space(executable):
    check_typed(executable, {"my data.txt": EXAMPLE, "my.txt": EXAMPLE}, "my data",
                "myallbin.txt", shown=ONE_WORD)


def drive_relative_name(executable):
    drive = Drive()
    try:
        with open(os.path.join(drive.directory, "drel.txt"), "wb") as f:
            f.write(EXAMPLE)
        name = drive.letter.upper() + ":drel"
        directory = directory_with({})
        try:
            text, status = typed_run(executable, directory, name, finished)
            assert status == 0, f"exit status {status}: {text[-300:]!r}"
            assert FINAL_MESSAGE + name + "allbin.txt" in text, text[-300:]
            assert all_files(directory) == [], all_files(directory)
        finally:
            shutil.rmtree(directory)
        expect_report(drive.directory, "drelallbin.txt")
        assert all_files(drive.directory) == ["drel.txt", "drelallbin.txt"], \
            all_files(drive.directory)
    finally:
        drive.remove()


def refused(executable, files, name, message_start, message_end, read_only=()):
    """A typed name the run refuses: exit status 1, its message, the files as they were. The files
    named in read_only are made read-only (Wine's read-only attribute is a file that nobody may
    write). Returns what the message holds between its start and its end."""
    directory = directory_with(files)
    try:
        for path in read_only:
            os.chmod(os.path.join(directory, path), stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        text, status = typed_run(
            executable, directory, name,
            lambda after: "\r\n" in after.partition(message_start)[2])
        assert status == 1, f"exit status {status}: {text[-300:]!r}"
        start = text.find(message_start)
        assert start >= 0, f"{message_start!r} not in {text[-300:]!r}"
        message = text[start:].split("\r\n")[0]
        assert message.endswith(message_end), message
        assert all_files(directory) == sorted(files), all_files(directory)
        for path, data in files.items():
            assert read(directory, path) == data, path
        return message[len(message_start):-len(message_end)]
    finally:
        shutil.rmtree(directory)


def read_only_report(executable):
    reason = refused(executable, {"данные.txt": EXAMPLE, "данныеallbin.txt": b"earlier\r\n"},
                     "данные", "Не удаётся создать файл данныеallbin.txt: ", ".",
                     read_only=["данныеallbin.txt"])
    # The system's own words, in the user's language.
    assert re.search("[а-яё]", reason) and "Permission" not in reason, reason


def device_name(executable):
    refused(executable, {}, "nul", "Файл nul.txt", NOT_REGULAR)


def name_beyond_cp866_to_a_file(executable):
    """Standard output to a file gets CP866: a character it lacks is a question mark there, and
    the file is still the one typed."""
    directory = directory_with({"café.txt": EXAMPLE})
    try:
        _, status = typed_run(executable, directory, "café", finished, standard_output="console")
        assert status == 0, f"exit status {status}"
        expect_report(directory, "caféallbin.txt")
        console = read(directory, "console")
        assert console.endswith((FINAL_MESSAGE + "caf?allbin.txt").encode("cp866")), console[-80:]
        assert all_files(directory) == ["café.txt", "caféallbin.txt", "console"], \
            all_files(directory)
    finally:
        shutil.rmtree(directory)


def piped_without_console(executable):
    """No console at all (every standard stream a pipe): the bytes are in the ANSI code page."""
    directory = directory_with({"данные.txt": EXAMPLE})
    try:
        environment = dict(os.environ, LANG=LOCALE, LC_ALL=LOCALE, WINEDEBUG="-all")
        run = subprocess.run(["wine", executable], cwd=directory,
                             input="данные\r\n".encode("cp1251"), capture_output=True,
                             env=environment, timeout=STEP_TIMEOUT)
        assert run.returncode == 0, f"exit status {run.returncode}"
        expect_report(directory, "данныеallbin.txt")
        assert run.stdout.endswith((FINAL_MESSAGE + "данныеallbin.txt").encode("cp866")), \
            run.stdout[-80:]
        assert all_files(directory) == ["данные.txt", "данныеallbin.txt"], all_files(directory)
    finally:
        shutil.rmtree(directory)


def piped_with_console(executable):
    """Standard input from a file, the console on the terminal: the bytes are in the console's
    input code page. The run cannot take the key from there (see above) and is ended once done."""
    directory = directory_with({"данные.txt": EXAMPLE, "typed": "данные\r\n".encode("cp866")})
    session = Session(executable, directory, locale=LOCALE, standard_input="typed")
    try:
        session.wait_for(lambda: (FINAL_MESSAGE + "данныеallbin.txt").encode() in session.text(),
                         "the final message")
        expect_report(directory, "данныеallbin.txt")
        assert all_files(directory) == ["typed", "данные.txt", "данныеallbin.txt"], \
            all_files(directory)
    finally:
        session.kill()
        shutil.rmtree(directory)


def main():
    installed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if "ru_RU.utf8" not in installed and LOCALE not in installed:
        print(f"skipped: the {LOCALE} locale is not installed (locale-gen {LOCALE})")
        return SKIPPED
    executable = os.path.abspath(sys.argv[1])
    cases = (cyrillic_name, sign_and_yo, cyrillic_folder, long_path, name_with_a_space,
             drive_relative_name, read_only_report, device_name, name_beyond_cp866_to_a_file,
             piped_without_console, piped_with_console)
    return run_cases((case.__name__, lambda case=case: case(executable)) for case in cases)


if __name__ == "__main__":
    sys.exit(main())
