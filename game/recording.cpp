// The recording of the round being played: its start and its commands,
// kept only where a worm's command changes.
#include "game/recording.h"

#include <cstring>

#include "game/player.h"
#include "game/player_list.h"

namespace {

// True when the n commands at a and b are the same, compared eight at a
// time (a whole step of eight worms in one comparison).
bool same_commands(const SteerCommand *a, const SteerCommand *b, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    for (; i < n; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

} // namespace

void RoundRecorder::begin(PlayerList &roster, const GameSettings &settings, uint32_t random,
                          int32_t mortar_countdown, bool fair_starts)
{
    RoundRecording &r = recording_;
    r.fair_starts = fair_starts;
    r.settings = settings;
    r.random_state = random;
    r.mortar_countdown = mortar_countdown;
    r.players.clear();
    for (PlayerNode *node = roster.head(); node; node = node->next) {
        const Player &p = *node->player;
        r.players.push_back({p.get_name(), p.get_colour(), p.get_turn_sound(), p.get_control()});
    }
    r.commands.clear();
    r.drops.clear();
    r.steps = 0;
    last_.assign(r.players.size(), STEER_NONE);
}

void RoundRecorder::step(const SteerCommand *commands, int count)
{
    RoundRecording &r = recording_;
    const int worms = count <= UINT16_MAX + 1 ? count : UINT16_MAX + 1;
    if (worms > 0 && last_.size() < static_cast<size_t>(worms))
        last_.resize(static_cast<size_t>(worms), STEER_NONE);
    SteerCommand *last = last_.data();
    // Most steps change nothing: one comparison of the whole list. A worm
    // that was not asked keeps STEER_NOT_ASKED as its last, unrecorded, so
    // that the crashed ones do not spoil the comparison for the others.
    if (worms > 0 && !same_commands(commands, last, static_cast<size_t>(worms))) {
        for (int i = 0; i < worms; ++i) {
            const SteerCommand command = commands[i];
            if (command == last[i])
                continue;
            last[i] = command;
            if (command < STEER_COMMAND_END)
                r.commands.push_back({r.steps, static_cast<uint16_t>(i), command});
        }
    }
    ++r.steps;
}

void RoundRecorder::drop(int worm)
{
    RoundRecording &r = recording_;
    r.drops.push_back({r.steps, static_cast<uint16_t>(worm)});
}

RecordedCommands::RecordedCommands(const RoundRecording &recording)
    : recording_(recording), next_(0), current_(recording.players.size(), STEER_NONE)
{}

SteerCommand RecordedCommands::at(int worm, uint32_t step)
{
    const std::vector<RecordedCommand> &entries = recording_.commands;
    while (next_ < entries.size() && entries[next_].step <= step) {
        const RecordedCommand &entry = entries[next_++];
        if (entry.worm >= current_.size())
            current_.resize(entry.worm + 1u, STEER_NONE);
        current_[entry.worm] = entry.command;
    }
    if (worm < 0 || static_cast<size_t>(worm) >= current_.size())
        return STEER_NONE;
    return current_[static_cast<size_t>(worm)];
}
