#!/usr/bin/env python3
"""Compares two builds of Coilrunner on the rounds they play: the same
scenarios, with the same seeds, run with the programs of each build, and
their outputs compared byte for byte.

    tools/compare_builds.sh OLD_BUILD_DIR NEW_BUILD_DIR [--seeds 1,2,3]
                            [--jobs J] [--only NAME,...] [--keep DIR]
    tools/compare_builds.sh OLD_BUILD_DIR NEW_BUILD_DIR --bench [--alternations N]

A build folder is one cmake made (net_machine, net_relay and record_rounds
at its top, the benchmarks under bench/) or a flat folder of those programs
(the benchmarks beside them).

The scenarios, one line each (same / DIFFERENT, with the first file that
differs):
  pair, pair_joiner_plays, trio
                 net_machine on 127.0.0.1: a host and one joiner (the host's
                 computer players, then the joiner's), a host and two
                 joiners (the first joiner's computer players); the others
                 watch, and the input delay is held above what loopback
                 would choose. Played in lockstep, these rounds depend on
                 the seeds alone: every machine's replay files and round
                 lines are compared.
  loss_40ms, burst_80ms, watcher, joiner_killed, drop_replayed
                 the relay cases as tests/net/test_net_rounds.py and
                 test_net_flow.py run them (people on keys the tool presses
                 now and then, faults through net_relay, a watcher, a joiner
                 killed mid-round). These depend on timing by design: the
                 keys are pressed by passes, not steps; the input delay comes
                 from the measured round trips; a drop comes at whichever
                 step the silence reaches three seconds. Compared is what is
                 determined: in each build every machine plays the same
                 rounds to the same replay bytes; both builds play the same
                 number of rounds to the same ends; and every replay file of
                 either build, played alone by both builds, gives the same
                 line (steps, arena hash, winner).
  record_rounds  the local rounds of the fixture table (their own seeds),
                 recorded by each build: the replay files and the table.
  tournament     local rounds of computer players from the seed (each
                 pairing, and eight worms of each level): the table.

--bench times the step of a round with eight worms, old and new in turns
(N times, 5 unless told): bench_round's BM_Step/8 (eight worms through the
session's step: sources, rules, drawing, 800 x 600) and computer_step's
mean step of rounds of eight hard computer worms (800 x 600 and 1920 x
1080). Prints each side's median and new / old.
"""
import hashlib
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

GAME_PORT = 7310
MACHINE_SECONDS = 60  # the time limit each net_machine is given
PROCESS_LIMIT_S = 90  # and it is killed after this
REPLAY_LIMIT_S = 120


def program(build, name):
    """The path of a program of build: at its top, under bench/, or absent."""
    for path in (os.path.join(build, name), os.path.join(build, "bench", name)):
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    return None


def free_udp_port():
    for _ in range(20):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        if port != GAME_PORT:
            return port
    raise RuntimeError("no free UDP port on 127.0.0.1")


def finish(proc, limit=PROCESS_LIMIT_S):
    """proc's output once it ended; killed (and noted) after limit seconds."""
    try:
        out, _ = proc.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        out += "\n(killed after %d s)\n" % limit
    return out


# ---------------------------------------------------------------- machines


class Machines:
    """The net_machine processes of one scenario run with one build."""

    def __init__(self, build, folder):
        self.machine = program(build, "net_machine")
        self.relay_program = program(build, "net_relay")
        self.folder = folder
        self.procs = []
        self.relay = None

    def start(self, args, name):
        folder = os.path.join(self.folder, name)
        os.makedirs(folder, exist_ok=True)
        proc = subprocess.Popen([self.machine, "--replays", folder, "--seconds", str(MACHINE_SECONDS)] + args,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.procs.append(proc)
        return proc

    def start_relay(self, target, faults, seed):
        self.relay = subprocess.Popen([self.relay_program, str(target)] +
                                      [str(f) for f in faults] + [str(seed), "40"],
                                      stdout=subprocess.PIPE, text=True)
        line = self.relay.stdout.readline()  # "relay 127.0.0.1:PORT -> ..."
        return int(line.split()[1].split(":")[1])

    def finish(self):
        outs = [finish(p) for p in self.procs]
        if self.relay:
            self.relay.send_signal(signal.SIGINT)
            finish(self.relay, 10)
        return outs


def play(build, folder, host_players, joiners, seed, rounds, size="320x240", extra=(),
         faults=None, relay_seed=None, kill=None):
    """A host with host_players and one joiner per entry of joiners (its
    players), as tests/net/test_net_rounds.py plays them: the joiners through
    the relay when faults are given, joiner i with seed + i + 1; kill =
    (joiner index, seconds after the start) kills that joiner. Returns each
    machine's output, the host's first."""
    m = Machines(build, folder)
    port = free_udp_port()
    join_port = port
    if faults:
        join_port = m.start_relay(port, faults, relay_seed if relay_seed is not None else seed)
    common = ["--rounds", str(rounds), "--size", size] + list(extra)
    m.start(["--host", str(port), "--machines", str(len(joiners) + 1), "--players",
             host_players, "--seed", str(seed)] + common, "m0")
    time.sleep(0.2)
    for i, players in enumerate(joiners):
        m.start(["--join", "127.0.0.1:%d" % join_port, "--players", players, "--seed",
                 str(seed + i + 1)] + common, "m%d" % (i + 1))
    if kill:
        who, after = kill
        time.sleep(after)
        m.procs[1 + who].send_signal(signal.SIGKILL)
    with open(os.path.join(folder, "rounds"), "w") as f:
        f.write("%d\n" % rounds)
    return m.finish()


def determined_lines(out):
    """The lines of a machine's output that do not tell the time."""
    keep = ("round ", "match", "note ", "delay ", "refused ")
    return [l for l in out.splitlines() if l.startswith(keep)]


def write_outputs(folder, outs, killed=()):
    """Each machine's determined lines beside its replays, as a file the
    comparison reads like any other (a killed machine's are left out)."""
    for i, out in enumerate(outs):
        with open(os.path.join(folder, "m%d.log" % i), "w") as f:
            f.write(out)
        if i in killed:
            continue
        with open(os.path.join(folder, "m%d.lines" % i), "w") as f:
            f.write("\n".join(determined_lines(out)) + "\n")


# ---------------------------------------------------------------- scenarios
# Each runs with one build into an empty folder and leaves there the files
# to compare (*.replay and *.lines, any depth; *.log is kept for reading).

# The computer players' scenarios: every worm on one machine, the others
# watching. A computer decides on the round as it will stand at the step
# its command is for, as far as the commands held tell: with every worm's
# commands its own, that is the round itself, whatever the network does.
# (Computers on two machines decide on what has arrived by then, which the
# moment decides.) 1 ms a step on a small field, so that every round ends
# well within the time limit; the least input delay 32 steps, well above
# what loopback's round trips choose, so that the delay (the steps before
# the first command) is the floor's and not the moment's.
COMPUTERS = ["--speed", "1", "--delay", "32", "--size", "160x120"]


def scenario_pair(build, folder, seed):
    outs = play(build, folder, "Ann=hard,Ben=easy,Cy=normal", ["none"], seed, 2,
                extra=COMPUTERS)
    write_outputs(folder, outs)


def scenario_pair_joiner_plays(build, folder, seed):
    outs = play(build, folder, "none", ["Ann=normal,Ben=hard"], seed, 2, extra=COMPUTERS)
    write_outputs(folder, outs)


def scenario_trio(build, folder, seed):
    outs = play(build, folder, "none", ["Ann=normal,Ben=easy,Cy=hard", "none"], seed, 2,
                extra=COMPUTERS + ["--size", "200x150"])
    write_outputs(folder, outs)


def scenario_loss_40ms(build, folder, seed):
    outs = play(build, folder, "Ann=keys,Ben=easy", ["Cy=keys", "Di=keys,Eve=keys"], seed, 3,
                faults=[20, 5, 0.01, 1, 0.01, 0.01])
    write_outputs(folder, outs)


def scenario_burst_80ms(build, folder, seed):
    outs = play(build, folder, "Ann=keys,Ben=easy", ["Cy=keys", "Di=keys", "Eve=keys"], seed, 2,
                faults=[40, 15, 0.05, 4, 0, 0.02])
    write_outputs(folder, outs)


def scenario_watcher(build, folder, seed):
    outs = play(build, folder, "Ann=keys,Ben=easy", ["Cy=keys", "none"], seed, 2)
    write_outputs(folder, outs)


def scenario_joiner_killed(build, folder, seed):
    outs = play(build, folder, "Ann=keys,Ben=keys", ["Cy=keys", "Di=easy"], seed, 2,
                size="640x480", kill=(1, 0.9))
    write_outputs(folder, outs, killed=(2,))
    shutil.rmtree(os.path.join(folder, "m2"), ignore_errors=True)


def scenario_drop_replayed(build, folder, seed):
    outs = play(build, folder, "Ann=keys,Ben=keys", ["Cy=keys", "Di=easy"], seed, 1,
                kill=(1, 0.4))
    write_outputs(folder, outs, killed=(2,))
    shutil.rmtree(os.path.join(folder, "m2"), ignore_errors=True)


def scenario_record_rounds(build, folder, seed):
    replays = os.path.join(folder, "replays")
    os.makedirs(replays)
    done = subprocess.run([program(build, "record_rounds"), replays], capture_output=True,
                          text=True, timeout=REPLAY_LIMIT_S)
    with open(os.path.join(folder, "table.lines"), "w") as f:
        f.write(done.stdout + done.stderr + "exit %d\n" % done.returncode)


def scenario_tournament(build, folder, seed):
    # A few rounds of every pairing and of the eight-worm free-for-all of
    # each level, from the seed: the counts of wins and the mean steps.
    done = subprocess.run([program(build, "tournament"), "--rounds", "8", "--group-rounds", "2",
                           "--chunk", "4", "--jobs", "2", "--seed", str(seed)],
                          capture_output=True, text=True, timeout=REPLAY_LIMIT_S)
    with open(os.path.join(folder, "table.lines"), "w") as f:
        f.write(done.stdout + done.stderr + "exit %d\n" % done.returncode)


# name, function, needed programs, timing-dependent, seeded
SCENARIOS = [
    ("pair", scenario_pair, ("net_machine",), False, True),
    ("pair_joiner_plays", scenario_pair_joiner_plays, ("net_machine",), False, True),
    ("trio", scenario_trio, ("net_machine",), False, True),
    ("loss_40ms", scenario_loss_40ms, ("net_machine", "net_relay"), True, True),
    ("burst_80ms", scenario_burst_80ms, ("net_machine", "net_relay"), True, True),
    ("watcher", scenario_watcher, ("net_machine",), True, True),
    ("joiner_killed", scenario_joiner_killed, ("net_machine",), True, True),
    ("drop_replayed", scenario_drop_replayed, ("net_machine",), True, True),
    ("record_rounds", scenario_record_rounds, ("record_rounds",), False, False),
    ("tournament", scenario_tournament, ("tournament",), False, True),
]


# ---------------------------------------------------------------- comparing


def files_of(folder):
    """The compared files under folder, by path relative to it, sorted."""
    found = []
    for root, _, names in os.walk(folder):
        for n in names:
            if n.endswith((".replay", ".lines")):
                found.append(os.path.relpath(os.path.join(root, n), folder))
    return sorted(found)


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def first_line_apart(old, new):
    """For a file of lines, where the two first part: ", old: LINE, new: LINE"."""
    if not old.endswith(".lines"):
        return ""
    a, b = open(old).read().splitlines(), open(new).read().splitlines()
    for x, y in zip(a + ["(end)"] * len(b), b + ["(end)"] * len(a)):
        if x != y:
            return " (old: %s | new: %s)" % (x[:100], y[:100])
    return ""


def first_difference(old, new):
    """The first compared file that is not the same bytes on both sides (or
    is on one side only), or None."""
    a, b = files_of(old), files_of(new)
    for name in sorted(set(a) | set(b)):
        if name not in a or name not in b:
            return "%s (only in %s)" % (name, "new" if name not in a else "old")
        if digest(os.path.join(old, name)) != digest(os.path.join(new, name)):
            return name + first_line_apart(os.path.join(old, name), os.path.join(new, name))
    if not a:
        return "(no files on either side)"
    return None


def unsettled(folder):
    """None when the run played out what it was asked (every round to its
    end, within the time limits), else what it did not: a round cut short
    by a time limit ends at a step the moment chose."""
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.endswith(".log") and "(killed after" in open(path).read():
            return "%s did not end in time" % name[:-4]
        if name.endswith(".lines"):
            ends = [l.split()[3] for l in open(path).read().splitlines()
                    if l.startswith("round ")]
            if any(e in ("left", "host-left") for e in ends):
                return "a round of %s ended %s" % (name[:-6], "/".join(ends))
    expected = os.path.join(folder, "rounds")
    if os.path.exists(expected):
        wanted = int(open(expected).read())
        played = len(shape(folder))
        if played != wanted:
            return "the host played %d rounds of %d" % (played, wanted)
    return None


def machines_of(folder):
    return sorted(n for n in os.listdir(folder)
                  if n.startswith("m") and os.path.isdir(os.path.join(folder, n)))


def agreement(folder):
    """None when every machine of one run kept the same replay bytes and
    printed the same round lines, else what differs."""
    machines = machines_of(folder)
    if not machines:
        return "no machine kept a replay"
    def kept(m):
        d = os.path.join(folder, m)
        return [digest(os.path.join(d, n)) for n in sorted(os.listdir(d))]
    def rounds(m):
        with open(os.path.join(folder, m + ".lines")) as f:
            return [l for l in f.read().splitlines() if l.startswith("round ")]
    first = machines[0]
    if not kept(first):
        return "%s kept no replay" % first
    for m in machines[1:]:
        if kept(m) != kept(first):
            return "replays of %s and %s differ" % (first, m)
        if rounds(m) != rounds(first):
            return "round lines of %s and %s differ" % (first, m)
    return None


def shape(folder):
    """What a timing-dependent run determines of the host's rounds: how
    many, and how each ended."""
    with open(os.path.join(folder, "m0.lines")) as f:
        return [l.split()[3] for l in f.read().splitlines() if l.startswith("round ")]


def replay_line(build, path):
    done = subprocess.run([program(build, "net_machine"), "--replay", path],
                          capture_output=True, text=True, timeout=REPLAY_LIMIT_S)
    lines = [l for l in done.stdout.splitlines() if l.startswith("round ")]
    # "round 1 end played steps S arena HASH winner NAME": from "end" on.
    return " ".join(lines[0].split()[2:]) if lines else "(no line: %s)" % done.stderr.strip()


def recorded_line(folder, index):
    with open(os.path.join(folder, "m0.lines")) as f:
        lines = [l for l in f.read().splitlines() if l.startswith("round ")]
    return " ".join(lines[index].split()[2:]) if index < len(lines) else None


def cross_replays(old_build, new_build, old, new, pool):
    """None when each build's replays (the host's), played alone by both
    builds, end as the round did; else the first that does not."""
    jobs = []
    for side, folder in (("old", old), ("new", new)):
        d = os.path.join(folder, "m0")
        for i, name in enumerate(sorted(os.listdir(d))):
            path = os.path.join(d, name)
            want = recorded_line(folder, i)
            for build, by in ((old_build, "old"), (new_build, "new")):
                jobs.append((side, name, by, want, pool.submit(replay_line, build, path)))
    for side, name, by, want, job in jobs:
        got = job.result()
        # A dropped worm's round ends as it did for the machines that played on.
        if got != want:
            return "%s's %s played by %s: %s, the round: %s" % (side, name, by, got, want)
    return None


def compare(old_build, new_build, seeds, jobs, only, keep):
    work = keep or tempfile.mkdtemp(prefix="compare-builds-")
    os.makedirs(work, exist_ok=True)
    chosen = [s for s in SCENARIOS if not only or s[0] in only]
    runs = []
    for name, function, needs, timing, seeded in chosen:
        for seed in (seeds if seeded else [0]):
            runs.append((name, function, needs, timing, seed))
    lock = threading.Lock()
    results = {}

    def run_one(entry):
        name, function, needs, timing, seed = entry
        label = name if not seed else "%s seed %d" % (name, seed)
        missing = [(b, n) for b in (old_build, new_build) for n in needs if not program(b, n)]
        if missing:
            return label, "MISSING %s in %s" % (missing[0][1], missing[0][0])
        folders = {}
        # Old and new one after the other, so that both see the same load.
        for side, build in (("old", old_build), ("new", new_build)):
            folder = os.path.join(work, "%s-%d" % (name, seed), side)
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            function(build, folder, seed)
            folders[side] = folder
        old, new = folders["old"], folders["new"]
        for side in ("old", "new"):
            bad = unsettled(folders[side])
            if bad:
                return label, "NOT COMPARED: the %s build's run: %s" % (side, bad)
        if not timing:
            diff = first_difference(old, new)
            return label, "same" if diff is None else "DIFFERENT: %s" % diff
        for side in ("old", "new"):
            bad = agreement(folders[side])
            if bad:
                return label, "DIFFERENT: the %s build's machines disagree: %s" % (side, bad)
        if shape(old) != shape(new):
            return label, "DIFFERENT: rounds ended %s (old) and %s (new)" % (shape(old),
                                                                           shape(new))
        with ThreadPoolExecutor(max_workers=4) as replays:
            bad = cross_replays(old_build, new_build, old, new, replays)
        if bad:
            return label, "DIFFERENT: %s" % bad
        exact = first_difference(old, new) is None
        return label, ("same (timing-dependent; even the bytes)" if exact else
                       "same (timing-dependent: machines agree, %d rounds %s, replays played "
                       "alone by both builds end alike)" % (len(shape(old)), "/".join(shape(old))))

    different = 0
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for label, verdict in pool.map(run_one, runs):
            with lock:
                print("%-22s %s" % (label + ":", verdict), flush=True)
                different += not verdict.startswith("same")
    if keep:
        print("outputs kept in %s" % work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if different else 0


# ---------------------------------------------------------------- bench


def bench_step8(build):
    """bench_round's BM_Step/8 in ns of real time."""
    done = subprocess.run([program(build, "bench_round"), "--benchmark_filter=BM_Step/8$",
                           "--benchmark_format=json", "--benchmark_min_time=0.5"],
                          capture_output=True, text=True, timeout=120)
    return json.loads(done.stdout)["benchmarks"][0]["real_time"]


def bench_computers(build):
    """computer_step's mean step (us) over every step of rounds of eight hard
    computer worms, at 800 x 600 and at 1920 x 1080."""
    done = subprocess.run([program(build, "computer_step"), "3"], capture_output=True,
                          text=True, timeout=300)
    means = {}
    for line in done.stdout.splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) > 4 and cells[1] == "every step":
            means[cells[0]] = float(cells[3].split()[0])
    return means["800 x 600"], means["1920 x 1080"]


def bench(old_build, new_build, alternations):
    for build in (old_build, new_build):
        for name in ("bench_round", "computer_step"):
            if not program(build, name):
                print("MISSING %s in %s" % (name, build))
                return 1
    figures = {"old": [], "new": []}
    for n in range(alternations):
        for side, build in (("old", old_build), ("new", new_build)):
            step8 = bench_step8(build)
            small, large = bench_computers(build)
            figures[side].append((step8, small, large))
            print("  %d %s: BM_Step/8 %.0f ns, eight hard worms %.2f us (800 x 600) "
                  "%.2f us (1920 x 1080)" % (n + 1, side, step8, small, large), flush=True)
    names = ["BM_Step/8 (ns)", "8 hard, 800 x 600 (us)", "8 hard, 1920 x 1080 (us)"]
    print("%-26s %10s %10s %9s   %s" % ("median of %d" % alternations, "old", "new", "new/old",
                                       "range old | new"))
    for i, name in enumerate(names):
        old = [f[i] for f in figures["old"]]
        new = [f[i] for f in figures["new"]]
        print("%-26s %10.2f %10.2f %9.3f   %.2f-%.2f | %.2f-%.2f" %
              (name, statistics.median(old), statistics.median(new),
               statistics.median(new) / statistics.median(old), min(old), max(old), min(new),
               max(new)))
    load = os.getloadavg()
    print("load average %.2f, %.2f, %.2f" % load)
    return 0


def main(argv):
    args = argv[1:]
    if len(args) < 2 or args[0].startswith("-") or args[1].startswith("-"):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    old_build, new_build = os.path.abspath(args[0]), os.path.abspath(args[1])
    seeds, jobs, only, keep, do_bench, alternations = [1, 2, 3], 3, None, None, False, 5
    rest = args[2:]
    while rest:
        flag = rest.pop(0)
        if flag == "--bench":
            do_bench = True
        elif flag in ("--seeds", "--jobs", "--only", "--keep", "--alternations") and rest:
            value = rest.pop(0)
            if flag == "--seeds":
                seeds = [int(s) for s in value.split(",")]
            elif flag == "--jobs":
                jobs = max(1, int(value))
            elif flag == "--only":
                only = value.split(",")
            elif flag == "--keep":
                keep = os.path.abspath(value)
            else:
                alternations = max(1, int(value))
        else:
            print("compare_builds: unknown option %s" % flag, file=sys.stderr)
            return 2
    print("old %s\nnew %s" % (old_build, new_build))
    if do_bench:
        return bench(old_build, new_build, alternations)
    return compare(old_build, new_build, seeds, jobs, only, keep)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
