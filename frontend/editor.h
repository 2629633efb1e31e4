// The player editor (name, colour with live swatch, turn sound, control
// method) and Set Controls, which captures the four steering keys.
#pragma once
#include <allegro.h>

class Player;

enum EditorRow {
    ED_WINDOW = 0, ED_CLOSE, ED_NAME_LABEL, ED_NAME, ED_SWATCH, ED_COLOUR_LABEL,
    ED_R_LABEL, ED_RED, ED_G_LABEL, ED_GREEN, ED_B_LABEL, ED_BLUE,
    ED_SOUND_LABEL, ED_SOUND, ED_CONTROL_LABEL, ED_CONTROL, ED_OK, ED_CANCEL,
    ED_SET_CONTROLS, ED_WATCH, ED_END
};

enum SetControlsRow {
    SC_WINDOW = 0, SC_CAPTURE, SC_LABEL, SC_PROMPT, SC_END
};

extern DIALOG editor_dialog[];
extern DIALOG set_controls_dialog[];

// Runs the editor on player; true when left with OK (the only way the
// player is changed).
bool edit_player(Player &player);

int colour_preview_proc(int msg, DIALOG *d, int c);
int key_capture_proc(int msg, DIALOG *d, int c);

// List callbacks: index < 0 stores the entry count and returns null.
const char *turn_sound_list_text(int index, int *list_size);
const char *control_list_text(int index, int *list_size);
