"""The coordinator's packets in Python, for the tests that drive the real
coilrunner-coordinator over UDP: the kinds the tests send, written, and the
answers, read (coord/coord_wire.h is the layout)."""
import socket
import struct

MAGIC = b"CRCO"
VERSION = 1
KINDS = dict(register=1, registered=2, unregister=3, lookup=4, found=5, refused=6,
             punch_ask=7, punch=8, hole=9, relay_ask=10, relay_offer=11, relay_bind=12,
             relay_bound=13, list_ask=14, list=15)
NAMES = {v: k for k, v in KINDS.items()}
WHY = {1: "no game", 2: "slow down", 3: "taken", 4: "full", 5: "no relay"}


def _text(s):
    b = s.encode()
    return bytes([len(b)]) + b


def _address(ip, port):
    return socket.inet_aton(ip) + struct.pack("<H", port)


def _game(name, public, relay, players=1, capacity=8):
    flags = (2 if public else 0) | (4 if relay else 0)
    return _text(name) + _text("1.0") + bytes([players, capacity, flags])


def packet(kind, body=b""):
    return MAGIC + bytes([VERSION, KINDS[kind]]) + body


def register(name, token=0, public=True, relay=True):
    return packet("register", struct.pack("<Q", token) + _game(name, public, relay) +
                  _address("0.0.0.0", 0))


def ask(kind, code, nonce=1):
    return packet(kind, _text(code) + struct.pack("<I", nonce))


def unregister(code, token):
    return packet("unregister", _text(code) + struct.pack("<Q", token))


def list_ask(offset=0):
    return packet("list_ask", struct.pack("<H", offset))


def relay_bind(ticket, side):
    return packet("relay_bind", struct.pack("<QB", ticket, side))


class _In:
    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, n):
        part = self.data[self.at:self.at + n]
        self.at += n
        return part

    def u8(self):
        return self.take(1)[0]

    def num(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]

    def text(self):
        return self.take(self.u8()).decode()

    def address(self):
        ip = socket.inet_ntoa(self.take(4))
        return (ip, self.num("<H"))

    def game(self):
        name, version = self.text(), self.text()
        players, capacity, flags = self.u8(), self.u8(), self.u8()
        return dict(name=name, version=version, players=players, capacity=capacity,
                    in_play=bool(flags & 1), public=bool(flags & 2), relay=bool(flags & 4))


def read(data):
    """The answer as a dict with its kind's name under "kind"."""
    assert data[:4] == MAGIC and data[4] == VERSION, data
    kind = NAMES[data[5]]
    r = _In(data[6:])
    out = dict(kind=kind)
    if kind == "registered":
        out.update(code=r.text(), token=r.num("<Q"), seen=r.address())
    elif kind == "found":
        out.update(nonce=r.num("<I"), code=r.text(), host=r.address(), mapped=r.address(),
                   seen=r.address(), game=r.game())
    elif kind == "refused":
        out.update(nonce=r.num("<I"), why=WHY[r.u8()], code=r.text())
    elif kind == "punch":
        out.update(code=r.text(), joiner=r.address())
    elif kind == "relay_offer":
        out.update(nonce=r.num("<I"), code=r.text(), relay=r.address(), ticket=r.num("<Q"),
                   side=r.u8(), peer=r.address())
    elif kind == "relay_bound":
        out.update(ticket=r.num("<Q"), side=r.u8())
    elif kind == "list":
        out.update(total=r.num("<H"), offset=r.num("<H"))
        out["entries"] = [dict(code=r.text(), game=r.game()) for _ in range(r.u8())]
    return out


class Client:
    """A UDP socket on a loopback address of its own (each stands for a
    machine), that sends to a coordinator and waits for its answers."""

    def __init__(self, ip="127.0.0.1"):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((ip, 0))
        self.address = self.sock.getsockname()

    def send(self, to, data):
        self.sock.sendto(data, to)

    def receive(self, wait=2.0):
        """The next datagram (bytes, sender), or None after wait seconds."""
        self.sock.settimeout(wait)
        try:
            return self.sock.recvfrom(65536)
        except socket.timeout:
            return None

    def answer(self, to, data, wait=2.0):
        """Sends data and reads the first coordinator packet back."""
        self.send(to, data)
        got = self.receive(wait)
        assert got is not None, "no answer from %s:%d" % to
        return read(got[0])

    def close(self):
        self.sock.close()
