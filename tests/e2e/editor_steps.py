"""Places and steps of the main menu and the player editor that several
test files share."""

from harness import (EDITOR_X, EDITOR_Y, FACE, FIELD, MENU_X, MENU_Y,
                     SETCTL_X, SETCTL_Y, SHADOW, TEXT, GameTestCase,
                     centred_x, near, text_at)

# Buttons as (x, y, w, h) on the 640 x 480 screen.
MENU_ADD = (MENU_X + 8, MENU_Y + 112, 98, 16)
EDIT_OK = (EDITOR_X + 8, EDITOR_Y + 156, 74, 14)
EDIT_CANCEL = (EDITOR_X + 90, EDITOR_Y + 156, 90, 14)
EDIT_SET_CONTROLS = (EDITOR_X + 188, EDITOR_Y + 156, 106, 14)
NAME_BOX = (EDITOR_X + 8, EDITOR_Y + 36, 132, 12)
SWATCH = (EDITOR_X + 8, EDITOR_Y + 56, 132, 16)
LIST = (MENU_X + 8, MENU_Y + 32, 308, 76)


def centre(box):
    x, y, w, h = box
    return x + w // 2, y + h // 2


def has_focus_dots(shot, box):
    """The push button's dotted focus rectangle: shadow dots every other
    pixel from (x+3, y+3)."""
    x, y, _, _ = box
    return (near(shot.px(x + 3, y + 3), SHADOW)
            and near(shot.px(x + 5, y + 3), SHADOW)
            and near(shot.px(x + 4, y + 3), FACE))


def unpack565(c):
    r, g, b = (c >> 11) & 31, (c >> 5) & 63, c & 31
    return (r * 255 // 31, g * 255 // 63, b * 255 // 31)


class EditorTestCase(GameTestCase):
    """Steps through the main menu and the player editor."""

    def open_editor(self, g, key):
        g.key(key)
        (x, y), shot = g.wait_title('Edit/Create Player')
        if (x, y) != (EDITOR_X, EDITOR_Y):
            g.fail('the editor centred at (%d, %d), found at (%d, %d)'
                   % (EDITOR_X, EDITOR_Y, x, y), shot)
        return shot

    def check_name_box(self, g, shot, name):
        x, y = NAME_BOX[0] + 3, NAME_BOX[1] + 3
        if not text_at(shot, x, y, name, TEXT, FIELD):
            g.fail('the name %r in the name box at (%d, %d)' % (name, x, y),
                   shot)

    def set_controls(self, g, keys):
        """Opens Set Controls with the mouse and gives it four keys, checking
        each prompt; returns when the editor is back."""
        g.click(*centre(EDIT_SET_CONTROLS))
        (x, y), shot = g.wait_title('Set Controls')
        self.assertEqual((x, y), (SETCTL_X, SETCTL_Y))
        label = 'Press key for:'
        if not text_at(shot, centred_x(x + 160, label), y + 64, label, TEXT,
                       FACE):
            g.fail('%r centred at y %d' % (label, y + 64), shot)
        prompts = ['Turning up', 'Turning Down', 'Turning Left',
                   'Turning Right']
        for prompt, key in zip(prompts, keys):
            px = centred_x(x + 160, prompt)
            g.wait_for('the prompt %r' % prompt, lambda s: text_at(
                s, px, y + 80, prompt, TEXT, FACE))
            g.key(key)
        g.wait_title('Edit/Create Player')

    def retype_name(self, g, old, new):
        g.click(NAME_BOX[0] + 20, NAME_BOX[1] + 6)
        g.key('End')
        for _ in old:
            g.key('BackSpace')
        g.type_text(new)
