/*
 * Turns a player's control, or a recording, into an object that answers with a worm's command for
 * a step. The choice of kind is made once, when the source is built, and callers then see just a
 * CommandSource. None of the kinds here overrides ready(), so none makes the session wait.
 */
#include "session/sources.h"

#include "game/player.h"

namespace {

class ControlsSource : public CommandSource {
public:
    explicit ControlsSource(const Player &player) : player_(player) {}
    SteerCommand command(const Round &, int, uint32_t) override { return player_.read_controls(); }

private:
    const Player &player_;
};

class ComputerSource : public CommandSource {
public:
    ComputerSource(ComputerLevel level, ComputerMinds &minds) : level_(level), minds_(minds) {}
    SteerCommand command(const Round &round, int worm, uint32_t) override
    {
        return computer_command(round, worm, level_, minds_);
    }

private:
    ComputerLevel level_;
    // Shared, not copied: sources built on the same minds work on one memory, which lasts beyond
    // each of them.
    ComputerMinds &minds_;
};

// One reader serves every worm of the recording: the session asks the worms
// of a step in order, and the reader walks the entries forwards.
class RecordedSource : public CommandSource {
public:
    explicit RecordedSource(const RoundRecording &recording) : commands_(recording) {}
    SteerCommand command(const Round &, int worm, uint32_t step) override
    {
        return commands_.at(worm, step);
    }

private:
    RecordedCommands commands_;
};

} // namespace

std::unique_ptr<CommandSource> make_controls_source(const Player &player)
{
    return std::make_unique<ControlsSource>(player);
}

std::unique_ptr<CommandSource> make_computer_source(ComputerLevel level, ComputerMinds &minds)
{
    return std::make_unique<ComputerSource>(level, minds);
}

std::unique_ptr<CommandSource> make_recorded_source(const RoundRecording &recording)
{
    return std::make_unique<RecordedSource>(recording);
}

std::unique_ptr<CommandSource> source_for_control(const Player &player, ComputerMinds &minds)
{
    // Left unset on purpose: it is read only after computer_level_of has returned true.
    ComputerLevel level;
    if (computer_level_of(player.get_control(), level))
        return make_computer_source(level, minds);
    return make_controls_source(player);
}

std::unique_ptr<CommandSource> choose_local_source(const Player &player, int place,
                                                   ComputerMinds &minds)
{
    (void)place;
    // Place has no bearing here: players with equal controls get the same kind of source.
    return source_for_control(player, minds);
}

// Replacing this affects only sources made afterwards; those already built keep their kind.
SourceChooser choose_source = choose_local_source;
