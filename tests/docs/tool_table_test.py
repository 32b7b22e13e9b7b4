# SPDX-License-Identifier: MIT
"""The man page's list of tool buttons, held to resources/Tools.json: every
button a script may click, in the table's order, and what it chooses, in the
page's words. The page is written by hand for its readers; this keeps it
from drifting when a tool is added or changed.

Run by CTest as
    tool_table_test.py SOURCE_DIR
"""
import json
import os
import re
import sys
import unittest

SOURCE = None


def chooses(tool):
    """What the page says a tool chooses, from its row: "red", "width 5",
    "a random colour for every segment"."""
    if "color" in tool:
        if tool["color"] == "random":
            return "a random colour for every segment"
        return re.fullmatch(r"cl([A-Z][a-z]+)", tool["color"]).group(1).lower()
    if tool["width"] == "random":
        return "a random width for every segment"
    return f"width {tool['width']}"


def page_rows(page):
    """[(button, text)] from the list under the click command."""
    section = page.split(".It Ic click", 1)[1].split("\n.El", 1)[0]
    return re.findall(r"^\.It Li (\S+) Ta (.+)$", section, re.MULTILINE)


class ToolTable(unittest.TestCase):
    def test_the_man_page_lists_every_tool_as_the_table_defines_it(self):
        with open(os.path.join(SOURCE, "resources", "Tools.json"), encoding="utf-8") as file:
            tools = json.load(file)["tools"]
        with open(os.path.join(SOURCE, "docs", "man", "plumero-replay.1"),
                  encoding="utf-8") as file:
            rows = page_rows(file.read())
        wanted = [(tool["button"], chooses(tool)) for tool in tools]
        self.assertEqual(rows, wanted,
                         "docs/man/plumero-replay.1's list under 'click' should be, one "
                         "'.It Li BUTTON Ta CHOOSES' line each:\n"
                         + "\n".join(f"{button}: {text}" for button, text in wanted))


if __name__ == "__main__":
    SOURCE = sys.argv.pop(1)
    unittest.main(verbosity=2)
