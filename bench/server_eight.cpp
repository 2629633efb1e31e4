// The dedicated server at work: the real `coilrunner --server` at 1 ms a
// step on 127.0.0.1 and seven headless joiners (build/net_machine, two hard
// computer players each), the most machines a game takes, each through a
// relay of its own with no faults (tools/net_relay.h), which counts the
// bytes each way. Over each round the server plays, from its log's start
// line to its end line: the server's processor share (utime + stime of
// /proc/PID/stat over the round's time) and the UDP payload bytes a second
// each machine sent to the server and received from it.
//
// Usage: server_eight [BUILD_DIR [ROUNDS]]   (the folder of coilrunner and
// net_machine: the bench's parent folder by default; 2 rounds)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/loopback_port.h"
#include "tools/net_relay.h"

extern char **environ;

namespace {

constexpr int JOINERS = 7;

// Starts argv with its standard output to out_fd (-1: /dev/null).
pid_t spawn(const std::vector<std::string> &args, int out_fd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The processor time of pid so far, in clock ticks (utime + stime).
long cpu_ticks(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close_paren = text.rfind(')');
    if (close_paren == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close_paren + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14)
            utime = std::atol(field.c_str());
        if (i == 15) {
            stime = std::atol(field.c_str());
            break;
        }
    }
    return utime + stime;
}

double now_s()
{
    using namespace std::chrono;
    return duration_cast<duration<double>>(steady_clock::now().time_since_epoch()).count();
}

struct Mark {
    double at;
    long cpu;
    std::vector<NetRelayCounts> counts;
};

Mark mark(pid_t server, const std::vector<std::unique_ptr<NetRelay>> &relays)
{
    Mark m = {now_s(), cpu_ticks(server), {}};
    for (const auto &r : relays)
        m.counts.push_back(r->counts());
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    std::string build = argc > 1 ? argv[1] : std::string(argv[0]);
    if (argc <= 1) {
        build = build.substr(0, build.rfind('/') == std::string::npos ? 0 : build.rfind('/'));
        build += build.empty() ? ".." : "/..";
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    char folder[] = "/tmp/coilrunner-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string config = std::string(folder) + "/server.cfg";
    std::ofstream(config) << "[server]\nwidth = 640\nheight = 480\nspeed = 1\npause_ms = 1000\n";
    const uint16_t port = free_loopback_udp_port();
    int log_pipe[2];
    if (pipe(log_pipe) != 0)
        return 1;
    const pid_t server =
        spawn({build + "/coilrunner", "--server", std::to_string(port), "--server-config", config,
               "--state", std::string(folder) + "/state"},
              log_pipe[1]);
    close(log_pipe[1]);
    FILE *log = fdopen(log_pipe[0], "r");
    char line[512];
    if (server < 0 || !log || !std::fgets(line, sizeof line, log)) {
        std::fprintf(stderr, "server_eight: the server did not start\n");
        return 1;
    }
    std::vector<std::unique_ptr<NetRelay>> relays;
    std::vector<pid_t> joiners;
    for (int i = 0; i < JOINERS; ++i) {
        relays.emplace_back(new NetRelay);
        if (!relays.back()->start(port, NET_NO_FAULTS, static_cast<uint32_t>(i + 1)))
            return 1;
        const std::string players = "M" + std::to_string(i) + "a,M" + std::to_string(i) + "b";
        joiners.push_back(spawn({build + "/net_machine", "--join",
                                 "127.0.0.1:" + std::to_string(relays.back()->port()), "--players",
                                 players, "--rounds", std::to_string(rounds), "--seed",
                                 std::to_string(i + 2), "--seconds", "120"},
                                -1));
    }
    std::printf("server at 1 ms a step, 640 x 480, %d joiners of 2 hard computer players each, "
                "%ld clock ticks a second\n",
                JOINERS, sysconf(_SC_CLK_TCK));
    Mark start = {};
    int ended = 0;
    while (ended < rounds && std::fgets(line, sizeof line, log)) {
        const std::string text = line;
        if (text.find(" start players ") != std::string::npos) {
            start = mark(server, relays);
            std::printf("%s", line);
        }
        if (text.find(" end ") == std::string::npos || start.at == 0)
            continue;
        const Mark end = mark(server, relays);
        ++ended;
        const double seconds = end.at - start.at;
        std::printf("%s  %.2f s, the server's processor share %.1f %%\n", line, seconds,
                    100.0 * (end.cpu - start.cpu) / sysconf(_SC_CLK_TCK) / seconds);
        for (int i = 0; i < JOINERS; ++i) {
            const NetRelayCounts &a = start.counts[i], &b = end.counts[i];
            std::printf("  machine %d sends %7.0f B/s (%5.0f datagrams/s), receives %7.0f B/s "
                        "(%5.0f datagrams/s)\n",
                        i + 1, (b.to_target_bytes - a.to_target_bytes) / seconds,
                        (b.to_target - a.to_target) / seconds,
                        (b.from_target_bytes - a.from_target_bytes) / seconds,
                        (b.from_target - a.from_target) / seconds);
        }
        start = {};
    }
    kill(server, SIGTERM);
    for (pid_t j : joiners)
        kill(j, SIGTERM);
    waitpid(server, nullptr, 0);
    for (pid_t j : joiners)
        waitpid(j, nullptr, 0);
    std::fclose(log);
    // A folder that cannot be removed is left in /tmp; nothing to report.
    if (std::system(("rm -rf '" + std::string(folder) + "'").c_str()) != 0)
        std::fprintf(stderr, "server_eight: %s left behind\n", folder);
    return ended == rounds ? 0 : 1;
}
