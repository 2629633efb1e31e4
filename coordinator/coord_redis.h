// The registrations in a Redis server, through libhiredis, so that several
// coordinators on one server share one code space, one list of public
// games and a way to each other's hosts. Each code is a hash
// coilrunner:code:CODE lapsing by Redis's own expiry, its token a key
// coilrunner:token:TOKEN naming the code, the public games a sorted set
// coilrunner:public scored by when each lapses (on the wall clock, which
// coordinators on one server share), and what one coordinator asks another
// to send a list coilrunner:inbox:ID. The caller's now_ms is not used: the
// server keeps the time.
#pragma once
#include <memory>
#include <string>

#include "coordinator/coord_store.h"

struct redisContext;

class RedisStore final : public CoordStore {
public:
    // Connects to url: "redis://HOST[:PORT]" (port 6379 without one) or
    // "unix:PATH". False with reason when it cannot.
    bool connect(const std::string &url, std::string &reason);
    ~RedisStore() override;

    bool create(const CoordEntry &entry, uint32_t now_ms, uint32_t expiry_ms) override;
    bool find_by_token(uint64_t token, uint32_t now_ms, CoordEntry &entry) override;
    bool find(const std::string &code, uint32_t now_ms, CoordEntry &entry) override;
    void refresh(const CoordEntry &entry, uint32_t now_ms, uint32_t expiry_ms) override;
    void remove(const CoordEntry &entry) override;
    uint16_t list(uint16_t offset, size_t count, uint32_t now_ms,
                  std::vector<CoordEntry> &entries) override;
    bool forward(uint64_t home, const CoordForward &packet) override;
    void take_forwarded(uint64_t home, std::vector<CoordForward> &packets) override;
    // The last error the server or the link gave; empty while all is well.
    const std::string &error() const { return error_; }

private:
    // Makes the link again after it was lost.
    void mend();
    void write_entry(const CoordEntry &entry, uint32_t expiry_ms);
    redisContext *context_ = nullptr;
    std::string error_;
};
