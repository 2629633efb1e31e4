#include "coordinator/coord_limit.h"

namespace {

constexpr uint32_t MOST[COORD_LIMIT_KINDS] = {COORD_LOOKUPS_PER_WINDOW,
                                              COORD_REGISTERS_PER_WINDOW};

bool closed(uint32_t since_ms, uint32_t now_ms)
{
    return now_ms - since_ms >= COORD_LIMIT_WINDOW_MS;
}

} // namespace

void CoordLimit::sweep(uint32_t now_ms)
{
    for (auto it = sources_.begin(); it != sources_.end();)
        it = closed(it->second.since_ms, now_ms) ? sources_.erase(it) : std::next(it);
}

bool CoordLimit::take(uint32_t ipv4, CoordLimitKind kind, uint32_t now_ms)
{
    auto it = sources_.find(ipv4);
    if (it == sources_.end()) {
        if (sources_.size() >= COORD_LIMIT_SOURCES_MAX)
            sweep(now_ms);
        if (sources_.size() >= COORD_LIMIT_SOURCES_MAX)
            return false;
        it = sources_.emplace(ipv4, Window{now_ms, {0, 0}}).first;
    } else if (closed(it->second.since_ms, now_ms)) {
        it->second = Window{now_ms, {0, 0}};
    }
    uint32_t &count = it->second.counts[kind];
    if (count >= MOST[kind])
        return false;
    ++count;
    return true;
}
