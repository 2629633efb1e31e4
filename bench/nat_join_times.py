#!/usr/bin/env python3
"""Join times in the NAT lab (tests/lab/nat_lab.py): for each pair of host
network and joiner network that connects without the coordinator, a host
stays in its lobby (asking its router for the port) and TRIALS joiners, one
after another, join it from the joiner's network and leave a second later.
Each joiner's time from its start to the lobby ("lobby in MS ms") is kept;
the table gives the median and the worst per pair, and the host's time
until its router mapped the port. Needs root, like the lab.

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

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
TRIALS = int(sys.argv[2]) if len(sys.argv) > 2 else 10
MACHINE = os.path.join(BUILD, "net_machine")

# host network, joiner network, (delay, jitter) of the joiner's link each
# way in ms or None, the path.
PAIRS = [
    ("public", "public", None, "Direct"),
    ("public", "public", (40, 10), "Direct"),
    ("full_cone", "public", None, "Direct"),
    ("upnp", "public", None, "Mapped"),
    ("upnp", "public", (40, 10), "Mapped"),
    ("natpmp", "cone", None, "Mapped"),
    ("natpmp", "cone", (40, 10), "Mapped"),
]


def site(lab, kind, role, delay_ms=None):
    return lab.public_machine(role, delay_ms) if kind == "public" else lab.home(kind, delay_ms)


def first_line(proc, prefix, seconds):
    timer = threading.Timer(seconds, proc.kill)
    timer.start()
    try:
        for line in proc.stdout:
            if line.startswith(prefix):
                return line.strip()
    finally:
        timer.cancel()
    return None


def measure(lab, host_site, joiner_site, path):
    port = random.randrange(20000, 32000)
    # Eight machines are never all in: the host stays in its lobby.
    host = lab.spawn(host_site.host, [MACHINE, "--host", str(port), "--bind", "0.0.0.0",
                                      "--machines", "8", "--players", "Ann", "--map", "1",
                                      "--seconds", "120"])
    address, mapped_ms = host_site.public, None
    if path == "Mapped":
        line = first_line(host, "mapped", 15)
        if not line:
            return None, None
        address = line.split()[1].split(":")[0]
        mapped_ms = int(line.split()[-2])
    times = []
    for _ in range(TRIALS):
        joiner = lab.spawn(joiner_site.host, [MACHINE, "--join", "%s:%d" % (address, port),
                                              "--players", "none", "--seconds", "1"])
        line = first_line(joiner, "lobby in", 15)
        joiner.wait(timeout=15)
        if line:
            times.append(int(line.split()[2]))
    host.terminate()
    host.wait(timeout=10)
    return times, mapped_ms


def main():
    why = nat_lab.missing()
    if why:
        print("cannot run: " + why)
        return 1
    results = {}
    with Lab() as lab:
        sites = [(site(lab, h, "ho%d" % i), site(lab, j, "jo%d" % i, d))
                 for i, (h, j, d, _) in enumerate(PAIRS)]

        def one(i):
            results[i] = measure(lab, sites[i][0], sites[i][1], PAIRS[i][3])
        threads = [threading.Thread(target=one, args=(i,)) for i in range(len(PAIRS))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=300)
    print("| Host | Joiner | Joiner's link | Path | Joined | Median | Worst | Host mapped in |")
    print("|---|---|---|---|---|---|---|---|")
    for i, (h, j, d, path) in enumerate(PAIRS):
        times, mapped_ms = results.get(i) or ([], None)
        link = "%d +- %d ms each way" % d if d else "no delay"
        median = "%.0f ms" % statistics.median(times) if times else "-"
        worst = "%d ms" % max(times) if times else "-"
        print("| %s | %s | %s | %s | %d of %d | %s | %s | %s |" % (
            h, j, link, path, len(times), TRIALS, median, worst,
            "%d ms" % mapped_ms if mapped_ms is not None else "-"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
