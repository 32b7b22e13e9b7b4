"""The real program on an X server: a drag with the mouse leaves its line."""
import sys
import time

from xsession import XSession

BLACK, WHITE = (0, 0, 0), (255, 255, 255)


def main(program):
    with XSession(program) as x:
        window = x.start()
        left, top, width, height = x.geometry(window)
        # The client area is the bottom 313 rows of the window, under the menu bar.
        assert width == 536, f"window is {width} wide"
        client_top = top + height - 313

        x.drag([(left + 100, client_top + 150), (left + 200, client_top + 150),
                (left + 300, client_top + 150)])
        # The line: every pixel from x 100 to 299 on row 150, the end left white.
        deadline = time.monotonic() + 5
        while True:
            shot = x.screenshot()
            row = [shot.getpixel((left + cx, client_top + 150)) for cx in range(90, 310)]
            want = [BLACK if 100 <= cx < 300 else WHITE for cx in range(90, 310)]
            if row == want or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        assert row == want, f"row 150 of the client area: {row}"
        assert shot.getpixel((left + 200, client_top + 149)) == WHITE
        assert shot.getpixel((left + 200, client_top + 151)) == WHITE
        # Arkiv, Avsluta: the program ends at once.
        x.xdotool("windowfocus", "--sync", window)
        x.xdotool("key", "--delay", "20", "alt+a", "a")
        assert x.app.wait(10) == 0
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
