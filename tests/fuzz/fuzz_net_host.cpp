// libFuzzer target for a host under several peers at once: the input is a
// script of what four hostile peers do (link, say hello, send any bytes or
// a well-formed packet of any kind on either channel, close) while the
// host's clock moves on and it starts rounds, over the loopback. After each
// script it checks that
//   - the host holds at most NET_MACHINES_MAX machines;
//   - a link that never was welcomed holds nothing: it is closed within
//     NET_HELLO_WAIT_MS;
//   - a machine that joins afterwards is answered at once: welcomed, or
//     told the game is full;
//   - the lines of chat the host passes on keep the bounds of each
//     machine's (NET_CHAT_BURST at once, one each NET_CHAT_EVERY_MS), a
//     flood of them from a peer included.
// The memory the host may take is the sanitizers' and libFuzzer's limits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "net/loopback.h"
#include "net/net_game.h"
#include "net/net_host.h"
#include "tests/unit/hostile_peer.h"
#include "tests/unit/net_packets.h"

namespace {

constexpr int PEERS = 4;
constexpr uint16_t HOST_PORT = 7500;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "host under peers: %s\n", what);
    std::abort();
}

void check(bool ok, const char *what)
{
    if (!ok)
        fail(what);
}

NetIdentity identity(uint64_t id, const char *name)
{
    return {"1.0", "replay 1", id, {{name, 0x1234, 1, 0, 0}}};
}

// The script's bytes, read one at a time; 0 past the end.
struct Script {
    const uint8_t *at;
    size_t left;
    uint8_t next()
    {
        if (!left)
            return 0;
        --left;
        return *at++;
    }
};

struct Peer {
    std::unique_ptr<HostilePeer> wire;
    bool linked = false;
};

// What the host's notices told of: machines welcomed, lines of chat.
struct Told {
    size_t welcomed = 0;
    size_t chat = 0;
};

void take_notices(NetGame &host, Told &told)
{
    NetNotice n;
    while (host.take_notice(n)) {
        told.welcomed += n.kind == NET_NOTICE_WELCOMED;
        told.chat += n.kind == NET_NOTICE_CHAT;
    }
}

void run_host(NetGame &host, LoopbackNet &net, uint32_t ms, Told &told)
{
    for (uint32_t i = 0; i < ms; ++i) {
        net.advance(1);
        host.tick(net.now_ms());
        take_notices(host, told);
    }
}

void start_round(NetGame &host, LoopbackNet &net)
{
    NetRoundStart start = {0, DEFAULT_SETTINGS, 5, 75, 2, {}};
    for (const NetLobbyMachine &m : host.lobby().machines)
        start.players.insert(start.players.end(), m.players.begin(), m.players.end());
    if (start.players.size() >= 2)
        host.start_round(start, net.now_ms());
}

void step(Script &in, NetGame &host, LoopbackNet &net, Peer *peers,
          const std::vector<NetPacket> &samples, Told &told)
{
    const uint8_t op = in.next();
    Peer &peer = peers[op % PEERS];
    switch (op / PEERS % 8) {
    case 0:
        if (!peer.linked)
            peer.linked = peer.wire->connect("127.0.0.1:" + std::to_string(HOST_PORT));
        break;
    case 1:
        peer.wire->hello(in.next(), {{"Evil", 0x1234, 1, 0, 0}});
        break;
    case 2:
    case 3: {
        std::vector<uint8_t> bytes(in.next() % 64);
        for (uint8_t &b : bytes)
            b = in.next();
        peer.wire->send_bytes(bytes, op / PEERS % 8 == 2 ? NET_CHANNEL_RELIABLE
                                                         : NET_CHANNEL_UNRELIABLE);
        break;
    }
    case 4:
        run_host(host, net, 1 + in.next() * 4u, told);
        break;
    case 5:
        peer.wire->close();
        break;
    case 6:
        start_round(host, net);
        break;
    default: {
        NetPacket p = samples[in.next() % samples.size()];
        const uint32_t round = host.round_start().round;
        p.commands.round = p.ack.round = p.check.round = p.drop.round = round;
        p.round_start.round = round + 1;
        // A line of chat comes as a flood of up to 64.
        const int times = p.kind == NET_CHAT ? 1 + in.next() % 64 : 1;
        const uint8_t channel = in.next() % 2 ? NET_CHANNEL_RELIABLE : NET_CHANNEL_UNRELIABLE;
        for (int i = 0; i < times; ++i)
            peer.wire->send(p, channel);
        break;
    }
    }
    peer.wire->poll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::vector<NetPacket> samples = net_test_packets();
    LoopbackNet net(100000);
    NetGame host(net.transport());
    std::string reason;
    check(host.host("127.0.0.1", HOST_PORT, identity(1, "Ann"), reason), "no host");
    Peer peers[PEERS];
    for (Peer &p : peers)
        p.wire.reset(new HostilePeer(net));
    Script in = {data, size};
    Told told;
    const uint32_t began = net.now_ms();
    for (int steps = 0; in.left && steps < 2000; ++steps)
        step(in, host, net, peers, samples, told);
    run_host(host, net, NET_HELLO_WAIT_MS + 100, told);
    // Each machine welcomed brings a burst; the time, a line each interval
    // for each machine there can be.
    const size_t chat_bound = (told.welcomed + 1) * NET_CHAT_BURST +
                              NET_MACHINES_MAX * ((net.now_ms() - began) / NET_CHAT_EVERY_MS + 1);
    check(told.chat <= chat_bound, "more chat passed on than its bounds allow");
    check(host.lobby().machines.size() <= static_cast<size_t>(NET_MACHINES_MAX),
          "more machines than the game holds");
    for (Peer &p : peers) {
        p.wire->poll();
        if (p.wire->up && !p.wire->first(NET_WELCOME))
            check(p.wire->gone, "a link never welcomed still held");
    }
    NetGame late(net.transport());
    check(late.join("127.0.0.1:" + std::to_string(HOST_PORT), identity(999, "Late"), reason),
          "no join");
    bool answered = false;
    for (int ms = 0; ms < 100 && !answered; ++ms) {
        net.advance(1);
        host.tick(net.now_ms());
        late.tick(net.now_ms());
        NetNotice n;
        take_notices(host, told);
        while (late.take_notice(n))
            answered |= n.kind == NET_NOTICE_WELCOMED ||
                        (n.kind == NET_NOTICE_REFUSED && n.text == "The game is full (8 machines)");
    }
    check(answered, "a machine that joins is not answered");
    return 0;
}
