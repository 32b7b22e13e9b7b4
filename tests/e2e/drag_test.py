# SPDX-License-Identifier: MIT
"""The real program on an X server: a drag with the mouse leaves its line."""
import sys

from support.mainwindow import CLIENT_HEIGHT
from support.poll import until
from support.xsession import XSession

BLACK, WHITE = (0, 0, 0), (255, 255, 255)


def main(program):
    with XSession(program) as x:
        window = x.start()
        left, top, width, height = x.geometry(window)
        # The client area is the bottom rows of the window, under the menu bar.
        assert width == 536, f"window is {width} wide"
        client_top = top + height - CLIENT_HEIGHT

        x.drag([(left + 100, client_top + 150), (left + 200, client_top + 150),
                (left + 300, client_top + 150)])
        # The line: every pixel from x 100 to 299 on row 150, the end left white.
        want = [BLACK if 100 <= cx < 300 else WHITE for cx in range(90, 310)]

        def drawn():
            shot = x.screenshot()
            row = [shot.getpixel((left + cx, client_top + 150)) for cx in range(90, 310)]
            return shot if row == want else None
        shot = until(drawn, "the line on row 150 of the client area")
        assert shot.getpixel((left + 200, client_top + 149)) == WHITE
        assert shot.getpixel((left + 200, client_top + 151)) == WHITE
        # Arkiv, Avsluta: the program ends at once.
        x.keys("alt+a", "a", window=window)
        assert x.app.wait(60) == 0
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
