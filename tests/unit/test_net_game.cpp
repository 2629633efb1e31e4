// NetGame's machines over the loopback, on the test's own clock, so that
// every time is exact: the handshake's refusals, the lobby's input delay,
// a round begun at one moment everywhere, leaving, the relay, drops at the
// silence and not before, the timeouts of killed and stopped machines, a
// stall of every machine, and the wait shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hostile_peer.h"
#include "net/loopback.h"
#include "net/net_game.h"

namespace {

// Another transport, passed through, with the net's time of the last
// packet sent on each link and the lobbies sent.
class Watched final : public NetTransport {
public:
    Watched(std::unique_ptr<NetTransport> inner, const LoopbackNet &net)
        : inner_(std::move(inner)), net_(net)
    {}
    bool listen(const std::string &address, uint16_t port, int links, const NetAnswer &answer,
                std::string &reason) override
    {
        return inner_->listen(address, port, links, answer, reason);
    }
    bool connect(const std::string &address, std::string &reason) override
    {
        return inner_->connect(address, reason);
    }
    uint16_t port() const override { return inner_->port(); }
    void send(int link, uint8_t channel, std::vector<uint8_t> bytes) override
    {
        sent_ms[link] = net_.now_ms();
        if (!bytes.empty() && bytes[0] == NET_LOBBY)
            ++lobbies;
        inner_->send(link, channel, std::move(bytes));
    }
    void send_together(int link, uint8_t channel,
                       std::vector<std::vector<uint8_t>> packets) override
    {
        for (std::vector<uint8_t> &bytes : packets)
            send(link, channel, std::move(bytes));
    }
    void send_twice(int link) override { inner_->send_twice(link); }
    bool sends_twice(int link) const override { return inner_->sends_twice(link); }
    void close(int link, uint32_t data = 0) override { inner_->close(link, data); }
    void close_all(uint32_t wait_ms) override { inner_->close_all(wait_ms); }
    void set_answer(const NetAnswer &answer) override { inner_->set_answer(answer); }
    void set_relay(uint32_t round, const std::vector<RelayLink> &links, uint32_t until) override
    {
        inner_->set_relay(round, links, until);
    }
    uint32_t stop_relay(uint8_t machine) override { return inner_->stop_relay(machine); }
    bool poll(NetEvent &event) override { return inner_->poll(event); }
    int wake_fd() const override { return inner_->wake_fd(); }
    NetLinkFigures figures(int link) const override { return inner_->figures(link); }
    uint32_t throttle(int link) const override { return inner_->throttle(link); }

    std::map<int, uint32_t> sent_ms;
    size_t lobbies = 0;

private:
    std::unique_ptr<NetTransport> inner_;
    const LoopbackNet &net_;
};

constexpr uint16_t HOST_PORT = 7500;

NetIdentity identity(const char *version, uint64_t id, const std::string &name)
{
    return {version, "replay 1", id, {{name, 0x1234, 1, 0, 0}}};
}

struct Seen {
    NetNotice notice;
    uint32_t at;
};

SteerCommand scripted(int worm, uint32_t step)
{
    return static_cast<SteerCommand>((step / 7 + static_cast<uint32_t>(worm)) % 5);
}

// A machine playing its round as a session does: its worms' commands D
// steps ahead, and the next step once it is due (one a step's period from
// the round's start) and ready, with the commands it ran kept.
struct Player {
    uint32_t next_local = 0;
    uint32_t ran = 0;
    uint32_t began_ms = 0;
    std::vector<std::vector<SteerCommand>> seen; // [step][worm]

    void play(NetGame &g, uint32_t now_ms)
    {
        const NetRoundStart &start = g.round_start();
        while (next_local < ran + start.input_delay) {
            std::vector<SteerCommand> mine;
            for (size_t w = 0; w < start.players.size(); ++w)
                if (start.players[w].machine == g.machine())
                    mine.push_back(scripted(static_cast<int>(w), next_local));
            if (!g.send_local(next_local, mine.data(), static_cast<int>(mine.size())))
                return;
            ++next_local;
        }
        const uint32_t due = (now_ms - began_ms) / static_cast<uint32_t>(start.settings.speed) + 1;
        if (ran >= due || !g.ready(ran))
            return;
        std::vector<SteerCommand> step;
        for (size_t w = 0; w < start.players.size(); ++w)
            step.push_back(g.command(static_cast<int>(w), ran));
        seen.push_back(step);
        g.step_done(ran++);
    }
};

// A host and the machines that join it, each with its one-way delay, all
// ticked once a millisecond of the net's clock unless paused.
struct Machines {
    LoopbackNet net{100000};
    std::vector<std::unique_ptr<NetGame>> games; // [0] the host
    std::vector<Watched *> wires;
    std::vector<std::vector<Seen>> seen;
    std::vector<bool> paused;
    bool playing = false; // the machines in a round play it
    std::vector<Player> players;
    std::function<void()> each_tick; // after the machines' ticks, when set

    NetGame &add(uint32_t delay_ms)
    {
        std::unique_ptr<Watched> wire(new Watched(net.transport(), net));
        wires.push_back(wire.get());
        net.set_path(wire->port(), delay_ms);
        games.emplace_back(new NetGame(std::move(wire)));
        seen.emplace_back();
        paused.push_back(false);
        players.emplace_back();
        return *games.back();
    }
    NetGame &host(const char *version = "1.0", uint32_t delay_ms = 0)
    {
        NetGame &h = add(delay_ms);
        std::string reason;
        EXPECT_TRUE(h.host("127.0.0.1", HOST_PORT, identity(version, 1, "Ann"), reason))
            << reason;
        net.set_path(HOST_PORT, delay_ms);
        return h;
    }
    // Joins as who; "" once welcomed, else the refusal.
    std::string join(const NetIdentity &who, uint32_t delay_ms = 0,
                     const std::string &address = "127.0.0.1:7500")
    {
        NetGame &g = add(delay_ms);
        const size_t i = games.size() - 1;
        std::string reason;
        if (!g.join(address, who, reason))
            return "join failed: " + reason;
        std::string refusal = "no answer";
        run_until([&] { return first(i, NET_NOTICE_WELCOMED) || first(i, NET_NOTICE_REFUSED); },
                  10000);
        if (first(i, NET_NOTICE_WELCOMED))
            return "";
        return first(i, NET_NOTICE_REFUSED) ? first(i, NET_NOTICE_REFUSED)->notice.text : refusal;
    }
    void tick()
    {
        net.advance(1);
        for (size_t i = 0; i < games.size(); ++i) {
            if (!games[i] || paused[i])
                continue;
            games[i]->tick(net.now_ms());
            NetNotice n;
            while (games[i]->take_notice(n)) {
                seen[i].push_back({n, net.now_ms()});
                if (n.kind == NET_NOTICE_ROUND_START)
                    players[i] = {0, 0, net.now_ms(), {}};
            }
            if (playing && games[i]->in_round())
                players[i].play(*games[i], net.now_ms());
        }
        if (each_tick)
            each_tick();
    }
    void run(uint32_t ms)
    {
        for (uint32_t i = 0; i < ms; ++i)
            tick();
    }
    // Ticks until done() (true) or limit_ms (false).
    bool run_until(const std::function<bool()> &done, uint32_t limit_ms)
    {
        for (uint32_t i = 0; i < limit_ms && !done(); ++i)
            tick();
        return done();
    }
    const Seen *first(size_t i, NetNoticeKind kind) const
    {
        for (const Seen &s : seen[i])
            if (s.notice.kind == kind)
                return &s;
        return nullptr;
    }
    // Starts a round of every player in the lobby, D 2, now; the start's
    // time.
    uint32_t start_round()
    {
        NetRoundStart start = {0, DEFAULT_SETTINGS, 5, 75, 2, {}};
        for (const NetLobbyMachine &m : games[0]->lobby().machines)
            start.players.insert(start.players.end(), m.players.begin(), m.players.end());
        EXPECT_TRUE(games[0]->start_round(start, net.now_ms()));
        return net.now_ms();
    }
    // Ann hosts, Bo and Cy join with their delays, and a round of the
    // three begins everywhere.
    void start_three(uint32_t bo_ms = 0, uint32_t cy_ms = 0)
    {
        host();
        ASSERT_EQ(join(identity("1.0", 2, "Bo"), bo_ms), "");
        ASSERT_EQ(join(identity("1.0", 3, "Cy"), cy_ms), "");
        start_round();
        ASSERT_TRUE(run_until([&] { return games[1]->in_round() && games[2]->in_round(); }, 200));
        ASSERT_TRUE(games[0]->in_round());
    }
    // The time the host's last packet from machine i arrived there.
    uint32_t last_heard_from(size_t i, uint32_t delay_ms) const
    {
        return wires[i]->sent_ms.at(1) + delay_ms;
    }
};

struct NetStar : ::testing::Test, Machines {};

TEST_F(NetStar, TheHostRefusesWhatCannotPlay)
{
    host("0.2.0");
    EXPECT_EQ(join(identity("0.3.0", 2, "Bo")), "Version 0.3.0 cannot play with 0.2.0");
    NetIdentity other_build = identity("0.2.0", 2, "Bo");
    other_build.build = "replay 2";
    EXPECT_EQ(join(other_build), "Build replay 2 cannot play with replay 1");
    EXPECT_EQ(join(identity("0.2.0", 2, std::string(40, 'B'))),
              "The handshake was refused: damaged: a text longer than its bound");
    EXPECT_EQ(join(identity("0.2.0", 1, "Bo")), "This machine is in the game already");
    // Where no host listens, the refusal comes at the connect timeout.
    const uint32_t asked = net.now_ms();
    EXPECT_EQ(join(identity("0.2.0", 2, "Bo"), 0, "127.0.0.1:7599"),
              "No game answers at 127.0.0.1:7599");
    EXPECT_EQ(first(games.size() - 1, NET_NOTICE_REFUSED)->at, asked + NET_CONNECT_TIMEOUT_MS);
    EXPECT_EQ(join(identity("0.2.0", 2, "Bo"), 0, "127.0.0.1"),
              "No game answers at 127.0.0.1:" + std::to_string(NET_DEFAULT_PORT))
        << "the port tried is named, given or not";
    // Seven machines fit; the eighth joiner (a ninth machine) is refused.
    for (int i = 0; i < NET_MACHINES_MAX - 1; ++i) {
        ASSERT_EQ(join(identity("0.2.0", 10 + i, "P")), "") << i;
        EXPECT_EQ(games.back()->machine(), i + 1);
    }
    EXPECT_EQ(join(identity("0.2.0", 99, "Z")), "The game is full (8 machines)");
    EXPECT_EQ(games[0]->lobby().machines.size(), 8u);
}

TEST_F(NetStar, LeavingIsHeardAtOnce)
{
    start_three(10, 20);
    // Bo leaves mid-round: the host drops him where he stopped as soon as
    // it hears, and Cy when the drop reaches him.
    games[1]->leave(500);
    const uint32_t left = net.now_ms();
    run(100);
    const Seen *drop = first(0, NET_NOTICE_DROPPED);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->at, left + 10);
    EXPECT_EQ(drop->notice.machine, 1);
    EXPECT_EQ(drop->notice.step, 2u); // he sent no command: the first D steps are everyone's
    ASSERT_TRUE(first(0, NET_NOTICE_LEFT));
    EXPECT_EQ(first(0, NET_NOTICE_LEFT)->at, left + 10);
    ASSERT_TRUE(first(2, NET_NOTICE_DROPPED));
    EXPECT_EQ(first(2, NET_NOTICE_DROPPED)->at, left + 10 + 20);
    EXPECT_EQ(first(2, NET_NOTICE_DROPPED)->notice.machine, 1);
    // The host ends the game: Cy is told so, not that the host went, even
    // long after the link's timeout.
    games[0]->leave(500);
    const uint32_t ended = net.now_ms();
    run(NET_LINK_TIMEOUT_MS + 1000);
    const Seen *end = first(2, NET_NOTICE_HOST_ENDED);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->at, ended + 20);
    EXPECT_EQ(end->notice.text, "The host ended the game");
    EXPECT_FALSE(games[2]->in_round());
    EXPECT_FALSE(first(2, NET_NOTICE_HOST_LEFT));
}

// Every machine's lobby shows the input delay the host chooses from the
// round trips, raised to the floor the host sets, one way after it is set.
TEST_F(NetStar, TheLobbyShowsTheHostsInputDelay)
{
    host();
    ASSERT_EQ(join(identity("1.0", 2, "Bo"), 10), "");
    const NetLinkFigures bo = {20, 0};
    const int chosen = net_input_delay(&bo, 1, DEFAULT_SETTINGS.speed, NET_SEND_INTERVAL_MS);
    ASSERT_LT(chosen, 9);
    EXPECT_EQ(games[0]->choose_input_delay(), chosen);
    for (int floor : {9, 1}) {
        SCOPED_TRACE(floor);
        const uint8_t before = games[1]->lobby().input_delay;
        games[0]->set_delay_floor(floor);
        const int shown = games[0]->lobby().input_delay;
        EXPECT_EQ(shown, floor == 9 ? 9 : chosen);
        EXPECT_NE(shown, before);
        run(9);
        EXPECT_EQ(games[1]->lobby().input_delay, before);
        run(1);
        EXPECT_EQ(games[1]->lobby().input_delay, shown);
    }
    // The floor is held to the ceiling too: 250 ms in whole steps.
    games[0]->set_delay_floor(1000);
    EXPECT_EQ(games[0]->lobby().input_delay, NET_INPUT_DELAY_MAX_MS / DEFAULT_SETTINGS.speed);
}

// A round begins on every machine at one moment: the host waits for its
// start to reach the farthest machine, and a nearer one waits the rest.
TEST_F(NetStar, EveryMachineBeginsARoundAtOnce)
{
    host();
    ASSERT_EQ(join(identity("1.0", 2, "Bo"), 5), "");
    ASSERT_EQ(join(identity("1.0", 3, "Cy"), 30), "");
    EXPECT_EQ(games[0]->transport().figures(2).round_trip_ms, 60u);
    const uint32_t sent = start_round();
    NetRoundStart again = games[0]->round_start();
    EXPECT_FALSE(games[0]->start_round(again, sent)) << "one start at a time";
    EXPECT_TRUE(games[0]->round_coming());
    run(100);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(first(i, NET_NOTICE_ROUND_START));
        EXPECT_EQ(first(i, NET_NOTICE_ROUND_START)->at, sent + 30);
    }
    EXPECT_EQ(games[0]->round_start().lead_ms, 30);
    EXPECT_EQ(games[1]->round_start().lead_ms, 25);
    EXPECT_EQ(games[2]->round_start().lead_ms, 0);
}

// A machine that leaves while the start is on its way is dropped as the
// round begins, where the steps every machine holds end.
TEST_F(NetStar, AMachineGoneBeforeTheRoundBeginsIsDroppedAtItsStart)
{
    host();
    ASSERT_EQ(join(identity("1.0", 2, "Bo")), "");
    ASSERT_EQ(join(identity("1.0", 3, "Cy"), 30), "");
    const uint32_t sent = start_round();
    games[1]->leave(0);
    run(100);
    ASSERT_TRUE(first(0, NET_NOTICE_LEFT));
    EXPECT_LT(first(0, NET_NOTICE_LEFT)->at, sent + 30);
    const Seen *drop = first(0, NET_NOTICE_DROPPED);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->at, sent + 30);
    EXPECT_EQ(drop->notice.machine, 1);
    EXPECT_EQ(drop->notice.step, 2u);
    ASSERT_TRUE(first(2, NET_NOTICE_DROPPED));
    EXPECT_EQ(first(2, NET_NOTICE_DROPPED)->at, sent + 30 + 30);
}

// The host relays a joiner's commands as they arrive, while the host does
// not tick at all; a batch that claims another machine's commands is not
// relayed, and a machine dropped is dropped past every step of it relayed.
TEST_F(NetStar, TheHostRelaysCommandsAsTheyCome)
{
    start_three(3, 4);
    paused[0] = true;
    for (uint32_t step = 0; step < 40; ++step) {
        const SteerCommand mine = step < 30 ? STEER_NONE : STEER_LEFT;
        ASSERT_TRUE(games[1]->send_local(step, &mine, 1));
    }
    NetPacket forged;
    forged.kind = NET_COMMANDS;
    forged.commands = {1, {{0, 2, 50, {{2, 0, STEER_UP}}}}};
    games[1]->transport().send(1, NET_CHANNEL_UNRELIABLE, net_write_packet(forged));
    // Sent within a send interval, and at Cy one way each after.
    run(NET_SEND_INTERVAL_MS + 3 + 4);
    EXPECT_EQ(games[2]->lockstep()->held(1), 40u);
    EXPECT_EQ(games[2]->command(1, 35), STEER_LEFT);
    EXPECT_EQ(games[2]->lockstep()->held(0), 2u) << "the forged batch was relayed";
    // The host gives Bo's link up: it has taken none of his steps, and
    // drops him past all of them, as Cy may have run them.
    paused[0] = false;
    games[0]->transport().close(1);
    run(50);
    const Seen *drop = first(2, NET_NOTICE_DROPPED);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->notice.machine, 1);
    EXPECT_EQ(drop->notice.step, 40u);
}

// Every datagram goes once until the far end tells of one lost; then that
// link's go twice, both ways, as each end hears of the other's losses.
// The lossless link stays single, and the round plays on the same
// commands everywhere.
TEST_F(NetStar, ALinkThatLosesDatagramsSendsTwice)
{
    start_three();
    playing = true;
    run(200);
    for (size_t i = 0; i < 3; ++i)
        for (int link = 1; link <= 2; ++link)
            EXPECT_FALSE(games[i]->transport().sends_twice(link)) << i << " " << link;
    net.set_path(wires[2]->port(), 0, 100); // a tenth of Cy's lost, each way
    run(1000);
    EXPECT_TRUE(games[0]->transport().sends_twice(2)) << "the host to Cy";
    EXPECT_TRUE(games[2]->transport().sends_twice(1)) << "Cy to the host";
    EXPECT_FALSE(games[0]->transport().sends_twice(1)) << "the host to Bo";
    EXPECT_FALSE(games[1]->transport().sends_twice(1)) << "Bo to the host";
    ASSERT_GT(players[2].ran, 100u);
    for (size_t i = 0; i < 2; ++i)
        for (uint32_t step = 0; step < players[2].ran && step < players[i].ran; ++step)
            ASSERT_EQ(players[i].seen[step], players[2].seen[step]) << i << " at " << step;
}

// A machine that stops ticking (its network still going, as ENet's thread
// keeps it) is dropped at NET_DROP_SILENCE_MS of silence, not before; when
// it ticks again it finds itself dropped.
TEST_F(NetStar, ASilentMachineIsDroppedAtTheSilence)
{
    start_three(10, 5);
    run(100);
    paused[1] = true;
    const uint32_t stopped = net.now_ms();
    const uint32_t heard = last_heard_from(1, 10);
    ASSERT_TRUE(run_until([&] { return first(0, NET_NOTICE_DROPPED) != nullptr; }, 5000));
    const Seen *drop = first(0, NET_NOTICE_DROPPED);
    EXPECT_EQ(drop->at, heard + NET_DROP_SILENCE_MS);
    EXPECT_EQ(drop->notice.machine, 1);
    EXPECT_EQ(drop->notice.step, 2u);
    run(10);
    ASSERT_TRUE(first(2, NET_NOTICE_DROPPED));
    EXPECT_EQ(first(2, NET_NOTICE_DROPPED)->at, drop->at + 5);
    EXPECT_TRUE(games[2]->in_round()) << "the round goes on";
    run(stopped + 4000 - net.now_ms());
    paused[1] = false;
    run(1);
    ASSERT_TRUE(first(1, NET_NOTICE_DROPPED_HERE));
    EXPECT_EQ(first(1, NET_NOTICE_DROPPED_HERE)->at, stopped + 4001);
    EXPECT_EQ(first(1, NET_NOTICE_DROPPED_HERE)->notice.text, "The host dropped this machine");
    EXPECT_FALSE(games[1]->in_round());
    EXPECT_FALSE(first(1, NET_NOTICE_HOST_LEFT));
}

// A machine killed mid-round is dropped at the silence; one killed in the
// lobby leaves when its link times out.
TEST_F(NetStar, AKilledJoinerIsDroppedInARoundAndLeavesInTheLobby)
{
    start_three(10, 20);
    run(100);
    const uint32_t heard = last_heard_from(2, 20);
    games[2].reset();
    run(NET_DROP_SILENCE_MS + 100);
    const Seen *drop = first(0, NET_NOTICE_DROPPED);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->at, heard + NET_DROP_SILENCE_MS);
    EXPECT_EQ(drop->notice.machine, 2);
    EXPECT_FALSE(first(1, NET_NOTICE_HOST_LEFT));
    // The round ends; Bo is killed in the lobby.
    games[0]->end_round();
    games[1]->end_round();
    run(100);
    games[1].reset();
    const uint32_t killed = net.now_ms();
    run(NET_LINK_TIMEOUT_MS - 1);
    EXPECT_EQ(games[0]->lobby().machines.size(), 2u);
    run(1);
    ASSERT_TRUE(first(0, NET_NOTICE_LEFT));
    EXPECT_EQ(first(0, NET_NOTICE_LEFT)->at, killed + NET_LINK_TIMEOUT_MS);
    EXPECT_EQ(first(0, NET_NOTICE_LEFT)->notice.machine, 1);
    EXPECT_EQ(games[0]->lobby().machines.size(), 1u);
}

// A host killed mid-round is noticed at the silence of the host; one
// killed in the lobby when the link times out.
TEST_F(NetStar, AKilledHostIsNoticedAtTheSilenceOrTheTimeout)
{
    start_three(10, 0);
    run(100);
    const uint32_t heard = wires[0]->sent_ms.at(1) + 10; // the host's last, at Bo
    games[0].reset();
    run(NET_DROP_SILENCE_MS + 100);
    const Seen *left = first(1, NET_NOTICE_HOST_LEFT);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->at, heard + NET_DROP_SILENCE_MS);
    EXPECT_EQ(left->notice.text, "The host left");
    EXPECT_FALSE(games[1]->in_round());

    Machines lobby;
    lobby.host();
    ASSERT_EQ(lobby.join(identity("1.0", 2, "Bo"), 10), "");
    lobby.run(100);
    lobby.games[0].reset();
    const uint32_t killed = lobby.net.now_ms();
    lobby.run(NET_LINK_TIMEOUT_MS + 100);
    ASSERT_TRUE(lobby.first(1, NET_NOTICE_HOST_LEFT));
    EXPECT_EQ(lobby.first(1, NET_NOTICE_HOST_LEFT)->at, killed + NET_LINK_TIMEOUT_MS);
}

// Machines play a round at its speed over links of 5 to 15 ms, and one is
// killed at its step 300: the others run on with the same commands at
// every step, the killed machine's worms dropped where the host took its
// last command (a joiner) or every machine ending with the host left (the
// host), all within the input delay of where it died.
TEST(NetGameKilled, AKilledMachineEndsAsItShouldEverywhere)
{
    for (size_t victim : {3u, 0u}) {
        SCOPED_TRACE(victim);
        Machines star;
        star.host();
        for (uint32_t i = 1; i <= 3; ++i)
            ASSERT_EQ(star.join(identity("1.0", 1 + i, std::string(1, static_cast<char>('A' + i))),
                                5 * i),
                      "");
        star.run(100);
        star.playing = true;
        star.start_round();
        const uint32_t kill_at = 300;
        ASSERT_TRUE(star.run_until([&] { return star.players[victim].ran >= kill_at; }, 20000));
        star.games[victim].reset();
        const uint32_t steps = 1000;
        star.run_until(
            [&] {
                for (size_t i = 0; i < 4; ++i)
                    if (i != victim && star.games[i]->in_round() && star.players[i].ran < steps)
                        return false;
                return true;
            },
            20000);
        const uint32_t d = star.games[victim == 0 ? 1 : 0]->round_start().input_delay;
        const size_t first = victim == 0 ? 1 : 0;
        for (size_t i = 0; i < 4; ++i) {
            if (i == victim)
                continue;
            SCOPED_TRACE(i);
            const Player &p = star.players[i];
            if (victim == 0) {
                ASSERT_TRUE(star.first(i, NET_NOTICE_HOST_LEFT));
                EXPECT_GE(p.ran + d, kill_at);
                EXPECT_LE(p.ran, kill_at + d);
            } else {
                EXPECT_GE(p.ran, steps) << "the round goes on";
                const Seen *drop = star.first(i, NET_NOTICE_DROPPED);
                ASSERT_TRUE(drop);
                EXPECT_EQ(drop->notice.machine, victim);
                EXPECT_GE(drop->notice.step + d, kill_at);
                EXPECT_LE(drop->notice.step, kill_at + d + 1);
                for (uint32_t step = drop->notice.step; step < p.ran; ++step)
                    ASSERT_EQ(p.seen[step][victim], STEER_NONE) << step;
            }
            // The same commands at every step both ran.
            const Player &q = star.players[first];
            const size_t common = std::min(p.seen.size(), q.seen.size());
            for (size_t step = 0; step < common; ++step)
                ASSERT_EQ(p.seen[step], q.seen[step]) << step;
            for (size_t step = d; step < std::min<size_t>(common, kill_at - d); ++step)
                ASSERT_EQ(p.seen[step][2], scripted(2, static_cast<uint32_t>(step))) << step;
        }
    }
}

// A joiner stopped with its network (a stopped process) longer than the
// drop: it is dropped at the silence and, going on, finds itself dropped,
// whether the host's close reached it (stopped less than the timeout) or
// its link timed out (stopped longer).
TEST_F(NetStar, AStoppedJoinerFindsItselfDroppedWhenItGoesOn)
{
    for (uint32_t stopped_ms : {4500u, 6000u}) {
        SCOPED_TRACE(stopped_ms);
        Machines star;
        star.start_three(10, 0);
        star.run(100);
        const uint16_t port = star.games[1]->port();
        star.paused[1] = true;
        star.net.set_stopped(port, true);
        const uint32_t heard = star.last_heard_from(1, 10);
        const uint32_t stopped = star.net.now_ms();
        star.run(stopped_ms);
        ASSERT_TRUE(star.first(0, NET_NOTICE_DROPPED));
        EXPECT_EQ(star.first(0, NET_NOTICE_DROPPED)->at, heard + NET_DROP_SILENCE_MS);
        star.net.set_stopped(port, false);
        star.paused[1] = false;
        star.run(1);
        const Seen *here = star.first(1, NET_NOTICE_DROPPED_HERE);
        ASSERT_TRUE(here);
        EXPECT_EQ(here->at, stopped + stopped_ms + 1);
        EXPECT_FALSE(star.first(1, NET_NOTICE_HOST_LEFT));
        EXPECT_TRUE(star.games[2]->in_round());
    }
}

// Every machine stands still at once (the test, or the whole computer,
// held) longer than the drop: the silence counts from the tick after the
// stall, so no machine is dropped and the host is not taken as gone.
TEST_F(NetStar, AStallOfEveryMachineDropsNoOne)
{
    start_three();
    run(100);
    // Held at a tick where no machine sent anything: every packet sent
    // before has been taken, and the silence before the stall is all the
    // machines know of each other.
    auto sent_now = [&] {
        for (Watched *w : wires)
            for (auto &link : w->sent_ms)
                if (link.second == net.now_ms())
                    return true;
        return false;
    };
    ASSERT_TRUE(run_until([&] { return !sent_now(); }, 10));
    for (size_t i = 0; i < 3; ++i)
        paused[i] = true;
    run(NET_DROP_SILENCE_MS + 1000);
    for (size_t i = 0; i < 3; ++i)
        paused[i] = false;
    run(NET_DROP_SILENCE_MS - 100);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(games[i]->in_round());
        EXPECT_FALSE(first(i, NET_NOTICE_DROPPED));
        EXPECT_FALSE(first(i, NET_NOTICE_HOST_LEFT));
    }
}

// A step that waits for a machine's commands shows whom it waits for after
// NET_WAIT_SHOWN_MS, not before.
TEST_F(NetStar, AWaitIsShownAfterHalfASecond)
{
    start_three();
    const SteerCommand none = STEER_NONE;
    for (uint32_t step = 0; step < 3; ++step)
        ASSERT_TRUE(games[0]->send_local(step, &none, 1));
    EXPECT_TRUE(games[0]->ready(1)) << "the first D steps of the others are held from the start";
    EXPECT_FALSE(games[0]->ready(2));
    const uint32_t from = net.now_ms();
    EXPECT_EQ(games[0]->waiting_text(2, from), "");
    run(NET_WAIT_SHOWN_MS - 1);
    EXPECT_EQ(games[0]->waiting_text(2, net.now_ms()), "");
    run(1);
    EXPECT_EQ(games[0]->waiting_text(2, net.now_ms()), "Waiting for Bo");
    ASSERT_TRUE(games[1]->send_local(0, &none, 1));
    ASSERT_TRUE(games[1]->send_local(1, &none, 1));
    ASSERT_TRUE(games[1]->send_local(2, &none, 1));
    run(10);
    EXPECT_EQ(games[0]->waiting_text(2, net.now_ms()), "Waiting for Cy");
}


// Links that come up and never say hello hold nothing for long: each is
// closed NET_HELLO_WAIT_MS after it came, the oldest sooner when a link is
// needed, so a machine that joins behind as many of them as the host takes
// is still welcomed at once.
TEST_F(NetStar, LinksThatSayNothingAreClosedAndShutNoOneOut)
{
    host();
    std::vector<std::unique_ptr<HostilePeer>> idle;
    for (int i = 0; i < NET_MACHINES_MAX + 1; ++i) {
        idle.emplace_back(new HostilePeer(net));
        ASSERT_TRUE(idle.back()->connect("127.0.0.1:7500"));
    }
    const uint32_t linked = net.now_ms();
    run(5);
    for (auto &peer : idle)
        peer->poll();
    EXPECT_TRUE(idle.back()->up);
    ASSERT_EQ(join(identity("1.0", 2, "Bo")), "");
    EXPECT_LT(net.now_ms(), linked + 20);
    run(NET_HELLO_WAIT_MS);
    for (size_t i = 0; i < idle.size(); ++i) {
        SCOPED_TRACE(i);
        idle[i]->poll();
        ASSERT_TRUE(idle[i]->gone);
        EXPECT_LE(idle[i]->gone_at, linked + 1 + NET_HELLO_WAIT_MS);
        EXPECT_FALSE(idle[i]->first(NET_WELCOME));
    }
    EXPECT_GE(idle.back()->gone_at, linked + NET_HELLO_WAIT_MS) << "closed before its time";
    EXPECT_EQ(games[0]->lobby().machines.size(), 2u);
    EXPECT_TRUE(games[1]->machine() == 1);
}

// A full game tells the next link so at once, before any hello of it.
TEST_F(NetStar, AFullGameSaysSoToALinkThatSaysNothing)
{
    host();
    for (int i = 0; i < NET_MACHINES_MAX - 1; ++i)
        ASSERT_EQ(join(identity("1.0", 10 + i, "P")), "") << i;
    HostilePeer idle(net);
    ASSERT_TRUE(idle.connect("127.0.0.1:7500"));
    const uint32_t linked = net.now_ms();
    run(10);
    idle.poll();
    const HostilePeer::Heard *refusal = idle.first(NET_REFUSE);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->packet.refuse_reason, "The game is full (8 machines)");
    EXPECT_LE(refusal->at, linked + 2);
    EXPECT_TRUE(idle.gone);
    EXPECT_EQ(games[0]->lobby().machines.size(), 8u);
}

// A machine that acknowledges all along but never sends the commands it
// owes is dropped NET_DROP_SILENCE_MS after the round last went on (the
// steps its first commands covered, a few milliseconds after the start),
// at the first step it owes, and the round goes on for the rest.
TEST_F(NetStar, AMachineThatOwesCommandsIsDroppedThoughItAcknowledges)
{
    host();
    HostilePeer evil(net);
    ASSERT_TRUE(evil.connect("127.0.0.1:7500"));
    run(2);
    evil.hello(66, {{"Evil", 0x1234, 1, 0, 0}});
    run(2);
    evil.poll();
    ASSERT_TRUE(evil.first(NET_WELCOME));
    ASSERT_EQ(join(identity("1.0", 2, "Bo")), "");
    each_tick = [&] { evil.ack(1); };
    playing = true;
    start_round();
    ASSERT_TRUE(run_until([&] { return first(0, NET_NOTICE_DROPPED) != nullptr; }, 5000))
        << "never dropped: the host waits for ever";
    const uint32_t began = first(0, NET_NOTICE_ROUND_START)->at;
    const Seen *drop = first(0, NET_NOTICE_DROPPED);
    EXPECT_GE(drop->at, began + NET_DROP_SILENCE_MS);
    EXPECT_LE(drop->at, began + NET_DROP_SILENCE_MS + 2 * NET_SEND_INTERVAL_MS);
    EXPECT_EQ(drop->notice.machine, 1);
    EXPECT_EQ(drop->notice.step, 2u);
    const uint32_t host_ran = players[0].ran, bo_ran = players[1].ran;
    run(600);
    EXPECT_GT(players[0].ran, host_ran + 50) << "the round goes on";
    EXPECT_GT(players[1].ran, bo_ran + 50);
    EXPECT_FALSE(first(1, NET_NOTICE_DROPPED_HERE));
}

// A joiner holds the host's round start to the rules of a round of its
// own, and the memory it has: one it cannot play it refuses with the
// reason and leaves the game; one it can it plays.
TEST(NetJoinerStart, ARoundStartThatCannotBePlayedIsRefused)
{
    struct StartCase {
        GameSettings settings;
        const char *why; // "" for a round played
    };
    const StartCase cases[] = {
        {{5, 20000, 20000, 1, 75}, "the play size 20000 x 20000 is beyond the largest, 16384 x 16384"},
        {{5, 46341, 46341, 1, 75}, "the play size 46341 x 46341 is beyond the largest, 16384 x 16384"},
        {{5, 2147483647, 2, 1, 75}, "the play size 2147483647 x 2 is below the smallest, 149 x 99"},
        {{5, 1, 1, 1, 75}, "the play size 1 x 1 is below the smallest, 149 x 99"},
        {{5, 10, 10, 1, 75}, "the play size 10 x 10 is below the smallest, 149 x 99"},
        {{2147483647, 800, 600, 1, 75}, "the speed 2147483647 ms is outside 1 to 1000"},
        {{5, 800, 600, 1, 0}, "the mortar delay 0 steps is outside 1 to 1000000"},
        {{5, 800, 600, 1, -5}, "the mortar delay -5 steps is outside 1 to 1000000"},
        {{5, 149, 99, 1, 75}, ""},
        {{1000, 16384, 100, 0, 1000000}, ""},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.why);
        Machines m;
        NetGame &joiner = m.add(0);
        HostilePeer host(m.net);
        ASSERT_TRUE(host.listen(7501));
        std::string reason;
        ASSERT_TRUE(joiner.join("127.0.0.1:7501", identity("1.0", 2, "Bo"), reason)) << reason;
        m.run(3);
        host.poll();
        ASSERT_TRUE(host.first(NET_HELLO));
        NetPacket p;
        p.kind = NET_WELCOME;
        p.welcome_machine = 1;
        host.send(p);
        p.kind = NET_ROUND_START;
        p.round_start = {1, c.settings, 5, 75, 2, {{"Ann", 1, 1, 0, 0}, {"Bo", 2, 1, 0, 1}}};
        host.send(p);
        m.run(3);
        host.poll();
        if (*c.why) {
            const Seen *refused = m.first(0, NET_NOTICE_REFUSED);
            ASSERT_TRUE(refused);
            EXPECT_EQ(refused->notice.text,
                      std::string("The host's round cannot be played here: ") + c.why);
            EXPECT_FALSE(joiner.round_coming());
            EXPECT_FALSE(joiner.in_round());
            ASSERT_TRUE(host.first(NET_LEAVE));
            EXPECT_EQ(host.first(NET_LEAVE)->packet.leave.why, NET_LEAVE_MACHINE);
            EXPECT_TRUE(host.gone);
        } else {
            EXPECT_FALSE(m.first(0, NET_NOTICE_REFUSED));
            EXPECT_TRUE(joiner.in_round());
            EXPECT_FALSE(host.first(NET_LEAVE));
        }
    }
}

// The host's round is the reference: a machine whose check differs from
// the host's is told so and leaves, the host names it, and the others see
// it dropped where the host held its commands to and play on.
TEST_F(NetStar, TheMachineWhoseCheckDiffersLeavesAlone)
{
    start_three(10, 20);
    run(50);
    const std::vector<uint8_t> slice = {0, 1, 0};
    games[0]->send_check(32, 7, 64, slice);
    games[2]->send_check(32, 7, 64, slice);
    games[1]->send_check(32, 8, 64, slice);
    const uint32_t sent = net.now_ms();
    run(100);
    const Seen *here = first(1, NET_NOTICE_DROPPED_HERE);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->notice.text, "This machine disagreed at step 32");
    EXPECT_EQ(here->notice.step, 32u);
    EXPECT_LE(here->at, sent + 2 * 10 + NET_SEND_INTERVAL_MS);
    EXPECT_FALSE(games[1]->in_round());
    const Seen *named = first(0, NET_NOTICE_DROPPED);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->notice.machine, 1);
    EXPECT_EQ(named->notice.text, "The machine of Bo disagreed at step 32");
    EXPECT_EQ(named->notice.step, 2u) << "the commands the host held of it";
    const Seen *at_cy = first(2, NET_NOTICE_DROPPED);
    ASSERT_TRUE(at_cy);
    EXPECT_EQ(at_cy->notice.machine, 1);
    EXPECT_EQ(at_cy->notice.step, 2u);
    for (size_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(games[i]->in_round()) << "the round goes on";
        EXPECT_FALSE(first(i, NET_NOTICE_DROPPED_HERE));
    }
}


// The host takes a player it can show and play: a name of valid UTF-8, a
// colour, turn sound and control the game has; else the hello is refused
// with the reason. A name already in the game gets the least free suffix,
// cut to fit the bound.
TEST_F(NetStar, TheHostChecksPlayersAndTellsNamesApart)
{
    host();
    struct PlayerCase {
        NetPlayer player;
        const char *refusal;
    };
    const PlayerCase cases[] = {
        {{"", 0x1234, 1, 0, 0}, "A player has no name"},
        {{"Bo\xff", 0x1234, 1, 0, 0}, "A player's name is not UTF-8"},
        {{"Bo\xc3", 0x1234, 1, 0, 0}, "A player's name is not UTF-8"},
        {{"Bo", -1, 1, 0, 0}, "The colour of Bo -1 is not a 16-bit colour"},
        {{"Bo", 0x10000, 1, 0, 0}, "The colour of Bo 65536 is not a 16-bit colour"},
        {{"Bo", 0x1234, 7, 0, 0}, "The turn sound of Bo 7 is not one of 0 to 6"},
        {{"Bo", 0x1234, -1, 0, 0}, "The turn sound of Bo -1 is not one of 0 to 6"},
        {{"Bo", 0x1234, 1, 12, 0}, "The control of Bo 12 is not one of 0 to 11"},
        {{"Bo", 0x1234, 1, -1, 0}, "The control of Bo -1 is not one of 0 to 11"},
    };
    for (const PlayerCase &c : cases) {
        SCOPED_TRACE(c.refusal);
        NetIdentity who = identity("1.0", 2, "Bo");
        who.players.push_back(c.player);
        EXPECT_EQ(join(who), c.refusal);
    }
    EXPECT_EQ(games[0]->lobby().machines.size(), 1u);
    const std::string long_name(NET_NAME_MAX, 'L');
    NetIdentity twice = identity("1.0", 3, "Ann");
    twice.players.push_back({"Ann", 0x1234, 1, 0, 0});
    twice.players.push_back({"Dé", 0x1234, 6, 11, 0});
    twice.players.push_back({long_name, 0xffff, 0, 0, 0});
    ASSERT_EQ(join(twice), "");
    NetIdentity again = identity("1.0", 4, long_name);
    again.players.push_back({"Dé", 0, 1, 0, 0});
    ASSERT_EQ(join(again), "");
    run(5);
    std::vector<std::string> names;
    for (const NetLobbyMachine &m : games.back()->lobby().machines)
        for (const NetPlayer &p : m.players)
            names.push_back(p.name);
    const std::vector<std::string> expected = {
        "Ann", "Ann 2", "Ann 3", "Dé", long_name, long_name.substr(0, NET_NAME_MAX - 2) + " 2",
        "Dé 2"};
    EXPECT_EQ(names, expected);
}

// The input delay has a ceiling: a machine whose round trips need more
// counts for no choice of it, and a round leaves it out and tells it why.
TEST_F(NetStar, AMachineTooFarForTheCeilingIsLeftOutOfTheRound)
{
    host();
    ASSERT_EQ(join(identity("1.0", 2, "Bo"), 300), "");
    ASSERT_EQ(join(identity("1.0", 3, "Cy"), 5), "");
    const NetLinkFigures cy = {10, 0};
    EXPECT_EQ(games[0]->choose_input_delay(),
              net_input_delay(&cy, 1, DEFAULT_SETTINGS.speed, NET_SEND_INTERVAL_MS));
    start_round();
    run(700);
    const Seen *refused = first(1, NET_NOTICE_REFUSED);
    ASSERT_TRUE(refused);
    const NetLinkFigures bo = {600, 0};
    const int need = net_input_delay(&bo, 1, DEFAULT_SETTINGS.speed, NET_SEND_INTERVAL_MS);
    EXPECT_EQ(refused->notice.text, "This machine's round trips need an input delay of " +
                                        std::to_string(need * DEFAULT_SETTINGS.speed) +
                                        " ms, more than a round takes (250 ms)");
    EXPECT_FALSE(games[1]->in_round());
    ASSERT_TRUE(games[2]->in_round());
    const std::vector<NetPlayer> &in_round = games[2]->round_start().players;
    ASSERT_EQ(in_round.size(), 2u);
    EXPECT_EQ(in_round[0].name, "Ann");
    EXPECT_EQ(in_round[1].name, "Cy");
    EXPECT_EQ(games[0]->round_start().players.size(), 2u);
}

// A countdown to the host's next round reaches every machine as the time
// left when it was sent, counted from its arrival on the machine's own
// clock: no machine is ahead of the host, and none behind it by more than
// the way its lobby travelled. A machine that joins during it is told it,
// the lobbies of every second keep it where it was, and its end or its
// cancelling shows as none.
TEST_F(NetStar, TheCountdownReachesEveryMachineAsTheTimeLeft)
{
    host();
    ASSERT_EQ(join(identity("1.0", 2, "Bo"), 10), "");
    EXPECT_EQ(games[1]->countdown_left(net.now_ms()), 0u) << "none before the host counts";
    games[0]->set_countdown(5000, net.now_ms());
    ASSERT_EQ(join(identity("1.0", 3, "Cy"), 30), "");
    for (uint32_t ms : {100u, 1500u, 1000u}) {
        run(ms);
        const uint32_t now = net.now_ms();
        const uint32_t host_left = games[0]->countdown_left(now);
        ASSERT_GT(host_left, 0u);
        EXPECT_GE(games[1]->countdown_left(now), host_left);
        EXPECT_LE(games[1]->countdown_left(now), host_left + 10);
        EXPECT_GE(games[2]->countdown_left(now), host_left);
        EXPECT_LE(games[2]->countdown_left(now), host_left + 30);
    }
    // The host moves its end by a few milliseconds each pass it counts
    // again: no lobby goes for that.
    const size_t lobbies = wires[0]->lobbies;
    for (int i = 0; i < 50; ++i) {
        games[0]->set_countdown(games[0]->countdown_left(net.now_ms()) + i % 3, net.now_ms());
        run(1);
    }
    EXPECT_LE(wires[0]->lobbies, lobbies + 2) << "the lobby of the second, to each joiner";
    run(2500);
    EXPECT_EQ(games[0]->countdown_left(net.now_ms()), 0u) << "run out";
    EXPECT_EQ(games[2]->countdown_left(net.now_ms()), 0u);
    games[0]->set_countdown(3000, net.now_ms());
    run(40);
    EXPECT_GT(games[2]->countdown_left(net.now_ms()), 2900u);
    games[0]->set_countdown(0, net.now_ms());
    run(40);
    EXPECT_EQ(games[1]->countdown_left(net.now_ms()), 0u);
    EXPECT_EQ(games[2]->countdown_left(net.now_ms()), 0u);
}

// A host of a smaller capacity refuses the machine beyond it, with the
// capacity in the reason, and takes one again once a machine has left.
TEST_F(NetStar, AHostTakesNoMoreMachinesThanItsCapacity)
{
    NetGame &h = add(0);
    NetListing listing;
    listing.capacity = 3;
    h.set_listing(listing);
    std::string reason;
    ASSERT_TRUE(h.host("127.0.0.1", HOST_PORT, identity("1.0", 1, "Ann"), reason)) << reason;
    net.set_path(HOST_PORT, 0);
    ASSERT_EQ(join(identity("1.0", 2, "Bo")), "");
    ASSERT_EQ(join(identity("1.0", 3, "Cy")), "");
    EXPECT_EQ(join(identity("1.0", 4, "Di")), "The game is full (3 machines)");
    games[1]->leave(500);
    run(50);
    EXPECT_EQ(join(identity("1.0", 5, "Ed")), "");
    EXPECT_EQ(games[0]->lobby().machines.size(), 3u);
}

} // namespace
