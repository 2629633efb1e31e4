// The round's rules as a value: the settings it plays with, its random
// source, the mortar countdown, its own step number, the worms and the
// arena of lit pixels. round_begin places the worms; round_advance plays one
// step from one command per living worm and tells what happened as events.
// Nothing here reads input, draws, plays a sound, records or scores: the
// session does that from the events. The random draws are made in the same
// order as ever (placement, a shell, a turn's cue), so a saved round plays
// again the same.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/arena.h"
#include "game/settings.h"
#include "game/steering.h"
#include "shell/sound_bank.h"

// The smallest play size in which placement keeps every worm inside the
// border: at a width of 149 every worm starts at x 99, at a height of 99 at
// y 49 (the draws' spans are empty there and draw nothing). Below either,
// the spans are negative and worms would start outside the field.
constexpr int PLAY_WIDTH_MIN = 149;
constexpr int PLAY_HEIGHT_MIN = 99;

// The largest play size: beyond what a window can be, and small enough
// that no count of its pixels overflows.
constexpr int PLAY_WIDTH_MAX = 16384;
constexpr int PLAY_HEIGHT_MAX = 16384;

// True when a play field of width x height is at least the smallest size.
bool play_size_fits(int width, int height);

// Black marks nothing. The field is black, so a worm whose colour is the
// pixel value 0 leaves a trail nobody can see, and it is no obstacle
// either: the worm marks nothing in the arena. A shell whose ring's colour
// packs to 0 leaves no ring: it only clears its disc, out to the ring's
// radius. Whether a ring packs to 0 is decided in the 16-bit layout (red
// and blue below 8, green below 4) on every machine, whatever its own
// depth, so that machines of 15 and 16 bits play one round alike: a ring
// that packs to 0 only at 15 bits (green 4 to 7) stays an obstacle, drawn
// black on such a screen. A worm's colour comes to the round as a value
// (round_begin), in the layout the round's recording keeps; 0 is black in
// both layouts.
bool ring_is_black(int32_t red, int32_t green, int32_t blue);

// The memory a round at width x height needs besides what the program
// holds already, in bytes (computers: a computer player plays in it).
size_t play_memory_bytes(int width, int height, bool computers);

// Why settings cannot be played: "" when they can. A play size within
// PLAY_*_MIN..PLAY_*_MAX, a speed within SPEED_MIN..SPEED_MAX and a
// mortar delay within MORTAR_DELAY_MIN..MORTAR_DELAY_MAX (game/settings.h);
// the memory is the caller's to ask about.
std::string play_settings_refusal(const GameSettings &settings);

// One worm's state in the round. heading is a Direction (game/player.h);
// turn_sound the cue of its turns (a code outside 0..6 plays and draws
// nothing); marks false for a worm of colour 0, whose trail is no obstacle.
struct Worm {
    int32_t x;
    int32_t y;
    int32_t heading;
    int32_t turn_sound;
    bool dead;
    bool marks = true;
};

enum RoundEventKind {
    EVENT_SHELL, // a shell landed: its ring at (x, y) with radius, its cue
    EVENT_TURN,  // worm turned; cue is its turn sound
    EVENT_CRASH, // worm crashed at (x, y)
    EVENT_END,   // the round is over: worm is the winner, -1 for a tie
    EVENT_LEAVE  // worm left the round at (x, y) before the step (its machine
                 // was dropped): it is out as if it had crashed there
};

struct RoundEvent {
    RoundEventKind kind;
    int32_t worm;
    int32_t x;
    int32_t y;
    int32_t radius; // EVENT_SHELL: the ring's radius
    int32_t red;    // EVENT_SHELL: the ring's colour channels, 0..254
    int32_t green;
    int32_t blue;
    CueDraw cue; // EVENT_SHELL and EVENT_TURN
};

struct Round {
    GameSettings settings;
    uint32_t random;          // the round's random source (random_state's kind)
    int32_t mortar_countdown; // steps left until the next shell
    uint32_t step;            // steps played so far
    bool fair_starts = false; // placed by fair starts (game/fair_start.h)
    std::vector<Worm> worms;  // in roster order
    Arena arena;
};

// Starts round afresh: settings, random and countdown as given, the arena
// of the play size with its border, and one worm per turn sound, each given
// a random heading and place (heading, y, x drawn in that order, worm by
// worm; with fair_starts drawn again until fair, draw_start_places).
// colours[i] is worm i's colour: one of 0 marks nothing; a worm without a
// colour given (none given at all: every worm) marks its trail. Returns
// false, leaving the round without worms, when the arena's memory cannot be
// had. Every draw comes from the round's own source (random); nothing
// global is read or set.
bool round_begin(Round &round, const GameSettings &settings, uint32_t random,
                 int32_t mortar_countdown, const std::vector<int32_t> &turn_sounds,
                 bool fair_starts = false, const std::vector<int32_t> &colours = {});

// Plays one step: with mortar fire on, the countdown and maybe a shell;
// then each living worm in order turns as commands[i] says (one command per
// worm; dead worms' are not read; STEER_NONE and damaged values go
// straight), moves one pixel and crashes on any lit place, or marks its
// trail (a worm of colour 0 marks nothing). Appends the step's events to
// events (the shell first, then turns and crashes in worm order, then
// EVENT_END in the step that leaves at most one of two or more worms
// alive). A lone worm plays on like any other
// (with no EVENT_END); a round without a living worm changes nothing.
void round_advance(Round &round, const SteerCommand *commands, std::vector<RoundEvent> &events);

// What one step is played on: a command for every worm, and the worms that
// leave the round at it (a machine across the network was dropped). Every
// way of playing (on this machine, a replay, across machines) hands its
// step to the rules as one of these.
struct StepInput {
    const SteerCommand *commands;
    std::vector<int> leaving; // worm places, usually none
};

// round_advance with leaving: first each worm in input.leaving that is
// alive is out (EVENT_LEAVE, in the order given). When that leaves at most
// one worm of two or more, the round ends there (EVENT_END) and the step is
// not played: nothing moves, no shell falls and the step count stays. Else
// the step is played as above on input.commands.
void round_advance(Round &round, const StepInput &input, std::vector<RoundEvent> &events);

// The worms still alive.
int round_living(const Round &round);
// True once at most one worm lives.
bool round_over(const Round &round);
// The one living worm's place, -1 when none or several live.
int round_winner(const Round &round);

// A 64-bit hash of everything the next steps depend on: the step, the
// random source, the countdown, every worm (a worm that marks nothing adds
// a word, so a round whose worms all mark hashes as it always has) and the
// arena. Two machines playing one round compare it.
uint64_t round_hash(const Round &round);
