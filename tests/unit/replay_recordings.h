// Recordings made by hand for the tests of the replay file: a small one
// whose bytes are written out in full, and a large one that uses every
// field's range.
#pragma once
#include <string>
#include <vector>

#include "game/recording.h"

inline bool operator==(const RecordedPlayer &a, const RecordedPlayer &b)
{
    return a.name == b.name && a.colour == b.colour && a.turn_sound == b.turn_sound &&
           a.control == b.control;
}

inline bool operator==(const RecordedCommand &a, const RecordedCommand &b)
{
    return a.step == b.step && a.worm == b.worm && a.command == b.command;
}

inline bool operator==(const RecordedDrop &a, const RecordedDrop &b)
{
    return a.step == b.step && a.worm == b.worm;
}

inline bool operator==(const RoundRecording &a, const RoundRecording &b)
{
    const GameSettings &s = a.settings;
    const GameSettings &t = b.settings;
    return s.speed == t.speed && s.width == t.width && s.height == t.height &&
           s.mortar_fire == t.mortar_fire && s.mortar_delay == t.mortar_delay &&
           a.random_state == b.random_state &&
           a.mortar_countdown == b.mortar_countdown && a.players == b.players &&
           a.commands == b.commands && a.steps == b.steps && a.fair_starts == b.fair_starts &&
           a.drops == b.drops && a.across_machines == b.across_machines;
}

// Two players, two commands, 40 steps at the default settings.
inline RoundRecording small_recording()
{
    RoundRecording r;
    r.settings = {5, 800, 600, 1, 75};
    r.random_state = 0x01020304;
    r.mortar_countdown = 75;
    r.players = {{"Ann", 0x1234, 2, 0}, {"Bo", 0x7bef, 6, 1}};
    r.commands = {{3, 1, STEER_UP}, {9, 1, STEER_NONE}};
    r.steps = 40;
    return r;
}

// Eight players with names of 0 to 20 bytes (one holding a zero byte),
// odd colours, turn sounds and controls as a damaged roster may give them,
// and a command for every worm at many steps.
inline RoundRecording large_recording()
{
    RoundRecording r;
    r.settings = {1, 1920, 1080, 7, -3};
    r.random_state = 0x7ffffffe;
    r.mortar_countdown = -12;
    for (int i = 0; i < 8; ++i) {
        std::string name(static_cast<size_t>(i * 3), static_cast<char>('a' + i));
        if (i == 5)
            name[4] = '\0';
        r.players.push_back({name, i * 0x1111 - 4, i - 1, 11 - i});
    }
    for (uint32_t step = 0; step < 500; step += 7) {
        for (uint16_t worm = 0; worm < 8; ++worm)
            r.commands.push_back({step, worm, static_cast<SteerCommand>((step + worm) % 5)});
    }
    r.steps = 0xfffffff0u;
    return r;
}
