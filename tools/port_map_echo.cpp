// The router's port mapping on its own, for the NAT lab: binds a UDP port,
// asks the router for it (portmap/port_map.h) and answers every datagram
// that reaches the port with the same bytes, so that a machine on the far
// side of the router can tell the port is open. The mapping is removed
// when a line "stop" (or the end) comes on standard input, or after
// --seconds.
//
//   port_map_echo PORT [--upnp 0|1] [--natpmp 0|1] [--lease S] [--discover MS]
//                 [--seconds T]
// Output: "mapped ADDRESS:PORT via UPnP|NAT-PMP lease S" or "not mapped WHY";
// "renewed N" after each renewal of the lease; at the end "unmapped" once
// the router was told, "still mapped" when it was not, "stopped" when
// nothing was mapped.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "portmap/port_map.h"

namespace {

int bind_udp(uint16_t port)
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0)
        return -1;
    return s;
}

void echo_one(int s)
{
    char bytes[512];
    sockaddr_in from = {};
    socklen_t length = sizeof from;
    const ssize_t n =
        recvfrom(s, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr *>(&from), &length);
    if (n > 0)
        sendto(s, bytes, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr *>(&from), length);
}

// True when standard input says to stop (a line "stop", or its end).
bool stop_asked()
{
    char line[64];
    const ssize_t n = read(0, line, sizeof line - 1);
    if (n <= 0)
        return true;
    line[n] = '\0';
    return std::strstr(line, "stop") != nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc % 2 != 0) {
        std::fprintf(stderr,
                     "usage: %s PORT [--upnp 0|1] [--natpmp 0|1] [--lease S] [--discover MS] "
                     "[--seconds T]\n",
                     argv[0]);
        return 2;
    }
    const uint16_t port = static_cast<uint16_t>(std::atoi(argv[1]));
    PortMapLimits limits;
    int seconds = 30;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        const int v = std::atoi(argv[i + 1]);
        if (k == "--upnp")
            limits.upnp = v != 0;
        else if (k == "--natpmp")
            limits.natpmp = v != 0;
        else if (k == "--lease")
            limits.lease_s = static_cast<uint32_t>(v);
        else if (k == "--discover")
            limits.discover_ms = v;
        else if (k == "--seconds")
            seconds = v;
    }
    const int s = bind_udp(port);
    if (s < 0) {
        std::printf("cannot bind UDP port %u\n", port);
        return 1;
    }
    PortMap map;
    map.start(port, limits);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    PortMapResult told;
    bool stop = false;
    while (!stop && std::chrono::steady_clock::now() < end) {
        pollfd fds[2] = {{s, POLLIN, 0}, {0, POLLIN, 0}};
        poll(fds, 2, 50);
        if (fds[0].revents & POLLIN)
            echo_one(s);
        if (fds[1].revents & (POLLIN | POLLHUP))
            stop = stop_asked();
        const PortMapResult r = map.result();
        if (r.state != told.state && r.state == PORT_MAP_MAPPED)
            std::printf("mapped %s:%u via %s lease %u\n", r.public_address.c_str(), r.public_port,
                        port_map_via_name(r.via), r.lease_s);
        if (r.state != told.state && r.state == PORT_MAP_FAILED)
            std::printf("not mapped %s\n", r.reason.c_str());
        if (r.renewals != told.renewals)
            std::printf("renewed %u\n", r.renewals);
        std::fflush(stdout);
        told = r;
    }
    const bool was_mapped = map.result().state == PORT_MAP_MAPPED;
    const bool removed = map.stop();
    std::printf(!was_mapped ? "stopped\n" : removed ? "unmapped\n" : "still mapped\n");
    close(s);
    return 0;
}
