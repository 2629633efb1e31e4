/*
 * Supplies the steering commands for each step of a round, either by asking one source per worm or
 * by reading them back from a recording. In both, begin() resets the per-round state, ready() is a
 * look that changes nothing in the pipe itself, and take() fills the commands of living worms
 * only. The recorded pipe also keeps a position in the list of drops, which take() alone moves
 * forward during a round.
 */
#include "session/command_pipe.h"

#include "game/player.h"

void LocalPipe::begin(const Round &round, const std::vector<Player *> &players)
{
    sources.clear();
    // Emptied first, since resize() alone would leave the last round's source in a slot that no
    // player fills.
    sources.resize(round.worms.size());
    for (size_t i = 0; i < players.size() && i < sources.size(); ++i)
        sources[i] = choose_source(*players[i], static_cast<int>(i), minds);
}

void LocalPipe::prepare_computers(const Round &round)
{
    prepare_computer_players(round, minds);
}

bool LocalPipe::ready(const Round &round) const
{
    // A worm without a source holds nothing up: take() steers it with STEER_NONE.
    for (size_t i = 0; i < round.worms.size() && i < sources.size(); ++i)
        if (!round.worms[i].dead && sources[i] && !sources[i]->ready(round.step))
            return false;
    return true;
}

void LocalPipe::take(const Round &round, std::vector<SteerCommand> &commands,
                     std::vector<int> &leaving)
{
    (void)leaving;
    // Every command is made before any worm moves, so each source sees the
    // arena as the last step left it.
    for (size_t i = 0; i < round.worms.size(); ++i) {
        if (round.worms[i].dead)
            continue;
        commands[i] = i < sources.size() && sources[i]
                          ? sources[i]->command(round, static_cast<int>(i), round.step)
                          : STEER_NONE;
    }
}

RecordedPipe::RecordedPipe(const RoundRecording &recording)
    : recording_(recording), commands_(std::make_unique<RecordedCommands>(recording))
{}

void RecordedPipe::begin(const Round &, const std::vector<Player *> &)
{
    commands_ = std::make_unique<RecordedCommands>(recording_);
    next_drop_ = 0;
}

bool RecordedPipe::ready(const Round &) const
{
    return true;
}

std::vector<int> RecordedPipe::due_drops(const Round &round) const
{
    std::vector<int> due;
    const std::vector<RecordedDrop> &drops = recording_.drops;
    // Stops at the first later drop, so drops must be in step order. With drops at steps 5, 9, 9,
    // 12, next_drop_ 1 and step 9, the two at 9 are due.
    for (size_t i = next_drop_; i < drops.size() && drops[i].step <= round.step; ++i)
        due.push_back(drops[i].worm);
    return due;
}

void RecordedPipe::take(const Round &round, std::vector<SteerCommand> &commands,
                        std::vector<int> &leaving)
{
    leaving = due_drops(round);
    // Moved only after due_drops() has read from the old position; more() calls it without moving
    // anything.
    next_drop_ += leaving.size();
    for (size_t i = 0; i < round.worms.size(); ++i)
        if (!round.worms[i].dead)
            commands[i] = commands_->at(static_cast<int>(i), round.step);
}

bool RecordedPipe::more(const Round &round) const
{
    if (round_over(round))
        return false;
    if (round.step < recording_.steps)
        return true;
    // Past the recorded steps only a drop that ends the round is still
    // made: the round ended there without playing its step.
    int living = round_living(round);
    for (int worm : due_drops(round))
        if (worm >= 0 && static_cast<size_t>(worm) < round.worms.size() &&
            !round.worms[static_cast<size_t>(worm)].dead)
            --living;
    // With two living and one of them dropping, 1 < 2 and 1 <= 1 give one more take(); with three
    // living, 2 is left and the replay ends.
    return living < round_living(round) && living <= 1;
}
