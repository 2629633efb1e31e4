// The Replays dialog, opened from the main menu with the key w: the saved
// rounds, newest first, each with the date and time it ended, its length,
// whether it was played across machines, how it ended and its players in
// their colours. ENTER, a double click or Watch plays the selected one;
// Delete (the key or the button) removes it once the user agrees; Close,
// the close box, Escape and an end request leave. A file that cannot be
// read is listed as damaged, with why, and can only be removed.
//
// The dialog knows nothing of files: a ReplayShelf lists the replays,
// plays one and removes one.
#pragma once
#include <allegro.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/standings_view.h"

// How a listed round ended, beside a winner's place (0 or more).
constexpr int REPLAY_ENDED_TIE = -1;
constexpr int REPLAY_ENDED_LEFT = -2;    // left while two or more lived
constexpr int REPLAY_ENDED_UNKNOWN = -3; // could not be worked out

// One saved round as the dialog shows it.
struct ReplayListing {
    std::string when;                // "2026-12-21 01:44:33"
    std::vector<ShownPlayer> players; // in the round's order
    int64_t length_ms = 0;           // its length: steps times the speed
    bool network = false;            // played across machines
    int ended = REPLAY_ENDED_UNKNOWN; // the winner's place, or REPLAY_ENDED_*
    std::string damage;              // why the file cannot be read; "" when it can
};

class ReplayShelf {
public:
    virtual ~ReplayShelf() = default;
    // The saved rounds, newest first.
    virtual std::vector<ReplayListing> listing() = 0;
    // Plays the round at index of the last listing; the menu's mode and
    // backdrop are back when it returns.
    virtual void watch(size_t index) = 0;
    // Removes the file at index of the last listing; false with reason set
    // when it cannot.
    virtual bool remove(size_t index, std::string &reason) = 0;
};

enum ReplaysRow {
    RD_WINDOW = 0,
    RD_CLOSE,
    RD_HEADING,
    RD_LIST,
    RD_WATCH,
    RD_DELETE,
    RD_LEAVE,
    RD_ENTER_KEY,
    RD_DELETE_KEY,
    RD_WATCHER,
    RD_END
};

extern DIALOG replays_dialog[];

// What the key w does in the menu: null (the default), nothing. The
// program's entry sets it to run_replays_dialog over the saved replays.
extern void (*replays_menu_hook)();

// Shows the dialog over shelf until it is left. Takes pending_action (none
// pending on return).
void run_replays_dialog(ReplayShelf &shelf);

// "Ann wins", "tie", "left early", "not worked out" or, for a damaged
// file, "damaged: " and why.
std::string replay_result_text(const ReplayListing &replay);
// The row's text before the players, in the columns of
// REPLAYS_HEADING: the time it ended, its length in seconds to a tenth
// ("12.5 s"), "net" or
// blanks, and the result, cut or padded to its column; a damaged file's
// row is the time and its result, uncut.
std::string replay_row_text(const ReplayListing &replay);
extern const char *const REPLAYS_HEADING;

// The main menu's key row: asks for the dialog as a button does (the
// click, ACTION_REPLAYS) when replays_menu_hook is set; D_O_K.
int replays_key_pressed();
