/*
 * Holds the one settings instance; a reset overwrites all five values together.
 */
#include "game/settings.h"

GameSettings game_settings = DEFAULT_SETTINGS;

void reset_game_settings()
{
    game_settings = DEFAULT_SETTINGS;
}
