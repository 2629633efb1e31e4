/*
 * Connects a NetPlay to a coordinator for hosting, for joining by code and for reading the public
 * games. Hosting leaves a CoordHost in play.coordinator, which later supplies the code line and
 * the path of a link. Joining drives a CoordJoin to its end on the game's own transport, then
 * hands the address found to netplay_join. The list is read over separate sockets, either by a
 * blocking loop through the pages or by CoordLister, whose start must succeed before ask and take
 * do anything. A name that cannot be resolved ends the call before any socket is made or game
 * state changed.
 */
#include "netplay/coord_play.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "netplay/lan_list.h"

bool netplay_is_code(const CoordChoice &choice, const std::string &text)
{
    return !choice.coordinator.empty() && !coord_code_normalise(text).empty();
}

CoordGameInfo netplay_coord_game(const NetPlay &play, const CoordChoice &choice)
{
    CoordGameInfo game;
    const NetIdentity self = netplay_identity(play.own);
    // The name the local network lists it by, or the one it would.
    const std::string listed = play.game.listing().name;
    game.name = !listed.empty() ? listed : lan_default_game_name(play.own);
    if (game.name.size() > COORD_NAME_MAX)
        game.name = game.name.substr(0, COORD_NAME_MAX);
    game.version = self.version.substr(0, COORD_NAME_MAX);
    game.is_public = choice.is_public;
    game.relay_allowed = choice.relay_allowed;
    return game;
}

bool netplay_register(NetPlay &play, const std::string &coordinator, const CoordGameInfo &game,
                      std::string &reason)
{
    CoordAddress at;
    if (!coord_resolve(coordinator, at, reason))
        return false;
    play.coordinator_game = game;
    play.coordinator.reset(new CoordHost(play.game.transport(), at, coordinator, game));
    // The rule holds a bare pointer, so play must stay at the same address for as long as the rule
    // can be called. It reads play.coordinator at each call, so it follows a later registration
    // that replaces the CoordHost.
    NetPlay *of = &play;
    play.game.set_path_rule([of](int link) { return netplay_machine_path(*of, link); });
    return true;
}

std::string netplay_code_line(const NetPlay &play)
{
    return play.coordinator ? play.coordinator->status(play.clock()) : std::string();
}

CoordPath netplay_machine_path(NetPlay &play, int link)
{
    uint32_t ipv4;
    uint16_t port;
    if (!play.coordinator || !play.game.transport().link_address(link, ipv4, port))
        return COORD_PATH_NONE;
    return play.coordinator->path_of(ipv4, port);
}

namespace {

bool sleep_on(int fd, int ms)
{
    // poll ignores a negative fd, so without a socket this is a plain sleep of ms. The result is
    // true because only a caller's own wait can end the join.
    pollfd ready = {fd, POLLIN, 0};
    ::poll(&ready, 1, ms);
    return true;
}

} // namespace

bool netplay_join_code(NetPlay &play, const std::string &coordinator, const std::string &code,
                       unsigned paths, CoordPath &path, std::string &reason,
                       const CoordJoinWatch &watch)
{
    CoordAddress at;
    if (!coord_resolve(coordinator, at, reason))
        return false;
    NetTransport &transport = play.game.transport();
    // Must come before the first tick, since CoordJoin sends its requests and holes through this
    // transport.
    if (!transport.open(reason))
        return false;
    CoordJoin join(transport, at, coordinator, code, paths);
    // Every wait of the paths and the look-up's, and a second more: the
    // join cannot take longer whatever comes.
    const uint32_t limit_ms = COORD_ANSWER_WAIT_MS + 2 * COORD_DIRECT_WAIT_MS +
                              COORD_PUNCH_WAIT_MS + COORD_RELAY_WAIT_MS + 1000;
    const uint32_t start_ms = play.clock();
    std::string last;
    while (!join.tick(play.clock())) {
        // The limit is 2000 + 2 * 700 + 2500 + 2500 + 1000 = 9400 ms. The direct wait counts twice
        // to leave room for the Mapped path, which has no constant of its own.
        if (play.clock() - start_ms >= limit_ms) {
            reason = "No coordinator answers at " + coordinator;
            return false;
        }
        if (watch.shown && join.doing() != last) {
            last = join.doing();
            watch.shown(last, watch.data);
        }
        // A pass sleeps 50 / 5 = 10 ms at most, so a hole datagram due every 50 ms goes out near
        // its time even when nothing arrives.
        const bool going = watch.wait
                               ? watch.wait(transport.wake_fd(), COORD_JOIN_PASS_MS, watch.data)
                               : sleep_on(transport.wake_fd(), COORD_JOIN_PASS_MS);
        if (!going) {
            reason = COORD_JOIN_ENDED_TEXT;
            return false;
        }
    }
    if (!join.ok()) {
        reason = join.reason();
        return false;
    }
    // Set before netplay_join runs, so the caller has the path even if that fails; after an
    // earlier failure path keeps its old value.
    path = join.path();
    if (watch.shown)
        watch.shown(join.doing(), watch.data);
    return netplay_join(play, join.address(), reason);
}

bool netplay_public_games(const std::string &coordinator, size_t max,
                          std::vector<CoordListEntry> &games, std::string &reason)
{
    CoordAddress at;
    if (!coord_resolve(coordinator, at, reason))
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reason = "Cannot make a UDP socket";
        return false;
    }
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    // at.ipv4 is already in network byte order and is copied as it is, while at.port is in host
    // order and needs htons.
    to.sin_addr.s_addr = at.ipv4;
    to.sin_port = htons(at.port);
    games.clear();
    bool answered = false;
    uint16_t offset = 0;
    // A page at a time, each asked up to three times; a datagram that is
    // no answer counts as a try, so nothing another sends keeps it here.
    int tries = 0;
    while (tries < 3 && games.size() < max) {
        CoordPacket ask;
        ask.kind = COORD_LIST_ASK;
        ask.list_ask.offset = offset;
        const std::vector<uint8_t> bytes = coord_write(ask);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        pollfd ready = {fd, POLLIN, 0};
        // One try waits 2000 / 3 = 666 ms, so three silent tries stay just within
        // COORD_ANSWER_WAIT_MS.
        if (::poll(&ready, 1, static_cast<int>(COORD_ANSWER_WAIT_MS / 3)) <= 0) {
            ++tries;
            continue;
        }
        // The extra byte lets an oversized datagram show a length above COORD_PACKET_MAX instead
        // of being cut to a full packet's size.
        uint8_t buffer[COORD_PACKET_MAX + 1];
        sockaddr_in from = {};
        socklen_t length = sizeof from;
        const ssize_t got = recvfrom(fd, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr *>(&from), &length);
        CoordPacket page;
        std::string why;
        // got is tested first, so the cast to size_t never sees a negative value. The offset test
        // drops a late copy of an earlier page, whose games would otherwise be added twice.
        if (got <= 0 || from.sin_addr.s_addr != at.ipv4 || ntohs(from.sin_port) != at.port ||
            !coord_read(buffer, static_cast<size_t>(got), page, why) || page.kind != COORD_LIST ||
            page.list.offset != offset) {
            ++tries;
            continue;
        }
        tries = 0;
        answered = true;
        for (const CoordListEntry &e : page.list.entries)
            if (games.size() < max)
                games.push_back(e);
        // Moves on by the entries received. With 45 games in pages of 20 it asks at 0, 20 and 40,
        // then 40 + 5 = 45 reaches the total. An empty page also ends the loop, as the offset
        // would no longer move.
        offset = static_cast<uint16_t>(offset + page.list.entries.size());
        if (page.list.entries.empty() || offset >= page.list.total)
            break;
    }
    ::close(fd);
    // One good page is enough for true: if a later page gets no answer, the games read so far are
    // kept.
    if (!answered)
        reason = "No coordinator answers at " + coordinator;
    return answered;
}

CoordLister::~CoordLister()
{
    if (socket_ >= 0)
        ::close(socket_);
}

bool CoordLister::start(const std::string &coordinator, std::string &reason)
{
    if (!coord_resolve(coordinator, at_, reason))
        return false;
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket_ < 0)
        reason = "Cannot make a UDP socket";
    return socket_ >= 0;
}

// Sends a single request and never repeats it; if the datagram is lost, the caller has to ask
// again.
void CoordLister::ask()
{
    if (socket_ < 0)
        return;
    CoordPacket p;
    p.kind = COORD_LIST_ASK;
    p.list_ask.offset = 0;
    const std::vector<uint8_t> bytes = coord_write(p);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = at_.ipv4;
    to.sin_port = htons(at_.port);
    sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
}

bool CoordLister::take(std::vector<CoordListEntry> &games)
{
    bool came = false;
    uint8_t buffer[COORD_PACKET_MAX + 1];
    // A few datagrams a pass at most: another's flood cannot hold the dialog.
    for (int n = 0; n < 8 && socket_ >= 0; ++n) {
        sockaddr_in from = {};
        socklen_t length = sizeof from;
        const ssize_t got = recvfrom(socket_, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr *>(&from), &length);
        if (got <= 0)
            break;
        CoordPacket page;
        std::string why;
        if (from.sin_addr.s_addr != at_.ipv4 || ntohs(from.sin_port) != at_.port ||
            !coord_read(buffer, static_cast<size_t>(got), page, why) || page.kind != COORD_LIST)
            continue;
        // Replaces the list, as ask requests only the first page; with several answers waiting,
        // the last one read wins. When none came, games is left as it was.
        games = page.list.entries;
        came = true;
    }
    return came;
}
