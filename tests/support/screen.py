# SPDX-License-Identifier: MIT
"""Reading the program's window off a screenshot, whatever the display."""


def menu_titles(shot, left, top, width):
    """The menu bar's titles, as horizontal spans (screen x, first and last)
    of dark text in the rows of the bar below (left, top), left to right;
    letters closer than 8 pixels belong to one title."""
    dark = [x for x in range(width)
            if any(sum(shot.getpixel((left + x, top + y))) < 300 for y in range(3, 15))]
    spans = []
    for x in dark:
        if spans and x - spans[-1][1] < 8:
            spans[-1][1] = x
        else:
            spans.append([x, x])
    return [(left + a, left + b) for a, b in spans]
