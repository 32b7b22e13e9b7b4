# SPDX-License-Identifier: MIT
"""The main window as the program's own files define it, for the tests that
drive it from outside: the tool table (resources/Tools.json) and the
measures of the layout (resources/Unit1.ui), read from there rather than
written out again.

    TOOLS           the tool table's rows, in its order (dicts: button,
                    handler, glyph, name, description, color or width)
    TOOL_NAMES      the buttons' names, as scripts click them
    CLIENT_WIDTH, CLIENT_HEIGHT
                    the client area below the menu bar, in pixels
    STRIP_WIDTH     the tool strip along its left edge; the drawing area
                    starts right of it
    tool_geometry(name), tool_centre(name)
                    a tool button's (x, y, width, height), and its middle,
                    in client pixels
"""
import json
import xml.etree.ElementTree as ElementTree
from pathlib import Path

RESOURCES = Path(__file__).resolve().parent.parent.parent / "resources"

with open(RESOURCES / "Tools.json", encoding="utf-8") as _file:
    TOOLS = json.load(_file)["tools"]
TOOL_NAMES = [tool["button"] for tool in TOOLS]

_LAYOUT = ElementTree.parse(RESOURCES / "Unit1.ui").getroot()


def _property(widget, name):
    """The numbers of a size or rect property of the named widget, as a dict."""
    found = _LAYOUT.find(f".//widget[@name='{widget}']/property[@name='{name}']")
    if found is None:
        raise LookupError(f"resources/Unit1.ui: no {name} of {widget}")
    return {field.tag: int(field.text) for field in found[0]}


_CLIENT = _property("ClientArea", "minimumSize")
CLIENT_WIDTH, CLIENT_HEIGHT = _CLIENT["width"], _CLIENT["height"]
_STRIP = _property("Panel1", "geometry")
STRIP_WIDTH = _STRIP["width"]


def tool_geometry(name):
    """The named tool button's (x, y, width, height), in client pixels."""
    rect = _property(name, "geometry")
    return _STRIP["x"] + rect["x"], _STRIP["y"] + rect["y"], rect["width"], rect["height"]


def tool_centre(name):
    """The middle of the named tool button, in client pixels."""
    x, y, width, height = tool_geometry(name)
    return x + width // 2, y + height // 2
