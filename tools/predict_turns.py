#!/usr/bin/env python3
"""Key to own screen for a worm's turn across machines (not part of the
suite): under a private Xvfb, the game hosts (coilrunner --host PORT) with
one green worm on the arrow keys, a headless machine (build/net_machine)
joins through build/net_relay at a delay each way with jitter (a tenth of
it) and 1 % loss with a hard computer worm in red, and tools/turn_to_screen
times an XTest arrow key to the first pixel of the turn in the host's
window, with the host's prediction off and on (a hosted game starts with
it on; the lobby's key p turns it off).

    predict_turns.py BUILD_DIR [--delays 30,60,100] [--presses 150]
                     [--predict 0,1]

Prints one line a case: the delay, prediction, the input delay the round
chose, and turn_to_screen's JSON.
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(HERE, "bench"))
sys.path.insert(0, os.path.join(HERE, "tests", "support"))
import perf_report as perf  # noqa: E402
from free_port import free_udp_port  # noqa: E402

SPEED = 5


def host_game(binary, folder, port):
    """The game hosting on port, in its own session."""
    perf.xdotool(folder.env, "mousemove", 1000, 740)
    game = perf.Game.__new__(perf.Game)
    game.folder, game.env = folder, folder.env
    game.started = time.monotonic()
    game.proc = subprocess.Popen([binary, "--host", str(port)], cwd=folder.path, env=folder.env,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, start_new_session=True)
    game.window, game.button_down = None, False
    return game


def run_case(build, binary, folder, delay, predict, presses):
    port = free_udp_port()
    relay = subprocess.Popen([os.path.join(build, "net_relay"), str(port), str(delay),
                              str(max(delay // 10, 1)), "0.01", "1", "0", "0", "1", "600"],
                             stdout=subprocess.PIPE, text=True, start_new_session=True)
    join_port = int(relay.stdout.readline().split()[1].split(":")[1])
    folder.config([("Ann", perf.GREEN, 0, perf.ARROW_KEYS)], speed=SPEED, mortar=0)
    game = host_game(binary, folder, port)
    joiner = None
    try:
        if not game.find_window():
            return None, "no window"
        joiner = subprocess.Popen(
            [os.path.join(build, "net_machine"), "--join", "127.0.0.1:%d" % join_port,
             "--players", "Cy=hard", "--red", "1", "--rounds", "1000", "--seconds",
             str(presses + 120)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            start_new_session=True)
        time.sleep(2.5)  # the joiner in, its round trips measured
        game.point(200, 150)  # the keys go where the pointer is
        if not predict:
            game.key("p")
        game.key("Return")  # the play opened: the start prompt
        time.sleep(1.0)
        out = subprocess.run([os.path.join(build, "turn_to_screen"), "--name", "Coilrunner",
                              "--speed", str(SPEED), "--presses", str(presses)],
                             cwd=folder.path, env=folder.env, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             timeout=presses + 120).stdout.decode()
        row = json.loads(out.strip().splitlines()[-1])
    except (subprocess.TimeoutExpired, json.JSONDecodeError, IndexError) as e:
        row = None
        print("  failed: %r" % e)
    finally:
        perf.kill_group(game.proc)
        delays = []
        if joiner:
            joiner.send_signal(signal.SIGKILL)
            delays = [l for l in joiner.communicate()[0].splitlines() if l.startswith("delay ")]
        perf.kill_group(relay)
    return row, delays[0] if delays else "no round"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--delays", default="30,60,100")
    parser.add_argument("--presses", type=int, default=150)
    parser.add_argument("--predict", default="0,1")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    binary = os.path.join(build, "coilrunner")
    print("command: %s" % " ".join(sys.argv))
    display = perf.Display()
    folder = perf.RunFolder(build, display)
    try:
        for delay in [int(d) for d in args.delays.split(",")]:
            for predict in [int(p) for p in args.predict.split(",")]:
                row, chosen = run_case(build, binary, folder, delay, predict, args.presses)
                print("delay %d ms each way, prediction %s, %s: %s" % (
                    delay, "on" if predict else "off", chosen, json.dumps(row)))
                sys.stdout.flush()
    finally:
        folder.remove()
        display.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
