"""The window's close button, as a window manager presses it: in the menu
it asks the Quit question, in play it leaves like ESC, from the start
prompt and from a running round."""

import time

from harness import (Config, GameTestCase, Player, main, pack565,
                     roster_rows)

PLAYERS = [Player('Al', colour=pack565(255, 0, 0)),
           Player('Bo', colour=pack565(0, 255, 0), key_up=23, key_left=1,
                  key_right=4, key_down=19)]


class CloseButton(GameTestCase):

    def play_window(self, g):
        return g.wait_for('the 480 x 360 play window',
                          lambda s: (s.width, s.height) == (480, 360))

    def test_close_asks_in_the_menu_and_leaves_play(self):
        g, _ = self.start_menu(Config(15, 480, 360, 0, 100, PLAYERS))
        g.press_close_button()
        g.wait_title('Quit Coilrunner')
        g.key('Escape')
        self.wait_menu(g)

        g.key('p')
        self.play_window(g)
        time.sleep(0.3)                  # at the start prompt
        g.press_close_button()
        self.wait_menu(g)

        g.key('p')
        self.play_window(g)
        g.hold_key('Return', 0.05)
        time.sleep(0.3)                  # the round runs
        g.press_close_button()
        shot = self.wait_menu(g)
        rows = [r for r in roster_rows(shot) if r]
        self.assertEqual(sorted(r[1:3] for r in rows), ['Al', 'Bo'], rows)

        g.press_close_button()
        g.wait_title('Quit Coilrunner')
        g.key('o')
        self.assertEqual(g.wait_exit(), 0)
        self.assertEqual(sorted(p.name for p in g.config().players),
                         ['Al', 'Bo'])


if __name__ == '__main__':
    main()
