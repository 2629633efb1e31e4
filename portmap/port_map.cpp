#include "portmap/port_map.h"

#include <arpa/inet.h>
#include <natpmp.h>
#include <sys/select.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

// One way of asking (UPnP, NAT-PMP) as its thread left it.
struct PortMapAttempt {
    bool asking = false; // started and not over
    std::string why;     // over without a mapping: the router's answer
};

// The state the PortMap and its threads share; each thread holds it too,
// so that a thread left behind by a stop() that gave up still has it.
struct PortMapWork {
    std::mutex lock;
    std::condition_variable changed;
    PortMapResult result;
    bool stopping = false;
    bool done = true; // the thread has ended (or none ran)
    bool removed = false;
    uint16_t port = 0;
    PortMapLimits limits;
    PortMapAttempt attempts[2]; // UPnP's, NAT-PMP's
    int winner = -1;            // the attempt whose mapping is used
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *PORT_MAP_DESCRIPTION = "Coilrunner";
// A gateway of either version answers a search for the first.
constexpr const char *UPNP_GATEWAY_KIND = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";

// What a router granted, and how to renew and remove it.
struct Grant {
    PortMapVia via = PORT_MAP_VIA_NONE;
    std::string address;
    uint16_t public_port = 0;
    uint32_t lease_s = 0;
    // UPnP: the gateway's control address and service, and this machine's
    // address on the local network.
    std::string control_url, service_type, lan_address;
};

// --- UPnP-IGD ---------------------------------------------------------------

bool upnp_add(const Grant &g, uint16_t port, uint32_t lease_s)
{
    const std::string number = std::to_string(port), lease = std::to_string(lease_s);
    return UPNP_AddPortMapping(g.control_url.c_str(), g.service_type.c_str(), number.c_str(),
                               number.c_str(), g.lan_address.c_str(), PORT_MAP_DESCRIPTION, "UDP",
                               nullptr, lease.c_str()) == UPNPCOMMAND_SUCCESS;
}

bool upnp_remove(const Grant &g)
{
    const std::string number = std::to_string(g.public_port);
    return UPNP_DeletePortMapping(g.control_url.c_str(), g.service_type.c_str(), number.c_str(),
                                  "UDP", nullptr) == UPNPCOMMAND_SUCCESS;
}

// Asked before a way adds the mapping: false once the other way has mapped
// the port or the owner stopped, when the router is asked for nothing more.
using Wanted = std::function<bool()>;

bool upnp_map(uint16_t port, const PortMapLimits &limits, const Wanted &wanted, Grant &grant,
              std::string &why)
{
    int error = 0;
    // One search, for the gateway itself: upnpDiscover() would wait the
    // delay once for each of several kinds of device when none answers.
    UPNPDev *devices = upnpDiscoverDevice(UPNP_GATEWAY_KIND, limits.discover_ms, nullptr, nullptr,
                                          UPNP_LOCAL_PORT_ANY, 0, 2, &error);
    if (!devices) {
        why = "no UPnP gateway answers";
        return false;
    }
    UPNPUrls urls;
    IGDdatas data;
    char lan[64] = "";
    const int found = UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan);
    freeUPNPDevlist(devices);
    if (found != 1) {
        if (found != 0)
            FreeUPNPUrls(&urls);
        why = found == 2 ? "the UPnP gateway is not connected" : "no UPnP gateway answers";
        return false;
    }
    grant.control_url = urls.controlURL;
    grant.service_type = data.first.servicetype;
    grant.lan_address = lan;
    FreeUPNPUrls(&urls);
    char external[40] = "";
    if (UPNP_GetExternalIPAddress(grant.control_url.c_str(), grant.service_type.c_str(),
                                  external) != UPNPCOMMAND_SUCCESS ||
        external[0] == '\0') {
        why = "the UPnP gateway has no public address";
        return false;
    }
    if (!wanted())
        return false;
    if (!upnp_add(grant, port, limits.lease_s)) {
        why = "the UPnP gateway refused the port";
        return false;
    }
    grant.via = PORT_MAP_VIA_UPNP;
    grant.address = external;
    grant.public_port = port;
    grant.lease_s = limits.lease_s;
    return true;
}

// --- NAT-PMP ----------------------------------------------------------------

// One request's answer, waiting at most wait_ms (libnatpmp's own retries
// would go on for two minutes).
int natpmp_answer(natpmp_t &n, int wait_ms, natpmpresp_t &answer)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(wait_ms);
    int r = NATPMP_TRYAGAIN;
    while (r == NATPMP_TRYAGAIN) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
        if (left <= 0)
            return NATPMP_TRYAGAIN;
        timeval timeout;
        getnatpmprequesttimeout(&n, &timeout);
        const long long retry_us = 1000000LL * timeout.tv_sec + timeout.tv_usec;
        const long long wait_us = retry_us < left ? (retry_us > 0 ? retry_us : 0) : left;
        timeout.tv_sec = static_cast<time_t>(wait_us / 1000000);
        timeout.tv_usec = static_cast<suseconds_t>(wait_us % 1000000);
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(n.s, &fds);
        select(n.s + 1, &fds, nullptr, nullptr, &timeout);
        r = readnatpmpresponseorretry(&n, &answer);
    }
    return r;
}

// A mapping of UDP port to public_port asked for lease_s (0: removed).
bool natpmp_request(uint16_t port, uint16_t public_port, uint32_t lease_s, int wait_ms,
                    natpmpresp_t &answer)
{
    natpmp_t n;
    if (initnatpmp(&n, 0, 0) < 0)
        return false;
    const bool ok =
        sendnewportmappingrequest(&n, NATPMP_PROTOCOL_UDP, port, public_port, lease_s) >= 0 &&
        natpmp_answer(n, wait_ms, answer) >= 0;
    closenatpmp(&n);
    return ok;
}

bool natpmp_map(uint16_t port, const PortMapLimits &limits, const Wanted &wanted, Grant &grant,
                std::string &why)
{
    natpmp_t n;
    if (initnatpmp(&n, 0, 0) < 0) {
        why = "no gateway for NAT-PMP";
        return false;
    }
    natpmpresp_t answer;
    const bool public_known =
        sendpublicaddressrequest(&n) >= 0 && natpmp_answer(n, limits.natpmp_ms, answer) >= 0;
    closenatpmp(&n);
    if (!public_known) {
        why = "no NAT-PMP gateway answers";
        return false;
    }
    char address[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &answer.pnu.publicaddress.addr, address, sizeof address);
    if (!wanted())
        return false;
    if (!natpmp_request(port, port, limits.lease_s, limits.natpmp_ms, answer)) {
        why = "the NAT-PMP gateway refused the port";
        return false;
    }
    grant.via = PORT_MAP_VIA_NATPMP;
    grant.address = address;
    grant.public_port = answer.pnu.newportmapping.mappedpublicport;
    grant.lease_s = answer.pnu.newportmapping.lifetime;
    return true;
}

bool renew(const Grant &g, uint16_t port, const PortMapLimits &limits, Grant &renewed)
{
    renewed = g;
    if (g.via == PORT_MAP_VIA_UPNP)
        return upnp_add(g, port, limits.lease_s);
    natpmpresp_t answer;
    if (!natpmp_request(port, g.public_port, limits.lease_s, limits.natpmp_ms, answer))
        return false;
    renewed.public_port = answer.pnu.newportmapping.mappedpublicport;
    renewed.lease_s = answer.pnu.newportmapping.lifetime;
    return true;
}

bool remove_grant(const Grant &g, uint16_t port, const PortMapLimits &limits)
{
    if (g.via == PORT_MAP_VIA_UPNP)
        return upnp_remove(g);
    natpmpresp_t answer;
    return natpmp_request(port, 0, 0, limits.natpmp_ms, answer);
}

void publish(PortMapWork &work, const Grant &g, uint32_t renewals)
{
    std::lock_guard<std::mutex> hold(work.lock);
    if (work.stopping) // the owner has moved on; the removal follows
        return;
    work.result.state = PORT_MAP_MAPPED;
    work.result.via = g.via;
    work.result.public_address = g.address;
    work.result.public_port = g.public_port;
    work.result.lease_s = g.lease_s;
    work.result.renewals = renewals;
}

void fail(PortMapWork &work, const std::string &why_upnp, const std::string &why_natpmp)
{
    std::lock_guard<std::mutex> hold(work.lock);
    if (work.stopping)
        return;
    work.result.state = PORT_MAP_FAILED;
    work.result.reason =
        "No router maps the port: " + (why_upnp.empty()     ? why_natpmp
                                       : why_natpmp.empty() ? why_upnp
                                                            : why_upnp + ", " + why_natpmp);
}

// Waits until the lease is half over (at least a second: a router may
// grant less than asked); false when stop() came first.
bool wait_renewal(PortMapWork &work, uint32_t lease_s)
{
    std::unique_lock<std::mutex> hold(work.lock);
    const auto due = std::chrono::seconds(lease_s / 2 > 0 ? lease_s / 2 : 1);
    return !work.changed.wait_for(hold, due, [&] { return work.stopping; });
}

void end_work(PortMapWork &work, bool removed)
{
    std::lock_guard<std::mutex> hold(work.lock);
    work.removed = removed;
    work.done = true;
    work.changed.notify_all();
}

// One mapping at the router for both: the same public address and port.
bool same_mapping(const Grant &a, const Grant &b)
{
    return a.address == b.address && a.public_port == b.public_port;
}

// One way's thread: asks the router; the first mapping made is the one
// used. A later one is removed again at once, unless it is the same
// mapping (a router that speaks both ways keeps one table) while the game
// lives; so is one made after the owner stopped.
void attempt(std::shared_ptr<PortMapWork> work, int way, std::shared_ptr<Grant> won)
{
    const PortMapLimits limits = work->limits;
    const Wanted wanted = [&] {
        std::lock_guard<std::mutex> hold(work->lock);
        return work->winner < 0 && !work->stopping;
    };
    Grant grant;
    std::string why;
    const bool mapped = way == 0 ? upnp_map(work->port, limits, wanted, grant, why)
                                 : natpmp_map(work->port, limits, wanted, grant, why);
    bool spare = false;
    {
        std::lock_guard<std::mutex> hold(work->lock);
        PortMapAttempt &a = work->attempts[way];
        a.asking = false;
        a.why = why;
        if (mapped && work->winner < 0 && !work->stopping) {
            work->winner = way;
            *won = grant;
        } else if (mapped) {
            // After a stop the winner's removal may have come first.
            spare = work->winner < 0 || work->stopping || !same_mapping(grant, *won);
        }
        work->changed.notify_all();
    }
    if (spare)
        remove_grant(grant, work->port, limits);
}

// The thread: asks both ways at once (UPnP's search waits its whole
// discover_ms, NAT-PMP answers in a round trip), then renews the first
// mapping until stopped, then removes it.
void run(std::shared_ptr<PortMapWork> work)
{
    const uint16_t port = work->port;
    const PortMapLimits limits = work->limits;
    const bool ways[2] = {limits.upnp, limits.natpmp};
    auto won = std::make_shared<Grant>();
    for (int way = 0; way < 2; ++way)
        work->attempts[way].asking = ways[way]; // before either thread runs
    for (int way = 0; way < 2; ++way)
        if (ways[way])
            std::thread(attempt, work, way, won).detach();
    Grant grant;
    std::string why_upnp, why_natpmp;
    bool mapped;
    {
        std::unique_lock<std::mutex> hold(work->lock);
        work->changed.wait(hold, [&] {
            return work->winner >= 0 || work->stopping ||
                   (!work->attempts[0].asking && !work->attempts[1].asking);
        });
        mapped = work->winner >= 0;
        grant = *won;
        why_upnp = work->attempts[0].why;
        why_natpmp = work->attempts[1].why;
    }
    if (!mapped) {
        fail(*work, why_upnp, why_natpmp);
        end_work(*work, false);
        return;
    }
    publish(*work, grant, 0);
    uint32_t renewals = 0;
    while (wait_renewal(*work, grant.lease_s)) {
        Grant renewed;
        if (renew(grant, port, limits, renewed)) {
            grant = renewed;
            publish(*work, grant, ++renewals);
        }
    }
    end_work(*work, remove_grant(grant, port, limits));
}

} // namespace

PortMap::PortMap() : work_(std::make_shared<PortMapWork>())
{}

PortMap::~PortMap()
{
    stop();
}

bool PortMap::start(uint16_t port, const PortMapLimits &limits)
{
    {
        std::lock_guard<std::mutex> hold(work_->lock);
        if (!work_->done && !work_->stopping)
            return false;
    }
    work_ = std::make_shared<PortMapWork>();
    work_->port = port;
    work_->limits = limits;
    work_->done = false;
    work_->result.state = PORT_MAP_ASKING;
    std::thread(run, work_).detach();
    return true;
}

PortMapResult PortMap::result() const
{
    std::lock_guard<std::mutex> hold(work_->lock);
    return work_->result;
}

bool PortMap::stop()
{
    std::unique_lock<std::mutex> hold(work_->lock);
    // Stopped already (a thread that was given up on ends by itself), or
    // never started.
    if (work_->stopping || (work_->done && work_->result.state == PORT_MAP_IDLE))
        return false;
    work_->stopping = true;
    work_->changed.notify_all();
    const bool ended = work_->changed.wait_for(
        hold, std::chrono::milliseconds(work_->limits.stop_ms), [this] { return work_->done; });
    const bool removed = ended && work_->removed;
    work_->result = PortMapResult();
    return removed;
}

const char *port_map_via_name(PortMapVia via)
{
    switch (via) {
    case PORT_MAP_VIA_UPNP:
        return "UPnP";
    case PORT_MAP_VIA_NATPMP:
        return "NAT-PMP";
    case PORT_MAP_VIA_NONE:
        break;
    }
    return "";
}
