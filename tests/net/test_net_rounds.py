#!/usr/bin/env python3
"""Rounds across machines: headless game processes (build/net_machine, the
real lockstep pass on the session's rounds) on 127.0.0.1, the joiners
through build/net_relay with faults. Passing: every machine prints the same
rounds (steps, arena hash, winner), its replay files are the same bytes as
every other machine's, and each file played alone gives the same line.

    test_net_rounds.py BUILD_DIR [CASE ...]
"""
import hashlib
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
from free_port import free_udp_port  # noqa: E402,F401

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build"
MACHINE = os.path.join(BUILD, "net_machine")
RELAY = os.path.join(BUILD, "net_relay")


def start_relay(target, faults, seed):
    relay = subprocess.Popen([RELAY, str(target)] + [str(f) for f in faults] + [str(seed), "40"],
                             stdout=subprocess.PIPE, text=True)
    line = relay.stdout.readline()  # "relay 127.0.0.1:PORT -> ..."
    return relay, int(line.split()[1].split(":")[1])


def machine(args, folder):
    os.makedirs(folder, exist_ok=True)
    return subprocess.Popen([MACHINE, "--replays", folder, "--seconds", "30"] + args,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def rounds_of(output):
    return [l for l in output.splitlines() if l.startswith("round ")]


def replays_of(folder):
    names = sorted(os.listdir(folder))
    return names, [hashlib.sha256(open(os.path.join(folder, n), "rb").read()).hexdigest()
                   for n in names]


def finish(proc):
    try:
        out, _ = proc.communicate(timeout=40)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        raise AssertionError("a machine did not end in time:\n" + out)
    # A machine that died of a signal says so, so that a missing line is
    # told from a crash.
    if proc.returncode < 0:
        out += "\nkilled by signal %d\n" % -proc.returncode
    return out


def play(tmp, joiners, faults=None, rounds=3, seed=1, kill=None, size="320x240",
         joiner_args=(), host_players="Ann=keys,Ben=easy", stop=None, late=None, host_args=()):
    """Hosts with host_players and joins len(joiners) machines with the
    players given (a name=keys is a person whose keys the tool presses now
    and then, others computer players); kill = (joiner index | "host",
    seconds after the start); stop = (joiner index, seconds after the
    start, seconds stopped): the process is stopped with SIGSTOP and goes
    on with SIGCONT, and its stop's time (CLOCK_MONOTONIC, ms) is kept in
    stop_ms; late = (players, seconds after the start): one more machine
    joins then, its output last; host_args: the host's further options."""
    port = free_udp_port()
    relay, join_port = (None, port)
    if faults:
        relay, join_port = start_relay(port, faults, seed)
    common = ["--rounds", str(rounds), "--size", size, "--seed", str(seed)]
    host = machine(["--host", str(port), "--machines", str(len(joiners) + 1),
                    "--players", host_players] + common + list(host_args),
                   os.path.join(tmp, "m0"))
    time.sleep(0.2)
    procs = [host]
    for i, players in enumerate(joiners):
        procs.append(machine(["--join", "127.0.0.1:%d" % join_port, "--players", players]
                             + common + ["--seed", str(seed + i + 1)] + list(joiner_args),
                             os.path.join(tmp, "m%d" % (i + 1))))
    if kill:
        who, after = kill
        time.sleep(after)
        victim = procs[0] if who == "host" else procs[1 + who]
        victim.send_signal(signal.SIGKILL)
    if stop:
        who, after, stopped = stop
        time.sleep(after)
        procs[1 + who].send_signal(signal.SIGSTOP)
        stop_ms.append(time.monotonic() * 1000)
        time.sleep(stopped)
        procs[1 + who].send_signal(signal.SIGCONT)
        cont_ms.append(time.monotonic() * 1000)
    if late:
        players, after = late
        time.sleep(after)
        procs.append(machine(["--join", "127.0.0.1:%d" % join_port, "--players", players]
                             + common, os.path.join(tmp, "late")))
    outs = [finish(p) for p in procs]
    if relay:
        relay.send_signal(signal.SIGINT)
        relay.communicate(timeout=10)
    return outs


stop_ms = []
cont_ms = []


def first_at(out, prefix):
    """The time (ms) at the end of out's first line starting with prefix."""
    for line in out.splitlines():
        if line.startswith(prefix):
            return float(line.split(" at ")[-1])
    raise AssertionError("no line %r in:\n%s" % (prefix, out))


def check_same(tmp, outs, machines, replay_alone=True):
    first = rounds_of(outs[machines[0]])
    assert first, "no round played:\n" + outs[machines[0]]
    names0, hashes0 = replays_of(os.path.join(tmp, "m%d" % machines[0]))
    assert len(names0) == len(first), (names0, first)
    for m in machines[1:]:
        assert rounds_of(outs[m]) == first, (outs[machines[0]], outs[m])
        names, hashes = replays_of(os.path.join(tmp, "m%d" % m))
        assert hashes == hashes0, "replay files differ between machine %d and %d" % (
            machines[0], m)
    if replay_alone:
        for name, line in zip(names0, first):
            alone = subprocess.run([MACHINE, "--replay", os.path.join(tmp, "m%d" % machines[0],
                                                                       name)],
                                   capture_output=True, text=True, timeout=30).stdout
            # The replay's own line counts its one round as round 1.
            assert alone.split()[2:] == line.split()[2:], (alone, line)
    return first


def case_no_faults(tmp):
    outs = play(tmp, ["Cy=keys,Di=keys"], rounds=3)
    check_same(tmp, outs, [0, 1])


def print_waits(outs):
    """Each machine's passes that waited, of the steps it played."""
    for i, out in enumerate(outs):
        steps = sum(int(l.split()[5]) for l in rounds_of(out))
        waited = int(out.split("waited ")[1].split()[0])
        print("  machine %d: %d of %d steps waited" % (i, waited, steps))


def case_loss_40ms(tmp):
    # A round trip of 40 +- 10 ms (20 +- 5 each way) with 1 % loss, 1 %
    # duplicates and 1 % held back.
    outs = play(tmp, ["Cy=keys", "Di=keys,Eve=keys"], faults=[20, 5, 0.01, 1, 0.01, 0.01],
                seed=3)
    check_same(tmp, outs, [0, 1, 2])
    print_waits(outs)


def shown_lines(out):
    return [l.split() for l in out.splitlines() if l.startswith("shown ")]


def case_predicted_loss_40ms(tmp):
    # The host's option on: every screen runs ahead of the round agreed and
    # goes back where a guess was wrong. The rounds and their replays are
    # the same on every machine and played alone; each screen ends each
    # round as the agreed round's picture.
    outs = play(tmp, ["Cy=keys", "Di=hard"], faults=[20, 5, 0.01, 1, 0.01, 0.01], seed=7,
                rounds=2, host_players="Ann=keys,Ben=hard", host_args=["--predict", "1"])
    check_same(tmp, outs, [0, 1, 2])
    for i, out in enumerate(outs):
        shown = shown_lines(out)
        assert len(shown) == len(rounds_of(out)), "machine %d: %s" % (i, out)
        for line in shown:
            assert line[line.index("unmended") + 1] == "0", (i, line)
        assert sum(int(line[4]) for line in shown) > 0, "machine %d went back never" % i


def case_burst_80ms(tmp):
    # A round trip of 80 +- 30 ms (40 +- 15 each way) with 5 % loss in
    # bursts of 4 on average, and 2 % held back.
    outs = play(tmp, ["Cy=keys", "Di=keys", "Eve=keys"], faults=[40, 15, 0.05, 4, 0, 0.02],
                seed=5, rounds=2)
    check_same(tmp, outs, [0, 1, 2, 3])
    print_waits(outs)


def case_watcher(tmp):
    outs = play(tmp, ["Cy=keys", "none"], rounds=2)
    check_same(tmp, outs, [0, 1, 2])


def case_joiner_killed(tmp):
    # Killed in its first round: the others wait, the host drops it, and
    # both play every round to the same end.
    outs = play(tmp, ["Cy=keys", "Di=easy"], rounds=2, size="640x480", kill=(1, 0.9),
                host_players="Ann=keys,Ben=keys")
    check_same(tmp, outs, [0, 1], replay_alone=False)
    assert "over" not in outs[0], outs[0]
    # The round waited for the silent machine until its drop (3 s at 5 ms
    # a pass is 600 passes).
    waited = int(outs[0].split("waited ")[1].split()[0])
    assert waited >= 500, outs[0]
    for out in outs[:2]:
        assert "title Coilrunner - Waiting for Di" in out, out


def assert_told_dropped(out, within_ms):
    """The stopped machine's game ended within within_ms of going on, as
    the host dropped it."""
    told = first_at(out, "over The host dropped this machine") - cont_ms[0]
    print("  told it was dropped %.0f ms after it went on" % told)
    assert 0 <= told < within_ms, out
    assert "The host left" not in out, out


def case_joiner_stopped(tmp, stopped=4.5):
    # Stopped (SIGSTOP) in its first round for 4.5 s: the others show
    # "Waiting for Di" after half a second (and the D steps its commands
    # covered), the host drops it after 3 s at one step both are told, and
    # both play every round to the same end. Going on (SIGCONT), it learns
    # at once that it was dropped and its game ends; the others are not
    # disturbed.
    del stop_ms[:], cont_ms[:]
    outs = play(tmp, ["Cy=keys", "Di=easy"], rounds=2, size="640x480",
                stop=(1, 1.1, stopped), host_players="Ann=keys,Ben=keys")
    check_same(tmp, outs, [0, 1], replay_alone=False)
    assert "over" not in outs[0], outs[0]
    # The first drop each tells of (Cy and Di join at once: either may be
    # machine 2; a machine that leaves at the end is dropped too).
    drops = [[l.split()[1:4] for l in out.splitlines() if l.startswith("dropped ")][:1]
             for out in outs[:2]]
    # (A round that ended before the drop may have its next round begin
    # on Cy in the tick that brings the drop: the tool does not see it.)
    assert len(drops[0]) == 1 and drops[1] in ([], drops[0]), (drops, outs[1])
    for out in outs[:1 + len(drops[1])]:
        shown = first_at(out, "title Coilrunner - Waiting for Di") - stop_ms[0]
        dropped = first_at(out, "dropped ") - stop_ms[0]
        print("  Waiting for Di shown %.0f ms, dropped %.0f ms after the stop" % (shown, dropped))
        # (The silence began with the last packet before the stop.)
        assert 400 <= shown < 2000, out
        assert 2900 <= dropped < 6000, out
    # ENet's next resend of the drop brings it (or, stood still past the
    # drop, the host's silence for 3 s tells it).
    assert_told_dropped(outs[2], 4500)


def case_joiner_stopped_past_timeout(tmp):
    # Stopped for 7 s, longer than ENet's own timeout (5 s at least): the
    # host's link to it is gone and its drop cannot reach it. Going on, it
    # hears nothing from its host; having stood still past the drop, it
    # says the host dropped it, not that the host left, once its link
    # closes or the host is silent for 3 s.
    case_joiner_stopped(tmp, stopped=7)


def case_ninth_machine(tmp):
    # Eight machines play; a ninth that comes while they play is refused
    # with the reason, and the eight are not disturbed.
    joiners = ["P%d=keys" % i for i in range(1, 8)]
    outs = play(tmp, joiners, rounds=1, size="640x480", late=("Zed=keys", 1.5))
    assert "over The game is full (8 machines)" in outs[-1], outs[-1]
    check_same(tmp, outs, list(range(8)), replay_alone=False)


def case_disagreement(tmp):
    # One machine's arena cell lit, or its random state bumped, after step
    # 40: the check of step 64 catches it at the host. That machine is told
    # it disagreed and leaves the game; the host drops its worms and plays
    # the round out, scored, and each machine keeps its replay.
    for fault in ("arena", "random"):
        folder = os.path.join(tmp, fault)
        outs = play(folder, ["Cy=keys,Di=easy"], rounds=1, joiner_args=["--fault", fault, "40"])
        host, joiner = outs
        assert "over This machine disagreed at step 64 at " in joiner, (fault, joiner)
        assert " end played " not in joiner, (fault, joiner)
        assert "dropped 1 step " in host, (fault, host)
        assert " end played " in host, (fault, host)
        assert "disagree" not in host, (fault, host)
        for i in range(2):
            assert len(os.listdir(os.path.join(folder, "m%d" % i))) == 1, (fault, i)


def case_unplayable_host(tmp):
    # A host asked for a round no machine could play refuses at once, with
    # the reason, before it listens: sizes whose pixels overflow a count, a
    # size below the smallest, a speed past the slowest.
    for size, speed, why in (("46341x46341", 5, "beyond the largest, 16384 x 16384"),
                             ("2147483647x2", 5, "below the smallest, 149 x 99"),
                             ("320x240", 2147483647, "the speed 2147483647 ms is outside")):
        proc = machine(["--host", str(free_udp_port()), "--machines", "2", "--size", size,
                        "--speed", str(speed), "--players", "Ann=easy,Ben=easy"], tmp)
        out = finish(proc)
        assert proc.returncode == 2, (size, proc.returncode, out)
        assert "cannot host " in out and why in out, (size, out)


def case_host_killed(tmp):
    outs = play(tmp, ["Cy=easy"], rounds=3, size="640x480", kill=("host", 0.9))
    assert "over The host left" in outs[1], outs[1]


def run_cases(names):
    """Runs the case_ functions of names (a module's globals()) asked for on
    the command line, or all of them, each in a folder of its own."""
    cases = {name[5:]: f for name, f in names.items() if name.startswith("case_")}
    # Every machine a case starts answers the LAN query on a port of the
    # case's own, never the game's shared one.
    os.environ["COILRUNNER_QUERY_PORT"] = str(free_udp_port())
    for name in sys.argv[2:] or list(cases):
        with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as tmp:
            started = time.time()
            cases[name](tmp)
            print("%s: passed in %.1f s" % (name, time.time() - started))


if __name__ == "__main__":
    run_cases(globals())
