#!/usr/bin/env python3
"""Measures Coilrunner's performance on the real program and prints one table.

Everything runs under a private Xvfb (a free display picked by the server
itself) with Allegro's windowed driver, from a scratch run folder that holds
allegro.cfg, the sounds and a config.dat fixture:

- processor time while the program waits for the user (menu, editor, Set
  Controls, an alert, the wait for the mouse before an alert, a drag at rest,
  the start prompt, the result prompt), from utime + stime in /proc/PID/stat,
  and per thread with its wake-ups a second (voluntary context switches);
- the floor: a bare Allegro program that only sleeps (tools/idle_floor), with
  Allegro's background thread and with the program's, and a 1 ms sleep loop
  without Allegro for reference;
- input latency, key event to key[], with either background thread
  (tools/input_latency), against a bare Xlib program of the same shape
  (tools/x_key_floor);
- key to screen from outside, key event to the first pixel that changes
  because of it (tools/key_to_screen, tools/turn_to_screen): the main menu's
  focus, the Set Controls prompt and a worm's turn at 1 and 5 ms a step,
  against a bare Allegro program that echoes a key (tools/key_echo);
- steps per second against the tick rate, and the processor time of a round,
  from tools/tick_rate on the real round loop and Allegro's timer;
- start-up time to the first drawn menu, and peak memory (VmHWM);
- the step benchmarks (bench/bench_*), as a share of the shortest tick.

usage: perf_report.py --build BUILD_DIR [--json OUT] [--quick]
"""
import argparse
import json
import os
import platform
import shutil
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

CLK_TCK = os.sysconf("SC_CLK_TCK")

# Geometry of the dialogs in the 640 x 480 menu mode, each centred on the
# screen: the window's top-left corner and a point inside its title bar.
MENU_ORIGIN = (158, 130)              # 324 x 220
EDITOR_ORIGIN = (171, 151)            # 298 x 178
SET_CONTROLS_ORIGIN = (160, 190)      # 320 x 100
ALERT_ORIGIN = (208, 208)             # 224 x 64 (the Quit question)
TITLE_PROBE = (100, 14)               # a title bar pixel below its text
SET_CONTROLS_BUTTON = (188 + 53, 156 + 7)   # centre, editor-relative
BACKDROP_PROBE = (20, 300)            # a spot of bare backdrop
DRAG_BY = (20, 30)

IDLE_SECONDS = 10.0
# Idle in every waiting state: at most this share of the floor of the same
# run (a bare Allegro program asleep with Allegro's background thread).
IDLE_FLOOR_SHARE = 0.4
TICK_SPEEDS = (1, 2, 5, 10, 20, 41)
TICK_WORMS = (2, 8)
# The computer's row: eight hard worms, mortar on, at the shortest tick, for
# five times the others' time, so that it reaches the middle of a round.
COMPUTER_TICK = {"speed": 1, "worms": 8, "args": ("--computer", "hard", "--mortar", "1")}
TICK_SECONDS = 6.0          # leaves at least 5 s inside rounds
# Processor share of a round by tick length in ms.
ROUND_CPU_TARGETS = {41: 0.01, 5: 0.06}
LATENCY_RUNS = 3
LATENCY_PRESSES = 200
LATENCY_P99_LIMIT_MS = 2.0
# A player of the fixture: name, 16-bit colour, control method (0 the
# keyboard, 11 the hard computer) and the up, left, right, down scancodes.
ARROW_KEYS = (84, 82, 83, 85)
LETTER_KEYS = (23, 1, 4, 19)  # W, A, D, S
GREEN, MAGENTA, RED = 0x07E0, 0xF81F, 0xF800
CONTROL_HARD_COMPUTER = 11
# Key to screen for a worm's turn, by step length in ms: the 99th
# percentile at most one step (the game draws once a step) and this much.
TURN_SPEEDS = (1, 5)
TURN_P99_MARGIN_MS = 2.0
# The worm watched for its turns (green, on the arrow keys) and a hard
# computer worm of another colour that keeps the round going.
TURN_PLAYERS = [("Ann", GREEN, 0, ARROW_KEYS),
                ("Cy", RED, CONTROL_HARD_COMPUTER, LETTER_KEYS)]
# Steps per second against the tick rate, at every speed.
TICK_RATE_LIMIT = 0.005
THREAD_NAMES = ("main", "background", "timer")
STARTUP_RUNS = 5
# Play sizes of the memory rows for rounds with computer players.
MEMORY_SIZES = ((800, 600), (1920, 1080), (3840, 2160))
MEMORY_SECONDS = 4.0


def log(text):
    print(text, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- X display

class Display:
    """A private Xvfb; the server chooses a free display number itself."""

    def __init__(self, screen="1024x768x24"):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             screen, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.time() + 30
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def stop(self):
        kill_group(self.proc)


def kill_group(proc):
    """Ends a process started in its own session, and everything it started."""
    if proc is None or proc.poll() is not None:
        return
    for sig, wait in ((signal.SIGTERM, 3), (signal.SIGKILL, 3)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        try:
            proc.wait(timeout=wait)
            return
        except subprocess.TimeoutExpired:
            continue


# ------------------------------------------------------------- run folder

def write_config(path, players, speed=5, mortar=1):
    """config.dat: five settings and a count, then records of 41 + L bytes.
    players holds names (keyboard players on the arrow keys, green and
    magenta by turns) or (name, colour, control, keys) tuples."""
    data = struct.pack("<6i", speed, 800, 600, mortar, 75, len(players))
    for index, player in enumerate(players):
        if isinstance(player, str):
            player = (player, GREEN if index % 2 == 0 else MAGENTA, 0,
                      ARROW_KEYS)
        name, colour, control, keys = player
        raw = name.encode()
        data += struct.pack("<i", len(raw)) + raw
        data += struct.pack("<7i", colour, index % 7, control, *keys)
        data += struct.pack("<B2i", 1, 0, 0)
    with open(path, "wb") as out:
        out.write(data)


class RunFolder:
    """A scratch working folder the program and the tools run in."""

    def __init__(self, build, display):
        self.path = tempfile.mkdtemp(prefix="coilrunner-perf-")
        shutil.copytree(os.path.join(build, "sounds"),
                        os.path.join(self.path, "sounds"))
        with open(os.path.join(self.path, "allegro.cfg"), "w") as cfg:
            cfg.write("[graphics]\ngfx_card = XWIN\n")
        bin_dir = os.path.join(self.path, "bin")
        os.mkdir(bin_dir)
        # allegro_message runs xmessage and waits for it to close: a stand-in
        # that records the text keeps a failing run from hanging.
        fake = os.path.join(bin_dir, "xmessage")
        with open(fake, "w") as script:
            script.write('#!/bin/sh\nprintf "%s\\n" "$*" >> "$(dirname "$0")'
                         '/../xmessage.log"\nexit 0\n')
        os.chmod(fake, 0o755)
        self.env = dict(os.environ)
        self.env.update(DISPLAY=display.name, ALLEGRO=self.path,
                        HOME=self.path,
                        PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))

    def config(self, players, speed=5, mortar=1):
        path = os.path.join(self.path, "config.dat")
        if players is None:
            if os.path.exists(path):
                os.remove(path)
        else:
            write_config(path, players, speed, mortar)

    def messages(self):
        try:
            with open(os.path.join(self.path, "xmessage.log")) as log_file:
                return log_file.read().strip()
        except OSError:
            return ""

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


# ------------------------------------------------------------ X helpers

def xdotool(env, *args, timeout=10):
    result = subprocess.run(["xdotool", *map(str, args)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            timeout=timeout)
    return result.stdout.decode().strip()


class Image:
    """A window's pixels from xwd's dump format (ZPixmap, 24 or 32 bpp)."""

    def __init__(self, raw):
        fields = struct.unpack(">25I", raw[:100])
        header_size = fields[0]
        self.width, self.height = fields[4], fields[5]
        self.lsb_first = fields[7] == 0
        self.bits = fields[11]
        self.stride = fields[12]
        self.masks = fields[14:17]
        colours = fields[19]
        self.data = raw[header_size + 12 * colours:]
        self.shifts = [(m & -m).bit_length() - 1 for m in self.masks]

    def rgb(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        size = self.bits // 8
        start = y * self.stride + x * size
        chunk = self.data[start:start + size]
        if len(chunk) < size:
            return None
        value = int.from_bytes(chunk, "little" if self.lsb_first else "big")
        out = []
        for mask, shift in zip(self.masks, self.shifts):
            top = mask >> shift
            out.append(((value & mask) >> shift) * 255 // top if top else 0)
        return tuple(out)


def capture(env, window):
    try:
        raw = subprocess.run(["xwd", "-silent", "-id", str(window)], env=env,
                             stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=10).stdout
    except subprocess.TimeoutExpired:
        return None
    if len(raw) < 100:
        return None
    try:
        return Image(raw)
    except (struct.error, ValueError):
        return None


def is_navy(rgb):
    return rgb is not None and rgb[2] >= 96 and rgb[0] < 64 and rgb[1] < 64


def is_backdrop(rgb):
    return rgb is not None and all(abs(c - 48) <= 10 for c in rgb)


def is_white(rgb):
    return rgb is not None and all(c >= 224 for c in rgb)


def title_point(origin, offset=(0, 0)):
    return (origin[0] + TITLE_PROBE[0] + offset[0],
            origin[1] + TITLE_PROBE[1] + offset[1])


# ------------------------------------------------------------- the game

class Game:
    """One run of the real binary in the run folder."""

    def __init__(self, binary, folder):
        self.folder = folder
        self.env = folder.env
        # The pointer starts outside the window (which opens at the screen's
        # top-left corner) so that moving it in gives the window proper
        # enter and motion events.
        xdotool(self.env, "mousemove", 1000, 740)
        self.started = time.monotonic()
        self.proc = subprocess.Popen(
            [binary], cwd=folder.path, env=self.env,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        self.window = None
        self.button_down = False

    def alive(self):
        return self.proc.poll() is None

    def find_window(self, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.alive():
            found = xdotool(self.env, "search", "--name", "^Coilrunner$")
            ids = [line for line in found.splitlines() if line.strip()]
            if ids:
                self.window = ids[-1]
                return True
            time.sleep(0.01)
        return False

    def image(self):
        return capture(self.env, self.window) if self.window else None

    def wait_for(self, test, timeout=10.0, pause=0.02):
        """Polls screenshots until test(image) holds; returns the time taken
        since the program started, or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.alive():
            image = self.image()
            if image is not None and test(image):
                return time.monotonic() - self.started
            time.sleep(pause)
        return None

    def geometry(self):
        out = xdotool(self.env, "getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in out.splitlines()
                      if "=" in line)
        return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))

    def point(self, x, y):
        xdotool(self.env, "mousemove", "--window", self.window, x, y)
        time.sleep(0.15)

    def key(self, name):
        xdotool(self.env, "key", name)
        time.sleep(0.1)

    def press(self, x, y):
        self.point(x, y)
        xdotool(self.env, "mousedown", 1)
        self.button_down = True
        time.sleep(0.15)

    def release(self):
        xdotool(self.env, "mouseup", 1)
        self.button_down = False
        time.sleep(0.1)

    def click(self, x, y):
        self.press(x, y)
        self.release()

    def cpu_ticks(self, stat_path=None):
        """utime + stime of the whole process, or of the one thread whose
        stat file is given."""
        with open(stat_path or f"/proc/{self.proc.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])

    def thread_sample(self):
        """{tid: (ticks, voluntary switches)} for every thread."""
        sample = {}
        task = f"/proc/{self.proc.pid}/task"
        for tid in os.listdir(task):
            try:
                ticks = self.cpu_ticks(f"{task}/{tid}/stat")
                with open(f"{task}/{tid}/status") as status:
                    sleeps = next(int(line.split()[1]) for line in status
                                  if line.startswith("voluntary_ctxt"))
            except (OSError, StopIteration, ValueError):
                continue
            sample[int(tid)] = (ticks, sleeps)
        return sample

    def cpu_share(self, seconds):
        """Processor time per second of wall time over the next seconds:
        the whole process, and per thread (main, background, timer in the
        order Allegro starts them) its share and wake-ups a second."""
        ticks, threads = self.cpu_ticks(), self.thread_sample()
        start = time.monotonic()
        time.sleep(seconds)
        ticks_after, threads_after = self.cpu_ticks(), self.thread_sample()
        wall = time.monotonic() - start
        return ((ticks_after - ticks) / CLK_TCK / wall,
                thread_rows(threads, threads_after, wall))

    def peak_memory_kib(self):
        with open(f"/proc/{self.proc.pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return None

    def stop(self):
        # A button left down in the X server would swallow the next press.
        if self.button_down:
            self.release()
        kill_group(self.proc)


def thread_rows(before, after, wall):
    rows = []
    for index, tid in enumerate(sorted(t for t in after if t in before)):
        name = (THREAD_NAMES[index] if index < len(THREAD_NAMES)
                else f"thread {index + 1}")
        rows.append({"name": name,
                     "cpu_share": (after[tid][0] - before[tid][0])
                     / CLK_TCK / wall,
                     "wakes_per_second": (after[tid][1] - before[tid][1])
                     / wall})
    return rows


def menu_drawn(image):
    return (is_navy(image.rgb(*title_point(MENU_ORIGIN)))
            and is_backdrop(image.rgb(*BACKDROP_PROBE)))


def dialog_shown(origin, gone=()):
    """A test: the dialog at origin is up and the ones at gone are not."""
    def test(image):
        return (is_navy(image.rgb(*title_point(origin)))
                and not any(is_navy(image.rgb(*title_point(g))) for g in gone))
    return test


def menu_moved(image):
    """The menu's title bar has left its place and stands near where the
    drag took it (X may drop a motion event or two on the way)."""
    if is_navy(image.rgb(*title_point(MENU_ORIGIN))):
        return False
    x, y = title_point(MENU_ORIGIN, DRAG_BY)
    return any(is_navy(image.rgb(x, y + dy)) for dy in range(-12, 13))


def nothing_shown(image):
    return not any(is_navy(image.rgb(*title_point(o)))
                   for o in (MENU_ORIGIN, ALERT_ORIGIN))


def white_on_row(image, row):
    """White text on the play field's text row (0 the centre line)."""
    if (image.width, image.height) != (800, 600):
        return False
    top = 300 + 8 * row
    return any(is_white(image.rgb(x, y))
               for y in range(top, top + 8) for x in range(250, 550, 2))


def start_prompt_shown(image):
    return white_on_row(image, 0) and not white_on_row(image, 1)


def result_prompt_shown(image):
    return white_on_row(image, 0) and white_on_row(image, 1)


# ------------------------------------------------------------- scenarios

def open_menu(game):
    if not game.find_window() or game.wait_for(menu_drawn) is None:
        return False
    game.point(*BACKDROP_PROBE)
    return True


def to_editor(game):
    game.key("a")
    return game.wait_for(dialog_shown(EDITOR_ORIGIN, (MENU_ORIGIN,)))


def to_set_controls(game):
    if to_editor(game) is None:
        return None
    game.click(EDITOR_ORIGIN[0] + SET_CONTROLS_BUTTON[0],
               EDITOR_ORIGIN[1] + SET_CONTROLS_BUTTON[1])
    game.point(*BACKDROP_PROBE)
    return game.wait_for(dialog_shown(SET_CONTROLS_ORIGIN, (EDITOR_ORIGIN,)))


def to_alert(game):
    game.key("q")
    return game.wait_for(dialog_shown(ALERT_ORIGIN, (MENU_ORIGIN,)))


def to_mouse_wait(game):
    """Quit asked with a mouse button held: the alert waits for its release."""
    game.press(*BACKDROP_PROBE)
    game.key("q")
    time.sleep(0.3)
    return game.wait_for(nothing_shown)


def to_drag_at_rest(game):
    """The title bar held down after a short move: the drag loop waits."""
    x, y = title_point(MENU_ORIGIN, (0, -6))
    game.press(x, y)
    time.sleep(0.5)
    for step in range(1, 11):
        xdotool(game.env, "mousemove", "--window", game.window,
                x + DRAG_BY[0] * step // 10, y + DRAG_BY[1] * step // 10)
        time.sleep(0.05)
    time.sleep(0.3)
    return game.wait_for(menu_moved)


def to_start_prompt(game):
    game.key("p")
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and game.geometry() != (800, 600):
        time.sleep(0.05)
    game.point(400, 450)
    return game.wait_for(start_prompt_shown)


def to_result_prompt(game):
    """A round left to itself: the worms run into the walls."""
    if to_start_prompt(game) is None:
        return None
    game.key("Return")
    return game.wait_for(result_prompt_shown, timeout=30)


IDLE_SCENARIOS = [
    # name, players in config.dat, how to get there from the menu[, the
    # step length in ms when not 5]
    ("main menu", None, None),
    ("player editor", None, to_editor),
    ("Set Controls waiting for a key", None, to_set_controls),
    ("alert (Quit question)", None, to_alert),
    ("wait for the mouse before an alert", None, to_mouse_wait),
    ("window drag at rest", None, to_drag_at_rest),
    ("start prompt", ["Ann", "Bob"], to_start_prompt),
    # At the shortest step, where a tick timer left running would cost most.
    ("result prompt at 1 ms a step", ["Ann", "Bob"], to_result_prompt, 1),
]


def measure_idle(binary, folder, seconds):
    rows, peaks = [], []
    for name, players, reach, *speed in IDLE_SCENARIOS:
        folder.config(players, speed=speed[0] if speed else 5)
        game = Game(binary, folder)
        try:
            share, threads = None, []
            note = ""
            if not open_menu(game):
                note = "menu not drawn " + folder.messages()
            elif reach is not None and reach(game) is None:
                note = "state not reached"
            else:
                time.sleep(1.0)
                if game.alive():
                    share, threads = game.cpu_share(seconds)
                    peaks.append((name, game.peak_memory_kib()))
            if not game.alive():
                note = f"program ended (exit {game.proc.returncode})"
                share = None
            rows.append({"state": name, "cpu_share": share,
                         "threads": threads, "note": note})
            log(f"idle: {name}: {share} {threads} {note}")
        finally:
            game.stop()
    return rows, peaks


def measure_floor(tool, folder, seconds, own_background=False):
    """Allegro's own cost with the program asleep in the menu mode, with
    Allegro's background thread or the program's."""
    flags = ["--background"] if own_background else []
    try:
        out = subprocess.run([tool, "--seconds", str(seconds), *flags],
                             cwd=folder.path, env=folder.env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL,
                             timeout=2 * seconds + 90,
                             start_new_session=True).stdout.decode()
        row = json.loads(out.strip().splitlines()[-1])
    except (subprocess.TimeoutExpired, json.JSONDecodeError, IndexError):
        row = {"cpu_share": None}
    log(f"floor: {row}")
    return row


def measure_latency(tool, floor_tool, folder, runs, presses):
    """Key event to key[] with each background thread, and the bare Xlib
    floor of the same shape (tools/x_key_floor), runs interleaved; the
    median run of each."""
    found = {"own": [], "allegro": [], "bare xlib": []}
    commands = [[tool], [tool, "--stock-background"]]
    if os.path.exists(floor_tool):
        commands.append([floor_tool])
    for _ in range(runs):
        for command in commands:
            try:
                out = subprocess.run(
                    [*command, "--presses", str(presses)],
                    cwd=folder.path, env=folder.env, stdin=subprocess.DEVNULL,
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                    timeout=presses + 90, start_new_session=True)
                row = json.loads(out.stdout.decode().strip().splitlines()[-1])
            except (subprocess.TimeoutExpired, json.JSONDecodeError,
                    IndexError):
                continue
            found[row["background"]].append(row)
            log(f"latency: {row}")
    result = {}
    for name, rows in found.items():
        if rows:
            result[name] = {
                "median_ms": statistics.median(r["median_ms"] for r in rows),
                "p99_ms": statistics.median(r["p99_ms"] for r in rows),
                "max_ms": max(r["max_ms"] for r in rows),
                "lost": sum(r["lost"] for r in rows), "runs": len(rows)}
    return result


def run_key_to_screen(tool, folder, presses, *args):
    try:
        out = subprocess.run([tool, "--presses", str(presses), *map(str, args)],
                             cwd=folder.path, env=folder.env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, timeout=presses + 90,
                             start_new_session=True).stdout.decode()
        row = json.loads(out.strip().splitlines()[-1])
    except (subprocess.TimeoutExpired, json.JSONDecodeError, IndexError):
        row = None
    log(f"key to screen: {row}")
    return row


def measure_key_to_screen(build, binary, folder, presses):
    """Key event to the first changed pixel, from outside: the bare Allegro
    program that echoes a key (tools/key_echo, rest(1) polling), then the
    game's main menu, where Tab walks the focus, the Set Controls prompt
    and a worm's turns at each of TURN_SPEEDS (tools/turn_to_screen)."""
    tool = os.path.join(build, "key_to_screen")
    echo = os.path.join(build, "key_echo")
    rows = {}
    if not (os.path.exists(tool) and os.path.exists(echo)):
        return rows
    proc = subprocess.Popen([echo, "--seconds", str(presses // 10 + 60)],
                            cwd=folder.path, env=folder.env,
                            stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        deadline = time.monotonic() + 15
        while (time.monotonic() < deadline and proc.poll() is None
               and not xdotool(folder.env, "search", "--name", "^key echo$")):
            time.sleep(0.05)
        time.sleep(0.5)
        rows["bare"] = run_key_to_screen(tool, folder, presses, "--name",
                                         "key echo", "--key", "a",
                                         "--region", 0, 0, 64, 64)
    finally:
        kill_group(proc)
    folder.config(None)
    game = Game(binary, folder)
    try:
        if open_menu(game):
            time.sleep(2.5)  # past the warped mouse mode of the first seconds
            rows["menu"] = run_key_to_screen(
                tool, folder, presses, "--name", "Coilrunner", "--key", "Tab",
                "--region", MENU_ORIGIN[0], MENU_ORIGIN[1], 324, 220)
    finally:
        game.stop()
    rows["set controls"] = measure_set_controls(tool, binary, folder, presses)
    turn_tool = os.path.join(build, "turn_to_screen")
    if os.path.exists(turn_tool):
        for speed in TURN_SPEEDS:
            rows[f"turn {speed}"] = measure_turns(turn_tool, binary, folder,
                                                  presses, speed)
    return rows


def measure_set_controls(tool, binary, folder, presses):
    """Each key taken at the Set Controls prompt, which then asks for the
    next; the fourth closes it, and a click on the editor's button opens
    it again."""
    folder.config(None)
    game = Game(binary, folder)
    try:
        if not open_menu(game) or to_set_controls(game) is None:
            return None
        time.sleep(2.0)  # past the warped mouse mode of the first seconds
        button = (EDITOR_ORIGIN[0] + SET_CONTROLS_BUTTON[0],
                  EDITOR_ORIGIN[1] + SET_CONTROLS_BUTTON[1])
        return run_key_to_screen(
            tool, folder, presses, "--name", "Coilrunner", "--key", "a",
            "--region", SET_CONTROLS_ORIGIN[0], SET_CONTROLS_ORIGIN[1], 320,
            100, "--reopen", 4, *button)
    finally:
        game.stop()


def measure_turns(tool, binary, folder, presses, speed):
    """A worm's turns at the given step length: the watched worm against a
    hard computer worm, no mortar, from the start prompt on."""
    folder.config(TURN_PLAYERS, speed=speed, mortar=0)
    game = Game(binary, folder)
    try:
        if not open_menu(game) or to_start_prompt(game) is None:
            return None
        return run_key_to_screen(tool, folder, presses, "--name",
                                 "Coilrunner", "--speed", speed)
    finally:
        game.stop()


def measure_startup(binary, folder, runs):
    times, peak = [], None
    folder.config(None)
    for _ in range(runs):
        game = Game(binary, folder)
        try:
            if game.find_window():
                elapsed = game.wait_for(menu_drawn, timeout=15, pause=0.005)
                if elapsed is not None:
                    times.append(elapsed)
                    peak = max(peak or 0, game.peak_memory_kib() or 0)
        finally:
            game.stop()
        log(f"startup: {times[-1] if times else None}")
    return times, peak


def measure_tick_run(tool, folder, seconds, speed, worms, extra=()):
    try:
        result = subprocess.run(
            [tool, "--speed", str(speed), "--worms", str(worms),
             "--seconds", str(seconds), *extra],
            cwd=folder.path, env=folder.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            timeout=seconds + 90, start_new_session=True)
        line = result.stdout.decode().strip().splitlines()
        row = json.loads(line[-1]) if line else None
    except (subprocess.TimeoutExpired, json.JSONDecodeError):
        row = None
    if row is None:
        row = {"speed_ms": speed, "worms": worms, "ratio": None,
               "steering": extra[1] if "--computer" in extra else "keys",
               "mortar": 1 if "--mortar" in extra else 0,
               "note": "tick_rate failed " + folder.messages()}
    log(f"ticks: {row}")
    return row


def measure_ticks(tool, folder, seconds):
    rows = [measure_tick_run(tool, folder, seconds, speed, worms)
            for worms in TICK_WORMS for speed in TICK_SPEEDS]
    rows.append(measure_tick_run(tool, folder, 5 * seconds, COMPUTER_TICK["speed"],
                                 COMPUTER_TICK["worms"], COMPUTER_TICK["args"]))
    return rows


def measure_computer_memory(tool, build, seconds):
    """Peak memory of a round of eight hard computer worms, mortar on, at
    each play size, each on an X screen of its own large enough for the
    window."""
    rows = []
    for width, height in MEMORY_SIZES:
        display = folder = None
        try:
            display = Display(f"{width + 64}x{height + 64}x24")
            folder = RunFolder(build, display)
            row = measure_tick_run(tool, folder, seconds, COMPUTER_TICK["speed"],
                                   COMPUTER_TICK["worms"],
                                   (*COMPUTER_TICK["args"], "--width", str(width),
                                    "--height", str(height)))
        except RuntimeError:
            row = {}
        finally:
            if folder is not None:
                folder.remove()
            if display is not None:
                display.stop()
        rows.append({"width": width, "height": height,
                     "peak_kib": row.get("peak_kib"),
                     "ratio": row.get("ratio")})
    return rows


def measure_benchmarks(build):
    rows = []
    bench_dir = os.path.join(build, "bench")
    if not os.path.isdir(bench_dir):
        return rows
    for name in sorted(os.listdir(bench_dir)):
        path = os.path.join(bench_dir, name)
        if not (name.startswith("bench_") and os.access(path, os.X_OK)
                and os.path.isfile(path)):
            continue
        try:
            out = subprocess.run(
                [path, "--benchmark_format=json", "--benchmark_min_time=0.5"],
                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                timeout=300, cwd=build).stdout
            report = json.loads(out)
        except (subprocess.TimeoutExpired, json.JSONDecodeError):
            rows.append({"name": name, "ns": None})
            continue
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
        for bench in report.get("benchmarks", []):
            if bench.get("run_type", "iteration") != "iteration":
                continue
            ns = bench["cpu_time"] * scale.get(bench.get("time_unit", "ns"), 1)
            rows.append({"name": bench["name"], "ns": ns})
    return rows


# ------------------------------------------------------------- the table

def machine():
    model = "unknown"
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    try:
        commit = subprocess.run(
            ["git", "-C", os.path.dirname(os.path.abspath(__file__)),
             "rev-parse", "--short", "HEAD"], stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, timeout=10).stdout.decode().strip()
    except (OSError, subprocess.TimeoutExpired):
        commit = ""
    return {"nproc": len(os.sched_getaffinity(0)), "cpu": model,
            "kernel": platform.release(), "commit": commit or "unknown",
            "date": time.strftime("%Y-%m-%d")}


def pct(value, digits=1):
    return "n/a" if value is None else f"{100 * value:.{digits}f} %"


def verdict(ok):
    return "n/a" if ok is None else ("met" if ok else "MISSED")


def wakes(threads):
    """main / background / timer wake-ups a second, as a short text."""
    by_name = {t["name"]: t for t in threads or []}
    parts = []
    for name in THREAD_NAMES:
        row = by_name.get(name)
        parts.append("-" if row is None else f"{row['wakes_per_second']:.0f}")
    return " / ".join(parts)


def main_share(threads):
    for row in threads or []:
        if row["name"] == "main":
            return row["cpu_share"]
    return None


def build_table(results):
    lines = []
    m = results["machine"]
    lines.append(f"Machine: {m['nproc']} cores, {m['cpu']}, Linux "
                 f"{m['kernel']}; Xvfb, Allegro windowed driver; release "
                 f"build of {m['commit']}, {m['date']}")
    lines.append("")
    lines.append("Wake-ups are voluntary context switches a second of the "
                 "main / background / timer threads.")
    lines.append("")
    floor = results["floor"].get("cpu_share")
    floor_text = pct(floor, 2)
    lines.append("| Figure | Measured | Wake-ups /s | Target | Floor, same "
                 "run | Result |")
    lines.append("|---|---|---|---|---|---|")

    wake = results["floor"].get("wake_loop_share")
    lines.append(f"| Reference: a bare loop of 1 ms sleeps, no Allegro | "
                 f"{pct(wake, 2)} | 1000 | (figure) | - | - |")
    lines.append(f"| Floor: a bare Allegro program asleep, Allegro's "
                 f"background thread | {floor_text} | "
                 f"{wakes(results['floor'].get('threads'))} | (figure) | - "
                 f"| - |")
    own = results["floor_own"]
    lines.append(f"| The same with the program's background thread | "
                 f"{pct(own.get('cpu_share'), 2)} | "
                 f"{wakes(own.get('threads'))} | (figure) | {floor_text} | - |")
    for row in results["idle"]:
        share = row["cpu_share"]
        target = None if floor is None else IDLE_FLOOR_SHARE * floor
        ok = None if share is None or target is None else share <= target
        if share is None:
            measured = row["note"]
        else:
            measured = (f"{pct(share, 2)} (main thread "
                        f"{pct(main_share(row['threads']), 2)})")
        lines.append(f"| Idle, {row['state']} (whole process) | {measured} | "
                     f"{wakes(row['threads'])} | <= {IDLE_FLOOR_SHARE} x floor "
                     f"({pct(target, 2)}) | "
                     f"{floor_text} | {verdict(ok)} |")

    for row in results["ticks"]:
        ratio = row.get("ratio")
        speed = row["speed_ms"]
        limit = TICK_RATE_LIMIT
        ok = None if ratio is None else abs(ratio - 1) <= limit
        if ratio is None:
            measured = row.get("note", "failed")
        else:
            measured = (f"{ratio:.4f} ({row['steps_per_second']:.1f} of "
                        f"{row['tick_rate']:.1f} /s, "
                        f"{row['round_seconds']:.1f} s)")
        steering = row.get("steering", "keys")
        who = ("worms" if steering == "keys" else
               f"{steering} computer worms, mortar {'on' if row.get('mortar') else 'off'}")
        lines.append(f"| Steps per second / tick rate, {speed} ms, "
                     f"{row['worms']} {who} | {measured} | "
                     f"{wakes(row.get('threads'))} | 1 ± {100 * limit:.1f} % "
                     f"| - | {verdict(ok)} |")

    for row in results["ticks"]:
        target = ROUND_CPU_TARGETS.get(row["speed_ms"])
        share = row.get("cpu_share")
        if (target is None or share is None
                or row.get("steering", "keys") != "keys"):
            continue
        lines.append(f"| Round at {row['speed_ms']} ms, {row['worms']} worms "
                     f"(whole process) | {pct(share, 2)} | "
                     f"{wakes(row.get('threads'))} | <= {pct(target)} | "
                     f"{floor_text} | {verdict(share <= target)} |")

    latency = results["latency"]
    before, after = latency.get("allegro"), latency.get("own")
    xlib = latency.get("bare xlib")
    for name, row in (("a bare Xlib program asleep in poll(), the X "
                       "server's floor", xlib),
                      ("Allegro's background thread", before),
                      ("the program's background thread", after)):
        if row is None:
            lines.append(f"| Input latency, {name} | failed | - | - | - | "
                         f"n/a |")
            continue
        if row is after and before is not None:
            ok = row["p99_ms"] <= LATENCY_P99_LIMIT_MS
            target = f"99th <= {LATENCY_P99_LIMIT_MS:.0f} ms"
        else:
            ok, target = None, "(figure)"
        floor_p99 = (f"{xlib['p99_ms']:.2f} ms at the 99th"
                     if xlib and row is not xlib else "-")
        lines.append(f"| Input latency, key event to key[], {name} (median / "
                     f"99th percentile / worst, {row['runs']} x "
                     f"{LATENCY_PRESSES} presses) | {row['median_ms']:.2f} / "
                     f"{row['p99_ms']:.2f} / {row['max_ms']:.2f} ms | - | "
                     f"{target} | {floor_p99} | {verdict(ok)} |")

    screen = results.get("key_to_screen", {})
    bare = screen.get("bare")
    screen_rows = [
        ("a bare Allegro program that echoes a key (rest(1) polling, "
         "Allegro's background thread)", bare, None),
        ("the game's main menu, Tab moving the focus", screen.get("menu"),
         0),
        ("the Set Controls prompt, each key taken (the fourth closes it; a "
         "click opens it again)", screen.get("set controls"), 0)]
    screen_rows += [(f"a worm's turn at {speed} ms a step (the first pixel "
                     f"beside its line; a computer worm keeps the round "
                     f"going)", screen.get(f"turn {speed}"), speed)
                    for speed in TURN_SPEEDS]
    for name, row, frame_ms in screen_rows:
        if row is None:
            lines.append(f"| Key to screen, {name} | failed | - | - | - | "
                         f"n/a |")
            continue
        if frame_ms is None:
            ok, target = None, "(figure)"
        else:
            # A dialog draws as the key comes; a round draws once a step.
            limit = frame_ms + TURN_P99_MARGIN_MS
            ok = row["p99_ms"] <= limit
            target = (f"99th <= {limit:.0f} ms" if frame_ms == 0 else
                      f"99th <= one step + {TURN_P99_MARGIN_MS:.0f} ms "
                      f"({limit:.0f} ms)")
        count = f"{row['seen']} of {row['presses']} presses"
        if "dropped" in row:
            count += (f"; {row['dropped']} more dropped as the worm crashed, "
                      f"{row['enter_presses']} ENTER presses")
        bare_text = (f"{bare['p99_ms']:.2f} ms at the 99th"
                     if bare and row is not bare else "-")
        lines.append(f"| Key to screen: key event to the first changed pixel, "
                     f"{name} (median / 99th percentile / worst, {count}) | "
                     f"{row['median_ms']:.2f} / {row['p99_ms']:.2f} / "
                     f"{row['max_ms']:.2f} ms | - | {target} | {bare_text} | "
                     f"{verdict(ok)} |")

    times = results["startup"]["seconds"]
    if times:
        lines.append(f"| Start-up to the first drawn menu (median of "
                     f"{len(times)}) | {1000 * statistics.median(times):.0f} ms"
                     f" (range {1000 * min(times):.0f} to "
                     f"{1000 * max(times):.0f}) | - | (figure) | - | - |")
    else:
        lines.append("| Start-up to the first drawn menu | menu not drawn | "
                     "- | (figure) | - | n/a |")
    peak_values = [kib for _, kib in results["peak_memory"] if kib]
    if results["startup"]["peak_kib"]:
        lines.append(f"| Peak memory (VmHWM), menu | "
                     f"{results['startup']['peak_kib'] / 1024:.1f} MiB | - | "
                     f"(figure) | - | - |")
    if peak_values:
        lines.append(f"| Peak memory (VmHWM), any state above | "
                     f"{max(peak_values) / 1024:.1f} MiB | - | (figure) | - "
                     f"| - |")

    for row in results.get("computer_memory", []):
        kib = row.get("peak_kib")
        pixels = row["width"] * row["height"]
        measured = ("failed" if not kib else
                    f"{kib / 1024:.1f} MiB ({kib * 1024 / pixels:.1f} bytes a "
                    f"play pixel, all told)")
        lines.append(f"| Peak memory (VmHWM), a round of 8 hard computer worms, "
                     f"mortar on, {row['width']} x {row['height']} | {measured} "
                     f"| - | (figure) | - | - |")

    for row in results["benchmarks"]:
        if row["ns"] is None:
            lines.append(f"| {row['name']} | failed | - | (figure) | - | n/a |")
            continue
        share = row["ns"] / 1e6
        lines.append(f"| {row['name']}: share of a 1 ms tick | "
                     f"{100 * share:.4f} % ({row['ns']:.0f} ns) | - | "
                     f"(figure) | - | - |")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--json", help="also write the raw figures here")
    parser.add_argument("--quick", action="store_true",
                        help="short runs, for trying the harness out")
    args = parser.parse_args()
    for program in ("Xvfb", "xdotool", "xwd"):
        if shutil.which(program) is None:
            sys.exit(f"{program} is missing: run sh tools/setup-deps.sh")
    build = os.path.abspath(args.build)
    binary = os.path.join(build, "coilrunner")
    tool = os.path.join(build, "tick_rate")
    floor_tool = os.path.join(build, "idle_floor")
    latency_tool = os.path.join(build, "input_latency")
    for needed in (binary, tool, floor_tool, latency_tool,
                   os.path.join(build, "sounds")):
        if not os.path.exists(needed):
            sys.exit(f"missing {needed}: build first")

    idle_seconds = 3.0 if args.quick else IDLE_SECONDS
    tick_seconds = 2.0 if args.quick else TICK_SECONDS
    startup_runs = 2 if args.quick else STARTUP_RUNS
    latency_runs = 1 if args.quick else LATENCY_RUNS

    display = folder = None
    results = {"machine": machine()}
    try:
        display = Display()
        folder = RunFolder(build, display)
        log(f"display {display.name}, run folder {folder.path}")
        results["startup"] = dict(zip(("seconds", "peak_kib"),
                                      measure_startup(binary, folder,
                                                      startup_runs)))
        results["floor"] = measure_floor(floor_tool, folder, idle_seconds)
        results["floor_own"] = measure_floor(floor_tool, folder, idle_seconds,
                                             own_background=True)
        results["latency"] = measure_latency(
            latency_tool, os.path.join(build, "x_key_floor"), folder,
            latency_runs, LATENCY_PRESSES)
        results["key_to_screen"] = measure_key_to_screen(
            build, binary, folder, LATENCY_PRESSES)
        results["idle"], results["peak_memory"] = measure_idle(
            binary, folder, idle_seconds)
        results["ticks"] = measure_ticks(tool, folder, tick_seconds)
        results["computer_memory"] = measure_computer_memory(
            tool, build, 2.0 if args.quick else MEMORY_SECONDS)
        results["benchmarks"] = measure_benchmarks(build)
    finally:
        if folder is not None:
            folder.remove()
        if display is not None:
            display.stop()

    table = build_table(results)
    print(table)
    if args.json:
        with open(args.json, "w") as out:
            json.dump(results, out, indent=1)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
