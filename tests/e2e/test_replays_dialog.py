"""The Replays dialog on the real program: the key w of the main menu lists
the rounds saved in replays/, newest first, each with the time it ended,
its length, whether it was played across machines, how it ended and its
players' colours; a file that cannot be read is listed as damaged. ENTER
or a double click plays the selected round under the replay's title and
ESC or ENTER comes back to the list; Delete asks first, and only OK
removes the file."""

import os
import struct

from harness import (FACE, TEXT, WHITE, Config, Player, find_text, list_rows,
                     main, near, pack565)
from test_play import PlayTestCase
from test_replay import REPLAY_TITLE, wait_window_name

ROUNDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..',
                      'rounds')
RED, GREEN, BLUE, YELLOW = ((255, 0, 0), (0, 255, 0), (0, 0, 255),
                            (255, 255, 0))
# The dialog is 624 x 300, centred in the 640 x 480 menu.
LIST_X, LIST_Y, LIST_H = 8, 38, 228
ROW_CHARS = 72
TEXT_CHARS = 52   # a row's text before the players


def with_players(name, players, across_machines=False):
    """The bytes of tests/rounds/NAME.replay with its players' names and
    colours put in as given (neither changes how the round plays), and
    with across_machines the version-2 options word that says so."""
    with open(os.path.join(ROUNDS, name + '.replay'), 'rb') as f:
        data = f.read()
    version, = struct.unpack_from('<I', data, 4)
    assert version == 1
    count, = struct.unpack_from('<I', data, 40)
    assert count == len(players)
    out = bytearray(data[:44])
    if across_machines:
        out[4:8] = struct.pack('<I', 2)
        out += struct.pack('<I', 2)
    at = 44
    for new_name, rgb in players:
        length, = struct.unpack_from('<I', data, at)
        turn_sound, control = struct.unpack_from('<2i', data, at + 8 + length)
        encoded = new_name.encode()
        out += struct.pack('<I', len(encoded)) + encoded
        out += struct.pack('<3i', pack565(*rgb), turn_sound, control)
        at += 16 + length
    return bytes(out + data[at:])


# Each saved file: its name, its bytes, the row's text before the players
# and the players' colours. The rounds' winners and steps are in
# tests/unit/round_fixtures.h; every round runs at 5 ms a step.
SAVED = [
    ('2027-01-02_10-00-00.replay',
     with_players('two_people', [('Ann', RED), ('Bob', GREEN)]),
     '2027-01-02 10:00:00     0.8 s       Ann wins', [RED, GREEN]),
    ('2027-01-03_09-30-15.replay',
     with_players('tie', [('Cy', BLUE), ('Di', YELLOW)],
                  across_machines=True),
     '2027-01-03 09:30:15     0.3 s  net  tie', [BLUE, YELLOW]),
    ('2027-01-03_09-30-15_02.replay',
     with_players('eight_with_mortar',
                  [('P%d' % i, c) for i, c in enumerate(
                      [RED, GREEN, BLUE, YELLOW] * 2)]),
     '2027-01-03 09:30:15     1.2 s       P7 wins',
     [RED, GREEN, BLUE]),
]
DAMAGED = ('2027-01-04_08-00-00.replay', b'CRRP\x01\x00\x00\x00\x05',
           '2027-01-04 08:00:00  damaged: cut short (inside the header)')
# Newest first.
LISTED = [DAMAGED[2], SAVED[2][2], SAVED[1][2], SAVED[0][2]]


class ReplaysDialog(PlayTestCase):

    def open_dialog(self, g):
        g.key('w')
        (x, y), shot = g.wait_title('Replays')
        return x, y, shot

    def rows(self, shot, x, y):
        """The rows' texts; a row of a readable file up to its players."""
        rows = list_rows(shot, x + LIST_X, y + LIST_Y, LIST_H, ROW_CHARS)
        return [(r if 'damaged: ' in r else r[:TEXT_CHARS]).rstrip()
                for r in rows]

    def assert_listed(self, g, shot, x, y, expected):
        rows = self.rows(shot, x, y)
        if rows[:len(expected)] != expected or \
                any(rows[len(expected):]):
            g.fail('the rows %r, read %r' % (expected, rows), shot)

    def assert_colours(self, g, shot, x, y, row, colours):
        """The players' swatches after the row's text, in their colours
        and in order."""
        top = y + LIST_Y + 3 + 8 * row + 3
        seen = []
        for px in range(x + LIST_X + 10 + 8 * TEXT_CHARS,
                        x + LIST_X + 600):
            rgb = shot.px(px, top)
            for c in (RED, GREEN, BLUE, YELLOW):
                if near(rgb, c) and (not seen or seen[-1] != c or
                                     not near(shot.px(px - 1, top), c)):
                    seen.append(c)
        if seen[:len(colours)] != colours:
            g.fail('row %d to show the colours %r, saw %r' % (
                row, colours, seen), shot)

    def test_lists_plays_and_deletes(self):
        g = self.game(Config(players=[Player('Ann')]), start=False)
        folder = os.path.join(g.dir, 'replays')
        os.mkdir(folder)
        for name, data, _, _ in SAVED + [DAMAGED + (None,)]:
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)
        g.start()
        g.find_window()
        self.wait_menu(g)

        x, y, shot = self.open_dialog(g)
        g.save(shot, 'replays.png')
        heading = 'Ended                  Length  Net  Result'
        if find_text(shot, heading, TEXT, FACE) is None:
            g.fail('the heading %r' % heading, shot)
        self.assert_listed(g, shot, x, y, LISTED)
        for row, (_, _, _, colours) in zip((3, 2, 1), SAVED):
            self.assert_colours(g, shot, x, y, row, colours)

        # The damaged file cannot be played, and says so.
        g.key('Return')
        _, alert = g.wait_title('Watch Replay')
        if find_text(alert, 'This replay cannot be played:', TEXT,
                     FACE) is None:
            g.fail('the alert for the damaged file', alert)
        g.key('Return')

        # The oldest, played with ENTER, to its end; ESC comes back.
        x, y, shot = self.wait_dialog(g)
        g.key('End')
        g.key('Return')
        wait_window_name(g, REPLAY_TITLE)
        end, _ = g.wait_text('Press ENTER/trigger or ESC to go back', WHITE)
        g.save(end, 'replays-watched.png')
        g.key('Escape')
        x, y, shot = self.wait_dialog(g)
        self.assert_listed(g, shot, x, y, LISTED)

        # Delete asks; Cancel keeps the file, OK removes it.
        g.key('Delete')
        _, ask = g.wait_title('Delete Replay')
        if find_text(ask, '2027-01-02 10:00:00?', TEXT, FACE) is None:
            g.fail('the question to name the replay', ask)
        g.key('Escape')
        x, y, shot = self.wait_dialog(g)
        self.assertIn(SAVED[0][0], os.listdir(folder))
        g.key('Delete')
        g.wait_title('Delete Replay')
        g.key('o')
        g.wait_for('the list without the oldest',
                   lambda s: self.rows(s, x, y)[:4] == LISTED[:3] + [''])
        self.assertNotIn(SAVED[0][0], os.listdir(folder))
        self.assertEqual(len(os.listdir(folder)), 3)

        # A double click on a row plays it: the tie, on a field too small
        # for the whole note, which shows in part once the replay is over.
        g.double_click(x + LIST_X + 40, y + LIST_Y + 3 + 8 * 2 + 3)
        wait_window_name(g, REPLAY_TITLE)
        g.wait_for('the replay\'s note', lambda s: s.width == 200 and any(
            near(s.px(px, s.height // 2 + 17), WHITE)
            for px in range(s.width)))
        g.key('Return')
        self.wait_dialog(g)

        g.key('Escape')
        self.wait_menu(g)
        self.assertEqual(self.quit_game(g), 0)

    def wait_dialog(self, g):
        (x, y), shot = g.wait_title('Replays')
        return x, y, shot

    def test_an_empty_folder_says_so(self):
        g, _ = self.start_menu(Config(players=[Player('Ann')]))
        x, y, shot = self.open_dialog(g)
        if find_text(shot, 'No saved replays yet', TEXT) is None:
            g.fail('the note of an empty list', shot)
        g.key('c')
        self.wait_menu(g)
        self.assertEqual(self.quit_game(g), 0)


if __name__ == '__main__':
    main()
