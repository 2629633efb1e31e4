// The player editor (name, colour with live swatch, turn sound, control
// method) and Set Controls, which captures the four steering keys.
#pragma once
#include <allegro.h>

#include "game/player.h"

class Player;
class PlayerList;

enum EditorRow {
    ED_WINDOW = 0,
    ED_CLOSE,
    ED_NAME_LABEL,
    ED_NAME,
    ED_SWATCH,
    ED_COLOUR_LABEL,
    ED_R_LABEL,
    ED_RED,
    ED_G_LABEL,
    ED_GREEN,
    ED_B_LABEL,
    ED_BLUE,
    ED_SOUND_LABEL,
    ED_SOUND,
    ED_CONTROL_LABEL,
    ED_CONTROL,
    ED_OK,
    ED_CANCEL,
    ED_SET_CONTROLS,
    ED_WATCH,
    ED_END
};

enum SetControlsRow { SC_WINDOW = 0, SC_CAPTURE, SC_LABEL, SC_PROMPT, SC_END };

extern DIALOG editor_dialog[];
extern DIALOG set_controls_dialog[];

// Runs the editor on player; true when left with OK (the only way the
// player is changed). An end request (end_requested) leaves it as Cancel.
// With a roster, OK first asks about a steering key that another player of
// it steers with too (find_shared_key): the question's OK keeps the keys,
// its Cancel shows the editor again. player may stand in the roster.
bool edit_player(Player &player, const PlayerList *roster = nullptr);

// A steering key that the player being edited shares with another player.
struct SharedKey {
    int scancode;        // the key; 0 when none is shared
    const Player *other; // who else steers with it; null when none
};

// The first of keys (up, down, left, right: the order Set Controls asks for
// them) that an active keyboard player of roster other than edited also
// has among its four, and the first such player in the roster's order;
// {0, null} when control is not the keyboard or no key is shared. Joystick
// and computer players steer with no key, and inactive ones do not play.
SharedKey find_shared_key(ControlMethod control, const int keys[4], const PlayerList &roster,
                          const Player *edited);

// Steps of edit_player. load_editor fills the editor's controls, name text
// and steering keys from player. store_editor writes them into player (the
// OK step); a list selection outside its list leaves that setting as the
// player had it.
void load_editor(const Player &player);
void store_editor(Player &player);

// The steering keys being edited, as Set Controls left them.
void editor_keys(int *up, int *left, int *right, int *down);

// Swatch: paints the three sliders' colour on MSG_IDLE when it differs from
// the colour last painted (0, 0, 0 at MSG_START), and repaints a swatch
// already shown on MSG_DRAW. Always D_O_K.
int colour_preview_proc(int msg, DIALOG *d, int c);
// Set Controls' capture row (d1 = keys taken so far): on MSG_IDLE waits for
// a key with readkey and hands its scancode to capture_key; D_CLOSE at once
// when four keys are taken, or with no key taken when an end is requested
// (end_requested) while it waits; D_O_K for other messages.
int key_capture_proc(int msg, DIALOG *d, int c);
// Takes scancode as the key that d's step asks for (up, down, left, right in
// turn), advances d1 and sets the next prompt. Returns D_REDRAW, or D_CLOSE
// once the fourth key is taken (and at once for a step outside 0..3).
int capture_key(DIALOG *d, int scancode);

// List callbacks: index < 0 stores the entry count and returns null; an
// index beyond the list gives "". The control list offers the keyboard,
// one entry for each joystick found (eight at the most), then "Computer
// (easy)", "Computer (norm.)" and "Computer (hard)".
const char *turn_sound_list_text(int index, int *list_size);
const char *control_list_text(int index, int *list_size);

// The control list's index for the stored control with joysticks found
// (taken as 0..8): the keyboard and the joysticks stand at their own
// number, the computer levels after the last joystick. -1 for a control
// the list does not offer (an unplugged joystick, a damaged value).
int control_list_index(ControlMethod control, int joysticks);
// The stored control for the list entry at index with joysticks found;
// -1 for an index outside the list.
ControlMethod control_at_list_index(int index, int joysticks);
