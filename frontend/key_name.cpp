/*
 * Works out a key's name in one of three ways. Letters, digits, keypad digits and function keys
 * stand in unbroken runs of Allegro scancodes, so their names are computed from the place in the
 * run. Other known keys are looked up in NAMED_KEYS, and whatever is left gets a numbered name.
 * Computed and numbered names share one static buffer, while table names are string constants.
 */
#include "frontend/key_name.h"

#include <allegro.h>

#include <cstdio>

namespace {

// One scancode and its fixed name. Two scancodes may carry the same name, as KEY_TILDE and
// KEY_BACKQUOTE do, so a name can't be turned back into a single key.
struct NamedKey {
    int scancode;
    const char *name;
};

// The keys that are not a letter, a digit, a keypad digit or a function
// key, whose names follow from their place in a run.
// clang-format off
const NamedKey NAMED_KEYS[] = {
    { KEY_ESC,        "Escape" },      { KEY_TILDE,      "`" },
    { KEY_MINUS,      "-" },           { KEY_EQUALS,     "=" },
    { KEY_BACKSPACE,  "Backspace" },   { KEY_TAB,        "Tab" },
    { KEY_OPENBRACE,  "[" },           { KEY_CLOSEBRACE, "]" },
    { KEY_ENTER,      "Enter" },       { KEY_COLON,      ";" },
    { KEY_QUOTE,      "'" },           { KEY_BACKSLASH,  "\\" },
    { KEY_BACKSLASH2, "\\ (second)" }, { KEY_COMMA,      "," },
    { KEY_STOP,       "." },           { KEY_SLASH,      "/" },
    { KEY_SPACE,      "Space" },       { KEY_INSERT,     "Insert" },
    { KEY_DEL,        "Delete" },      { KEY_HOME,       "Home" },
    { KEY_END,        "End" },         { KEY_PGUP,       "Page Up" },
    { KEY_PGDN,       "Page Down" },   { KEY_LEFT,       "Left" },
    { KEY_RIGHT,      "Right" },       { KEY_UP,         "Up" },
    { KEY_DOWN,       "Down" },        { KEY_SLASH_PAD,  "Pad /" },
    { KEY_ASTERISK,   "Pad *" },       { KEY_MINUS_PAD,  "Pad -" },
    { KEY_PLUS_PAD,   "Pad +" },       { KEY_DEL_PAD,    "Pad Delete" },
    { KEY_ENTER_PAD,  "Pad Enter" },   { KEY_PRTSCR,     "Print Screen" },
    { KEY_PAUSE,      "Pause" },       { KEY_EQUALS_PAD, "Pad =" },
    { KEY_BACKQUOTE,  "`" },           { KEY_SEMICOLON,  ";" },
    { KEY_LSHIFT,     "Left Shift" },  { KEY_RSHIFT,     "Right Shift" },
    { KEY_LCONTROL,   "Left Ctrl" },   { KEY_RCONTROL,   "Right Ctrl" },
    { KEY_ALT,        "Alt" },         { KEY_ALTGR,      "Alt Gr" },
    { KEY_LWIN,       "Left Windows" },{ KEY_RWIN,       "Right Windows" },
    { KEY_MENU,       "Menu" },        { KEY_SCRLOCK,    "Scroll Lock" },
    { KEY_NUMLOCK,    "Num Lock" },    { KEY_CAPSLOCK,   "Caps Lock" },
};
// clang-format on

char built_name[32];

} // namespace

const char *key_name(int scancode)
{
    // The distance from the run's first key gives the character: KEY_C lies 2 after KEY_A, and 'A'
    // + 2 is 'C'. The function keys count from 1, so KEY_F1 + 4 gives "F5".
    if (scancode >= KEY_A && scancode <= KEY_Z)
        std::snprintf(built_name, sizeof built_name, "%c", 'A' + (scancode - KEY_A));
    else if (scancode >= KEY_0 && scancode <= KEY_9)
        std::snprintf(built_name, sizeof built_name, "%c", '0' + (scancode - KEY_0));
    else if (scancode >= KEY_0_PAD && scancode <= KEY_9_PAD)
        std::snprintf(built_name, sizeof built_name, "Pad %d", scancode - KEY_0_PAD);
    else if (scancode >= KEY_F1 && scancode <= KEY_F12)
        std::snprintf(built_name, sizeof built_name, "F%d", 1 + (scancode - KEY_F1));
    else {
        for (const NamedKey &k : NAMED_KEYS)
            if (k.scancode == scancode)
                return k.name;
        std::snprintf(built_name, sizeof built_name, "Key %d", scancode);
    }
    // A caller that needs two names at once must copy the first, since the next computed name
    // overwrites it.
    return built_name;
}
