/*
 * Defines the shared play options and the reset to their defaults.
 */
#include "game/play_options.h"

PlayOptions play_options = DEFAULT_PLAY_OPTIONS;

void reset_play_options()
{
    play_options = DEFAULT_PLAY_OPTIONS;
}
