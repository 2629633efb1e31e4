// The settings file config.dat: the five game settings and the roster, as
// little-endian 32-bit fields with no header, read at start-up and written
// at quit.
#pragma once
#include "game/settings.h"

class PlayerList;

// Fills game_settings and pushes the stored players onto roster (so they end
// up in reverse file order). A missing, unreadable or too short file gives
// the defaults and no players; a damaged roster keeps the complete records
// before the damage. Reports nothing. Sets game_settings.
void load_settings(const char *file_name, PlayerList &roster);

// Writes game_settings and the roster from its head, through a temporary
// file in the same folder that is flushed and renamed over file_name.
// Returns true when the new file is in place; false leaves the old file
// whole and settings_save_error() says why. Reads game_settings.
bool save_settings(const char *file_name, const PlayerList &roster);

// Forgets the reason of the last failed save (for tests).
void reset_settings_file();

// The reason for the last failed save_settings, e.g. "No space left on
// device"; empty after a successful save.
const char *settings_save_error();
