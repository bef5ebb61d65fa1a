#!/usr/bin/env python3
"""Checks that the folders of src/ include each other one way only, as README.md describes:
platform/ at the bottom, common/ above it, the stages mass_data/, search/ and report/ above
common/ and beside each other, driver/ at the top. A source file may include headers of its own
folder and of the folders below it; a test beside a module (*_test.cpp) may also include the test
support and the oracle in tests/. Prints every include that points the wrong way and fails on any.
Usage: .ci/check_layers.py [source root, default: the folder above .ci]
"""
import pathlib
import re
import sys

# Each folder with the folders it may include besides itself.
ALLOWED = {
    "platform": set(),
    "common": {"platform"},
    "mass_data": {"common", "platform"},
    "search": {"common", "platform"},
    "report": {"common", "platform"},
    "driver": {"mass_data", "search", "report", "common", "platform"},
}
TEST_SUPPORT = {"support", "oracle"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/[^"]+"', re.MULTILINE)


def wrong_includes(root):
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(root / "src").parts[0]
        if folder not in ALLOWED:
            yield f"{path.relative_to(root)}: folder {folder}/ has no place in the layers"
            continue
        allowed = ALLOWED[folder] | {folder}
        if path.name.endswith("_test.cpp"):
            allowed |= TEST_SUPPORT
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            if included not in allowed:
                yield f"{path.relative_to(root)}: includes {included}/"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    problems = list(wrong_includes(root.resolve()))
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} includes point against the layers")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
