"""Start-up and quit seen from outside: a missing sample ends the program,
and a first start without config.dat shows the menu and saves the defaults
that the menu gives back."""

import os
import time

from harness import (BACKDROP, DARK, FACE, HIGHLIGHT, LIGHT, MENU_H, MENU_W,
                     MENU_X, MENU_Y, NAVY, SHADOW, TEXT, WHITE, Config,
                     GameTestCase, Player, centred_x, main, near, text_at)

# One new player named "Player", as the menu makes it: the 71-byte file.
ONE_PLAYER = Config(5, 800, 600, 1, 75, [Player('Player', colour=0x1234)])


class StartUpFailure(GameTestCase):

    def test_missing_sample_is_named_in_load_order(self):
        # Load order: zinga mouse neenee haha beep bip boop die zoop doh wee
        # sucks exp1 exp2.
        cases = [
            (('doh', 'wee'), 'doh'),   # doh comes before wee, after zoop
            (('wee', 'zinga'), 'zinga'),
            (('exp2',), 'exp2'),
        ]
        fixture = ONE_PLAYER.encode()
        self.assertEqual(len(fixture), 71)
        for missing, named in cases:
            with self.subTest(missing=missing):
                g = self.game(fixture, missing_sounds=missing)
                before = sorted(os.listdir(g.dir))
                self.assert_failed_start(g, named, fixture, before,
                                         '%s missing' % (missing,))


class FirstStart(GameTestCase):

    def check_frame(self, g, shot, x, y, w, h):
        """The raised window edge: highlight and light top-left lines, dark
        and shadow bottom-right ones."""
        x2, y2 = x + w, y + h
        lines = [
            ('outer top row', [(i, y) for i in range(x, x2)], HIGHLIGHT),
            ('outer left column', [(x, j) for j in range(y, y2)], HIGHLIGHT),
            ('inner top row', [(i, y + 1) for i in range(x + 1, x2 - 1)],
             LIGHT),
            ('inner left column',
             [(x + 1, j) for j in range(y + 1, y2 - 1)], LIGHT),
            ('outer bottom row', [(i, y2) for i in range(x, x2 + 1)], DARK),
            ('outer right column', [(x2, j) for j in range(y, y2 + 1)], DARK),
            ('inner bottom row', [(i, y2 - 1) for i in range(x + 1, x2)],
             SHADOW),
            ('inner right column',
             [(x2 - 1, j) for j in range(y + 1, y2 - 1)], SHADOW),
        ]
        for name, points, colour in lines:
            bad = [(p, shot.px(*p)) for p in points
                   if not near(shot.px(*p), colour)]
            if bad:
                g.fail('the window\'s %s in %r, first off: %r'
                       % (name, colour, bad[0]), shot)

    def check_title_bar(self, g, shot, x, y):
        # The bar covers columns x+3..x+321 and rows y+3..y+15; the close
        # box stands on it from column x+310, so look left of that.
        if not text_at(shot, x + 4, y + 5, 'Coilrunner', WHITE, NAVY):
            g.fail('the title "Coilrunner" in white at (%d, %d)'
                   % (x + 4, y + 5), shot)
        for j in range(y + 3, y + 16):
            for i in range(x + 3, x + 308):
                p = shot.px(i, j)
                in_text = x + 4 <= i < x + 84 and y + 5 <= j < y + 13
                if not (near(p, NAVY) or (in_text and near(p, WHITE))):
                    g.fail('navy title bar at (%d, %d), got %r' % (i, j, p),
                           shot)
        for j in (y + 2, y + 16):
            p = shot.px(x + 150, j)
            if near(p, NAVY):
                g.fail('the bar to end at rows y+3..y+15, row %d is navy'
                       % j, shot)

    def test_menu_on_first_start_and_quit_by_keyboard(self):
        g, shot = self.start_menu()
        self.assertEqual(g.title(), 'Coilrunner')
        self.assertEqual((shot.width, shot.height), (640, 480))
        shot.save_png(self.out_path('first-start.png'))

        # The backdrop: dark grey everywhere the window and the texts leave.
        for box in [(0, 64, 639, MENU_Y - 1), (0, 64, MENU_X - 1, 465),
                    (MENU_X + MENU_W + 1, 64, 639, 465),
                    (0, MENU_Y + MENU_H + 1, 639, 465)]:
            bad = shot.region_all(*box, BACKDROP)
            if bad:
                g.fail('backdrop %r over %r, first off: %r'
                       % (BACKDROP, box, bad), shot)
        # White title line at the top, light grey web line at the bottom.
        if shot.count_colour(0, 0, 639, 7, WHITE) < 50:
            g.fail('a white title line at y 0', shot)
        if shot.count_colour(0, 472, 639, 479, (192, 192, 192)) < 50:
            g.fail('a light grey web site line at y 472', shot)

        self.check_frame(g, shot, MENU_X, MENU_Y, MENU_W, MENU_H)
        self.check_title_bar(g, shot, MENU_X, MENU_Y)
        for p in [(MENU_X + 5, MENU_Y + 20), (MENU_X + 160, MENU_Y + 215),
                  (MENU_X + 4, MENU_Y + 150)]:
            if not near(shot.px(*p), FACE):
                g.fail('face grey at %r, got %r' % (p, shot.px(*p)), shot)
        heading = 'Players -- Click to Select'
        if not text_at(shot, centred_x(MENU_X + 162, heading), MENU_Y + 24,
                       heading, TEXT, FACE):
            g.fail('the list heading centred at y %d' % (MENU_Y + 24), shot)
        # The empty roster: a white well with no scroll bar.
        bad = shot.region_all(MENU_X + 11, MENU_Y + 35, MENU_X + 313,
                              MENU_Y + 105, WHITE)
        if bad:
            g.fail('an empty white roster list, first off: %r' % (bad,), shot)

        # The close box key "x" asks; Escape keeps the menu.
        g.key('x')
        (ax, ay), shot = g.wait_title('Quit Coilrunner')
        self.assertEqual((ax, ay), (208, 208), 'the Quit alert is centred')
        for line, y in (('Are you sure you', ay + 21),
                        ('want to quit Coilrunner?', ay + 29)):
            if not text_at(shot, centred_x(320, line), y, line, TEXT, FACE):
                g.fail('the line %r centred at y %d' % (line, y), shot)
        for caption, bx in (('OK', ax + 32), ('Cancel', ax + 120)):
            if not text_at(shot, centred_x(bx + 36, caption), ay + 45,
                           caption, TEXT, FACE):
                g.fail('the button %r at x %d' % (caption, bx), shot)
        g.key('Escape')
        self.wait_menu(g)

        # q asks again; o confirms.
        g.key('q')
        g.wait_title('Quit Coilrunner')
        started = time.time()
        g.key('o')
        rc = g.wait_exit()
        self.assertEqual(rc, 0)
        self.assertGreater(time.time() - started, 1.5,
                           'the farewell rests 2 s before the end')
        data = g.config_bytes()
        self.assertEqual(data, bytes.fromhex(
            '05000000' '20030000' '58020000' '01000000' '64000000'
            '00000000'), 'speed 5, 800 x 600, mortar on, delay 100, no '
            'players')
        self.assertEqual(g.messages(), [])


if __name__ == '__main__':
    main()
