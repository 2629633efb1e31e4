// Where a coordinator keeps its registrations: the codes, who owns each
// (its token), the host's addresses and game, and the list of public games.
// MemoryStore keeps them in this process on the caller's clock; RedisStore
// (coordinator/coord_redis.h) keeps them in a Redis server, so that several
// coordinators on one server share one code space and one list. A store
// also carries packets from one coordinator to another: a host's router
// lets in only what comes from the coordinator the host registered with
// (its home), so a packet for the host that a joiner's coordinator makes
// is sent by the home.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "coord/coord_wire.h"

struct CoordEntry {
    std::string code;
    uint64_t token = 0;
    CoordAddress host;   // as the coordinator saw it
    CoordAddress mapped; // as the host told it, none without
    CoordGameInfo game;
    uint64_t home = 0; // the coordinator the host registers with
};

// A packet a coordinator is to send on another's behalf.
struct CoordForward {
    CoordAddress to;
    std::vector<uint8_t> bytes;
};

class CoordStore {
public:
    virtual ~CoordStore() = default;
    // Adds entry under its code, to lapse expiry_ms after now_ms; false
    // when the code is taken already (or the store cannot be reached).
    virtual bool create(const CoordEntry &entry, uint32_t now_ms, uint32_t expiry_ms) = 0;
    // The entry owned by token, if one is held.
    virtual bool find_by_token(uint64_t token, uint32_t now_ms, CoordEntry &entry) = 0;
    virtual bool find(const std::string &code, uint32_t now_ms, CoordEntry &entry) = 0;
    // Writes entry over the one of its code and lapses it expiry_ms from now.
    virtual void refresh(const CoordEntry &entry, uint32_t now_ms, uint32_t expiry_ms) = 0;
    virtual void remove(const CoordEntry &entry) = 0;
    // The public games from offset on, at most count of them; returns how
    // many there are in all.
    virtual uint16_t list(uint16_t offset, size_t count, uint32_t now_ms,
                          std::vector<CoordEntry> &entries) = 0;
    // Queues bytes for home to send to `to`; false when home is this store's
    // own coordinator (the caller sends them itself).
    virtual bool forward(uint64_t home, const CoordForward &packet) = 0;
    // Takes what other coordinators queued for home.
    virtual void take_forwarded(uint64_t home, std::vector<CoordForward> &packets) = 0;
};

class MemoryStore final : public CoordStore {
public:
    bool create(const CoordEntry &entry, uint32_t now_ms, uint32_t expiry_ms) override;
    bool find_by_token(uint64_t token, uint32_t now_ms, CoordEntry &entry) override;
    bool find(const std::string &code, uint32_t now_ms, CoordEntry &entry) override;
    void refresh(const CoordEntry &entry, uint32_t now_ms, uint32_t expiry_ms) override;
    void remove(const CoordEntry &entry) override;
    uint16_t list(uint16_t offset, size_t count, uint32_t now_ms,
                  std::vector<CoordEntry> &entries) override;
    // One coordinator per memory: every home is its own.
    bool forward(uint64_t, const CoordForward &) override { return false; }
    void take_forwarded(uint64_t, std::vector<CoordForward> &) override {}

private:
    struct Held {
        CoordEntry entry;
        uint32_t until_ms;
    };
    // Drops every entry lapsed by now_ms, once a SWEEP_MS at most.
    static constexpr uint32_t SWEEP_MS = 1000;
    void lapse(uint32_t now_ms);
    bool swept_ = false;
    uint32_t swept_ms_ = 0;
    std::map<std::string, Held> by_code_;
    std::map<uint64_t, std::string> code_of_token_;
};
