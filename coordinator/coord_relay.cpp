/*
 * Passes datagrams between the two ends of a pair, each pair being a slot in a table of fixed
 * size. open() claims a slot for a ticket and returns its index; bind packets then tie each side
 * to the address they came from, and take() copies other datagrams to the opposite end once both
 * sides are bound. Nothing is sent here: what should go out is appended to out for the caller.
 */
#include "coordinator/coord_relay.h"

CoordRelay::CoordRelay(size_t pairs, uint32_t bytes_per_second)
    : pairs_(pairs), bytes_per_second_(bytes_per_second)
{
}

int CoordRelay::open(uint64_t ticket, uint32_t now_ms)
{
    // Idle pairs are closed first so that their slots can be claimed at once; -1 means every slot
    // is still in use.
    lapse(now_ms);
    for (size_t i = 0; i < pairs_.size(); ++i) {
        if (pairs_[i].open)
            continue;
        // Closing only clears the open flag, so the old ends and counts are wiped here.
        pairs_[i] = Pair();
        pairs_[i].open = true;
        pairs_[i].ticket = ticket;
        pairs_[i].heard_ms = now_ms;
        pairs_[i].second_ms = now_ms;
        return static_cast<int>(i);
    }
    return -1;
}

size_t CoordRelay::in_use() const
{
    size_t count = 0;
    for (const Pair &p : pairs_)
        count += p.open;
    return count;
}

void CoordRelay::lapse(uint32_t now_ms)
{
    for (Pair &p : pairs_)
        if (p.open && now_ms - p.heard_ms >= COORD_RELAY_IDLE_MS)
            p.open = false;
}

// A bind with the pair's ticket binds its side to the sender, once; the
// same sender binding again is answered again (its answer may be lost).
bool CoordRelay::bind(Pair &pair, const CoordAddress &from, const uint8_t *data, size_t size,
                      std::vector<Send> &out)
{
    CoordPacket packet;
    std::string reason;
    if (!coord_read(data, size, packet, reason) || packet.kind != COORD_RELAY_BIND ||
        packet.bind.ticket != pair.ticket)
        return false;
    const int side = packet.bind.side;
    if (pair.bound[side] && !(pair.ends[side] == from))
        return false;
    if (pair.bound[1 - side] && pair.ends[1 - side] == from)
        return false; // one address cannot be both ends
    pair.ends[side] = from;
    pair.bound[side] = true;
    // The first end to bind hears nothing until the other has bound too; then both are told, each
    // with its own side.
    if (pair.bound[1 - side])
        for (int s = 0; s < 2; ++s) {
            packet.kind = COORD_RELAY_BOUND;
            packet.bind.side = static_cast<uint8_t>(s);
            out.push_back({pair.ends[s], coord_write(packet)});
        }
    return true;
}

void CoordRelay::take(int index, const CoordAddress &from, const uint8_t *data, size_t size,
                      uint32_t now_ms, std::vector<Send> &out)
{
    if (index < 0 || static_cast<size_t>(index) >= pairs_.size() || !pairs_[index].open)
        return;
    Pair &pair = pairs_[index];
    if (coord_is_packet(data, size) && data[sizeof COORD_MAGIC + 1] == COORD_RELAY_BIND) {
        if (!bind(pair, from, data, size, out))
            ++counts_.strangers;
        return;
    }
    int side = -1;
    for (int s = 0; s < 2; ++s)
        if (pair.bound[s] && pair.ends[s] == from)
            side = s;
    if (side < 0 || !pair.bound[1 - side]) {
        ++counts_.strangers;
        return;
    }
    if (now_ms - pair.second_ms >= 1000) {
        pair.second_ms = now_ms;
        pair.bytes = 0;
    }
    // Both directions draw on one allowance per second. A datagram over it is dropped and does not
    // renew heard_ms, so it does not keep the pair open.
    if (pair.bytes + size > bytes_per_second_) {
        ++counts_.over;
        return;
    }
    pair.bytes += static_cast<uint32_t>(size);
    pair.heard_ms = now_ms;
    out.push_back({pair.ends[1 - side], std::vector<uint8_t>(data, data + size)});
    ++counts_.passed;
}
