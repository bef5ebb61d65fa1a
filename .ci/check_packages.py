#!/usr/bin/env python3
"""Checks the packages that CPack made against the builds they came from.

    check_packages.py LINUX_BUILD_DIR WINDOWS_BUILD_DIR

LINUX_BUILD_DIR holds balance and balance-<version>-Linux.tar.gz (bin/balance, the users'
README as share/doc/balance/README and the manual page as share/man/man1/balance.1, from
packaging/linux/); WINDOWS_BUILD_DIR holds balance.exe and balance-<version>-win64.zip (balance.exe
and README.txt, the latter UTF-8 with a byte-order mark and CR LF line ends; balance.exe stripped
of its symbols and debugging sections). Each package must
hold exactly those files, the program as built and the others as in the source tree. The manual
page must begin with its .TH BALANCE 1 line, and the users' README must be UTF-8 text in Russian
and in English, with LF line ends.
"""
import re
import struct
import sys
import tarfile
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(balance\s+VERSION\s+([0-9.]+)", text)
    if not match:
        sys.exit("check_packages: no project(balance VERSION ...) in CMakeLists.txt")
    return match.group(1)


def check_notepad_text(name, data):
    """UTF-8 with a byte-order mark, every line ended by CR LF."""
    check(data.startswith(b"\xef\xbb\xbf"), f"{name}: does not begin with EF BB BF: {data[:3].hex(' ')}")
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as error:
        check(False, f"{name}: not UTF-8: {error}")
    crlf, lf, cr = data.count(b"\r\n"), data.count(b"\n"), data.count(b"\r")
    check(crlf > 0 and crlf == lf == cr,
          f"{name}: not every line ends in CR LF ({crlf} CR LF, {lf} LF, {cr} CR)")
    check(data.endswith(b"\r\n"), f"{name}: the last line does not end in CR LF")


def check_stripped_executable(name, data):
    """A PE executable without a COFF symbol table and without debugging sections."""
    if not check(data.startswith(b"MZ") and len(data) >= 0x40, f"{name}: not a Windows executable"):
        return
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if not check(data[header:header + 4] == b"PE\0\0", f"{name}: no PE header"):
        return
    sections, symbols_at, symbols, optional_size = struct.unpack_from("<2xHxxxxIIH", data, header + 4)
    check(symbols_at == 0 and symbols == 0,
          f"{name}: not stripped: a symbol table of {symbols} symbols")
    table = header + 24 + optional_size
    names = [data[table + 40 * k:table + 40 * k + 8].rstrip(b"\0") for k in range(sections)]
    # Long section names (the debugging sections' among them) stand in the symbol table as "/n".
    check(not any(n.startswith(b"/") or n.startswith(b".debug") for n in names),
          f"{name}: not stripped: sections {[n.decode('latin-1') for n in names]}")


def check_manual_page(name, data):
    """A man(7) page of section 1 for balance: its first line is .TH BALANCE 1 ..."""
    first_line = data.split(b"\n", 1)[0]
    check(re.match(rb"\.TH BALANCE 1(\s|$)", first_line) is not None,
          f"{name}: does not begin with a .TH BALANCE 1 line: {first_line[:40]!r}")


def check_user_readme(name, data):
    """UTF-8 text with LF line ends that holds both Cyrillic and Latin letters."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        check(False, f"{name}: not UTF-8: {error}")
        return
    check(b"\r" not in data, f"{name}: holds CR bytes; its lines should end in LF alone")
    check(re.search("[А-Яа-яЁё]", text) is not None, f"{name}: holds no Cyrillic text")
    check(re.search("[A-Za-z]", text) is not None, f"{name}: holds no Latin text")


def check_members(package, files, expected, read):
    """Checks that a package holds exactly the expected files (name -> source path) with their
    sources' bytes; files maps each name it holds to its member, read gives a member's bytes.
    Returns the bytes of the expected members it holds."""
    check(set(files) == set(expected),
          f"{package.name}: holds {sorted(files)}, expected {sorted(expected)}")
    contents = {}
    for name, source in expected.items():
        if name not in files:
            continue
        contents[name] = read(files[name])
        check(contents[name] == source.read_bytes(),
              f"{package.name}: {name} differs from {source}")
    print(f"{package}: {len(files)} files: {', '.join(sorted(files))}")
    return contents


def check_linux(build, version):
    package = build / f"balance-{version}-Linux.tar.gz"
    if not check(package.is_file(), f"{package}: missing"):
        return
    top = f"balance-{version}-Linux"
    program = f"{top}/bin/balance"
    readme = f"{top}/share/doc/balance/README"
    manual = f"{top}/share/man/man1/balance.1"
    expected = {program: build / "balance",
                readme: ROOT / "packaging/linux/README",
                manual: ROOT / "packaging/linux/balance.1"}
    with tarfile.open(package) as archive:
        files = {m.name: m for m in archive.getmembers() if not m.isdir()}
        for name, member in files.items():
            check(member.isfile(), f"{package.name}: {name} is not a regular file")
        contents = check_members(package, files, expected, lambda m: archive.extractfile(m).read())
        if program in files:
            check(files[program].mode & 0o111, f"{package.name}: bin/balance is not executable")
    if readme in contents:
        check_user_readme(f"{package.name}: {readme}", contents[readme])
    if manual in contents:
        check_manual_page(f"{package.name}: {manual}", contents[manual])


def check_windows(build, version):
    package = build / f"balance-{version}-win64.zip"
    if not check(package.is_file(), f"{package}: missing"):
        return
    top = f"balance-{version}-win64"
    program, readme = f"{top}/balance.exe", f"{top}/README.txt"
    expected = {program: build / "balance.exe",
                readme: ROOT / "packaging/windows/README.txt"}
    with zipfile.ZipFile(package) as archive:
        check(archive.testzip() is None, f"{package.name}: a damaged member")
        files = {i.filename: i for i in archive.infolist() if not i.is_dir()}
        contents = check_members(package, files, expected, archive.read)
    if program in contents:
        check_stripped_executable(f"{package.name}: {program}", contents[program])
    if readme in contents:
        check_notepad_text(f"{package.name}: {readme}", contents[readme])


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    version = project_version()
    check_linux(Path(sys.argv[1]), version)
    check_windows(Path(sys.argv[2]), version)
    for failure in failures:
        print(f"check_packages: {failure}", file=sys.stderr)
    if failures:
        sys.exit(1)
    print(f"check_packages: both packages of balance {version} hold what they should")


if __name__ == "__main__":
    main()
