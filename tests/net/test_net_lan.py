#!/usr/bin/env python3
"""The LAN list: real hosts (build/net_machine) on game ports of their own,
and the Network dialog's query without its window (build/lan_list).
Passing: every host is found within a second of the first query, with its
row's fields (name, machines in and capacity, players, waiting, version,
address), whatever port it plays on.

  loopback     three hosts on 127.0.0.1, the query to 127.255.255.255 on a
               query port of the case's own
  namespaces   three hosts in three network namespaces on a bridge in a
               fourth, the asker in a fifth: the query goes to every
               interface's broadcast address as the dialog sends it, on
               the game's own query port. Made with `ip netns` and veth
               pairs under names of this run's own, and removed at the end
               whatever happens; skipped (exit 77) when not root. Nothing
               touches an interface outside the namespaces.

    test_net_lan.py BUILD_DIR [CASE ...]
"""
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_net_rounds import BUILD, free_udp_port, run_cases  # noqa: E402

MACHINE = os.path.join(BUILD, "net_machine")
LISTER = os.path.join(BUILD, "lan_list")
SKIPPED = 77
QUERY_PORT = 7309  # NET_QUERY_PORT, inside the namespaces only
GAMES = [("Ann's game", "Ann", 8), ("Bo and Cy", "Bo,Cy", 4), ("Di's game", "Di", 2)]


class Skip(Exception):
    pass


def wait_bound(port, prefix=(), limit=10):
    """Until a UDP socket is bound to port (where prefix runs ss)."""
    until = time.time() + limit
    while time.time() < until:
        out = subprocess.run(list(prefix) + ["ss", "-Hluna"], capture_output=True,
                             text=True).stdout
        if re.search(r":%d\s" % port, out):
            return
        time.sleep(0.05)
    raise AssertionError("nothing listens on UDP port %d" % port)


def listed(prefix=(), env=None):
    """The lister's second of listening: its targets and the games found,
    each a dict of its fields."""
    out = subprocess.run(list(prefix) + [LISTER, "--ms", "1000"], capture_output=True,
                         text=True, timeout=20, env=env).stdout
    lines = out.splitlines()
    targets = lines[0].split()[1:] if lines and lines[0].startswith("targets") else []
    games = {}
    rows = [l[4:] for l in lines if l.startswith("row ")]
    for line, row in zip([l for l in lines if l.startswith("game ")], rows):
        at, name, machines, capacity, players, playing, version, address, ping = \
            line[5:].split("|")
        games[address] = dict(at=int(at), name=name, machines=int(machines),
                              capacity=int(capacity), players=int(players),
                              playing=playing == "1", version=version, ping=int(ping), row=row)
    return targets, games, out


def check_games(games, expected, out):
    """Every expected host (address: (name, players, capacity)) found with
    its row's fields; nothing else."""
    assert sorted(games) == sorted(expected), out
    for address, (name, players, capacity) in expected.items():
        g = games[address]
        assert g["name"] == name, (address, g)
        assert (g["machines"], g["capacity"]) == (1, capacity), (address, g)
        assert g["players"] == len(players.split(",")), (address, g)
        assert not g["playing"], (address, g)
        assert g["at"] <= 1000 and g["ping"] < 500, (address, g)
        assert g["row"].startswith(name[:16]), g
        assert "1/%d in" % capacity in g["row"] and g["row"].endswith("waiting  " + address), g
        assert "version" not in g["row"], g


def stop(procs):
    for p in procs:
        if p.poll() is None:
            p.kill()
        p.wait()


def case_loopback(tmp):
    query = free_udp_port()
    env = dict(os.environ, COILRUNNER_QUERY_PORT=str(query),
               COILRUNNER_LAN_QUERY="127.255.255.255:%d" % query)
    ports = []
    while len(ports) < len(GAMES):
        p = free_udp_port()
        if p != query and p not in ports:
            ports.append(p)
    procs = []
    try:
        for port, (name, players, capacity) in zip(ports, GAMES):
            procs.append(subprocess.Popen(
                [MACHINE, "--host", str(port), "--machines", "9", "--name", name,
                 "--players", players, "--capacity", str(capacity), "--seconds", "30"],
                stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT, env=env))
        for port in ports:
            wait_bound(port)
        targets, games, out = listed(env=env)
        assert targets == ["127.255.255.255:%d" % query], out
        check_games(games, {"127.0.0.1:%d" % port: g for port, g in zip(ports, GAMES)}, out)
    finally:
        stop(procs)


class Namespaces:
    """A bridge in a namespace of its own and a namespace for each machine
    on it, linked by veth pairs; every name carries this run's tag, and
    remove() takes every namespace away (their links go with them)."""

    def __init__(self, machines):
        self.tag = "cr%04x%02x" % (os.getpid() & 0xffff, random.randrange(256))
        self.bridge = self.tag + "br"
        self.names = [self.tag + "m%d" % i for i in range(machines)]
        self.made = []

    def ip(self, *args):
        subprocess.run(["ip"] + list(args), check=True, capture_output=True, timeout=10)

    def make(self):
        for ns in [self.bridge] + self.names:
            self.ip("netns", "add", ns)
            self.made.append(ns)
            self.ip("-n", ns, "link", "set", "lo", "up")
        self.ip("-n", self.bridge, "link", "add", "br0", "type", "bridge")
        self.ip("-n", self.bridge, "link", "set", "br0", "up")
        for i, ns in enumerate(self.names):
            side = "v%d" % i
            self.ip("-n", self.bridge, "link", "add", side, "type", "veth", "peer", "name",
                    "eth0", "netns", ns)
            self.ip("-n", self.bridge, "link", "set", side, "master", "br0", "up")
            self.ip("-n", ns, "addr", "add", self.address(i) + "/24", "broadcast",
                    "10.77.0.255", "dev", "eth0")
            self.ip("-n", ns, "link", "set", "eth0", "up")

    @staticmethod
    def address(i):
        return "10.77.0.%d" % (i + 1)

    def run_in(self, i):
        return ["ip", "netns", "exec", self.names[i]]

    def remove(self):
        for ns in reversed(self.made):
            subprocess.run(["ip", "netns", "del", ns], capture_output=True, timeout=10)
        self.made = []


def case_namespaces(tmp):
    if os.geteuid() != 0:
        raise Skip("network namespaces need root")
    if not shutil.which("ip") or not shutil.which("ss"):
        raise Skip("no ip or ss command (iproute2)")
    nets = Namespaces(len(GAMES) + 1)
    procs = []
    # A signal (the test's timeout) ends the case through its finally.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended by SIGTERM"))
    try:
        try:
            nets.make()
        except subprocess.CalledProcessError as e:
            raise Skip("cannot make network namespaces: %s" % e.stderr.decode().strip())
        ports = [free_udp_port() for _ in GAMES]
        env = dict(os.environ)
        for name in ("COILRUNNER_QUERY_PORT", "COILRUNNER_LAN_QUERY"):
            env.pop(name, None)
        for i, (port, (name, players, capacity)) in enumerate(zip(ports, GAMES)):
            procs.append(subprocess.Popen(
                nets.run_in(i) + [MACHINE, "--host", str(port), "--machines", "9",
                                  "--listen", "0.0.0.0", "--name", name, "--players", players,
                                  "--capacity", str(capacity), "--seconds", "30"],
                stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT, env=env))
        for i, port in enumerate(ports):
            wait_bound(port, nets.run_in(i))
            wait_bound(QUERY_PORT, nets.run_in(i))
        asker = len(GAMES)
        targets, games, out = listed(nets.run_in(asker), env=env)
        assert sorted(targets) == ["10.77.0.255:%d" % QUERY_PORT,
                                   "127.255.255.255:%d" % QUERY_PORT], out
        check_games(games, {"%s:%d" % (nets.address(i), port): g
                            for i, (port, g) in enumerate(zip(ports, GAMES))}, out)
    finally:
        stop(procs)
        nets.remove()
        left = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True).stdout
        assert nets.tag not in left, "namespaces left behind:\n" + left


if __name__ == "__main__":
    try:
        run_cases(globals())
    except Skip as why:
        print("skipped: %s" % why)
        sys.exit(SKIPPED)
