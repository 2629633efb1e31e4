// The dedicated server: a host with no players and no screen of its own
// that runs the one round cycle (session/session.h) over NetPlay by
// itself. It starts a round once two players or more are in and again
// after each round's end, each time after a pause, with nobody at a key;
// it relays the machines' commands as any host does, keeps each round's
// recording through round_keeper like every other machine, and writes one
// line per event to its log (the journal's standard output): a machine in
// or out, a drop, a round's start and end, a disagreement. An end request
// (SIGTERM, shell/end_request.h) ends it: the round in play is left and
// every machine is told "The server closed".
//
// Log lines, each flushed:
//   listening on UDP port PORT
//   not listed on the local network: WHY   (the query's port could not be had)
//   join machine M players NAME,NAME,...   (a watcher: "players -")
//   leave machine M
//   drop machine M at step S   (gone from a round, whose step S it reached)
//   countdown S s                          (the next round starts in S seconds)
//   round R start players N delay D steps
//   round R end played steps S winner NAME  (NAME "-" for a draw)
//   round R end left steps S[: TEXT]        (ended here, or for another)
//   disagreement round R: TEXT
//   closed
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "game/play_options.h"
#include "game/settings.h"
#include "net/wire.h"
#include "netplay/coord_play.h"
#include "session/clock.h"

// The pause between two players in (or a round's end) and the next round.
constexpr int SERVER_PAUSE_MS_DEFAULT = 5000;
// The longest pause a server takes.
constexpr int SERVER_PAUSE_MS_MAX = 10 * 60 * 1000;

static_assert(SERVER_PAUSE_MS_MAX <= static_cast<int>(NET_COUNTDOWN_MAX_MS),
              "every pause fits in a lobby's countdown");

// The name a server's game shows in the LAN list unless its file names one.
constexpr const char *SERVER_GAME_NAME = "Coilrunner server";

struct ServerConfig {
    uint16_t port = NET_DEFAULT_PORT;
    GameSettings settings = DEFAULT_SETTINGS;
    PlayOptions options = DEFAULT_PLAY_OPTIONS;
    int delay_floor = 1; // the least input delay of its rounds, in steps
    int pause_ms = SERVER_PAUSE_MS_DEFAULT;
    std::string name = SERVER_GAME_NAME; // the game's name in the LAN list
    int capacity = NET_MACHINES_MAX;     // machines at most, the server included
    int listed = 1;                      // 1: answers the LAN query
    // 1: every machine's screen runs ahead of the agreed round
    // (PlayOptions::prediction in each round start), as a hosted game's does.
    int prediction = 1;
    uint16_t query_port = NET_QUERY_PORT;
    // A coordinator to register with (none by default): the log then
    // says "code CODE" once it has given one.
    CoordChoice coordinator;
};

// A round clock that sleeps to each tick on a fixed grid (a late tick
// comes at once after the one before; a backlog over TICK_BACKLOG_MS is
// dropped), for a program without Allegro's timer: the server and the
// headless tools.
extern const RoundClock SLEEPING_CLOCK;

// Puts a cleared memory bitmap of width x height in screen, in place of the
// one there (kept when it has that size already): a headless program's
// screen.
void use_memory_screen(int width, int height);

// The log lines for the lobby going from before to after: every "leave"
// (a machine of before not in after), then every "join" (one of after not
// in before); a machine is its number and its players' names, and machine
// 0 (the server itself) is never told.
std::vector<std::string> server_lobby_lines(const NetLobby &before, const NetLobby &after);

// The countdown the machines are shown at now_ms, in milliseconds: what is
// left of pause_ms since ready_since_ms while the next round is waited for
// (not in play, players enough), else 0.
uint32_t server_countdown_ms(bool in_play, bool enough_players, uint32_t ready_since_ms,
                             uint32_t now_ms, uint32_t pause_ms);

// Whether the next round may be started at now_ms: a round is neither in
// play nor on its way (in_play), two players or more are in, and pause_ms
// has passed since ready_since_ms (when the players were first enough, or
// the last round ended).
bool server_pause_over(bool in_play, bool enough_players, uint32_t ready_since_ms, uint32_t now_ms,
                       uint32_t pause_ms);

// Hosts on every interface at config.port and plays rounds until an end
// is requested, writing each event's line to log. The caller has started
// Allegro without a display (SYSTEM_NONE), set a colour depth and put a
// memory bitmap in screen; the screen is made the play size of each round
// here, and round_clock should be SLEEPING_CLOCK. Returns the exit code:
// 0 after an end request, 1 when the port cannot be had (the reason in
// the log) or the rounds ended for anything else.
int run_server(const ServerConfig &config, FILE *log);
