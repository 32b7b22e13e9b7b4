# SPDX-License-Identifier: MIT
"""Builds plumero-replay scripts (one command a line) from gestures, for the
tests that compare a session with its replay, and for long generated runs."""


class Script:
    def __init__(self):
        self.lines = []

    def add(self, line):
        self.lines.append(line)
        return self

    def click(self, tool):
        return self.add(f"click {tool}")

    def down(self, point, button="left"):
        return self.add("down %d %d %s" % (*point, button))

    def move(self, point):
        return self.add("move %d %d" % point)

    def up(self, point, button="left"):
        return self.add("up %d %d %s" % (*point, button))

    def stroke(self, points, button="left"):
        """Press at the first point, a move to each of the others, release at the last."""
        self.down(points[0], button)
        for point in points[1:]:
            self.move(point)
        return self.up(points[-1], button)

    def new(self):
        return self.add("new")

    def save(self, path):
        return self.add(f"save {path}")

    def text(self):
        return "\n".join(self.lines) + "\n"

    def __len__(self):
        return len(self.lines)
