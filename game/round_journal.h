// A round that can go back: each step it plays through the journal saves
// what the step is about to change besides the arena (the step, the random
// source, the mortar countdown, the worms: a few words a worm) and notes
// where the arena's own journal stands (game/arena.h), so that going back k
// steps undoes only the cells those k steps wrote (a worm's head, a shell's
// cleared disc and its ring) and puts the saved words back. Each step also
// keeps what it was played on and what it did (its events), for a caller
// that compares its input with another timeline's or mends a picture.
// Going back to a step and playing on from it on the same input gives the
// same round, cell for cell, as playing it straight (the rules are a pure
// function of the round and the input, game/round.h).
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "game/round.h"

// One step played through the journal.
struct JournalStep {
    // The round before the step, all but the arena.
    uint32_t step;
    uint32_t random;
    int32_t mortar_countdown;
    std::vector<Worm> worms;
    uint64_t arena_mark; // the arena's journal before the step
    // What the step was played on (one command per worm) and what it did.
    std::vector<SteerCommand> commands;
    std::vector<int> leaving;
    std::vector<RoundEvent> events;
};

class RoundJournal {
public:
    // Starts keeping round's steps from where it stands: its arena's journal
    // on, nothing saved yet.
    void begin(Round &round);
    // Plays one step of round on input (commands holds one per worm) and
    // keeps it; the step's events are appended to events too.
    void play(Round &round, const StepInput &input, std::vector<RoundEvent> &events);
    // The steps kept, oldest first.
    const std::deque<JournalStep> &steps() const { return steps_; }
    // The first step kept: round.step when none is.
    uint32_t first_step(const Round &round) const;
    // Puts round back as it stood before step (a step kept), moving the steps gone back over into undone, oldest
    // first. A step outside that span changes nothing.
    void go_back(Round &round, uint32_t step, std::vector<JournalStep> &undone);
    // Forgets the steps before step: they can no longer be gone back over,
    // and the arena drops their notes.
    void forget_before(Round &round, uint32_t step);
    // Keeps nothing more, the arena's journal off.
    void end(Round &round);

private:
    std::deque<JournalStep> steps_;
};
