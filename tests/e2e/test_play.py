"""Play from the main menu: the start prompt, whole rounds to their winner
or tie text with steering and mortar fire, the scores back in the list and
in config.dat, Play with fewer than two active players, and a play size that
cannot be set."""

import itertools
import os
import time

from harness import (BLACK, BORDER_GREY, FACE, MENU_X, MENU_Y, TEXT, WHITE,
                     Config, GameTestCase, Player, centred_x,
                     colour_positions, main, near, pack565, read_line,
                     row_text, roster_rows, text_at, window_width)

START_PROMPT = 'Press ENTER/trigger to start or ESC'
CONTINUE = 'Press ENTER/trigger to continue or ESC'
# What a machine whose ENTER starts nothing shows in the prompts' places.
HOST_STARTS = 'The host starts the round'
HOST_STARTS_NEXT = 'The host starts the next round'
TIE = 'There was an EXACT tie!  EVERYBODY LOSES! HAHAHAHA!'
WASD = dict(key_up=23, key_left=1, key_right=4, key_down=19)

RED, GREEN, BLUE, YELLOW = ((255, 0, 0), (0, 255, 0), (0, 0, 255),
                            (255, 255, 0))


def player(name, rgb, **keys):
    return Player(name, colour=pack565(*rgb), **keys)


def winner_text(name):
    return '%s is Such a Bastard!' % name


class PlayTestCase(GameTestCase):

    def centred_at(self, shot, text, y):
        return text_at(shot, centred_x(shot.width // 2, text), y, text, WHITE)

    def start_play(self, g, width, height):
        """Play with the p key: waits for the play window and its start
        prompt in white at the centre."""
        g.key('p')
        shot = g.wait_for('the %d x %d play window with the start prompt %r'
                          % (width, height, START_PROMPT), lambda s: (
                              (s.width, s.height) == (width, height) and
                              self.centred_at(s, START_PROMPT, height // 2)))
        lit = shot.count_colour(0, 0, width - 1, height - 1, WHITE)
        if lit != shot.count_colour(0, height // 2, width - 1,
                                    height // 2 + 7, WHITE):
            g.fail('a cleared screen with nothing but the prompt', shot)
        return shot

    def check_arena(self, g, shot):
        w, h = shot.width, shot.height
        for name, points in (
                ('top', [(x, 0) for x in range(w)]),
                ('bottom', [(x, h - 1) for x in range(w)]),
                ('left', [(0, y) for y in range(h)]),
                ('right', [(w - 1, y) for y in range(h)])):
            bad = [p for p in points if not near(shot.px(*p), BORDER_GREY)]
            if bad:
                g.fail('a grey %s border, first off at %r' % (name, bad[0]),
                       shot)

    def start_round(self, g, before, colours):
        """ENTER, then waits until the screen shows a new round: the border
        drawn where the start prompt stood, or most of the last round's
        trails (in the players' colours) cleared away. A round that ends
        quickly is still told from the last one this way."""
        old = [p for c in colours for p in colour_positions(before, c)]
        g.hold_key('Return', 0.05)

        def begun(s):
            if not near(s.px(0, 0), BORDER_GREY):
                return False
            cleared = sum(1 for x, y in old if near(s.px(x, y), BLACK))
            return 2 * cleared >= len(old)
        g.wait_for('a new round', begun)

    def result_of(self, shot, players):
        """None while no result is shown; else a list holding the winner's
        name, or None for a tie. Below the result stands the prompt, or on
        a machine that cannot start the next round the host's text."""
        h = shot.height // 2
        if not any(self.centred_at(shot, prompt, h + 8)
                   for prompt in (CONTINUE, HOST_STARTS_NEXT)):
            return None
        texts = [(winner_text(p.name), p.name) for p in players]
        texts.append((TIE, None))
        found = [name for text, name in texts
                 if self.centred_at(shot, text, h)]
        return found if len(found) == 1 else None

    def wait_result(self, g, players, timeout=60):
        """Waits for the round's result; returns the winner's name, or None
        for a tie, and the shot."""
        found = []

        def shown(s):
            found[:] = self.result_of(s, players) or []
            return bool(found)
        shot = g.wait_for('%r under a winner or tie text' % CONTINUE, shown,
                          timeout=timeout)
        return found[0], shot

    def leave_play(self, g):
        """ESC after a round: back in the menu, centred again."""
        g.hold_key('Escape', 0.2)
        return self.wait_menu(g)

    def expected_scores(self, players, winner):
        """The players with this round's win and losses added."""
        out = []
        for p in players:
            won = p.name == winner
            out.append(Player(**dict(vars(p), wins=p.wins + won,
                                     losses=p.losses + (not won))))
        return out

    def check_scores(self, g, shot, scored):
        rows = roster_rows(shot)
        want = sorted(row_text(p) for p in scored)
        if sorted(r for r in rows if r) != want:
            g.fail('the list rows %r in any order, read %r' % (want, rows),
                   shot)


class Rounds(PlayTestCase):

    def test_rounds_with_two_keyboard_players(self):
        al = player('Al', RED)      # the arrow keys
        bart = player('Bartholomew', GREEN, **WASD)
        cfg = Config(15, 480, 360, 0, 100, [al, bart])
        g, shot = self.start_menu(cfg)
        shot = self.start_play(g, 480, 360)

        # A round can end before Al has turned (Bartholomew may crash into
        # Al's first pixels): then ENTER plays another, up to three.
        scored = [al, bart]
        for _ in range(3):
            self.start_round(g, shot, [RED, GREEN])
            shot = g.wait_for('the arena with both worms moving', lambda s: (
                self.result_of(s, scored) is not None or (
                    s.count_colour(1, 1, 478, 358, RED) >= 3 and
                    s.count_colour(1, 1, 478, 358, GREEN) >= 3)))
            if self.result_of(shot, scored) is None:
                self.check_arena(g, shot)
                if shot.count_colour(1, 1, 478, 358, WHITE):
                    g.fail('the text cleared when the round began', shot)
                # Up turns a worm that runs sideways, Left one that runs up
                # or down: either way Al's trail bends while he lives.
                g.key('Up', hold=0.1)
                time.sleep(0.1)
                g.key('Left', hold=0.1)
            winner, shot = self.wait_result(g, scored)
            scored = self.expected_scores(scored, winner)
            if self.trail_bent(shot, RED):
                break
        else:
            g.fail('Al\'s red trail to turn on the arrow keys in one of '
                   'three rounds', shot)

        shot = self.leave_play(g)
        self.check_scores(g, shot, scored)
        self.assertEqual(self.quit_game(g), 0)
        saved = g.config()
        self.assertEqual(saved.settings(), (15, 480, 360, 0, 100))
        self.assertEqual(sorted(saved.players, key=lambda p: p.name),
                         scored)

    @staticmethod
    def trail_bent(shot, colour):
        """True when the trail of that colour covers more than one row and
        more than one column: it has turned."""
        points = colour_positions(shot, colour)
        return (len({x for x, _ in points}) > 1 and
                len({y for _, y in points}) > 1)

    def test_round_with_mortar_fire(self):
        players = [player('Red', RED), player('Green', GREEN, **WASD),
                   player('Blue', BLUE, key_up=0, key_left=0, key_right=0,
                          key_down=0),
                   player('Yellow', YELLOW, key_up=0, key_left=0,
                          key_right=0, key_down=0)]
        # Speed 10 and a delay of 50 ticks: a shell about every half second.
        cfg = Config(10, 640, 480, 1, 50, players)
        g, shot = self.start_menu(cfg)
        prompt = self.start_play(g, 640, 480)
        known = [BLACK, BORDER_GREY, WHITE, RED, GREEN, BLUE, YELLOW]

        def rings(s):
            n = 0
            for y in range(2, s.height - 2, 2):
                for x in range(2, s.width - 2, 2):
                    p = s.px(x, y)
                    if not any(near(p, k) for k in known):
                        n += 1
            return n
        # Red and Green steer at random while the round runs. A round may
        # end before the first shell has landed: then up to three are
        # played. The last picture of a round before its result is kept.
        turns = itertools.cycle(['Up', 'w', 'Left', 'a', 'Down', 's',
                                 'Right', 'd'])
        scored, played, shot = players, None, prompt
        for _ in range(3):
            self.start_round(g, shot, [RED, GREEN, BLUE, YELLOW])
            last = None
            deadline = time.time() + 60
            while time.time() < deadline:
                shot = g.shot()
                if self.result_of(shot, scored) is not None:
                    break
                if near(shot.px(0, 0), BORDER_GREY):
                    last = shot
                g.key(next(turns), hold=0.04)
            winner, shot = self.wait_result(g, scored)
            scored = self.expected_scores(scored, winner)
            if last is not None and rings(last) >= 6:
                played = last
                break
        if played is None:
            g.fail('mortar rings of other colours in one of three rounds',
                   last)
        self.check_arena(g, played)
        g.save(played, 'round-keyboard.png')
        shot = self.leave_play(g)
        self.check_scores(g, shot, scored)
        g.save(shot, 'menu.png', readme=True)
        self.assertEqual(self.quit_game(g), 0)
        saved = g.config()
        self.assertEqual(saved.settings(), (10, 640, 480, 1, 50))
        self.assertEqual(sorted(saved.players, key=lambda p: p.name),
                         sorted(scored, key=lambda p: p.name))


class SmallestPlaySize(PlayTestCase):

    def test_149_x_99_plays_with_every_worm_from_99_49(self):
        # Nobody steers, so each worm runs straight from where it starts:
        # every trail pixel lies on row 49 or column 99, and the first worm
        # has always drawn a neighbour of (99, 49). Speed 40 keeps the round
        # in sight for seconds.
        players = [player('Ann', RED), player('Bob', GREEN, **WASD)]
        g, shot = self.start_menu(Config(40, 149, 99, 0, 100, players))
        g.key('p')
        g.wait_for('the 149 x 99 play window',
                   lambda s: (s.width, s.height) == (149, 99))
        g.hold_key('Return', 0.05)
        trails = []

        def trail_seen(s):
            trails[:] = [p for c in (RED, GREEN)
                         for p in colour_positions(s, c)]
            return near(s.px(0, 0), BORDER_GREY) and bool(trails)
        shot = g.wait_for('a trail in the arena', trail_seen)
        self.check_arena(g, shot)
        off_lines = [p for p in trails if p[0] != 99 and p[1] != 49]
        if off_lines:
            g.fail('trails on row 49 or column 99 only, %r off them'
                   % off_lines[:4], shot)
        start_neighbours = {(98, 49), (100, 49), (99, 48), (99, 50)}
        if not start_neighbours & set(trails):
            g.fail('a trail pixel beside (99, 49)', shot)
        g.wait_for('the result drawn over the arena',
                   lambda s: s.count_colour(1, 1, 147, 97, WHITE) > 0)
        self.leave_play(g)
        self.assertEqual(self.quit_game(g), 0)
        saved = g.config()
        self.assertEqual(saved.settings(), (40, 149, 99, 0, 100))
        self.assertEqual([p.wins + p.losses for p in saved.players], [1, 1],
                         'one round, a win or a loss for each')


class TooFewPlayers(PlayTestCase):

    def test_play_with_fewer_than_two_active_players_says_so(self):
        # No active player, and one: the alert counts them, its OK gives
        # the menu back. The pass through Play still splits and merges the
        # roster, which puts the active player first; the play mode is
        # never set.
        ann, ina = player('Ann', RED), player('Ina', GREEN, active=0)
        ivo = player('Ivo', BLUE, active=0)
        # The file's players, the rows after Play (also the saved order).
        cases = [('none active', [ina, ivo], [ina, ivo], 0),
                 ('one active', [ann, ina], [ann, ina], 1)]
        for what, stored, after, active in cases:
            with self.subTest(what):
                g, shot = self.start_menu(Config(5, 480, 360, 0, 100, stored))
                self.assertRows(g, shot, [row_text(p) for p in stored[::-1]] + [''])
                g.key('p')
                (x, y), shot = g.wait_title('Play')
                right = x + window_width(shot, x, y) - 4
                lines = [read_line(shot, x + 4, right, y + dy, TEXT)
                         for dy in (21, 29)]
                if lines != ['Play needs at least two active players',
                             'Active players: %d' % active]:
                    g.fail('the alert to say why and count, read %r' % lines,
                           shot)
                if (shot.width, shot.height) != (640, 480) or not text_at(
                        shot, centred_x(320, 'OK'), y + 45, 'OK', TEXT, FACE):
                    g.fail('the alert with its OK in the menu mode', shot)
                g.key('o')
                self.assertRows(g, self.wait_menu(g),
                                [row_text(p) for p in after] + [''])
                self.assertEqual(g.messages(), [])
                self.assertEqual(self.quit_game(g), 0)
                self.assertEqual(g.config().players, after)


class MenuModeLostAfterPlay(PlayTestCase):

    def test_failure_exit_after_play_saves_every_player_and_score(self):
        # The preloaded library refuses the menu mode once play has set its
        # own: the program cannot show the menu again and ends with code 1,
        # but only after saving the whole roster with this run's scores.
        al, bart = player('Al', RED), player('Bart', GREEN, **WASD)
        ina = player('Ina', BLUE, active=0, wins=7, losses=2)
        g = self.game(Config(5, 480, 360, 0, 100, [al, ina, bart]),
                      start=False)
        asan = os.environ.get('ASAN_OPTIONS', '')
        g.start(env_changes={
            'LD_PRELOAD': os.environ['COILRUNNER_REFUSE_MENU_MODE'],
            'ASAN_OPTIONS': asan + ':verify_asan_link_order=0'})
        g.find_window()
        shot = self.wait_menu(g)
        shot = self.start_play(g, 480, 360)
        self.start_round(g, shot, [RED, GREEN])
        winner, shot = self.wait_result(g, [al, bart])
        g.hold_key('Escape', 0.2)
        rc = g.wait_exit(30)
        if rc != 1:
            g.fail('exit code 1 when the menu mode is refused, got %s' % rc)
        self.assertEqual([m.strip() for m in g.messages()],
                         ['Graphics error: menu mode refused after play'])
        saved = g.config()
        self.assertEqual(saved.settings(), (5, 480, 360, 0, 100))
        by_name = lambda ps: sorted(ps, key=lambda p: p.name)
        self.assertEqual(by_name(saved.players),
                         by_name(self.expected_scores([al, bart], winner) +
                                 [ina]))


SMALLEST = 'The smallest play size is 149 x 99'
PLAY_BUTTON = (MENU_X + 113 + 49, MENU_Y + 136 + 8)


class RefusedPlaySize(PlayTestCase):

    PLAYERS = [player('Ann', RED), player('Ina', GREEN, active=0),
               player('Bob', BLUE)]

    def check_refusal(self, g, reason_test, second_line='', players=None):
        (x, y), shot = g.wait_title('Graphics error', timeout=60)
        right = x + window_width(shot, x, y) - 4
        reason = read_line(shot, x + 4, right, y + 21, TEXT)
        if not reason_test(reason):
            g.fail('the reason on the alert\'s first line, read %r' % reason,
                   shot)
        line2 = read_line(shot, x + 4, right, y + 29, TEXT)
        if line2 != second_line:
            g.fail('%r on the second line, read %r' % (second_line, line2),
                   shot)
        if not text_at(shot, centred_x(320, 'OK'), y + 45, 'OK', TEXT, FACE):
            g.fail('an OK button centred under the text', shot)
        if (shot.width, shot.height) != (640, 480):
            g.fail('the alert in the 640 x 480 menu mode', shot)
        g.key('o')
        shot = self.wait_menu(g)
        self.check_scores(g, shot, players or self.PLAYERS)
        return reason

    def test_size_the_driver_refuses(self):
        # 30000 x 30000 is a valid X window, but no image of that size can
        # be made for it.
        g, shot = self.start_menu(Config(5, 30000, 30000, 1, 100,
                                         self.PLAYERS))
        g.key('m')                       # a change that must not be lost
        g.key('p')
        self.check_refusal(g, lambda r: len(r) > 3)
        self.assertEqual(self.quit_game(g), 0)
        saved = g.config()
        self.assertEqual(saved.settings(), (5, 30000, 30000, 0, 100))
        self.assertEqual(sorted(saved.players, key=lambda p: p.name),
                         sorted(self.PLAYERS, key=lambda p: p.name))

    def test_size_typed_as_zero(self):
        g, shot = self.start_menu(Config(5, 800, 600, 1, 100, self.PLAYERS))
        self.type_size(g, '0', '0')
        g.click(*PLAY_BUTTON)

        self.check_refusal(g, lambda r: r == 'Unsupported screen size 0 x 0',
                           SMALLEST)
        self.assertEqual(self.quit_game(g), 0)
        self.assertEqual(g.config().settings(), (5, 0, 0, 1, 100))

    def type_size(self, g, width, height):
        """Types width and height into their boxes, which keep the focus
        (a key then goes into the box, so Play is clicked)."""
        for box_x, text in ((MENU_X + 21, width), (MENU_X + 81, height)):
            g.click(box_x + 30, MENU_Y + 176)
            g.key('End')
            for _ in range(4):
                g.key('BackSpace')
            g.type_text(text)

    def test_size_too_small_to_place_the_worms(self):
        # Typed in the menu, or read from the file; the smallest that plays
        # is 149 x 99, so one less either way is refused.
        cases = [('typed 120 x 90', 800, 600, ('120', '90')),
                 ('typed 148 x 99', 800, 600, ('148', '99')),
                 ('typed 149 x 98', 800, 600, ('149', '98')),
                 ('100 x 100 in the file', 100, 100, None)]
        for name, width, height, typed in cases:
            with self.subTest(name):
                players = [Player(**dict(vars(p), wins=3, losses=4))
                           for p in self.PLAYERS]
                g, shot = self.start_menu(Config(5, width, height, 1, 100,
                                                 players))
                if typed:
                    self.type_size(g, *typed)
                    width, height = map(int, typed)
                g.click(*PLAY_BUTTON)
                self.check_refusal(
                    g, lambda r: r == 'Unsupported screen size %d x %d' % (
                        width, height), SMALLEST, players)
                self.assertEqual(self.quit_game(g), 0)
                saved = g.config()
                self.assertEqual(saved.settings(), (5, width, height, 1, 100))
                self.assertEqual(sorted(saved.players, key=lambda p: p.name),
                                 sorted(players, key=lambda p: p.name))
                g.stop()


if __name__ == '__main__':
    main()
