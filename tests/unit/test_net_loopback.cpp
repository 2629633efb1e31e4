// The loopback transport on its own clock: links up after a round trip,
// packets stamped on arrival and the reliable ones in order, closes that
// carry their data, the timeouts ENet would give (no host, a killed or
// stopped far end), the relay done at delivery, and what it refuses.
#include <gtest/gtest.h>

#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include "net/loopback.h"

namespace {

const NetAnswer ANSWER = {NET_PROTOCOL_VERSION, 0, 1, "1.0", "Ann"};

// Events a transport gave, each with the net's time when it was taken.
struct Heard {
    NetEvent event;
    uint32_t at;
};

// A host listening on 127.0.0.1 and transports that connect to it, on one
// net; events are taken after every millisecond the test moves on.
struct NetLoopback : ::testing::Test {
    LoopbackNet net{1000};
    std::unique_ptr<NetTransport> host = net.transport();
    std::vector<std::unique_ptr<NetTransport>> joiners;
    std::vector<std::vector<Heard>> heard; // [0] the host's, then each joiner's

    void SetUp() override
    {
        std::string reason;
        ASSERT_TRUE(host->listen("127.0.0.1", 7400, 4, ANSWER, reason)) << reason;
        heard.resize(1);
    }
    NetTransport &join(uint32_t delay_ms = 0)
    {
        joiners.push_back(net.transport());
        heard.emplace_back();
        net.set_path(joiners.back()->port(), delay_ms);
        std::string reason;
        EXPECT_TRUE(joiners.back()->connect("127.0.0.1:7400", reason)) << reason;
        return *joiners.back();
    }
    NetTransport *of(size_t i) { return i == 0 ? host.get() : joiners[i - 1].get(); }
    void run(uint32_t ms)
    {
        for (uint32_t i = 0; i < ms; ++i) {
            net.advance(1);
            for (size_t t = 0; t < heard.size(); ++t) {
                NetEvent e;
                while (of(t) && of(t)->poll(e))
                    heard[t].push_back({e, net.now_ms()});
            }
        }
    }
    // The first event of kind that transport t gave, or null.
    const Heard *first(size_t t, NetEventKind kind) const
    {
        for (const Heard &h : heard[t])
            if (h.event.kind == kind)
                return &h;
        return nullptr;
    }
};

TEST_F(NetLoopback, PacketsArriveAfterTheDelayAndReliableOnesInOrder)
{
    NetTransport &bo = join(20);
    run(100);
    const Heard *up = first(1, NET_EVENT_CONNECTED);
    const Heard *in = first(0, NET_EVENT_CONNECTED);
    ASSERT_TRUE(up && in);
    EXPECT_EQ(in->event.arrived_ms, 1020u) << "the request takes one way";
    EXPECT_EQ(up->event.arrived_ms, 1040u) << "the link is up after a round trip";
    const int bo_link = up->event.link, host_link = in->event.link;
    EXPECT_EQ(host->figures(host_link).round_trip_ms, 40u);
    EXPECT_EQ(bo.figures(bo_link).round_trip_ms, 40u);
    EXPECT_EQ(host->figures(99).round_trip_ms, 0u);
    EXPECT_EQ(bo.throttle(bo_link), NET_THROTTLE_SCALE);
    EXPECT_EQ(bo.throttle(99), 0u);

    // A reliable packet sent before the delay shrinks still comes first.
    heard[0].clear();
    bo.send(bo_link, NET_CHANNEL_RELIABLE, {1});
    net.set_path(bo.port(), 2);
    bo.send(bo_link, NET_CHANNEL_RELIABLE, {2});
    bo.send(bo_link, NET_CHANNEL_UNRELIABLE, {3});
    const uint32_t sent = net.now_ms();
    run(30);
    ASSERT_EQ(heard[0].size(), 3u);
    EXPECT_EQ(heard[0][0].event.bytes, (std::vector<uint8_t>{3})) << "unreliable: not held";
    EXPECT_EQ(heard[0][0].event.arrived_ms, sent + 2);
    EXPECT_EQ(heard[0][1].event.bytes, (std::vector<uint8_t>{1}));
    EXPECT_EQ(heard[0][1].event.arrived_ms, sent + 20);
    EXPECT_EQ(heard[0][2].event.bytes, (std::vector<uint8_t>{2}));
    EXPECT_EQ(heard[0][2].event.arrived_ms, sent + 20);
    EXPECT_EQ(heard[0][2].event.channel, NET_CHANNEL_RELIABLE);

    // An event taken late says how long it waited; the wake descriptor
    // reads ready while one waits, and not after.
    host->send(host_link, NET_CHANNEL_UNRELIABLE, {4});
    net.advance(10);
    pollfd wake = {bo.wake_fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&wake, 1, 0), 1);
    NetEvent e;
    ASSERT_TRUE(bo.poll(e));
    EXPECT_EQ(e.age_ms, 8u);
    EXPECT_EQ(::poll(&wake, 1, 0), 0);
    EXPECT_FALSE(bo.poll(e));
}

TEST_F(NetLoopback, ACloseReachesTheFarEndWithItsData)
{
    NetTransport &bo = join(5);
    run(20);
    const int link = first(0, NET_EVENT_CONNECTED)->event.link;
    const uint32_t closed = net.now_ms();
    host->send(link, NET_CHANNEL_RELIABLE, {7});
    host->close(link, NET_DISCONNECT_DROPPED);
    host->send(link, NET_CHANNEL_RELIABLE, {8}); // after the close: not sent
    run(20);
    ASSERT_EQ(heard[1].size(), 3u);
    EXPECT_EQ(heard[1][1].event.bytes, (std::vector<uint8_t>{7}));
    EXPECT_EQ(heard[1][2].event.kind, NET_EVENT_GONE);
    EXPECT_EQ(heard[1][2].event.data, NET_DISCONNECT_DROPPED);
    EXPECT_EQ(heard[1][2].event.arrived_ms, closed + 5);
    const Heard *gone = first(0, NET_EVENT_GONE);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->event.link, link);
    EXPECT_EQ(gone->event.arrived_ms, closed + 10) << "when the far end's answer came";
    EXPECT_EQ(host->figures(link).round_trip_ms, 0u);
    // close_all: every link closes, and nothing more comes to the closer.
    NetTransport &cy = join(0);
    run(5);
    cy.close_all(100);
    run(10);
    EXPECT_EQ(heard[2].back().event.kind, NET_EVENT_CONNECTED);
    EXPECT_EQ(heard[0].back().event.kind, NET_EVENT_GONE);
    (void)bo;
}

// The timeouts, each at its time and not a millisecond before.
TEST_F(NetLoopback, LinksTimeOutAsENetsWould)
{
    // No host at the port.
    joiners.push_back(net.transport());
    heard.emplace_back();
    std::string reason;
    ASSERT_TRUE(joiners[0]->connect("127.0.0.1:7401", reason));
    const uint32_t asked = net.now_ms();
    run(NET_CONNECT_TIMEOUT_MS - 1);
    EXPECT_FALSE(first(1, NET_EVENT_GONE));
    run(1);
    ASSERT_TRUE(first(1, NET_EVENT_GONE));
    EXPECT_EQ(first(1, NET_EVENT_GONE)->event.arrived_ms, asked + NET_CONNECT_TIMEOUT_MS);

    // A joiner killed: the host hears nothing more and gives the link up,
    // while what the joiner sent before it died still arrives.
    join(10);
    run(50);
    const int link = first(2, NET_EVENT_CONNECTED)->event.link;
    joiners[1]->send(link, NET_CHANNEL_RELIABLE, {5});
    const uint32_t killed = net.now_ms();
    joiners[1].reset();
    run(NET_LINK_TIMEOUT_MS - 1);
    EXPECT_EQ(heard[0].back().event.bytes, (std::vector<uint8_t>{5}));
    EXPECT_FALSE(first(0, NET_EVENT_GONE));
    run(1);
    ASSERT_TRUE(first(0, NET_EVENT_GONE));
    EXPECT_EQ(first(0, NET_EVENT_GONE)->event.arrived_ms, killed + NET_LINK_TIMEOUT_MS);
}

TEST_F(NetLoopback, AStoppedMachineLosesItsLinksOnlyPastTheTimeout)
{
    NetTransport &bo = join(0);
    NetTransport &cy = join(0);
    run(10);
    const int bo_link = first(0, NET_EVENT_CONNECTED)->event.link;
    // Bo stands still for less than the timeout: the unreliable packet to
    // him is lost, the reliable one waits for him.
    net.set_stopped(bo.port(), true);
    host->send(bo_link, NET_CHANNEL_UNRELIABLE, {1});
    host->send(bo_link, NET_CHANNEL_RELIABLE, {2});
    run(NET_LINK_TIMEOUT_MS - 100);
    EXPECT_EQ(heard[1].size(), 1u);
    net.set_stopped(bo.port(), false);
    run(1);
    ASSERT_EQ(heard[1].size(), 2u);
    EXPECT_EQ(heard[1][1].event.bytes, (std::vector<uint8_t>{2}));
    EXPECT_FALSE(first(0, NET_EVENT_GONE));
    // Cy stands still past it: the host gives him up at the timeout, and
    // he finds his link gone as soon as he goes on.
    const uint32_t stopped = net.now_ms();
    net.set_stopped(cy.port(), true);
    run(NET_LINK_TIMEOUT_MS + 1000);
    const Heard *gone = first(0, NET_EVENT_GONE);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->event.arrived_ms, stopped + NET_LINK_TIMEOUT_MS);
    EXPECT_FALSE(first(2, NET_EVENT_GONE));
    net.set_stopped(cy.port(), false);
    run(1);
    ASSERT_TRUE(first(2, NET_EVENT_GONE));
    EXPECT_EQ(first(2, NET_EVENT_GONE)->event.data, 0u);
}

// The relay sends a commands packet on as it arrives, with no poll on the
// host: only the sender's own batches, within the window, in the round.
TEST_F(NetLoopback, TheRelaySendsCommandsOnAtDelivery)
{
    join(3);
    join(4);
    run(20);
    host->set_relay(1, {{1, 1}, {2, 2}}, 100);
    auto commands = [](uint32_t round, uint8_t machine, uint32_t end) {
        NetPacket p;
        p.kind = NET_COMMANDS;
        p.commands = {round, {{machine, 0, end, {{0, 1, STEER_LEFT}}}}};
        return net_write_packet(p);
    };
    const uint32_t sent = net.now_ms();
    joiners[0]->send(1, NET_CHANNEL_UNRELIABLE, commands(1, 1, 50));
    joiners[0]->send(1, NET_CHANNEL_UNRELIABLE, commands(1, 0, 60));  // not Bo's
    joiners[0]->send(1, NET_CHANNEL_UNRELIABLE, commands(1, 1, 101)); // past the window
    joiners[0]->send(1, NET_CHANNEL_UNRELIABLE, commands(2, 1, 70));  // another round
    joiners[0]->send(1, NET_CHANNEL_RELIABLE, commands(1, 1, 80));    // not unreliable
    for (int ms = 0; ms < 20; ++ms)
        net.advance(1);
    NetEvent e;
    std::vector<NetEvent> at_cy;
    while (joiners[1]->poll(e))
        at_cy.push_back(e);
    ASSERT_EQ(at_cy.size(), 1u);
    EXPECT_EQ(at_cy[0].bytes, commands(1, 1, 50));
    EXPECT_EQ(at_cy[0].arrived_ms, sent + 3 + 4);
    EXPECT_EQ(host->stop_relay(1), 50u);
    joiners[0]->send(1, NET_CHANNEL_UNRELIABLE, commands(1, 1, 55));
    net.advance(20);
    EXPECT_FALSE(joiners[1]->poll(e)) << "nothing of a stopped machine is relayed";
    host->set_relay(0, {{1, 1}, {2, 2}}, 100);
    EXPECT_EQ(host->stop_relay(1), 0u) << "a new round counts afresh";
}

TEST_F(NetLoopback, WhatCannotBeHadIsRefused)
{
    std::string reason;
    std::unique_ptr<NetTransport> other = net.transport();
    EXPECT_FALSE(other->listen("127.0.0.1", 7400, 2, ANSWER, reason));
    EXPECT_EQ(reason, "Cannot listen on UDP port 7400 (Address already in use)");
    EXPECT_FALSE(other->listen("no.such", 0, 2, ANSWER, reason));
    EXPECT_EQ(reason, "Not an IPv4 address: no.such");
    EXPECT_FALSE(other->connect("::1", reason));
    EXPECT_EQ(reason, "Cannot play over IPv6 (::1): this game speaks IPv4 only");
    EXPECT_FALSE(host->connect("127.0.0.1:7400", reason));
    EXPECT_EQ(reason, "Already started");
    // A listener on another address is not reached; a full one does not
    // answer, and the joiner times out.
    ASSERT_TRUE(other->listen("127.0.0.2", 7402, 1, ANSWER, reason));
    joiners.push_back(net.transport());
    joiners.push_back(net.transport());
    joiners.push_back(net.transport());
    heard.resize(4);
    ASSERT_TRUE(joiners[0]->connect("127.0.0.1:7402", reason));
    ASSERT_TRUE(joiners[1]->connect("127.0.0.2:7402", reason));
    ASSERT_TRUE(joiners[2]->connect("127.0.0.2:7402", reason));
    run(NET_CONNECT_TIMEOUT_MS);
    EXPECT_TRUE(first(1, NET_EVENT_GONE));
    EXPECT_TRUE(first(2, NET_EVENT_CONNECTED));
    EXPECT_TRUE(first(3, NET_EVENT_GONE));
    EXPECT_FALSE(first(3, NET_EVENT_CONNECTED));
}

// A transport whose events are not taken keeps NET_EVENTS_QUEUED_MAX of
// them: unreliable packets past it are left out, and a reliable one closes
// its link at both ends, as the ENet transport does.
TEST_F(NetLoopback, EventsNotTakenAreBounded)
{
    NetTransport &bo = join(0);
    run(5);
    const int link = first(1, NET_EVENT_CONNECTED)->event.link;
    const int to_bo = first(0, NET_EVENT_CONNECTED)->event.link;
    for (size_t i = 0; i < NET_EVENTS_QUEUED_MAX + 10; ++i)
        host->send(to_bo, NET_CHANNEL_UNRELIABLE, {1});
    net.advance(1);
    host->send(to_bo, NET_CHANNEL_RELIABLE, {3});
    net.advance(5);
    size_t packets = 0;
    NetEvent e;
    while (bo.poll(e) && e.kind == NET_EVENT_PACKET)
        ++packets;
    EXPECT_EQ(packets, NET_EVENTS_QUEUED_MAX);
    EXPECT_EQ(e.kind, NET_EVENT_GONE) << "the reliable packet that did not fit";
    EXPECT_EQ(bo.throttle(link), 0u);
    run(5);
    ASSERT_TRUE(first(0, NET_EVENT_GONE));
}

TEST(NetLoopbackPath, AllUnreliablePacketsOfALossyPathAreLostAndNoReliableOne)
{
    LoopbackNet net;
    std::unique_ptr<NetTransport> host = net.transport(), bo = net.transport();
    std::string reason;
    ASSERT_TRUE(host->listen("0.0.0.0", 7403, 2, ANSWER, reason)) << reason;
    ASSERT_TRUE(bo->connect("127.0.0.1:7403", reason));
    net.advance(5);
    net.set_path(bo->port(), 1, 1000);
    for (int i = 0; i < 50; ++i) {
        bo->send(1, NET_CHANNEL_UNRELIABLE, {1});
        bo->send(1, NET_CHANNEL_RELIABLE, {2});
    }
    net.advance(5);
    NetEvent e;
    int reliable = 0, unreliable = 0;
    while (host->poll(e))
        if (e.kind == NET_EVENT_PACKET)
            ++(e.channel == NET_CHANNEL_RELIABLE ? reliable : unreliable);
    EXPECT_EQ(reliable, 50);
    EXPECT_EQ(unreliable, 0);
}

} // namespace
