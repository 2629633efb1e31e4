// The registrations in memory. An entry read is dropped when it has
// lapsed, so nothing lapsed is ever answered, and every entry is looked at
// once a second at most, so that a store of many costs little a call.
#include "coordinator/coord_store.h"

namespace {

// The signed difference is right across the clock's wrap as long as the times are less than 2^31
// ms (about 24 days) apart. With until_ms 4294967000 and now_ms 200 it is 496, so the entry has
// lapsed; at until_ms exactly it has lapsed too.
bool lapsed(uint32_t until_ms, uint32_t now_ms)
{
    return static_cast<int32_t>(now_ms - until_ms) >= 0;
}

} // namespace

void MemoryStore::lapse(uint32_t now_ms)
{
    // swept_ marks that swept_ms_ holds a real time, so the first call sweeps whatever the clock
    // says.
    if (swept_ && now_ms - swept_ms_ < SWEEP_MS)
        return;
    swept_ = true;
    swept_ms_ = now_ms;
    for (auto it = by_code_.begin(); it != by_code_.end();) {
        if (lapsed(it->second.until_ms, now_ms)) {
            // The token is read from the entry, so it must go before the entry does. The two maps
            // always change together.
            code_of_token_.erase(it->second.entry.token);
            it = by_code_.erase(it);
        } else {
            ++it;
        }
    }
}

bool MemoryStore::create(const CoordEntry &entry, uint32_t now_ms, uint32_t expiry_ms)
{
    CoordEntry held;
    // find also drops a lapsed holder of the code, which frees it for use. A token already held is
    // refused, so one token never owns two codes.
    if (find(entry.code, now_ms, held) || code_of_token_.count(entry.token))
        return false;
    by_code_[entry.code] = {entry, now_ms + expiry_ms};
    code_of_token_[entry.token] = entry.code;
    return true;
}

bool MemoryStore::find_by_token(uint64_t token, uint32_t now_ms, CoordEntry &entry)
{
    lapse(now_ms);
    auto it = code_of_token_.find(token);
    if (it == code_of_token_.end())
        return false;
    const std::string code = it->second; // find may drop it
    return find(code, now_ms, entry);
}

bool MemoryStore::find(const std::string &code, uint32_t now_ms, CoordEntry &entry)
{
    lapse(now_ms);
    auto it = by_code_.find(code);
    if (it == by_code_.end())
        return false;
    // The last sweep may be up to a second old, so the entry's own time is tested again.
    if (lapsed(it->second.until_ms, now_ms)) {
        code_of_token_.erase(it->second.entry.token);
        by_code_.erase(it);
        return false;
    }
    entry = it->second.entry;
    return true;
}

void MemoryStore::refresh(const CoordEntry &entry, uint32_t now_ms, uint32_t expiry_ms)
{
    auto it = by_code_.find(entry.code);
    // An entry that has gone, or whose code now has another token, is left alone.
    if (it != by_code_.end() && it->second.entry.token == entry.token)
        it->second = {entry, now_ms + expiry_ms};
}

void MemoryStore::remove(const CoordEntry &entry)
{
    auto it = by_code_.find(entry.code);
    if (it == by_code_.end() || it->second.entry.token != entry.token)
        return;
    code_of_token_.erase(entry.token);
    by_code_.erase(it);
}

uint16_t MemoryStore::list(uint16_t offset, size_t count, uint32_t now_ms,
                           std::vector<CoordEntry> &entries)
{
    // Forces a full sweep, because the loop below does not test for lapsed entries.
    swept_ = false;
    lapse(now_ms);
    uint16_t total = 0;
    for (const auto &held : by_code_) {
        if (!held.second.entry.game.is_public)
            continue;
        // total is here the place of this game among the public ones: offset 20 and count 10 take
        // places 20 to 29. entries must come in empty.
        if (total >= offset && entries.size() < count)
            entries.push_back(held.second.entry);
        if (total < UINT16_MAX)
            ++total;
    }
    return total;
}
