// The loopback's links are records on the net; what travels is a flight,
// due at a time on the net's clock. A transport keeps its events, its
// relay's rule and its links by number, and asks the net for the rest.
#include "net/loopback.h"

#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <set>

namespace {

// The ports the net gives out first, as a system gives ephemeral ones.
constexpr uint16_t FIRST_PORT = 49152;

} // namespace

// Which end of link is link number at port: 0 or 1.
int LoopbackNet::end_at(const Link &link, uint16_t port, int number)
{
    return link.ends[0].port == port && link.ends[0].link == number ? 0 : 1;
}

class LoopbackTransport final : public NetTransport {
public:
    explicit LoopbackTransport(LoopbackNet &net)
        : net_(&net), wake_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        net.attach(this);
    }
    ~LoopbackTransport() override
    {
        if (net_)
            net_->detach(this);
        if (wake_ >= 0)
            ::close(wake_);
    }
    LoopbackTransport(const LoopbackTransport &) = delete;
    LoopbackTransport &operator=(const LoopbackTransport &) = delete;

    bool listen(const std::string &address, uint16_t port, int links, const NetAnswer &answer,
                std::string &reason) override
    {
        in_addr ip;
        if (!net_ || started_) {
            reason = "Already started";
            return false;
        }
        if (inet_pton(AF_INET, address.c_str(), &ip) != 1) {
            reason = "Not an IPv4 address: " + address;
            return false;
        }
        if (port != 0 && port != port_) {
            if (net_->ports_.count(port)) {
                reason = "Cannot listen on UDP port " + std::to_string(port) +
                         " (Address already in use)";
                return false;
            }
            net_->ports_.erase(port_);
            port_ = port;
            net_->ports_[port_] = this;
        }
        started_ = true;
        listening_ = true;
        ipv4_ = ip.s_addr;
        links_max_ = links;
        NetAnswer mine = answer;
        if (mine.port == 0)
            mine.port = port_;
        set_answer(mine);
        return true;
    }
    bool connect(const std::string &address, std::string &reason) override
    {
        uint32_t ip;
        uint16_t port;
        if (!net_resolve(address, NET_DEFAULT_PORT, ip, port, reason))
            return false;
        if (!net_ || started_) {
            reason = "Already started";
            return false;
        }
        started_ = true;
        net_->connect(this, ip, port);
        return true;
    }
    uint16_t port() const override { return port_; }

    void send(int link, uint8_t channel, std::vector<uint8_t> bytes) override
    {
        if (net_ && !finished_)
            net_->send(this, link, channel, std::move(bytes));
    }
    // Each travels alone: the loopback has no datagrams to share.
    void send_together(int link, uint8_t channel,
                       std::vector<std::vector<uint8_t>> packets) override
    {
        for (std::vector<uint8_t> &bytes : packets)
            send(link, channel, std::move(bytes));
    }
    // Both copies travel alike, each lost or not by its own draw.
    void send_twice(int link) override { twice_.insert(link); }
    bool sends_twice(int link) const override { return twice_.count(link) > 0; }
    void close(int link, uint32_t data = 0) override
    {
        if (net_ && !finished_)
            net_->close(this, link, data);
    }
    void close_all(uint32_t) override
    {
        if (!net_ || finished_)
            return;
        for (const auto &l : links_)
            net_->close(this, l.first, 0);
        finished_ = true;
    }
    // Kept, though no LAN query reaches the loopback.
    void set_answer(const NetAnswer &answer) override { answer_ = answer; }
    void set_relay(uint32_t round, const std::vector<RelayLink> &links, uint32_t until) override
    {
        relay_.set(round, links, until);
    }
    uint32_t stop_relay(uint8_t machine) override { return relay_.stop(machine); }

    bool poll(NetEvent &event) override
    {
        if (events_.empty())
            return false;
        event = std::move(events_.front());
        events_.pop_front();
        event.age_ms = (net_ ? net_->now_ms() : event.arrived_ms) - event.arrived_ms;
        uint64_t count;
        if (events_.empty() && read(wake_, &count, sizeof count) < 0) {
            // Not ready already: nothing to take back.
        }
        return true;
    }
    int wake_fd() const override { return wake_; }
    // The loopback's delays exactly: no jitter.
    NetLinkFigures figures(int link) const override
    {
        auto it = links_.find(link);
        if (!net_ || it == links_.end())
            return {0, 0};
        return {2 * net_->one_way_ms(*it->second), 0};
    }
    // The loopback never throttles.
    uint32_t throttle(int link) const override
    {
        return links_.count(link) ? NET_THROTTLE_SCALE : 0;
    }

    // The net's side.
    void push(NetEvent event)
    {
        if (finished_)
            return;
        event.arrived_ms = net_->now_ms();
        event.age_ms = 0;
        events_.push_back(std::move(event));
        const uint64_t one = 1;
        if (events_.size() == 1 && write(wake_, &one, sizeof one) < 0) {
            // Full already: it reads ready, which is all it is for.
        }
    }

    LoopbackNet *net_;
    int wake_;
    uint16_t port_ = 0;
    bool started_ = false;
    bool listening_ = false;
    bool finished_ = false; // close_all: no event comes after
    uint32_t ipv4_ = 0;     // listened on; 0 every interface
    int links_max_ = 0;
    int next_link_ = 1;
    std::map<int, LoopbackNet::Link *> links_; // the links it holds, by number
    std::deque<NetEvent> events_;
    NetRelayRule relay_;
    std::set<int> twice_;
    NetAnswer answer_ = {};
};

LoopbackNet::LoopbackNet(uint32_t start_ms, uint32_t seed)
    : time_(start_ms), random_(seed ? seed : 1), made_(0), next_port_(FIRST_PORT)
{}

LoopbackNet::~LoopbackNet()
{
    for (auto &p : ports_)
        p.second->net_ = nullptr;
}

std::unique_ptr<NetTransport> LoopbackNet::transport()
{
    return std::unique_ptr<NetTransport>(new LoopbackTransport(*this));
}

void LoopbackNet::attach(LoopbackTransport *transport)
{
    while (ports_.count(next_port_) || next_port_ == NET_DEFAULT_PORT || next_port_ == 0)
        ++next_port_;
    transport->port_ = next_port_++;
    ports_[transport->port_] = transport;
}

// A transport destroyed: its links are dead at its end, and every far end
// that still holds one stops hearing it from now.
void LoopbackNet::detach(LoopbackTransport *transport)
{
    for (auto &held : transport->links_) {
        Link &l = *held.second;
        const int mine = end_at(l, transport->port_, held.first);
        l.ends[mine].open = false;
        l.ends[mine].dead = true;
        hear_silence(l, mine);
    }
    ports_.erase(transport->port_);
    waiting_.erase(transport->port_);
    stopped_since_.erase(transport->port_);
}

LoopbackTransport *LoopbackNet::listener(uint32_t ipv4, uint16_t port) const
{
    auto it = ports_.find(port);
    if (it == ports_.end() || !it->second->listening_ || it->second->finished_ ||
        (it->second->ipv4_ != 0 && it->second->ipv4_ != ipv4))
        return nullptr;
    return it->second;
}

int LoopbackNet::connect(LoopbackTransport *from, uint32_t ipv4, uint16_t port)
{
    links_.emplace_back(new Link{});
    Link *l = links_.back().get();
    const int number = from->next_link_++;
    l->ends[0] = {from->port_, number, true, false, false, false};
    // The listener's end takes its number when the request reaches it.
    l->ends[1] = {port, 0, false, false, false, false};
    from->links_[number] = l;
    // The listener is looked for at arrival, by the address in the
    // request's data.
    Flight ask = {FLIGHT_CONNECT, l, 1, NET_CHANNEL_RELIABLE, {}, ipv4, 0};
    depart(l, 1, ask);
    flights_.emplace(std::make_pair(time_ + NET_CONNECT_TIMEOUT_MS, made_++),
                     Flight{FLIGHT_CONNECT_TIMEOUT, l, 0, 0, {}, 0, 0});
    return number;
}

uint32_t LoopbackNet::one_way_ms(const Link &link) const
{
    uint32_t ms = 0;
    for (const End &e : link.ends) {
        auto it = delay_ms_.find(e.port);
        ms += it == delay_ms_.end() ? 0 : it->second;
    }
    return ms;
}

void LoopbackNet::depart(Link *link, int to, Flight flight)
{
    const bool reliable = flight.kind != FLIGHT_PACKET || flight.channel == NET_CHANNEL_RELIABLE;
    if (!reliable) {
        uint32_t per_mille = 0;
        for (const End &e : link->ends) {
            auto it = loss_.find(e.port);
            per_mille += it == loss_.end() ? 0 : it->second;
        }
        if (per_mille) {
            // xorshift32: the same seed loses the same packets.
            random_ ^= random_ << 13;
            random_ ^= random_ >> 17;
            random_ ^= random_ << 5;
            if (random_ % 1000 < per_mille)
                return;
        }
    }
    uint64_t due = time_ + one_way_ms(*link);
    if (reliable) {
        due = std::max(due, link->reliable_due[to]);
        link->reliable_due[to] = due;
    }
    flight.link = link;
    flight.to = to;
    flights_.emplace(std::make_pair(due, made_++), std::move(flight));
}

void LoopbackNet::send(LoopbackTransport *from, int link, uint8_t channel,
                       std::vector<uint8_t> bytes)
{
    auto it = from->links_.find(link);
    if (it == from->links_.end())
        return;
    Link *l = it->second;
    const int mine = end_at(*l, from->port_, link);
    if (!l->ends[mine].up || l->ends[mine].closing)
        return;
    if (channel == NET_CHANNEL_UNRELIABLE && from->twice_.count(link))
        depart(l, 1 - mine, {FLIGHT_PACKET, l, 1 - mine, channel, bytes, 0, 0});
    depart(l, 1 - mine, {FLIGHT_PACKET, l, 1 - mine, channel, std::move(bytes), 0, 0});
}

void LoopbackNet::close(LoopbackTransport *from, int link, uint32_t data)
{
    auto it = from->links_.find(link);
    if (it == from->links_.end())
        return;
    Link *l = it->second;
    const int mine = end_at(*l, from->port_, link);
    if (l->ends[mine].closing)
        return;
    l->ends[mine].closing = true;
    if (!l->ends[mine].up) {
        // Never up: given up here at once, and the far end never knew.
        gone(*l, mine, 0);
        return;
    }
    depart(l, 1 - mine, {FLIGHT_CLOSE, l, 1 - mine, NET_CHANNEL_RELIABLE, {}, data, 0});
}

// End of link gives NET_EVENT_GONE with data and holds the link no more.
void LoopbackNet::gone(Link &link, int end, uint32_t data)
{
    End &e = link.ends[end];
    if (!e.open)
        return;
    e.open = false;
    auto it = ports_.find(e.port);
    if (it == ports_.end())
        return;
    it->second->links_.erase(e.link);
    it->second->push({NET_EVENT_GONE, e.link, 0, {}, 0, 0, data});
}

// End silent of link is no longer heard from now: the other end, if it
// still holds the link, is told it is gone NET_LINK_TIMEOUT_MS later.
void LoopbackNet::hear_silence(Link &link, int silent)
{
    flights_.emplace(std::make_pair(time_ + NET_LINK_TIMEOUT_MS, made_++),
                     Flight{FLIGHT_SILENCE, &link, 1 - silent, 0, {}, 0, time_});
}

void LoopbackNet::arrive(const Flight &f)
{
    Link &l = *f.link;
    End &to = l.ends[f.to];
    End &far = l.ends[1 - f.to];
    if (f.kind == FLIGHT_SILENCE) {
        auto since = stopped_since_.find(far.port);
        const bool still = far.dead || (since != stopped_since_.end() && since->second == f.since);
        if (still && !stopped(to.port))
            gone(l, f.to, 0);
        return;
    }
    if (f.kind == FLIGHT_CONNECT_TIMEOUT) {
        if (!to.up)
            gone(l, f.to, 0);
        return;
    }
    if (f.kind == FLIGHT_CONNECT) {
        LoopbackTransport *at = listener(f.data, to.port);
        if (!at || far.dead || far.closing)
            return;
        if (stopped(to.port)) {
            waiting_[to.port].push_back(f);
            return;
        }
        if (static_cast<int>(at->links_.size()) >= at->links_max_)
            return; // a full host does not answer: the maker times out
        to.link = at->next_link_++;
        to.open = true;
        to.up = true;
        at->links_[to.link] = &l;
        at->push({NET_EVENT_CONNECTED, to.link, 0, {}, 0, 0});
        depart(&l, 1 - f.to, {FLIGHT_ACCEPT, &l, 1 - f.to, NET_CHANNEL_RELIABLE, {}, 0, 0});
        return;
    }
    auto port = ports_.find(to.port);
    if (!to.open || port == ports_.end())
        return;
    const bool reliable = f.kind != FLIGHT_PACKET || f.channel == NET_CHANNEL_RELIABLE;
    if (stopped(to.port)) {
        if (reliable)
            waiting_[to.port].push_back(f);
        return;
    }
    LoopbackTransport &t = *port->second;
    switch (f.kind) {
    case FLIGHT_ACCEPT:
        if (!to.up && !to.closing) {
            to.up = true;
            t.push({NET_EVENT_CONNECTED, to.link, 0, {}, 0, 0});
        }
        break;
    case FLIGHT_PACKET:
        if (t.events_.size() >= NET_EVENTS_QUEUED_MAX) {
            // As the ENet transport: a reliable packet that cannot be kept
            // closes its link at once.
            if (reliable) {
                gone(l, f.to, 0);
                depart(&l, 1 - f.to, {FLIGHT_CLOSE, &l, 1 - f.to, NET_CHANNEL_RELIABLE, {}, 0, 0});
            }
            break;
        }
        t.push({NET_EVENT_PACKET, to.link, f.channel, f.bytes, 0, 0});
        if (!reliable) {
            std::vector<int> others;
            if (t.relay_.take(to.link, f.bytes.data(), f.bytes.size(), others))
                for (int other : others)
                    send(&t, other, NET_CHANNEL_UNRELIABLE, f.bytes);
        }
        break;
    case FLIGHT_CLOSE:
        gone(l, f.to, f.data);
        if (!far.dead)
            depart(&l, 1 - f.to, {FLIGHT_CLOSED, &l, 1 - f.to, NET_CHANNEL_RELIABLE, {}, 0, 0});
        break;
    case FLIGHT_CLOSED:
        gone(l, f.to, 0);
        break;
    default:
        break;
    }
}

void LoopbackNet::advance(uint32_t ms)
{
    const uint64_t until = time_ + ms;
    while (!flights_.empty() && flights_.begin()->first.first <= until) {
        auto first = flights_.begin();
        time_ = std::max(time_, first->first.first);
        const Flight f = std::move(first->second);
        flights_.erase(first);
        arrive(f);
    }
    time_ = until;
}

void LoopbackNet::set_path(uint16_t port, uint32_t delay_ms, uint32_t loss_per_mille)
{
    delay_ms_[port] = delay_ms;
    loss_[port] = std::min<uint32_t>(loss_per_mille, 1000);
}

void LoopbackNet::set_stopped(uint16_t port, bool stop)
{
    auto at = ports_.find(port);
    if (at == ports_.end() || stop == stopped(port))
        return;
    if (stop) {
        stopped_since_[port] = time_;
        for (auto &held : at->second->links_) {
            Link &l = *held.second;
            hear_silence(l, end_at(l, port, held.first));
        }
        return;
    }
    stopped_since_.erase(port);
    // What waited arrives now, on links the far end still holds; a link
    // the far end gave up on while this one stood still is gone here at
    // once (ENet's own timeout, its clock having jumped).
    std::vector<Flight> waited;
    waited.swap(waiting_[port]);
    waiting_.erase(port);
    for (const Flight &f : waited)
        if (f.kind == FLIGHT_CONNECT || f.link->ends[1 - f.to].open)
            arrive(f);
    std::vector<std::pair<Link *, int>> lost;
    for (auto &held : at->second->links_) {
        Link &l = *held.second;
        const int mine = end_at(l, port, held.first);
        if (l.ends[mine].up && !l.ends[1 - mine].open)
            lost.push_back({&l, mine});
    }
    for (auto &g : lost)
        gone(*g.first, g.second, 0);
}
