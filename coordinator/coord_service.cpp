/*
 * Turns each datagram into answers queued in the caller's vector, with no socket or clock of its
 * own. handle reads a packet and either changes a registration or, after the limit for the
 * sender's address, answers a look-up, punch, relay or list request from the store. Packets for a
 * host go through to_host, which picks the coordinator that must send them, and pass sends what
 * others queued for this one. Relay traffic takes a separate way through handle_relay.
 */
#include "coordinator/coord_service.h"

#include <utility>

namespace {

// Fresh codes tried before a registration is refused as full: with 31^7
// codes a second try is already rare.
constexpr int CODE_TRIES = 8;

// The packet is written to bytes here, so the caller may change it and send it again.
void send(std::vector<CoordOut> &out, const CoordAddress &to, const CoordPacket &packet)
{
    out.push_back({-1, to, coord_write(packet)});
}

// A refused registration or list page carries nonce 0 and an empty code; the other requests get
// back the nonce and code they came with.
void refuse(std::vector<CoordOut> &out, const CoordAddress &to, uint32_t nonce, CoordWhy why,
            const std::string &code)
{
    CoordPacket p;
    p.kind = COORD_REFUSED;
    p.refused = {nonce, why, code};
    send(out, to, p);
}

} // namespace

CoordService::CoordService(CoordStore &store, CoordRelay *relay, std::vector<uint16_t> relay_ports,
                           uint32_t relay_ipv4, uint64_t id, std::function<uint64_t()> draw)
    : store_(store), relay_(relay), relay_ports_(std::move(relay_ports)), relay_ipv4_(relay_ipv4),
      id_(id), draw_(std::move(draw))
{
}

// 0 in a COORD_REGISTER means the host has no token yet, so a token of 0 could never be used to
// refresh. The loop ends only if draw_ gives something other than 0 in time.
uint64_t CoordService::nonzero_draw()
{
    uint64_t value = 0;
    while (value == 0)
        value = draw_();
    return value;
}

// A token the store still holds refreshes its entry under the same code, without passing the
// limit. No token, or one that is unknown or lapsed, leads to a new code and a new token; the old
// token is not taken over.
void CoordService::registration(const CoordAddress &from, const CoordRegister &reg,
                                uint32_t now_ms, std::vector<CoordOut> &out)
{
    CoordEntry entry;
    if (reg.token != 0 && store_.find_by_token(reg.token, now_ms, entry)) {
        // The token owns the code: its host may have moved (a router that
        // gave it another port), so the address is the one it came from.
        entry.host = from;
        entry.mapped = reg.mapped;
        entry.game = reg.game;
        // The host now talks to this coordinator, so packets for it must leave from here even if
        // another one made the entry.
        entry.home = id_;
        store_.refresh(entry, now_ms, COORD_EXPIRY_MS);
        ++counts_.refreshed;
    } else {
        if (!limit_.take(from.ipv4, COORD_LIMIT_REGISTER, now_ms)) {
            ++counts_.slowed;
            refuse(out, from, 0, COORD_WHY_SLOW_DOWN, "");
            return;
        }
        entry = {"", nonzero_draw(), from, reg.mapped, reg.game, id_};
        bool made = false;
        // Each try draws a new code and keeps the token. create refuses a code in use, so a
        // running game cannot be overwritten.
        for (int i = 0; i < CODE_TRIES && !made; ++i) {
            entry.code = coord_code_make(draw_());
            made = store_.create(entry, now_ms, COORD_EXPIRY_MS);
        }
        if (!made) {
            refuse(out, from, 0, COORD_WHY_FULL, "");
            return;
        }
        ++counts_.registered;
    }
    CoordPacket reply;
    reply.kind = COORD_REGISTERED;
    reply.registered = {entry.code, entry.token, from};
    send(out, from, reply);
}

// With another coordinator as home the store queues the packet there; if forward returns false it
// goes out from here. The bytes are moved only after forward has had its look at them.
void CoordService::to_host(const CoordEntry &entry, const CoordPacket &packet,
                           std::vector<CoordOut> &out)
{
    CoordForward forward = {entry.host, coord_write(packet)};
    if (entry.home == id_ || !store_.forward(entry.home, forward))
        out.push_back({-1, forward.to, std::move(forward.bytes)});
}

void CoordService::relay_pair(const CoordAddress &from, const CoordAsk &ask,
                              const CoordEntry &entry, uint32_t now_ms,
                              std::vector<CoordOut> &out)
{
    // Checked before a pair is opened, so a request that is refused takes none up.
    if (!relay_ || !entry.game.relay_allowed) {
        refuse(out, from, ask.nonce, COORD_WHY_NO_RELAY, ask.code);
        return;
    }
    const uint64_t ticket = nonzero_draw();
    const int pair = relay_->open(ticket, now_ms);
    if (pair < 0) {
        refuse(out, from, ask.nonce, COORD_WHY_FULL, ask.code);
        return;
    }
    CoordPacket offer;
    offer.kind = COORD_RELAY_OFFER;
    // Both ends get the same relay address and ticket. The asker is side 1 with the host as its
    // peer, the host side 0 with the asker as its peer. relay_ports_ must hold a port for each
    // pair the relay can return.
    offer.offer = {ask.nonce, ask.code, {relay_ipv4_, relay_ports_[pair]}, ticket, 1, entry.host};
    send(out, from, offer);
    // The host asked nothing, so there is no nonce to give back.
    offer.offer.nonce = 0;
    offer.offer.side = 0;
    offer.offer.peer = from;
    to_host(entry, offer, out);
}

void CoordService::handle(const CoordAddress &from, const uint8_t *data, size_t size,
                          uint32_t now_ms, std::vector<CoordOut> &out)
{
    CoordPacket p;
    std::string reason;
    // What cannot be read is counted and gets no answer.
    if (!coord_read(data, size, p, reason)) {
        ++counts_.unknown;
        return;
    }
    switch (p.kind) {
    case COORD_REGISTER:
        registration(from, p.reg, now_ms, out);
        return;
    case COORD_UNREGISTER: {
        CoordEntry entry;
        // Codes are handed around to joiners, so the code alone does not remove a game; the token
        // must fit as well.
        if (store_.find(p.unregister.code, now_ms, entry) && entry.token == p.unregister.token)
            store_.remove(entry);
        return;
    }
    case COORD_LOOKUP:
    case COORD_PUNCH_ASK:
    case COORD_RELAY_ASK:
    case COORD_LIST_ASK:
        break;
    default:
        ++counts_.unknown;
        return;
    }
    // Counted before the limit, so the slowed ones are among the look-ups.
    ++counts_.lookups;
    if (!limit_.take(from.ipv4, COORD_LIMIT_LOOKUP, now_ms)) {
        ++counts_.slowed;
        refuse(out, from, p.kind == COORD_LIST_ASK ? 0 : p.ask.nonce, COORD_WHY_SLOW_DOWN,
               p.kind == COORD_LIST_ASK ? "" : p.ask.code);
        return;
    }
    if (p.kind == COORD_LIST_ASK) {
        std::vector<CoordEntry> entries;
        CoordPacket reply;
        reply.kind = COORD_LIST;
        reply.list.total = store_.list(p.list_ask.offset, COORD_LIST_PAGE, now_ms, entries);
        reply.list.offset = p.list_ask.offset;
        for (const CoordEntry &e : entries)
            reply.list.entries.push_back({e.code, e.game});
        send(out, from, reply);
        return;
    }
    CoordEntry entry;
    if (!store_.find(p.ask.code, now_ms, entry)) {
        refuse(out, from, p.ask.nonce, COORD_WHY_NO_GAME, p.ask.code);
        return;
    }
    if (p.kind == COORD_RELAY_ASK) {
        relay_pair(from, p.ask, entry, now_ms, out);
        return;
    }
    // The host is told the asker's address, and the code then goes on to the COORD_FOUND below, so
    // both ends learn of each other from one request.
    if (p.kind == COORD_PUNCH_ASK) {
        CoordPacket punch;
        punch.kind = COORD_PUNCH;
        punch.punch = {entry.code, from};
        to_host(entry, punch, out);
    }
    CoordPacket found;
    found.kind = COORD_FOUND;
    found.found = {p.ask.nonce, entry.code, entry.host, entry.mapped, from, entry.game};
    send(out, from, found);
}

void CoordService::handle_relay(int pair, const CoordAddress &from, const uint8_t *data,
                                size_t size, uint32_t now_ms, std::vector<CoordOut> &out)
{
    if (!relay_)
        return;
    std::vector<CoordRelay::Send> sends;
    relay_->take(pair, from, data, size, now_ms, sends);
    // The pair goes along as the socket, so the datagram leaves from the port it came to.
    for (CoordRelay::Send &s : sends)
        out.push_back({pair, s.to, std::move(s.bytes)});
}

void CoordService::pass(uint32_t now_ms, std::vector<CoordOut> &out)
{
    std::vector<CoordForward> forwarded;
    store_.take_forwarded(id_, forwarded);
    for (CoordForward &f : forwarded)
        out.push_back({-1, f.to, std::move(f.bytes)});
    if (relay_)
        relay_->lapse(now_ms);
}
