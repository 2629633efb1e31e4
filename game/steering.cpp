// Commands and directions, and the key taps noted by Allegro's keyboard
// handler between two steps.
#include "game/steering.h"

#include <allegro.h>

#include <atomic>

#include "game/player.h"

namespace {

// Indexed by SteerCommand.
const int COMMAND_DIRECTIONS[STEER_COMMAND_END] = {-1, DIR_UP, DIR_DOWN, DIR_LEFT, DIR_RIGHT};

// Written by the keyboard handler (another thread on most platforms), read
// and emptied by the step. any_noted lets a step without taps skip the table.
std::atomic<bool> noted[KEY_MAX];
std::atomic<bool> any_noted{false};
std::atomic<unsigned> presses{0};
bool view[KEY_MAX];

void (*earlier_callback)(int scancode) = nullptr;
bool installed = false;

// The top bit of the scancode marks a release, which is not noted: the
// press alone says the key was down at some time since the last step.
void note_key(int scancode)
{
    if ((scancode & 0x80) == 0 && scancode < KEY_MAX) {
        noted[scancode].store(true);
        any_noted.store(true);
        presses.fetch_add(1);
    }
    if (earlier_callback)
        earlier_callback(scancode);
}
END_OF_FUNCTION(note_key)

void forget_all(std::atomic<bool> *table)
{
    for (int i = 0; i < KEY_MAX; ++i)
        table[i].store(false);
}

} // namespace

int steer_direction(SteerCommand command)
{
    return command < STEER_COMMAND_END ? COMMAND_DIRECTIONS[command] : -1;
}

SteerCommand steer_command_for(int direction)
{
    switch (direction) {
    case DIR_UP:
        return STEER_UP;
    case DIR_DOWN:
        return STEER_DOWN;
    case DIR_LEFT:
        return STEER_LEFT;
    case DIR_RIGHT:
        return STEER_RIGHT;
    }
    return STEER_NONE;
}

void install_key_taps()
{
    if (installed)
        return;
    LOCK_FUNCTION(note_key);
    LOCK_VARIABLE(noted);
    LOCK_VARIABLE(any_noted);
    forget_all(noted);
    any_noted.store(false);
    earlier_callback = keyboard_lowlevel_callback;
    keyboard_lowlevel_callback = note_key;
    installed = true;
}

void remove_key_taps()
{
    if (!installed)
        return;
    keyboard_lowlevel_callback = earlier_callback;
    earlier_callback = nullptr;
    installed = false;
}

void take_key_taps()
{
    static bool view_empty = true;
    if (!any_noted.exchange(false)) {
        if (!view_empty) {
            for (bool &tapped : view)
                tapped = false;
            view_empty = true;
        }
        return;
    }
    for (int i = 0; i < KEY_MAX; ++i)
        view[i] = noted[i].exchange(false);
    view_empty = false;
}

void forget_key_taps()
{
    take_key_taps();
    take_key_taps();
}

unsigned key_presses_noted()
{
    return presses.load();
}

bool key_tapped(int scancode)
{
    return scancode >= 0 && scancode < KEY_MAX && view[scancode];
}
