"""The player editor on a listed player: the name, the colour swatch and
Set Controls with its four prompts, confirmed with OK and dropped with
Cancel, checked in the list and in config.dat after Quit; the question
about a steering key that another keyboard player has too."""

from editor_steps import (EDIT_CANCEL, EDIT_OK, SWATCH, EditorTestCase,
                          centre)
from harness import (EDITOR_X, EDITOR_Y, FACE, SCANCODE, TEXT, WHITE,
                     Config, Player, find_text, list_rows, main, pack565,
                     read_line, text_at, window_width)


class Edit(EditorTestCase):

    def test_edit_set_controls_ok_then_cancel(self):
        red = pack565(255, 0, 0)
        g, shot = self.start_menu(Config(players=[
            Player('Ann', colour=red, turn_sound=2)]))
        self.assertRows(g, shot, ['*Ann -- Wins: 0 Losses: 0'])

        shot = self.open_editor(g, 'e')
        self.check_name_box(g, shot, 'Ann')
        bad = shot.region_all(SWATCH[0], SWATCH[1], SWATCH[0] + SWATCH[2],
                              SWATCH[1] + SWATCH[3], (255, 0, 0))
        if bad:
            g.fail('the swatch filled with the player\'s red, first off: %r'
                   % (bad,), shot)
        # Turn sound 2 selected among the first five of seven; no joystick,
        # so the keyboard and the three computer levels, whole, are the
        # control methods.
        sounds = list_rows(shot, EDITOR_X + 8, EDITOR_Y + 104, 44, 12)
        controls = list_rows(shot, EDITOR_X + 148, EDITOR_Y + 104, 44, 16)
        if sounds != ['beep', 'bip', 'boop', 'die', 'doh'] or \
                controls != ['Keyboard', 'Computer (easy)',
                             'Computer (norm.)', 'Computer (hard)', ''] or \
                not text_at(shot, EDITOR_X + 18, EDITOR_Y + 107 + 16, 'boop',
                            WHITE, TEXT):
            g.fail('the turn sounds beep..doh with boop selected and the '
                   'keyboard and computer control methods, read %r and %r'
                   % (sounds, controls), shot)
        self.retype_name(g, 'Ann', 'Bea')
        # Every key counts, Escape and Enter too.
        self.set_controls(g, ['Escape', 's', 'Return', 'd'])
        # The editor comes back as it was left, with the new name.
        shot = g.shot()
        self.check_name_box(g, shot, 'Bea')
        g.park()
        g.save(g.shot(), 'editor.png', readme=True)
        g.click(*centre(EDIT_OK))
        shot = self.wait_menu(g)
        self.assertRows(g, shot, ['*Bea -- Wins: 0 Losses: 0'])

        # A second edit that is cancelled changes nothing.
        shot = self.open_editor(g, 'e')
        self.check_name_box(g, shot, 'Bea')
        self.retype_name(g, 'Bea', 'Zed')
        self.set_controls(g, ['i', 'k', 'j', 'l'])
        g.click(*centre(EDIT_CANCEL))
        shot = self.wait_menu(g)
        self.assertRows(g, shot, ['*Bea -- Wins: 0 Losses: 0'])

        self.assertEqual(self.quit_game(g), 0)
        [p] = g.config().players
        # Pressed up, down, left, right; stored up, left, right, down.
        self.assertEqual(p.keys(), (SCANCODE['Escape'], SCANCODE['Return'],
                                    SCANCODE['d'], SCANCODE['s']))
        self.assertEqual((p.name, p.colour, p.turn_sound, p.control,
                          p.active), ('Bea', red, 2, 0, 1))


class SharedKey(EditorTestCase):

    def shared_key_question(self, g, line):
        """Waits for the question about a shared key and reads it."""
        (x, y), shot = g.wait_title('Shared Key')
        right = x + window_width(shot, x, y) - 4
        lines = [read_line(shot, x + 4, right, y + dy, TEXT)
                 for dy in (21, 29)]
        if lines != [line, 'One key would turn both worms.']:
            g.fail('the question naming the key and its player, read %r'
                   % lines, shot)
        for caption in ('OK', 'Cancel'):
            if find_text(shot, caption, TEXT, FACE,
                         (x, y + 40, right, y + 50)) is None:
                g.fail('a %s button' % caption, shot)

    def test_ok_asks_about_a_key_another_player_steers_with(self):
        # Redd steers with the arrow keys, as every new player does.
        redd = Player('Redd', colour=pack565(255, 0, 0))
        g, shot = self.start_menu(Config(players=[redd]))
        self.open_editor(g, 'a')
        g.click(*centre(EDIT_OK))
        self.shared_key_question(g, "Up is also Redd's key")
        # Cancel goes back to the editor as it was left; keys of its own
        # then pass without a question.
        g.key('Escape')
        (x, y), shot = g.wait_title('Edit/Create Player')
        self.assertEqual((x, y), (EDITOR_X, EDITOR_Y))
        self.set_controls(g, ['w', 's', 'a', 'd'])
        g.click(*centre(EDIT_OK))
        self.assertRows(g, self.wait_menu(g), [
            '*Player -- Wins: 0 Losses: 0', '*Redd -- Wins: 0 Losses: 0'])

        # A third player with the arrow keys again: the question's OK keeps
        # them.
        self.open_editor(g, 'a')
        g.click(*centre(EDIT_OK))
        self.shared_key_question(g, "Up is also Redd's key")
        g.key('o')
        self.assertRows(g, self.wait_menu(g), [
            '*Player -- Wins: 0 Losses: 0', '*Player -- Wins: 0 Losses: 0',
            '*Redd -- Wins: 0 Losses: 0'])
        self.assertEqual(self.quit_game(g), 0)
        arrows = (SCANCODE['Up'], SCANCODE['Left'], SCANCODE['Right'],
                  SCANCODE['Down'])
        wasd = (SCANCODE['w'], SCANCODE['a'], SCANCODE['d'], SCANCODE['s'])
        self.assertEqual(sorted(p.keys() for p in g.config().players),
                         sorted([arrows, wasd, arrows]))


if __name__ == '__main__':
    main()
