#!/usr/bin/env python3
"""The NAT lab's tests (tests/lab/nat_lab.py): the router's port mapping
against a UPnP, a NAT-PMP router and one that speaks both, and rounds
between a host behind a home router and a joiner elsewhere, each with the
path it takes and the same round lines and replay files on both machines.
Needs root (it makes network namespaces); without it each case is skipped,
exit 77, with the reason.

    test_nat_lab.py BUILD_DIR CASE
"""
import os
import random
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nat_lab  # noqa: E402
from nat_lab import Lab  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
MACHINE = os.path.join(BUILD, "net_machine")
ECHO = os.path.join(BUILD, "port_map_echo")
SKIP = 77


def lab_port():
    """A port for the game inside the lab's namespaces, where nothing else
    listens; never the game's own."""
    return random.randrange(20000, 32000)


def lines_until(proc, prefix, seconds):
    """proc's lines up to the first starting with prefix (that line last);
    fails after seconds."""
    seen = []
    timer = threading.Timer(seconds, proc.kill)
    timer.start()
    try:
        for line in proc.stdout:
            seen.append(line.rstrip("\n"))
            if line.startswith(prefix):
                return seen
    finally:
        timer.cancel()
    raise AssertionError("no line %r within %d s:\n%s" % (prefix, seconds, "\n".join(seen)))


def ask_echo(lab, site, address, port, wait_s=1.0):
    """True when a datagram from site to address:port comes back."""
    probe = ("import socket\n"
             "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
             "s.settimeout(%r)\n"
             "s.sendto(b'knock', (%r, %d))\n"
             "try:\n"
             "    print(s.recvfrom(64)[0] == b'knock')\n"
             "except OSError:\n"
             "    print(False)\n") % (wait_s, address, port)
    return lab.sh(site.host, sys.executable, "-c", probe).strip() == "True"


# -- the port mapping ------------------------------------------------------

# UPnP's search for a gateway, made longer than the wait for the mapping:
# a router that answers NAT-PMP maps the port while the search goes on.
SLOW_SEARCH_MS = 8000


def check_mapping(kind, via):
    """The port asked for is mapped on the router's public address and
    reachable from the internet, stays so past its lease (renewed at half
    of it), and is closed again once the mapping is stopped. A NAT-PMP
    router's mapping comes before UPnP's search ends; with one that speaks
    both, the mapping by NAT-PMP is the one that stays and goes."""
    with Lab() as lab:
        far = lab.public_machine("far")
        home = lab.home(kind)
        port = lab_port()
        search = ["--discover", str(SLOW_SEARCH_MS)] if via == "NAT-PMP" else []
        echo = lab.spawn(home.host, [ECHO, str(port), "--lease", "4", "--seconds", "20"] +
                         search, stdin=subprocess.PIPE)
        mapped = lines_until(echo, "mapped", 8 if not search else SLOW_SEARCH_MS / 2000)[-1]
        assert mapped == "mapped %s:%d via %s lease 4" % (home.public, port, via), mapped
        assert ask_echo(lab, far, home.public, port), lab.log(home.router)
        # Past the lease: renewed, still open.
        lines_until(echo, "renewed 2", 8)
        assert ask_echo(lab, far, home.public, port), lab.log(home.router)
        if search:
            # UPnP's search over (the gateway found, the port left alone):
            # the one mapping is still there.
            time.sleep(max(0.0, SLOW_SEARCH_MS / 1000 - 4) + 1)
            assert ask_echo(lab, far, home.public, port), lab.log(home.router)
        out = finish(echo, "stop\n", 10)
        assert "unmapped" in out, out
        assert "dport %d" % port not in lab.ruleset(home.router), lab.ruleset(home.router)
        assert not ask_echo(lab, far, home.public, port, wait_s=0.5)


def case_mapping_upnp():
    check_mapping("upnp", "UPnP")


def case_mapping_natpmp():
    check_mapping("natpmp", "NAT-PMP")


def case_mapping_both():
    check_mapping("both", "NAT-PMP")


# A router that maps nothing: one whose ports are closed (it says so), one
# that says nothing at all. The mapping gives up within its bounded waits
# (UPnP's search 2 s, NAT-PMP's answer 2 s, asked at once), and the port
# stays closed.
NO_ROUTER = [
    # kind     seconds at most
    ("cone",   4),  # UPnP's search; NAT-PMP's port closed at once
    ("silent", 7),  # both waits in full, side by side
]
NO_ROUTER_WHY = "no UPnP gateway answers, no NAT-PMP gateway answers"


def case_mapping_no_router():
    with Lab() as lab:
        far = lab.public_machine("far")
        for kind, within in NO_ROUTER:
            home = lab.home(kind)
            port = lab_port()
            started = time.monotonic()
            echo = lab.spawn(home.host, [ECHO, str(port), "--seconds", "20"],
                             stdin=subprocess.PIPE)
            told = lines_until(echo, "not mapped", 12)[-1]
            took = time.monotonic() - started
            assert told == "not mapped No router maps the port: " + NO_ROUTER_WHY, (kind, told)
            assert took < within, (kind, took)
            assert not ask_echo(lab, far, home.public, port, wait_s=0.5)
            assert finish(echo, "stop\n", 10).strip() == "stopped"


def case_mapping_stopped_while_asking():
    # Stopped half a second into a 5 s search for a router that never
    # answers: stop() waits at most its 2 s, and the program ends (it would
    # take 4.5 s more to end with the search).
    with Lab() as lab:
        home = lab.home("silent")
        echo = lab.spawn(home.host, [ECHO, str(lab_port()), "--discover", "5000",
                                     "--seconds", "20"], stdin=subprocess.PIPE)
        time.sleep(0.5)
        asked = time.monotonic()
        out = finish(echo, "stop\n", 10)
        took = time.monotonic() - asked
        assert out.strip() == "stopped", out
        assert took < 3.5, took


# -- rounds and their paths ------------------------------------------------

# Host network x joiner network, the path the joiner's link takes, and
# whether the coordinator is needed for it. Without the coordinator a
# joiner joins the host's public address (its router's, behind one), and a
# mapped host's lobby says "Mapped" with that address; a path of None: no
# link, the joiner's game over with "No game answers at ADDRESS". With the coordinator the host
# registers and the joiner joins by its code; an expected text that is no
# path's name is the reason the joiner is refused.
PATHS = [
    # host          joiner       path        coordinator
    ("public",      "public",    "Direct",   False),
    ("full_cone",   "public",    "Direct",   False),
    ("upnp",        "public",    "Mapped",   False),
    ("natpmp",      "cone",      "Mapped",   False),
    ("cone",        "public",    None,       False),
    ("symmetric",   "public",    None,       False),
    ("double",      "public",    None,       False),
    ("udp_blocked", "public",    None,       False),
    ("public",      "symmetric", "Direct",   True),
    ("full_cone",   "symmetric", "Direct",   True),
    ("cone",        "public",    "Punched",  True),
    ("cone",        "cone",      "Punched",  True),
    ("double",      "cone",      "Punched",  True),
    ("cone",        "symmetric", "Relayed",  True),
    # A cone with a symmetric joiner needs the relay; once the router maps
    # the port, the coordinator's first path holds.
    ("upnp",        "symmetric", "Direct",   True),
    ("symmetric",   "symmetric", "Relayed",  True),
    ("public",      "udp_blocked", "No coordinator answers at", True),
]
PATH_NAMES = ("Direct", "Mapped", "Punched", "Relayed")

# The coordinator's program, and net_machine's way to use it: a host given
# --coordinator ADDRESS:PORT prints "code CODE" once registered and "path
# NAME MACHINE" for each machine in; a joiner given --join CODE
# --coordinator ADDRESS:PORT prints "path NAME", or "refused REASON".
COORDINATORS = [os.path.join(BUILD, "coordinator", "coilrunner-coordinator"),
                os.path.join(BUILD, "coilrunner-coordinator")]
COORDINATOR_PORT = 7320


def coordinator_program():
    return next((c for c in COORDINATORS if os.path.exists(c)), None)


def coordinator_missing():
    if not coordinator_program():
        return "needs the coordinator (%s is not built)" % COORDINATORS[0]
    usage = subprocess.run([MACHINE], capture_output=True, text=True, timeout=10).stderr
    if "--coordinator" not in usage:
        return "needs net_machine --coordinator"
    return ""


def start_coordinator(lab):
    """The coordinator (and its relay) on a machine of the internet; its
    ADDRESS:PORT."""
    site = lab.public_machine("coord")
    proc = lab.spawn(site.host, [coordinator_program(), "--listen", site.address, "--port",
                                 str(COORDINATOR_PORT), "--relay-pairs", "64"])
    lines_until(proc, "coordinator on", 10)
    return "%s:%d" % (site.address, COORDINATOR_PORT)


def make_site(lab, kind, role, delay_ms=None):
    if kind == "public":
        return lab.public_machine(role, delay_ms)
    return lab.home(kind, delay_ms)


def round_common(seed):
    return ["--rounds", "1", "--size", "320x240", "--mortar", "0", "--seed", str(seed),
            "--seconds", "25"]


def replay_files(folder):
    """The bytes of each replay file in folder, by name."""
    if not os.path.isdir(folder):
        return []
    return [open(os.path.join(folder, n), "rb").read() for n in sorted(os.listdir(folder))]


def play_row(lab, host_site, joiner_site, expected, seed, coordinator=None, wait_mapped=False):
    """One round between a host at host_site and a joiner at joiner_site
    (through coordinator, when given; the joiner starts once the host's
    router mapped the port where wait_mapped); returns (host output,
    joiner output, (host's replay files, joiner's))."""
    port = lab_port()
    by_code = ["--coordinator", coordinator] if coordinator else []
    # Each machine keeps its replays in a folder of its own.
    folders = [os.path.join(lab.folder, "replays-%d-%s" % (seed, who))
               for who in ("host", "joiner")]
    host = lab.spawn(host_site.host, [MACHINE, "--host", str(port), "--bind", "0.0.0.0",
                                      "--machines", "2", "--players", "Ann=keys",
                                      "--map", "1", "--replays", folders[0]] + by_code +
                     round_common(seed))
    join, told = "%s:%d" % (host_site.public, port), []
    if coordinator:
        told = lines_until(host, "code ", 10)
        join = told[-1].split()[1]
        if wait_mapped:
            told += lines_until(host, "mapped", 10)
    elif expected == "Mapped":
        told = lines_until(host, "mapped", 10)
        join = told[-1].split()[1]
    joiner = lab.spawn(joiner_site.host, [MACHINE, "--join", join, "--players", "Cy=keys",
                                          "--replays", folders[1]] + by_code +
                       round_common(seed + 1))
    joiner_out = finish(joiner)
    if expected not in PATH_NAMES:
        host.terminate()
    host_out = "\n".join(told + [finish(host)])
    return host_out, joiner_out, tuple(replay_files(f) for f in folders)


def finish(proc, say=None, seconds=40):
    """The rest of proc's output once it ends (killed after seconds), with
    say written to its input first. Read through proc.stdout, whose buffer
    may hold lines that lines_until() did not take yet."""
    if say is not None:
        proc.stdin.write(say)
        proc.stdin.flush()
    timer = threading.Timer(seconds, proc.kill)
    timer.start()
    try:
        out = proc.stdout.read()
        proc.wait()
    finally:
        timer.cancel()
    return out


def rounds_of(out):
    return [l for l in out.splitlines() if l.startswith("round ")]


def check_row(row, host_out, joiner_out, replays):
    host_kind, joiner_kind, expected, by_code = row
    name = "%s host, %s joiner" % (host_kind, joiner_kind)
    if expected is None:
        assert "over No game answers at" in joiner_out, (name, joiner_out)
        assert not rounds_of(host_out), (name, host_out)
        return
    if expected not in PATH_NAMES:
        assert "refused " + expected in joiner_out, (name, joiner_out)
        assert not rounds_of(host_out), (name, host_out)
        return
    assert "lobby in " in joiner_out, (name, joiner_out)
    played = rounds_of(host_out)
    assert played and played == rounds_of(joiner_out), (name, host_out, joiner_out)
    # The same round on both machines, byte for byte, whatever the path:
    # one replay a round, each machine's own.
    host_replays, joiner_replays = replays
    assert len(host_replays) == len(played), (name, len(host_replays), played)
    assert host_replays == joiner_replays, (name, "the replay files differ")
    if by_code:
        assert "path %s\n" % expected in joiner_out, (name, joiner_out)
        assert "path %s 1\n" % expected in host_out, (name, host_out)
    elif expected == "Mapped":
        assert "path Mapped " in host_out, (name, host_out)
        assert "unmapped" in host_out, (name, host_out)
    else:
        assert "path " not in host_out, (name, host_out)


def run_rows(rows, delay_ms=None):
    """Plays rows (from PATHS) in one lab, the rounds at once, and checks
    each; a row needing the coordinator is told skipped, with the reason,
    while it is missing. Returns the rows played."""
    why = coordinator_missing()
    playable = [r for r in rows if not (r[3] and why)]
    for host_kind, joiner_kind, expected, needs in rows:
        if needs and why:
            print("skipped %s host, %s joiner (%s): %s" % (host_kind, joiner_kind, expected, why))
    results = {}
    with Lab() as lab:
        started = time.monotonic()
        coordinator = start_coordinator(lab) if any(r[3] for r in playable) else None
        # The namespaces one row after another, the rounds at once.
        sites = [(make_site(lab, row[0], "ho%d" % i),
                  make_site(lab, row[1], "jo%d" % i, delay_ms)) for i, row in enumerate(playable)]
        print("lab made in %.1f s" % (time.monotonic() - started))

        def one(i):
            try:
                results[i] = play_row(lab, sites[i][0], sites[i][1], playable[i][2],
                                      10 * (i + 1), coordinator if playable[i][3] else None,
                                      playable[i][0] in ("upnp", "natpmp"))
            except Exception as e:  # noqa: BLE001 -- told with its row below
                results[i] = e
        threads = [threading.Thread(target=one, args=(i,)) for i in range(len(playable))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=90)
        print("rounds played in %.1f s" % (time.monotonic() - started))
    failures = []
    for i, row in enumerate(playable):
        result = results.get(i)
        try:
            if isinstance(result, Exception) or result is None:
                raise AssertionError(repr(result))
            check_row(row, *result)
            told = row[2] or "no link"
        except AssertionError as e:
            failures.append(e)
            told = "FAILED"
        print("%-11s host, %-9s joiner%s: %s" % (row[0], row[1],
                                                 " by code" if row[3] else "", told))
    assert not failures, failures
    return len(playable)


def case_lobby_mapped():
    # The real game hosts behind the UPnP router, and its lobby says so
    # (tests/lab/lobby_mapped.py, under an Xvfb inside the namespace).
    with Lab() as lab:
        home = lab.home("upnp")
        env = dict(os.environ, LAB_PUBLIC=home.public, LAB_PORT=str(lab_port()))
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lobby_mapped.py")
        game = lab.spawn(home.host, [sys.executable, script, "--binary",
                                     os.path.join(BUILD, "coilrunner"), "--sounds",
                                     os.path.join(BUILD, "sounds"), "--out",
                                     os.path.join(BUILD, "e2e-out")], env=env)
        out = finish(game, seconds=90)
        assert game.returncode == 0, out


def case_round_mapped():
    # The joiner on the internet behind a link of 20 +- 5 ms each way.
    run_rows([("upnp", "public", "Mapped", False)], delay_ms=(20, 5))


def case_paths():
    played = run_rows(PATHS)
    assert played > 0


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    case = sys.argv[2] if len(sys.argv) > 2 else ""
    if case not in CASES:
        print("cases: " + " ".join(sorted(CASES)))
        return 2
    why = nat_lab.missing()
    if why:
        print("skipped: " + why)
        return SKIP
    # Told to end, the lab is still taken down on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended by SIGTERM"))
    CASES[case]()
    print("passed " + case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
