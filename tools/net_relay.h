// A UDP relay on loopback that plays a bad network, for tests without root:
// each machine that sends to the relay's port gets a link of its own to the
// target port, and every datagram either way is delayed, jittered, lost
// (alone or in bursts), duplicated or held back by a seeded draw.
#pragma once
#include <cstdint>
#include <memory>

struct NetFaults {
    uint32_t delay_ms;  // one way, each direction
    uint32_t jitter_ms; // each datagram's delay is delay_ms +- this, evenly
    double loss;        // the share of datagrams lost, 0..1
    double burst;       // the mean length of a run of losses, 1 or more
    double duplicate;   // the share sent twice, each copy with its own delay
    double reorder;     // the share held back by another 2 x jitter + 5 ms
};

constexpr NetFaults NET_NO_FAULTS = {0, 0, 0, 1, 0, 0};

// Datagrams the relay has seen, in both directions together, and each
// way: those the machines sent to the target (to_target) and those it
// sent back, with their UDP payload bytes.
struct NetRelayCounts {
    uint64_t received;
    uint64_t lost;
    uint64_t duplicated;
    uint64_t delivered;
    uint64_t to_target;
    uint64_t to_target_bytes;
    uint64_t from_target;
    uint64_t from_target_bytes;
};

class NetRelay {
public:
    NetRelay();
    // Stops the thread; datagrams still held are never delivered.
    ~NetRelay();
    NetRelay(const NetRelay &) = delete;
    NetRelay &operator=(const NetRelay &) = delete;

    // Listens on 127.0.0.1 (a port the system picks) and relays to
    // 127.0.0.1:target_port. False when a socket cannot be had.
    bool start(uint16_t target_port, const NetFaults &faults, uint32_t seed);
    uint16_t port() const { return port_; }
    // While cut, every datagram from or to the client-th machine (in the
    // order they first sent, from 0) is lost: a machine gone silent.
    void cut(int client, bool cut);
    NetRelayCounts counts() const;

    struct State;

private:
    std::unique_ptr<State> state_;
    uint16_t port_;
};
