// Replays of rounds played by the session: a table of live rounds, each
// replayed from its recording (kept in memory and through a replay file),
// must end on the same screen, pixel for pixel, and never touch the scores,
// the random source, the mortar countdown or the last round's recording;
// the keys of a running replay; the result prompt's replay key; the keeping
// of each round and the note of a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/computer.h"
#include "game/recording.h"
#include "game/round.h"
#include "persist/replay_file.h"
#include "session/replay.h"
#include "session/session.h"
#include "session/sources.h"
#include "shell/end_request.h"
#include "tests/support/session_round.h"
#include "shell/text.h"
#include "shell/wait.h"
#include "tests/unit/replay_recordings.h"
#include "tests/unit/temp_folder.h"
#include "tests/unit/test_round_support.h"

namespace {

// What the clock does at every wait, that is after every step; the tick
// count lets a script act at a given step.
std::function<void(int)> on_tick;
int ticks = 0;

void no_clock() {}
void no_clock_start(int) {}
void scripted_wait()
{
    ++ticks;
    if (on_tick)
        on_tick(ticks);
}

// Keys for up to eight keyboard players, four each, none of them a key a
// replay or a prompt listens to.
const int KEY_POOL[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_G, KEY_H, KEY_I,
                        KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q,
                        KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z,
                        KEY_0, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7};

// Players pressing their keys at random: at each step a player may let go
// or hold down one of its four keys, with the chances given.
class KeyScript {
public:
    KeyScript(int players, unsigned seed, int change_in) :
        players_(players), rng_(seed), change_in_(change_in) {}
    void step()
    {
        for (int p = 0; p < players_; ++p) {
            if (change_in_ == 0 || rng_() % change_in_ != 0)
                continue;
            const int choice = static_cast<int>(rng_() % 5); // 4: none
            for (int k = 0; k < 4; ++k)
                key[KEY_POOL[4 * p + k]] = (k == choice);
        }
    }

private:
    int players_;
    std::mt19937 rng_;
    int change_in_;
};

struct Scores {
    std::vector<std::pair<int32_t, int32_t>> of;
    explicit Scores(const PlayerList &roster)
    {
        for (PlayerNode *n = roster.head(); n; n = n->next)
            of.push_back({n->player->get_wins(), n->player->get_losses()});
    }
    bool operator==(const Scores &other) const { return of == other.of; }
};

// True when every pixel of text, drawn on the given row of the result,
// is white on bmp.
bool holds_text(BITMAP *bmp, int row, const char *text)
{
    const int white = makecol(255, 255, 255);
    BITMAP *mask = create_bitmap(bmp->w, bmp->h);
    clear_to_color(mask, 0);
    draw_text_centre(mask, bmp->w / 2, bmp->h / 2 + 8 * row, white, text);
    bool all = true;
    for (int y = 0; y < bmp->h; ++y) {
        for (int x = 0; x < bmp->w; ++x) {
            if (getpixel(mask, x, y) == white && getpixel(bmp, x, y) != white)
                all = false;
        }
    }
    destroy_bitmap(mask);
    return all;
}

// Advances session while it stays in state, at most passes times (a prompt's
// pass sleeps 10 ms at most), so that a key that is never taken fails the
// test instead of hanging it.
void advance_while(Session &session, SessionState state, int passes)
{
    for (int i = 0; i < passes && session.state == state; ++i)
        session_advance(session);
}

// A note of one line as the result prompt shows it: white on black.
void draw_note_as_shown(BITMAP *bmp, int x, int y, const char *text)
{
    textout_centre_ex(bmp, font, text, x, y, makecol(255, 255, 255), 0);
}

// How a live round ended, to check that each fixture does what it says.
enum Outcome { WON, TIE, LEFT };

// One live round and what it left behind.
struct LiveRound {
    BITMAP *end = nullptr;
    RoundRecording recording;
    uint32_t random_after = 0;
    int countdown_after = 0;
    Outcome outcome = LEFT;
    ~LiveRound() { destroy_bitmap(end); }
};

struct RoundCase {
    const char *what;
    int players;
    bool mortar;
    unsigned seed;
    int change_in;   // a player changes its keys once in this many steps (0 never)
    int esc_at;      // the step at which ESC is pressed (0 never)
    Outcome outcome;
    int computers;   // the last players given to the computer, easy to hard
};

// Tie and left rounds included; every round is small enough to play fast.
const RoundCase ROUNDS[] = {
    {"two keyboard players", 2, false, 11, 6, 0, WON, 0},
    {"eight worms with mortar fire", 8, true, 12, 5, 0, WON, 0},
    {"a tie", 2, false, 0, 0, 0, TIE, 0},
    {"a round left with ESC", 3, true, 14, 4, 60, LEFT, 0},
    {"a keyboard player and three computer players", 4, true, 15, 5, 0, WON, 3},
};

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        field = set_play_field(320, 240);
        reset_inputs();
        use_transparent_text();
        ticks = 0;
        on_tick = nullptr;
        round_clock = {no_clock_start, no_clock, scripted_wait};
        choose_source = choose_local_source;
        round_keeper = nullptr;
        // The live rounds of a test are one session's.
        session_begin(session, game_settings, play_options);
    }
    void TearDown() override
    {
        session_end(session);
        on_tick = nullptr;
        round_clock = REAL_CLOCK;
        round_keeper = nullptr;
        reset_inputs();
    }

    // Fills the roster with keyboard players, each on its own four keys;
    // the last computers of them are the computer's, easy, normal, hard and
    // round again.
    void make_roster(int players, int computers = 0)
    {
        std::vector<Player *> made;
        for (int p = 0; p < players; ++p) {
            Player *player = make_player(("P" + std::to_string(p)).c_str(),
                                         makecol(60 + 25 * p, 255 - 20 * p, 40 * p),
                                         0, 0, DIR_RIGHT);
            player->set_keys(KEY_POOL[4 * p], KEY_POOL[4 * p + 1], KEY_POOL[4 * p + 2],
                             KEY_POOL[4 * p + 3]);
            player->set_turn_sound(p % 7);
            const int computer = p - (players - computers);
            if (computer >= 0)
                player->set_control(CONTROL_COMPUTER_EASY + computer % 3);
            made.push_back(player);
        }
        for (size_t i = made.size(); i > 0; --i)
            roster.push_front(made[i - 1]);
    }

    // Plays one live round as the case says, from random seed seed.
    void play_live(const RoundCase &c, unsigned seed, LiveRound &live)
    {
        game_settings.mortar_fire = c.mortar ? 1 : 0;
        game_settings.mortar_delay = 20;
        random_seed(static_cast<int32_t>(seed));
        session.run.local.minds.reseed(seed);
        session.mortar_countdown = 7;
        KeyScript script(c.players, seed, c.change_in);
        on_tick = [&](int tick) {
            script.step();
            if (tick == c.esc_at)
                key[KEY_ESC] = 1;
        };
        ticks = 0;
        play_session_round(session);
        on_tick = nullptr;
        release_all_keys();
        live.end = snapshot(screen);
        live.recording = session.run.recorder.recording();
        live.random_after = random_state;
        live.countdown_after = session.mortar_countdown;
        int alive = 0;
        for (PlayerNode *n = roster.head(); n; n = n->next)
            alive += n->player->is_dead() ? 0 : 1;
        live.outcome = alive == 1 ? WON : alive == 0 ? TIE : LEFT;
    }

    // The case's live round; a tie is looked for among the seeds, with the
    // worms running straight.
    void play_case(const RoundCase &c, LiveRound &live)
    {
        if (c.outcome != TIE) {
            play_live(c, c.seed, live);
            return;
        }
        for (unsigned seed = 1; seed < 3000; ++seed) {
            play_live(c, seed, live);
            if (live.outcome == TIE)
                return;
            destroy_bitmap(live.end);
            live.end = nullptr;
        }
    }

    // The replay must end on the live round's screen and leave everything
    // the live round left, untouched at every step.
    void expect_replay_matches(const LiveRound &live, const RoundRecording &recording,
                               const Scores &scores)
    {
        clear_to_color(screen, makecol(255, 255, 255));
        ticks = 0;
        int touched_at = 0;
        on_tick = [&](int tick) {
            const bool untouched = Scores(roster) == scores &&
                                   random_state == live.random_after &&
                                   session.mortar_countdown == live.countdown_after &&
                                   session.run.recorder.recording() == live.recording;
            if (!untouched && touched_at == 0)
                touched_at = tick;
        };
        EXPECT_EQ(play_recording(roster, recording), REPLAY_PLAYED_OUT);
        on_tick = nullptr;
        EXPECT_EQ(touched_at, 0) << "the replay touched the program's state at that tick";
        EXPECT_TRUE(same_pixels(screen, live.end)) << "the end screens differ";
        EXPECT_TRUE(Scores(roster) == scores) << "a replay scored";
        EXPECT_EQ(random_state, live.random_after);
        EXPECT_EQ(session.mortar_countdown, live.countdown_after);
        EXPECT_TRUE(session.run.recorder.recording() == live.recording);
        EXPECT_EQ(ticks, static_cast<int>(live.recording.steps)) << "one step a tick";
    }

    void fresh_roster()
    {
        while (roster.remove_at(0)) {
        }
    }

    BITMAP *field = nullptr;
    PlayerList roster;
    Session session{roster};
};

TEST_F(ReplayTest, ReplaysEndOnTheLiveRoundsScreenAndScoreNothing)
{
    TempFolder folder;
    for (const RoundCase &c : ROUNDS) {
        SCOPED_TRACE(c.what);
        fresh_roster();
        make_roster(c.players, c.computers);
        LiveRound live;
        play_case(c, live);
        ASSERT_NE(live.end, nullptr) << "no such round found";
        ASSERT_EQ(live.outcome, c.outcome) << "the fixture plays another round";
        if (c.change_in) {
            EXPECT_GT(live.recording.commands.size(), 4u);
        }
        const Scores scores(roster);

        // From memory, twice (a replay leaves all it needs for the next).
        expect_replay_matches(live, live.recording, scores);
        expect_replay_matches(live, session.run.recorder.recording(), scores);

        // Through a replay file, onto players made from it.
        const std::string path = folder.path + "/round.replay";
        std::string reason;
        ASSERT_TRUE(write_replay_file(path.c_str(), live.recording, reason)) << reason;
        RoundRecording read;
        ASSERT_TRUE(read_replay_file(path.c_str(), read, reason)) << reason;
        PlayerList watched;
        fill_roster_from_recording(watched, read);
        ASSERT_EQ(watched.count(), roster.count());
        clear_to_color(screen, 0);
        EXPECT_EQ(play_recording(watched, read), REPLAY_PLAYED_OUT);
        EXPECT_TRUE(same_pixels(screen, live.end)) << "the file's replay differs";
    }
}

TEST_F(ReplayTest, RecordingKeepsEachWormsChangesOnly)
{
    make_roster(3);
    RoundRecorder recorder;
    recorder.begin(roster, game_settings, random_state, 0);
    const SteerCommand N = STEER_NONE, U = STEER_UP, L = STEER_LEFT, X = STEER_NOT_ASKED;
    const SteerCommand steps[][3] = {
        {N, N, N}, // nothing new: every worm starts at none
        {U, N, L},
        {U, N, L}, // the same again
        {X, U, L}, // the first worm has crashed: not asked, nothing kept
        {X, U, N},
        {X, X, N},
        {X, X, U},
    };
    for (const auto &step : steps)
        recorder.step(step, 3);
    const std::vector<RecordedCommand> expected = {
        {1, 0, U}, {1, 2, L}, {3, 1, U}, {4, 2, N}, {6, 2, U}};
    EXPECT_TRUE(recorder.recording().commands == expected);
    EXPECT_EQ(recorder.recording().steps, 7u);
}

TEST_F(ReplayTest, PlayersFromARecordingAreItsOwnInItsOrder)
{
    const RoundRecording r = large_recording();
    PlayerList watched;
    fill_roster_from_recording(watched, r);
    ASSERT_EQ(watched.count(), 8);
    for (int i = 0; i < 8; ++i) {
        const Player &p = *watched.at(i);
        const RecordedPlayer &from = r.players[static_cast<size_t>(i)];
        EXPECT_EQ(std::string(p.get_name()), from.name.c_str());
        EXPECT_EQ(p.get_colour(), from.colour);
        EXPECT_EQ(p.get_turn_sound(), from.turn_sound);
        EXPECT_EQ(p.get_control(), from.control);
    }
}

// A live round of two keyboard players, for the tests of the replay's keys.
class ReplayKeysTest : public ReplayTest {
protected:
    void SetUp() override
    {
        ReplayTest::SetUp();
        make_roster(2);
        play_live(ROUNDS[0], ROUNDS[0].seed, live);
        ASSERT_EQ(live.outcome, WON);
        ASSERT_GT(live.recording.steps, 40u);
    }
    LiveRound live;
};

TEST_F(ReplayKeysTest, DoubleSpeedTakesHalfTheTicksAndPauseHoldsTheRound)
{
    const int steps = static_cast<int>(live.recording.steps);
    struct Case {
        const char *what;
        std::function<void(int)> script;
        int ticks;
    } cases[] = {
        // F from the first tick on: two steps a tick.
        {"double speed", [](int tick) { key[KEY_F] = tick == 1; }, 1 + steps / 2},
        // Space at tick 5 and again at tick 25: 20 ticks without a step.
        {"paused", [](int tick) { key[KEY_SPACE] = tick == 5 || tick == 25; }, steps + 20},
        // A key held from before the replay counts only when pressed again.
        {"held before", [](int) { key[KEY_F] = 1; }, steps},
    };
    const Scores scores(roster);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        reset_inputs();
        if (std::string(c.what) == "held before")
            key[KEY_F] = 1;
        ticks = 0;
        on_tick = c.script;
        EXPECT_EQ(play_recording(roster, live.recording), REPLAY_PLAYED_OUT);
        on_tick = nullptr;
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_TRUE(same_pixels(screen, live.end));
        EXPECT_TRUE(Scores(roster) == scores);
    }
}

TEST_F(ReplayKeysTest, EscTheCloseButtonAndAnEndRequestEndAReplayAndLeaveEverythingAlone)
{
    const Scores scores(roster);
    const GameSettings settings = game_settings;
    show_window_title(WINDOW_TITLE);
    const struct {
        const char *what;
        void (*press)();
        ReplayEnd end;
    } cases[] = {
        {"ESC", [] { key[KEY_ESC] = 1; }, REPLAY_STOPPED},
        {"close button", [] { close_requested = true; }, REPLAY_CLOSED},
        {"end request", [] { request_end(15); }, REPLAY_CLOSED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        reset_inputs();
        clear_end_request();
        std::string title_during;
        ticks = 0;
        on_tick = [&](int tick) {
            title_during = shown_window_title();
            if (tick == 10)
                c.press();
        };
        EXPECT_EQ(play_recording(roster, live.recording), c.end);
        on_tick = nullptr;
        clear_end_request();
        EXPECT_EQ(ticks, 10);
        EXPECT_EQ(title_during, "Coilrunner - Replay");
        EXPECT_STREQ(shown_window_title(), "Coilrunner");
        EXPECT_TRUE(Scores(roster) == scores);
        EXPECT_EQ(random_state, live.random_after);
        EXPECT_EQ(session.mortar_countdown, live.countdown_after);
        EXPECT_EQ(game_settings.mortar_delay, settings.mortar_delay);
        EXPECT_TRUE(session.run.recorder.recording() == live.recording);
        EXPECT_EQ(choose_source, &choose_local_source);
    }
}

TEST_F(ReplayKeysTest, ReplayKeyAtTheResultReplaysThenTheResultComesBack)
{
    // R goes down while the session's result prompt waits (a key held from
    // before would not count); the replay lets go of it and presses ENTER,
    // which the replay itself ignores and the prompt after it takes.
    std::vector<std::string> titles;
    on_tick = [&](int tick) {
        titles.push_back(shown_window_title());
        if (tick == 1) {
            key[KEY_R] = 0;
            key[KEY_ENTER] = 1;
        }
    };
    show_window_title(WINDOW_TITLE);
    const Scores scores(roster);
    ticks = 0;
    std::thread presser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        key[KEY_R] = 1;
        wait_ring(WAIT_INPUT); // as the input handler does after its pass
    });
    ASSERT_EQ(session.state, SESSION_RESULT);
    advance_while(session, SESSION_RESULT, 1000);
    presser.join();
    EXPECT_EQ(session.state, SESSION_REPLAYING);
    advance_while(session, SESSION_REPLAYING, 10000);
    EXPECT_EQ(session.state, SESSION_RESULT) << "the result comes back";
    ASSERT_EQ(titles.size(), live.recording.steps);
    EXPECT_EQ(titles.front(), "Coilrunner - Replay");
    EXPECT_STREQ(shown_window_title(), "Coilrunner");
    EXPECT_TRUE(Scores(roster) == scores);
    EXPECT_EQ(random_state, live.random_after);

    // The live screen with the replay's note below the result.
    BITMAP *expected = snapshot(live.end);
    draw_note_as_shown(expected, 160, 120 + 16, REPLAY_OVER_NOTE);
    EXPECT_TRUE(same_pixels(screen, expected));
    destroy_bitmap(expected);
    EXPECT_FALSE(holds_text(live.end, 2, REPLAY_OVER_NOTE)) << "the note is new";

    // The ENTER pressed during the replay plays on.
    on_tick = nullptr;
    session_advance(session);
    EXPECT_EQ(session.state, SESSION_PLAYING);
}

TEST_F(ReplayKeysTest, AWatchedRecordingUsesItsOwnSettingsAndPutsThemBack)
{
    // The program's settings differ from the recording's; ENTER, pressed
    // during the replay, leaves at its end.
    game_settings.width = 800;
    game_settings.height = 600;
    game_settings.speed = 41;
    ticks = 0;
    on_tick = [](int) { key[KEY_ENTER] = 1; };
    // Without the menu nothing has made the text transparent.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    text_mode(0);
    watch_recording(roster, live.recording);
    text_mode(-1);
#pragma GCC diagnostic pop
    EXPECT_EQ(ticks, static_cast<int>(live.recording.steps));
    BITMAP *expected = snapshot(live.end);
    draw_note_as_shown(expected, 160, 120 + 16, REPLAY_OVER_NOTE);
    EXPECT_TRUE(same_pixels(screen, expected));
    destroy_bitmap(expected);
    EXPECT_EQ(game_settings.width, 800);
    EXPECT_EQ(game_settings.speed, 41);
}

TEST_F(ReplayKeysTest, AReplayKeyHeldFromTheRoundIsNoRequest)
{
    // The fixture's round again, with R down from its start to its result
    // and on (the round lets go of every key once it is over, and no pass of
    // the prompt comes between).
    key[KEY_R] = 1;
    LiveRound again;
    play_live(ROUNDS[0], ROUNDS[0].seed, again);
    key[KEY_R] = 1;
    std::thread presser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        key[KEY_ESC] = 1;
        wait_ring(WAIT_INPUT); // as the input handler does after its pass
    });
    ticks = 0;
    ASSERT_EQ(session.state, SESSION_RESULT);
    advance_while(session, SESSION_RESULT, 1000);
    presser.join();
    EXPECT_EQ(session.state, SESSION_OVER) << "ESC leaves";
    EXPECT_EQ(ticks, 0) << "no replay ran";
}

// Keeps every round in memory, failing as told.
std::vector<RoundRecording> kept;
bool keep_fails = false;
bool keep_in_memory(const RoundRecording &recording, std::string &reason)
{
    kept.push_back(recording);
    if (keep_fails)
        reason = "No space left on device";
    return !keep_fails;
}

TEST_F(ReplayTest, EachRoundIsKeptAndTheFirstFailureIsShownOnce)
{
    make_roster(2);
    round_keeper = keep_in_memory;
    kept.clear();
    const char *const note = "Replay not saved: No space left on device";
    const RoundCase &c = ROUNDS[0];
    struct Round {
        bool fails;
        bool note_shown;
    } rounds[] = {{false, false}, {true, true}, {true, false}};
    // A session begins with nothing shown; the rounds here are one session.
    for (const Round &r : rounds) {
        keep_fails = r.fails;
        LiveRound live;
        play_live(c, c.seed + static_cast<unsigned>(kept.size()), live);
        ASSERT_EQ(live.outcome, WON);
        ASSERT_FALSE(kept.empty());
        EXPECT_TRUE(kept.back() == live.recording);
        // Too wide for the 320 pixels of the field on one line: it is
        // broken into lines that each fit inside the border.
        const std::vector<std::string> lines = wrap_text(note, 316, font);
        ASSERT_EQ(lines.size(), 2u);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(text_length(font, lines[i].c_str()), 316);
            EXPECT_EQ(holds_text(live.end, 2 + static_cast<int>(i), lines[i].c_str()),
                      r.note_shown)
                << lines[i];
        }
    }
    EXPECT_EQ(kept.size(), 3u);
}

} // namespace
