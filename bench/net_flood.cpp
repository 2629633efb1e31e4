// Figures of a host under hostile peers, on the loopback with its own
// clock: how long a link that says nothing holds a slot, how long a
// machine that acknowledges but never sends its commands holds a round up,
// the LAN answer's size against the query's, and the host's heap and the
// process's peak memory after a million hostile packets from eight peers
// (four of them machines in a round sending junk and well-formed packets
// of every kind with random fields, four links that never say hello and
// link again when closed).
//
// Usage: net_flood [PACKETS]   (default 1000000)
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "net/loopback.h"
#include "net/net_game.h"
#include "tests/unit/hostile_peer.h"
#include "tests/unit/net_packets.h"

namespace {

constexpr uint16_t HOST_PORT = 7500;
const std::string HOST_ADDRESS = "127.0.0.1:7500";

NetIdentity identity(uint64_t id, const char *name)
{
    return {"1.0", "replay 1", id, {{name, 0x1234, 1, 0, 0}}};
}

uint32_t next_random(uint32_t &state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

struct Host {
    LoopbackNet net{100000};
    NetGame game{net.transport()};
    std::vector<NetNotice> notices;

    Host()
    {
        std::string reason;
        if (!game.host("127.0.0.1", HOST_PORT, identity(1, "Ann"), reason))
            std::fprintf(stderr, "net_flood: %s\n", reason.c_str());
    }
    void run(uint32_t ms)
    {
        for (uint32_t i = 0; i < ms; ++i) {
            net.advance(1);
            game.tick(net.now_ms());
            NetNotice n;
            while (game.take_notice(n))
                notices.push_back(n);
        }
    }
    const NetNotice *first(NetNoticeKind kind) const
    {
        for (const NetNotice &n : notices)
            if (n.kind == kind)
                return &n;
        return nullptr;
    }
    bool start_round()
    {
        NetRoundStart start = {0, DEFAULT_SETTINGS, 5, 75, 2, {}};
        for (const NetLobbyMachine &m : game.lobby().machines)
            start.players.insert(start.players.end(), m.players.begin(), m.players.end());
        return game.start_round(start, net.now_ms());
    }
};

// A peer that links and says hello as machine id: true once welcomed.
bool join(Host &host, HostilePeer &peer, uint64_t id)
{
    if (!peer.connect(HOST_ADDRESS))
        return false;
    host.run(2);
    peer.hello(id, {{"Evil", 0x1234, 1, 0, 0}});
    host.run(2);
    peer.poll();
    return peer.first(NET_WELCOME) != nullptr;
}

uint32_t idle_link_held_ms()
{
    Host host;
    HostilePeer idle(host.net);
    idle.connect(HOST_ADDRESS);
    const uint32_t linked = host.net.now_ms();
    host.run(NET_HELLO_WAIT_MS * 2);
    idle.poll();
    return idle.gone ? idle.gone_at - linked : 0;
}

// From the round's start to the drop of a machine that acknowledges every
// millisecond and sends no command; the host plays its own worm.
uint32_t owing_drop_ms()
{
    Host host;
    HostilePeer evil(host.net);
    if (!join(host, evil, 66) || !host.start_round())
        return 0;
    const uint32_t started = host.net.now_ms();
    const SteerCommand none[3] = {STEER_NONE, STEER_NONE, STEER_NONE};
    bool played = false;
    for (int ms = 0; ms < 10000 && !host.first(NET_NOTICE_DROPPED); ++ms) {
        // The host's own worm runs the steps every machine holds, up to
        // the first that needs the peer's command.
        if (!played && host.game.in_round()) {
            for (uint32_t s = 0; s < 3; ++s)
                host.game.send_local(s, &none[s], 1);
            for (uint32_t s = 0; host.game.ready(s); ++s)
                host.game.step_done(s);
            played = true;
        }
        evil.ack(1);
        host.run(1);
    }
    return host.first(NET_NOTICE_DROPPED) ? host.net.now_ms() - started : 0;
}

void flood(long packets)
{
    const size_t heap_before = mallinfo2().uordblks;
    Host host;
    std::vector<std::unique_ptr<HostilePeer>> peers;
    for (int i = 0; i < 8; ++i)
        peers.emplace_back(new HostilePeer(host.net));
    for (int i = 0; i < 4; ++i)
        join(host, *peers[i], 100 + i);
    host.start_round();
    host.run(5);
    const size_t heap_start = mallinfo2().uordblks;
    std::vector<NetPacket> samples;
    for (const NetPacket &p : net_test_packets())
        if (p.kind != NET_LEAVE && p.kind != NET_REFUSE)
            samples.push_back(p);
    uint32_t random = 12345;
    for (long sent = 0; sent < packets; ++sent) {
        const uint32_t r = next_random(random);
        HostilePeer &peer = *peers[r % 4];
        if (r / 4 % 3 == 0) {
            std::vector<uint8_t> junk(next_random(random) % 64);
            for (uint8_t &b : junk)
                b = static_cast<uint8_t>(next_random(random));
            peer.send_bytes(junk, r & 64 ? NET_CHANNEL_RELIABLE : NET_CHANNEL_UNRELIABLE);
        } else {
            NetPacket p = samples[next_random(random) % samples.size()];
            const uint32_t round = host.game.round_start().round;
            p.commands.round = p.ack.round = p.check.round = p.drop.round = round;
            for (NetBatch &b : p.commands.batches) {
                b.first = next_random(random) % 100000;
                b.end = b.first + 1 + next_random(random) % 4000;
                for (NetCommandEntry &e : b.entries)
                    e.step = b.first;
            }
            for (NetHeld &h : p.ack.held)
                h.steps = next_random(random);
            p.check.step = next_random(random) % 100000;
            peer.send(p, r & 64 ? NET_CHANNEL_RELIABLE : NET_CHANNEL_UNRELIABLE);
        }
        if (sent % 64 == 0) {
            host.run(1);
            for (int i = 4; i < 8; ++i) {
                peers[i]->poll();
                if (peers[i]->gone || !peers[i]->up) {
                    peers[i].reset(new HostilePeer(host.net));
                    peers[i]->connect(HOST_ADDRESS);
                }
            }
            // What the peers hear is theirs, not the host's: dropped.
            for (int i = 0; i < 4; ++i) {
                peers[i]->poll();
                peers[i]->heard.clear();
            }
        }
    }
    host.run(NET_HELLO_WAIT_MS + 100);
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    const size_t heap_after = mallinfo2().uordblks;
    std::printf("hostile packets            %ld from 8 peers\n", packets);
    std::printf("host heap at the start     %.1f KiB (the net's and the host's)\n",
                (heap_start - heap_before) / 1024.0);
    std::printf("host heap after            %.1f KiB\n", (heap_after - heap_before) / 1024.0);
    std::printf("process peak memory        %.1f MiB\n", usage.ru_maxrss / 1024.0);
    std::printf("machines in the lobby      %zu of %d\n", host.game.lobby().machines.size(),
                NET_MACHINES_MAX);
    HostilePeer late(host.net);
    late.connect(HOST_ADDRESS);
    host.run(3);
    late.hello(999, {{"Late", 0x1234, 1, 0, 0}});
    host.run(3);
    late.poll();
    std::printf("a machine joining after    %s\n",
                late.first(NET_WELCOME)  ? "welcomed"
                : late.first(NET_REFUSE) ? late.first(NET_REFUSE)->packet.refuse_reason.c_str()
                                         : "not answered");
}

} // namespace

int main(int argc, char **argv)
{
    const long packets = argc > 1 ? std::atol(argv[1]) : 1000000;
    std::printf("an idle link holds a slot  %u ms\n", idle_link_held_ms());
    std::printf("owing machine dropped at   %u ms after the round's start\n", owing_drop_ms());
    NetPacket query;
    query.kind = NET_QUERY;
    query.query_protocol = NET_PROTOCOL_VERSION;
    NetPacket answer;
    answer.kind = NET_ANSWER;
    answer.answer = {NET_PROTOCOL_VERSION, HOST_PORT, 8, "1.0", NET_GAME_NAME};
    std::printf("LAN query / answer         %zu / %zu bytes (the longest answer %zu)\n",
                net_write_packet(query).size(), net_write_packet(answer).size(), NET_ANSWER_MAX);
    flood(packets);
    return 0;
}
