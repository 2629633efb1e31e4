#!/usr/bin/env python3
"""What the coordinator's relay costs a round against a direct path with
the same delay, in the NAT lab (tests/lab/nat_lab.py): a coordinator with
its relay on the lab's internet, and for each pair of sites GAMES games of
ROUNDS headless rounds (build/net_machine) between a host and a joiner by
invite code, the joiner's link (its router's, behind one) delayed DELAY +-
JITTER ms each way (vde_switch and wirefilter). The public pair plays once
by the direct path alone and once by the relay alone (net_machine --paths),
so that the two differ in the path only; the cone pair punches, the
symmetric pair can only be relayed.

For each pair the table gives the round trip the host's lobby measured at
each round's start (net_machine's "trip 1 R ms jitter J ms": ENet's round
trip, which the input delay is chosen from), its median and range, and the
input delay the host chose ("delay D steps"). Needs root, like the lab.

    bench/relayed_rounds.py BUILD_DIR [GAMES] [ROUNDS] [DELAY] [JITTER]
    (defaults 5 games of 4 rounds, 30 +- 3 ms)
"""
import collections
import os
import random
import statistics
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "lab"))
import nat_lab  # noqa: E402
from nat_lab import Lab  # noqa: E402
from test_nat_lab import (MACHINE, coordinator_missing, finish, lines_until, make_site,  # noqa: E402
                          start_coordinator)

GAMES = int(sys.argv[2]) if len(sys.argv) > 2 else 5
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 4
DELAY = (int(sys.argv[4]) if len(sys.argv) > 4 else 30,
         int(sys.argv[5]) if len(sys.argv) > 5 else 3)

# host network, joiner network, the joiner's paths (net_machine --paths,
# "" for all), the path expected.
PAIRS = [
    ("public", "public", "direct", "Direct"),
    ("public", "public", "relayed", "Relayed"),
    ("cone", "cone", "", "Punched"),
    ("symmetric", "symmetric", "", "Relayed"),
]


def game(lab, host_site, joiner_site, paths, coordinator, seed):
    """One game of ROUNDS rounds; (round trips, jitters, input delays, the
    joiner's path, rounds played)."""
    port = random.randrange(20000, 32000)
    common = ["--rounds", str(ROUNDS), "--size", "320x240", "--mortar", "0",
              "--seconds", "90", "--coordinator", coordinator]
    host = lab.spawn(host_site.host, [MACHINE, "--host", str(port), "--bind", "0.0.0.0",
                                      "--machines", "2", "--players", "Ann",
                                      "--seed", str(seed)] + common)
    code = lines_until(host, "code ", 15)[-1].split()[1]
    joiner = lab.spawn(joiner_site.host, [MACHINE, "--join", code, "--players", "Cy",
                                          "--seed", str(seed + 1)] +
                       (["--paths", paths] if paths else []) + common)
    joiner_out = finish(joiner, seconds=100)
    host_out = finish(host, seconds=20)
    trips, jitters, delays = [], [], []
    for line in host_out.splitlines():
        words = line.split()
        if line.startswith("trip 1 "):
            trips.append(int(words[2]))
            jitters.append(int(words[5]))
        elif line.startswith("delay ") and words[-1] == "steps":
            delays.append(int(words[1]))
    path = next((l.split()[1] for l in joiner_out.splitlines() if l.startswith("path ")), "-")
    played = sum(1 for l in host_out.splitlines() if l.startswith("round "))
    return trips, jitters, delays, path, played


def main():
    why = nat_lab.missing() or coordinator_missing()
    if why:
        print("cannot run: " + why)
        return 1
    results = collections.defaultdict(list)
    with Lab() as lab:
        coordinator = start_coordinator(lab)
        sites = [(make_site(lab, h, "ho%d" % i), make_site(lab, j, "jo%d" % i, DELAY))
                 for i, (h, j, _, _) in enumerate(PAIRS)]

        # The pairs at once (each on namespaces of its own, alike in load),
        # each pair's games one after another.
        def one(i):
            for g in range(GAMES):
                try:
                    results[i].append(game(lab, sites[i][0], sites[i][1], PAIRS[i][2],
                                           coordinator, 100 * i + 10 * g + 1))
                except AssertionError as e:
                    print("pair %d game %d: %s" % (i, g, str(e).splitlines()[0]))
        threads = [threading.Thread(target=one, args=(i,)) for i in range(len(PAIRS))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=GAMES * 120)
    print("Joiner's link %d +- %d ms each way; %d games of %d rounds a pair." % (
        DELAY[0], DELAY[1], GAMES, ROUNDS))
    print("| Host | Joiner | Path (games) | Rounds | Round trip: median | Range | "
          "Jitter: median | Input delay: median | Rounds at each |")
    print("|---|---|---|---|---|---|---|---|---|")
    for i, (h, j, _, expected) in enumerate(PAIRS):
        games = results.get(i, [])
        trips = [t for g in games for t in g[0]]
        jitters = [t for g in games for t in g[1]]
        every_delay = [d for g in games for d in g[2]]
        delays = collections.Counter(every_delay)
        paths = collections.Counter(g[3] for g in games)
        played = sum(g[4] for g in games)
        told = ", ".join("%s %d" % p for p in sorted(paths.items()))
        print("| %s | %s | %s (expected %s) | %d | %s | %s | %s | %s | %s |" % (
            h, j, told or "-", expected, played,
            "%.0f ms" % statistics.median(trips) if trips else "-",
            "%d to %d ms" % (min(trips), max(trips)) if trips else "-",
            "%.0f ms" % statistics.median(jitters) if jitters else "-",
            "%g steps" % statistics.median(every_delay) if every_delay else "-",
            ", ".join("%d: %d" % d for d in sorted(delays.items())) or "-"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
