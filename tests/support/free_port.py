"""The ports the tests host on: free ones, never the game's own."""
import os
import random
import re
import socket

_SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def game_port():
    """The port the game hosts on when none is given, as net/wire.h says."""
    with open(os.path.join(_SOURCE, "net", "wire.h")) as f:
        return int(re.search(r"NET_DEFAULT_PORT = (\d+);", f.read()).group(1))


def free_udp_port():
    """A UDP port on 127.0.0.1 that the system had free just now, below the
    range the system hands out to sockets that bind no port of their own
    (ENet's links, other tests' queries), so that none of those takes it
    between this look and the bind of the machine that hosts on it."""
    for _ in range(200):
        port = random.randrange(20000, 32000)
        if port == game_port():
            continue
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise AssertionError("no free UDP port below 32000")
