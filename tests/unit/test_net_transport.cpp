// ENet on its own thread, on loopback only: addresses it cannot reach,
// packets both ways on both channels, the unreliable throttle under jitter,
// the LAN query, the thread's sleep, and the host's relay on ENet's thread. (NetGame's
// handshake, lobby, round starts, drops and timeouts are tested over the
// loopback transport, on a clock of the test's own: test_net_game.cpp.)
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/enet_transport.h"
#include "net/net_game.h"
#include "net/transport.h"
#include "tools/net_relay.h"

namespace {

// Waits up to limit_ms for an event of kind on transport (others are
// collected into skipped).
bool wait_event(NetTransport &t, NetEventKind kind, NetEvent &event, uint32_t limit_ms = 3000)
{
    const uint32_t until = net_now_ms() + limit_ms;
    while (static_cast<int32_t>(until - net_now_ms()) > 0) {
        if (t.poll(event) && event.kind == kind)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

const NetAnswer ANSWER = {NET_PROTOCOL_VERSION, 0, 1, "1.0", "Ann"};

struct ResolveCase {
    const char *text;
    bool ok;
    uint16_t port;
    const char *reason;
};

TEST(NetTransport, AddressesAreIpv4OrRefusedWithTheReason)
{
    const ResolveCase cases[] = {
        {"127.0.0.1", true, NET_DEFAULT_PORT, ""},
        {"localhost:7400", true, 7400, ""},
        {"::1", false, 0, "Cannot play over IPv6 (::1): this game speaks IPv4 only"},
        {"[::1]:7310", false, 0, "Cannot play over IPv6 ([::1]:7310): this game speaks IPv4 only"},
        {"localhost:99999", false, 0, "Not a port number: 99999"},
        {"localhost:", false, 0, "Not a port number: "},
        {"localhost:0", false, 0, "Not a port number: 0"},
        {":7310", false, 0, "No IPv4 address for \"\""},
    };
    for (const ResolveCase &c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t host = 0;
        uint16_t port = 0;
        std::string reason;
        EXPECT_EQ(net_resolve(c.text, NET_DEFAULT_PORT, host, port, reason), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, htonl(INADDR_LOOPBACK));
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_EQ(reason, c.reason);
        }
    }
    EnetTransport t;
    std::string reason;
    EXPECT_FALSE(t.connect("::1", reason));
    EXPECT_EQ(reason, "Cannot play over IPv6 (::1): this game speaks IPv4 only");
}

TEST(NetTransport, PacketsCrossBothWaysOnBothChannels)
{
    EnetTransport host, joiner;
    std::string reason;
    ASSERT_TRUE(host.listen("127.0.0.1", 0, 2, ANSWER, reason)) << reason;
    ASSERT_NE(host.port(), 0);
    ASSERT_TRUE(joiner.connect("127.0.0.1:" + std::to_string(host.port()), reason)) << reason;
    NetEvent up, in;
    ASSERT_TRUE(wait_event(joiner, NET_EVENT_CONNECTED, up));
    ASSERT_TRUE(wait_event(host, NET_EVENT_CONNECTED, in));
    joiner.send(up.link, NET_CHANNEL_RELIABLE, {1, 2, 3});
    NetEvent got;
    ASSERT_TRUE(wait_event(host, NET_EVENT_PACKET, got));
    EXPECT_EQ(got.link, in.link);
    EXPECT_EQ(got.channel, NET_CHANNEL_RELIABLE);
    EXPECT_EQ(got.bytes, (std::vector<uint8_t>{1, 2, 3}));
    // An unreliable packet goes once, and twice, in two datagrams, once
    // the link is to send twice.
    host.send(in.link, NET_CHANNEL_UNRELIABLE, {9});
    ASSERT_TRUE(wait_event(joiner, NET_EVENT_PACKET, got));
    EXPECT_EQ(got.channel, NET_CHANNEL_UNRELIABLE);
    EXPECT_EQ(got.bytes, (std::vector<uint8_t>{9}));
    EXPECT_FALSE(wait_event(joiner, NET_EVENT_PACKET, got, 100)) << "a second copy came";
    EXPECT_FALSE(host.sends_twice(in.link));
    host.send_twice(in.link);
    EXPECT_TRUE(host.sends_twice(in.link));
    host.send(in.link, NET_CHANNEL_UNRELIABLE, {8});
    for (int copy = 0; copy < 2; ++copy) {
        ASSERT_TRUE(wait_event(joiner, NET_EVENT_PACKET, got)) << copy;
        EXPECT_EQ(got.channel, NET_CHANNEL_UNRELIABLE);
        EXPECT_EQ(got.bytes, (std::vector<uint8_t>{8}));
    }
    // The wake descriptor reads ready while an event waits, and not after.
    host.send(in.link, NET_CHANNEL_RELIABLE, {7});
    pollfd wake = {joiner.wake_fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&wake, 1, 3000), 1);
    ASSERT_TRUE(joiner.poll(got));
    EXPECT_EQ(got.bytes, (std::vector<uint8_t>{7}));
    EXPECT_EQ(::poll(&wake, 1, 0), 0);
    // A link closed by one end is gone at both, and the far end hears
    // what the close said.
    host.close(in.link, NET_DISCONNECT_DROPPED);
    ASSERT_TRUE(wait_event(joiner, NET_EVENT_GONE, got));
    EXPECT_EQ(got.link, up.link);
    EXPECT_EQ(got.data, NET_DISCONNECT_DROPPED);
    ASSERT_TRUE(wait_event(host, NET_EVENT_GONE, got));
    EXPECT_EQ(got.link, in.link);
}

// Five hundred unreliable packets through a relay that jitters and
// reorders (and loses nothing) all arrive, each twice (the link sends
// twice): the throttle,
// turned off, drops none of them, and stays off throughout. (ENet's window
// of unsequenced packets is 1024: a packet that arrives after one of the
// next window is dropped, which costs the lockstep nothing, as each packet
// carries every change not yet acknowledged; the count stays below it.)
TEST(NetTransport, TheUnreliableThrottleDropsNothingUnderJitter)
{
    EnetTransport host, joiner;
    std::string reason;
    ASSERT_TRUE(host.listen("127.0.0.1", 0, 2, ANSWER, reason)) << reason;
    NetRelay relay;
    ASSERT_TRUE(relay.start(host.port(), {15, 14, 0, 1, 0, 0.2}, 11));
    ASSERT_TRUE(joiner.connect("127.0.0.1:" + std::to_string(relay.port()), reason));
    NetEvent up, in;
    ASSERT_TRUE(wait_event(joiner, NET_EVENT_CONNECTED, up));
    ASSERT_TRUE(wait_event(host, NET_EVENT_CONNECTED, in));
    joiner.send_twice(up.link);
    const int count = 500;
    int received = 0;
    std::vector<int> copies(count, 0);
    auto take = [&](const NetEvent &e) {
        if (e.kind != NET_EVENT_PACKET || e.channel != NET_CHANNEL_UNRELIABLE || e.bytes.size() < 2)
            return;
        const int i = e.bytes[0] | e.bytes[1] << 8;
        if (i < count && copies[i]++ == 0)
            ++received;
    };
    uint32_t lowest_throttle = NET_THROTTLE_SCALE;
    for (int i = 0; i < count; ++i) {
        lowest_throttle = std::min(lowest_throttle, joiner.throttle(up.link));
        std::vector<uint8_t> bytes(200, 5);
        bytes[0] = static_cast<uint8_t>(i);
        bytes[1] = static_cast<uint8_t>(i >> 8);
        joiner.send(up.link, NET_CHANNEL_UNRELIABLE, bytes);
        if (i % 5 == 0)
            joiner.send(up.link, NET_CHANNEL_RELIABLE, {1}); // round trips to measure
        std::this_thread::sleep_for(std::chrono::microseconds(1000));
        NetEvent e;
        while (host.poll(e))
            take(e);
    }
    const uint32_t until = net_now_ms() + 2000;
    while (std::count(copies.begin(), copies.end(), 2) < count &&
           static_cast<int32_t>(until - net_now_ms()) > 0) {
        NetEvent e;
        while (host.poll(e))
            take(e);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const NetRelayCounts rc = relay.counts();
    EXPECT_EQ(received, count) << rc.received << " " << rc.lost << " " << rc.delivered;
    EXPECT_EQ(std::count(copies.begin(), copies.end(), 2), count) << "each came twice";
    EXPECT_EQ(lowest_throttle, static_cast<uint32_t>(NET_THROTTLE_SCALE));
    EXPECT_GT(rc.received, 0u);
    const NetLinkFigures f = joiner.figures(up.link);
    EXPECT_GE(f.round_trip_ms, 15u);
    EXPECT_LE(f.round_trip_ms, 200u);
}

// The query goes to loopback's broadcast address, 127.255.255.255, and a
// host listening on every interface answers it; nothing leaves the machine.
TEST(NetTransport, TheLanQueryFindsTheHostOnLoopback)
{
    EnetTransport host;
    std::string reason;
    ASSERT_TRUE(host.listen(NET_ANY_ADDRESS, 0, 2, ANSWER, reason)) << reason;
    NetDiscovery discovery;
    std::vector<NetDiscovery::Found> found;
    for (int tries = 0; tries < 5 && found.empty(); ++tries) {
        ASSERT_TRUE(discovery.query("127.255.255.255", host.port()));
        discovery.gather(200, found);
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].answer.name, "Ann");
    EXPECT_EQ(found[0].answer.machines, 1);
    EXPECT_EQ(found[0].address, "127.0.0.1:" + std::to_string(host.port()));
    // A second answer of the same host is not a second host; an answer
    // changed since is given to the next query.
    host.set_answer({NET_PROTOCOL_VERSION, host.port(), 3, "1.0", "Bo"});
    ASSERT_TRUE(discovery.query("127.0.0.1", host.port()));
    std::vector<NetDiscovery::Found> again;
    discovery.gather(200, again);
    discovery.gather(0, found);
    EXPECT_EQ(found.size(), 1u);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].answer.name, "Bo");
    EXPECT_EQ(again[0].answer.machines, 3);
    // A query to a port where no host listens finds nothing.
    NetDiscovery nobody;
    std::vector<NetDiscovery::Found> none;
    ASSERT_TRUE(nobody.query("127.0.0.1", static_cast<uint16_t>(host.port() == 1 ? 2 : 1)));
    nobody.gather(100, none);
    EXPECT_TRUE(none.empty());
}

// The answers a host gives, by the clock given: a few a second to one
// address, a few more in all, and again a second later.
TEST(NetAnswerLimit, AnswersAFewASecondToEachAndInAll)
{
    NetAnswerLimit limit;
    const uint32_t start = 50000;
    for (uint32_t i = 0; i < NET_ANSWERS_PER_SOURCE; ++i)
        EXPECT_TRUE(limit.take(1, start + i)) << i;
    EXPECT_FALSE(limit.take(1, start + 10));
    EXPECT_FALSE(limit.take(1, start + 999));
    EXPECT_TRUE(limit.take(2, start + 999)) << "another source has its own";
    EXPECT_TRUE(limit.take(1, start + 1000)) << "a second on";
    // Many sources at once: NET_ANSWERS_PER_SECOND in all.
    NetAnswerLimit many;
    uint32_t answered = 0;
    for (uint32_t source = 0; source < 1000; ++source)
        answered += many.take(source, start);
    EXPECT_EQ(answered, NET_ANSWERS_PER_SECOND);
    EXPECT_FALSE(many.take(5000, start + 999));
    EXPECT_TRUE(many.take(5000, start + 1000));
}

// A query as bytes on a socket of the test's own, to loopback: how many
// answers come within wait_ms, and the size of the last.
struct RawQuery {
    int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ~RawQuery() { ::close(socket); }
    void send(const std::vector<uint8_t> &bytes, uint16_t port)
    {
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to),
                         sizeof to),
                  static_cast<ssize_t>(bytes.size()));
    }
    int answers(uint32_t wait_ms, size_t &size)
    {
        int got = 0;
        const uint32_t until = net_now_ms() + wait_ms;
        for (;;) {
            const int32_t left = static_cast<int32_t>(until - net_now_ms());
            pollfd ready = {socket, POLLIN, 0};
            if (left <= 0 || ::poll(&ready, 1, left) <= 0)
                return got;
            uint8_t bytes[NET_PACKET_MAX];
            const ssize_t n = recv(socket, bytes, sizeof bytes, 0);
            if (n > 0) {
                ++got;
                size = static_cast<size_t>(n);
            }
        }
    }
};

// The host answers a query, no larger than the query and naming the game,
// not a player; a query of another protocol is answered too (the asker
// lists its version), one without its padding is not, and a burst from
// one address gets a few.
TEST(NetTransport, TheLanAnswerIsNoLargerThanItsQueryAndRationed)
{
    NetGame game(std::unique_ptr<NetTransport>(new EnetTransport));
    std::string reason;
    ASSERT_TRUE(game.host("127.0.0.1", 0, {"1.0", "replay 1", 1, {{"Ann", 0x1234, 1, 0, 0}}},
                          reason))
        << reason;
    NetPacket query;
    query.kind = NET_QUERY;
    query.query_protocol = NET_PROTOCOL_VERSION;
    const std::vector<uint8_t> asked = net_write_packet(query);
    {
        RawQuery raw;
        size_t size = 0;
        raw.send(asked, game.port());
        ASSERT_EQ(raw.answers(500, size), 1);
        EXPECT_LE(size, asked.size());
    }
    NetDiscovery discovery;
    std::vector<NetDiscovery::Found> found;
    ASSERT_TRUE(discovery.query("127.0.0.1", game.port()));
    discovery.gather(500, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].answer.name, NET_GAME_NAME);
    std::vector<uint8_t> other = asked;
    other[5] ^= 1; // the protocol's low byte
    {
        RawQuery raw;
        size_t size = 0;
        raw.send(other, game.port());
        EXPECT_EQ(raw.answers(500, size), 1) << "another protocol's query";
    }
    std::vector<uint8_t> bare(asked.begin(), asked.begin() + NET_QUERY_HEAD_BYTES);
    {
        RawQuery raw;
        size_t size = 0;
        raw.send(bare, game.port());
        EXPECT_EQ(raw.answers(300, size), 0);
    }
    RawQuery burst;
    const uint32_t from = net_now_ms();
    for (int i = 0; i < 200; ++i)
        burst.send(asked, game.port());
    const uint32_t seconds = (net_now_ms() - from) / 1000 + 1;
    size_t size = 0;
    const int answered = burst.answers(300, size);
    EXPECT_GE(answered, 1);
    EXPECT_LE(answered, static_cast<int>(NET_ANSWERS_PER_SOURCE * seconds));
}

// Waits up to limit_ms for passes() of t to pass since; the milliseconds
// it took, or -1.
int32_t ms_until_pass(const EnetTransport &t, uint64_t since, uint32_t limit_ms)
{
    const uint32_t start = net_now_ms();
    while (net_now_ms() - start < limit_ms) {
        if (t.passes() > since)
            return static_cast<int32_t>(net_now_ms() - start);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

// The network thread sleeps while nothing is due, and wakes at once for a
// datagram or for something to send. A host with no links has no timer
// for a second at a time: a thread that serviced ENet every millisecond
// would make about 300 passes in the 300 ms watched, and answer the query
// and wake for the send within one. Two idle links wake only for ENet's
// pings (every 20 ms, a few datagrams each): about 60 passes each in half
// a second, where a millisecond's service makes about 500.
TEST(NetTransport, TheThreadSleepsUntilADatagramASendOrATimerIsDue)
{
    EnetTransport host;
    std::string reason;
    ASSERT_TRUE(host.listen("127.0.0.1", 0, 2, ANSWER, reason)) << reason;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(host.passes(), 3u) << "the thread spins with nothing due";

    // A LAN query is answered well before the host's next timed pass (a
    // second after its last one).
    NetDiscovery discovery;
    ASSERT_TRUE(discovery.query("127.0.0.1", host.port()));
    std::vector<NetDiscovery::Found> found;
    const uint32_t asked = net_now_ms();
    while (found.empty() && net_now_ms() - asked < 900)
        discovery.gather(5, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_LT(net_now_ms() - asked, 400u) << "the datagram waited for a timer";
    // What is queued wakes it too (a link that is not there: nothing is sent).
    const uint64_t before_send = host.passes();
    host.send(99, NET_CHANNEL_UNRELIABLE, {1});
    const int32_t woke = ms_until_pass(host, before_send, 900);
    EXPECT_GE(woke, 0);
    EXPECT_LT(woke, 400) << "the send waited for a timer";

    EnetTransport joiner;
    ASSERT_TRUE(joiner.connect("127.0.0.1:" + std::to_string(host.port()), reason)) << reason;
    NetEvent up, in;
    ASSERT_TRUE(wait_event(joiner, NET_EVENT_CONNECTED, up));
    ASSERT_TRUE(wait_event(host, NET_EVENT_CONNECTED, in));
    const uint64_t host_from = host.passes(), joiner_from = joiner.passes();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(host.passes() - host_from, 200u);
    EXPECT_LE(joiner.passes() - joiner_from, 200u);
    // Nothing but ENet's timers wakes either end here.
    EXPECT_GT(host.passes() - host_from, 5u) << "no pings: the timers never woke it";
    EXPECT_GT(joiner.passes() - joiner_from, 5u) << "no pings: the timers never woke it";
}

NetIdentity identity(const char *version, uint64_t id, const std::string &name)
{
    return {version, "replay 1", id, {{name, 0x1234, 1, 0, 0}}};
}

// Joins the host and ticks both until the joiner is welcomed or refused;
// returns the refusal's text, or "" when welcomed.
std::string join_and_wait(NetGame &host, NetGame &joiner, const NetIdentity &who)
{
    std::string reason;
    if (!joiner.join("127.0.0.1:" + std::to_string(host.port()), who, reason))
        return "join failed: " + reason;
    const uint32_t until = net_now_ms() + 5000;
    while (static_cast<int32_t>(until - net_now_ms()) > 0) {
        host.tick(net_now_ms());
        joiner.tick(net_now_ms());
        NetNotice n;
        while (joiner.take_notice(n)) {
            if (n.kind == NET_NOTICE_WELCOMED)
                return "";
            if (n.kind == NET_NOTICE_REFUSED)
                return n.text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return "no answer";
}

// Ticks every game until one of them has a notice of kind (taken notices
// are kept in seen); false after limit_ms.
bool tick_until(std::vector<NetGame *> games, NetGame &watched, NetNoticeKind kind,
                std::vector<NetNotice> &seen, uint32_t limit_ms = 3000)
{
    const uint32_t until = net_now_ms() + limit_ms;
    while (static_cast<int32_t>(until - net_now_ms()) > 0) {
        for (NetGame *g : games)
            g->tick(net_now_ms());
        NetNotice n;
        bool found = false;
        while (watched.take_notice(n)) {
            seen.push_back(n);
            found |= n.kind == kind;
        }
        if (found)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

const NetNotice *first_of(const std::vector<NetNotice> &seen, NetNoticeKind kind)
{
    for (const NetNotice &n : seen)
        if (n.kind == kind)
            return &n;
    return nullptr;
}

// The round start of every player in host's lobby, D 2.
NetRoundStart lobby_start(const NetGame &host)
{
    NetRoundStart start = {0, DEFAULT_SETTINGS, 5, 75, 2, {}};
    start.lead_ms = 0;
    for (const NetLobbyMachine &m : host.lobby().machines)
        start.players.insert(start.players.end(), m.players.begin(), m.players.end());
    return start;
}

// Ann hosts, Bo and Cy join, and a round of the three begins on every
// machine.
void start_three(NetGame &host, NetGame &bo, NetGame &cy)
{
    std::string reason;
    ASSERT_TRUE(host.host("127.0.0.1", 0, identity("1.0", 1, "Ann"), reason)) << reason;
    ASSERT_EQ(join_and_wait(host, bo, identity("1.0", 2, "Bo")), "");
    ASSERT_EQ(join_and_wait(host, cy, identity("1.0", 3, "Cy")), "");
    ASSERT_TRUE(host.start_round(lobby_start(host), net_now_ms()));
    std::vector<NetNotice> seen;
    for (NetGame *game : {&host, &cy, &bo})
        ASSERT_TRUE(tick_until({&host, &bo, &cy}, *game, NET_NOTICE_ROUND_START, seen));
}

// The host's thread relays a joiner's commands as they come, while the
// host's own ticks are far apart (here: none at all); a batch that claims
// another machine's commands is not relayed, and a machine dropped is
// dropped past every step of it relayed.
TEST(NetTransport, TheHostRelaysCommandsAsTheyCome)
{
    NetGame host, bo, cy;
    start_three(host, bo, cy);
    std::vector<NetNotice> seen;
    host.tick(net_now_ms());
    // Bo's 40 steps; from now on the host does not tick.
    for (uint32_t step = 0; step < 40; ++step) {
        const SteerCommand mine = step < 30 ? STEER_NONE : STEER_LEFT;
        ASSERT_TRUE(bo.send_local(step, &mine, 1));
    }
    // A forged batch, Bo's packet claiming the host's worm, goes unrelayed.
    NetPacket forged;
    forged.kind = NET_COMMANDS;
    forged.commands = {1, {{0, 2, 50, {{2, 0, STEER_UP}}}}};
    bo.transport().send(1, NET_CHANNEL_UNRELIABLE, net_write_packet(forged));
    const uint32_t until = net_now_ms() + 2000;
    while (cy.lockstep()->held(1) < 40 && static_cast<int32_t>(until - net_now_ms()) > 0) {
        bo.tick(net_now_ms());
        cy.tick(net_now_ms());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(cy.lockstep()->held(1), 40u);
    EXPECT_EQ(cy.command(1, 35), STEER_LEFT);
    EXPECT_EQ(cy.lockstep()->held(0), 2u) << "the forged batch was relayed";
    // Bo goes silent; the host has taken none of his steps yet, and drops
    // him past all of them, as Cy may have run them.
    seen.clear();
    host.transport().close(1);
    ASSERT_TRUE(tick_until({&host, &cy}, cy, NET_NOTICE_DROPPED, seen));
    const NetNotice *drop = first_of(seen, NET_NOTICE_DROPPED);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->machine, 1);
    EXPECT_EQ(drop->step, 40u);
}

} // namespace
