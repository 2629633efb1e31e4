// A UDP port the system had free just now on 127.0.0.1 (bound to port 0,
// read back, let go): for a test or a bench that needs a port of its own,
// never the game's. 0 when no socket could be had.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

inline uint16_t free_loopback_udp_port()
{
    const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    uint16_t port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&at), &size) == 0)
        port = ntohs(at.sin_port);
    if (s >= 0)
        close(s);
    return port;
}
