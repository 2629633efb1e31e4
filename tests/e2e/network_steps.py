"""Steps of a game across machines that the network test files share."""

import os

from harness import TEXT, WHITE, find_text
from test_play import HOST_STARTS, START_PROMPT, PlayTestCase


class NetworkTestCase(PlayTestCase):

    def start_round_from(self, host):
        """The host's ENTER at the start prompt or a result, again while no
        round begins (a press as the prompt comes may go unseen): until
        its window's title gives the round's delay."""
        for attempt in range(5):
            host.hold_key('Return', 0.08)
            try:
                host.wait_title_text(lambda t: ' - delay ' in t, 'of a round',
                                     timeout=3)
                return
            except AssertionError:
                pass
        host.fail('a round begun by the host\'s ENTER')

    def wait_play_opened(self, host, other):
        """The play mode open on both: the host's start prompt, and on the
        other machine the host's text alone in its place, no ENTER
        prompt."""
        host.wait_text(START_PROMPT, WHITE)
        shot = other.wait_for('the host\'s text in the prompt\'s place',
                              lambda s: self.centred_at(s, HOST_STARTS,
                                                        s.height // 2))
        self.assertIsNone(find_text(shot, START_PROMPT, WHITE),
                          'no ENTER prompt on the other machine')

    def end_game(self, host, other):
        """The host's ESC ends the game: the other machine says so and goes
        back to its menu; both quit."""
        host.hold_key('Escape', 0.2)
        self.wait_menu(host)
        other.wait_title('Network')
        other.wait_text('The host ended the game', TEXT)
        other.key('o')
        self.wait_menu(other)
        self.assertEqual(self.quit_game(host), 0)
        self.assertEqual(self.quit_game(other), 0)

    def replay_files(self, game, count):
        """The bytes of game's replay files, count of them, in name order."""
        folder = os.path.join(game.dir, 'replays')
        names = sorted(os.listdir(folder))
        self.assertEqual(len(names), count, names)
        files = []
        for name in names:
            with open(os.path.join(folder, name), 'rb') as f:
                files.append(f.read())
        return files

    def assert_same_replays(self, host, other, rounds):
        self.assertEqual(self.replay_files(host, rounds),
                         self.replay_files(other, rounds))
