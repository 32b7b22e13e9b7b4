# SPDX-License-Identifier: MIT
"""What an end-to-end test says to a desktop, in the same words on X11
(xsession.XSession) and on Wayland (wayland_session.WaylandSession):

    start(cwd=None)                  the program, until its window shows; the window
    wait_for_window(title)           a window of that title, once shown
    wait_gone(title)                 until no window has that title
    geometry(window)                 (x, y, width, height) of its content on the screen
    client_origin(window)            the top-left of the client area, under the menu bar
    move(x, y), press(button), release(button), click(x, y), drag(points)
    keys(*combos, window=None)       'alt+a', 'Return', ... (to `window`, focused first)
    type(text)
    screenshot(region=None)          the screen, or (x, y, width, height) of it, as RGB
    close()                          ends the program and the display, on failure too

Input goes through the display server, as a person's mouse and keyboard
would; every wait polls against the session's deadline (`timeout`)."""
from .mainwindow import CLIENT_HEIGHT
from .poll import until


class DesktopSession:
    timeout = 60  # the deadline of every wait, generous for a busy machine
    app = None  # the program, once started (subprocess.Popen)

    def find_window(self, title):
        """The window of that title now shown, or None."""
        raise NotImplementedError

    def app_alive(self):
        """Raises when the program has ended, for waits on it."""

    def wait_for_window(self, title, timeout=None):
        return until(lambda: self.find_window(title), f"a window titled {title!r}",
                     timeout or self.timeout, alive=self.app_alive)

    def wait_gone(self, title, timeout=None):
        until(lambda: self.find_window(title) is None, f"the window {title!r} to close",
              timeout or self.timeout)

    def client_origin(self, window, client_height=CLIENT_HEIGHT):
        """Screen coordinates of the client area's top-left: the client area
        is the bottom client_height rows of the window, under the menu bar."""
        x, y, _, height = self.geometry(window)
        return x, y + height - client_height

    def click(self, x, y, button=1):
        self.move(x, y)
        self.press(button)
        self.release(button)

    def drag(self, points, button=1):
        """Presses at the first point, moves through the rest, releases."""
        self.move(*points[0])
        self.press(button)
        for point in points[1:]:
            self.move(*point)
        self.release(button)

    def report(self):
        """What the log should show when a test fails (default: nothing)."""

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        if kind is not None:
            try:
                self.report()
            except Exception as e:  # a report must not hide the failure itself
                print(f"(no report of the screen: {e})")
        self.close()
