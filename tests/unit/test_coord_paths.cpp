// The paths of a join by code, on a clock of the test: a host's and a
// joiner's coordinator links (netplay/coord_link.h) over transports in
// memory, with the coordinator's answers and its relay between them, and
// a router in front of the host that lets in only what the table says:
// everything (an open host), what comes from an address the host sent to
// first (a cone that filters by address and port), or, for a router that
// changes ports, only what the coordinator sends to the host's registered
// port and the answers to each of the other ports it gave the host's
// datagrams, one a destination. Each joins by
// the first path that holds, within its bounded wait, or fails with its
// reason. A join by code as a window runs it ends at the pass its wait
// says so.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <set>

#include "coordinator/coord_service.h"
#include "netplay/coord_link.h"
#include "netplay/coord_play.h"
#include "tests/unit/coord_packets.h"

namespace {

enum HostRouter { ROUTER_OPEN, ROUTER_CONE, ROUTER_CHANGES_PORTS };

class World;

// A game socket with no links: every call of ENet's side does nothing. Its
// socket opens (a joiner's datagrams may go from it).
class QuietSocket : public NetTransport {
public:
    bool open(std::string &) override { return true; }
    bool listen(const std::string &, uint16_t, int, const NetAnswer &, std::string &) override
    {
        return true;
    }
    bool connect(const std::string &, std::string &) override { return true; }
    uint16_t port() const override { return 40000; }
    void send(int, uint8_t, std::vector<uint8_t>) override {}
    void send_together(int, uint8_t, std::vector<std::vector<uint8_t>>) override {}
    void send_twice(int) override {}
    bool sends_twice(int) const override { return false; }
    void close(int, uint32_t) override {}
    void close_all(uint32_t) override {}
    void set_answer(const NetAnswer &) override {}
    void set_relay(uint32_t, const std::vector<RelayLink> &, uint32_t) override {}
    uint32_t stop_relay(uint8_t) override { return 0; }
    bool poll(NetEvent &) override { return false; }
    int wake_fd() const override { return -1; }
    NetLinkFigures figures(int) const override { return {0, 0}; }
    uint32_t throttle(int) const override { return 0; }
};

// A game socket: only its datagrams, delivered by the world.
class FakeSocket final : public QuietSocket {
public:
    FakeSocket(World &world, const CoordAddress &address) : world_(world), address_(address) {}
    uint16_t port() const override { return address_.port; }

    void keep_datagrams(const std::vector<uint8_t> &) override {}
    void send_datagram(const NetDatagram &d) override;
    bool take_datagram(NetDatagram &d) override
    {
        if (in.empty())
            return false;
        d = std::move(in.front());
        in.pop_front();
        return true;
    }

    std::deque<NetDatagram> in;

private:
    World &world_;
    CoordAddress address_;
};

// The loopback addresses of the machines, the coordinator and its relay
// (pair i on port 9001 + i), and the host's router.
class World {
public:
    explicit World(HostRouter router, bool relay_allowed = true)
        : router_(router), relay_(2, 1 << 20),
          service_(store_, &relay_, {9001, 9002}, 0, 1, [this] { return ++draws_ * 0x9e3779b97f4a7c15ull; }),
          host_socket_(*this, host_), joiner_socket_(*this, joiner_)
    {
        CoordGameInfo game = coord_test_game();
        game.relay_allowed = relay_allowed;
        host_link_.reset(new CoordHost(host_socket_, coordinator_, "coord", game));
    }

    void deliver(CoordAddress from, const NetDatagram &d)
    {
        const CoordAddress to = {d.ipv4, d.port};
        if (from == host_)
            host_sent.push_back(to);
        if (from == host_ && router_ == ROUTER_CHANGES_PORTS && !(to == coordinator_)) {
            // A port of its own for each destination, that lets in only it.
            const CoordAddress outside = {host_.ipv4, static_cast<uint16_t>(20000 + to.port % 1000)};
            changed_[key(outside)] = to;
            from = outside;
        }
        auto changed = changed_.find(key(to));
        if (changed != changed_.end()) {
            if (changed->second == from)
                host_socket_.in.push_back({from.ipv4, from.port, d.bytes});
        } else if (to == coordinator_) {
            service_.handle(from, d.bytes.data(), d.bytes.size(), now, out_);
        } else if (to.ipv4 == coordinator_.ipv4 && to.port >= 9001 && to.port <= 9002) {
            service_.handle_relay(to.port - 9001, from, d.bytes.data(), d.bytes.size(), now, out_);
            for (CoordOut &o : out_)
                o.socket = static_cast<int>(to.port); // sent from the pair's port
        } else if (to == host_) {
            if (host_lets_in(from))
                host_socket_.in.push_back({from.ipv4, from.port, d.bytes});
        } else if (to == joiner_) {
            joiner_socket_.in.push_back({from.ipv4, from.port, d.bytes});
        }
        if (from == host_)
            host_sent_to_.insert(key(to));
        // What the coordinator or the relay sends on.
        std::vector<CoordOut> sends;
        sends.swap(out_);
        for (const CoordOut &o : sends) {
            const CoordAddress source = {coordinator_.ipv4,
                                         o.socket < 0 ? coordinator_.port
                                                      : static_cast<uint16_t>(o.socket)};
            deliver(source, {o.to.ipv4, o.to.port, o.bytes});
        }
    }

    // The joiner by code, ticking both sides every 10 ms for at most
    // limit_ms; true when it is done then.
    bool join(CoordJoin &joiner, uint32_t limit_ms)
    {
        for (uint32_t t = 0; t <= limit_ms; t += 10, now += 10) {
            host_link_->tick(now);
            if (joiner.tick(now))
                return true;
        }
        return false;
    }

    CoordJoin joiner(const std::string &code)
    {
        return CoordJoin(joiner_socket_, coordinator_, "coord", code);
    }
    CoordHost &host() { return *host_link_; }
    uint32_t now = 1000;
    std::vector<CoordAddress> host_sent; // every destination of the host's datagrams
    const CoordAddress coordinator_ = coord_test_address(1, 7320);
    const CoordAddress host_ = coord_test_address(2, 7310);
    const CoordAddress joiner_ = coord_test_address(3, 40000);

private:
    static uint64_t key(const CoordAddress &a) { return (uint64_t(a.ipv4) << 16) | a.port; }
    bool host_lets_in(const CoordAddress &from) const
    {
        const bool ours = from.ipv4 == coordinator_.ipv4;
        switch (router_) {
        case ROUTER_OPEN:
            return true;
        case ROUTER_CONE:
            return ours || host_sent_to_.count(key(from));
        case ROUTER_CHANGES_PORTS:
            return ours;
        }
        return false;
    }

    HostRouter router_;
    MemoryStore store_;
    CoordRelay relay_;
    uint64_t draws_ = 0;
    CoordService service_;
    std::vector<CoordOut> out_;
    std::set<uint64_t> host_sent_to_;
    std::map<uint64_t, CoordAddress> changed_; // a changed port: the one destination it lets in
    FakeSocket host_socket_;
    FakeSocket joiner_socket_;
    std::unique_ptr<CoordHost> host_link_;
};

void FakeSocket::send_datagram(const NetDatagram &d)
{
    world_.deliver(address_, d);
}

// The host registered: its code.
std::string registered(World &world)
{
    for (int i = 0; i < 10 && world.host().code().empty(); ++i, world.now += 10)
        world.host().tick(world.now);
    EXPECT_FALSE(world.host().code().empty());
    return world.host().code();
}

TEST(CoordPaths, EachRouterJoinsByTheFirstPathThatHolds)
{
    const struct {
        HostRouter router;
        CoordPath path;
        const char *address; // where ENet connects
        uint32_t at_most_ms;  // from the start of the join
    } cases[] = {
        {ROUTER_OPEN, COORD_PATH_DIRECT, "127.0.0.2:7310", 100},
        {ROUTER_CONE, COORD_PATH_PUNCHED, "127.0.0.2:7310", COORD_DIRECT_WAIT_MS + 200},
        {ROUTER_CHANGES_PORTS, COORD_PATH_RELAYED, "127.0.0.1:9001",
         COORD_DIRECT_WAIT_MS + COORD_PUNCH_WAIT_MS + 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(coord_path_name(c.path));
        World world(c.router);
        const std::string code = registered(world);
        CoordJoin joiner = world.joiner(code);
        const uint32_t start = world.now;
        ASSERT_TRUE(world.join(joiner, 10000));
        ASSERT_TRUE(joiner.ok()) << joiner.reason();
        EXPECT_EQ(joiner.path(), c.path);
        EXPECT_EQ(joiner.address(), c.address);
        EXPECT_LE(world.now - start, c.at_most_ms);
        // The host tells the same path by the address its link comes from.
        const CoordAddress from = c.path == COORD_PATH_RELAYED ? coord_test_address(1, 9001)
                                                               : world.joiner_;
        world.host().tick(world.now);
        EXPECT_EQ(world.host().path_of(from.ipv4, from.port), c.path);
    }
}

TEST(CoordPaths, AFailedJoinNamesItsCauseWithinItsWaits)
{
    // Relaying refused by a host behind a router that changes ports.
    {
        World world(ROUTER_CHANGES_PORTS, false);
        CoordJoin joiner = world.joiner(registered(world));
        ASSERT_TRUE(world.join(joiner, 10000));
        EXPECT_FALSE(joiner.ok());
        EXPECT_EQ(joiner.reason(), "Both routers change ports and relaying is off");
    }
    // No such code.
    {
        World world(ROUTER_OPEN);
        registered(world);
        CoordJoin joiner = world.joiner("ZZZZZZZ");
        ASSERT_TRUE(world.join(joiner, 1000));
        EXPECT_EQ(joiner.reason(), "No game has the code ZZZZZZZ");
    }
    // A coordinator that never answers: nothing at its address.
    {
        World world(ROUTER_OPEN);
        FakeSocket nowhere(world, coord_test_address(9, 1));
        CoordJoin joiner(nowhere, coord_test_address(8, 7320), "coord.example.org", "ABC2345");
        const uint32_t start = world.now;
        ASSERT_TRUE(world.join(joiner, 5000));
        EXPECT_EQ(joiner.reason(), "No coordinator answers at coord.example.org");
        EXPECT_GE(world.now - start, COORD_ANSWER_WAIT_MS);
        EXPECT_LE(world.now - start, COORD_ANSWER_WAIT_MS + 20);
    }
}

TEST(CoordPaths, AHostTakesPunchesAndOffersOnlyFromItsCoordinator)
{
    World world(ROUTER_OPEN);
    const std::string code = registered(world);
    FakeSocket stranger(world, coord_test_address(4, 50000));
    CoordPacket punch;
    punch.kind = COORD_PUNCH;
    punch.punch = {code, coord_test_address(5, 1)};
    stranger.send_datagram({world.host_.ipv4, world.host_.port, coord_write(punch)});
    CoordPacket offer;
    offer.kind = COORD_RELAY_OFFER;
    offer.offer = {0, code, coord_test_address(5, 2), 77, 0, coord_test_address(5, 1)};
    stranger.send_datagram({world.host_.ipv4, world.host_.port, coord_write(offer)});
    world.host().tick(world.now);
    world.now += 100;
    world.host().tick(world.now);
    // Neither aimed the host's datagrams anywhere, nor names a path.
    for (const CoordAddress &to : world.host_sent)
        EXPECT_EQ(to, world.coordinator_) << coord_address_text(to);
    EXPECT_EQ(world.host().path_of(coord_test_address(5, 1).ipv4, 1), COORD_PATH_DIRECT);
}

// The join's clock: the watch's wait moves it on by the time it sleeps.
uint32_t join_now_ms = 0;
uint32_t join_clock()
{
    return join_now_ms;
}

struct JoinWatched {
    uint32_t end_at_ms; // the wait ends the try from here on
    std::vector<std::string> shown;
    int waits = 0;
};

// netplay_join_code on a socket where nothing answers (its datagrams go
// nowhere), its watch's wait
// ending the try (as ESC does in the window) at a time of the table: it
// ends at that pass with its reason, long before the paths' waits would
// have; a wait that never ends it lets the look-up fail by itself.
TEST(CoordPaths, AJoinByCodeEndsAtThePassItsWaitSays)
{
    const uint32_t never = 1u << 30;
    const struct {
        uint32_t end_at_ms;
        const char *reason;
        uint32_t ended_by_ms;
    } cases[] = {
        {0, COORD_JOIN_ENDED_TEXT, COORD_JOIN_PASS_MS},
        {300, COORD_JOIN_ENDED_TEXT, 300 + COORD_JOIN_PASS_MS},
        {never, "No coordinator answers at 127.0.0.1:7321", COORD_ANSWER_WAIT_MS + 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.end_at_ms);
        PlayerList none;
        NetPlay play(none, std::unique_ptr<NetTransport>(new QuietSocket()));
        join_now_ms = 5000;
        play.clock = join_clock;
        JoinWatched watched = {5000 + c.end_at_ms, {}, 0};
        CoordJoinWatch watch;
        watch.data = &watched;
        watch.shown = [](const std::string &doing, void *data) {
            static_cast<JoinWatched *>(data)->shown.push_back(doing);
        };
        watch.wait = [](int, int ms, void *data) {
            JoinWatched &w = *static_cast<JoinWatched *>(data);
            ++w.waits;
            // The clock moves on either way: a join that went on past
            // its end would meet its own limit, not hang.
            join_now_ms += static_cast<uint32_t>(ms);
            return join_now_ms < w.end_at_ms + static_cast<uint32_t>(ms);
        };
        CoordPath path = COORD_PATH_NONE;
        std::string reason;
        EXPECT_FALSE(
            netplay_join_code(play, "127.0.0.1:7321", "ABC2345", ~0u, path, reason, watch));
        EXPECT_EQ(reason, c.reason);
        EXPECT_LE(join_now_ms - 5000, c.ended_by_ms);
        EXPECT_GE(watched.waits, 1);
        ASSERT_FALSE(watched.shown.empty());
        EXPECT_EQ(watched.shown[0], "Asking 127.0.0.1:7321 for ABC2345");
        EXPECT_EQ(path, COORD_PATH_NONE);
    }
}

} // namespace
