# SPDX-License-Identifier: MIT
"""sway's IPC socket spoken directly, so polling the tree costs no process.

The wire format: the magic "i3-ipc", a 32-bit payload length, a 32-bit
message type (native byte order), then the payload (JSON for replies).
"""
import json
import socket
import struct

from .sockets import recv_exact

RUN_COMMAND = 0
GET_WORKSPACES = 1
GET_OUTPUTS = 3
GET_TREE = 4
GET_VERSION = 7
GET_INPUTS = 100
GET_SEATS = 101

_MAGIC = b"i3-ipc"
_HEADER = struct.Struct("=6sII")


class SwayIpc:
    def __init__(self, path, timeout=30.0):
        self.path = path
        self.timeout = timeout

    def request(self, kind, payload=""):
        # One connection per request: no state is shared between polls, and a
        # compositor that went away shows up as an error at the next one.
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.settimeout(self.timeout)
            sock.connect(self.path)
            body = payload.encode()
            sock.sendall(_HEADER.pack(_MAGIC, len(body), kind) + body)
            header = recv_exact(sock, _HEADER.size, "sway's IPC socket")
            magic, length, reply_kind = _HEADER.unpack(header)
            if magic != _MAGIC or reply_kind != kind:
                raise ConnectionError(f"unexpected IPC reply {magic!r} {reply_kind}")
            return json.loads(recv_exact(sock, length, "sway's IPC socket"))

    def command(self, text):
        replies = self.request(RUN_COMMAND, text)
        failed = [r for r in replies if not r.get("success")]
        if failed:
            raise RuntimeError(f"sway command {text!r} failed: {failed}")
        return replies

    def tree(self):
        return self.request(GET_TREE)

    def outputs(self):
        return self.request(GET_OUTPUTS)

    def inputs(self):
        return self.request(GET_INPUTS)

    def seats(self):
        return self.request(GET_SEATS)


def walk(node):
    """Every container of the tree, floating ones included."""
    yield node
    for child in node.get("nodes", []) + node.get("floating_nodes", []):
        yield from walk(child)
