#!/usr/bin/env python3
"""The real coilrunner-coordinator on loopback, each machine a loopback
address of its own: registration and look-up by code at the address the
datagrams came from, take-over refused, the per-address limit, the list of
public games, and the relay passing datagrams between its two bound ends
only. Headless games (build/net_machine) joined by code: directly and
through the relay, each a round whose replay files are the same bytes on
both machines, each path shown in the host's lobby; the dedicated server
registered and joined by its code; and the joins that fail, each with its
reason. The redis case runs a real redis-server (a free port, a folder of
its own, ended at the end) with two coordinators on it: a code given by one is
found by the other, the list is one, and a punch asked of the second
reaches the host through the first, the one it registered with. Without
redis-server the redis case is skipped with the reason (exit 77).

    test_net_coordinator.py BUILD_DIR [CASE ...]
"""
import os
import shutil
import socket
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
sys.path.insert(0, HERE)
import coord_client as cc  # noqa: E402
from free_port import free_udp_port  # noqa: E402
from test_net_rounds import BUILD, check_same, finish, machine, run_cases  # noqa: E402

COORDINATOR = os.path.join(BUILD, "coordinator", "coilrunner-coordinator")
SKIPPED = 77


class Coordinator:
    """A coordinator on 127.0.0.1 and a free port; ended by stop()."""

    def __init__(self, *extra):
        self.port = free_udp_port()
        self.proc = subprocess.Popen([COORDINATOR, "--listen", "127.0.0.1", "--port",
                                      str(self.port), "--relay-pairs", "4"] + list(extra),
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        line = self.proc.stdout.readline()
        assert line.startswith("coordinator on 127.0.0.1:%d" % self.port), line
        self.address = ("127.0.0.1", self.port)

    def stop(self):
        self.proc.terminate()
        out, _ = self.proc.communicate(timeout=5)
        assert self.proc.returncode == 0, out
        return out


def registered(host, coordinator, name, **flags):
    reply = host.answer(coordinator.address, cc.register(name, **flags))
    assert reply["kind"] == "registered", reply
    assert reply["seen"] == host.address, reply
    return reply


def case_memory(tmp):
    coordinator = Coordinator()
    host, joiner, stranger = (cc.Client("127.0.0.%d" % n) for n in (2, 3, 4))
    try:
        reg = registered(host, coordinator, "Ann's game")
        found = joiner.answer(coordinator.address, cc.ask("lookup", reg["code"], 5))
        assert found["kind"] == "found" and found["nonce"] == 5, found
        assert found["host"] == host.address and found["seen"] == joiner.address, found
        assert found["game"]["name"] == "Ann's game", found
        # Another address with a made-up token gets a code of its own, and
        # cannot end the host's.
        other = registered(stranger, coordinator, "Mallory", token=reg["token"] ^ 1)
        assert other["code"] != reg["code"], other
        stranger.send(coordinator.address, cc.unregister(reg["code"], reg["token"] ^ 1))
        again = joiner.answer(coordinator.address, cc.ask("lookup", reg["code"]))
        assert again["kind"] == "found" and again["host"] == host.address, again
        listed = joiner.answer(coordinator.address, cc.list_ask())
        assert listed["total"] == 2, listed
        assert {e["code"] for e in listed["entries"]} == {reg["code"], other["code"]}, listed

        # The relay: both ends bind with the ticket, then pass; a stranger
        # neither binds nor passes.
        offer = joiner.answer(coordinator.address, cc.ask("relay_ask", reg["code"], 6))
        assert offer["kind"] == "relay_offer" and offer["side"] == 1, offer
        to_host = cc.read(host.receive()[0])
        assert to_host["kind"] == "relay_offer" and to_host["ticket"] == offer["ticket"], to_host
        relay = ("127.0.0.1", offer["relay"][1])
        assert offer["relay"][0] == "127.0.0.1", offer
        # The first end bound is told once the other is: both at once.
        joiner.send(relay, cc.relay_bind(offer["ticket"], 1))
        assert host.answer(relay, cc.relay_bind(offer["ticket"], 0))["kind"] == "relay_bound"
        assert cc.read(joiner.receive()[0]) == dict(kind="relay_bound", ticket=offer["ticket"],
                                                    side=1)
        stranger.send(relay, cc.relay_bind(offer["ticket"], 0))
        assert stranger.receive(0.3) is None
        joiner.send(relay, b"to the host")
        got = host.receive()
        assert got == (b"to the host", relay), got
        host.send(relay, b"to the joiner")
        assert joiner.receive() == (b"to the joiner", relay)
        stranger.send(relay, b"let me in")
        assert host.receive(0.3) is None and joiner.receive(0.3) is None

        # Unregistered by its owner, the code is gone.
        host.send(coordinator.address, cc.unregister(reg["code"], reg["token"]))
        gone = joiner.answer(coordinator.address, cc.ask("lookup", reg["code"]))
        assert gone["kind"] == "refused" and gone["why"] == "no game", gone
        # Look-ups are limited per address: the twentieth passes, then no.
        whys = [joiner.answer(coordinator.address, cc.ask("lookup", "ZZZZZZZ"))["why"]
                for _ in range(25)]
        assert "slow down" in whys and whys[-1] == "slow down", whys
        assert stranger.answer(coordinator.address,
                               cc.ask("lookup", "ZZZZZZZ"))["why"] == "no game"
    finally:
        for c in (host, joiner, stranger):
            c.close()
        out = coordinator.stop()
    assert "relay: 0 of 4 pairs" in out or "relay: 1 of 4 pairs" in out, out
    assert "2 passed" in out, out


class Redis:
    """A redis-server on 127.0.0.1, a free TCP port and a folder of its own."""

    def __init__(self, tmp):
        folder = os.path.join(tmp, "redis")
        os.makedirs(folder)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.proc = subprocess.Popen(["redis-server", "--port", str(self.port), "--bind",
                                      "127.0.0.1", "--dir", folder, "--save", "",
                                      "--appendonly", "no"],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        until = time.time() + 10
        while time.time() < until:
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", self.port)) == 0:
                    return
            time.sleep(0.05)
        self.stop()
        raise AssertionError("redis-server did not listen within 10 s")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def case_redis(tmp):
    if not shutil.which("redis-server"):
        print("redis: skipped: redis-server is not installed (tools/setup-deps.sh installs it)")
        sys.exit(SKIPPED)
    redis = Redis(tmp)
    url = "redis://127.0.0.1:%d" % redis.port
    first, second = Coordinator("--redis", url), Coordinator("--redis", url)
    host, joiner = cc.Client("127.0.0.2"), cc.Client("127.0.0.3")
    try:
        reg = registered(host, first, "Shared")
        found = joiner.answer(second.address, cc.ask("lookup", reg["code"]))
        assert found["kind"] == "found" and found["host"] == host.address, found
        # The refresh through the second keeps the code: one code space.
        again = host.answer(second.address, cc.register("Shared", token=reg["token"]))
        assert again["code"] == reg["code"], again
        host.answer(first.address, cc.register("Shared", token=reg["token"]))
        other = registered(joiner, second, "Second's own")
        for c in (first, second):
            listed = joiner.answer(c.address, cc.list_ask())
            assert listed["total"] == 2, listed
            assert {e["code"] for e in listed["entries"]} == {reg["code"], other["code"]}
        # A punch asked of the second reaches the host from the first, its home.
        joiner.answer(second.address, cc.ask("punch_ask", reg["code"], 8))
        got = host.receive(3.0)
        assert got is not None, "no punch reached the host"
        punch = cc.read(got[0])
        assert punch["kind"] == "punch" and punch["joiner"] == joiner.address, punch
        assert got[1] == first.address, got
        # Ended through the second, the code is gone from the first too.
        host.send(second.address, cc.unregister(reg["code"], reg["token"]))
        time.sleep(0.1)
        gone = joiner.answer(first.address, cc.ask("lookup", reg["code"]))
        assert gone["kind"] == "refused" and gone["why"] == "no game", gone
    finally:
        host.close()
        joiner.close()
        for c in (first, second):
            c.stop()
        redis.stop()


def round_by_code(tmp, folder, coordinator, paths, host_args=()):
    """A host registered with coordinator and a joiner by its code over
    paths; both outputs, the host's first. The host has two players of its
    own, so it may end as soon as the joiner leaves."""
    common = ["--size", "160x120", "--speed", "2", "--seed", "3", "--players"]
    host = machine(["--host", str(free_udp_port()), "--machines", "2", "--coordinator",
                    "127.0.0.1:%d" % coordinator.port] + list(host_args) + common + ["Ann,Ben"],
                   os.path.join(tmp, folder, "m0"))
    line = host.stdout.readline()
    assert line.startswith("code "), line
    code = line.split()[1]
    joiner = machine(["--join", code.lower(), "--coordinator", "127.0.0.1:%d" % coordinator.port,
                      "--paths", paths] + common + ["Bo"], os.path.join(tmp, folder, "m1"))
    return [line + finish(host), finish(joiner)]


def case_rounds_by_code(tmp):
    coordinator = Coordinator()
    try:
        for path, paths in (("Direct", "direct,punched,relayed"), ("Relayed", "relayed")):
            outs = round_by_code(tmp, path, coordinator, paths)
            assert "path %s\n" % path in outs[1], outs[1]
            assert "path %s 1\n" % path in outs[0], outs[0]
            check_same(os.path.join(tmp, path), outs, [0, 1], replay_alone=False)
    finally:
        out = coordinator.stop()
    assert "relay: 1 of 4 pairs" in out or "relay: 0 of 4 pairs" in out, out


def case_server_by_code(tmp):
    """The dedicated server registers too: its log gives the code, and a
    joiner with two computer players plays its round by the code."""
    coordinator = Coordinator()
    config = os.path.join(tmp, "server.cfg")
    with open(config, "w") as f:
        f.write("[server]\nwidth = 160\nheight = 120\nspeed = 2\npause_ms = 200\n"
                "[network]\npublic = 1\n")
    server = subprocess.Popen([os.path.join(BUILD, "coilrunner"), "--server",
                               str(free_udp_port()), "--server-config", config, "--state",
                               os.path.join(tmp, "state"), "--coordinator",
                               "127.0.0.1:%d" % coordinator.port],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        code = None
        for _ in range(5):
            line = server.stdout.readline()
            if " code " in " " + line:
                code = line.split("code ")[1].split()[0]
                break
        assert code, "no code in the server's log"
        listed = cc.Client("127.0.0.5").answer(coordinator.address, cc.list_ask())
        assert [e["code"] for e in listed["entries"]] == [code], listed
        assert listed["entries"][0]["game"]["name"] == "Coilrunner server", listed
        out = finish(machine(["--join", code, "--coordinator", "127.0.0.1:%d" % coordinator.port,
                              "--players", "Ai,Bo", "--rounds", "1"], os.path.join(tmp, "j")))
        assert "path Direct" in out and "round 1 end played" in out, out
    finally:
        server.terminate()
        server.communicate(timeout=10)
        coordinator.stop()


def case_failures(tmp):
    coordinator = Coordinator()
    silent = free_udp_port()
    try:
        cases = [
            (["--join", "ABC2345", "--coordinator", "127.0.0.1:%d" % coordinator.port],
             "refused No game has the code ABC2345"),
            (["--join", "ABC2345", "--coordinator", "127.0.0.1:%d" % silent],
             "refused No coordinator answers at 127.0.0.1:%d" % silent),
        ]
        for args, expected in cases:
            out = finish(machine(args + ["--seconds", "10"], os.path.join(tmp, "f")))
            assert expected in out, out
        # A host that refuses the relay, and a joiner that can only be relayed.
        outs = round_by_code(tmp, "norelay", coordinator, "relayed", ["--relay", "0",
                                                                      "--seconds", "4"])
        assert "refused Both routers change ports and relaying is off" in outs[1], outs[1]
    finally:
        coordinator.stop()


if __name__ == "__main__":
    run_cases(globals())
