"""Computer players on the real program: a round of a keyboard player
against a computer player, and two computer players alone playing a round
to its result and score, nobody touching a key but ENTER (and ESC and the
Quit keys afterwards)."""

from harness import Config, main
from test_play import BLUE, GREEN, RED, PlayTestCase, player

CONTROL_EASY, CONTROL_NORMAL, CONTROL_HARD = 9, 10, 11


class ComputerPlay(PlayTestCase):

    def play_one_round(self, players, colours, speed=1):
        # Speed 1 (1 ms ticks), a small field and frequent shells keep the
        # computer's rounds short.
        cfg = Config(speed, 480, 360, 1, 20, players)
        g, shot = self.start_menu(cfg)
        prompt = self.start_play(g, 480, 360)
        self.start_round(g, prompt, colours)
        winner, shot = self.wait_result(g, players, timeout=240)
        scored = self.expected_scores(players, winner)
        shot = self.leave_play(g)
        self.check_scores(g, shot, scored)
        self.assertEqual(self.quit_game(g), 0)
        saved = g.config()
        self.assertEqual(sorted(saved.players, key=lambda p: p.name),
                         sorted(scored, key=lambda p: p.name))
        return saved

    def test_two_computer_players_alone_play_to_a_result(self):
        players = [player('Easy', RED, control=CONTROL_EASY),
                   player('Hard', GREEN, control=CONTROL_HARD)]
        saved = self.play_one_round(players, [RED, GREEN])
        self.assertEqual([p.control for p in sorted(saved.players,
                                                    key=lambda p: p.name)],
                         [CONTROL_EASY, CONTROL_HARD])

    def test_keyboard_player_against_a_computer_player(self):
        # The person never steers: the round ends when either worm crashes.
        # At 5 ms a step, a worm born 50 pixels from the border lives longer
        # than the held ENTER that started the round, so that press cannot
        # also start the next one.
        players = [player('Kim', RED),
                   player('Norm', BLUE, control=CONTROL_NORMAL)]
        self.play_one_round(players, [RED, BLUE], speed=5)


if __name__ == '__main__':
    main()
