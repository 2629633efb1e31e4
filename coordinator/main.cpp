// coilrunner-coordinator: hands out invite codes for Coilrunner games,
// lists the public ones, tells a host and a joiner each other's public
// address for a hole punch, and relays the pairs that cannot punch. See
// coilrunner-coordinator(6).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coord/coord_wire.h"
#include "coordinator/coord_server.h"

namespace {

// The signal handler and the loop share this flag, and volatile sig_atomic_t is a type a handler
// may write.
volatile std::sig_atomic_t stop_asked = 0;

// Only sets the flag. Closing sockets and writing the last figures is left to coord_serve, since
// little else may be done inside a handler.
void ask_stop(int)
{
    stop_asked = 1;
}

// The defaults named here are written by hand and must be kept in step with CoordServerOptions and
// COORD_DEFAULT_PORT.
const char *const USAGE =
    "Usage: coilrunner-coordinator [option]...\n"
    "Hands out invite codes for Coilrunner games over UDP, lists the public ones,\n"
    "helps hosts and joiners punch through their routers and relays those that\n"
    "cannot. IPv4 only.\n"
    "\n"
    "  --listen ADDRESS      listen on this IPv4 address (default 0.0.0.0, every one)\n"
    "  --port PORT           the UDP port (default 7320)\n"
    "  --redis URL           keep registrations in Redis (redis://HOST[:PORT] or\n"
    "                        unix:PATH), shared by every coordinator on it;\n"
    "                        default: in memory\n"
    "  --relay-pairs N       relay up to N host-joiner pairs at once, each on a UDP\n"
    "                        port of its own (default 32; 0: no relay)\n"
    "  --relay-ports FIRST   the relay's ports are FIRST to FIRST+N-1 (default: ports\n"
    "                        the system picks)\n"
    "  --relay-address ADDRESS  the address hosts and joiners reach the relay at\n"
    "                        (default: the coordinator's own)\n"
    "  --relay-rate BYTES    each pair's bytes a second at most (default 262144)\n"
    "  --help                print this and exit\n"
    "  --version             print the version and exit\n";

// The whole text must be a number: "7320x" stops at the x and fails, and so does an empty text.
// One too large for unsigned long comes back as its greatest value and fails against most. value
// is written even when the result is false.
bool number(const char *text, unsigned long most, unsigned long &value)
{
    char *end = nullptr;
    value = std::strtoul(text, &end, 10);
    return *text && !*end && value <= most;
}

} // namespace

// Returns 0 for --help and --version, 2 for a command line that is not understood, and otherwise
// what coord_serve returns.
int main(int argc, char **argv)
{
    CoordServerOptions options;
    options.port = COORD_DEFAULT_PORT;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (option == "--version") {
            std::printf("coilrunner-coordinator %s (protocol %u)\n", COILRUNNER_VERSION,
                        COORD_PROTOCOL_VERSION);
            return 0;
        }
        // Every option from here on takes a value, so a last word without one ends up here, known
        // or not. Only its leading dashes decide which message is printed.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "coilrunner-coordinator: %s: %s\n", option.c_str(),
                         option.rfind("--", 0) == 0 ? "needs a value" : "not an option");
            std::fputs(USAGE, stderr);
            return 2;
        }
        // Steps over the value, so the next round starts at the next option. An option given twice
        // keeps its last value.
        const char *value = argv[++i];
        unsigned long n = 0;
        bool ok = true;
        if (option == "--listen")
            options.listen = value;
        else if (option == "--port")
            ok = number(value, 65535, n), options.port = static_cast<uint16_t>(n);
        else if (option == "--redis")
            options.redis = value;
        else if (option == "--relay-pairs")
            ok = number(value, 1024, n), options.relay_pairs = n;
        else if (option == "--relay-ports")
            ok = number(value, 65535, n) && n > 0,
            options.relay_first_port = static_cast<uint16_t>(n);
        else if (option == "--relay-address")
            options.relay_address = value;
        else if (option == "--relay-rate")
            ok = number(value, 1u << 30, n) && n > 0,
            options.relay_bytes_per_second = static_cast<uint32_t>(n);
        else
            ok = false;
        // A number out of range may already be in options, cut to a smaller type, so the program
        // must end here and not go on to serve.
        if (!ok) {
            std::fprintf(stderr, "coilrunner-coordinator: %s %s: not understood\n",
                         option.c_str(), value);
            std::fputs(USAGE, stderr);
            return 2;
        }
    }
    // Checked after the loop, so the order of the two options does not matter. First port 65535
    // with 1 pair gives 65536 and passes; with 2 pairs it gives 65537 and is refused.
    if (options.relay_first_port &&
        options.relay_first_port + options.relay_pairs > 65536) {
        std::fprintf(stderr, "coilrunner-coordinator: the relay's ports pass 65535\n");
        return 2;
    }
    // Set before serving starts, so a signal during the start is kept in the flag and the loop
    // ends before its first pass.
    std::signal(SIGINT, ask_stop);
    std::signal(SIGTERM, ask_stop);
    return coord_serve(options, &stop_asked, stdout, stderr);
}
