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
Needs root, like the lab.

    bench/nat_join_times.py BUILD_DIR [TRIALS]
"""
import os
import random
import statistics
import subprocess
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "lab"))
import nat_lab  # noqa: E402
from nat_lab import Lab  # noqa: E402
from test_nat_lab import (MACHINE, coordinator_missing, lines_until, make_site,  # noqa: E402
                          start_coordinator)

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


def main():
    why = nat_lab.missing()
    if why:
        print("cannot run: " + why)
        return 1
    no_coordinator = coordinator_missing()
    pairs = [p for p in PAIRS if not (p[4] and no_coordinator)]
    results = {}
    with Lab() as lab:
        coordinator = start_coordinator(lab) if any(p[4] for p in pairs) else None
        sites = [(make_site(lab, h, "ho%d" % i), make_site(lab, j, "jo%d" % i, d))
                 for i, (h, j, d, _, _) in enumerate(pairs)]

        def one(i):
            results[i] = measure(lab, sites[i][0], sites[i][1], pairs[i][3],
                                 coordinator if pairs[i][4] else None)
        threads = [threading.Thread(target=one, args=(i,)) for i in range(len(pairs))]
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
    return 0


if __name__ == "__main__":
    sys.exit(main())
