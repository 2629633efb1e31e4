"""The roster through the main menu: Add by keyboard and by mouse, Delete,
De/Activate, and a list longer than its box; each checked on the screen and
in config.dat after Quit."""

import time

from editor_steps import (EDIT_CANCEL, EDIT_OK, LIST, MENU_ADD, SWATCH,
                          EditorTestCase, centre, has_focus_dots, unpack565)
from harness import (FACE, HIGHLIGHT, LIGHT, TEXT, Config, Player,
                     centred_x, main, near, pack565, row_text, text_at)

DEFAULT_KEYS = (84, 82, 83, 85)   # up, left, right, down: the arrows


class Add(EditorTestCase):

    def check_one_new_player(self, g, shot, colour_shown):
        rows = self.assertRows(g, shot, ['*Player -- Wins: 0 Losses: 0', ''])
        self.assertEqual(self.quit_game(g), 0)
        data = g.config_bytes()
        self.assertEqual(len(data), 24 + 47, 'a 24-byte header and one '
                         '47-byte record')
        cfg = Config.decode(data)
        self.assertEqual(cfg.settings(), (5, 800, 600, 1, 100))
        [p] = cfg.players
        self.assertEqual((p.name, p.turn_sound, p.control, p.keys(),
                          p.active, p.wins, p.losses),
                         ('Player', 0, 0, DEFAULT_KEYS, 1, 0, 0), rows)
        self.assertTrue(near(unpack565(p.colour), colour_shown),
                        'the stored colour %#06x is the one the swatch '
                        'showed, %r' % (p.colour, colour_shown))

    def test_add_with_enter_on_ok_after_tab(self):
        g, _ = self.start_menu()
        shot = self.open_editor(g, 'a')
        self.check_name_box(g, shot, 'Player')
        swatch = shot.px(SWATCH[0] + 60, SWATCH[1] + 14)
        # The focus starts on the close box; Tab walks it to OK.
        for tabs in range(1, 12):
            g.key('Tab')
            shot = g.shot()
            if has_focus_dots(shot, EDIT_OK):
                break
        else:
            g.fail('the OK button to take the focus after Tabs', shot)
        self.assertEqual(tabs, 7, 'name, R, G, B, two lists, then OK')
        g.key('Return')
        self.check_one_new_player(g, self.wait_menu(g), swatch)

    def test_add_cancelled_then_added_with_mouse(self):
        g, _ = self.start_menu()
        g.click(*centre(MENU_ADD))
        g.wait_title('Edit/Create Player')
        g.click(*centre(EDIT_CANCEL))
        shot = self.wait_menu(g)
        self.assertRows(g, shot, [''])   # a cancelled player is not listed

        g.click(*centre(MENU_ADD))
        _, shot = g.wait_title('Edit/Create Player')
        swatch = shot.px(SWATCH[0] + 60, SWATCH[1] + 14)
        g.click(*centre(EDIT_OK))
        self.check_one_new_player(g, self.wait_menu(g), swatch)


class DeleteAndActivate(EditorTestCase):

    # Listed in reverse file order: Bob on top, then Ann.
    FIXTURE = Config(players=[Player('Ann', wins=3, losses=1),
                              Player('Bob', colour=pack565(0, 0, 255))])

    def click_row(self, g, row):
        g.click(LIST[0] + 60, LIST[1] + 3 + 8 * row + 4)

    def test_delete_asked_and_answered_both_ways(self):
        g, shot = self.start_menu(self.FIXTURE)
        ann, bob = self.FIXTURE.players
        self.assertRows(g, shot, [row_text(bob), row_text(ann), ''])
        self.click_row(g, 1)
        g.key('d')
        (x, y), shot = g.wait_title('Delete Player')
        line1 = 'Are you sure you delete the player'
        for line, ly in ((line1, y + 21), ('Ann', y + 29)):
            if not text_at(shot, centred_x(320, line), ly, line, TEXT, FACE):
                g.fail('the line %r centred at y %d' % (line, ly), shot)
        g.key('Escape')
        shot = self.wait_menu(g)
        self.assertRows(g, shot, [row_text(bob), row_text(ann), ''])

        g.key('d')
        (x, y), shot = g.wait_title('Delete Player')
        # Two buttons 72 wide around the centre: OK ends 8 left of it.
        g.click(320 - 8 - 36, y + 40 + 8)
        shot = self.wait_menu(g)
        self.assertRows(g, shot, [row_text(bob), ''])
        self.assertEqual(self.quit_game(g), 0)
        self.assertEqual(g.config().players, [bob])

    def test_deactivate_and_activate(self):
        g, shot = self.start_menu(self.FIXTURE)
        ann, bob = self.FIXTURE.players
        g.key('v')                      # the selection starts on row 0
        shot = self.wait_menu(g)
        self.assertRows(g, shot, [' Bob -- Wins: 0 Losses: 0',
                                  '*Ann -- Wins: 3 Losses: 1'])
        self.click_row(g, 1)
        g.key('v')
        g.key('v')                      # off and on again
        self.click_row(g, 0)
        shot = self.wait_menu(g)
        self.assertRows(g, shot, [' Bob -- Wins: 0 Losses: 0',
                                  '*Ann -- Wins: 3 Losses: 1'])
        self.assertEqual(self.quit_game(g), 0)
        saved = g.config().players
        self.assertEqual([(p.name, p.active) for p in saved],
                         [('Bob', 0), ('Ann', 1)])
        self.assertEqual((saved[1].wins, saved[1].losses), (3, 1))


class LongList(EditorTestCase):

    def scroll_bar(self, shot):
        """(thumb rows, trough rows) of the roster list's scroll bar,
        sampled down its middle column."""
        x = LIST[0] + LIST[2] - 7
        thumb, trough = [], []
        for y in range(LIST[1] + 4, LIST[1] + LIST[3] - 3):
            p, q = shot.px(x, y), shot.px(x + 1, y)
            if near(p, FACE):
                thumb.append(y)
            elif {near(p, HIGHLIGHT), near(q, HIGHLIGHT)} == {True, False} \
                    and (near(p, LIGHT) or near(q, LIGHT)):
                trough.append(y)
        return thumb, trough

    def test_more_players_than_rows(self):
        players = [Player('P%02d' % i, wins=i) for i in range(1, 13)]
        g, shot = self.start_menu(Config(players=players))
        # The last stored player is listed first; nine rows fit.
        want = [row_text(p) for p in reversed(players)]
        self.assertRows(g, shot, want[:9])
        thumb, trough = self.scroll_bar(shot)
        top = LIST[1] + 2
        # 72 pixels of bar, 9 of 12 rows shown: a thumb of 54 at the top.
        if not (thumb and trough and min(thumb) <= top + 3
                and max(thumb) < min(trough) and
                abs(min(trough) - (top + 54)) <= 2):
            g.fail('a scroll bar with its thumb over rows %d..%d and the '
                   'checkered trough below, got thumb %r trough %r' % (
                       top, top + 54, thumb[:1] + thumb[-1:],
                       trough[:1] + trough[-1:]), shot)

        # End selects the last player and scrolls it into view.
        self.click_row_and_end(g)
        shot = self.wait_menu(g)
        self.assertRows(g, shot, want[3:])
        thumb, trough = self.scroll_bar(shot)
        if not (thumb and trough and max(trough) < min(thumb)
                and abs(min(thumb) - (top + 18)) <= 2):
            g.fail('the thumb moved to the bottom under an 18-pixel trough, '
                   'got thumb %r trough %r' % (thumb[:1] + thumb[-1:],
                                               trough[:1] + trough[-1:]),
                   shot)
        self.assertEqual(self.quit_game(g), 0)
        self.assertEqual([p.name for p in g.config().players],
                         [p.name for p in reversed(players)])

    def click_row_and_end(self, g):
        g.click(LIST[0] + 60, LIST[1] + 3 + 4)
        g.key('End')
        time.sleep(0.2)


if __name__ == '__main__':
    main()
