#include "netplay/net_server.h"

#include <allegro.h>

#include <chrono>
#include <cstdarg>
#include <thread>

#include "game/player.h"
#include "game/player_list.h"
#include "netplay/net_play.h"
#include "session/round_run.h"
#include "session/session.h"
#include "shell/end_request.h"

namespace {

std::chrono::steady_clock::time_point next_tick;
int tick_ms = 1;

void sleeping_start(int speed_ms)
{
    tick_ms = speed_ms;
    next_tick = std::chrono::steady_clock::now();
}

void sleeping_stop()
{}

void sleeping_wait()
{
    next_tick += std::chrono::milliseconds(tick_ms);
    const auto now = std::chrono::steady_clock::now();
    if (next_tick + std::chrono::milliseconds(TICK_BACKLOG_MS) < now)
        next_tick = now;
    std::this_thread::sleep_until(next_tick);
}

// Between rounds (in the lobby, at a result) a pass sleeps this long: the
// network's own thread keeps the links, the round trips and the relay, so
// the server wakes only to look, and an idle server costs next to nothing;
// an end request is still seen well within its second.
constexpr int SERVER_IDLE_WAIT_MS = 10;

__attribute__((format(printf, 2, 3))) void log_line(FILE *log, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(log, format, args);
    va_end(args);
    std::fputc('\n', log);
    std::fflush(log);
}

std::string names_of(const std::vector<NetPlayer> &players)
{
    if (players.empty())
        return "-";
    std::string names;
    for (const NetPlayer &p : players)
        names += (names.empty() ? "" : ",") + p.name;
    return names;
}

// True when lobby holds machine: its number with the same players (a
// machine's players never change while it is in, so another set under the
// number is another machine that took it between two looks).
bool holds(const NetLobby &lobby, const NetLobbyMachine &machine)
{
    for (const NetLobbyMachine &m : lobby.machines)
        if (m.machine == machine.machine && names_of(m.players) == names_of(machine.players))
            return true;
    return false;
}

// What the server watches from pass to pass, to tell each event once.
struct ServerWatch {
    NetLobby lobby;
    bool dropped[NET_MACHINES_MAX] = {};
    uint32_t begun = 0;
    uint32_t rounds = 0;
};

// A drop is told once the round here has reached its step, where the
// machine's worms leave: a machine that goes after its own end of the round
// is dropped at a step past the end, which changes nothing (its leave is
// told).
void log_drops(const Session &session, NetPlay &play, ServerWatch &watch, FILE *log)
{
    // A machine whose check disagreed with the server's is dropped: named.
    for (const std::string &why : play.drop_reasons)
        log_line(log, "disagreement round %u: %s", session.begun, why.c_str());
    play.drop_reasons.clear();
    const Lockstep *lockstep = play.game.lockstep();
    if (!lockstep)
        return;
    for (uint8_t m = 0; m < NET_MACHINES_MAX; ++m) {
        if (watch.dropped[m] || !lockstep->dropped(m) ||
            lockstep->drop_step(m) > session.run.round.step)
            continue;
        log_line(log, "drop machine %u at step %u", m, lockstep->drop_step(m));
        watch.dropped[m] = true;
    }
}

void log_round_end(const Session &session, const NetPlay &play, FILE *log)
{
    const uint32_t round = session.rounds;
    switch (session.end) {
    case ROUND_END_PLAYED_OUT: {
        const Player *winner = round_run_winner(session.run);
        log_line(log, "round %u end played steps %u winner %s", round, play.last_step,
                 winner ? winner->get_name() : "-");
        break;
    }
    case ROUND_END_LEFT:
    case ROUND_END_HOST_GONE:
        log_line(log, "round %u end left steps %u%s%s", round, play.last_step,
                 session.end_text.empty() ? "" : ": ", session.end_text.c_str());
        break;
    }
}

// One look at what changed since the last pass, each change logged.
void log_events(const Session &session, NetPlay &play, ServerWatch &watch, FILE *log)
{
    log_drops(session, play, watch, log);
    // The host's lobby is its own as it stands (a machine dropped for its
    // silence leaves it with no notice): it is looked at every pass.
    const std::vector<std::string> lines = server_lobby_lines(watch.lobby, play.game.lobby());
    for (const std::string &line : lines)
        log_line(log, "%s", line.c_str());
    if (!lines.empty())
        watch.lobby = play.game.lobby();
    if (session.begun != watch.begun) {
        watch.begun = session.begun;
        const NetRoundStart &start = play.game.round_start();
        for (bool &d : watch.dropped)
            d = false;
        log_line(log, "round %u start players %zu delay %d steps", session.begun,
                 start.players.size(), start.input_delay);
    }
    if (session.rounds != watch.rounds) {
        watch.rounds = session.rounds;
        log_round_end(session, play, log);
    }
}

bool in_play(const Session &session, const NetPlay &play)
{
    return play.in_round() || play.round_coming() || session.state == SESSION_PLAYING ||
           session.state == SESSION_GET_READY;
}

} // namespace

const RoundClock SLEEPING_CLOCK = {sleeping_start, sleeping_stop, sleeping_wait};

void use_memory_screen(int width, int height)
{
    if (screen && screen->w == width && screen->h == height)
        return;
    if (screen)
        destroy_bitmap(screen);
    screen = create_bitmap(width, height);
    clear_bitmap(screen);
}

std::vector<std::string> server_lobby_lines(const NetLobby &before, const NetLobby &after)
{
    std::vector<std::string> lines;
    for (const NetLobbyMachine &m : before.machines)
        if (m.machine != 0 && !holds(after, m))
            lines.push_back("leave machine " + std::to_string(m.machine));
    for (const NetLobbyMachine &m : after.machines)
        if (m.machine != 0 && !holds(before, m))
            lines.push_back("join machine " + std::to_string(m.machine) + " players " +
                            names_of(m.players));
    return lines;
}

uint32_t server_countdown_ms(bool in_play, bool enough_players, uint32_t ready_since_ms,
                             uint32_t now_ms, uint32_t pause_ms)
{
    if (in_play || !enough_players)
        return 0;
    const uint32_t waited = now_ms - ready_since_ms;
    // Never 0 while counting: a pause run out waits for the machines.
    return waited >= pause_ms ? 1 : pause_ms - waited;
}

bool server_pause_over(bool in_play, bool enough_players, uint32_t ready_since_ms, uint32_t now_ms,
                       uint32_t pause_ms)
{
    // The difference of two wrapping counts is the time between them.
    return !in_play && enough_players && now_ms - ready_since_ms >= pause_ms;
}

int run_server(const ServerConfig &config, FILE *log)
{
    PlayerList none;
    NetPlay play(none);
    play.game.set_delay_floor(config.delay_floor);
    NetListing listing;
    listing.name = config.name;
    listing.capacity = config.capacity;
    listing.listed = config.listed != 0;
    listing.query_port = config.query_port;
    listing.server = true;
    // Machine 0's row in every lobby reads as the server, by the game's name.
    play.machine_name = config.name;
    play.game.set_listing(listing);
    // Prediction is the server's choice, as a host's is its lobby's: every
    // round start carries it.
    PlayOptions options = config.options;
    options.prediction = config.prediction != 0;
    std::string reason;
    if (!netplay_host(play, NET_ANY_ADDRESS, config.port, config.settings, options, reason)) {
        log_line(log, "cannot host on UDP port %u: %s", config.port, reason.c_str());
        return 1;
    }
    log_line(log, "listening on UDP port %u", play.game.port());
    if (!play.game.listing_problem().empty())
        log_line(log, "not listed on the local network: %s", play.game.listing_problem().c_str());
    if (!config.coordinator.coordinator.empty()) {
        CoordGameInfo game = netplay_coord_game(play, config.coordinator);
        game.name = config.name;
        if (!netplay_register(play, config.coordinator.coordinator, game, reason)) {
            log_line(log, "cannot register at %s: %s", config.coordinator.coordinator.c_str(),
                     reason.c_str());
            return 1;
        }
    }
    std::string code_logged;
    use_memory_screen(config.settings.width, config.settings.height);
    Session session(none, &play);
    session.fit_screen = [](const GameSettings &s, std::string &) {
        use_memory_screen(s.width, s.height);
        return true;
    };
    session_begin(session, config.settings, options);
    session.rules.prompt_wait_ms = SERVER_IDLE_WAIT_MS;
    ServerWatch watch;
    watch.lobby = play.game.lobby();
    bool was_enough = false;
    uint32_t ready_since = play.clock();
    uint32_t seconds_told = 0;
    while (session.state != SESSION_OVER && !end_requested()) {
        if (netplay_in_lobby(play) && session.state == SESSION_START_PROMPT) {
            netplay_lobby_pass(play);
            session.mark = wait_mark();
            if (!play.round_coming())
                std::this_thread::sleep_for(std::chrono::milliseconds(SERVER_IDLE_WAIT_MS));
        } else {
            session_advance(session);
        }
        const uint32_t rounds_before = watch.rounds;
        log_events(session, play, watch, log);
        if (play.coordinator && play.coordinator->code() != code_logged) {
            code_logged = play.coordinator->code();
            log_line(log, "code %s", code_logged.c_str());
        }
        const uint32_t now = play.clock();
        const bool enough = netplay_enough_players(play);
        // The pause counts from the moment there are players enough, and
        // again from each round's end.
        if ((enough && !was_enough) || watch.rounds != rounds_before)
            ready_since = now;
        was_enough = enough;
        const uint32_t countdown = server_countdown_ms(in_play(session, play), enough, ready_since,
                                                       now, static_cast<uint32_t>(config.pause_ms));
        play.game.set_countdown(countdown, now);
        // The log says it once a countdown, in whole seconds.
        const uint32_t seconds = (countdown + 999) / 1000;
        if (countdown > 0 && seconds_told == 0)
            log_line(log, "countdown %u s", seconds);
        seconds_told = countdown > 0 ? seconds : 0;
        if (server_pause_over(in_play(session, play), enough, ready_since, now,
                              static_cast<uint32_t>(config.pause_ms)) &&
            netplay_may_start(play))
            netplay_start_round(play, session_carry(session));
    }
    session_end(session); // also leaves a round in play
    log_events(session, play, watch, log);
    netplay_leave(play, NET_LEAVE_SERVER_CLOSED);
    log_line(log, "closed");
    // Ended by anything but a request, it failed: systemd starts it again.
    return end_requested() ? 0 : 1;
}
