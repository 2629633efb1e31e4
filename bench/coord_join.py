#!/usr/bin/env python3
"""Join time by invite code on loopback: a coordinator, and for each join a
host (build/net_machine) registered with it and a joiner by its code over
one path alone; the time from a joiner's start (the
program's own start included) to its lobby (its "welcomed" line, once
the path held, ENet's link is up and the host welcomed it). Prints the
median and the worst of each path.

    bench/coord_join.py BUILD_DIR [JOINS]   (JOINS a path, default 10)
"""
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "net"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "support"))
from free_port import free_udp_port  # noqa: E402

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
JOINS = int(sys.argv[2]) if len(sys.argv) > 2 else 10
MACHINE = os.path.join(BUILD, "net_machine")
COORDINATOR = os.path.join(BUILD, "coordinator", "coilrunner-coordinator")


def main():
    port = free_udp_port()
    coordinator = subprocess.Popen([COORDINATOR, "--listen", "127.0.0.1", "--port", str(port)],
                                   stdout=subprocess.PIPE, text=True)
    coordinator.stdout.readline()
    at = "127.0.0.1:%d" % port
    try:
        for paths in ("direct", "punched", "relayed"):
            times = []
            for _ in range(JOINS):
                host = subprocess.Popen([MACHINE, "--host", str(free_udp_port()), "--machines",
                                         "2", "--coordinator", at, "--players", "Ann,Ben",
                                         "--seconds", "30"], stdout=subprocess.PIPE, text=True)
                code = host.stdout.readline().split()[1]
                start = time.monotonic()
                joiner = subprocess.Popen([MACHINE, "--join", code, "--coordinator", at,
                                           "--paths", paths, "--players", "none",
                                           "--seconds", "15"],
                                          stdout=subprocess.PIPE, text=True)
                path = joiner.stdout.readline()
                welcomed = joiner.stdout.readline()
                times.append(time.monotonic() - start)
                joiner.kill()
                host.kill()
                host.wait()
                rest = joiner.communicate()[0]
                assert path.startswith("path ") and welcomed.startswith("welcomed"), (
                    path, welcomed, rest)
            print("%-8s %d joins: median %.0f ms, worst %.0f ms" % (
                paths, JOINS, statistics.median(times) * 1000, max(times) * 1000))
    finally:
        coordinator.terminate()
        coordinator.wait()


if __name__ == "__main__":
    main()
