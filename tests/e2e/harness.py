"""End-to-end harness: runs the real coilrunner binary on its own Xvfb
display in a fresh folder, drives it with xdotool, reads the screen with xwd
and checks what a player sees and what lands in config.dat.

Every test file is run as

    python3 test_xxx.py --binary PATH --sounds DIR --out DIR

and holds unittest cases derived from GameTestCase. Each case gets its own X
server (so that files run in parallel under ctest -j), its own folder with
sounds/, allegro.cfg and a fake xmessage, and saves screenshots of failures
into --out. Needs Python 3's standard library and the tools Xvfb, xdotool,
xwd and ImageMagick's convert.
"""

import argparse
import ctypes
import ctypes.util
import functools
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), 'support'))
from free_port import free_udp_port, game_port  # noqa: E402,F401

from font8x8 import GLYPHS

ARGS = None  # filled by main()

# Colours of the toolkit's scheme and of the backdrop, as 8-bit RGB.
BACKDROP = (48, 48, 48)
FACE = (0xC0, 0xC0, 0xC0)
LIGHT = (0xE0, 0xE0, 0xE0)
HIGHLIGHT = (0xFA, 0xFA, 0xFA)
SHADOW = (0x80, 0x80, 0x80)
DARK = (0x1E, 0x1E, 0x1E)
TEXT = DARK
NAVY = (0x00, 0x00, 0x80)
WHITE = (0xFF, 0xFF, 0xFF)
FIELD = WHITE
BLACK = (0, 0, 0)
BORDER_GREY = (128, 128, 128)

# The game runs at 16 bits per pixel; X shows each channel rounded through
# 5 or 6 bits, so a colour can be off by up to 8 per channel.
COLOUR_TOLERANCE = 10

SCREEN_W, SCREEN_H = 640, 480      # the menu mode
MENU_X, MENU_Y = 158, 130          # 324 x 220 window centred in 640 x 480
MENU_W, MENU_H = 324, 220
EDITOR_X, EDITOR_Y = 171, 151      # 298 x 178 window centred
SETCTL_X, SETCTL_Y = 160, 190      # 320 x 100 window centred

# Allegro scancodes of the keys the tests use.
SCANCODE = {chr(ord('a') + i): 1 + i for i in range(26)}
SCANCODE.update({'Left': 82, 'Right': 83, 'Up': 84, 'Down': 85,
                 'Escape': 59, 'Return': 67})

PARK = (SCREEN_W - 1, SCREEN_H - 1)   # pointer spot that hides the cursor


def near(rgb, want, tol=COLOUR_TOLERANCE):
    """True when every channel of rgb is within tol of want."""
    return all(abs(a - b) <= tol for a, b in zip(rgb, want))


def pack565(r, g, b):
    """The 16-bit screen colour that makecol gives for r, g, b."""
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def pack555(r, g, b):
    """The 15-bit screen colour that makecol gives for r, g, b: a colour
    made by the editor of a game on a 15-bit desktop."""
    return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)


# --------------------------------------------------------------------------
# config.dat

class Player:
    """One player record of config.dat (field names as the game's)."""
    FIELDS = ('name', 'colour', 'turn_sound', 'control', 'key_up',
              'key_left', 'key_right', 'key_down', 'active', 'wins',
              'losses')

    def __init__(self, name='Player', colour=pack565(255, 0, 0),
                 turn_sound=0, control=0, key_up=84, key_left=82,
                 key_right=83, key_down=85, active=1, wins=0, losses=0):
        self.name = name
        self.colour = colour
        self.turn_sound = turn_sound
        self.control = control
        self.key_up = key_up
        self.key_left = key_left
        self.key_right = key_right
        self.key_down = key_down
        self.active = active
        self.wins = wins
        self.losses = losses

    def keys(self):
        return (self.key_up, self.key_left, self.key_right, self.key_down)

    def __eq__(self, other):
        return all(getattr(self, f) == getattr(other, f) for f in self.FIELDS)

    def __repr__(self):
        return 'Player(%s)' % ', '.join(
            '%s=%r' % (f, getattr(self, f)) for f in self.FIELDS)


class Config:
    """The settings and roster of config.dat, in file order."""

    def __init__(self, speed=5, width=800, height=600, mortar_fire=1,
                 mortar_delay=75, players=()):
        self.speed = speed
        self.width = width
        self.height = height
        self.mortar_fire = mortar_fire
        self.mortar_delay = mortar_delay
        self.players = list(players)

    def settings(self):
        return (self.speed, self.width, self.height, self.mortar_fire,
                self.mortar_delay)

    def encode(self):
        out = struct.pack('<6i', *self.settings(), len(self.players))
        for p in self.players:
            name = p.name.encode('latin-1')
            out += struct.pack('<i', len(name)) + name
            out += struct.pack('<7i', p.colour, p.turn_sound, p.control,
                               p.key_up, p.key_left, p.key_right, p.key_down)
            out += struct.pack('<B2i', p.active, p.wins, p.losses)
        return out

    @staticmethod
    def decode(data):
        """Parses the whole file strictly: any short or left-over byte is
        an AssertionError naming the offset."""
        if len(data) < 24:
            raise AssertionError('config.dat is %d bytes, shorter than its '
                                 '24-byte header' % len(data))
        values = struct.unpack_from('<6i', data, 0)
        cfg = Config(*values[:5])
        count, pos = values[5], 24
        for i in range(count):
            if pos + 4 > len(data):
                raise AssertionError('record %d cut off at %d' % (i, pos))
            (length,) = struct.unpack_from('<i', data, pos)
            end = pos + 41 + length
            if length < 0 or end > len(data):
                raise AssertionError('record %d at %d: name length %d does '
                                     'not fit the file' % (i, pos, length))
            name = data[pos + 4:pos + 4 + length].decode('latin-1')
            f = struct.unpack_from('<7iB2i', data, pos + 4 + length)
            cfg.players.append(Player(name, *f))
            pos = end
        if pos != len(data):
            raise AssertionError('config.dat has %d bytes after its %d '
                                 'records' % (len(data) - pos, count))
        return cfg

    def __repr__(self):
        return 'Config(%r, players=%r)' % (self.settings(), self.players)


# --------------------------------------------------------------------------
# Screenshots and the texts on them

class Shot:
    """A screenshot of the game window: width x height RGB pixels with the
    window's top-left pixel at (0, 0)."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    def px(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise AssertionError('pixel (%d, %d) outside the %d x %d window'
                                 % (x, y, self.width, self.height))
        o = 3 * (y * self.width + x)
        return tuple(self.rgb[o:o + 3])

    def save_png(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        ppm = b'P6\n%d %d\n255\n' % (self.width, self.height) + self.rgb
        subprocess.run(['convert', 'ppm:-', 'png:' + path], input=ppm,
                       check=True)

    def region_all(self, x0, y0, x1, y1, want, tol=COLOUR_TOLERANCE):
        """None when every pixel of the inclusive box has colour want, else
        the first (x, y, rgb) that has not."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                p = self.px(x, y)
                if not near(p, want, tol):
                    return (x, y, p)
        return None

    def count_colour(self, x0, y0, x1, y1, want, tol=COLOUR_TOLERANCE):
        """How many pixels of the inclusive box have colour want."""
        return sum(1 for x, y in colour_positions(self, want, tol)
                   if x0 <= x <= x1 and y0 <= y <= y1)


def first_difference(shot, ref, exclude=(), tol=0):
    """The first (x, y, got, want) where shot differs from ref by more than
    tol in a channel, passing over the inclusive boxes (x0, y0, x1, y1) in
    exclude; None when they agree everywhere else."""
    if (shot.width, shot.height) != (ref.width, ref.height):
        return (-1, -1, (shot.width, shot.height), (ref.width, ref.height))
    w = shot.width
    for y in range(shot.height):
        skip = sorted((x0, x1) for x0, y0, x1, y1 in exclude
                      if y0 <= y <= y1)
        spans, x = [], 0
        for x0, x1 in skip:
            if x0 > x:
                spans.append((x, x0))
            x = max(x, x1 + 1)
        if x < w:
            spans.append((x, w))
        for a, b in spans:
            o, e = 3 * (y * w + a), 3 * (y * w + b)
            if shot.rgb[o:e] == ref.rgb[o:e]:
                continue
            for xx in range(a, b):
                p, q = shot.px(xx, y), ref.px(xx, y)
                if not near(p, q, tol):
                    return (xx, y, p, q)
    return None


def parse_ppm(data):
    """(width, height, rgb bytes) of a binary P6 image with maxval 255."""
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b'P6' or fields[3] != b'255':
        raise RuntimeError('unexpected image header %r' % fields)
    w, h = int(fields[1]), int(fields[2])
    pos += 1
    return w, h, data[pos:pos + 3 * w * h]


def _glyph_rows(ch):
    hexrows = GLYPHS.get(ord(ch), GLYPHS[ord('?')])
    return [int(hexrows[2 * i:2 * i + 2], 16) for i in range(8)]


@functools.lru_cache(maxsize=256)
def _text_mask(text):
    """(ink, blank): the pixel offsets inside the 8-pixel-high text cell
    band that the font lights for text, and those it leaves dark."""
    ink, blank = [], []
    for i, ch in enumerate(text):
        for row, bits in enumerate(_glyph_rows(ch)):
            for col in range(8):
                (ink if bits & (0x80 >> col) else blank).append(
                    (8 * i + col, row))
    return ink, blank


def text_at(shot, x, y, text, fg, bg=None, tol=COLOUR_TOLERANCE):
    """True when text stands at (x, y) in colour fg: every pixel the font
    lights has fg and every other pixel of its cells has not (or, with bg
    given, has bg)."""
    if x < 0 or y < 0 or x + 8 * len(text) > shot.width or y + 8 > shot.height:
        return False
    ink, blank = _text_mask(text)
    for dx, dy in ink:
        if not near(shot.px(x + dx, y + dy), fg, tol):
            return False
    for dx, dy in blank:
        p = shot.px(x + dx, y + dy)
        if (bg is not None and not near(p, bg, tol)) or (
                bg is None and near(p, fg, tol)):
            return False
    return True


def colour_positions(shot, colour, tol=COLOUR_TOLERANCE):
    """Every (x, y) whose pixel has colour, in reading order; found with a
    regular expression over the raw bytes, as a loop over the pixels in
    Python would take most of a second."""
    cls = b''.join(b'[%s-%s]' % (re.escape(bytes([max(0, c - tol)])),
                                 re.escape(bytes([min(255, c + tol)])))
                   for c in colour)
    pattern = re.compile(b'(?=' + cls + b')', re.DOTALL)
    w = shot.width
    return [divmod(m.start() // 3, w)[::-1]
            for m in pattern.finditer(shot.rgb) if m.start() % 3 == 0]


def find_text(shot, text, fg, bg=None, region=None, tol=COLOUR_TOLERANCE):
    """Top-left corner (x, y) of the first place where text stands in colour
    fg (on bg when given) with its corner inside region (x0, y0, x1, y1,
    inclusive; the whole window by default), or None."""
    x0, y0, x1, y1 = region or (0, 0, shot.width - 1, shot.height - 1)
    x1 = min(x1, shot.width - 8 * len(text))
    y1 = min(y1, shot.height - 8)
    ink, _ = _text_mask(text)
    if not ink:
        raise ValueError('cannot look for a text without ink: %r' % text)
    ax, ay = ink[0]   # anchor: the first lit pixel of the first glyph
    for px, py in colour_positions(shot, fg, tol):
        x, y = px - ax, py - ay
        if x0 <= x <= x1 and y0 <= y <= y1 and \
                text_at(shot, x, y, text, fg, bg, tol):
            return (x, y)
    return None


_GLYPH_TABLES = {}


def _glyph_table(rows):
    """Character by its first rows glyph rows; where those rows cannot tell
    characters apart the lowest code wins (a blank over an underscore)."""
    if rows not in _GLYPH_TABLES:
        table = {}
        for c in sorted(GLYPHS):
            table.setdefault(tuple(_glyph_rows(chr(c))[:rows]), chr(c))
        _GLYPH_TABLES[rows] = table
    return _GLYPH_TABLES[rows]


def read_text(shot, x, y, fg, length, rows=8, tol=COLOUR_TOLERANCE):
    """Reads length character cells from (x, y) rightwards, in colour fg,
    looking at the top rows rows of each cell: each cell becomes its
    character, '?' when no glyph matches. Trailing blanks are dropped."""
    table = _glyph_table(rows)
    out = []
    for i in range(length):
        cell = []
        for row in range(rows):
            bits = 0
            for col in range(8):
                px = x + 8 * i + col
                if px < shot.width and y + row < shot.height and \
                        near(shot.px(px, y + row), fg, tol):
                    bits |= 0x80 >> col
            cell.append(bits)
        out.append(table.get(tuple(cell), '?'))
    return ''.join(out).rstrip()


def read_line(shot, x0, x1, y, fg, tol=COLOUR_TOLERANCE):
    """The text in colour fg whose cells start at row y somewhere between
    columns x0 and x1, wherever it begins: '' when nothing of fg is there.
    Glyphs may leave their left columns dark, so each of the eight starts
    up to the first lit column is tried and the best reading kept."""
    left = None
    for x in range(x0, x1 + 1):
        if any(near(shot.px(x, y + r), fg, tol) for r in range(8)):
            left = x
            break
    if left is None:
        return ''
    best = ''
    for start in range(max(x0, left - 7), left + 1):
        text = read_text(shot, start, y, fg, (x1 + 1 - start) // 8).strip()
        if text.count('?') < best.count('?') or not best:
            best = text
    return best


def centred_x(cx, text):
    """Left edge of text drawn centred on cx by Allegro (8-pixel font)."""
    return cx - (8 * len(text)) // 2


# The header of an X window dump: 25 big-endian 32-bit fields.
XWD_FIELDS = ('header_size version format depth width height xoffset '
              'byte_order unit bit_order pad bits_per_pixel bytes_per_line '
              'visual_class red_mask green_mask blue_mask bits_per_rgb '
              'colormap_entries ncolours').split()


def _channel_table(mask):
    """The 8-bit value of each 16-bit pixel's channel under mask, widened
    as X widens it (the channel's bits repeated downwards)."""
    shift = (mask & -mask).bit_length() - 1
    bits = bin(mask).count('1')
    top = (1 << bits) - 1
    return [((((v & mask) >> shift) * 255 + top // 2) // top)
            for v in range(65536)]


@functools.lru_cache(maxsize=4)
def _pixel_table(masks):
    """The 3 RGB bytes of every 16-bit pixel value under masks."""
    r, g, b = (_channel_table(m) for m in masks)
    return [bytes((r[v], g[v], b[v])) for v in range(65536)]


def crop_xwd(data, box, masks=None):
    """The box (x0, y0, x1, y1, exclusive at the right and bottom) of an
    X window dump as a Shot. A dump of 24 bits is read by ImageMagick; one
    of 15 or 16 bits (two bytes a pixel, TrueColor) by its header's colour
    masks (or by masks when given), which ImageMagick reads wrongly at 15
    bits."""
    f = dict(zip(XWD_FIELDS, struct.unpack('>20I', data[:80])))
    x0, y0 = box[0], box[1]
    x1, y1 = min(box[2], f['width']), min(box[3], f['height'])
    if f['bits_per_pixel'] != 16:
        ppm = subprocess.run(['convert', 'xwd:-', 'ppm:-'], input=data,
                             stdout=subprocess.PIPE, check=True, timeout=30)
        w, _, rgb = parse_ppm(ppm.stdout)
        rows = [rgb[3 * (y * w + x0):3 * (y * w + x1)] for y in range(y0, y1)]
        return Shot(x1 - x0, len(rows), b''.join(rows))
    if f['visual_class'] != 4:   # TrueColor
        raise RuntimeError('cannot read a dump of visual class %d'
                           % f['visual_class'])
    table = _pixel_table(masks or (f['red_mask'], f['green_mask'],
                                   f['blue_mask']))
    start = f['header_size'] + 12 * f['ncolours']
    order = '<' if f['byte_order'] == 0 else '>'
    line = f['bytes_per_line']
    rows = []
    for y in range(y0, y1):
        o = start + y * line + 2 * x0
        n = x1 - x0
        pixels = struct.unpack('%s%dH' % (order, n), data[o:o + 2 * n])
        rows.append(b''.join(map(table.__getitem__, pixels)))
    return Shot(x1 - x0, len(rows), b''.join(rows))


# --------------------------------------------------------------------------
# The X server

def _die_with_parent():
    """Run in a child before it starts: the kernel kills it when the test
    process dies, even by a timeout's SIGKILL, so that no X server or game
    is left behind."""
    libc = ctypes.CDLL(ctypes.util.find_library('c'), use_errno=True)
    libc.prctl(1, signal.SIGKILL)   # PR_SET_PDEATHSIG


class XServer:
    """One Xvfb with a 1024 x 768 screen of depth bits per pixel (24, or 16
    or 15 for a server of fewer colours) on a display number that Xvfb
    picks itself (-displayfd), so servers of parallel tests never meet."""

    def __init__(self, log_path, depth=24):
        read_fd, write_fd = os.pipe()
        self.depth = depth
        self.log = open(log_path, 'wb')
        self.proc = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_fd), '-screen', '0',
             '1024x768x%d' % depth, '-nolisten', 'tcp', '-noreset'],
            pass_fds=(write_fd,), stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True, preexec_fn=_die_with_parent)
        os.close(write_fd)
        number = b''
        deadline = time.time() + 30
        while not number.endswith(b'\n'):
            if time.time() > deadline or self.proc.poll() is not None:
                os.close(read_fd)
                self.stop()
                raise RuntimeError('Xvfb did not start (see %s)' % log_path)
            chunk = os.read(read_fd, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_fd)
        self.display = ':' + number.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


# --------------------------------------------------------------------------
# The game

class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong),
                ('send_event', ctypes.c_int), ('display', ctypes.c_void_p),
                ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [('xclient', _XClientMessageEvent),
                ('pad', ctypes.c_long * 24)]


# Runs a command as the unprivileged user nobody (from root).
NOBODY = ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups']


FAKE_XMESSAGE = """#!/bin/sh
# Stands in for xmessage so that allegro_message never waits: keeps the
# arguments of each call, one per line, in a file of its own.
n=$(date +%s%N)
for a in "$@"; do printf '%s\\036' "$a"; done > "{dir}/xmessage-$n-$$.args"
exit 0
"""


class Game:
    """The coilrunner binary running in its own folder on one X server."""

    def __init__(self, case, xserver, workdir, config=None,
                 missing_sounds=()):
        self.case = case
        self.xserver = xserver
        self.root = workdir
        self.dir = os.path.join(workdir, 'game')
        self.proc = None
        self.window = None
        self.placed = None      # the window's x, y, width, height
        self.pointer = None     # where move() put the pointer
        self.last_shot = None
        self.shot_count = 0
        self.query_port = free_udp_port()
        os.makedirs(os.path.join(self.dir, 'sounds'))
        for name in sorted(os.listdir(ARGS.sounds)):
            if name.endswith('.wav') and name[:-4] not in missing_sounds:
                os.symlink(os.path.join(ARGS.sounds, name),
                           os.path.join(self.dir, 'sounds', name))
        if config is not None:
            data = config.encode() if isinstance(config, Config) else config
            with open(self.config_path(), 'wb') as f:
                f.write(data)
        # Allegro reads allegro.cfg from the folder named by ALLEGRO; the
        # windowed driver lets the pointer click where it is.
        with open(os.path.join(workdir, 'allegro.cfg'), 'w') as f:
            f.write('[graphics]\ngfx_card = XWIN\n')
        self.bin = os.path.join(workdir, 'bin')
        os.makedirs(self.bin)
        with open(os.path.join(self.bin, 'xmessage'), 'w') as f:
            f.write(FAKE_XMESSAGE.replace('{dir}', workdir))
        os.chmod(os.path.join(self.bin, 'xmessage'), 0o755)

    # -- the process -------------------------------------------------------

    def env(self):
        env = dict(os.environ)
        env.update(DISPLAY=self.xserver.display, ALLEGRO=self.root,
                   HOME=self.root,
                   PATH=self.bin + os.pathsep + env.get('PATH', ''))
        env.pop('XAUTHORITY', None)
        # The Network dialog's query for hosts goes to every machine of the
        # local network on the game's own port unless told otherwise: a
        # test's game asks loopback, on a port that was free, so that no
        # game of a person or of another test answers it.
        env.setdefault('COILRUNNER_LAN_QUERY',
                       '127.255.255.255:%d' % self.query_port)
        # A game that hosts asks no router for its port from here.
        env.setdefault('COILRUNNER_PORT_MAP', 'off')
        # A game it hosts answers the query on that port too, never on the
        # port every game of the machine shares.
        env.setdefault('COILRUNNER_QUERY_PORT', str(self.query_port))
        return env

    def command(self):
        return [os.path.abspath(ARGS.binary)]

    def cwd(self):
        return self.dir

    def start(self, *args, as_nobody=False, wrapper=(), env_changes=None):
        """Starts the program with the command line arguments args;
        as_nobody runs it as the unprivileged user nobody (the caller must
        be root), with the run's folders opened to that user; wrapper is a
        command put before it (such as prlimit); env_changes sets variables
        of its environment, a value of None taking the variable away."""
        self.stdout = open(os.path.join(self.root, 'stdout.txt'), 'wb')
        self.stderr = open(os.path.join(self.root, 'stderr.txt'), 'wb')
        self.proc = self.spawn(as_nobody, self.stdout, self.stderr, wrapper,
                               args, env_changes)
        return self

    def spawn(self, as_nobody=False, stdout=None, stderr=None, wrapper=(),
              args=(), env_changes=None):
        """Another process of the program in this game's folder and
        environment (its messages land with this game's), with the
        arguments and env_changes of start; returns the Popen."""
        env = self.env()
        for name, value in (env_changes or {}).items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        command = list(wrapper) + self.command() + list(args)
        if as_nobody:
            command = NOBODY + command
            for folder in (os.path.dirname(self.root), self.root, self.dir):
                os.chmod(folder, 0o777 if folder != os.path.dirname(
                    self.root) else 0o755)
        return subprocess.Popen(
            command, cwd=self.cwd(), env=env,
            stdin=subprocess.DEVNULL, stdout=stdout or subprocess.DEVNULL,
            stderr=stderr or subprocess.DEVNULL,
            start_new_session=True, preexec_fn=_die_with_parent)

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def logs(self):
        out = []
        for name in ('stdout.txt', 'stderr.txt'):
            try:
                with open(os.path.join(self.root, name), 'rb') as f:
                    text = f.read().decode('latin-1').strip()
            except OSError:
                text = ''
            if text:
                out.append('%s:\n%s' % (name, text[-2000:]))
        return '\n'.join(out)

    def wait_exit(self, timeout=30):
        """The exit code, within timeout seconds (the game rests 2 s at
        quit)."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.fail('the program to end within %d s' % timeout)

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        for f in ('stdout', 'stderr'):
            if hasattr(self, f):
                getattr(self, f).close()

    # -- files -------------------------------------------------------------

    def output(self, name):
        """What the program wrote to 'stdout' or 'stderr' so far."""
        getattr(self, name).flush()
        with open(os.path.join(self.root, name + '.txt'), 'rb') as f:
            return f.read().decode('latin-1')

    def config_path(self):
        return os.path.join(self.dir, 'config.dat')

    def config_bytes(self):
        with open(self.config_path(), 'rb') as f:
            return f.read()

    def config(self):
        return Config.decode(self.config_bytes())

    def messages(self):
        """The texts that allegro_message showed, oldest first: the last
        argument of each xmessage call, or the program's stdout when none
        was made."""
        calls = sorted(n for n in os.listdir(self.root)
                       if n.startswith('xmessage-'))
        out = []
        for name in calls:
            with open(os.path.join(self.root, name), 'rb') as f:
                args = f.read().decode('latin-1').split('\036')[:-1]
            if args:
                out.append(args[-1])
        return out

    # -- failing with a picture --------------------------------------------

    def fail(self, expected, shot=None):
        """Ends the test: saves the screenshot (the latest one when none is
        given) and says what was expected."""
        shot = shot or self.last_shot
        where = ''
        if shot is None and self.running():
            try:
                shot = self.shot()
            except Exception:   # the window may be gone; say so below
                shot = None
        if shot is not None:
            path = self.case.out_path('FAILED-%d.png' % self.shot_count)
            shot.save_png(path)
            where = '\nscreenshot: %s' % path
        state = 'running' if self.running() else (
            'ended with %s' % (self.proc.returncode if self.proc else '-'))
        raise AssertionError('expected %s (program %s)%s\n%s' % (
            expected, state, where, self.logs()))

    # -- the window --------------------------------------------------------

    def xdotool(self, *args, check=True):
        r = subprocess.run(['xdotool'] + [str(a) for a in args],
                           env=self.env(), stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=30)
        if check and r.returncode != 0:
            raise RuntimeError('xdotool %s failed: %s' % (
                ' '.join(map(str, args)), r.stderr.decode().strip()))
        return r.stdout.decode()

    def find_window(self, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if not self.running():
                self.fail('the game window to open')
            ids = self.xdotool('search', '--onlyvisible', '--name',
                               'oilrunner', check=False).split()
            if ids:
                self.window = ids[-1]
                return self.window
            time.sleep(0.1)
        self.fail('a window named Coilrunner within %d s' % timeout)

    def geometry(self):
        """(x, y, width, height) of the game window on the X screen."""
        for attempt in range(2):
            if self.window is None:
                self.find_window()
            out = self.xdotool('getwindowgeometry', '--shell', self.window,
                               check=False)
            values = dict(re.findall(r'(\w+)=(-?\d+)', out))
            if 'WIDTH' in values:
                self.placed = tuple(int(values[k])
                                    for k in ('X', 'Y', 'WIDTH', 'HEIGHT'))
                return self.placed
            self.window = None   # it was made anew; look again
        self.fail('the game window to be there')

    def press_close_button(self):
        """Sends the window what a window manager sends when its close
        button is pressed: a WM_DELETE_WINDOW client message. xdotool has
        no such command, so libX11 is called directly."""
        x11 = ctypes.CDLL(ctypes.util.find_library('X11') or 'libX11.so.6')
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p,
                                    ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                   ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(_XEvent)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.xserver.display.encode())
        if not display:
            raise RuntimeError('cannot open %s' % self.xserver.display)
        try:
            event = _XEvent()
            msg = event.xclient
            msg.type = 33                      # ClientMessage
            msg.window = int(self.window or self.find_window())
            msg.message_type = x11.XInternAtom(display, b'WM_PROTOCOLS', 0)
            msg.format = 32
            msg.data[0] = x11.XInternAtom(display, b'WM_DELETE_WINDOW', 0)
            if not x11.XSendEvent(display, msg.window, 0, 0,
                                  ctypes.byref(event)):
                raise RuntimeError('XSendEvent failed')
            x11.XFlush(display)
        finally:
            x11.XCloseDisplay(display)

    def window_depth(self):
        """The bits per pixel of the game window, as a dump of it says."""
        xwd = subprocess.run(['xwd', '-silent', '-id', self.window or
                              self.find_window()], env=self.env(),
                             stdout=subprocess.PIPE, check=True, timeout=30)
        header = struct.unpack('>20I', xwd.stdout[:80])
        return dict(zip(XWD_FIELDS, header))['depth']

    def wait_title_text(self, test, what, timeout=20):
        """Waits until test(the window's title) is true (the title of the
        X window, not a dialog's)."""
        until = time.time() + timeout
        while time.time() < until:
            if test(self.title()):
                return
            time.sleep(0.1)
        self.fail('a window title %s, not %r' % (what, self.title()))

    def title(self):
        return self.xdotool('getwindowname', self.window or
                            self.find_window()).strip()

    def shot(self):
        """A screenshot of the game window. On a 24-bit server the root
        window is dumped and cut to the game's; on a 15- or 16-bit one the
        game's window alone, since xwd composes the root of such a server
        with a window of its own colour map into a 24-bit picture whose
        colours are wrong."""
        for attempt in range(2):
            gx, gy, gw, gh = self.geometry()
            if self.xserver.depth == 24:
                what = ['-root']
                box = (max(gx, 0), max(gy, 0), gx + gw, gy + gh)
            else:
                what, box = ['-id', self.window], (0, 0, gw, gh)
            xwd = subprocess.run(['xwd', '-silent'] + what, env=self.env(),
                                 stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, timeout=30)
            if xwd.returncode == 0:
                break
            self.window = None   # made anew while it was dumped
        else:
            self.fail('a dump of the game window')
        self.shot_count += 1
        self.last_shot = crop_xwd(xwd.stdout, box)
        return self.last_shot

    def save(self, shot, name, readme=False):
        """Saves the shot into --out; one of the README's pictures
        (readme) also into $COILRUNNER_SAVE_SHOTS when it is set."""
        shot.save_png(self.case.out_path(name))
        extra = os.environ.get('COILRUNNER_SAVE_SHOTS')
        if extra and readme:
            shot.save_png(os.path.join(extra, name))

    def wait_for(self, what, test, timeout=30, interval=0.15):
        """Polls screenshots until test(shot) is true and returns the shot;
        fails with the last one after timeout seconds."""
        deadline = time.time() + timeout
        while True:
            if not self.running():
                self.fail(what)
            shot = self.shot()
            if test(shot):
                return shot
            if time.time() > deadline:
                self.fail('%s within %d s' % (what, timeout), shot)
            time.sleep(interval)

    def wait_text(self, text, fg, bg=None, region=None, timeout=30):
        """Waits until text shows; returns (shot, (x, y))."""
        found = []

        def seen(shot):
            found[:] = [find_text(shot, text, fg, bg, region)]
            return found[0] is not None
        shot = self.wait_for('the text %r in %r%s' % (
            text, fg, ' within %r' % (region,) if region else ''), seen,
            timeout)
        return shot, found[0]

    def wait_title(self, title, timeout=30):
        """Waits for a window title text (white on navy); returns the
        window's corner (x, y) and the shot."""
        self.park()   # the pointer may stand where the title comes
        _, (tx, ty) = self.wait_text(title, WHITE, NAVY, timeout=timeout)
        return (tx - 4, ty - 5), self.settled(
            lambda s: text_at(s, tx, ty, title, WHITE, NAVY))

    def settled(self, test):
        """A shot taken once the dialog that test finds is up and the
        pointer has been parked again (a move made while the program
        changed its mode is lost, and its cursor then stands in the middle
        of the screen)."""
        self.park(force=True)
        return self.wait_for('the dialog to stay', test)

    # -- input -------------------------------------------------------------

    def move(self, x, y):
        """Moves the pointer to (x, y) of the window (placed as the latest
        screenshot found it)."""
        gx, gy, _, _ = self.placed or self.geometry()
        self.xdotool('mousemove', gx + x, gy + y)
        self.pointer = (x, y, self.placed)

    def park(self, force=False):
        """Moves the pointer to the window's bottom-right pixel, where
        Allegro's cursor covers nothing a test looks at; keys then go to
        the window under it. Nothing is done when it is parked there
        already, unless forced: Allegro learns the pointer's place only
        from motion, and puts its cursor back in the middle after a mode
        change."""
        _, _, gw, gh = self.placed or self.geometry()
        if not force and self.pointer == (gw - 1, gh - 1, self.placed):
            return
        for d in (3, 2, 1):
            self.move(gw - d, gh - d)
            time.sleep(0.04)
        time.sleep(0.06)

    def click(self, x, y, hold=0.12):
        """Presses and releases the left button at (x, y) of the window; the
        press is held long enough for the program's polling to see it."""
        self.move(x, y)
        time.sleep(0.08)
        self.xdotool('mousedown', 1)
        time.sleep(hold)
        self.xdotool('mouseup', 1)
        time.sleep(0.08)

    def drag(self, x0, y0, x1, y1, steps=8):
        self.move(x0, y0)
        time.sleep(0.08)
        self.xdotool('mousedown', 1)
        time.sleep(0.15)
        for i in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
            time.sleep(0.05)
        time.sleep(0.15)
        self.xdotool('mouseup', 1)
        time.sleep(0.1)
        self.park()

    def double_click(self, x, y):
        """Two presses at (x, y) of the window, each held long enough for
        the program's polling to see it, well inside the program's 400 ms."""
        self.move(x, y)
        time.sleep(0.08)
        for _ in range(2):
            self.xdotool('mousedown', 1)
            time.sleep(0.05)
            self.xdotool('mouseup', 1)
            time.sleep(0.05)

    def key(self, name, hold=0.06):
        """Presses and releases one key (xdotool key name) into the window:
        the pointer is parked inside it first, as keys go to the window
        under the pointer."""
        self.park()
        self.xdotool('keydown', name)
        time.sleep(hold)
        self.xdotool('keyup', name)
        time.sleep(0.04)

    def hold_key(self, name, seconds):
        self.key(name, hold=seconds)

    def type_text(self, text):
        self.park()
        self.xdotool('type', '--delay', 40, text)
        time.sleep(0.05)


# --------------------------------------------------------------------------
# Screen helpers that know the menu

def window_width(shot, x, y):
    """The width w of the window whose corner is (x, y), measured along its
    navy title bar (columns x+3 to x+w-3)."""
    end = x + 3
    while end + 1 < shot.width and near(shot.px(end + 1, y + 4), NAVY):
        end += 1
    return end + 3 - x


def menu_title_seen(shot, x=MENU_X, y=MENU_Y):
    return text_at(shot, x + 4, y + 5, 'Coilrunner', WHITE, NAVY)


def list_rows(shot, list_x, list_y, list_h, chars):
    """The texts of the visible rows of a list box whose well is at
    (list_x, list_y) and list_h high: each row read in dark text, or in
    white when it is the selected row (white on the dark bar, which fills
    the row's left margin). The well's white inner outline covers the
    bottom line of a row that reaches it, so that line is not read."""
    out = []
    for i in range((list_h - 3) // 8):
        y = list_y + 3 + 8 * i
        x = list_x + 10
        selected = near(shot.px(x - 2, y + 1), TEXT)
        rows = min(8, list_y + list_h - 2 - y)
        out.append(read_text(shot, x, y, WHITE if selected else TEXT, chars,
                             rows))
    return out


def roster_rows(shot, x=MENU_X, y=MENU_Y):
    """The nine visible rows of the main menu's roster list (34 cells fit
    left of the scroll bar)."""
    return list_rows(shot, x + 8, y + 32, 76, 34)


def row_text(player, wins=None, losses=None):
    """The list row of a player as the menu writes it."""
    return '%s%s -- Wins: %d Losses: %d' % (
        '*' if player.active else ' ', player.name,
        player.wins if wins is None else wins,
        player.losses if losses is None else losses)


# --------------------------------------------------------------------------
# Test cases

class GameTestCase(unittest.TestCase):
    """A test case with its own X server and folder; self.game() starts
    the program."""

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix='coilrunner-e2e-')
        self.xserver = XServer(os.path.join(self.workdir, 'xvfb.log'))
        self.games = []

    def tearDown(self):
        outcome = getattr(self, '_outcome', None)
        failed = outcome is not None and not getattr(outcome, 'success', True)
        for g in self.games:
            if failed and g.running():
                try:
                    g.shot().save_png(self.out_path('at-failure.png'))
                except Exception:   # the picture is only a help
                    pass
            g.stop()
        self.xserver.stop()
        if failed:
            print('test folder kept: %s' % self.workdir, file=sys.stderr)
        else:
            shutil.rmtree(self.workdir, ignore_errors=True)

    def assert_failed_start(self, g, sample, config, before, what):
        """The start-up failure for a sample: exit code 1, one message that
        names sounds/SAMPLE.wav with a reason, config.dat byte for byte as
        CONFIG, and the folder holding the files BEFORE, no more."""
        rc = g.wait_exit(30)
        if rc != 1:
            g.fail('exit code 1 with %s, got %s' % (what, rc))
        msgs = g.messages()
        want = 'Cannot load sounds/%s.wav: ' % sample
        if len(msgs) != 1 or not msgs[0].startswith(want):
            g.fail('one message beginning %r, got %r' % (want, msgs))
        if not msgs[0][len(want):].strip():
            g.fail('a reason after %r, got %r' % (want, msgs[0]))
        self.assertEqual(g.config_bytes(), config,
                         'config.dat must stay byte for byte')
        self.assertEqual(sorted(os.listdir(g.dir)), before,
                         'no file may be left in the folder')

    def out_path(self, name):
        suite = os.path.splitext(os.path.basename(sys.argv[0]))[0]
        return os.path.join(ARGS.out, suite, self._testMethodName, name)

    def game(self, config=None, missing_sounds=(), start=True):
        g = Game(self, self.xserver, os.path.join(
            self.workdir, 'run%d' % len(self.games)), config, missing_sounds)
        self.games.append(g)
        return g.start() if start else g

    # -- common steps ------------------------------------------------------

    def start_menu(self, config=None):
        """Starts the game and waits for the main menu at its centred place;
        returns the game and the first shot of the menu."""
        g = self.game(config)
        g.find_window()
        return g, self.wait_menu(g)

    def wait_menu(self, g, x=MENU_X, y=MENU_Y, timeout=30):
        g.wait_for('the main menu with its title bar at (%d, %d)' % (x, y),
                   lambda s: menu_title_seen(s, x, y), timeout)
        return g.settled(lambda s: menu_title_seen(s, x, y))

    def quit_game(self, g):
        """Quit asked with the q key and confirmed with o; returns the
        exit code."""
        g.key('q')
        g.wait_title('Quit Coilrunner')
        g.key('o')
        return g.wait_exit()

    def assertRows(self, g, shot, expected, x=MENU_X, y=MENU_Y):
        rows = roster_rows(shot, x, y)
        if rows[:len(expected)] != list(expected):
            g.fail('list rows %r, read %r' % (list(expected), rows), shot)
        return rows


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--binary', required=True)
    parser.add_argument('--sounds', required=True)
    parser.add_argument('--out', required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.out = os.path.abspath(ARGS.out)
    ARGS.sounds = os.path.abspath(ARGS.sounds)
    for tool in ('Xvfb', 'xdotool', 'xwd', 'convert'):
        if shutil.which(tool) is None:
            sys.exit('%s is missing (tools/setup-deps.sh installs it)' % tool)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
