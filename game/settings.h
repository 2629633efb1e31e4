// The game's five settings: the tick period, the play size and mortar fire.
// One instance holds them for the whole program; the settings file fills
// and writes it, the menu edits it, the round engine reads it.
#pragma once
#include <cstdint>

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

// The ranges a round's settings are held to where they come from another
// machine: a step of 1 ms to a second, a mean of 1 to a million steps
// between shells.
constexpr int32_t SPEED_MIN = 1;
constexpr int32_t SPEED_MAX = 1000;
constexpr int32_t MORTAR_DELAY_MIN = 1;
constexpr int32_t MORTAR_DELAY_MAX = 1000000;

constexpr GameSettings DEFAULT_SETTINGS = {DEFAULT_SPEED, DEFAULT_WIDTH, DEFAULT_HEIGHT,
                                           DEFAULT_MORTAR_FIRE, DEFAULT_MORTAR_DELAY};

// The one instance, read by the program's entry, the menu and the round
// engine; starts as DEFAULT_SETTINGS.
extern GameSettings game_settings;

// Puts DEFAULT_SETTINGS back into game_settings.
void reset_game_settings();
