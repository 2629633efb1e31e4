#include "frontend/editor.h"

#include <cstdio>
#include <string>

#include "frontend/action.h"
#include "frontend/colour_warning.h"
#include "frontend/key_name.h"
#include "game/player.h"
#include "game/player_list.h"
#include "shell/end_request.h"
#include "shell/sound_bank.h"
#include "shell/text.h"
#include "vexa/vexa.h"

// Room for 31 characters and the terminator; the edit box lets the user type
// 15, and a longer stored name is cut.
static const int NAME_TEXT_LENGTH = 32;
// Passed to the edit box as d1; it must stay below NAME_TEXT_LENGTH, since the box types straight
// into name_text and needs room for the terminator.
static const int NAME_TYPED_MAX = 15;
static const int PROMPT_TEXT_LENGTH = 64;
static const int CHANNEL_MAX = 255;

// The edit row's dp points here, so load_editor fills the box by writing this buffer and
// store_editor reads the typed name back from it.
static char name_text[NAME_TEXT_LENGTH];
static char prompt_text[PROMPT_TEXT_LENGTH];

// The steering keys being edited, in the player's order.
static int edited_up;
static int edited_left;
static int edited_right;
static int edited_down;

// The colour the swatch shows, and whether it has been painted since the
// dialog started.
static int painted_red;
static int painted_green;
static int painted_blue;
static bool swatch_painted;

// clang-format off
DIALOG editor_dialog[] = {
    // proc                   x    y    w    h    fg bg key flags d1             d2  dp                                     dp2                    dp3
    { vx_window_proc,         0,   0,   298, 178, 0, 0, 0,  0,    0,             0,  vx_text("Edit/Create Player"),          nullptr,               nullptr },
    { vx_action_button_proc,  284, 4,   10,  10,  0, 0, 0,  0,    0,             ACTION_CANCEL, vx_text("x"),                (void *)button_action, nullptr },
    { vx_text_proc,           8,   24,  8,   12,  0, 0, 0,  0,    0,             0,  vx_text("Name:"),                       nullptr,               nullptr },
    { vx_edit_proc,           8,   36,  132, 12,  0, 0, 0,  0,    NAME_TYPED_MAX, 0, name_text,                    nullptr,               nullptr },
    // The swatch leaves two lines below it, above Turn Sound, for the
    // colour warning.
    { colour_preview_proc,    8,   56,  132, 16,  0, 0, 0,  0,    0,             0,  nullptr,                               nullptr,               nullptr },
    { vx_ctext_proc,          217, 24,  8,   12,  0, 0, 0,  0,    0,             0,  vx_text("Line Color"),                  nullptr,               nullptr },
    { vx_text_proc,           148, 40,  8,   12,  0, 0, 0,  0,    0,             0,  vx_text("R"),                           nullptr,               nullptr },
    { vx_slider_proc,         158, 40,  128, 12,  0, 0, 0,  0,    CHANNEL_MAX,   0,  nullptr,                               nullptr,               nullptr },
    { vx_text_proc,           148, 56,  8,   12,  0, 0, 0,  0,    0,             0,  vx_text("G"),                           nullptr,               nullptr },
    { vx_slider_proc,         158, 56,  128, 12,  0, 0, 0,  0,    CHANNEL_MAX,   0,  nullptr,                               nullptr,               nullptr },
    { vx_text_proc,           148, 72,  8,   12,  0, 0, 0,  0,    0,             0,  vx_text("B"),                           nullptr,               nullptr },
    { vx_slider_proc,         158, 72,  128, 12,  0, 0, 0,  0,    CHANNEL_MAX,   0,  nullptr,                               nullptr,               nullptr },
    { vx_text_proc,           8,   92,  8,   12,  0, 0, 0,  0,    0,             0,  vx_text("Turn Sound"),                  nullptr,               nullptr },
    { vx_list_proc,           8,   104, 132, 44,  0, 0, 0,  0,    0,             0,  (void *)turn_sound_list_text,          nullptr,               nullptr },
    { vx_text_proc,           148, 92,  8,   12,  0, 0, 0,  0,    0,             0,  vx_text("Control Method"),              nullptr,               nullptr },
    { vx_list_proc,           148, 104, 142, 44,  0, 0, 0,  0,    0,             0,  (void *)control_list_text,             nullptr,               nullptr },
    { vx_action_button_proc,  8,   156, 74,  14,  0, 0, 0,  0,    0,             ACTION_OK, vx_text("&OK"),                  (void *)button_action, nullptr },
    { vx_action_button_proc,  90,  156, 90,  14,  0, 0, 0,  0,    0,             ACTION_CANCEL, vx_text("&Cancel"),          (void *)button_action, nullptr },
    { vx_action_button_proc,  188, 156, 106, 14,  0, 0, 0,  0,    0,             ACTION_SET_CONTROLS, vx_text("&Set Controls"), (void *)button_action, nullptr },
    // A close-button press waits for the main menu.
    { action_watch_proc,      0,   0,   0,   0,   0, 0, 0,  0,    WATCH_CLOSE_WAITS, 0,  nullptr,                               nullptr,               nullptr },
    { nullptr,                0,   0,   0,   0,   0, 0, 0,  0,    0,             0,  nullptr,                               nullptr,               nullptr }
};

// Rows are reached by EditorRow index, so a row added to the table needs its enumerator at the
// same position. This catches a wrong count, not a wrong order.
static_assert(sizeof editor_dialog / sizeof editor_dialog[0] == ED_END + 1,
              "a row for each EditorRow and the end row");

// The last text row points at prompt_text, so set_prompt changes what it shows at the next redraw.
DIALOG set_controls_dialog[] = {
    // proc                x    y   w    h    fg bg key flags d1 d2 dp                          dp2      dp3
    { vx_window_proc,      0,   0,  320, 100, 0, 0, 0,  0,    0, 0, vx_text("Set Controls"),     nullptr, nullptr },
    // d1 is the capture step: the number of keys taken so far.
    { key_capture_proc,    0,   0,  0,   0,   0, 0, 0,  0,    0, 0, nullptr,                    nullptr, nullptr },
    { vx_ctext_proc,       160, 64, 0,   0,   0, 0, 0,  0,    0, 0, vx_text("Press key for:"),   nullptr, nullptr },
    { vx_ctext_proc,       160, 80, 0,   0,   0, 0, 0,  0,    0, 0, prompt_text,        nullptr, nullptr },
    { nullptr,             0,   0,  0,   0,   0, 0, 0,  0,    0, 0, nullptr,                    nullptr, nullptr }
};
// clang-format on
static_assert(sizeof set_controls_dialog / sizeof set_controls_dialog[0] == SC_END + 1,
              "a row for each SetControlsRow and the end row");

// A player's turn sound is stored as an index into this table and is also the list's selection, so
// reordering the names would change what stored players show.
static const char *const TURN_SOUND_NAMES[] = {"beep", "bip", "boop", "die", "doh", "wee", "zoop"};
static_assert(sizeof TURN_SOUND_NAMES / sizeof TURN_SOUND_NAMES[0] == TURN_SOUND_COUNT,
              "one name for each turn sound");

// Indexed by the control value itself: the keyboard first, then each joystick at its own number.
static const char *const CONTROL_NAMES[] = {
    "Keyboard",   "Joystick 1", "Joystick 2", "Joystick 3", "Joystick 4",
    "Joystick 5", "Joystick 6", "Joystick 7", "Joystick 8",
};
static const int CONTROL_NAME_COUNT = sizeof CONTROL_NAMES / sizeof CONTROL_NAMES[0];

// After the joysticks, in the order of their stored values.
static const char *const COMPUTER_NAMES[] = {"Computer (easy)", "Computer (norm.)",
                                             "Computer (hard)"};
static const int COMPUTER_NAME_COUNT = sizeof COMPUTER_NAMES / sizeof COMPUTER_NAMES[0];
static_assert(COMPUTER_NAME_COUNT == CONTROL_LAST - CONTROL_LAST_JOYSTICK,
              "a name for each computer level");

// The prompt shown before each of the four keys, and the order in which
// they are asked for.
static const char *const CAPTURE_PROMPTS[] = {"Turning up", "Turning Down", "Turning Left",
                                              "Turning Right"};
// Runs parallel to CAPTURE_PROMPTS: step n shows prompt n and stores its key through pointer n.
// The order is up, down, left, right, unlike the up, left, right, down of the player's get_keys
// and set_keys.
static int *const CAPTURE_TARGETS[] = {&edited_up, &edited_down, &edited_left, &edited_right};
static const int CAPTURE_KEY_COUNT = 4;

static void set_prompt(const char *text)
{
    snprintf(prompt_text, sizeof prompt_text, "%s", text);
}

// Names exist for eight joysticks; any more are not offered.
static int offered_joysticks(int joysticks)
{
    // Clamps to 0..CONTROL_LAST_JOYSTICK, so 12 joysticks count as 8 and a negative count as none;
    // CONTROL_NAMES is then never indexed past its end.
    return joysticks < 0 ? 0
                         : (joysticks > CONTROL_LAST_JOYSTICK ? CONTROL_LAST_JOYSTICK : joysticks);
}

// Maps a stored control to its row in the list, whose length depends on the joysticks present.
// With 2 joysticks the rows are keyboard 0, joysticks 1 and 2, then the computer levels at 3, 4
// and 5. It is the inverse of control_at_list_index for the same joystick count.
int control_list_index(ControlMethod control, int joysticks)
{
    const int offered = offered_joysticks(joysticks);
    if (control >= CONTROL_KEYBOARD && control <= offered)
        return control;
    // The computer levels slide up to follow the last joystick offered: with 2 joysticks the easy
    // level is 2 + 1 + 0 = 3, with none it is 1.
    if (is_computer_control(control))
        return offered + 1 + (control - CONTROL_COMPUTER_EASY);
    // A player set to joystick 4 on a machine with 2 ends here. The -1 selects no entry, which
    // lets edited_control keep the stored control.
    return -1;
}

ControlMethod control_at_list_index(int index, int joysticks)
{
    const int offered = offered_joysticks(joysticks);
    if (index >= 0 && index <= offered)
        return index;
    // With 2 joysticks, index 5 gives CONTROL_COMPUTER_EASY + (5 - 2 - 1), the hard level; index 6
    // is past the end and gives -1.
    if (index > offered && index <= offered + COMPUTER_NAME_COUNT)
        return CONTROL_COMPUTER_EASY + (index - offered - 1);
    return -1;
}

// A list callback over names[0 .. count-1]; an index outside gives "".
static const char *list_entry(const char *const *names, int count, int index, int *list_size)
{
    // Allegro's list convention: a negative index asks for the number of entries, returned through
    // list_size, and the result is not a string.
    if (index < 0) {
        *list_size = count;
        return nullptr;
    }
    return index < count ? names[index] : "";
}

const char *turn_sound_list_text(int index, int *list_size)
{
    return list_entry(TURN_SOUND_NAMES, TURN_SOUND_COUNT, index, list_size);
}

// Follows the same callback convention as list_entry, but builds the list from the current
// num_joysticks: 2 joysticks give 2 + 1 + 3 = 6 entries.
const char *control_list_text(int index, int *list_size)
{
    static_assert(CONTROL_NAME_COUNT == CONTROL_LAST_JOYSTICK + 1, "a name for each control");
    const int offered = offered_joysticks(num_joysticks);
    const int count = offered + 1 + COMPUTER_NAME_COUNT;
    if (index < 0) {
        *list_size = count;
        return nullptr;
    }
    const ControlMethod control = control_at_list_index(index, num_joysticks);
    // An index past the last entry maps to -1, which must not reach the name tables.
    if (control < 0)
        return "";
    return is_computer_control(control) ? COMPUTER_NAMES[control - CONTROL_COMPUTER_EASY]
                                        : CONTROL_NAMES[control];
}

// Paints the remembered colour rather than the sliders' values, so a redraw restores exactly what
// was last shown. rectfill includes both corners, so the swatch covers row y + h and the warning
// strip starts one row lower.
static void paint_swatch(DIALOG *d)
{
    // Drawing goes straight to the screen, so the mouse pointer is hidden first; otherwise it
    // would later restore the old pixels it had saved from under itself.
    scare_mouse();
    acquire_screen();
    rectfill(screen, d->x, d->y, d->x + d->w, d->y + d->h,
             makecol(painted_red, painted_green, painted_blue));
    release_screen();
    unscare_mouse();
}

// Polls the sliders on each idle message instead of being told of a change, and repaints only when
// a channel differs from the one last painted, which avoids flicker.
int colour_preview_proc(int msg, DIALOG *d, int c)
{
    (void)c;
    int red = editor_dialog[ED_RED].d2;
    int green = editor_dialog[ED_GREEN].d2;
    int blue = editor_dialog[ED_BLUE].d2;
    // Each message is passed on before the swatch handles it, as the warning keeps its own state
    // for start, idle and redraw.
    colour_warning_message(msg, d, red, green, blue);
    switch (msg) {
    case MSG_START:
        painted_red = painted_green = painted_blue = 0;
        swatch_painted = false;
        break;
    case MSG_IDLE:
        if (red != painted_red || green != painted_green || blue != painted_blue) {
            painted_red = red;
            painted_green = green;
            painted_blue = blue;
            swatch_painted = true;
            paint_swatch(d);
        }
        break;
    case MSG_DRAW:
        // A redraw of the window (after a drag) paints over the swatch; put
        // back the one already shown rather than wait for a slider to move.
        if (swatch_painted)
            paint_swatch(d);
        break;
    default:
        break;
    }
    return D_O_K;
}

// Takes one key for the step in d1 and moves on. The first key goes to edited_up, d1 becomes 1 and
// the prompt changes to "Turning Down"; the fourth goes to edited_right, d1 becomes 4 and the
// dialog closes. A step outside 0..3 stores nothing and closes.
int capture_key(DIALOG *d, int scancode)
{
    if (d->d1 < 0 || d->d1 >= CAPTURE_KEY_COUNT)
        return D_CLOSE;
    *CAPTURE_TARGETS[d->d1] = scancode;
    ++d->d1;
    if (d->d1 == CAPTURE_KEY_COUNT)
        return D_CLOSE;
    set_prompt(CAPTURE_PROMPTS[d->d1]);
    // The redraw puts the new prompt on the screen before the next idle message starts waiting
    // again.
    return D_REDRAW;
}

int key_capture_proc(int msg, DIALOG *d, int c)
{
    (void)c;
    switch (msg) {
    case MSG_START:
        set_prompt(CAPTURE_PROMPTS[0]);
        return D_O_K;
    // Waits inside the idle message and takes one key per message, so the dialog handles nothing
    // else until a key arrives.
    case MSG_IDLE:
        if (d->d1 < 0 || d->d1 >= CAPTURE_KEY_COUNT)
            return D_CLOSE;
        // readkey polls every millisecond while it waits; resting between
        // looks at the buffer first costs far less. Every key counts,
        // Escape and Enter included.
        while (!keypressed()) {
            // Without this look, a request to end the program would go unnoticed until somebody
            // pressed a key. edit_player then sees the same request and returns false, so keys
            // captured so far are not stored.
            if (end_requested())
                return D_CLOSE;
            vx_idle();
        }
        // Allegro's readkey holds the scancode in the high byte and the character in the low one;
        // steering keys are kept as scancodes.
        return capture_key(d, readkey() >> 8);
    default:
        return D_O_K;
    }
}

void editor_keys(int *up, int *left, int *right, int *down)
{
    *up = edited_up;
    *left = edited_left;
    *right = edited_right;
    *down = edited_down;
}

// Fills every copy the dialog edits: slider positions, steering keys, name and list selections.
// edit_player calls it once, before its loop, because a second call would throw away the user's
// changes.
void load_editor(const Player &player)
{
    player.get_rgb(&editor_dialog[ED_RED].d2, &editor_dialog[ED_GREEN].d2,
                   &editor_dialog[ED_BLUE].d2);
    player.get_keys(&edited_up, &edited_left, &edited_right, &edited_down);
    snprintf(name_text, sizeof name_text, "%s",
             drawable_string(player.get_name(), sizeof name_text - 1).c_str());
    editor_dialog[ED_SOUND].d1 = player.get_turn_sound();
    // Gives -1 when the stored joystick is not among those offered now.
    editor_dialog[ED_CONTROL].d1 = control_list_index(player.get_control(), num_joysticks);
}

// Keeps a slider's position within 0..255 before it goes to makecol.
static int channel(int row)
{
    int value = editor_dialog[row].d2;
    return value < 0 ? 0 : (value > CHANNEL_MAX ? CHANNEL_MAX : value);
}

// True when index names an entry of the list row (its getter's count).
static bool in_list(int row, int index)
{
    int count = 0;
    auto getter = reinterpret_cast<const char *(*)(int, int *)>(editor_dialog[row].dp);
    // The row's own callback reports the count, so the check follows the list as it is now,
    // including the joysticks present.
    getter(-1, &count);
    return index >= 0 && index < count;
}

// The control that OK stores: the list's, or the player's own when the
// selection names no entry.
static ControlMethod edited_control(const Player &player)
{
    const int index = editor_dialog[ED_CONTROL].d1;
    return in_list(ED_CONTROL, index) ? control_at_list_index(index, num_joysticks)
                                      : player.get_control();
}

// Copies the edited values into the player; only an accepted OK leads here.
void store_editor(Player &player)
{
    // makecol packs the colour for the current colour depth, so a 16-bit mode rounds the channels.
    player.set_colour(makecol(channel(ED_RED), channel(ED_GREEN), channel(ED_BLUE)));
    player.set_name(name_text);
    // A selection outside its list names no entry: the player keeps what it
    // had rather than store an index that nothing stands for.
    if (in_list(ED_SOUND, editor_dialog[ED_SOUND].d1))
        player.set_turn_sound(editor_dialog[ED_SOUND].d1);
    player.set_control(edited_control(player));
    player.set_keys(edited_up, edited_left, edited_right, edited_down);
}

// The order in which get_keys fills the array does not matter here, since only membership is
// tested.
static bool steers_with(const Player &player, int scancode)
{
    int keys[CAPTURE_KEY_COUNT];
    player.get_keys(&keys[0], &keys[1], &keys[2], &keys[3]);
    for (int held : keys)
        if (held == scancode)
            return true;
    return false;
}

// Looks for another active keyboard player who steers with one of the given keys. Keys are tried
// in the order given and the roster from its head, so the first match of the earliest key is
// reported. Callers test other for null to learn whether there was one; it points to the roster's
// own player.
SharedKey find_shared_key(ControlMethod control, const int keys[4], const PlayerList &roster,
                          const Player *edited)
{
    // A joystick or computer player does not steer with the stored keys, so they cannot clash.
    if (control != CONTROL_KEYBOARD)
        return {0, nullptr};
    for (int i = 0; i < CAPTURE_KEY_COUNT; ++i) {
        for (const PlayerNode *node = roster.head(); node; node = node->next) {
            const Player &other = *node->player;
            if (&other != edited && other.is_active() && other.get_control() == CONTROL_KEYBOARD &&
                steers_with(other, keys[i]))
                return {keys[i], &other};
        }
    }
    return {0, nullptr};
}

// OK's question when a steering key is shared: true to keep the keys (the
// question's OK, or no key shared), false to go back to the editor.
static bool keys_accepted(const Player &player, const PlayerList *roster)
{
    // Without a roster there is nobody to compare with, and OK goes through unasked.
    if (!roster)
        return true;
    int keys[CAPTURE_KEY_COUNT];
    for (int i = 0; i < CAPTURE_KEY_COUNT; ++i)
        keys[i] = *CAPTURE_TARGETS[i];
    // Uses the control OK would store, not the player's present one: switching from a joystick to
    // the keyboard makes the keys count at once. The player is passed as edited so that its own
    // stored keys are not reported.
    const SharedKey shared = find_shared_key(edited_control(player), keys, *roster, &player);
    if (!shared.other)
        return true;
    const std::string line =
        std::string(key_name(shared.scancode)) + " is also " + shared.other->get_name() + "'s key";
    play_cue(CUE_ASK);
    return vx_alert("Shared Key", line.c_str(), "One key would turn both worms.", "&OK", "Cancel",
                    'o', VX_KEY_ESC) == 1;
}

// Captured keys go directly into the edited_ variables, so they show up in editor_keys at once but
// reach the player only through store_editor.
static void run_set_controls()
{
    // The row keeps d1 = 4 after a full capture; left so, the next run would close without taking
    // a key.
    set_controls_dialog[SC_CAPTURE].d1 = 0;
    centre_dialog(set_controls_dialog);
    // Drops keys typed earlier, such as the one that pressed the button, which would otherwise be
    // taken for "Turning up".
    clear_keybuf();
    vx_run_dialog(set_controls_dialog, SC_CAPTURE);
}

// Returns true only when OK was accepted and the player changed. The player is written in that one
// case, so a caller can take false to mean nothing was stored.
bool edit_player(Player &player, const PlayerList *roster)
{
    // A code left standing by an earlier dialog would keep the loop from starting.
    pending_action = ACTION_NONE;
    load_editor(player);
    clear_keybuf();
    centre_dialog(editor_dialog);
    // A dialog that ends with no action pending is shown again with its edits kept, unless the
    // program is to end.
    while (pending_action == ACTION_NONE && !end_requested()) {
        vx_run_dialog(editor_dialog, ED_CLOSE);
        // Refusing the shared key clears the action, so the loop opens the editor again and the
        // user can choose other keys.
        if (pending_action == ACTION_OK && !keys_accepted(player, roster))
            pending_action = ACTION_NONE;
        if (pending_action == ACTION_OK) {
            store_editor(player);
            // The code must not outlive the editor: the menu shares the variable, and ACTION_OK
            // has the same number as ACTION_PLAY.
            pending_action = ACTION_NONE;
            return true;
        }
        if (pending_action == ACTION_SET_CONTROLS) {
            run_set_controls();
            // Back to none, so that the loop returns to the editor after the capture instead of
            // ending.
            pending_action = ACTION_NONE;
        }
    }
    // Reached by Cancel or an end request. A leftover ACTION_CANCEL is 0, which the menu would
    // read as ACTION_QUIT_CONFIRMED.
    pending_action = ACTION_NONE;
    return false;
}
