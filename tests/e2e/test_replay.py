"""Replays on the real program: R at a round's result replays it under the
title "Coilrunner - Replay" and ends on the live round's screen with a note
below, the round is saved into replays/ beside config.dat, and
--replay FILE shows that file to the same end and exits 0 without writing;
files that cannot be played and a wrong command line say so and write
nothing."""

import os
import struct
import time

from harness import (Config, GameTestCase, WHITE, centred_x,
                     first_difference, main, text_at)
from test_play import WASD, PlayTestCase, player, RED, GREEN

OVER_NOTE = 'That was a replay: R shows it again'
VIEWER_PROMPT = 'Press ENTER/trigger or ESC to quit'
TITLE = 'Coilrunner'
REPLAY_TITLE = 'Coilrunner - Replay'


def wait_window_name(g, name, timeout=30):
    """Polls the X window's name until it is name."""
    deadline = time.time() + timeout
    seen = None
    while time.time() < deadline:
        seen = g.title()
        if seen == name:
            return
        time.sleep(0.05)
    g.fail('the window named %r, last %r' % (name, seen))


def note_shown(shot):
    return text_at(shot, centred_x(shot.width // 2, OVER_NOTE),
                   shot.height // 2 + 16, OVER_NOTE, WHITE)


def note_box(shot):
    """The row of the replay's note, left out when screens are compared."""
    y = shot.height // 2 + 16
    return (0, y, shot.width - 1, y + 7)


def replay_bytes(width=320, height=240, version=1, players=2, cut=0):
    """A replay file of two players and no commands, written field by
    field; the round is 400 steps, longer than straight worms live."""
    out = b'CRRP' + struct.pack('<I', version)
    out += struct.pack('<5i', 5, width, height, 0, 75)
    out += struct.pack('<IiII', 12345, 75, 400, players)
    for name in (b'Al', b'Bo')[:players]:
        out += struct.pack('<I', len(name)) + name
        out += struct.pack('<3i', 0xF800, 0, 0)
    out += struct.pack('<I', 0)
    return out[:len(out) - cut] if cut else out


class Replays(PlayTestCase):

    def test_instant_replay_then_the_saved_file(self):
        # Slow steps on a wide field: the worms live a second or more.
        al = player('Al', RED)
        bo = player('Bo', GREEN, **WASD)
        cfg = Config(20, 480, 360, 0, 100, [al, bo])
        g, shot = self.start_menu(cfg)
        shot = self.start_play(g, 480, 360)
        self.start_round(g, shot, [RED, GREEN])
        winner, live = self.wait_result(g, [al, bo])
        g.save(live, 'live-end.png')
        saved = sorted(os.listdir(os.path.join(g.dir, 'replays')))
        if len(saved) != 1 or not saved[0].endswith('.replay'):
            g.fail('one replay file in replays/, found %r' % saved, live)

        # R, and at once space: the replay holds still under its title
        # until space again.
        g.park()
        g.xdotool('key', '--delay', 30, 'r', 'space')
        wait_window_name(g, REPLAY_TITLE)
        time.sleep(0.3)
        self.assertEqual(g.title(), REPLAY_TITLE, 'paused')
        g.key('space')
        end = g.wait_for('the note %r under the result' % OVER_NOTE,
                         note_shown)
        g.save(end, 'replay-end.png')
        diff = first_difference(end, live, exclude=[note_box(end)])
        if diff:
            g.fail('the replay to end on the live screen; first difference '
                   '%r' % (diff,), end)
        self.assertEqual(g.title(), TITLE)

        shot = self.leave_play(g)
        self.check_scores(g, shot, self.expected_scores([al, bo], winner))
        self.assertEqual(self.quit_game(g), 0)

        # The saved round, watched in a folder of its own.
        with open(os.path.join(g.dir, 'replays', saved[0]), 'rb') as f:
            data = f.read()
        w = self.game(start=False)
        with open(os.path.join(w.dir, 'round.replay'), 'wb') as f:
            f.write(data)
        w.start('--replay', 'round.replay')
        w.find_window()
        end = w.wait_for('the note %r under the result' % OVER_NOTE,
                         note_shown)
        # The prompt says that ENTER ends the viewer; the rest is the live
        # screen.
        prompt_y = end.height // 2 + 8
        if not text_at(end, centred_x(end.width // 2, VIEWER_PROMPT),
                       prompt_y, VIEWER_PROMPT, WHITE):
            w.fail('the prompt %r under the result' % VIEWER_PROMPT, end)
        diff = first_difference(end, live, exclude=[
            note_box(end), (0, prompt_y, end.width - 1, prompt_y + 7)])
        if diff:
            w.fail('the saved replay to end on the live screen; first '
                   'difference %r' % (diff,), end)
        w.key('Escape')
        self.assertEqual(w.wait_exit(), 0)
        self.assertEqual(sorted(os.listdir(w.dir)), ['round.replay', 'sounds'],
                         'watching writes nothing')

    def test_a_round_that_cannot_be_saved_says_so_once(self):
        # replays/ is a file: no round can be saved, play goes on.
        al = player('Al', RED)
        bo = player('Bo', GREEN, **WASD)
        g = self.game(Config(5, 320, 240, 0, 100, [al, bo]), start=False)
        with open(os.path.join(g.dir, 'replays'), 'w') as f:
            f.write('not a folder')
        g.start()
        g.find_window()
        shot = self.wait_menu(g)
        shot = self.start_play(g, 320, 240)
        note = 'Replay not saved: Not a directory'
        scored = [al, bo]
        for shown in (True, False):
            self.start_round(g, shot, [RED, GREEN])
            winner, shot = self.wait_result(g, scored)
            scored = self.expected_scores(scored, winner)
            seen = text_at(shot, centred_x(160, note), 120 + 16, note, WHITE)
            if seen != shown:
                g.fail('the note %r %s' % (
                    note, 'under the first result' if shown else
                    'no more under the second'), shot)
        shot = self.leave_play(g)
        self.check_scores(g, shot, scored)
        self.assertEqual(self.quit_game(g), 0)
        with open(os.path.join(g.dir, 'replays')) as f:
            self.assertEqual(f.read(), 'not a folder')

    def test_escape_ends_a_watched_replay_at_once(self):
        g = self.game(start=False)
        with open(os.path.join(g.dir, 'long.replay'), 'wb') as f:
            f.write(replay_bytes())
        g.start('--replay', 'long.replay')
        g.find_window()
        wait_window_name(g, REPLAY_TITLE)
        g.key('Escape')
        self.assertEqual(g.wait_exit(), 0)


class RefusedReplays(GameTestCase):

    def refused(self, name, data, reason):
        g = self.game(start=False)
        if data is not None:
            with open(os.path.join(g.dir, name), 'wb') as f:
                f.write(data)
        before = sorted(os.listdir(g.dir))
        g.start('--replay', name)
        self.assertEqual(g.wait_exit(), 1, name)
        with open(os.path.join(g.root, 'stderr.txt')) as f:
            err = f.read()
        want = 'coilrunner: cannot play the replay %s: %s' % (name, reason)
        self.assertIn(want, err)
        self.assertEqual(sorted(os.listdir(g.dir)), before, 'nothing written')

    def test_files_that_cannot_be_played_say_which_and_why(self):
        cases = [
            ('missing.replay', None, 'No such file or directory'),
            ('garbage.replay', b'this is no replay at all',
             'not a replay file'),
            ('cut.replay', replay_bytes(cut=5), 'cut short'),
            ('future.replay', replay_bytes(version=4),
             'format version 4 is unknown'),
            ('alone.replay', replay_bytes(players=1),
             'damaged: fewer than two players'),
            ('huge.replay', replay_bytes(30000, 30000),
             'the play size 30000 x 30000 is refused'),
        ]
        for name, data, reason in cases:
            with self.subTest(name):
                self.refused(name, data, reason)

    def test_replay_without_its_file_gives_the_usage(self):
        g = self.game(start=False)
        g.start('--replay')
        self.assertEqual(g.wait_exit(), 2)
        with open(os.path.join(g.root, 'stderr.txt')) as f:
            err = f.read()
        self.assertIn("option '--replay' needs an argument", err)
        self.assertIn('--replay=FILE', err)
        self.assertEqual(os.listdir(g.dir), ['sounds'])


if __name__ == '__main__':
    main()
