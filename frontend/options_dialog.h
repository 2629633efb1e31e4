// The Options dialog: the options of play (game/play_options.h), each with
// its default named beside it, opened from the main menu with the key o.
// OK (o, or ENTER wherever the focus is but on Cancel) stores them in
// play_options once the target is a number in range, and names what is
// wrong otherwise; Cancel (c), the close box, Escape and an end request
// leave them as they were. The check boxes toggle with s and f. The
// target's box takes digits only: another character is left for those
// keys.
#pragma once
#include <allegro.h>

#include <string>

#include "game/play_options.h"

enum OptionsRow {
    OD_WINDOW = 0,
    OD_CLOSE,
    OD_MATCH_LABEL,
    OD_MATCH_TO,
    OD_MATCH_NOTE,
    OD_KIND_LABEL,
    OD_KIND,
    OD_STANDINGS,
    OD_FAIR_STARTS,
    OD_OK,
    OD_CANCEL,
    OD_WATCH,
    OD_END
};

extern DIALOG options_dialog[];

// Runs the dialog on play_options; true when left with OK, which stores the
// dialog's values in play_options. OK with a target match_to_problem
// refuses says why in an alert and shows the dialog again as it was, the
// focus in the box. Takes pending_action (none pending on return).
bool run_options_dialog();

// What is wrong with the target's text: "" for a number from 0 to
// MATCH_TO_MAX; else "Match to: needs a number from 0 (off) to 999" (empty),
// "Match to: "3s" is not a number ..." or "Match to: 1000 is above 999".
std::string match_to_problem(const char *text);

// The target's box: vx_edit_proc taking digits only, ENTER as OK.
int match_to_proc(int msg, DIALOG *d, int c);

// Fills the dialog's rows from options; dialog_to_options reads them back:
// a target typed as no number, or below 0, is 0 (no match), one above
// MATCH_TO_MAX is MATCH_TO_MAX; a kind selection outside the list keeps
// options' kind.
void options_to_dialog(const PlayOptions &options);
void dialog_to_options(PlayOptions &options);

// List callback of the match kind: "Survival points (default)" for
// MATCH_POINTS, "Round wins" for MATCH_WINS (index < 0 stores the count and
// returns null; an index beyond gives "").
const char *match_kind_list_text(int index, int *list_size);

// The main menu's key row (d_keyboard_proc's dp): asks for the dialog as a
// button does, with the click and ACTION_OPTIONS; D_O_K.
int options_key_pressed();
