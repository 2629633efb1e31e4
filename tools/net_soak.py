#!/usr/bin/env python3
"""A soak of rounds across machines, for the figures (not part of the suite):
groups of three machines (build/net_machine: a host and two joiners, the
joiners through build/net_relay with delay, jitter, loss, duplicates and
reordering), all on 127.0.0.1, each group playing many short rounds of
computer players at one millisecond a step. A round counts as agreed when
every machine of its group ends it with the same line (steps, arena hash,
winner) and none ends it disagreeing; anything else is a disagreement.

    net_soak.py BUILD_DIR [--rounds N] [--groups G] [--size WxH]
                [--faults "DELAY JITTER LOSS BURST DUPLICATE REORDER"] [--predict 1]

With --predict 1 the hosts turn prediction on: the screens run ahead, and
the rounds agreed must still be the same on every machine.

Every process has a time limit, and so has the whole soak (--hours, 2).
Run it under nice: it keeps G x 3 game processes and G relays busy.
"""
import argparse
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Group:
    """A host, a relay and two joiners playing rounds rounds."""

    def __init__(self, build, index, rounds, size, faults, seconds, folder, predict=0):
        self.index = index
        port = free_udp_port()
        self.relay = subprocess.Popen(
            [os.path.join(build, "net_relay"), str(port)] + faults.split()
            + [str(1000 + index), str(seconds)], stdout=subprocess.PIPE, text=True)
        join_port = int(self.relay.stdout.readline().split()[1].split(":")[1])
        machine = os.path.join(build, "net_machine")
        common = ["--rounds", str(rounds), "--size", size, "--speed", "1", "--pause", "10",
                  "--seconds", str(seconds)]
        self.outs = [open(os.path.join(folder, "g%d-m%d.txt" % (index, m)), "w+")
                     for m in range(3)]
        self.procs = [subprocess.Popen(
            [machine, "--host", str(port), "--machines", "3", "--players", "Ann=normal,Bo=easy",
             "--seed", str(3 * index + 1), "--predict", str(predict)] + common, stdout=self.outs[0],
            stderr=subprocess.STDOUT)]
        time.sleep(0.1)
        for m, players in ((1, "Cy=hard"), (2, "Di=easy,Ed=normal")):
            self.procs.append(subprocess.Popen(
                [machine, "--join", "127.0.0.1:%d" % join_port, "--players", players,
                 "--seed", str(3 * index + 1 + m)] + common, stdout=self.outs[m],
                stderr=subprocess.STDOUT))

    timed_out = False  # the soak's time limit ended the group

    def running(self):
        return any(p.poll() is None for p in self.procs)

    def stop(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
            p.wait()
        self.relay.send_signal(signal.SIGINT)
        self.relay.communicate(timeout=10)

    def tally(self):
        """(rounds agreed, steps of them, disagreements, rollbacks, rounds whose
        screen did not end as the agreed round's picture)."""
        lines = []
        rollbacks = unmended = 0
        for out in self.outs:
            out.seek(0)
            text = out.read().splitlines()
            lines.append([l.split(None, 2)[2] for l in text if l.startswith("round ")])
            for l in text:
                if l.startswith("shown "):
                    rollbacks += int(l.split()[4])
                    unmended += l.split()[17] != "0"
        agreed = steps = disagreed = 0
        rounds = list(zip(*lines))
        for i, ends in enumerate(rounds):
            if len(set(ends)) == 1 and not ends[0].startswith("end disagreed"):
                agreed += 1
                steps += int(ends[0].split()[3])
            elif self.cut_off(i, len(rounds), ends):
                continue
            else:
                disagreed += 1
        # A round some machine ended and another never did is a disagreement
        # too, but for the last round of a group cut off by the time limit.
        longest = max(len(l) for l in lines)
        shortest = min(len(l) for l in lines)
        disagreed += max(0, longest - shortest - (1 if self.timed_out else 0))
        return agreed, steps, disagreed, rollbacks, unmended

    def cut_off(self, index, count, ends):
        """The group's last round, left by a machine whose time ran out."""
        return (self.timed_out and index == count - 1 and
                any(e.startswith("end left") for e in ends))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=10000, help="in all")
    parser.add_argument("--groups", type=int, default=8)
    parser.add_argument("--size", default="160x120")
    parser.add_argument("--faults", default="2 1 0.02 2 0.02 0.02")
    parser.add_argument("--hours", type=float, default=2)
    parser.add_argument("--predict", type=int, default=0)
    args = parser.parse_args()
    per_group = -(-args.rounds // args.groups)
    seconds = int(args.hours * 3600)
    started = time.time()
    with tempfile.TemporaryDirectory() as folder:
        groups = [Group(args.build, g, per_group, args.size, args.faults, seconds, folder,
                        args.predict)
                  for g in range(args.groups)]
        try:
            while any(g.running() for g in groups) and time.time() - started < seconds + 60:
                time.sleep(1)
            for g in groups:
                g.timed_out = time.time() - started >= seconds
        finally:
            for g in groups:
                g.stop()
        agreed = steps = disagreed = rollbacks = unmended = 0
        for g in groups:
            a, s, d, r, u = g.tally()
            agreed, steps, disagreed = agreed + a, steps + s, disagreed + d
            rollbacks, unmended = rollbacks + r, unmended + u
    print("command: %s" % " ".join(sys.argv))
    print("faults (relay: delay jitter loss burst duplicate reorder): %s" % args.faults)
    print("%d groups of 3 machines, %s, 1 ms a step, prediction %s" %
          (args.groups, args.size, "on" if args.predict else "off"))
    print("rounds agreed %d (%d steps), disagreements %d, %.0f s" %
          (agreed, steps, disagreed, time.time() - started))
    if args.predict:
        print("rollbacks %d, rounds whose screen ended unlike the agreed picture %d" %
              (rollbacks, unmended))
    return 0 if disagreed == 0 and unmended == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
