// Shared by the reliability and soak tests: what a player and the settings
// hold, taken as plain values so that a run can be compared with its start.
#pragma once
#include <string>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "game/settings.h"

// Every field of a player that the file stores. Scores are kept apart so a
// test can ask for "unchanged but for the scores".
struct PlayerFields {
    std::string name;
    int colour, turn_sound, control, up, left, right, down, active;
    int wins, losses;
};

inline PlayerFields fields_of(const Player &p)
{
    PlayerFields f;
    f.name = p.get_name();
    f.colour = p.get_colour();
    f.turn_sound = p.get_turn_sound();
    f.control = p.get_control();
    p.get_keys(&f.up, &f.left, &f.right, &f.down);
    f.active = p.get_active_byte();
    f.wins = p.get_wins();
    f.losses = p.get_losses();
    return f;
}

inline bool same_but_scores(const PlayerFields &a, const PlayerFields &b)
{
    return a.name == b.name && a.colour == b.colour && a.turn_sound == b.turn_sound &&
           a.control == b.control && a.up == b.up && a.left == b.left &&
           a.right == b.right && a.down == b.down && a.active == b.active;
}

inline bool same_fields(const PlayerFields &a, const PlayerFields &b)
{
    return same_but_scores(a, b) && a.wins == b.wins && a.losses == b.losses;
}

// The roster from its head.
inline std::vector<PlayerFields> roster_fields(const PlayerList &roster)
{
    std::vector<PlayerFields> out;
    for (int i = 0; i < roster.count(); ++i)
        out.push_back(fields_of(*roster.at(i)));
    return out;
}

// True when both lists hold the same players in the same order, compared
// with same (same_fields or same_but_scores).
inline bool same_rosters(const std::vector<PlayerFields> &a, const std::vector<PlayerFields> &b,
                         bool (*same)(const PlayerFields &, const PlayerFields &))
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i]))
            return false;
    return true;
}

inline bool same_settings(const GameSettings &a, const GameSettings &b)
{
    return a.speed == b.speed && a.width == b.width && a.height == b.height &&
           a.mortar_fire == b.mortar_fire && a.mortar_delay == b.mortar_delay;
}
