// The round's rules: placement, the mortar's shells and the worms' moves
// over the round's own arena.
#include "game/round.h"

#include <climits>

#include "game/fair_start.h"
#include "game/player.h"
#include "shell/random.h"

namespace {

// The ticks until the next shell: delay scaled by a factor in 0.5..1.5
// taken from v. Clamped before truncation because a delay from a damaged
// settings file can scale past the range of int.
int next_interval(int v, int32_t delay)
{
    const double ticks = (v * (1.0 / 2147483648.0) + 0.5) * delay;
    if (ticks >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (ticks <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(ticks);
}

bool is_vertical(int32_t direction)
{
    return direction == DIR_UP || direction == DIR_DOWN;
}

bool is_horizontal(int32_t direction)
{
    return direction == DIR_LEFT || direction == DIR_RIGHT;
}

// Turning along the current line would either repeat the heading or run
// straight back onto the worm's own trail.
bool along_line(int32_t direction, int32_t heading)
{
    return (is_vertical(direction) && is_vertical(heading)) ||
           (is_horizontal(direction) && is_horizontal(heading));
}

// Counting down to below 0 fires; a countdown of N lands on step N + 1.
void mortar_step(Round &round, std::vector<RoundEvent> &events)
{
    if (round.mortar_countdown > 0) {
        --round.mortar_countdown;
        return;
    }
    RoundEvent shell = {};
    shell.kind = EVENT_SHELL;
    shell.worm = -1;
    uint32_t &random = round.random;
    shell.cue = draw_cue(CUE_BLAST, random);
    shell.x = random_between(random, 50, round.settings.width - 50);
    shell.y = random_between(random, 50, round.settings.height - 50);
    shell.radius = random_between(random, 5, round.settings.width / 50);
    shell.blue = random_next(random) % 255;
    shell.green = random_next(random) % 255;
    shell.red = random_next(random) % 255;
    // A black ring is drawn as a black disc: it clears out to its radius.
    const bool black = ring_is_black(shell.red, shell.green, shell.blue);
    round.arena.mark_disc(shell.x, shell.y, shell.radius, black ? ARENA_FREE : ARENA_RING);
    // The disc inside the ring clears whatever lay there.
    round.arena.mark_disc(shell.x, shell.y, static_cast<int>(shell.radius * 0.75), ARENA_FREE);
    round.mortar_countdown = next_interval(random_next(random), round.settings.mortar_delay);
    events.push_back(shell);
}

void turn(Worm &worm, int32_t place, SteerCommand command, uint32_t &random,
          std::vector<RoundEvent> &events)
{
    const int direction = steer_direction(command);
    if (direction < 0 || along_line(direction, worm.heading))
        return;
    worm.heading = direction;
    RoundEvent event = {};
    event.kind = EVENT_TURN;
    event.worm = place;
    event.x = worm.x;
    event.y = worm.y;
    event.cue = draw_cue(static_cast<SoundCue>(worm.turn_sound), random);
    events.push_back(event);
}

// A worm out of the round where it stands: crashed or left.
RoundEvent worm_out(RoundEventKind kind, int32_t place, const Worm &worm)
{
    RoundEvent out = {};
    out.kind = kind;
    out.worm = place;
    out.x = worm.x;
    out.y = worm.y;
    out.cue.code = -1;
    return out;
}

// The worms that leave crash where they stand, in the order given; a worm
// named twice, dead already or out of range is passed over.
void leave(Round &round, const std::vector<int> &leaving, std::vector<RoundEvent> &events)
{
    for (int place : leaving) {
        if (place < 0 || static_cast<size_t>(place) >= round.worms.size() ||
            round.worms[static_cast<size_t>(place)].dead)
            continue;
        Worm &worm = round.worms[static_cast<size_t>(place)];
        worm.dead = true;
        events.push_back(worm_out(EVENT_LEAVE, place, worm));
    }
}

RoundEvent end_event(const Round &round)
{
    RoundEvent end = {};
    end.kind = EVENT_END;
    end.worm = round_winner(round);
    end.cue.code = -1;
    return end;
}

// A heading outside the four (only a damaged state holds one) stands still.
void move(Worm &worm)
{
    switch (worm.heading) {
    case DIR_LEFT:
        --worm.x;
        break;
    case DIR_UP:
        --worm.y;
        break;
    case DIR_RIGHT:
        ++worm.x;
        break;
    case DIR_DOWN:
        ++worm.y;
        break;
    default:
        break;
    }
}

} // namespace

bool play_size_fits(int width, int height)
{
    return width >= PLAY_WIDTH_MIN && height >= PLAY_HEIGHT_MIN;
}

bool ring_is_black(int32_t red, int32_t green, int32_t blue)
{
    // makecol at 16 bits keeps the top 5 bits of red and blue, 6 of green.
    return (red >> 3) == 0 && (green >> 2) == 0 && (blue >> 3) == 0;
}

namespace {

// What a play size costs for each pixel: the screen bitmap at 16 bits (2),
// the X image behind the window (4 at most), the arena (1), and with a
// computer player in the round its marks and queue for the flood fills (12).
constexpr size_t PLAY_BYTES_PER_PIXEL = 7;
constexpr size_t COMPUTER_BYTES_PER_PIXEL = 12;
// Kept free beyond that for the rest of the round (fonts, sounds, lists).
constexpr size_t PLAY_HEADROOM_BYTES = 32u << 20;

std::string outside(const char *what, int32_t value, const char *unit, int32_t least, int32_t most)
{
    return std::string(what) + " " + std::to_string(value) + unit + " is outside " +
           std::to_string(least) + " to " + std::to_string(most);
}

} // namespace

size_t play_memory_bytes(int width, int height, bool computers)
{
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t per_pixel = PLAY_BYTES_PER_PIXEL + (computers ? COMPUTER_BYTES_PER_PIXEL : 0);
    return pixels * per_pixel + PLAY_HEADROOM_BYTES;
}

std::string play_settings_refusal(const GameSettings &s)
{
    const std::string size = std::to_string(s.width) + " x " + std::to_string(s.height);
    if (!play_size_fits(s.width, s.height))
        return "the play size " + size + " is below the smallest, " +
               std::to_string(PLAY_WIDTH_MIN) + " x " + std::to_string(PLAY_HEIGHT_MIN);
    if (s.width > PLAY_WIDTH_MAX || s.height > PLAY_HEIGHT_MAX)
        return "the play size " + size + " is beyond the largest, " +
               std::to_string(PLAY_WIDTH_MAX) + " x " + std::to_string(PLAY_HEIGHT_MAX);
    if (s.speed < SPEED_MIN || s.speed > SPEED_MAX)
        return outside("the speed", s.speed, " ms", SPEED_MIN, SPEED_MAX);
    if (s.mortar_delay < MORTAR_DELAY_MIN || s.mortar_delay > MORTAR_DELAY_MAX)
        return outside("the mortar delay", s.mortar_delay, " steps", MORTAR_DELAY_MIN,
                       MORTAR_DELAY_MAX);
    return std::string();
}

bool round_begin(Round &round, const GameSettings &settings, uint32_t random,
                 int32_t mortar_countdown, const std::vector<int32_t> &turn_sounds,
                 bool fair_starts, const std::vector<int32_t> &colours)
{
    round.settings = settings;
    round.random = random;
    round.mortar_countdown = mortar_countdown;
    round.step = 0;
    round.fair_starts = fair_starts;
    round.worms.clear();
    if (!round.arena.reset(settings.width, settings.height))
        return false;
    round.arena.mark_border();
    const std::vector<StartPlace> places =
        draw_start_places(round.random, static_cast<int>(turn_sounds.size()), settings.width,
                          settings.height, fair_starts);
    for (size_t i = 0; i < places.size(); ++i) {
        Worm worm = {};
        worm.heading = places[i].heading;
        worm.y = places[i].y;
        worm.x = places[i].x;
        worm.turn_sound = turn_sounds[i];
        worm.dead = false;
        worm.marks = i >= colours.size() || colours[i] != 0;
        round.worms.push_back(worm);
    }
    return true;
}

void round_advance(Round &round, const SteerCommand *commands, std::vector<RoundEvent> &events)
{
    round_advance(round, StepInput{commands, {}}, events);
}

void round_advance(Round &round, const StepInput &input, std::vector<RoundEvent> &events)
{
    // A lone worm plays on until it crashes (the tools and test beds time
    // one); only a round without a living worm is done for good.
    const int living_before = round_living(round);
    if (living_before == 0)
        return;
    leave(round, input.leaving, events);
    const int living = round_living(round);
    // Leaving that ends the round ends it before the step: nothing moves.
    if (living < living_before && living <= 1) {
        if (living_before > 1)
            events.push_back(end_event(round));
        return;
    }
    if (round.settings.mortar_fire != 0)
        mortar_step(round, events);
    const int32_t count = static_cast<int32_t>(round.worms.size());
    for (int32_t i = 0; i < count; ++i) {
        Worm &worm = round.worms[i];
        if (worm.dead)
            continue;
        turn(worm, i, input.commands[i], round.random, events);
        move(worm);
        if (round.arena.lit(worm.x, worm.y)) {
            worm.dead = true;
            events.push_back(worm_out(EVENT_CRASH, i, worm));
        } else if (worm.marks) {
            round.arena.mark(worm.x, worm.y, ARENA_TRAIL);
        }
    }
    ++round.step;
    if (living > 1 && round_over(round))
        events.push_back(end_event(round));
}

int round_living(const Round &round)
{
    int living = 0;
    for (const Worm &worm : round.worms)
        living += worm.dead ? 0 : 1;
    return living;
}

bool round_over(const Round &round)
{
    return round_living(round) <= 1;
}

int round_winner(const Round &round)
{
    int winner = -1;
    for (size_t i = 0; i < round.worms.size(); ++i) {
        if (round.worms[i].dead)
            continue;
        if (winner >= 0)
            return -1;
        winner = static_cast<int>(i);
    }
    return winner;
}

uint64_t round_hash(const Round &round)
{
    uint64_t h = round.arena.hash();
    auto mix = [&h](uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8) {
            h ^= (word >> shift) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    mix(round.step);
    mix(round.random);
    mix(static_cast<uint32_t>(round.mortar_countdown));
    for (const Worm &worm : round.worms) {
        mix(static_cast<uint32_t>(worm.x));
        mix(static_cast<uint32_t>(worm.y));
        mix(static_cast<uint32_t>(worm.heading));
        mix(worm.dead ? 1u : 0u);
        if (!worm.marks)
            mix(0x6b6c6163u); // worms that all mark hash as before
    }
    return h;
}
