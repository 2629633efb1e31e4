/*
 * Counts each address's requests by kind in one window shared by all, refusing at the limit
 * without counting the refusal.
 */
#include "coordinator/coord_limit.h"

namespace {

constexpr uint32_t MOST[COORD_LIMIT_KINDS] = {COORD_LOOKUPS_PER_WINDOW,
                                              COORD_REGISTERS_PER_WINDOW};

} // namespace

bool CoordLimit::take(uint32_t ipv4, CoordLimitKind kind, uint32_t now_ms)
{
    // Unsigned subtraction keeps the window's age right when now_ms wraps past zero; begun_ covers
    // the first call.
    if (!begun_ || now_ms - window_ms_ >= COORD_LIMIT_WINDOW_MS) {
        begun_ = true;
        window_ms_ = now_ms;
        sources_.clear();
    }
    auto it = sources_.find(ipv4);
    if (it == sources_.end()) {
        if (sources_.size() >= COORD_LIMIT_SOURCES_MAX)
            return false;
        it = sources_.emplace(ipv4, Counts{{0, 0}}).first;
    }
    uint32_t &count = it->second.of[kind];
    if (count >= MOST[kind])
        return false;
    ++count;
    return true;
}
