/*
 * Keeps one saved step per call of play in a deque and rebuilds an earlier round from it. begin
 * turns the arena's journal on first, because each saved step holds a mark into it. go_back cuts
 * the deque at its back and forget_before at its front, each bringing the arena's journal along.
 */
#include "game/round_journal.h"

void RoundJournal::begin(Round &round)
{
    steps_.clear();
    round.arena.keep_journal(true);
}

void RoundJournal::play(Round &round, const StepInput &input, std::vector<RoundEvent> &events)
{
    JournalStep kept;
    kept.step = round.step;
    kept.random = round.random;
    kept.mortar_countdown = round.mortar_countdown;
    kept.worms = round.worms;
    kept.arena_mark = round.arena.journal_mark();
    kept.commands.assign(input.commands, input.commands + round.worms.size());
    kept.leaving = input.leaving;
    // An index, not an iterator: events may already hold earlier steps' events, and growing the
    // vector would invalidate iterators.
    const size_t first_event = events.size();
    round_advance(round, input, events);
    kept.events.assign(events.begin() + static_cast<std::ptrdiff_t>(first_event), events.end());
    steps_.push_back(std::move(kept));
}

uint32_t RoundJournal::first_step(const Round &round) const
{
    return steps_.empty() ? round.step : steps_.front().step;
}

void RoundJournal::go_back(Round &round, uint32_t step, std::vector<JournalStep> &undone)
{
    undone.clear();
    if (steps_.empty() || step < steps_.front().step)
        return;
    // A step that ended the round on a leaving keeps round.step the same:
    // the saved steps are compared, newest first, so every one from step on
    // goes.
    size_t keep = steps_.size();
    // With steps 5, 6, 7 kept and step 6 asked for, keep falls from 3 to 1.
    while (keep > 0 && steps_[keep - 1].step >= step)
        --keep;
    if (keep == steps_.size())
        return;
    // A reference into steps_, so it must be read before the erase below.
    const JournalStep &to = steps_[keep];
    round.arena.undo_to(to.arena_mark);
    round.step = to.step;
    round.random = to.random;
    round.mortar_countdown = to.mortar_countdown;
    round.worms = to.worms;
    for (size_t i = keep; i < steps_.size(); ++i)
        undone.push_back(std::move(steps_[i]));
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(keep), steps_.end());
}

void RoundJournal::forget_before(Round &round, uint32_t step)
{
    while (!steps_.empty() && steps_.front().step < step)
        steps_.pop_front();
    round.arena.forget_before(steps_.empty() ? round.arena.journal_mark() : steps_.front().arena_mark);
}

void RoundJournal::end(Round &round)
{
    steps_.clear();
    round.arena.keep_journal(false);
}
