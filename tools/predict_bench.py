#!/usr/bin/env python3
"""The figures of prediction (not part of the suite): rounds of hard
computer players across machines (build/net_machine), the joiners through
build/net_relay at a delay each way with jitter (a tenth of the delay) and
1 % loss, with the host's option of prediction on and off. For each case it
prints the rollbacks a second (per machine, of round time), the longest
rollback in steps, in round time and in processor time, the most steps the
screen stood ahead, the pixels left unmended at the rounds' ends (0 when
right), and the tick rate against 1000 / speed (the worst machine). Every
case checks that every machine ends every round with the same line and
keeps the same replay bytes, and that the host's first replay played alone
(in round time) gives the first round's line.

    predict_bench.py BUILD_DIR [--delays 30,60,100] [--machines 2,8]
                     [--rounds 4] [--players 8] [--predict 1,0] [--size 200x150]
"""
import argparse
import hashlib
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests", "support"))
from free_port import free_udp_port  # noqa: E402

SPEED = 5


def run_case(build, folder, delay, machines, players, rounds, predict, seed, size):
    port = free_udp_port()
    relay = subprocess.Popen([os.path.join(build, "net_relay"), str(port), str(delay),
                              str(max(delay // 10, 1)), "0.01", "1", "0", "0", str(seed), "120"],
                             stdout=subprocess.PIPE, text=True)
    join_port = int(relay.stdout.readline().split()[1].split(":")[1])
    machine = os.path.join(build, "net_machine")
    each = [players // machines + (1 if m < players % machines else 0) for m in range(machines)]
    procs = []
    for m in range(machines):
        names = ",".join("M%dP%d=hard" % (m, p) for p in range(each[m]))
        where = ["--host", str(port), "--machines", str(machines), "--predict", str(predict)] \
            if m == 0 else ["--join", "127.0.0.1:%d" % join_port]
        replays = os.path.join(folder, "m%d" % m)
        os.makedirs(replays)
        procs.append(subprocess.Popen(
            [machine] + where + ["--players", names, "--rounds", str(rounds), "--seed",
                                 str(seed + m), "--seconds", "90", "--replays", replays,
                                 "--speed", str(SPEED), "--size", size],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True))
        if m == 0:
            time.sleep(0.2)
    outs = []
    for p in procs:
        try:
            outs.append(p.communicate(timeout=120)[0])
        except subprocess.TimeoutExpired:
            p.kill()
            outs.append(p.communicate()[0])
    relay.send_signal(signal.SIGINT)
    relay.communicate(timeout=10)
    return outs


def lines(out, prefix):
    return [l.split() for l in out.splitlines() if l.startswith(prefix)]


def replays(folder):
    names = sorted(os.listdir(folder))
    return names, [hashlib.sha256(open(os.path.join(folder, n), "rb").read()).hexdigest()
                   for n in names]


def check(build, folder, outs, machines):
    """Why the case's rounds do not agree; "" when they do."""
    first = [l for l in outs[0].splitlines() if l.startswith("round ")]
    if not first:
        return "no round played:\n" + outs[0]
    names0, hashes0 = replays(os.path.join(folder, "m0"))
    for m in range(1, machines):
        if [l for l in outs[m].splitlines() if l.startswith("round ")] != first:
            return "machine %d ended the rounds otherwise" % m
        if replays(os.path.join(folder, "m%d" % m))[1] != hashes0:
            return "machine %d kept other replay bytes" % m
    for name, line in list(zip(names0, first))[:1]:
        alone = subprocess.run([os.path.join(build, "net_machine"), "--replay",
                                os.path.join(folder, "m0", name)],
                               capture_output=True, text=True, timeout=60).stdout
        if alone.split()[2:] != line.split()[2:]:
            return "a replay alone gives %r, the round %r" % (alone, line)
    return ""


def figures(outs):
    seconds = rollbacks = longest = longest_us = ahead = unmended = total_us = 0
    per_machine = []
    rates = []
    for out in outs:
        steps = sum(int(l[5]) for l in lines(out, "round "))
        machine_rollbacks = 0
        for l in lines(out, "shown "):
            machine_rollbacks += int(l[4])
            longest = max(longest, int(l[6]))
            longest_us = max(longest_us, int(l[10]))
            ahead = max(ahead, int(l[13]))
            unmended += int(l[17])
            total_us += int(l[19]) if len(l) > 19 else 0
        rollbacks += machine_rollbacks
        seconds += steps * SPEED / 1000.0
        per_machine.append(machine_rollbacks / max(steps * SPEED / 1000.0, 1e-9))
        for l in lines(out, "ticks "):
            ticks, ms = int(l[1]), int(l[3])
            if ms > 500:
                rates.append((ticks / (ms / 1000.0)) / (1000.0 / SPEED) - 1)
    return {
        "rollbacks_s": sum(per_machine) / max(len(per_machine), 1),
        "rollbacks_s_max": max(per_machine) if per_machine else 0,
        "longest": longest, "longest_us": longest_us,
        "mean_us": total_us / rollbacks if rollbacks else 0, "ahead": ahead, "unmended": unmended,
        "rate_worst": max(rates, key=abs) if rates else 0,
        "rounds": len(lines(outs[0], "round ")),
        "steps": sum(int(l[5]) for l in lines(outs[0], "round ")),
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--delays", default="30,60,100")
    parser.add_argument("--machines", default="2,8")
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--players", type=int, default=8)
    parser.add_argument("--predict", default="1,0")
    parser.add_argument("--size", default="200x150")
    args = parser.parse_args()
    print("command: %s" % " ".join(sys.argv))
    print("relay: DELAY each way, jitter DELAY/10, 1 %% loss; %d hard computer players; "
          "%d ms a step; %s, mortar on" % (args.players, SPEED, args.size))
    print("%-5s %-8s %-7s %-7s %-7s %-10s %-10s %-8s %-12s %-8s %-6s %-9s %-9s %s" % (
        "delay", "machines", "predict", "rounds", "steps", "rollbk/s", "(worst)", "longest",
        "(ms / us)", "mean us", "ahead", "unmended", "tick", "agreed"))
    failed = 0
    seed = 1
    for delay in [int(d) for d in args.delays.split(",")]:
        for machines in [int(m) for m in args.machines.split(",")]:
            for predict in [int(p) for p in args.predict.split(",")]:
                seed += 10
                with tempfile.TemporaryDirectory() as folder:
                    outs = run_case(args.build, folder, delay, machines, args.players,
                                    args.rounds, predict, seed, args.size)
                    why = check(args.build, folder, outs, machines)
                f = figures(outs)
                failed += 1 if why else 0
                print("%-5d %-8d %-7d %-7d %-7d %-10.1f %-10.1f %-8d %-12s %-8.0f %-6d %-9d %+8.2f%% %s" % (
                    delay, machines, predict, f["rounds"], f["steps"], f["rollbacks_s"],
                    f["rollbacks_s_max"], f["longest"],
                    "%d / %d" % (f["longest"] * SPEED, f["longest_us"]), f["mean_us"], f["ahead"],
                    f["unmended"], 100 * f["rate_worst"], why or "yes"))
                sys.stdout.flush()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
