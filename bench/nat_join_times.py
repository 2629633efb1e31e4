#!/usr/bin/env python3
"""Join times in the NAT lab (tests/lab/nat_lab.py): for each pair of host
network and joiner network that connects without the coordinator, a host
stays in its lobby (asking its router for the port) and TRIALS joiners, one
after another, join it from the joiner's network and leave a second later.
Each joiner's time from its start to the lobby ("lobby in MS ms") is kept;
the table gives the median and the worst per pair, and the host's time
until its router mapped the port. Once the coordinator is built, the pairs
that need it join by invite code through a coordinator on the lab's
internet, and the table counts the joins that took the path expected.
A second table: the router's time to map the port, TRIALS times for each
router that maps (UPnP, NAT-PMP, both), by tools/port_map_echo from its
start to its "mapped" line. Needs root, like the lab.

    bench/nat_join_times.py BUILD_DIR [TRIALS]
"""
import os
import random
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "lab"))
import nat_lab  # noqa: E402
from nat_lab import Lab  # noqa: E402
from test_nat_lab import (ECHO, MACHINE, coordinator_missing, finish, lines_until,  # noqa: E402
                          make_site, start_coordinator)

TRIALS = int(sys.argv[2]) if len(sys.argv) > 2 else 10

# host network, joiner network, (delay, jitter) of the joiner's link each
# way in ms or None, the path, and whether the joiner joins by invite code
# through the coordinator.
PAIRS = [
    ("public", "public", None, "Direct", False),
    ("public", "public", (40, 10), "Direct", False),
    ("full_cone", "public", None, "Direct", False),
    ("upnp", "public", None, "Mapped", False),
    ("upnp", "public", (40, 10), "Mapped", False),
    ("natpmp", "cone", None, "Mapped", False),
    ("natpmp", "cone", (40, 10), "Mapped", False),
    ("public", "cone", None, "Direct", True),
    ("cone", "cone", None, "Punched", True),
    ("cone", "cone", (40, 10), "Punched", True),
    ("double", "cone", None, "Punched", True),
    ("symmetric", "symmetric", None, "Relayed", True),
    ("symmetric", "symmetric", (40, 10), "Relayed", True),
]


def first_line(proc, prefix, seconds, seen=None):
    """proc's first line starting with prefix, None after seconds; the
    lines before it go to seen."""
    try:
        lines = lines_until(proc, prefix, seconds)
    except AssertionError:
        return None
    if seen is not None:
        seen.extend(lines[:-1])
    return lines[-1]


def measure(lab, host_site, joiner_site, path, coordinator):
    port = random.randrange(20000, 32000)
    by_code = ["--coordinator", coordinator] if coordinator else []
    # Eight machines are never all in: the host stays in its lobby.
    host = lab.spawn(host_site.host, [MACHINE, "--host", str(port), "--bind", "0.0.0.0",
                                      "--machines", "8", "--players", "Ann", "--map", "1",
                                      "--seconds", "120"] + by_code)
    join, mapped_ms = "%s:%d" % (host_site.public, port), None
    if coordinator:
        line = first_line(host, "code ", 15)
        if not line:
            return [], None, []
        join = line.split()[1]
    elif path == "Mapped":
        line = first_line(host, "mapped", 15)
        if not line:
            return [], None, []
        join = line.split()[1]
        mapped_ms = int(line.split()[-2])
    times, paths = [], []
    for _ in range(TRIALS):
        joiner = lab.spawn(joiner_site.host, [MACHINE, "--join", join, "--players", "none",
                                              "--seconds", "1"] + by_code)
        seen = []
        line = first_line(joiner, "lobby in", 20, seen)
        joiner.wait(timeout=15)
        if line:
            times.append(int(line.split()[2]))
        paths += [l.split()[1] for l in seen if l.startswith("path ")]
    host.terminate()
    host.wait(timeout=10)
    return times, mapped_ms, paths


# The routers that map ports, each asked TRIALS times.
MAPPERS = ("upnp", "natpmp", "both")


def map_times(lab, home):
    """TRIALS mappings by port_map_echo behind home, one after another:
    (ms from its start to "mapped", the way) each, None where none came."""
    times = []
    for _ in range(TRIALS):
        started = time.monotonic()
        echo = lab.spawn(home.host, [ECHO, str(random.randrange(20000, 32000)), "--seconds",
                                     "20"], stdin=subprocess.PIPE)
        line = first_line(echo, "mapped", 10)
        took = (time.monotonic() - started) * 1000
        finish(echo, "stop\n", 10)
        times.append((took, line.split()[3]) if line else None)
    return times


def print_map_times(results):
    print("| Router | Mapped | Via | Median | Worst |")
    print("|---|---|---|---|---|")
    for kind in MAPPERS:
        done = [t for t in results.get(kind, []) if t]
        ms = [t[0] for t in done]
        print("| %s | %d of %d | %s | %s | %s |" % (
            kind, len(done), TRIALS, ", ".join(sorted(set(t[1] for t in done))) or "-",
            "%.0f ms" % statistics.median(ms) if ms else "-",
            "%.0f ms" % max(ms) if ms else "-"))


def main():
    why = nat_lab.missing()
    if why:
        print("cannot run: " + why)
        return 1
    no_coordinator = coordinator_missing()
    pairs = [p for p in PAIRS if not (p[4] and no_coordinator)]
    results, mapped = {}, {}
    with Lab() as lab:
        coordinator = start_coordinator(lab) if any(p[4] for p in pairs) else None
        sites = [(make_site(lab, h, "ho%d" % i), make_site(lab, j, "jo%d" % i, d))
                 for i, (h, j, d, _, _) in enumerate(pairs)]
        mappers = {kind: lab.home(kind) for kind in MAPPERS}

        def one(i):
            results[i] = measure(lab, sites[i][0], sites[i][1], pairs[i][3],
                                 coordinator if pairs[i][4] else None)

        def one_mapper(kind):
            mapped[kind] = map_times(lab, mappers[kind])
        threads = [threading.Thread(target=one, args=(i,)) for i in range(len(pairs))]
        threads += [threading.Thread(target=one_mapper, args=(k,)) for k in MAPPERS]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=300)
    print("| Host | Joiner | Joiner's link | Path | Joined | Median | Worst | Host mapped in |")
    print("|---|---|---|---|---|---|---|---|")
    for i, (h, j, d, path, by_code) in enumerate(pairs):
        times, mapped_ms, paths = results.get(i) or ([], None, [])
        # By code, the joiner names its path: the count that took the one expected.
        if by_code:
            path = "%s (by code, %d of %d)" % (path, paths.count(path), TRIALS)
        link = "%d +- %d ms each way" % d if d else "no delay"
        median = "%.0f ms" % statistics.median(times) if times else "-"
        worst = "%d ms" % max(times) if times else "-"
        print("| %s | %s | %s | %s | %d of %d | %s | %s | %s |" % (
            h, j, link, path, len(times), TRIALS, median, worst,
            "%d ms" % mapped_ms if mapped_ms is not None else "-"))
    if no_coordinator:
        print("Rows by code left out: " + no_coordinator)
    print()
    print_map_times(mapped)
    return 0


if __name__ == "__main__":
    sys.exit(main())
