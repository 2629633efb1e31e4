// The settings file config.dat: the five game settings and the roster, as
// little-endian 32-bit fields with no header, read at start-up and written
// at quit.
#pragma once
#include <cstdint>

class PlayerList;

struct GameSettings {
    int32_t speed;        // tick period in milliseconds
    int32_t width;        // play screen width in pixels
    int32_t height;       // play screen height in pixels
    int32_t mortar_fire;  // 0 off, any other value on
    int32_t mortar_delay; // mean ticks between shells
};

constexpr int32_t DEFAULT_SPEED = 5;
constexpr int32_t DEFAULT_WIDTH = 800;
constexpr int32_t DEFAULT_HEIGHT = 600;
constexpr int32_t DEFAULT_MORTAR_FIRE = 1;
constexpr int32_t DEFAULT_MORTAR_DELAY = 75;

// The one instance, read by the shell, the menu and the round engine.
extern GameSettings game_settings;

// Fills game_settings and pushes the stored players onto roster (so they end
// up in reverse file order). A missing, unreadable or too short file gives
// the defaults and no players; a damaged roster keeps the complete records
// before the damage. Reports nothing.
void load_settings(const char *file_name, PlayerList &roster);

// Writes game_settings and the roster from its head, through a temporary
// file in the same folder that is flushed and renamed over file_name.
// Returns true when the new file is in place; false leaves the old file
// whole and settings_save_error() says why.
bool save_settings(const char *file_name, const PlayerList &roster);

// The reason for the last failed save_settings, e.g. "No space left on
// device"; empty after a successful save.
const char *settings_save_error();

// The file's numbers: 32-bit signed, least significant byte first, whatever
// the host's own order. put_le32 fills four bytes; get_le32 reads four.
void put_le32(unsigned char *to, int32_t value);
int32_t get_le32(const unsigned char *from);
