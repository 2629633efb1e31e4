// Preloaded into the game by the end-to-end tests that host from the Network
// dialog (LD_PRELOAD), whose Host always asks for the game's own port: a bind
// of an IPv4 datagram socket to port FROM goes to port TO instead, as
// COILRUNNER_MOVE_PORT="FROM:TO" asks. The test hosts on a free port of its
// own, never on one that a game of a person or of another test may hold,
// and the program reports the port it got as ever. Every other bind is the C
// library's own.
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Bind = int (*)(int, const struct sockaddr *, socklen_t);

Bind real_bind()
{
    static Bind real = reinterpret_cast<Bind>(dlsym(RTLD_NEXT, "bind"));
    return real;
}

// The move the environment asks for; false when it asks for none.
bool move_asked(unsigned &from, unsigned &to)
{
    const char *asked = std::getenv("COILRUNNER_MOVE_PORT");
    return asked && std::sscanf(asked, "%u:%u", &from, &to) == 2 && from <= 65535 &&
           to <= 65535;
}

bool is_datagram(int fd)
{
    int type = 0;
    socklen_t length = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM;
}

} // namespace

extern "C" int bind(int fd, const struct sockaddr *address, socklen_t length) noexcept
{
    unsigned from = 0, to = 0;
    if (address && address->sa_family == AF_INET && length >= sizeof(sockaddr_in) &&
        move_asked(from, to) && is_datagram(fd)) {
        sockaddr_in moved;
        std::memcpy(&moved, address, sizeof moved);
        if (ntohs(moved.sin_port) == from) {
            moved.sin_port = htons(static_cast<uint16_t>(to));
            return real_bind()(fd, reinterpret_cast<const sockaddr *>(&moved), sizeof moved);
        }
    }
    return real_bind()(fd, address, length);
}
