// The computer's steering: a command for a worm from what a person at the
// screen sees, the arena as drawn on the screen bitmap (border, trails,
// mortar rings and the ground they cleared) and the heads and headings of
// the other worms. It never reads the game's random source; where it needs
// chance it draws from its own, one stream per worm place, seeded by
// seed_computer_players.
#pragma once
#include <cstdint>

#include "game/steering.h"

class PlayerList;

// How hard the computer plays, from its control method.
enum ComputerLevel {
    COMPUTER_EASY = 0,
    COMPUTER_NORMAL = 1,
    COMPUTER_HARD = 2,
    // Not offered to players: runs straight and turns only when the pixel
    // ahead is lit, towards the side with the longer free run (left on a
    // tie). The yardstick the easy level is measured against.
    COMPUTER_REFERENCE = 3
};

// The seed a new program starts with.
constexpr uint32_t COMPUTER_DEFAULT_SEED = 0x5eed1e55u;

// Starts every worm place's stream afresh from seed; the same seed gives
// the same choices in the same arenas.
void seed_computer_players(uint32_t seed);

// The command for the living worm at place worm of roster, playing at
// level. Reads screen (any colour depth; a pixel other than 0 is lit), the
// roster's positions and, from game_settings, the play size and whether
// mortar fire is on (the rules of where shells may land, never when or
// where the next one will); changes nothing but the worm place's own
// stream. STEER_NONE when worm names no player.
SteerCommand computer_command(PlayerList &roster, int worm, ComputerLevel level);
