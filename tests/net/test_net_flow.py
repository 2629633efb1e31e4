#!/usr/bin/env python3
"""The flow of a game across machines, with headless game processes
(build/net_machine) on 127.0.0.1: the host opens the play mode and every
machine shows the start prompt before the first round; the host's options
of play (a match, fair starts) govern every machine; a machine that
replays a round at its result follows into the next round the host starts;
the replay of a round with a dropped machine ends as the round did.
Passing: the same round lines, match lines and replay files on every
machine.

    test_net_flow.py BUILD_DIR [CASE ...]
"""
import os
import select
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_net_rounds import (check_same, finish, free_udp_port, machine,  # noqa: E402
                             rounds_of, run_cases)
from test_net_rounds import play as play_rounds  # noqa: E402

FAST = ["--size", "160x120", "--speed", "2"]


def read_until(proc, text, limit=20):
    """What proc printed up to and including text, read straight from its
    pipe (so that communicate() later gives the rest); fails after limit
    seconds."""
    got, until = b"", time.time() + limit
    while text.encode() not in got:
        left = until - time.time()
        if left <= 0 or not select.select([proc.stdout], [], [], left)[0]:
            raise AssertionError("no %r within %d s:\n%s" % (text, limit, got.decode()))
        chunk = os.read(proc.stdout.fileno(), 4096)
        if not chunk:
            raise AssertionError("ended before %r:\n%s" % (text, got.decode()))
        got += chunk
    return got.decode()


def play(tmp, host_args, joiners, rounds=2, late=None, late_after=0):
    """The host with host_args and one machine per entry of joiners (each
    its own arguments), and, late_after seconds after the host's first
    round began, one more machine with the arguments late; returns every
    machine's output."""
    port = free_udp_port()
    common = ["--rounds", str(rounds)] + FAST
    procs = [machine(["--host", str(port), "--machines", str(len(joiners) + 1)] + common
                     + host_args, os.path.join(tmp, "m0"))]
    time.sleep(0.2)
    for i, args in enumerate(joiners):
        procs.append(machine(["--join", "127.0.0.1:%d" % port, "--seed", str(i + 2)] + common
                             + args, os.path.join(tmp, "m%d" % (i + 1))))
    begun = ""
    if late is not None:
        # (The round begins once every machine is in and the lobby's round
        # trips have settled: on a busy machine, a process may take a while
        # to start.)
        begun = read_until(procs[0], "delay ")
        time.sleep(late_after)
        procs.append(machine(["--join", "127.0.0.1:%d" % port] + common + late,
                             os.path.join(tmp, "m%d" % len(procs))))
    outs = [finish(p) for p in procs]
    return [begun + outs[0]] + outs[1:]


def lines(out, start):
    return [l for l in out.splitlines() if l.startswith(start)]


def case_prompt(tmp):
    # Every machine shows the start prompt once the host opens the play
    # mode, and only then plays its first round.
    outs = play(tmp, ["--open", "1", "--players", "Ann=easy,Ben=easy"],
                [["--players", "Cy=easy"], ["--players", "none"]])
    check_same(tmp, outs, [0, 1, 2])
    for out in outs:
        got = out.splitlines()
        assert "prompt" in got, out
        assert got.index("prompt") < [i for i, l in enumerate(got) if l.startswith("delay")][0], out


def case_options(tmp):
    # The host's match to 2 points and fair starts; the joiner's own options
    # say no match. Both count the same match, won at the same round (the
    # winner of the first round has 2 points), begun anew after it, and the
    # replays are of rounds placed by fair starts (format version 2).
    outs = play(tmp, ["--players", "Ann=easy,Ben=easy", "--match", "2", "--fair-starts", "1",
                      "--speed", "1", "--size", "150x100"],
                [["--players", "Cy=easy", "--match", "0", "--speed", "1", "--size", "150x100"]])
    check_same(tmp, outs, [0, 1])
    host_match = lines(outs[0], "match")
    assert len(host_match) == 2, outs[0]
    assert host_match == lines(outs[1], "match"), (outs[0], outs[1])
    assert " won " in host_match[0], outs[0]
    # A new match: one round of three worms gives 3 points at most.
    assert sum(int(n) for n in host_match[1].split()[1:4]) <= 3, outs[0]
    for name in os.listdir(os.path.join(tmp, "m1")):
        with open(os.path.join(tmp, "m1", name), "rb") as f:
            assert f.read(8)[4] == 2, name


def case_replay_followed(tmp):
    # The joiner replays round 1 at its result; the host starts round 2 a
    # moment later, and the joiner leaves its replay and plays it too. (The
    # host's pause is short, 30 ms, for a replay of 2 ms a step outlasts it
    # and the round start's way from 30 steps on: the rounds' lengths vary,
    # as the machines' computers decide on the commands arrived so far.)
    outs = play(tmp, ["--players", "Ann=easy,Ben=easy", "--pause", "30"],
                [["--players", "Cy=easy", "--replay-at", "1"]])
    check_same(tmp, outs, [0, 1])
    got = outs[1].splitlines()
    assert "replay" in got and "replay left" in got, outs[1]
    assert got.index("replay") < got.index("replay left") < len(got) - 1, outs[1]
    assert len(rounds_of(outs[1])) == 2, outs[1]


def case_watcher_mid_round(tmp):
    # A watcher joins a fifth of a second after the host's round began (some
    # tens of steps in at 5 ms a step, more on a busy machine, whose
    # processes start late): it gets the round's start and every command
    # so far, catches up, and ends the round with the players' steps, arena
    # and winner. Any step inside the round is a join in the middle of it.
    size = ["--speed", "5", "--size", "640x480"]
    outs = play(tmp, ["--players", "Ann=hard,Ben=keys"] + size, [["--players", "Cy=keys"] + size],
                rounds=1, late=["--players", "none"] + size, late_after=0.2)
    check_same(tmp, outs, [0, 1, 2])
    joined = lines(outs[2], "joined at step ")
    assert joined, outs[2]
    step = int(joined[0].split()[-1])
    assert 0 < step < int(rounds_of(outs[0])[0].split()[5]), (outs[0], outs[2])
    assert lines(outs[2], "caught up at step "), outs[2]


def case_drop_replayed(tmp):
    # A joiner killed in the round is dropped; the round's replay (format
    # version 3) crashes its worm at the same step, so each file played
    # alone ends as the round did on the machines that played on.
    outs = play_rounds(tmp, ["Cy=keys", "Di=easy"], rounds=1, size="320x240", kill=(1, 0.4),
                       host_players="Ann=keys,Ben=keys")
    check_same(tmp, outs, [0, 1], replay_alone=True)
    for name in os.listdir(os.path.join(tmp, "m0")):
        with open(os.path.join(tmp, "m0", name), "rb") as f:
            assert f.read(8)[4] == 3, name


if __name__ == "__main__":
    run_cases(globals())
