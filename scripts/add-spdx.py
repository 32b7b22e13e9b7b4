#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Put the licence identifier at the top of every tracked source file.

    scripts/add-spdx.py          add it where it is missing (safe to run again)
    scripts/add-spdx.py --check  change nothing; list the files without it and
                               fail if there are any

The line is "SPDX-License-Identifier: MIT" in the file's own comment syntax,
as the first line, or the second after a "#!" line or an XML declaration.
Every tracked file must match a rule below, as a source taking a comment or
as a file that cannot or must not take one (pictures, test inputs, JSON), so
a new kind of file is decided on once rather than skipped unnoticed.
Standard library only.
"""
import fnmatch
import subprocess
import sys
from pathlib import Path

TAG = "SPDX-License-Identifier: MIT"
ROOT = Path(__file__).resolve().parent.parent

# (patterns, comment line); the first rule whose pattern matches wins.
# A pattern with no "/" matches the file name, one with "/" the whole path.
RULES = [
    (["*.cpp", "*.h", "*.hpp", "*.cc"], f"// {TAG}"),
    (["*.py", "*.sh", "*.cmake", "CMakeLists.txt", "Makefile", ".gitignore", ".clang-format",
      "*.dict", "*.desktop", "*.supp"], f"# {TAG}"),
    (["*.ui", "*.xml", "*.manifest.in", "*.wxs.in"], f"<!-- {TAG} -->"),
    (["*.rc.in"], f"// {TAG}"),
    (["docs/man/*.[1-9]"], f'.\\" {TAG}'),
    # The byte-exact inputs and outputs of tests, pictures, formats with no
    # comments, and the licence texts themselves.
    (["*.png", "*.bmp", "*.bin", "fuzz/corpus/*", "fuzz/regressions/*", "fuzz/save-corpus/*",
      "fuzz/save-regressions/*", "*.json", "*.md",
      "LICENSE", "packaging/debian/copyright", "packaging/debian/changelog",
      "cmake/windows/README.txt.in"], None),
]


def rule_for(path):
    for patterns, comment in RULES:
        for pattern in patterns:
            subject = path if "/" in pattern else path.rsplit("/", 1)[-1]
            if fnmatch.fnmatchcase(subject, pattern):
                return True, comment
    with open(ROOT / path, "rb") as file:
        first = file.readline()
    if first.startswith(b"#!") and (b"sh" in first or b"python" in first):
        return True, f"# {TAG}"  # a script without an extension
    return False, None


def tracked_files():
    out = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True,
                         capture_output=True).stdout
    return [name for name in out.decode().split("\0") if name]


def has_tag(text):
    return any(TAG in line for line in text.splitlines()[:3])


def with_tag(text, comment):
    lines = text.splitlines(keepends=True)
    at = 1 if lines and (lines[0].startswith("#!") or lines[0].startswith("<?xml")) else 0
    newline = "\r\n" if lines and lines[0].endswith("\r\n") else "\n"
    return "".join(lines[:at] + [comment + newline] + lines[at:])


def main(argv):
    check = argv[1:] == ["--check"]
    if argv[1:] and not check:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    missing, unknown = [], []
    for path in tracked_files():
        if not (ROOT / path).is_file():
            continue  # deleted in the work tree, not yet in the index
        known, comment = rule_for(path)
        if not known:
            unknown.append(path)
            continue
        if comment is None:
            continue
        with open(ROOT / path, encoding="utf-8", newline="") as file:
            text = file.read()
        if has_tag(text):
            continue
        missing.append(path)
        if not check:
            with open(ROOT / path, "w", encoding="utf-8", newline="") as file:
                file.write(with_tag(text, comment))
    for path in unknown:
        print(f"add-spdx: no rule for {path}: add one to scripts/add-spdx.py", file=sys.stderr)
    if check:
        for path in missing:
            print(f"add-spdx: no licence identifier: {path}", file=sys.stderr)
        return 1 if missing or unknown else 0
    for path in missing:
        print(f"add-spdx: added to {path}")
    return 1 if unknown else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
