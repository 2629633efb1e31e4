#include "session/shown_round.h"

#include <allegro.h>

#include <algorithm>
#include <chrono>

#include "session/round_run.h"

namespace {

constexpr uint32_t NO_STEP = UINT32_MAX;

uint32_t now_us()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// Where a step drew (draw_step): each shell's disc, each living worm's head.
std::vector<MendBox> boxes_of(const Round &round, const std::vector<RoundEvent> &events)
{
    std::vector<MendBox> boxes;
    for (const RoundEvent &event : events)
        if (event.kind == EVENT_SHELL)
            boxes.push_back({event.x - event.radius, event.y - event.radius,
                             event.x + event.radius, event.y + event.radius});
    for (const Worm &worm : round.worms)
        if (!worm.dead)
            boxes.push_back({worm.x, worm.y, worm.x, worm.y});
    return boxes;
}

// Plays the shown round's next step on input, drawn on its own picture.
void play(ShownRound &shown, const StepInput &input)
{
    std::vector<RoundEvent> events;
    shown.journal.play(shown.round, input, events);
    draw_step(shown.picture, shown.round, events, shown.players);
    std::vector<MendBox> boxes = boxes_of(shown.round, events);
    shown.touched.insert(shown.touched.end(), boxes.begin(), boxes.end());
    shown.drawn.push_back(std::move(boxes));
    ++shown.figures.steps;
}

// The input of the shown round's next step: each living worm's real
// command where it is there, else the last one known of it.
void guessed_input(ShownRound &shown, const CommandPipe &pipe, std::vector<SteerCommand> &commands)
{
    const Round &round = shown.round;
    commands.assign(round.worms.size(), STEER_NOT_ASKED);
    for (size_t i = 0; i < commands.size(); ++i) {
        if (round.worms[i].dead)
            continue;
        SteerCommand known;
        if (pipe.known_command(static_cast<int>(i), round.step, known))
            shown.guess[i] = known;
        commands[i] = shown.guess[i];
    }
}

// Takes the agreed steps the shown round played on the same input out of
// the journal: they are sure now. Returns the first agreed step it played
// on other input; NO_STEP when there is none.
uint32_t confirm(ShownRound &shown)
{
    while (!shown.agreed.empty()) {
        const AgreedStep &agreed = shown.agreed.front();
        const std::deque<JournalStep> &steps = shown.journal.steps();
        if (steps.empty() || steps.front().step != agreed.step)
            return NO_STEP; // not played yet: it will be, on the agreed input
        if (steps.front().commands != agreed.commands || steps.front().leaving != agreed.leaving)
            return agreed.step;
        shown.journal.forget_before(shown.round, agreed.step + 1);
        shown.drawn.pop_front();
        shown.agreed.pop_front();
    }
    return NO_STEP;
}

// The earliest step in the journal played on a guess that a real command
// now there differs from; NO_STEP for none. Each worm's known commands are
// compared once.
uint32_t first_wrong_guess(ShownRound &shown, const CommandPipe &pipe)
{
    const std::deque<JournalStep> &steps = shown.journal.steps();
    if (steps.empty())
        return NO_STEP;
    const uint32_t first = steps.front().step;
    uint32_t wrong = NO_STEP;
    for (size_t i = 0; i < shown.compared.size(); ++i) {
        uint32_t k = std::max(shown.compared[i], first);
        SteerCommand known;
        while (k - first < steps.size() && steps[k - first].step == k &&
               pipe.known_command(static_cast<int>(i), k, known)) {
            const SteerCommand used = steps[k - first].commands[i];
            // A worm out in the shown round reads no command.
            if (used != STEER_NOT_ASKED && used != known) {
                wrong = std::min(wrong, k);
                break;
            }
            ++k;
        }
        shown.compared[i] = k;
    }
    return wrong;
}

// The shown picture's box as the agreed picture has it.
void restore(ShownRound &shown, const MendBox &box)
{
    blit(shown.agreed_picture, shown.picture.target, box.x0, box.y0, box.x0, box.y0,
         box.x1 - box.x0 + 1, box.y1 - box.y0 + 1);
}

// Back to the first step the journal holds, the agreed round's (or one the
// agreed round played on other input): the round as it stood, and the
// picture where the steps gone back over drew as the agreed round's
// picture has it. Every step from there is played again, those the agreed
// round played on its input, so the picture comes out right.
void go_back(ShownRound &shown)
{
    const uint32_t to = shown.journal.first_step(shown.round);
    std::vector<JournalStep> undone;
    shown.journal.go_back(shown.round, to, undone);
    for (size_t i = 0; i < undone.size() && !shown.drawn.empty(); ++i) {
        for (const MendBox &box : shown.drawn.back()) {
            restore(shown, box);
            shown.touched.push_back(box);
        }
        shown.drawn.pop_back();
    }
    for (uint32_t &compared : shown.compared)
        compared = std::min(compared, to);
}

// Plays the agreed steps the shown round has not played, on their input.
void play_agreed(ShownRound &shown)
{
    for (const AgreedStep &agreed : shown.agreed)
        if (agreed.step == shown.round.step)
            play(shown, StepInput{agreed.commands.data(), agreed.leaving});
    confirm(shown);
}

// The screen made like the shown picture in the boxes touched since the
// last mending; returns the pixels written.
uint64_t mend(ShownRound &shown)
{
    uint64_t written = 0;
    BITMAP *own = shown.picture.target;
    const int right = std::min(shown.picture.width, own->w) - 1;
    const int bottom = std::min(shown.picture.height, own->h) - 1;
    acquire_bitmap(shown.screen);
    for (const MendBox &box : shown.touched) {
        for (int y = std::max(box.y0, 0); y <= std::min(box.y1, bottom); ++y)
            for (int x = std::max(box.x0, 0); x <= std::min(box.x1, right); ++x) {
                const int colour = getpixel(own, x, y);
                if (colour != getpixel(shown.screen, x, y)) {
                    putpixel(shown.screen, x, y, colour);
                    ++written;
                }
            }
    }
    release_bitmap(shown.screen);
    shown.touched.clear();
    return written;
}

uint32_t pixels_differing(const ShownRound &shown)
{
    uint32_t differing = 0;
    const int width = std::min(shown.picture.width, shown.screen->w);
    const int height = std::min(shown.picture.height, shown.screen->h);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing += getpixel(shown.screen, x, y) != getpixel(shown.agreed_picture, x, y);
    return differing;
}

void free_pictures(ShownRound &shown)
{
    if (shown.agreed_picture)
        destroy_bitmap(shown.agreed_picture);
    if (shown.picture.target)
        destroy_bitmap(shown.picture.target);
    shown.agreed_picture = nullptr;
    shown.picture.target = nullptr;
}

} // namespace

bool shown_begin(ShownRound &shown, RoundRun &run)
{
    BITMAP *screen_target = run.picture.target;
    const int depth = bitmap_color_depth(screen_target);
    shown.agreed_picture = create_bitmap_ex(depth, screen_target->w, screen_target->h);
    shown.picture = {create_bitmap_ex(depth, screen_target->w, screen_target->h),
                     run.picture.width, run.picture.height};
    if (!shown.agreed_picture || !shown.picture.target) {
        free_pictures(shown);
        return false;
    }
    blit(screen_target, shown.agreed_picture, 0, 0, 0, 0, screen_target->w, screen_target->h);
    blit(screen_target, shown.picture.target, 0, 0, 0, 0, screen_target->w, screen_target->h);
    shown.screen = screen_target;
    run.picture.target = shown.agreed_picture;
    shown.round = run.round;
    shown.journal.begin(shown.round);
    shown.players = run.players;
    shown.guess.assign(run.round.worms.size(), STEER_NONE);
    shown.compared.assign(run.round.worms.size(), run.round.step);
    shown.agreed.clear();
    shown.drawn.clear();
    shown.touched.clear();
    shown.figures = ShownFigures();
    const int32_t speed = std::max<int32_t>(run.round.settings.speed, 1);
    shown.ahead_max = std::max<uint32_t>(SHOWN_AHEAD_MAX_MS / static_cast<uint32_t>(speed), 1);
    shown.on = true;
    return true;
}

void shown_agreed_step(ShownRound &shown, const RoundRun &run, uint32_t step)
{
    if (!shown.on)
        return;
    shown.agreed.push_back({step, run.commands, run.leaving});
    for (size_t i = 0; i < run.commands.size() && i < shown.guess.size(); ++i)
        if (run.commands[i] != STEER_NOT_ASKED)
            shown.guess[i] = run.commands[i];
}

void shown_follow(ShownRound &shown, const RoundRun &run, const CommandPipe &pipe)
{
    if (!shown.on)
        return;
    const uint32_t began = now_us();
    const uint32_t from = shown.round.step;
    const bool back =
        confirm(shown) != NO_STEP || first_wrong_guess(shown, pipe) != NO_STEP;
    uint32_t gone_back = 0;
    if (back) {
        go_back(shown);
        gone_back = from - shown.round.step;
    }
    play_agreed(shown);
    const uint32_t agreed = run.round.step;
    const uint32_t to = std::min(pipe.shown_to(run.round), agreed + shown.ahead_max);
    std::vector<SteerCommand> commands;
    while (shown.round.step < to && !round_over(shown.round) && !round_over(run.round)) {
        guessed_input(shown, pipe, commands);
        play(shown, StepInput{commands.data(), {}});
    }
    if (shown.round.step > agreed)
        shown.figures.most_ahead = std::max(shown.figures.most_ahead, shown.round.step - agreed);
    const uint64_t written = mend(shown);
    if (!back)
        return;
    ShownFigures &figures = shown.figures;
    ++figures.rollbacks;
    figures.mended += written;
    figures.longest_steps = std::max(figures.longest_steps, gone_back);
    const uint32_t took = now_us() - began;
    figures.longest_us = std::max(figures.longest_us, took);
    figures.total_us += took;
}

void shown_end(ShownRound &shown, RoundRun &run)
{
    if (!shown.on)
        return;
    confirm(shown);
    go_back(shown);
    play_agreed(shown);
    mend(shown);
    shown.figures.unmended = pixels_differing(shown);
    run.picture.target = shown.screen;
    shown.journal.end(shown.round);
    shown.agreed.clear();
    shown.drawn.clear();
    free_pictures(shown);
    shown.on = false;
}
