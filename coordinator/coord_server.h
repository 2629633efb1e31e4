// The coordinator as a program's loop: its UDP port, the relay's ports (one
// a pair), the store in memory or in Redis, and a line of figures to the
// log each minute and at the end. It sleeps on its sockets; with Redis it
// wakes every COORD_FORWARD_POLL_MS as well, to send what other
// coordinators on the server asked it to.
#pragma once
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr uint32_t COORD_FORWARD_POLL_MS = 20;
constexpr size_t COORD_RELAY_PAIRS_DEFAULT = 32;

struct CoordServerOptions {
    std::string listen = "0.0.0.0";
    uint16_t port = 7320; // COORD_DEFAULT_PORT
    std::string redis;    // empty: in memory
    size_t relay_pairs = COORD_RELAY_PAIRS_DEFAULT; // 0: no relay
    uint16_t relay_first_port = 0; // pair i on this + i; 0: ports the system picks
    std::string relay_address; // where the ends reach the relay; empty: as the coordinator
    uint32_t relay_bytes_per_second = 256 * 1024;
};

// Serves until *stop is set (by a signal) and returns the program's exit
// code: 0 after a stop, 1 when a socket or the Redis server cannot be had
// at the start (the reason to err).
int coord_serve(const CoordServerOptions &options, volatile std::sig_atomic_t *stop, FILE *log,
                FILE *err);
