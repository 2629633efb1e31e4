/*
 * Finds a UDP path between a joining machine and a host through a coordinator that both can reach.
 * The host registers for a code, keeps that registration fresh, and answers or opens paths as
 * joiners ask. The joiner looks the code up, then tries its wanted paths in a fixed order until
 * one answers or none is left. Both are state machines without a clock: the caller passes now_ms
 * to tick again and again, and tick takes the waiting datagrams before it sends what is due.
 * Packets go over the NetTransport given to the constructor, so a path is tried from that
 * transport's own port.
 */
#include "netplay/coord_link.h"

#include <algorithm>


namespace {

// Datagrams a host takes in one tick at most; the rest wait for the next.
// A hole's answer is as long as the hole, so this only bounds the work.
constexpr uint32_t DATAGRAMS_PER_TICK = 200;
// Requests for a pair of the relay (each one a pair opened).
constexpr uint32_t RELAY_ASKS_MAX = 3;
// Joiners punched towards and relay pairs bound that a host remembers for
// the lobby's paths: the newest, more than a game's machines.
constexpr size_t REMEMBERED_MAX = 64;

std::vector<uint8_t> prefix()
{
    // sizeof counts the whole array, so COORD_MAGIC must stay an array; with a pointer the prefix
    // would take the pointer's size.
    return std::vector<uint8_t>(COORD_MAGIC, COORD_MAGIC + sizeof COORD_MAGIC);
}

bool read(const NetDatagram &d, CoordPacket &packet)
{
    // The reason is dropped: both take methods pass over a datagram that does not parse without a
    // word.
    std::string reason;
    return coord_read(d.bytes.data(), d.bytes.size(), packet, reason);
}

CoordAddress from_of(const NetDatagram &d)
{
    CoordAddress a;
    a.ipv4 = d.ipv4;
    a.port = d.port;
    return a;
}

// A relay's address of 0 is the coordinator's own.
CoordAddress relay_at(const CoordAddress &relay, const CoordAddress &coordinator)
{
    CoordAddress a = relay;
    // Only the address is filled in; the port stays the offer's. It must be done before the relay
    // is stored, because replies are later matched against their real source address.
    if (a.ipv4 == 0)
        a.ipv4 = coordinator.ipv4;
    return a;
}

void send_on(NetTransport &transport, const CoordAddress &to, const CoordPacket &packet)
{
    transport.send_datagram({to.ipv4, to.port, coord_write(packet)});
}

bool held(const std::vector<CoordAddress> &all, const CoordAddress &a)
{
    return std::find(all.begin(), all.end(), a) != all.end();
}

// Adds a to the newest remembered, forgetting the oldest past the bound.
void remember(std::vector<CoordAddress> &all, const CoordAddress &a)
{
    // An address already held keeps its place, so meeting it again does not make it newer.
    if (held(all, a))
        return;
    // With 64 held, a new address pushes out the first one, and CoordHost::path_of then calls that
    // one direct.
    if (all.size() >= REMEMBERED_MAX)
        all.erase(all.begin());
    all.push_back(a);
}

} // namespace

const char *coord_path_name(CoordPath path)
{
    // Indexed by the value of CoordPath, so the names must stay in the enum's order.
    static const char *const NAMES[] = {"", "Direct", "Mapped", "Punched", "Relayed"};
    return path <= COORD_PATH_RELAYED ? NAMES[path] : "";
}

bool coord_resolve(const std::string &text, CoordAddress &address, std::string &reason)
{
    return net_resolve(text, COORD_DEFAULT_PORT, address.ipv4, address.port, reason);
}

// ---- The host's part.

CoordHost::CoordHost(NetTransport &transport, const CoordAddress &coordinator,
                     const std::string &coordinator_text, const CoordGameInfo &game)
    : transport_(transport), coordinator_(coordinator), coordinator_text_(coordinator_text),
      game_(game)
{
    transport_.keep_datagrams(prefix());
}

void CoordHost::send(const CoordAddress &to, const CoordPacket &packet)
{
    send_on(transport_, to, packet);
}

// One packet serves as first registration, retry and refresh. It carries the token of the last
// COORD_REGISTERED, and the game and mapped address as they are now.
void CoordHost::register_now(uint32_t now_ms)
{
    CoordPacket p;
    p.kind = COORD_REGISTER;
    p.reg.token = token_;
    p.reg.game = game_;
    p.reg.mapped = mapped_;
    mapped_changed_ = false;
    // Set at the first send only: status measures the wait for a first answer from here, and
    // retries must not restart it.
    if (!ever_sent_)
        first_ms_ = now_ms;
    ever_sent_ = true;
    sent_ms_ = now_ms;
    send(coordinator_, p);
}

void CoordHost::set_mapped(const CoordAddress &mapped)
{
    // Without this, a caller that sets the same address repeatedly would make each tick register
    // again.
    if (mapped == mapped_)
        return;
    mapped_ = mapped;
    mapped_changed_ = true;
}

void CoordHost::set_game(const CoordGameInfo &game)
{
    // Sets no flag, unlike set_mapped: the new game goes out with the next registration that is
    // due.
    game_ = game;
}

void CoordHost::end()
{
    // Without a code there is nothing to name in the packet. Call end last: it is sent once, and a
    // later tick would register again when its interval has passed.
    if (code_.empty())
        return;
    CoordPacket p;
    p.kind = COORD_UNREGISTER;
    p.unregister = {code_, token_};
    send(coordinator_, p);
}

void CoordHost::take(const NetDatagram &d, uint32_t now_ms)
{
    CoordPacket p;
    if (!read(d, p))
        return;
    const CoordAddress from = from_of(d);
    switch (p.kind) {
    case COORD_REGISTERED:
        // The code and token decide which later packets this host obeys, so they are taken from
        // the coordinator alone.
        if (!(from == coordinator_))
            return;
        code_ = p.registered.code;
        token_ = p.registered.token;
        answered_ = true;
        answered_ms_ = now_ms;
        refused_ = 0;
        return;
    case COORD_REFUSED:
        if (from == coordinator_) {
            // A refusal counts as an answer but leaves code_ and token_ alone. refused_ holds
            // until a COORD_REGISTERED clears it; meanwhile tick asks at its retry interval and
            // status shows the refusal.
            answered_ = true;
            answered_ms_ = now_ms;
            refused_ = p.refused.why;
        }
        return;
    case COORD_HOLE:
        // A joiner trying a path: the same datagram back tells it the path
        // holds. Only for this host's own code.
        if (!code_.empty() && p.hole.code == code_)
            send(from, p);
        return;
    case COORD_PUNCH:
        // From the coordinator only: anyone else could aim the host's
        // holes at a third address.
        if (!(from == coordinator_) || p.punch.code != code_)
            return;
        // Kept apart from punching_, whose entries expire: path_of needs the address after the
        // punching has ended.
        remember(punched_, p.punch.joiner);
        // A full list drops the new request. last_ms is set one interval back, so the first hole
        // leaves in this same tick.
        if (punching_.size() < REMEMBERED_MAX)
            punching_.push_back({p.punch.joiner, now_ms, now_ms - COORD_HOLE_EVERY_MS});
        return;
    case COORD_RELAY_OFFER:
        // Side 0 is the host's end of a relay pair; the joiner accepts side 1.
        if (!(from == coordinator_) || p.offer.code != code_ || p.offer.side != 0)
            return;
        // The last send is set back 1000 ms, which makes the first bind due at once while
        // COORD_ASK_EVERY_MS is at most 1000. Unsigned wrap does no harm: at now_ms 400 it stores
        // 4294966696, and 400 minus that is again 1000.
        if (binding_.size() < REMEMBERED_MAX)
            binding_.push_back({relay_at(p.offer.relay, coordinator_), p.offer.ticket, now_ms,
                                now_ms - 1000, false});
        return;
    case COORD_RELAY_BOUND:
        // Matched by relay address and ticket, not by the coordinator's address, since a relay may
        // be elsewhere. The entry is only marked here; tick erases it.
        for (Binding &b : binding_)
            if (b.relay == from && b.ticket == p.bind.ticket && !b.bound) {
                b.bound = true;
                remember(relays_, b.relay);
            }
        return;
    default:
        return;
    }
}

void CoordHost::tick(uint32_t now_ms)
{
    // The long refresh interval holds only after an answer that was no refusal; otherwise the host
    // retries every four ask intervals. The differences are unsigned and survive the clock's wrap:
    // sent at 4294967000 and now 200 gives 496.
    const uint32_t every = answered_ && refused_ == 0 ? COORD_REFRESH_MS : COORD_ASK_EVERY_MS * 4;
    if (!ever_sent_ || mapped_changed_ || now_ms - sent_ms_ >= every)
        register_now(now_ms);
    NetDatagram d;
    // The count is tested first, so at the bound no further datagram is taken out and lost.
    for (uint32_t n = 0; n < DATAGRAMS_PER_TICK && transport_.take_datagram(d); ++n)
        take(d, now_ms);
    // erase returns the next entry, so only the path that keeps an entry may advance the iterator.
    // Age is tested before sending, so an expired entry sends nothing more.
    for (auto it = punching_.begin(); it != punching_.end();) {
        if (now_ms - it->since_ms >= COORD_HOST_PUNCH_MS) {
            it = punching_.erase(it);
            continue;
        }
        if (now_ms - it->last_ms >= COORD_HOLE_EVERY_MS) {
            it->last_ms = now_ms;
            CoordPacket hole;
            hole.kind = COORD_HOLE;
            hole.hole.code = code_;
            send(it->to, hole);
        }
        ++it;
    }
    for (auto it = binding_.begin(); it != binding_.end();) {
        if (it->bound || now_ms - it->since_ms >= COORD_HOST_PUNCH_MS) {
            it = binding_.erase(it); // a bound pair's address is in relays_
            continue;
        }
        if (now_ms - it->last_ms >= COORD_ASK_EVERY_MS) {
            it->last_ms = now_ms;
            CoordPacket bind;
            bind.kind = COORD_RELAY_BIND;
            bind.bind = {it->ticket, 0};
            send(it->relay, bind);
        }
        ++it;
    }
}

std::string CoordHost::status(uint32_t now_ms) const
{
    if (refused_ == COORD_WHY_SLOW_DOWN)
        return "The coordinator at " + coordinator_text_ + " asks to wait: too many codes";
    if (refused_ != 0)
        return "The coordinator at " + coordinator_text_ + " has no room";
    // Answers renew answered_ms_, so a code not confirmed for COORD_EXPIRY_MS is no longer shown,
    // and the text falls through to the lines below.
    if (!code_.empty() && now_ms - answered_ms_ < COORD_EXPIRY_MS)
        return "Code " + code_;
    if (ever_sent_ && now_ms - first_ms_ >= COORD_ANSWER_WAIT_MS)
        return "No coordinator answers at " + coordinator_text_;
    return "Registering at " + coordinator_text_;
}

CoordPath CoordHost::path_of(uint32_t ipv4, uint16_t port) const
{
    CoordAddress a;
    a.ipv4 = ipv4;
    a.port = port;
    // Relays come first, so an address in both lists counts as relayed. An address in neither is
    // called direct, which includes a joiner that came by the mapped port: the host does not tell
    // these apart.
    if (held(relays_, a))
        return COORD_PATH_RELAYED;
    if (held(punched_, a))
        return COORD_PATH_PUNCHED;
    return COORD_PATH_DIRECT;
}

// ---- The joiner's part.

CoordJoin::CoordJoin(NetTransport &transport, const CoordAddress &coordinator,
                     const std::string &coordinator_text, const std::string &code, unsigned paths)
    : transport_(transport), coordinator_(coordinator), coordinator_text_(coordinator_text),
      code_(code), paths_(paths), nonce_(static_cast<uint32_t>(transport.port()) * 2654435761u)
{
    // nonce_ above comes from the local port times an odd number modulo 2^32, so different ports
    // give different nonces; port 2 gives 1013904226.
    transport_.keep_datagrams(prefix());
}

void CoordJoin::send(const CoordAddress &to, const CoordPacket &packet)
{
    send_on(transport_, to, packet);
}

// Every ask of this joiner carries the same nonce, so a late answer to an earlier ask still fits.
void CoordJoin::ask(CoordKind kind)
{
    CoordPacket p;
    p.kind = kind;
    p.ask = {code_, nonce_};
    send(coordinator_, p);
}

// The host sends this datagram back as it came, so its return shows that the path works both ways.
void CoordJoin::hole(const CoordAddress &to)
{
    CoordPacket p;
    p.kind = COORD_HOLE;
    p.hole.code = code_;
    send(to, p);
}

void CoordJoin::fail(const std::string &reason)
{
    step_ = STEP_FAILED;
    reason_ = reason;
}

void CoordJoin::enter(Step step, uint32_t now_ms)
{
    step_ = step;
    // Each step's waiting time runs from here, so a slow step takes nothing from the next.
    step_ms_ = now_ms;
    sent_ms_ = now_ms - 1000; // sends at once
    asked_ms_ = now_ms - 1000;
}

// The next path wanted and open, or the end of the paths.
void CoordJoin::next(uint32_t now_ms)
{
    // Relies on the Step values standing in the order of trying, and only moves forward, so no
    // path is tried twice. From STEP_DIRECT with no mapped address found, it goes on to STEP_PUNCH
    // if punching is wanted. From STEP_RELAY the loop does not run and the join fails.
    for (int s = step_ + 1; s <= STEP_RELAY; ++s) {
        const Step step = static_cast<Step>(s);
        if ((step == STEP_DIRECT && wants(COORD_PATH_DIRECT)) ||
            (step == STEP_MAPPED && wants(COORD_PATH_MAPPED) && !found_.mapped.none()) ||
            (step == STEP_PUNCH && wants(COORD_PATH_PUNCHED)) ||
            (step == STEP_RELAY && wants(COORD_PATH_RELAYED))) {
            enter(step, now_ms);
            return;
        }
    }
    if (relay_refused_ || !wants(COORD_PATH_RELAYED))
        fail("Both routers change ports and relaying is off");
    else
        fail("UDP is blocked on this network");
}

void CoordJoin::take(const NetDatagram &d, uint32_t now_ms)
{
    CoordPacket p;
    if (!read(d, p))
        return;
    const CoordAddress from = from_of(d);
    // Whatever comes from the coordinator's address and port ends in this branch. A relay on the
    // same machine must therefore answer from another port for its COORD_RELAY_BOUND to be seen
    // below.
    if (from == coordinator_) {
        if (p.kind == COORD_REFUSED && p.refused.nonce == nonce_) {
            if (p.refused.why == COORD_WHY_NO_GAME)
                fail("No game has the code " + code_);
            else if (p.refused.why == COORD_WHY_SLOW_DOWN)
                fail("The coordinator at " + coordinator_text_ +
                     " asks to wait: too many look-ups");
            else if (p.refused.why == COORD_WHY_FULL)
                fail("The relay at " + coordinator_text_ + " is full");
            else if (step_ == STEP_RELAY && p.refused.why == COORD_WHY_NO_RELAY) {
                // Set before next, which chooses its failure text by it.
                relay_refused_ = true;
                next(now_ms);
            }
            return;
        }
        // Look-ups repeat, so several answers may arrive. Without the step test, a second one
        // would call next again and skip a path.
        if (p.kind == COORD_FOUND && p.found.nonce == nonce_ && step_ == STEP_LOOKUP) {
            found_ = p.found;
            next(now_ms);
            return;
        }
        // The first offer is kept and later ones ignored, so the ticket does not change while
        // binds are under way.
        if (p.kind == COORD_RELAY_OFFER && p.offer.nonce == nonce_ && p.offer.side == 1 &&
            step_ == STEP_RELAY && !offered_) {
            offer_ = p.offer;
            offer_.relay = relay_at(p.offer.relay, coordinator_);
            offered_ = true;
            sent_ms_ = now_ms - 1000;
        }
        return;
    }
    // The path is named by the current step and the sender. A late echo of a direct hole that
    // arrives during STEP_PUNCH therefore counts as punched.
    const bool hole_back = p.kind == COORD_HOLE && p.hole.code == code_;
    if (hole_back && step_ == STEP_DIRECT && from == found_.host) {
        path_ = COORD_PATH_DIRECT;
    } else if (hole_back && step_ == STEP_MAPPED && from == found_.mapped) {
        path_ = COORD_PATH_MAPPED;
    } else if (hole_back && step_ == STEP_PUNCH && from == found_.host) {
        path_ = COORD_PATH_PUNCHED;
    } else if (p.kind == COORD_RELAY_BOUND && step_ == STEP_RELAY && offered_ &&
               from == offer_.relay && p.bind.ticket == offer_.ticket) {
        path_ = COORD_PATH_RELAYED;
        address_ = coord_address_text(offer_.relay);
        step_ = STEP_DONE;
        return;
    } else {
        return;
    }
    address_ = coord_address_text(from);
    step_ = STEP_DONE;
}

bool CoordJoin::tick(uint32_t now_ms)
{
    // The look-up starts at the first tick, not at construction, so time spent before it does not
    // count as waiting.
    if (!started_) {
        started_ = true;
        enter(STEP_LOOKUP, now_ms);
    }
    NetDatagram d;
    // Stops at the datagram that settles the join; those behind it stay with the transport.
    while (step_ != STEP_DONE && step_ != STEP_FAILED && transport_.take_datagram(d))
        take(d, now_ms);
    if (step_ == STEP_DONE || step_ == STEP_FAILED)
        return true;
    // Computed after the datagrams are taken, because take may have entered a new step and reset
    // its times.
    const uint32_t waited = now_ms - step_ms_;
    const bool ask_due = now_ms - sent_ms_ >= COORD_ASK_EVERY_MS;
    const bool hole_due = now_ms - sent_ms_ >= COORD_HOLE_EVERY_MS;
    switch (step_) {
    case STEP_LOOKUP:
        // With no answer there are no addresses to try, so this timeout fails outright instead of
        // calling next.
        if (waited >= COORD_ANSWER_WAIT_MS) {
            fail("No coordinator answers at " + coordinator_text_);
            return true;
        }
        if (ask_due) {
            sent_ms_ = now_ms;
            ask(COORD_LOOKUP);
        }
        break;
    case STEP_DIRECT:
    case STEP_MAPPED:
        // The step entered by next sends its first packet on the following tick.
        if (waited >= COORD_DIRECT_WAIT_MS) {
            next(now_ms);
            break;
        }
        if (hole_due) {
            sent_ms_ = now_ms;
            hole(step_ == STEP_DIRECT ? found_.host : found_.mapped);
        }
        break;
    case STEP_PUNCH:
        if (waited >= COORD_PUNCH_WAIT_MS) {
            next(now_ms);
            break;
        }
        // The ask goes now and then (it may be lost), the holes often.
        if (now_ms - asked_ms_ >= 2 * COORD_ASK_EVERY_MS) {
            asked_ms_ = now_ms;
            ask(COORD_PUNCH_ASK);
        }
        // These holes open this side's router towards the host, while the ask makes the
        // coordinator tell the host to send its own. Both are needed when each router lets in only
        // replies.
        if (hole_due) {
            sent_ms_ = now_ms;
            hole(found_.host);
        }
        break;
    case STEP_RELAY:
        if (waited >= COORD_RELAY_WAIT_MS) {
            next(now_ms);
            break;
        }
        if (ask_due) {
            sent_ms_ = now_ms;
            if (!offered_) {
                // The counter passes at 0, 1 and 2, so three asks go out; after that the step only
                // waits for an offer or its timeout.
                if (relay_asks_++ < RELAY_ASKS_MAX)
                    ask(COORD_RELAY_ASK);
            } else {
                CoordPacket bind;
                bind.kind = COORD_RELAY_BIND;
                bind.bind = {offer_.ticket, 1};
                send(offer_.relay, bind);
            }
        }
        break;
    default:
        break;
    }
    // next may have run out of paths above, so a failure is reported in the same tick.
    return step_ == STEP_DONE || step_ == STEP_FAILED;
}

std::string CoordJoin::doing() const
{
    switch (step_) {
    case STEP_LOOKUP:
        return "Asking " + coordinator_text_ + " for " + code_;
    case STEP_DIRECT:
        return "Trying the host's address";
    case STEP_MAPPED:
        return "Trying the host's mapped port";
    case STEP_PUNCH:
        return "Punching through the routers";
    case STEP_RELAY:
        return "Asking for the relay";
    case STEP_DONE:
        return std::string(coord_path_name(path_)) + " to " + address_;
    default:
        // Reached by STEP_FAILED, so the caller reads the reason of a failed join here.
        return reason_;
    }
}
