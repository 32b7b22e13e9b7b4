# SPDX-License-Identifier: MIT
"""Reading from a stream socket whose peer speaks in fixed-size pieces."""


def recv_exact(sock, n, peer="the peer"):
    """Exactly n bytes from sock; ConnectionError if `peer` closes first."""
    data = bytearray()
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError(f"{peer} closed the connection")
        data += chunk
    return bytes(data)
