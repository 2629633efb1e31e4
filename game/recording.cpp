// The recording of the round being played: its start and its commands,
// kept only where a worm's command changes.
#include "game/recording.h"

#include "game/player.h"
#include "game/player_list.h"
#include "game/round.h"
#include "shell/random.h"

RoundRecording last_round_recording;

namespace {

// Each worm's last recorded command, by place in roster order.
std::vector<SteerCommand> last_commands;

} // namespace

void begin_round_recording(PlayerList &roster)
{
    RoundRecording &r = last_round_recording;
    r.settings = game_settings;
    r.random_state = random_state;
    r.mortar_countdown = mortar_countdown;
    r.players.clear();
    for (PlayerNode *node = roster.head(); node; node = node->next) {
        const Player &p = *node->player;
        r.players.push_back({p.get_name(), p.get_colour(), p.get_turn_sound(),
                             p.get_control()});
    }
    r.commands.clear();
    r.steps = 0;
    last_commands.assign(r.players.size(), STEER_NONE);
}

void record_command(int worm, SteerCommand command)
{
    if (worm < 0 || worm > UINT16_MAX)
        return;
    const size_t index = static_cast<size_t>(worm);
    if (index >= last_commands.size())
        last_commands.resize(index + 1, STEER_NONE);
    if (last_commands[index] == command)
        return;
    last_commands[index] = command;
    last_round_recording.commands.push_back(
        {last_round_recording.steps, static_cast<uint16_t>(worm), command});
}

void end_recorded_step()
{
    ++last_round_recording.steps;
}

RecordedCommands::RecordedCommands(const RoundRecording &recording)
    : recording_(recording), next_(0),
      current_(recording.players.size(), STEER_NONE)
{
}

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
