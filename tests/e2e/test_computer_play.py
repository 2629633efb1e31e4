"""Computer players on the real program: a round of a keyboard player
against a computer player, and two computer players alone playing a round
to its result and score, nobody touching a key but ENTER (and ESC and the
Quit keys afterwards); the three levels together filling a field, whose
picture is the README's."""

import time

from harness import Config, colour_positions, main
from test_play import BLUE, GREEN, RED, YELLOW, PlayTestCase, player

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

    def test_the_three_levels_keep_moving_and_fill_the_field(self):
        # Seconds into a round at 1 ms a step every worm still alive has
        # drawn thousands of pixels; the picture is the README's round.
        # ESC then leaves play at once.
        players = [player('Easy', RED, control=CONTROL_EASY),
                   player('Norm', YELLOW, control=CONTROL_NORMAL),
                   player('Hard', GREEN, control=CONTROL_HARD)]
        g, shot = self.start_menu(Config(1, 640, 480, 1, 1500, players))
        prompt = self.start_play(g, 640, 480)
        self.start_round(g, prompt, [RED, YELLOW, GREEN])
        time.sleep(6)
        shot = g.shot()
        if self.result_of(shot, players) is None:
            self.check_arena(g, shot)
            drawn = [len(colour_positions(shot, c))
                     for c in (RED, YELLOW, GREEN)]
            # A shell may kill a worm early and clear its trail.
            if sum(drawn) < 6000 or sorted(drawn)[1] == 0:
                g.fail('the levels\' trails, thousands of pixels in all, '
                       'drew %r' % drawn, shot)
            g.save(shot, 'round.png', readme=True)
        g.hold_key('Escape', 0.2)
        self.wait_menu(g)
        self.assertEqual(self.quit_game(g), 0)


if __name__ == '__main__':
    main()
