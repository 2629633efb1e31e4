// The one round cycle over each of its pipes: a round played by two
// machines (the network's pipe over an in-memory network on the test's
// clock), the replay of its recording, and a round on this machine of the
// same commands are the same round at every check, and both machines keep
// the same recording, also when one machine is dropped in the middle.
#include <gtest/gtest.h>

#include <allegro.h>

#include <map>
#include <memory>
#include <string>

#include "game/computer.h"
#include "game/player.h"
#include "game/player_list.h"
#include "net/loopback.h"
#include "netplay/net_play.h"
#include "session/replay.h"
#include "session/session.h"
#include "shell/random.h"
#include "tests/support/headless.h"
#include "tests/unit/replay_recordings.h"

namespace {

LoopbackNet *the_net = nullptr;
uint32_t net_clock()
{
    return the_net->now_ms();
}
void no_start(int) {}
void no_stop() {}
void no_wait() {}

// The round's hash after each step it played, by the step count after it.
typedef std::map<uint32_t, uint64_t> Hashes;

void note_hash(const Round &round, Hashes &hashes)
{
    if (round.step > 0)
        hashes[round.step] = round_hash(round);
}

struct Machine {
    PlayerList own;
    std::unique_ptr<NetPlay> play;
    std::unique_ptr<Session> session;
    Hashes hashes;
    bool still = false; // stands still, as a stopped process
};

Player *computer(const char *name, int control, int colour)
{
    Player *p = new Player();
    p->set_name(name);
    p->set_control(control);
    p->set_colour(colour);
    return p;
}

class SessionPipes : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program_state();
        headless_screen(320, 240);
        round_clock = {no_start, no_stop, no_wait};
        random_seed(4711);
        the_net = &net;
        settings = DEFAULT_SETTINGS;
        settings.width = 320;
        settings.height = 240;
        settings.mortar_fire = 1;
        settings.mortar_delay = 40;
        settings.speed = 5;
    }
    void TearDown() override
    {
        for (Machine *m : {&host, &joiner})
            if (m->session)
                session_end(*m->session);
        the_net = nullptr;
        reset_program_state();
    }

    void start_machine(Machine &m, bool hosting)
    {
        m.play = std::make_unique<NetPlay>(m.own, net.transport());
        m.play->clock = net_clock;
        std::string reason;
        if (hosting)
            ASSERT_TRUE(netplay_host(*m.play, "127.0.0.1", 0, settings, DEFAULT_PLAY_OPTIONS,
                                     reason))
                << reason;
        else
            ASSERT_TRUE(netplay_join(*m.play, "127.0.0.1:" + std::to_string(host.play->game.port()),
                                     reason))
                << reason;
        m.session = std::make_unique<Session>(m.own, m.play.get());
        m.session->now_ms = net_clock;
        session_begin(*m.session, settings, DEFAULT_PLAY_OPTIONS);
        m.session->rules.prompt_wait_ms = 0;
    }

    // One pass of a machine: the lobby's, or its session's.
    void pass(Machine &m)
    {
        if (m.still)
            return;
        if (netplay_in_lobby(*m.play) && m.session->state == SESSION_START_PROMPT)
            netplay_lobby_pass(*m.play);
        else
            session_advance(*m.session);
        if (m.session->state == SESSION_PLAYING)
            note_hash(m.session->run.round, m.hashes);
    }

    // Both machines on the network until the host's round has ended (the
    // joiner's too, unless it stands still), a millisecond a pass, the host
    // starting the round once the joiner is in; the joiner stands still
    // from step still_at on (never for 0).
    void play_round(uint32_t still_at = 0)
    {
        start_machine(host, true);
        start_machine(joiner, false);
        bool started = false;
        for (int ms = 0; ms < 120000; ++ms) {
            net.advance(1);
            pass(host);
            pass(joiner);
            if (!started && host.play->game.lobby().machines.size() == 2)
                started = netplay_start_round(*host.play, session_carry(*host.session));
            if (still_at && joiner.session->run.round.step >= still_at)
                joiner.still = true;
            const bool joiner_done = joiner.still || joiner.session->rounds == 1;
            if (host.session->rounds == 1 && joiner_done)
                break;
        }
        ASSERT_EQ(host.session->rounds, 1u) << "the host's round did not end";
    }

    // The recording played again: its hashes, step by step.
    Hashes replayed(const RoundRecording &recording)
    {
        PlayerList watched;
        fill_roster_from_recording(watched, recording);
        ReplayRun replay;
        Hashes hashes;
        EXPECT_TRUE(replay_begin(replay, watched, recording));
        while (replay_pass(replay))
            note_hash(replay.run.round, hashes);
        note_hash(replay.run.round, hashes);
        return hashes;
    }

    // The recording's commands played on this machine, each worm's from a
    // source of its own: its hashes, step by step.
    Hashes played_here(const RoundRecording &recording)
    {
        PlayerList players;
        fill_roster_from_recording(players, recording);
        RoundRun run;
        Hashes hashes;
        EXPECT_TRUE(round_run_begin(run, players, recording.settings, recording.random_state,
                                    recording.mortar_countdown, false, false));
        for (auto &source : run.local.sources)
            source = make_recorded_source(recording);
        while (!round_over(run.round) && run.round.step < recording.steps) {
            round_run_step(run);
            note_hash(run.round, hashes);
        }
        return hashes;
    }

    LoopbackNet net{1000};
    GameSettings settings = {};
    Machine host, joiner;
};

// The hashes of a and b at every check (every NET_CHECK_INTERVAL steps)
// and at the end of the shorter.
void expect_same_checks(const Hashes &a, const Hashes &b, const char *what)
{
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    const uint32_t last = std::min(a.rbegin()->first, b.rbegin()->first);
    int checks = 0;
    for (uint32_t step = NET_CHECK_INTERVAL; step <= last; step += NET_CHECK_INTERVAL) {
        ASSERT_TRUE(a.count(step) && b.count(step)) << what << ": step " << step;
        EXPECT_EQ(a.at(step), b.at(step)) << what << ": the check of step " << step;
        ++checks;
    }
    EXPECT_EQ(a.at(last), b.at(last)) << what << ": the end";
    EXPECT_GE(checks, 3) << what << ": a round too short to check";
}

TEST_F(SessionPipes, ANetworkRoundItsReplayAndALocalRoundOfItsCommandsAgree)
{
    host.own.push_front(computer("Ann", CONTROL_COMPUTER_EASY, makecol(250, 80, 80)));
    joiner.own.push_front(computer("Bo", CONTROL_COMPUTER_NORMAL, makecol(80, 250, 80)));
    play_round();
    ASSERT_EQ(joiner.session->rounds, 1u);
    EXPECT_EQ(host.session->end, ROUND_END_PLAYED_OUT);
    EXPECT_EQ(joiner.session->end, ROUND_END_PLAYED_OUT);
    const RoundRecording &recording = host.session->run.recorder.recording();
    EXPECT_TRUE(recording == joiner.session->run.recorder.recording())
        << "every machine keeps the same recording";
    EXPECT_TRUE(recording.drops.empty());
    EXPECT_EQ(recording.steps, host.session->run.round.step);

    expect_same_checks(host.hashes, joiner.hashes, "host and joiner");
    expect_same_checks(host.hashes, replayed(recording), "the round and its replay");
    expect_same_checks(host.hashes, played_here(recording), "the round and its commands here");
    EXPECT_EQ(host.hashes.rbegin()->first, recording.steps);
    // Each machine scores its own player: one win and one loss in all.
    const Player &ann = *host.own.at(0), &bo = *joiner.own.at(0);
    EXPECT_EQ(ann.get_wins() + bo.get_wins(), 1);
    EXPECT_EQ(ann.get_losses() + bo.get_losses(), 1);
}

TEST_F(SessionPipes, AMachineDroppedMidRoundLeavesAtItsStepInTheRoundAndItsReplay)
{
    host.own.push_front(computer("Ann", CONTROL_COMPUTER_HARD, makecol(250, 80, 80)));
    host.own.push_front(computer("Cy", CONTROL_COMPUTER_EASY, makecol(80, 80, 250)));
    joiner.own.push_front(computer("Bo", CONTROL_COMPUTER_NORMAL, makecol(80, 250, 80)));
    play_round(60);
    const RoundRecording &recording = host.session->run.recorder.recording();
    ASSERT_EQ(recording.drops.size(), 1u) << "the still joiner's worm is dropped";
    EXPECT_EQ(recording.drops[0].worm, 2);
    EXPECT_GE(recording.drops[0].step, 60u);
    EXPECT_EQ(host.session->end, ROUND_END_PLAYED_OUT) << "the round goes on without it";

    const Hashes replay = replayed(recording);
    expect_same_checks(host.hashes, replay, "the round and its replay");
    EXPECT_EQ(replay.rbegin()->second, host.hashes.rbegin()->second);
    // The worm that left counts a loss for nobody here: its machine scores
    // its own.
    EXPECT_EQ(host.own.at(0)->get_losses() + host.own.at(1)->get_losses(), 1);
}

} // namespace
