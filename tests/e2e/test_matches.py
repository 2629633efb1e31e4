"""Matches and fair starts on the real program, set in options.cfg before
the start: a match to 2 of two keyboard players played to "NAME wins the
match" with the standings below each result, ENTER starting a new match of
the same players and ESC leaving, config.dat's wins and losses counted as
without a match; the standings alone, and nothing below the result with
every option at its default; and fair starts, whose get-ready picture of
arrows and names stands before the first step until its time is up or
ENTER skips it (ESC leaves), and whose round replays exactly from its
saved file of format version 2."""

import os
import struct
import time

from harness import (BLACK, BORDER_GREY, WHITE, Config, _text_mask,
                     colour_positions, find_text, first_difference, main, near, text_at)
from test_play import GREEN, RED, WASD, PlayTestCase, player
from test_replay import OVER_NOTE, note_box, note_shown

# Neither player steers: each worm runs straight into whatever stands
# ahead. At 5 ms a step a worm born 50 pixels from the border lives longer
# than the held ENTER that started its round.
ANN = player('Ann', RED)
BOB = player('Bob', GREEN, **WASD)
FIELD_W, FIELD_H = 480, 360
TRAIL_RUN = 10   # a glyph's strokes are at most 8 pixels long
STANDINGS_ROW_STEP = 10
TARGET_GREY = (192, 192, 192)
GET_READY_S = 1.5     # GET_READY_MS, the get-ready picture's time
DRAWN_LATE_S = 0.5    # how much later than drawn a picture may show


def counted(n, one, many):
    """"1 win " or "3 wins": the word padded to its plural's length."""
    return '%d %s' % (n, (one if n == 1 else many).ljust(len(many)))


def standings_rows(names, wins, points=None):
    """The rows of the standings in the order shown, each with its player's
    index: name, the session's round wins and, in a match counted in
    points, the match's points, in columns. The order is standings_order's
    (game/match.h): by the match's count, then its other count, then the
    session's wins, all highest first, and players level on all three in
    roster order (names is in roster order)."""
    name_w = max(map(len, names))
    columns = [[counted(w, 'win', 'wins') for w in wins]]
    if points is not None:
        columns.append([counted(p, 'point', 'points') for p in points])
    widths = [max(map(len, texts)) for texts in columns]
    rows = ['  '.join([n.ljust(name_w)] + [
        texts[i].rjust(w) for texts, w in zip(columns, widths)])
        for i, n in enumerate(names)]
    # With two players a round's survival points equal its win, so the
    # match's points and its round wins agree, and the order is by points,
    # then by the session's wins. A sort highest first keeps the players
    # it finds level in their roster order.
    keys = list(zip(points or wins, wins))
    order = sorted(range(len(names)), key=lambda i: keys[i], reverse=True)
    return [(rows[i], i) for i in order]


def on_trail(shot, x, y, fg):
    """True when (x, y) lies on a straight run of at least TRAIL_RUN pixels
    of colour fg across or down: a worm's trail, longer than any stroke of
    a glyph."""
    for dx, dy in ((1, 0), (0, 1)):
        run = 1
        for sign in (1, -1):
            cx, cy = x + sign * dx, y + sign * dy
            while (0 <= cx < shot.width and 0 <= cy < shot.height and
                   near(shot.px(cx, cy), fg) and run < TRAIL_RUN):
                run += 1
                cx, cy = cx + sign * dx, cy + sign * dy
        if run >= TRAIL_RUN:
            return True
    return False


def text_over_trails(shot, x, y, text, fg):
    """Like text_at, for text drawn transparently in the colour of a trail
    that may run beneath it: every pixel the font lights has fg, and a
    pixel it leaves dark has fg only where a trail runs."""
    if text_at(shot, x, y, text, fg):
        return True
    if x < 0 or y < 0 or x + 8 * len(text) > shot.width or \
            y + 8 > shot.height:
        return False
    ink, blank = _text_mask(text)
    if not all(near(shot.px(x + dx, y + dy), fg) for dx, dy in ink):
        return False
    return all(not near(shot.px(x + dx, y + dy), fg) or
               on_trail(shot, x + dx, y + dy, fg) for dx, dy in blank)


class MatchTestCase(PlayTestCase):

    def game_with_options(self, options, players=(ANN, BOB)):
        """The main menu of a game whose folder holds options.cfg with
        options (its text) written before the start."""
        g = self.game(Config(5, FIELD_W, FIELD_H, 0, 100, list(players)),
                      start=False)
        with open(os.path.join(g.dir, 'options.cfg'), 'w') as f:
            f.write(options)
        g.start()
        g.find_window()
        return g, self.wait_menu(g)

    def options_kept(self, g, options):
        """Quit writes options.cfg with every key; the options set before
        the start are still its values."""
        with open(os.path.join(g.dir, 'options.cfg')) as f:
            lines = f.read().splitlines()
        for line in options.splitlines():
            self.assertIn(line, lines)

    def play_round(self, g, shot, scored):
        """One round from the prompt (or the last result) to its result;
        returns the winner's index (None for a tie), the result's shot and
        the players with their new wins and losses."""
        self.start_round(g, shot, [RED, GREEN])
        winner, shot = self.wait_result(g, scored)
        index = None if winner is None else [ANN.name, BOB.name].index(
            winner)
        return index, shot, self.expected_scores(scored, winner)

    def check_standings(self, g, shot, wins, points=None,
                        headline=None, target=None):
        """The standings below the result: in a match its target (such as
        "First to 2 points") in light grey, the headline (or none) in white
        and then one row per player in the player's colour, left-aligned
        one row step below the other, below the result's rows (and so
        never over the field's top 10 %)."""
        players = [ANN, BOB]
        colours = [RED, GREEN]
        region = self.below_result(shot)
        if target:
            at = find_text(shot, target, TARGET_GREY, region=region)
            if at is None:
                g.fail('%r in light grey below the result' % target, shot)
            region = (at[0], at[1] + STANDINGS_ROW_STEP, region[2],
                      at[1] + STANDINGS_ROW_STEP + 8)
        if headline:
            at = find_text(shot, headline, WHITE, region=region)
            if at is None:
                g.fail('%r in white below the %s' % (
                    headline, 'target' if target else 'result'), shot)
            under = (at[0], at[1] + STANDINGS_ROW_STEP)
        else:
            if find_text(shot, 'wins the match', WHITE) is not None:
                g.fail('no match\'s end before one is won', shot)
            under = None
        # The session's roster is config.dat's players in reverse (the
        # load puts each at the roster's head): Bob, then Ann. Rows carry
        # indices into players.
        roster = list(reversed(range(len(players))))
        rows = [(text, roster[k]) for text, k in standings_rows(
            [players[i].name for i in roster], [wins[i] for i in roster],
            None if points is None else [points[i] for i in roster])]
        text, i = rows[0]
        first = under or self.find_row(shot, text, colours[i], region)
        if first is not None and all(
                text_over_trails(shot, first[0],
                                 first[1] + STANDINGS_ROW_STEP * k, t,
                                 colours[j])
                for k, (t, j) in enumerate(rows)):
            return
        g.fail('the standings %r below the result' % rows, shot)

    @staticmethod
    def find_row(shot, text, colour, region):
        x0, y0, x1, y1 = region
        for y in range(y0, y1 - 7):
            for x in range(x0, min(x1, shot.width - 8 * len(text)) + 1):
                if near(shot.px(x + 1, y + 1), colour) and \
                        text_over_trails(shot, x, y, text, colour):
                    return (x, y)
        return None

    @staticmethod
    def below_result(shot):
        """The field below the result's three rows, inside the border."""
        return (1, shot.height // 2 + 24, shot.width - 2, shot.height - 2)

    def check_nothing_below(self, g, shot):
        """Nothing but trails below the result: every pixel of a player's
        colour there lies on a trail."""
        x0, y0, x1, y1 = self.below_result(shot)
        for colour in (RED, GREEN):
            for x, y in colour_positions(shot, colour):
                if x0 <= x <= x1 and y0 <= y <= y1 and \
                        not on_trail(shot, x, y, colour):
                    g.fail('nothing but trails below the result, found '
                           '%r at (%d, %d)' % (colour, x, y), shot)


class Matches(MatchTestCase):

    OPTIONS = '[play]\nmatch_to = 2\n'

    def test_a_match_to_two_ends_and_a_new_one_starts(self):
        g, shot = self.game_with_options(self.OPTIONS)
        shot = self.start_play(g, FIELD_W, FIELD_H)
        wins, points, scored = [0, 0], [0, 0], [ANN, BOB]
        # Survival points with two players: the survivor scores one; a tie
        # scores nothing. The match is won by 2 points against 0 or 1;
        # ties may add rounds, so at most ten are played.
        for _ in range(10):
            index, shot, scored = self.play_round(g, shot, scored)
            if index is not None:
                wins[index] += 1
                points[index] += 1
            top = max(points)
            won = top >= 2 and points.count(top) == 1
            headline = ('%s wins the match' % [ANN, BOB][points.index(top)]
                        .name) if won else None
            self.check_standings(g, shot, wins, points, headline,
                                 target='First to 2 points')
            if won:
                break
        else:
            g.fail('the match to be won within ten rounds', shot)
        g.save(shot, 'standings.png', readme=True)

        # ENTER: a new match of the same players, its points from 0, the
        # session's wins kept.
        points = [0, 0]
        index, shot, scored = self.play_round(g, shot, scored)
        if index is not None:
            wins[index] += 1
            points[index] += 1
        self.check_standings(g, shot, wins, points,
                             target='First to 2 points')

        # ESC leaves; config.dat counts every round's win and losses.
        shot = self.leave_play(g)
        self.check_scores(g, shot, scored)
        self.assertEqual(self.quit_game(g), 0)
        self.assertEqual(sorted(g.config().players, key=lambda p: p.name),
                         scored)
        self.options_kept(g, self.OPTIONS)


class Standings(MatchTestCase):

    def test_standings_without_a_match_and_none_by_default(self):
        # The option alone: the session's round wins below each result, no
        # points and no match's end. Every option at its default (also
        # written out): nothing below the result but the trails.
        for options, shown in (('[play]\nstandings = 1\n', True),
                               ('[play]\nmatch_to = 0\nmatch_kind = points\n'
                                'standings = 0\nfair_starts = 0\n', False)):
            with self.subTest(options):
                g, shot = self.game_with_options(options)
                shot = self.start_play(g, FIELD_W, FIELD_H)
                wins, scored = [0, 0], [ANN, BOB]
                for _ in range(2):
                    index, shot, scored = self.play_round(g, shot, scored)
                    if index is not None:
                        wins[index] += 1
                    if shown:
                        self.check_standings(g, shot, wins)
                    else:
                        self.check_nothing_below(g, shot)
                shot = self.leave_play(g)
                self.check_scores(g, shot, scored)
                self.assertEqual(self.quit_game(g), 0)
                g.stop()


class FairStarts(MatchTestCase):

    OPTIONS = '[play]\nfair_starts = 1\n'

    def get_ready_shown(self, shot):
        """True when the get-ready picture stands: the arena's border and
        each worm's name in its colour on the black field, with no prompt
        left."""
        return (near(shot.px(0, 0), BORDER_GREY) and
                find_text(shot, ANN.name, RED, BLACK) is not None and
                find_text(shot, BOB.name, GREEN, BLACK) is not None and
                not shot.count_colour(1, 1, shot.width - 2, shot.height - 2,
                                      WHITE))

    def enter_get_ready(self, g):
        """ENTER at a prompt, then polls until the get-ready picture shows;
        returns its first shot and the time the last shot without it was
        asked for, before which the picture cannot have begun."""
        before = time.monotonic()
        g.hold_key('Return', 0.05)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            asked = time.monotonic()
            shot = g.shot()
            if self.get_ready_shown(shot):
                return shot, before
            before = asked
        g.fail('the get-ready picture after ENTER', shot)

    def names_gone(self, shot):
        return find_text(shot, ANN.name, RED, BLACK) is None and \
            find_text(shot, BOB.name, GREEN, BLACK) is None

    def test_get_ready_stands_then_enter_skips_it(self):
        g, shot = self.game_with_options(self.OPTIONS)
        self.start_play(g, FIELD_W, FIELD_H)

        # Left alone, the picture stands still (no step is played under
        # it) for its time, then the round plays to its result. The picture
        # began after `begun` and had gone by the time the first shot that
        # differs from it came back, so the time between is at least how
        # long it stood: held in every case, since a machine busy with other
        # work only makes the picture stand longer. The margin is for a
        # picture that reached the X server later than the program drew it.
        ready, begun = self.enter_get_ready(g)
        g.save(ready, 'get-ready.png')
        changed = g.wait_for('the round to follow the picture',
                             lambda shot: first_difference(shot, ready))
        stood_at_most = time.monotonic() - begun
        if stood_at_most < GET_READY_S - DRAWN_LATE_S:
            g.fail('the picture to stand unchanged for its %.1f s; it had '
                   'changed within %.2f s, first difference %r' % (
                       GET_READY_S, stood_at_most,
                       first_difference(changed, ready)), changed)
        winner, shot = self.wait_result(g, [ANN, BOB])
        scored = self.expected_scores([ANN, BOB], winner)
        if not self.names_gone(shot):
            g.fail('the picture gone when the round has played', shot)

        # ENTER at once: the picture goes and the round plays. That the key
        # rather than the time ends it is the session's unit test
        # (test_session_options), whose picture's end lies an hour away.
        self.enter_get_ready(g)
        g.key('Return')
        g.wait_for('the picture to go on ENTER', self.names_gone)
        winner, live = self.wait_result(g, [ANN, BOB])
        scored = self.expected_scores(scored, winner)

        # The round is saved as format version 2 and R replays it to the
        # live round's end.
        folder = os.path.join(g.dir, 'replays')
        saved = sorted(os.listdir(folder))
        with open(os.path.join(folder, saved[-1]), 'rb') as f:
            magic, version = struct.unpack('<4sI', f.read(8))
        self.assertEqual((magic, version), (b'CRRP', 2))
        g.key('r')
        end = g.wait_for('the note %r under the result' % OVER_NOTE,
                         note_shown)
        diff = first_difference(end, live, exclude=[note_box(end)])
        if diff:
            g.fail('the replay to end on the live screen; first difference '
                   '%r' % (diff,), end)

        # ESC on the picture leaves play at once; nobody scores.
        self.enter_get_ready(g)
        shot = self.leave_play(g)
        self.check_scores(g, shot, scored)
        self.assertEqual(self.quit_game(g), 0)
        self.options_kept(g, self.OPTIONS)


if __name__ == '__main__':
    main()
