// The computer's steering: a command for a worm from what a person at the
// screen sees, the round's arena (border, trails, mortar rings and the
// ground they cleared), the heads and headings of the other worms, the play
// size and whether mortar fire is on. It never reads the game's random source; where it needs
// chance it draws from its own, one stream per worm place, kept with what
// else it remembers of the place in a ComputerMinds of its caller's.
#pragma once
#include <cstdint>
#include <vector>

#include "game/player.h"
#include "game/round.h"
#include "game/steering.h"

// How hard the computer plays, from its control method.
enum ComputerLevel {
    // Packs its region, with short searches of room and ground.
    COMPUTER_EASY = 0,
    COMPUTER_NORMAL = 1,
    // Plays for territory: the free pixels it reaches before any other head,
    // over the whole field, two plies deep while a head is close; it plays
    // as if alone (by room) for a while after its ground met no other
    // worm's, and fills its own region once no other head can reach it (a
    // separation watch per worm place finds that out over some steps);
    // packs as the previous level does with four or more worms alive.
    COMPUTER_HARD = 2,
    // Not offered to players: runs straight and turns only when the pixel
    // ahead is lit, towards the side with the longer free run (left on a
    // tie). The yardstick the easy level is measured against.
    COMPUTER_REFERENCE = 3,
    // Not offered to players: plays exactly as the hard level did before it
    // played for territory (it packs its region and contests the ground of
    // a head within 40 pixels), frozen under a name of its own: the
    // tournament's yardstick for the hard level.
    COMPUTER_PREVIOUS = 4,
    // Not offered to players: plays exactly as the territory level did
    // before one walk weighed all its moves (2027-01-04), a walk a move at
    // three times the step bound, frozen under a name of its own: the
    // yardstick the hard level is measured against now, beside the
    // previous level.
    COMPUTER_FROZEN = 5,
    COMPUTER_LEVEL_COUNT = 6
};

// The level a control method plays at: true with level set for each of the
// computer's controls, false for every other control (people, damaged
// values). The table behind it has one row per computer control, checked
// when the program is built, so a control without a level cannot play.
bool computer_level_of(ControlMethod control, ComputerLevel &level);

// True when any of players (null entries are skipped) is played by the
// computer.
bool computer_plays_any(const std::vector<Player *> &players);

// The seed a new program starts with.
constexpr uint32_t COMPUTER_DEFAULT_SEED = 0x5eed1e55u;

struct ComputerMind;

// What the computer keeps of each worm place it plays, from step to step
// and round to round: the place's own random stream (drawn from the seed
// and the place) and the hard level's watch of its region. A value: whoever
// asks for a place's commands keeps one (the pipe of a session), so that
// nothing of one session's computer players reaches another's.
class ComputerMinds {
public:
    explicit ComputerMinds(uint32_t seed = COMPUTER_DEFAULT_SEED);
    ~ComputerMinds();
    ComputerMinds(ComputerMinds &&other) noexcept;
    ComputerMinds &operator=(ComputerMinds &&other) noexcept;
    ComputerMinds(const ComputerMinds &) = delete;
    ComputerMinds &operator=(const ComputerMinds &) = delete;
    // Every place afresh from seed; the same seed gives the same choices
    // in the same arenas.
    void reseed(uint32_t seed);
    // Room for the watches of every worm place of round, at its arena's
    // size (prepare_computer_players's reason).
    void prepare(const Round &round);
    ComputerMind &of(int worm);
    // The living worms of round that weighed at step by rules sharing the
    // step's budget: what those weighing at the next step share it with.
    int sharing(const Round &round, uint32_t step) const;

private:
    uint32_t seed_;
    std::vector<ComputerMind> minds_;
};

// Makes the room the computer's searches need at the size of round's arena,
// for every worm place of the round (their watches in minds), so that no
// step of the round pays for it (at 1920 x 1080 the first search would
// otherwise take 16 MB from the system inside a step). Called when a round
// with computer players begins; a later size is fitted again at its first
// search.
void prepare_computer_players(const Round &round, ComputerMinds &minds);

// The command for the living worm at place worm of round, playing at
// level, made from the round as the last step left it: its arena, the other
// living worms' heads and headings, the play size (the arena's) and whether
// mortar fire is on (the rules of where shells may land, never when or
// where the next one will). Changes nothing but the worm place's own
// stream and, for the hard level, what the place keeps from step to
// step (its separation watch, and whether it found itself alone), all kept
// in minds, which follows from the rounds it was asked about: asked once a
// step, in step order, it plays the same on every machine; a step that does
// not follow the one before starts that afresh. STEER_NONE when worm names
// no living worm.
SteerCommand computer_command(const Round &round, int worm, ComputerLevel level,
                              ComputerMinds &minds);
