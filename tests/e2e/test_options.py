"""The Options dialog as a player meets it: the key o of the main menu opens
it, its check boxes and OK answer their keys, and Quit writes options.cfg
beside config.dat; a folder whose options were never changed gets no file;
an options.cfg that holds what no option can be is named at start-up and
kept byte for byte. The target's box takes digits only, ENTER from it
keeps the options, and an empty one is named."""

import os

from harness import (FACE, TEXT, Config, GameTestCase, Player, find_text,
                     list_rows, main)

ANN = Config(players=[Player('Ann')])


class Options(GameTestCase):

    def options_path(self, g):
        return os.path.join(g.dir, 'options.cfg')

    def test_key_o_opens_it_and_quit_writes_the_file(self):
        g, shot = self.start_menu(ANN)
        g.key('o')
        (x, y), shot = g.wait_title('Options')
        for text in ('Match to:', '0 = off (default: off)',
                     'Standings (default: off)', 'Fair starts (default: off)'):
            if find_text(shot, text, TEXT, FACE) is None:
                g.fail('the dialog to show %r' % text, shot)
        kinds = list_rows(shot, x + 8, y + 58, 22, 25)
        if kinds != ['Survival points (default)', 'Round wins']:
            g.fail('the two kinds of match, read %r' % kinds, shot)
        g.save(shot, 'options.png')
        g.key('s')
        g.key('f')
        g.key('o')   # OK
        self.wait_menu(g)
        # Opened again, it holds what OK kept; Cancel leaves it so.
        g.key('o')
        g.wait_title('Options')
        g.key('s')
        g.key('c')
        self.wait_menu(g)
        self.assertEqual(self.quit_game(g), 0)
        with open(self.options_path(g)) as f:
            text = f.read()
        for line in ('[play]', 'match_to = 0', 'match_kind = points',
                     'standings = 1', 'fair_starts = 1'):
            self.assertIn(line, text.splitlines())

    def test_the_target_takes_digits_and_enter_keeps_it(self):
        g, shot = self.start_menu(ANN)
        g.key('o')
        (x, y), shot = g.wait_title('Options')
        # Into the box, behind its "0", which goes: ENTER on an empty box
        # names what it needs and shows the dialog again.
        g.click(x + 88 + 30, y + 24 + 6)
        g.key('BackSpace')
        g.key('Return')
        _, alert = g.wait_title('Options')
        needs = 'Match to: needs a number from 0 (off) to 999'
        if find_text(alert, needs, TEXT, FACE) is None:
            g.fail('the alert to say %r' % needs, alert)
        g.key('Return')
        g.wait_for('the dialog again', lambda s: find_text(
            s, 'Match to:', TEXT, FACE) is not None)
        # A letter without a key of its own is not typed; ENTER keeps.
        for name in ('4', 'x', '2'):
            g.key(name)
        g.key('Return')
        self.wait_menu(g)
        self.assertEqual(self.quit_game(g), 0)
        with open(self.options_path(g)) as f:
            self.assertIn('match_to = 42', f.read().splitlines())

    def test_untouched_options_make_no_file(self):
        g, shot = self.start_menu(ANN)
        self.assertEqual(self.quit_game(g), 0)
        self.assertFalse(os.path.exists(self.options_path(g)))

    def test_a_damaged_file_is_named_and_kept(self):
        g = self.game(ANN, start=False)
        damaged = b'[play]\nmatch_kind = best\nmine = kept\n'
        with open(self.options_path(g), 'wb') as f:
            f.write(damaged)
        g.start()
        g.find_window()
        _, shot = g.wait_title('Options not read')
        for text in ('Cannot use options.cfg:',
                     'match_kind is "best", not points or wins'):
            if find_text(shot, text, TEXT, FACE) is None:
                g.fail('the alert to say %r' % text, shot)
        g.key('o')
        self.wait_menu(g)
        # Options changed in this run are played with, never saved over it.
        g.key('o')
        g.wait_title('Options')
        g.key('f')
        g.key('o')
        self.wait_menu(g)
        self.assertEqual(self.quit_game(g), 0)
        with open(self.options_path(g), 'rb') as f:
            self.assertEqual(f.read(), damaged)
        self.assertIn('Cannot use options.cfg: match_kind is "best"',
                      g.output('stderr'))


if __name__ == '__main__':
    main()
