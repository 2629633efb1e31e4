// The shown round over a pipe of scripted commands: this machine's worm's
// commands known at once, the others' some steps late, one worm leaving.
// At every pass the shown round is the agreed round played straight on from
// where it stands, on the real commands known and each other worm's last
// one, and the screen is the agreed round's picture with those steps drawn
// on it; at the end the screen is the picture of the round played without
// going ahead.
#include <gtest/gtest.h>

#include <allegro.h>

#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "session/round_run.h"
#include "session/shown_round.h"
#include "tests/support/headless.h"
#include "tests/unit/replay_recordings.h"
#include "tests/unit/whole_round.h"

namespace {

constexpr int FIELD_W = 200;
constexpr int FIELD_H = 150;
constexpr uint32_t NEVER = UINT32_MAX;

// Worm 0 is this machine's: its commands are made delay steps ahead of the
// pass. Every other worm's command for a step comes lag passes after it.
class ScriptPipe : public CommandPipe {
public:
    uint32_t tick = 0;
    uint32_t delay = 3;
    uint32_t lag = 9;
    uint32_t leave_step = NEVER; // worm 2 leaves there
    bool predicting = true;

    SteerCommand script(uint32_t step, int worm) const
    {
        // A turn now and then, the same for a step and worm every time.
        uint32_t h = step * 2654435761u ^ static_cast<uint32_t>(worm + 1) * 40503u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return h % 9 == 0 ? static_cast<SteerCommand>(1 + (h >> 8) % 4) : STEER_NONE;
    }
    bool arrived(int worm, uint32_t step) const
    {
        return worm == 0 ? step < tick + delay : step + lag <= tick;
    }
    // The last step of worm's commands here, NEVER for none.
    uint32_t last_known(int worm) const
    {
        if (worm == 0)
            return tick + delay - 1;
        uint32_t last = tick >= lag ? tick - lag : NEVER;
        if (worm == 2 && leave_step != NEVER && last != NEVER && last >= leave_step)
            last = leave_step == 0 ? NEVER : leave_step - 1;
        return last;
    }

    void begin(const Round &, const std::vector<Player *> &) override {}
    bool ready(const Round &round) const override
    {
        for (size_t i = 0; i < round.worms.size(); ++i)
            if (!round.worms[i].dead && !arrived(static_cast<int>(i), round.step))
                return false;
        return true;
    }
    void take(const Round &round, std::vector<SteerCommand> &commands,
              std::vector<int> &leaving) override
    {
        if (round.step == leave_step)
            leaving = {2};
        for (size_t i = 0; i < round.worms.size(); ++i)
            if (!round.worms[i].dead)
                commands[i] = script(round.step, static_cast<int>(i));
    }
    bool predicts() const override { return predicting; }
    uint32_t shown_to(const Round &) const override { return tick + delay; }
    bool known_command(int worm, uint32_t step, SteerCommand &command) const override
    {
        const uint32_t last = last_known(worm);
        if (last == NEVER || step > last)
            return false;
        command = script(step, worm);
        return true;
    }
};

Player *player_at(const char *name, int colour)
{
    Player *player = new Player();
    player->set_name(name);
    player->set_colour(colour);
    return player;
}

// The agreed round played straight on to step to, each living worm on its
// real command where known, else its last one known: the round the shown
// round must be. Draws each step on picture.
Round played_straight(const Round &agreed, uint32_t to, const ScriptPipe &pipe,
                      const Picture &picture, const std::vector<Player *> &players)
{
    Round round = agreed;
    std::vector<SteerCommand> commands(round.worms.size());
    std::vector<RoundEvent> events;
    while (round.step < to && !round_over(round) && !round_over(agreed)) {
        for (size_t i = 0; i < commands.size(); ++i) {
            const int worm = static_cast<int>(i);
            const uint32_t last = pipe.last_known(worm);
            SteerCommand known = STEER_NONE;
            if (last != NEVER)
                known = pipe.script(std::min(last, round.step), worm);
            commands[i] = round.worms[i].dead ? STEER_NOT_ASKED : known;
        }
        events.clear();
        round_advance(round, StepInput{commands.data(), {}}, events);
        draw_step(picture, round, events, players);
    }
    return round;
}

int pixels_differing(BITMAP *a, BITMAP *b)
{
    int differing = 0;
    for (int y = 0; y < FIELD_H; ++y)
        for (int x = 0; x < FIELD_W; ++x)
            differing += getpixel(a, x, y) != getpixel(b, x, y);
    return differing;
}

class ShownRoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        screen_bitmap = headless_screen(FIELD_W, FIELD_H);
        settings = DEFAULT_SETTINGS;
        settings.width = FIELD_W;
        settings.height = FIELD_H;
        settings.mortar_fire = 1;
        settings.mortar_delay = 30;
        settings.speed = 5;
        roster.push_front(player_at("Cy", makecol(80, 80, 250)));
        roster.push_front(player_at("Bo", makecol(80, 250, 80)));
        roster.push_front(player_at("Ann", makecol(250, 80, 80)));
    }
    void TearDown() override { reset_program_state(); }

    // Plays the round over pipe pass by pass, the shown round on where the
    // pipe predicts, holding it against the round played straight every
    // pass. The passes run.
    uint32_t play(RoundRun &run, ShownRound &shown, ScriptPipe &pipe)
    {
        run.pipe = &pipe;
        EXPECT_TRUE(round_run_begin(run, roster, settings, 424242u, 20, true, false));
        if (pipe.predicting) {
            EXPECT_TRUE(shown_begin(shown, run));
        }
        BITMAP *expected = create_bitmap(FIELD_W, FIELD_H);
        uint32_t tick = 0;
        for (; tick < 4000 && !round_over(run.round); ++tick) {
            pipe.tick = tick;
            if (pipe.ready(run.round)) {
                const uint32_t step = run.round.step;
                round_run_step(run);
                shown_agreed_step(shown, run, step);
            }
            if (!pipe.predicting)
                continue;
            shown_follow(shown, run, pipe);
            SCOPED_TRACE(tick);
            blit(shown.agreed_picture, expected, 0, 0, 0, 0, FIELD_W, FIELD_H);
            const Round straight =
                played_straight(run.round, shown.round.step, pipe,
                                Picture{expected, FIELD_W, FIELD_H}, run.players);
            EXPECT_TRUE(same_round(shown.round, straight));
            EXPECT_EQ(pixels_differing(expected, screen_bitmap), 0);
            if (HasFailure())
                break;
        }
        destroy_bitmap(expected);
        shown_end(shown, run);
        return tick;
    }

    BITMAP *screen_bitmap = nullptr;
    GameSettings settings = {};
    PlayerList roster;
};

struct ShownCase {
    const char *what;
    uint32_t delay, lag, leave_step;
};

TEST_F(ShownRoundTest, TheShownRoundIsTheAgreedRoundPlayedOnAndEndsAsItsPicture)
{
    const ShownCase cases[] = {
        {"remote commands 9 steps late", 3, 9, NEVER},
        {"a worm that leaves at step 40", 3, 9, 40},
        {"own commands a step ahead, others 2 late", 1, 2, NEVER},
    };
    for (const ShownCase &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptPipe pipe;
        pipe.delay = c.delay;
        pipe.lag = c.lag;
        pipe.leave_step = c.leave_step;
        RoundRun run;
        ShownRound shown;
        play(run, shown, pipe);
        ASSERT_FALSE(HasFailure());
        EXPECT_FALSE(shown.on);
        EXPECT_EQ(run.picture.target, screen_bitmap) << "the agreed round draws on the screen again";
        EXPECT_GT(shown.figures.rollbacks, 0u) << "some guesses were wrong";
        EXPECT_GE(shown.figures.most_ahead, c.lag) << "the shown round ran ahead";
        EXPECT_EQ(shown.figures.unmended, 0u);
        BITMAP *ahead = create_bitmap(FIELD_W, FIELD_H);
        blit(screen_bitmap, ahead, 0, 0, 0, 0, FIELD_W, FIELD_H);
        const RoundRecording recording = run.recorder.recording();

        // The same commands without going ahead: the same round and picture.
        ScriptPipe lockstep = pipe;
        lockstep.predicting = false;
        RoundRun plain;
        ShownRound unused;
        play(plain, unused, lockstep);
        EXPECT_TRUE(same_round(plain.round, run.round));
        EXPECT_TRUE(plain.recorder.recording() == recording);
        EXPECT_EQ(pixels_differing(ahead, screen_bitmap), 0) << "the screens at the end";
        destroy_bitmap(ahead);
    }
}

} // namespace
