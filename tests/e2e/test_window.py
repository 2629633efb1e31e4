"""Dragging windows by their title bars: the main menu follows the pointer,
leaves the backdrop whole behind it, keeps its new place while the menu
runs, and leaves no trace when it closes; the editor keeps its dragged
place across Set Controls."""

from harness import (BACKDROP, EDITOR_X, EDITOR_Y, MENU_H, MENU_W, MENU_X,
                     MENU_Y, SETCTL_X, SETCTL_Y, GameTestCase,
                     first_difference, main)

ALERT = (208, 208, 208 + 224, 208 + 64)   # the Quit alert, inclusive box
CORNER = (639, 479, 639, 479)             # where the parked cursor sits


def box(x, y, w, h):
    """The inclusive box of a window at (x, y), w by h (one pixel more
    each way, as the toolkit counts)."""
    return (x, y, x + w, y + h)


class Drag(GameTestCase):

    def check_backdrop(self, g, shot, ref, windows, what):
        """Outside the given windows the screen equals ref; where the menu
        stood at first (only backdrop grey lay beneath it) it is that grey."""
        old = box(MENU_X, MENU_Y, MENU_W, MENU_H)
        diff = first_difference(shot, ref, [old, CORNER] + windows)
        if diff:
            g.fail('%s: the screen as before outside the windows, first '
                   'difference at (%d, %d): %r, was %r' % ((what,) + diff),
                   shot)
        for y in range(old[1], old[3] + 1):
            for x in range(old[0], old[2] + 1):
                if any(x0 <= x <= x1 and y0 <= y <= y1
                       for x0, y0, x1, y1 in windows):
                    continue
                if shot.px(x, y) != ref.px(0, 100):   # plain backdrop
                    g.fail('%s: backdrop %r where the menu stood, got %r '
                           'at (%d, %d)' % (what, BACKDROP, shot.px(x, y),
                                            x, y), shot)

    def test_drag_menu_and_close_it(self):
        g, ref = self.start_menu()
        # Up and to the left, over the credit lines at the top.
        nx, ny = MENU_X - 120, MENU_Y - 110
        g.drag(MENU_X + 100, MENU_Y + 8, MENU_X + 100 - 120, MENU_Y + 8 - 110)
        shot = self.wait_menu(g, nx, ny)
        moved = box(nx, ny, MENU_W, MENU_H)
        self.check_backdrop(g, shot, ref, [moved], 'after the drag')

        # Quit asked: the menu closes and the alert opens over the backdrop.
        g.key('q')
        _, shot = g.wait_title('Quit Coilrunner')
        self.check_backdrop(g, shot, ref, [ALERT], 'with the menu closed')

        # Cancel: the menu comes back where it was dragged to.
        g.key('Escape')
        self.wait_menu(g, nx, ny)
        self.assertEqual(self.quit_game(g), 0)

    def test_editor_stays_where_dragged_after_set_controls(self):
        g, _ = self.start_menu()
        g.key('a')
        g.wait_title('Edit/Create Player')
        dx, dy = 90, -100
        g.drag(EDITOR_X + 60, EDITOR_Y + 8, EDITOR_X + 60 + dx,
               EDITOR_Y + 8 + dy)
        nx, ny = EDITOR_X + dx, EDITOR_Y + dy
        (x, y), shot = g.wait_title('Edit/Create Player')
        if (x, y) != (nx, ny):
            g.fail('the editor dragged to (%d, %d), found at (%d, %d)'
                   % (nx, ny, x, y), shot)
        # Set Controls opens centred over the backdrop alone ...
        g.click(nx + 188 + 53, ny + 156 + 7)
        (x, y), shot = g.wait_title('Set Controls')
        self.assertEqual((x, y), (SETCTL_X, SETCTL_Y))
        for key in ('Up', 'Down', 'Left', 'Right'):
            g.key(key)
        # ... and the editor comes back where it was left, not centred.
        (x, y), shot = g.wait_title('Edit/Create Player')
        if (x, y) != (nx, ny):
            g.fail('the editor back at (%d, %d), found at (%d, %d)'
                   % (nx, ny, x, y), shot)
        g.click(nx + 90 + 45, ny + 156 + 7)          # Cancel
        self.wait_menu(g)
        self.assertEqual(self.quit_game(g), 0)
        self.assertEqual(g.config().players, [])


if __name__ == '__main__':
    main()
