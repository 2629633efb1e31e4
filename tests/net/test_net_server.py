#!/usr/bin/env python3
"""The dedicated server: the real `coilrunner --server PORT` on 127.0.0.1
with a configuration of a small field and a fast speed, and headless
joiners (build/net_machine) with computer players. Nobody presses a key:
the server starts every round by itself. Passing: the rounds are played,
every machine's replay files are the same bytes (the server's too), the
server's log says what happened, and SIGTERM ends it within a second with
every machine told.

    test_net_server.py BUILD_DIR [CASE ...]
"""
import os
import re
import select
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_net_rounds import (BUILD, finish, free_udp_port, machine, replays_of,  # noqa: E402
                             rounds_of, run_cases)

SERVER = os.path.join(BUILD, "coilrunner")
CONFIG = """# a small field, fast
[play]
match_to = 0
[server]
width = 160
height = 120
speed = 2
pause_ms = %d
"""
# What SIGTERM may take, with the leave's own wait for the machines.
END_LIMIT_S = 1.0


class Server:
    """The server process and the log lines it printed so far."""

    def __init__(self, tmp, port, pause_ms=300, config=None, state=None):
        path = os.path.join(tmp, "server.cfg")
        with open(path, "w") as f:
            f.write(config if config is not None else CONFIG % pause_ms)
        self.state = state or os.path.join(tmp, "state")
        self.proc = subprocess.Popen([SERVER, "--server", str(port), "--server-config", path,
                                      "--state", self.state],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.text = b""

    def read_until(self, text, limit=30):
        """The log up to a line that starts with text; fails after limit
        seconds or when the server ends first."""
        until = time.time() + limit
        while not any(l.startswith(text) for l in self.lines()):
            left = until - time.time()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                raise AssertionError("no %r within %d s:\n%s" % (text, limit, self.log()))
            chunk = os.read(self.proc.stdout.fileno(), 4096)
            if not chunk:
                raise AssertionError("the server ended before %r:\n%s" % (text, self.log()))
            self.text += chunk
        return self.lines()

    def log(self):
        return self.text.decode()

    def lines(self):
        return self.log().splitlines()

    def end(self):
        """SIGTERM, then the time until the process was gone, its exit code
        and its whole log."""
        started = time.monotonic()
        self.proc.send_signal(signal.SIGTERM)
        try:
            rest, err = self.proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.communicate()
            raise AssertionError("the server did not end after SIGTERM:\n" + self.log())
        took = time.monotonic() - started
        self.text += rest
        print("SIGTERM to the server's end: %.3f s" % took)
        return took, self.proc.returncode, err.decode()


def joiner(tmp, port, name, players, rounds, seed, more=()):
    return machine(["--join", "127.0.0.1:%d" % port, "--players", players, "--rounds",
                    str(rounds), "--size", "160x120", "--speed", "2", "--seed", str(seed)]
                   + list(more), os.path.join(tmp, name))


def case_two_rounds(tmp):
    # Two joiners of one computer player each: the server starts the first
    # round once both are in and the second after the first's end.
    port = free_udp_port()
    server = Server(tmp, port)
    server.read_until("listening on UDP port %d" % port)
    ann = joiner(tmp, port, "a", "Ann", 2, 2)
    server.read_until("join machine")
    ben = joiner(tmp, port, "b", "Ben", 2, 3)
    outs = [finish(ann), finish(ben)]
    server.read_until("leave machine 1")
    server.read_until("leave machine 2")
    lines = server.read_until("round 2 end")
    for out in outs:
        assert len(rounds_of(out)) == 2, out
        # The server's rounds predict by default: each screen ran ahead.
        assert len(shown_of(out)) == 2, out
    assert rounds_of(outs[0]) == rounds_of(outs[1]), outs
    names, hashes = replays_of(os.path.join(tmp, "a"))
    assert len(names) == 2, names
    assert replays_of(os.path.join(tmp, "b"))[1] == hashes, "the joiners' replays differ"
    assert replays_of(os.path.join(server.state, "replays"))[1] == hashes, \
        "the server's replays differ from the joiners'"

    joins = [l for l in lines if l.startswith("join machine")]
    assert sorted(joins) == ["join machine 1 players Ann", "join machine 2 players Ben"], lines
    for r, played in enumerate(rounds_of(outs[0]), start=1):
        # "round R end played steps S arena HASH winner NAME" on a joiner.
        words = played.split()
        start = "round %d start players 2 delay " % r
        assert any(l.startswith(start) for l in lines), (start, lines)
        end = "round %d end played steps %s winner %s" % (r, words[5], words[-1])
        assert end in lines, (end, lines)
    starts = [i for i, l in enumerate(lines) if " start " in l]
    assert starts[0] > max(lines.index(j) for j in joins), "a round started before both were in"

    took, code, err = server.end()
    lines = server.lines()
    assert took < END_LIMIT_S, "SIGTERM took %.2f s" % took
    assert code == 0, (code, err)
    assert lines[-1] == "closed", lines
    assert sorted(l for l in lines if l.startswith("leave machine")) == \
        ["leave machine 1", "leave machine 2"], lines
    assert not [l for l in lines if l.startswith("disagreement")], lines


def shown_of(out):
    """A machine's lines of what its screen did ahead of the agreed round."""
    return [l for l in out.splitlines() if l.startswith("shown steps ")]


def case_prediction_off(tmp):
    # prediction = 0: no screen runs ahead, and the rounds agree all the same.
    port = free_udp_port()
    server = Server(tmp, port, config=CONFIG % 300 + "prediction = 0\n")
    server.read_until("listening on UDP port %d" % port)
    ann = joiner(tmp, port, "a", "Ann", 1, 2)
    ben = joiner(tmp, port, "b", "Ben", 1, 3)
    outs = [finish(ann), finish(ben)]
    server.read_until("round 1 end")
    for out in outs:
        assert len(rounds_of(out)) == 1 and shown_of(out) == [], out
    assert rounds_of(outs[0]) == rounds_of(outs[1]), outs
    hashes = replays_of(os.path.join(server.state, "replays"))[1]
    assert len(hashes) == 1
    for folder in ("a", "b"):
        assert replays_of(os.path.join(tmp, folder))[1] == hashes, folder
    took, code, _ = server.end()
    assert took < END_LIMIT_S and code == 0, (took, code)


def case_seven_joiners(tmp):
    # The most machines a game takes: seven joiners and the server. The
    # pause before the first round (counted once two players are in) is
    # long enough for all of them to be in, with a margin for a busy
    # machine's process starts; every machine then plays both rounds.
    port = free_udp_port()
    names = ["Ann", "Ben", "Cy", "Di", "Ed", "Flo", "Gus"]
    server = Server(tmp, port, config=(CONFIG % 4000).replace("speed = 2", "speed = 1"))
    server.read_until("listening on UDP port")
    # Easy players, whose rounds on the small field stay short.
    procs = [joiner(tmp, port, "m%d" % i, name + "=easy", 2, i + 2)
             for i, name in enumerate(names)]
    outs = [finish(p) for p in procs]
    lines = server.read_until("round 2 end")
    joins = sorted(l.split()[-1] for l in lines if l.startswith("join machine"))
    assert joins == sorted(names), lines
    assert "round 1 start players 7 delay" in " ".join(lines), lines
    hashes = replays_of(os.path.join(server.state, "replays"))[1]
    assert len(hashes) == 2, lines
    for i, out in enumerate(outs):
        assert rounds_of(out) == rounds_of(outs[0]) and len(rounds_of(out)) == 2, out
        assert replays_of(os.path.join(tmp, "m%d" % i))[1] == hashes, names[i]
        # Each saw the countdown to the first round, however late it came in.
        assert "countdown Next round in 1 s" in out.split("delay ")[0], out
    took, code, _ = server.end()
    assert took < END_LIMIT_S and code == 0, (took, code)


def countdowns_of(out):
    """The seconds of each countdown line a machine printed, in order."""
    return [int(l.split()[4]) for l in out.splitlines() if l.startswith("countdown Next round in ")]


def case_countdown(tmp):
    # Every machine counts down to each round the server starts by itself,
    # the first once two players are in and the next after the first's end:
    # 3, 2, 1 seconds, on each joiner as on the server, from the lobby's
    # count of milliseconds left (no machine's clock is read by another).
    port = free_udp_port()
    server = Server(tmp, port, pause_ms=2500)
    server.read_until("listening on UDP port")
    ann = joiner(tmp, port, "a", "Ann", 2, 2)
    ben = joiner(tmp, port, "b", "Ben", 2, 3)
    outs = [finish(ann), finish(ben)]
    lines = server.read_until("round 2 end")
    for out in outs:
        assert len(rounds_of(out)) == 2, out
        counted = countdowns_of(out)
        # Each countdown from 3 down to 1, once a round.
        assert counted == [3, 2, 1, 3, 2, 1], out
        first_round = out.index("delay ")
        assert out.index("countdown Next round in 1 s") < first_round, out
    told = [l for l in lines if l.startswith("countdown ")]
    assert told[:2] == ["countdown 3 s", "countdown 3 s"], lines
    ends = [i for i, l in enumerate(lines) if l.startswith("round 1 end")]
    starts = [i for i, l in enumerate(lines) if l.startswith("round 2 start")]
    second = [i for i, l in enumerate(lines) if l.startswith("countdown ")][1]
    assert ends[0] < second < starts[0], lines
    took, code, _ = server.end()
    assert took < END_LIMIT_S and code == 0, (took, code)


def case_match(tmp):
    # A match to two round wins on a server with three joiners of one easy
    # player each: the server plays round after round by itself, counting
    # down to each on every machine, and every machine keeps the same
    # match, won on the same round; the server's replays are the joiners'.
    # The pause, counted from the second player in, leaves the third time
    # to come in before the first round even on a busy machine.
    port = free_udp_port()
    server = Server(tmp, port, config=(CONFIG % 1500).replace(
        "match_to = 0", "match_to = 2\nmatch_kind = wins"))
    server.read_until("listening on UDP port")
    rounds = 6
    procs = [joiner(tmp, port, "m%d" % i, name + "=easy", rounds, i + 2)
             for i, name in enumerate(["Ann", "Ben", "Cy"])]
    outs = [finish(p) for p in procs]
    server.read_until("round %d end" % rounds)
    matches = [[l for l in out.splitlines() if l.startswith("match ")] for out in outs]
    assert all(len(m) == rounds for m in matches), outs
    assert matches[1] == matches[0] and matches[2] == matches[0], matches
    assert any(" won " in l for l in matches[0]), matches[0]
    hashes = replays_of(os.path.join(server.state, "replays"))[1]
    for i, out in enumerate(outs):
        assert replays_of(os.path.join(tmp, "m%d" % i))[1] == hashes, out
        # (A machine that came in late in the first countdown saw its end.)
        later = 2 * (rounds - 1)
        counted = countdowns_of(out)
        assert counted[-later:] == [2, 1] * (rounds - 1), out
        assert counted[:-later] in ([2, 1], [1]), out
    took, code, _ = server.end()
    assert took < END_LIMIT_S and code == 0, (took, code)


def case_joiner_killed(tmp):
    # A joiner killed at the start of a round: the server drops it once it
    # has been silent long enough, its worm leaves at the step told, and the
    # others play the round out with the server. (The others cannot run
    # more than the input delay past its last command before the drop, so
    # the round cannot end before it unless every worm but one crashes
    # first: on the smallest fields all start a few pixels apart and may
    # well do, so this field gives them room.)
    port = free_udp_port()
    server = Server(tmp, port, config=(CONFIG % 300).replace("width = 160", "width = 320")
                    .replace("height = 120", "height = 240"))
    server.read_until("listening on UDP port")
    ann = joiner(tmp, port, "a", "Ann", 1, 2)
    server.read_until("join machine 1")
    ben = joiner(tmp, port, "b", "Ben", 1, 3)
    server.read_until("join machine 2")
    cy = joiner(tmp, port, "c", "Cy", 1, 4)
    server.read_until("join machine 3")
    server.read_until("round 1 start players 3")
    time.sleep(0.05)
    cy.kill()
    cy.communicate()
    outs = [finish(ann), finish(ben)]
    server.read_until("round 1 end")
    # (The host's lobby shows a machine dropped in a round gone once the
    # round is over.)
    lines = server.read_until("leave machine 3")
    # (A joiner that ends the round before the server's own pass does and
    # leaves is told dropped at the round's last step, which changes
    # nothing.)
    drops = [l for l in lines if l.startswith("drop machine 3 ")]
    assert len(drops) == 1 and drops[0].startswith("drop machine 3 at step "), lines
    ended = [i for i, l in enumerate(lines) if l.startswith("round 1 end played ")]
    assert ended and lines.index(drops[0]) < ended[0], lines
    hashes = replays_of(os.path.join(server.state, "replays"))[1]
    for folder, out in zip("ab", outs):
        assert " end played " in rounds_of(out)[0], out
        assert replays_of(os.path.join(tmp, folder))[1] == hashes, folder
    took, code, _ = server.end()
    assert took < END_LIMIT_S and code == 0, (took, code)


def case_sigterm_in_round(tmp):
    # SIGTERM while a round is played: the server ends within a second and
    # every machine is told why.
    port = free_udp_port()
    # A field large enough that a round outlasts the wait below.
    server = Server(tmp, port, config=(CONFIG % 0).replace("width = 160", "width = 640")
                    .replace("height = 120", "height = 480"))
    server.read_until("listening on UDP port")
    ann = joiner(tmp, port, "a", "Ann,Cy", 20, 2)
    ben = joiner(tmp, port, "b", "Ben", 20, 3)
    server.read_until("round 1 start")
    time.sleep(0.3)
    took, code, err = server.end()
    lines = server.lines()
    assert took < END_LIMIT_S, "SIGTERM took %.2f s" % took
    assert code == 0, (code, err)
    assert "join machine 1 players Ann,Cy" in lines or "join machine 2 players Ann,Cy" in lines, \
        lines
    # A short round may be played out before the signal comes; the round
    # that was on when it came ends as left.
    ends = [l for l in lines if re.match(r"round \d+ end ", l)]
    assert ends and re.match(r"round \d+ end left steps ", ends[-1]), lines
    assert lines[-1] == "closed", lines
    for proc in (ann, ben):
        out = finish(proc)
        assert any(l.startswith("over The server closed") for l in out.splitlines()), out


def case_disagreement(tmp):
    # One joiner's arena cell lit after step 40: the check of step 64
    # catches it, that machine leaves, the round goes on for the other, and
    # the server's log names the machine that disagreed.
    port = free_udp_port()
    server = Server(tmp, port, config=(CONFIG % 300).replace("width = 160", "width = 320")
                    .replace("height = 120", "height = 240"))
    server.read_until("listening on UDP port")
    ann = joiner(tmp, port, "a", "Ann", 1, 2)
    ben = joiner(tmp, port, "b", "Ben,Cy", 1, 3, ["--fault", "arena", "40"])
    assert "over This machine disagreed at step 64" in finish(ben)
    assert " end played " in finish(ann)
    lines = server.read_until("round 1 end")
    assert "disagreement round 1: The machine of Ben disagreed at step 64" in lines, lines
    took, code, _ = server.end()
    assert took < END_LIMIT_S and code == 0, (took, code)


def case_bad_start(tmp):
    # A value no option can have is named and refused at the start, before
    # any port is taken.
    for config, named in [("[server]\nspeed = 0\n", 'speed is "0", not 1 to 100'),
                          ("[server]\nwidth = 100\n", 'width is "100", not 149 to 4096'),
                          ("[server]\nspede = 3\n", "spede is no key"),
                          ("[play]\nmatch_kind = best\n", "match_kind is \"best\""),
                          ("[server]\nprediction = yes\n", 'prediction is "yes", not 0 or 1')]:
        server = Server(tmp, free_udp_port(), config=config)
        try:
            out, err = server.proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            server.proc.kill()
            raise AssertionError("the server took %r" % config)
        assert server.proc.returncode == 2, (config, server.proc.returncode, out, err)
        assert named in err.decode(), (config, err)
        assert out == b"", (config, out)
    # A state folder it cannot make is refused as well: no replay is lost
    # unseen.
    server = Server(tmp, free_udp_port(), state=os.path.join(tmp, "none", "state"))
    out, err = server.proc.communicate(timeout=10)
    assert server.proc.returncode == 1, (server.proc.returncode, out, err)
    assert "cannot use the state folder" in err.decode(), err
    assert out == b"", out


if __name__ == "__main__":
    run_cases(globals())
