// The network's clock, the lookup of an address, the relay's rule, and
// the LAN query of hosts (a socket of its own, apart from any transport).
#include "net/transport.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

// Looks up addresses, decides which command packets a host sends on and which LAN queries it
// answers, and finds hosts on the local network. Times are 32-bit milliseconds that wrap, so the
// code tests the difference of two times and never which is larger. A LAN search goes from
// net_broadcast_addresses() to NetDiscovery::query(), which makes the socket, then to gather(),
// which merges the answers into the caller's rows, and to net_forget_silent(), which drops rows
// gone quiet. The relay rule and the answer limit carry state from call to call.
uint32_t net_now_ms()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool net_resolve(const std::string &text, uint16_t default_port, uint32_t &ipv4_host,
                 uint16_t &port, std::string &reason)
{
    std::string name = text;
    port = default_port;
    const size_t colon = text.rfind(':');
    if (text.find('[') != std::string::npos ||
        (colon != std::string::npos && text.find(':') != colon)) {
        reason = "Cannot play over IPv6 (" + text + "): this game speaks IPv4 only";
        return false;
    }
    if (colon != std::string::npos) {
        name = text.substr(0, colon);
        const std::string digits = text.substr(colon + 1);
        // At most five digits keeps std::stol from throwing on a number too large, and digits
        // alone keeps out the signs and spaces it would accept. "99999" passes here and fails the
        // range below; an empty text counts as 0 and fails there too.
        const bool numeric =
            !digits.empty() && digits.size() <= 5 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const long value = numeric ? std::stol(digits) : 0;
        if (value < 1 || value > 65535) {
            reason = "Not a port number: " + digits;
            return false;
        }
        port = static_cast<uint16_t>(value);
    }
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) {
        // This second lookup only chooses the reason: a name with nothing but IPv6 addresses is
        // told apart from one that is not found.
        hints.ai_family = AF_INET6;
        addrinfo *six = nullptr;
        if (!name.empty() && getaddrinfo(name.c_str(), nullptr, &hints, &six) == 0 && six) {
            freeaddrinfo(six);
            reason = "Cannot play over IPv6 (" + name +
                     " has no IPv4 address): this game speaks IPv4 only";
        } else {
            reason = "No IPv4 address for " + (name.empty() ? std::string("\"\"") : name);
        }
        return false;
    }
    ipv4_host = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

void NetRelayRule::set(uint32_t round, const std::vector<NetTransport::RelayLink> &links,
                       uint32_t until)
{
    // The counts belong to a round. A call for the same round with other links or a later until
    // keeps them, so stop() still reports all that was relayed in it.
    if (round != round_)
        std::fill(std::begin(relayed_), std::end(relayed_), 0);
    round_ = round;
    links_ = links;
    until_ = until;
}

uint32_t NetRelayRule::stop(uint8_t machine)
{
    links_.erase(
        std::remove_if(links_.begin(), links_.end(),
                       [&](const NetTransport::RelayLink &l) { return l.machine == machine; }),
        links_.end());
    return machine < NET_MACHINES_MAX ? relayed_[machine] : 0;
}

bool NetRelayRule::take(int link, const uint8_t *bytes, size_t size, std::vector<int> &to)
{
    auto from = std::find_if(links_.begin(), links_.end(),
                             [&](const NetTransport::RelayLink &l) { return l.link == link; });
    if (round_ == 0 || from == links_.end())
        return false;
    NetPacket p;
    std::string reason;
    if (!net_read_packet(bytes, size, p, reason) || p.kind != NET_COMMANDS ||
        p.commands.round != round_)
        return false;
    // All batches are tested before any is counted, so a refused packet leaves relayed_ as it was.
    // With until_ at 100, a batch whose end is 100 (last step 99) passes, and one ending at 101
    // refuses the whole packet.
    for (const NetBatch &b : p.commands.batches)
        if (b.machine != from->machine || b.end > until_)
            return false;
    // A late packet may end before one already relayed: after an end of 40, one of 36 leaves the
    // count at 40.
    for (const NetBatch &b : p.commands.batches)
        relayed_[b.machine] = std::max(relayed_[b.machine], b.end);
    to.clear();
    for (const NetTransport::RelayLink &l : links_)
        if (l.link != link)
            to.push_back(l.link);
    return true;
}

bool NetAnswerLimit::Window::take(uint32_t now_ms, uint32_t most)
{
    // The unsigned difference holds across the clock's wrap: since_ms 4294967096 and now_ms 200
    // give 400, so the second is still running.
    if (now_ms - since_ms >= 1000) {
        since_ms = now_ms;
        count = 0;
    }
    if (count >= most)
        return false;
    ++count;
    return true;
}

bool NetAnswerLimit::take(uint32_t ipv4, uint32_t now_ms)
{
    // Sources whose second is over go first, so one found below has a running window and its count
    // still applies.
    sources_.erase(
        std::remove_if(sources_.begin(), sources_.end(),
                       [now_ms](const Source &s) { return now_ms - s.window.since_ms >= 1000; }),
        sources_.end());
    auto it = std::find_if(sources_.begin(), sources_.end(),
                           [ipv4](const Source &s) { return s.ipv4 == ipv4; });
    // Tested before the total is counted, so a source past its own share uses up none of what is
    // left for the others.
    if (it != sources_.end() && it->window.count >= NET_ANSWERS_PER_SOURCE)
        return false;
    if (!all_.take(now_ms, NET_ANSWERS_PER_SECOND))
        return false;
    if (it == sources_.end())
        sources_.push_back({ipv4, {now_ms, 1}});
    else
        it->window.take(now_ms, NET_ANSWERS_PER_SOURCE);
    return true;
}

namespace {

// Datagrams one gather() reads at most.
constexpr int GATHERED_MAX = 256;

// Two rows alike to the eye: the answer's every field, and the ping to the
// millisecond.
bool same_row(const NetDiscovery::Found &a, const NetDiscovery::Found &b)
{
    // The token and heard_ms are left out, as they move on with each query and would make every
    // answer a change. The port is part of the address by which gather() matches rows.
    const NetAnswer &x = a.answer, &y = b.answer;
    return a.ping_ms == b.ping_ms && x.protocol == y.protocol && x.machines == y.machines &&
           x.capacity == y.capacity && x.players == y.players && x.in_round == y.in_round &&
           x.version == y.version && x.name == y.name;
}

} // namespace

NetDiscovery::NetDiscovery() : socket_(-1)
{}

NetDiscovery::~NetDiscovery()
{
    if (socket_ >= 0)
        ::close(socket_);
}

bool NetDiscovery::query(const std::string &address, uint16_t port, uint32_t now_ms)
{
    if (socket_ < 0) {
        socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        if (socket_ < 0 || setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
            return false;
    }
    sockaddr_in to;
    std::memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1)
        return false;
    NetPacket query;
    query.kind = NET_QUERY;
    query.query_protocol = NET_PROTOCOL_VERSION;
    // The sending time travels as the token and comes back in the answer, where gather() subtracts
    // it: sent at 5000 and read at 5012 is a ping of 12.
    query.query_token = now_ms;
    const std::vector<uint8_t> bytes = net_write_packet(query);
    return sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to),
                  sizeof to) == static_cast<ssize_t>(bytes.size());
}

bool NetDiscovery::gather(uint32_t wait_ms, std::vector<Found> &found)
{
    if (socket_ < 0)
        return false;
    bool changed = false;
    const uint32_t until = net_now_ms() + wait_ms;
    // Bounded in datagrams too: a flood of answers ends the call all the same.
    for (int datagrams = 0; datagrams < GATHERED_MAX; ++datagrams) {
        // Signed, so that a deadline already passed shows as a negative number instead of a huge
        // wait.
        const int32_t left = static_cast<int32_t>(until - net_now_ms());
        pollfd ready = {socket_, POLLIN, 0};
        if (left < 0 || ::poll(&ready, 1, left) <= 0)
            return changed;
        uint8_t bytes[NET_PACKET_MAX];
        sockaddr_in from;
        socklen_t from_size = sizeof from;
        const ssize_t got = recvfrom(socket_, bytes, sizeof bytes, 0,
                                     reinterpret_cast<sockaddr *>(&from), &from_size);
        NetPacket answer;
        std::string reason;
        if (got <= 0 || !net_read_packet(bytes, static_cast<size_t>(got), answer, reason) ||
            answer.kind != NET_ANSWER)
            continue;
        char text[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        // The port is the one the answer names, not the one it came from, so two hosts on one
        // machine stay two rows.
        const std::string address = std::string(text) + ":" + std::to_string(answer.answer.port);
        const uint32_t now = net_now_ms();
        const Found row = {from.sin_addr.s_addr, answer.answer, address, now - answer.answer.token,
                           now};
        auto known = std::find_if(found.begin(), found.end(),
                                  [&](const Found &f) { return f.address == address; });
        if (known == found.end()) {
            found.push_back(row);
            changed = true;
        } else {
            // The row is replaced even when it looks the same, since net_forget_silent() needs the
            // fresh heard_ms.
            changed = changed || !same_row(*known, row);
            *known = row;
        }
    }
    return changed;
}

bool net_forget_silent(std::vector<NetDiscovery::Found> &found, uint32_t now_ms,
                       uint32_t silent_ms)
{
    const size_t before = found.size();
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&](const NetDiscovery::Found &f) {
                                   // A row heard at 1000 with silent_ms 3000 goes at 4000 exactly.
                                   // now_ms must not be earlier than heard_ms, or the difference
                                   // wraps to a huge silence and the row goes.
                                   return now_ms - f.heard_ms >= silent_ms;
                               }),
                found.end());
    return found.size() != before;
}

std::vector<std::string> net_broadcast_addresses()
{
    std::vector<std::string> addresses;
    ifaddrs *all = nullptr;
    if (getifaddrs(&all) == 0) {
        for (const ifaddrs *i = all; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) ||
                !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr)
                continue;
            char text[INET_ADDRSTRLEN] = "";
            const sockaddr_in *b = reinterpret_cast<const sockaddr_in *>(i->ifa_broadaddr);
            if (inet_ntop(AF_INET, &b->sin_addr, text, sizeof text))
                addresses.push_back(text);
        }
        freeifaddrs(all);
    }
    // Added even when the interfaces cannot be listed, so the result is never empty.
    addresses.push_back("127.255.255.255");
    // std::unique drops only equal neighbours, hence the sort before it.
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    return addresses;
}
