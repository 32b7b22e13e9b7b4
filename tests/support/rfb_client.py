# SPDX-License-Identifier: MIT
"""A minimal RFB (VNC) client that only sends input.

It connects to a VNC server (a TCP address or a UNIX socket), does the
version handshake, picks security type None, sends ClientInit, reads
ServerInit, and from then on sends nothing but PointerEvent and KeyEvent
messages. Whatever the server sends afterwards is read and dropped on a
background thread, so the server can never block on a full socket.

Standard library only, and sockets.py.
"""
import socket
import struct
import threading

from .sockets import recv_exact

# X11 keysyms for the keys a session needs; printable Latin-1 characters are
# their own keysym.
KEYSYMS = {
    "alt": 0xFFE9,  # Alt_L
    "alt_l": 0xFFE9,
    "alt_r": 0xFFEA,
    "shift": 0xFFE1,  # Shift_L
    "ctrl": 0xFFE3,  # Control_L
    "control": 0xFFE3,
    "super": 0xFFEB,
    "return": 0xFF0D,
    "enter": 0xFF0D,
    "escape": 0xFF1B,
    "esc": 0xFF1B,
    "tab": 0xFF09,
    "backspace": 0xFF08,
    "delete": 0xFFFF,
    "home": 0xFF50,
    "left": 0xFF51,
    "up": 0xFF52,
    "right": 0xFF53,
    "down": 0xFF54,
    "end": 0xFF57,
    "space": 0x0020,
}

# Characters that take Shift on a US keyboard, the layout wayvnc's virtual
# keyboard uses unless told otherwise.
SHIFTED = set('~!@#$%^&*()_+{}|:"<>?') | set("ABCDEFGHIJKLMNOPQRSTUVWXYZ")

BUTTON_MASK = {1: 0x01, 2: 0x02, 3: 0x04}  # left, middle, right


def keysym(name):
    """The keysym for a key name ('alt', 'Return', 'a', '/')."""
    if len(name) == 1:
        code = ord(name)
        if code < 0x100:
            return code
        return 0x01000000 | code  # Unicode keysym
    try:
        return KEYSYMS[name.lower()]
    except KeyError:
        raise ValueError(f"unknown key {name!r}") from None


class RfbError(RuntimeError):
    pass


class RfbClient:
    """An input-only VNC connection.

    address: a filesystem path (UNIX socket) or a (host, port) tuple.
    """

    def __init__(self, address, timeout=30.0):
        if isinstance(address, str):
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        else:
            self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        try:
            self.sock.connect(address)
            self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_KEEPALIVE, 1)
            if not isinstance(address, str):
                # Each event goes out on its own, at once.
                self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self._handshake()
        except BaseException:
            self.sock.close()
            raise
        self.sock.settimeout(None)
        self.buttons = 0
        self.x = 0
        self.y = 0
        self.closed_by_server = threading.Event()
        self._lock = threading.Lock()
        self._drain = threading.Thread(target=self._drain_incoming, daemon=True)
        self._drain.start()

    # -- handshake ---------------------------------------------------------

    def _recv_exact(self, n):
        return recv_exact(self.sock, n, "the VNC server")

    def _reason(self):
        (length,) = struct.unpack(">I", self._recv_exact(4))
        return self._recv_exact(length).decode("utf-8", "replace")

    def _handshake(self):
        banner = self._recv_exact(12)
        if not banner.startswith(b"RFB ") or banner[-1:] != b"\n":
            raise RfbError(f"not an RFB server: {banner!r}")
        major, minor = int(banner[4:7]), int(banner[8:11])
        if major != 3:
            raise RfbError(f"unsupported RFB version {banner!r}")
        minor = 8 if minor >= 8 else (7 if minor == 7 else 3)
        self.version = (3, minor)
        self.sock.sendall(b"RFB 003.%03d\n" % minor)

        if minor == 3:
            # 3.3: the server decides, as a 32-bit value.
            (chosen,) = struct.unpack(">I", self._recv_exact(4))
            if chosen == 0:
                raise RfbError("server refused: " + self._reason())
            if chosen != 1:
                raise RfbError(f"server wants security type {chosen}, not None")
        else:
            (count,) = struct.unpack(">B", self._recv_exact(1))
            if count == 0:
                raise RfbError("server refused: " + self._reason())
            types = self._recv_exact(count)
            if 1 not in types:
                raise RfbError(f"security type None not offered (offered {list(types)})")
            self.sock.sendall(b"\x01")
            if minor == 8:
                (result,) = struct.unpack(">I", self._recv_exact(4))
                if result != 0:
                    raise RfbError("security handshake failed: " + self._reason())

        self.sock.sendall(b"\x01")  # ClientInit: share the desktop
        width, height = struct.unpack(">HH", self._recv_exact(4))
        self._recv_exact(16)  # pixel format: we never ask for pixels
        (name_length,) = struct.unpack(">I", self._recv_exact(4))
        self.name = self._recv_exact(name_length).decode("utf-8", "replace")
        self.width, self.height = width, height

    def _drain_incoming(self):
        try:
            while self.sock.recv(4096):
                pass
        except OSError:
            pass
        self.closed_by_server.set()

    # -- input -------------------------------------------------------------

    def _send(self, data):
        if self.closed_by_server.is_set():
            raise RfbError("the VNC server closed the connection")
        with self._lock:
            self.sock.sendall(data)

    def pointer(self, x, y, buttons=None):
        """PointerEvent: the pointer at (x, y) with the given button mask."""
        if buttons is None:
            buttons = self.buttons
        x = max(0, min(int(x), self.width - 1))
        y = max(0, min(int(y), self.height - 1))
        self._send(struct.pack(">BBHH", 5, buttons, x, y))
        self.x, self.y, self.buttons = x, y, buttons

    def move(self, x, y):
        self.pointer(x, y)

    def press(self, button=1):
        self.pointer(self.x, self.y, self.buttons | BUTTON_MASK[button])

    def release(self, button=1):
        self.pointer(self.x, self.y, self.buttons & ~BUTTON_MASK[button])

    def key_event(self, sym, down):
        self._send(struct.pack(">BBxxI", 4, 1 if down else 0, sym))

    def key_down(self, name):
        self.key_event(keysym(name), True)

    def key_up(self, name):
        self.key_event(keysym(name), False)

    def close(self):
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()
        self._drain.join(5)
