// The settings file config.dat: the five game settings and the roster, as
// little-endian 32-bit fields with no header, read at start-up and written
// at quit.
#pragma once
#include "game/settings.h"

class PlayerList;

// What load_settings found.
enum SettingsLoad {
    // The file was read: its settings and its records, the last one with
    // what the file holds of it when the file ends inside it (a damaged
    // roster keeps the records before the damage).
    SETTINGS_LOADED,
    // Nothing to read: no file, something that is not a regular file (a
    // folder, a FIFO, a device), or fewer than the settings' 20 bytes. The
    // defaults are set and no player is added.
    SETTINGS_DEFAULTS,
    // A file is there but cannot be opened or read (no permission, an I/O
    // error): settings_load_error() says why. The defaults are set; the
    // roster may hold records read before the error. The file must not be
    // saved over, since what it holds is not known.
    SETTINGS_UNREADABLE,
    // An allocation failed while loading; the roster may hold some players.
    SETTINGS_OUT_OF_MEMORY
};

// Fills game_settings and pushes the stored players onto roster (so they end
// up in reverse file order). Only a regular file is opened, and the check
// never blocks (a FIFO is refused at once). The file is read record by
// record in bounded pieces, so memory grows with the players kept, never
// with the size of the file or the counts it claims. Reports nothing. Sets
// game_settings.
SettingsLoad load_settings(const char *file_name, PlayerList &roster);

// The reason for the last SETTINGS_UNREADABLE, e.g. "Permission denied";
// empty after any other result.
const char *settings_load_error();

// Writes game_settings and the roster from its head in place of file_name
// through replace_file (persist/atomic_file.h): a link is followed, the mode
// kept, a file this process may not write or one that is no regular file
// is not replaced, and leftovers of interrupted saves are removed where this
// process holds the folder's lock. Returns true when the new file is in
// place; false leaves the old file whole and settings_save_error() says
// why. Reads game_settings.
bool save_settings(const char *file_name, const PlayerList &roster);

// True when the last failed save ran out of room (no space left on the
// device, or the user's disk quota).
bool settings_save_out_of_space();

// Forgets the reason of the last failed save (for tests).
void reset_settings_file();

// The reason for the last failed save_settings, e.g. "No space left on
// device"; empty after a successful save.
const char *settings_save_error();
