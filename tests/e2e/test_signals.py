"""Signals from outside (Ctrl+C, a logout, kill, a closed terminal): the
first SIGINT, SIGTERM or SIGHUP ends the program in order wherever it is,
in the menu, in a dialog or in a round, saving the roster as Quit does,
with no question and no farewell wait, and exit code 128 + the signal."""

import signal
import time

from harness import Config, Player, main
from test_play import GREEN, RED, WASD, PlayTestCase, player

# Each signal and the exit code it must give.
SIGNALS = [(signal.SIGINT, 130), (signal.SIGTERM, 143), (signal.SIGHUP, 129)]


def by_name(players):
    return sorted(players, key=lambda p: p.name)


class EndBySignal(PlayTestCase):

    PLAYERS = [Player('Ann', colour=0x00F8, wins=3, losses=1),
               Player('Bob', colour=0x07E0, wins=0, losses=4, active=0)]

    def end_with(self, g, signo, code):
        """Sends signo and checks that the program ends with code and
        without a message."""
        g.proc.send_signal(signo)
        rc = g.wait_exit(30)
        if rc != code:
            g.fail('exit code %d after signal %d, got %s' % (code, signo, rc))
        self.assertEqual(g.messages(), [])

    def start_first_round(self, speed, width, height):
        """Plays with Al (red, arrow keys) and Bart (green, WASD), who have
        scores already, and starts the first round; returns the game and
        the two players as they were."""
        al = player('Al', RED, wins=2, losses=5)
        bart = player('Bart', GREEN, wins=1, losses=0, **WASD)
        g, shot = self.start_menu(Config(speed, width, height, 0, 100,
                                         [al, bart]))
        shot = self.start_play(g, width, height)
        self.start_round(g, shot, [RED, GREEN])
        return g, al, bart

    def test_signal_in_the_menu_saves_what_quit_saves(self):
        for signo, code in SIGNALS:
            with self.subTest(signal=signo):
                g, shot = self.start_menu(Config(5, 800, 600, 1, 100,
                                                 self.PLAYERS))
                g.key('m')          # Mortar Fire off: kept, as at Quit
                time.sleep(0.3)
                self.end_with(g, signo, code)
                saved = g.config()
                self.assertEqual(saved.settings(), (5, 800, 600, 0, 100))
                self.assertEqual(by_name(saved.players),
                                 by_name(self.PLAYERS))
                g.stop()

    def test_signal_in_a_dialog_closes_it_without_its_action(self):
        cases = [
            ('Delete question', signal.SIGHUP, 129,
             lambda g: (g.key('d'), g.wait_title('Delete Player'))),
            ('editor of a new player', signal.SIGINT, 130,
             lambda g: (g.key('a'), g.wait_title('Edit/Create Player'),
                        g.type_text('Never'))),
            ('Quit question', signal.SIGTERM, 143,
             lambda g: (g.key('q'), g.wait_title('Quit Coilrunner'))),
        ]
        for name, signo, code, open_dialog in cases:
            with self.subTest(name):
                g, shot = self.start_menu(Config(5, 800, 600, 1, 100,
                                                 self.PLAYERS))
                open_dialog(g)
                self.end_with(g, signo, code)
                self.assertEqual(by_name(g.config().players),
                                 by_name(self.PLAYERS))
                g.stop()

    def test_signal_in_a_round_ends_it_unscored(self):
        # Speed 41: a worm placed 50 pixels or more from the border lives
        # two seconds at least, so the round is still on when it comes.
        g, al, bart = self.start_first_round(41, 800, 600)
        g.wait_for('both worms moving', lambda s: (
            s.count_colour(1, 1, 798, 598, RED) >= 2 and
            s.count_colour(1, 1, 798, 598, GREEN) >= 2))
        self.end_with(g, signal.SIGTERM, 143)
        saved = g.config()
        self.assertEqual(saved.settings(), (41, 800, 600, 0, 100))
        self.assertEqual(by_name(saved.players), [al, bart])

    def test_signal_after_a_round_keeps_its_score(self):
        g, al, bart = self.start_first_round(5, 480, 360)
        winner, shot = self.wait_result(g, [al, bart])
        self.end_with(g, signal.SIGINT, 130)
        self.assertEqual(by_name(g.config().players),
                         by_name(self.expected_scores([al, bart], winner)))


if __name__ == '__main__':
    main()
