# SPDX-License-Identifier: MIT
"""docs/building.md's table of what each command installs, held to
scripts/install-deps.sh: every group it has, with every package, and no other.

Run by CTest as
    install_table_test.py SOURCE_DIR
"""
import os
import re
import subprocess
import sys
import unittest

SOURCE = None


def table_rows(document):
    """{group: [packages]} from the table under "What each command installs"."""
    section = document.split("## What each command installs", 1)[1].split("\n#", 1)[0]
    rows = {}
    for line in section.splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if len(cells) == 3 and re.fullmatch(r"`[a-z0-9-]+`", cells[0]):
            rows[cells[0].strip("`")] = re.findall(r"`([^`]+)`", cells[2])
    return rows


class InstallTable(unittest.TestCase):
    def test_the_table_lists_every_package_of_every_group(self):
        listed = subprocess.run([os.path.join(SOURCE, "scripts", "install-deps.sh"), "--list"],
                                capture_output=True, text=True, check=True).stdout
        groups = {}
        for line in listed.splitlines():
            group, _, packages = line.partition(":")
            groups[group] = packages.split()
        with open(os.path.join(SOURCE, "docs", "building.md"), encoding="utf-8") as file:
            rows = table_rows(file.read())
        self.assertEqual(list(rows), list(groups), "the table's groups, in the script's order")
        for group, packages in groups.items():
            wanted = " ".join(f"`{p}`" for p in packages) or "-"
            self.assertEqual(rows[group], packages,
                             f"the table's row for {group} should list: {wanted}")


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main(verbosity=2)
