#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Says, after a CTest run, what it did not run here and why, so that a
green run is not taken for more than it checked:

    scripts/not-run.py BUILD_FOLDER

It reads the run's log (Testing/Temporary/LastTest.log, every test's
output) for what the tests say they skipped: GoogleTest's skipped tests
(GTEST_SKIP and its message), Qt Test's SKIP lines, Python's unittest
skips, and the rows of our tables and parts of our scripts that print
"  NAME: not run (WHY)". What was
skipped in one test but ran in another of the same run (the save table as
root and again as nobody) was run, and is left out. It only reports: the
run's own status is CTest's.
"""
import os
import re
import sys
import textwrap
from collections import defaultdict

TEST = re.compile(r"^\d+/\d+ Test: (\S+)$")
GTEST_RUN = re.compile(r"^\[ RUN      \] (\S+)$")
GTEST_RAN = re.compile(r"^\[ +(?:OK|FAILED) +\] (\S+) \(\d+ ms\)$")
GTEST_SKIPPED = re.compile(r"^\[  SKIPPED \] (\S+) \(\d+ ms\)$")
QTEST = re.compile(r"^(PASS|FAIL!|XFAIL|XPASS|BPASS|BFAIL|SKIP) *: "
                   r"(\w+::\w+(?:\(.*?\))?)(?: (.*))?$")
ROW = re.compile(r"^  (\S.*?): (.*)$")
ROW_NOT_RUN = re.compile(r"^not run \((.*)\)$")
PYTHON_TEST = re.compile(r"^(test\w*) \(([\w.]+)\)")
PYTHON_END = re.compile(r"\.\.\. (ok|FAIL|ERROR|expected failure|unexpected success|"
                        r"skipped (['\"])(.*)\2)$")
PYTHON_SKIPS = re.compile(r"^(?:OK|FAILED) \(.*skipped=(\d+)")


def blocks(log):
    """(CTest's test name, its output lines) for each test in the log."""
    name, lines, inside = None, [], False
    for line in log.splitlines():
        match = TEST.match(line)
        if match:
            name, lines, inside = match.group(1), [], False
        elif line.startswith("-" * 20) and name and not inside and not lines:
            inside = True
        elif line == "<end of output>" and inside:
            yield name, lines
            name, inside = None, False
        elif inside:
            lines.append(line)


def read(log):
    """{what was skipped and did not run elsewhere: why}, each keyed by what
    it is (a GoogleTest or Qt Test test, a row of one, a Python test)."""
    ran, skipped = set(), {}
    for ctest, lines in blocks(log):
        gtest = python = None
        message = None  # a GTEST_SKIP's message, being read
        python_reasons = 0
        for line in lines:
            if message is not None and not GTEST_SKIPPED.match(line):
                if line.strip():
                    message.append(line.strip())
                continue
            if match := GTEST_RUN.match(line):
                gtest = match.group(1)
            elif line == "Rows not run here:":
                gtest = None  # the same rows again, listed at the test's end
            elif line.endswith(": Skipped") and gtest:
                message = []
            elif match := GTEST_SKIPPED.match(line):
                why = "; ".join(message or []) or "no reason given"
                skipped.setdefault(("test", match.group(1)), why)
                message = None
            elif match := GTEST_RAN.match(line):
                ran.add(("test", match.group(1)))
            elif match := QTEST.match(line):
                kind, name, why = match.groups()
                if kind == "SKIP":
                    skipped.setdefault(("test", name), why or "no reason given")
                else:
                    ran.add(("test", name))
            elif match := ROW.match(line):
                # A row of a GoogleTest test, or a part of a script's run.
                row, what = match.groups()
                key = ("row", gtest or ctest, row)
                if not_run := ROW_NOT_RUN.match(what):
                    skipped.setdefault(key, not_run.group(1))
                elif gtest:
                    ran.add(key)
            if match := PYTHON_TEST.match(line):
                method, where = match.groups()
                name = where if where.endswith("." + method) else f"{where}.{method}"
                python = f"{ctest}: {name.removeprefix('__main__.')}"
            if (match := PYTHON_END.search(line)) and python:
                if match.group(3) is not None:
                    skipped.setdefault(("test", python), match.group(3))
                    python_reasons += 1
                else:
                    ran.add(("test", python))
            if (match := PYTHON_SKIPS.match(line)) and int(match.group(1)) > python_reasons:
                # Skips unittest counted without saying why (not run verbosely).
                for n in range(int(match.group(1)) - python_reasons):
                    skipped[("test", f"{ctest}'s Python tests/{n}")] = "no reason given"
    return {key: value for key, value in skipped.items() if key not in ran}


def where(keys):
    """Which tests the skipped things are in: "24 rows of Suite.Test", a
    test's name, "3 of Suite.Test" for instances of a parameterised one."""
    rows, tests = defaultdict(int), defaultdict(int)
    for key in keys:
        if key[0] == "row":
            rows[key[1]] += 1
        else:
            tests[re.sub(r"/\d+$", "", key[1])] += 1
    return ", ".join([f"{n} row{'s' if n > 1 else ''} of {name}"
                      for name, n in sorted(rows.items())] +
                     [name if n == 1 else f"{n} of {name}" for name, n in sorted(tests.items())])


def summary(skipped, root):
    """A few lines: what needs root together, the rest by reason."""
    by_reason = defaultdict(list)
    for key, why in skipped.items():
        by_reason["takes root" if "takes root" in why and not root else why].append(key)
    lines = []
    for why, keys in sorted(by_reason.items(), key=lambda item: -len(item[1])):
        if why == "takes root":
            needs = sorted({re.sub(r" takes root.*", "", skipped[key]) for key in keys})
            checks = f"{len(keys)} checks that need" if len(keys) > 1 else "1 check that needs"
            lines.append(f"not run as a normal user: {checks} root - run as root to cover them")
            lines += textwrap.wrap(where(keys), 96, initial_indent="  ",
                                   subsequent_indent="  ")
            lines += textwrap.wrap("(" + "; ".join(needs) + ")", 96, initial_indent="  ",
                                   subsequent_indent="   ")
        else:
            lines += textwrap.wrap(f"{where(keys)}: {why}", 98, subsequent_indent="  ")
    return lines


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    path = os.path.join(sys.argv[1], "Testing", "Temporary", "LastTest.log")
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            log = file.read()
    except OSError as error:
        print(f"not run: cannot tell what the run skipped ({error})")
        return 0
    lines = summary(read(log), os.geteuid() == 0)
    if not lines:
        print("Not run here: nothing; every test ran all its checks.")
    else:
        print("Not run here:")
        for line in lines:
            print(f"  {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
