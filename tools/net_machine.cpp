// One machine of a game across machines, headless: the real lockstep pass
// (netplay) plays rounds of computer players on a memory screen, keeps
// each round's replay in a folder of its own, and prints each round's end.
// Two to four of these on loopback, through net_relay, are the network
// tests' machines.
//
//   net_machine --host PORT --machines M [options]
//   net_machine --join ADDRESS[:PORT] [options]
//   net_machine --host PORT --coordinator ADDRESS[:PORT] [--public 1] [--relay 0] [options]
//   net_machine --join CODE --coordinator ADDRESS[:PORT] [--paths direct,punched,relayed]
//   net_machine --replay FILE      (plays a replay file alone, prints the same line)
// Options: --players NAME,NAME,... (computer players, hard by default: a
// name ending in "=easy" or "=normal" plays at that level, one ending in
// "=keys" is a person on four keys of its own whose hand the tool moves
// now and then; none: a watcher), --rounds N (1), --replays DIR (none kept), --size WxH
// (320x240), --mortar 0|1 (1), --mortar-delay STEPS (75), --speed MS (5 a
// step), --seed S, --seconds T (30: the time limit), --delay D (the host's
// least input delay, 1),
// --fault arena|random STEP (this machine's arena cell flipped, or its
// random state bumped, right after step STEP of each round: a fault the
// checks must catch), --open 1 (the host opens the play mode first and
// starts each round from the prompt), --match N (this machine's options of
// play: a match to N points; N followed by "w": round wins), --fair-starts
// 1, --replay-at R (at round R's result this machine replays the round),
// --predict 1 (the host's option: every screen shows the round ahead,
// session/shown_round.h), --red 1 (this machine's players in shades of
// red, told apart from a green worm that tools/turn_to_screen watches),
// --waits 1 (a line "wait ROUND STEP at MS" for each pass whose step was not
// ready, and "began at MS" at each round's start), --pause MS (the host's
// pause between a round's end and the next start, 300), --name NAME and
// --capacity N (the host's game in the LAN list: its name, the most
// machines it takes; the LAN query answered on the port in
// COILRUNNER_QUERY_PORT, NET_QUERY_PORT without it), --bind ADDRESS or
// --listen ADDRESS (where the host listens: 127.0.0.1 unless told; 0.0.0.0
// for every one of a lab's machine), --map 1 (the host asks its router for
// the port: "mapped ADDRESS:PORT via UPnP|NAT-PMP in MS ms" or "not mapped
// WHY", and the round waits for the answer; the mapping is removed at the
// end, "unmapped" when the router was told).
// Output: "lobby in MS ms" once a joiner is welcomed (from the program's
// start); "prompt" when this machine shows the start prompt; "match
// SCORES [won NAME]" after each round (each worm's points or round wins);
// "replay" when a replay begins, "replay left" when a round start ends it;
// "delay D steps" at each round's start, then "trip M R ms jitter J ms"
// for each joiner M (its link's round trip and jitter as the host's lobby
// last measured them) ("joined at step N" after them for a
// round joined while it was played, and "caught up at step N in T ms" once
// it has); "countdown Next round in S s" each time the host's countdown
// to its next round shows another second; a round's line "round R end E
// steps S arena HASH winner NAME" with E one of played, host-left, left,
// and "note TEXT" after one not played out; after it, where the screen ran
// ahead, "shown steps N rollbacks R longest S steps T ms U us ahead A
// mended P unmended Q total V us" (Q: pixels of the play field where the
// screen differed from the agreed round's picture at the end, 0 when
// right; V: all the rollbacks' time), and "ticks N in T ms" (the round's
// steps and waits, and its time from the pass that began it); "title TEXT at
// MS" when the window's title would say it waits and "dropped M step S at
// MS" when machine M is dropped (MS: CLOCK_MONOTONIC's milliseconds); at
// the end "waited W" passes, and "over TEXT at MS" when the game ended
// here (why, and when). With a coordinator the host prints "code CODE" once
// registered, and "path NAME MACHINE" as each machine's path is known; a
// joiner by code prints "path NAME" (Direct, Mapped, Punched, Relayed) once
// a path holds, or "refused REASON", and "welcomed as M" once in the lobby.
#include <allegro.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "game/computer.h"
#include "game/match.h"
#include "game/play_options.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/recording.h"
#include "game/round.h"
#include "game/settings.h"
#include "netplay/lan_list.h"
#include "netplay/coord_play.h"
#include "netplay/host_reach.h"
#include "netplay/net_play.h"
#include "netplay/host_reach.h"
#include "netplay/net_server.h"
#include "persist/replay_file.h"
#include "persist/replay_folder.h"
#include "session/clock.h"
#include "session/replay.h"
#include "session/session.h"
#include "shell/random.h"

namespace {

std::string replay_folder;

bool keep_replay(const RoundRecording &recording, std::string &reason)
{
    if (replay_folder.empty())
        return true;
    std::string written;
    static time_t when = 1700000000;
    return save_round_replay(replay_folder.c_str(), recording, ++when, written, reason);
}

ControlMethod level_of(std::string &name)
{
    const size_t eq = name.find('=');
    ControlMethod control = CONTROL_COMPUTER_HARD;
    if (eq != std::string::npos) {
        const std::string level = name.substr(eq + 1);
        control = level == "easy"     ? CONTROL_COMPUTER_EASY
                  : level == "normal" ? CONTROL_COMPUTER_NORMAL
                  : level == "keys"   ? CONTROL_KEYBOARD
                                      : CONTROL_COMPUTER_HARD;
        name.resize(eq);
    }
    return control;
}

void add_players(PlayerList &roster, const std::string &list, bool red)
{
    std::vector<Player *> made;
    size_t at = 0;
    while (at < list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos)
            comma = list.size();
        std::string name = list.substr(at, comma - at);
        at = comma + 1;
        if (name.empty())
            continue;
        Player *p = new Player();
        p->set_control(level_of(name));
        p->set_name(name.c_str());
        const int i = static_cast<int>(made.size());
        p->set_colour(red ? makecol(240, 40 + 20 * i, 40)
                          : makecol(60 + 40 * i, 240 - 30 * i, 90 + 20 * i));
        p->set_turn_sound(i % TURN_SOUND_COUNT);
        // Four keys of its own: the letters from a, four a player.
        p->set_keys(KEY_A + 4 * i, KEY_A + 4 * i + 1, KEY_A + 4 * i + 2, KEY_A + 4 * i + 3);
        made.push_back(p);
    }
    for (size_t i = made.size(); i-- > 0;)
        roster.push_front(made[i]);
}

// A person's hand on the keyboard players' keys: now and then one of the
// four held down for a few ticks, from a seeded stream.
struct Hand {
    uint32_t stream;
    int held_key = -1;
    int ticks_left = 0;
};

void move_hands(const PlayerList &own, std::vector<Hand> &hands)
{
    int i = 0;
    for (const PlayerNode *node = own.head(); node; node = node->next, ++i) {
        if (node->player->get_control() != CONTROL_KEYBOARD)
            continue;
        Hand &hand = hands[i];
        if (hand.ticks_left > 0 && --hand.ticks_left == 0) {
            key[hand.held_key] = 0;
            hand.held_key = -1;
        }
        hand.stream = hand.stream * 1103515245u + 12345u;
        const uint32_t roll = (hand.stream >> 16) % 40;
        if (hand.held_key < 0 && roll < 4) {
            int keys[4];
            node->player->get_keys(&keys[0], &keys[1], &keys[2], &keys[3]);
            hand.held_key = keys[roll];
            hand.ticks_left = 3;
            key[hand.held_key] = 1;
        }
    }
}

// "dropped M step S at MS" once for each machine this machine learns is
// dropped from the round (the clock: milliseconds of CLOCK_MONOTONIC).
void note_drops(const NetPlay &play, bool *dropped)
{
    const Lockstep *lockstep = play.game.lockstep();
    for (uint8_t m = 0; m < NET_MACHINES_MAX; ++m) {
        const bool now = lockstep && lockstep->dropped(m);
        if (now && !dropped[m])
            std::printf("dropped %u step %u at %u\n", m, lockstep->drop_step(m), net_now_ms());
        if (lockstep)
            dropped[m] = now;
    }
}

// "trip M R ms jitter J ms" for each joiner as the host's lobby last told
// it: the round trip the input delay was chosen from.
void print_trips(const NetPlay &play)
{
    for (const NetLobbyMachine &m : play.game.lobby().machines)
        if (m.machine > 0)
            std::printf("trip %u %u ms jitter %u ms\n", m.machine, m.round_trip_ms, m.jitter_ms);
}

const char *end_name(RoundEndKind end)
{
    switch (end) {
    case ROUND_END_PLAYED_OUT:
        return "played";
    case ROUND_END_HOST_GONE:
        return "host-left";
    case ROUND_END_LEFT:
        break;
    }
    return "left";
}

void print_round(uint32_t round, const char *end, uint32_t steps, const Round &r,
                 const RoundRun &run)
{
    const Player *winner = round_run_winner(run);
    std::printf("round %u end %s steps %u arena %016llx winner %s\n", round, end, steps,
                static_cast<unsigned long long>(r.arena.hash()), winner ? winner->get_name() : "-");
    std::fflush(stdout);
}

// What the shown round did in the last round, where it ran.
void print_shown(const ShownFigures &f, int32_t speed)
{
    if (f.steps == 0)
        return;
    std::printf("shown steps %u rollbacks %u longest %u steps %d ms %u us ahead %u mended %llu "
                "unmended %u total %llu us\n",
                f.steps, f.rollbacks, f.longest_steps,
                static_cast<int>(f.longest_steps) * speed, f.longest_us, f.most_ahead,
                static_cast<unsigned long long>(f.mended), f.unmended,
                static_cast<unsigned long long>(f.total_us));
}

// The match after a round: each worm's count, and its winner once won.
void print_match(const Session &session)
{
    std::printf("match");
    for (size_t i = 0; i < session.match.scores.size(); ++i)
        std::printf(" %d", match_count(session.match, static_cast<int>(i)));
    const int winner = match_winner(session.match);
    if (winner >= 0 && session.round_players)
        std::printf(" won %s", session.round_players->at(winner)->get_name());
    std::printf("\n");
}

int play_replay_file(const char *file)
{
    RoundRecording recording;
    std::string reason;
    if (!read_replay_file(file, recording, reason)) {
        std::fprintf(stderr, "net_machine: %s: %s\n", file, reason.c_str());
        return 1;
    }
    use_memory_screen(recording.settings.width, recording.settings.height);
    PlayerList roster;
    fill_roster_from_recording(roster, recording);
    ReplayRun replay;
    if (!replay_begin(replay, roster, recording))
        return 1;
    while (replay_pass(replay)) {
    }
    print_round(1, "played", replay.run.round.step, replay.run.round, replay.run);
    return 0;
}

// A fault the checks must catch: a free cell in the middle of the arena
// lit, or the random state bumped.
void inject_fault(Round &round, const std::string &fault)
{
    if (fault == "random") {
        ++round.random;
        return;
    }
    for (int y = round.arena.height() / 2; y < round.arena.height(); ++y)
        for (int x = round.arena.width() / 2; x < round.arena.width(); ++x)
            if (!round.arena.lit(x, y)) {
                round.arena.mark(x, y, ARENA_BORDER);
                return;
            }
}

// The paths of a list "direct,punched,...", as CoordJoin's bits; all for
// an empty list.
unsigned path_bits(const std::string &list)
{
    if (list.empty())
        return ~0u;
    unsigned bits = 0;
    for (int p = COORD_PATH_DIRECT; p <= COORD_PATH_RELAYED; ++p) {
        std::string name = coord_path_name(static_cast<CoordPath>(p));
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
        if (("," + list + ",").find("," + name + ",") != std::string::npos)
            bits |= 1u << p;
    }
    return bits;
}

// The host's code once registered, and each machine's path once known.
void note_coordinator(NetPlay &play, std::string &code, std::vector<CoordPath> &paths)
{
    if (!play.coordinator)
        return;
    if (code.empty() && !play.coordinator->code().empty()) {
        code = play.coordinator->code();
        std::printf("code %s\n", code.c_str());
        std::fflush(stdout);
    }
    paths.resize(NET_MACHINES_MAX, COORD_PATH_NONE);
    for (const NetLobbyMachine &m : play.game.lobby().machines) {
        const CoordPath path = static_cast<CoordPath>(m.path);
        if (m.machine > 0 && path != COORD_PATH_NONE && paths[m.machine] != path) {
            paths[m.machine] = path;
            std::printf("path %s %u\n", coord_path_name(path), m.machine);
        }
    }
}

long long ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// "mapped ADDRESS:PORT via WAY in MS ms" or "not mapped WHY" once the
// router has answered (or been given up on).
void note_port_map(NetPlay &play, std::chrono::steady_clock::time_point start, PortMapState &told)
{
    netplay_poll_port_map(play); // in a round as well as in the lobby
    const PortMapResult r = netplay_port_map_result(play);
    if (r.state == told)
        return;
    told = r.state;
    if (r.state == PORT_MAP_MAPPED)
        std::printf("mapped %s:%u via %s in %lld ms\n", r.public_address.c_str(), r.public_port,
                    port_map_via_name(r.via), ms_since(start));
    else if (r.state == PORT_MAP_FAILED)
        std::printf("not mapped %s\n", r.reason.c_str());
    if (r.state == PORT_MAP_MAPPED)
        std::printf("path %s\n", net_reach_text(play.reach).c_str());
    std::fflush(stdout);
}

struct Options {
    std::string host_port, join, players = "Ai", replays, size = "320x240", bind = "127.0.0.1";
    int machines = 2, rounds = 1, mortar = 1, seed = 1, seconds = 30, delay = 1;
    int speed = DEFAULT_SPEED, mortar_delay = DEFAULT_MORTAR_DELAY, trace_waits = 0, pause = 300;
    std::string replay, fault, match, name, coordinator, paths;
    int capacity = NET_MACHINES_MAX;
    int is_public = 0, relay = 1;
    uint32_t fault_step = 0;
    int open = 0, fair_starts = 0, replay_at = 0, map = 0, predict = 0, red = 0;
};

bool parse(int argc, char **argv, Options &o)
{
    int last = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--host")
            o.host_port = v;
        else if (k == "--join")
            o.join = v;
        else if (k == "--players")
            o.players = v == "none" ? "" : v;
        else if (k == "--replays")
            o.replays = v;
        else if (k == "--size")
            o.size = v;
        else if (k == "--machines")
            o.machines = std::atoi(v.c_str());
        else if (k == "--rounds")
            o.rounds = std::atoi(v.c_str());
        else if (k == "--mortar")
            o.mortar = std::atoi(v.c_str());
        else if (k == "--seed")
            o.seed = std::atoi(v.c_str());
        else if (k == "--seconds")
            o.seconds = std::atoi(v.c_str());
        else if (k == "--speed")
            o.speed = std::atoi(v.c_str());
        else if (k == "--mortar-delay")
            o.mortar_delay = std::atoi(v.c_str());
        else if (k == "--delay")
            o.delay = std::atoi(v.c_str());
        else if (k == "--pause")
            o.pause = std::atoi(v.c_str());
        else if (k == "--name")
            o.name = v;
        else if (k == "--listen")
            o.bind = v;
        else if (k == "--capacity")
            o.capacity = std::atoi(v.c_str());
        else if (k == "--waits")
            o.trace_waits = std::atoi(v.c_str());
        else if (k == "--replay")
            o.replay = v;
        else if (k == "--open")
            o.open = std::atoi(v.c_str());
        else if (k == "--match")
            o.match = v;
        else if (k == "--fair-starts")
            o.fair_starts = std::atoi(v.c_str());
        else if (k == "--bind")
            o.bind = v;
        else if (k == "--map")
            o.map = std::atoi(v.c_str());
        else if (k == "--replay-at")
            o.replay_at = std::atoi(v.c_str());
        else if (k == "--coordinator")
            o.coordinator = v;
        else if (k == "--public")
            o.is_public = std::atoi(v.c_str());
        else if (k == "--relay")
            o.relay = std::atoi(v.c_str());
        else if (k == "--paths")
            o.paths = v;
        else if (k == "--predict")
            o.predict = std::atoi(v.c_str());
        else if (k == "--red")
            o.red = std::atoi(v.c_str());
        else if (k == "--fault" && i + 2 < argc) {
            o.fault = v;
            o.fault_step = static_cast<uint32_t>(std::atoi(argv[++i + 1]));
        } else
            return false;
        last = i + 2;
    }
    if (last != argc)
        return false;
    return (!o.host_port.empty() || !o.join.empty() || !o.replay.empty());
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s --host PORT --machines M | --join ADDRESS[:PORT] | "
                     "--replay FILE [--players A,B] [--rounds N] [--replays DIR] "
                     "[--size WxH] [--mortar 0|1] [--mortar-delay N] [--speed MS] [--seed S] "
                     "[--bind ADDRESS] [--map 1] "
                     "[--seconds T] [--delay D] [--fault arena|random STEP] [--open 1] "
                     "[--match N[w]] [--fair-starts 1] [--replay-at R] [--waits 1] "
                     "[--pause MS] [--name NAME] [--capacity N] [--bind ADDRESS] [--map 1]\n"
                     "    [--predict 1] [--red 1] [--coordinator ADDRESS [--public 1] [--relay 0] "
                     "[--paths direct,mapped,punched,relayed]]\n",
                     argv[0]);
        return 2;
    }
    const auto program_start = std::chrono::steady_clock::now();
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    round_clock = SLEEPING_CLOCK;
    random_seed(o.seed);
    if (!o.replay.empty())
        return play_replay_file(o.replay.c_str());
    int width = 320, height = 240;
    std::sscanf(o.size.c_str(), "%dx%d", &width, &height);
    GameSettings settings = DEFAULT_SETTINGS;
    settings.width = width;
    settings.height = height;
    settings.mortar_fire = o.mortar;
    settings.speed = o.speed;
    settings.mortar_delay = o.mortar_delay;
    // A host holds its own round to the rules a joiner holds it to
    // (play_settings_refusal): one no machine could play is refused here.
    const std::string unplayable = play_settings_refusal(settings);
    if (!o.host_port.empty() && !unplayable.empty()) {
        std::fprintf(stderr, "%s: cannot host %s\n", argv[0], unplayable.c_str());
        return 2;
    }
    replay_folder = o.replays;
    round_keeper = keep_replay;
    PlayOptions options = DEFAULT_PLAY_OPTIONS;
    options.match_to = std::atoi(o.match.c_str());
    options.match_kind = o.match.find('w') != std::string::npos ? MATCH_WINS : MATCH_POINTS;
    options.fair_starts = o.fair_starts != 0;
    options.prediction = o.predict != 0;

    PlayerList own;
    add_players(own, o.players, o.red != 0);
    std::vector<Hand> hands(static_cast<size_t>(own.count()));
    for (size_t i = 0; i < hands.size(); ++i)
        hands[i].stream = static_cast<uint32_t>(o.seed) * 7919u + static_cast<uint32_t>(i);
    NetPlay play(own);
    play.minds.reseed(static_cast<uint32_t>(o.seed));
    play.game.set_delay_floor(o.delay);
    NetListing listing;
    listing.name = o.name;
    listing.capacity = o.capacity;
    listing.query_port = lan_query_port();
    play.game.set_listing(listing);
    std::string reason;
    const bool hosting = !o.host_port.empty();
    const std::string code = o.coordinator.empty() ? "" : coord_code_normalise(o.join);
    CoordPath path = COORD_PATH_NONE;
    bool started;
    if (hosting) {
        started = netplay_host(play, o.bind.c_str(),
                               static_cast<uint16_t>(std::atoi(o.host_port.c_str())), settings,
                               options, reason);
        if (started && !o.coordinator.empty()) {
            CoordGameInfo game;
            game.name = "net_machine " + o.host_port;
            game.version = netplay_identity(own).version;
            game.is_public = o.is_public != 0;
            game.relay_allowed = o.relay != 0;
            started = netplay_register(play, o.coordinator, game, reason);
        }
    } else if (!code.empty()) {
        started = netplay_join_code(play, o.coordinator, code, path_bits(o.paths), path, reason);
        if (started) {
            std::printf("path %s\n", coord_path_name(path));
            std::fflush(stdout);
        }
    } else {
        started = netplay_join(play, o.join, reason);
    }
    if (!started) {
        std::printf("refused %s\n", reason.c_str());
        return 1;
    }
    if (hosting && o.map)
        netplay_map_port(play);
    PortMapState map_state = PORT_MAP_IDLE;
    bool lobby_told = false; // "lobby in" printed
    use_memory_screen(width, height);
    Session session(own, &play);
    session.fit_screen = [](const GameSettings &s, std::string &) {
        use_memory_screen(s.width, s.height);
        return true;
    };
    session_begin(session, settings, options);
    // The tool looks at the network more often than a window's prompt.
    session.rules.prompt_wait_ms = 2;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(o.seconds);
    int played = 0;
    uint32_t faulted = 0;
    std::string title, countdown;
    bool dropped[NET_MACHINES_MAX] = {};
    bool was_open = false;
    auto ended_at = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    auto begun = ended_at;
    auto all_in_at = std::chrono::steady_clock::now();
    uint32_t rounds_before = 0, begun_count = 0, waited_at_begin = 0;
    std::string code_shown;
    std::vector<CoordPath> paths_shown;
    bool welcomed = false;
    while (session.state != SESSION_OVER && std::chrono::steady_clock::now() < end) {
        note_coordinator(play, code_shown, paths_shown);
        if (!code.empty() && !welcomed && play.game.machine() > 0) {
            welcomed = true;
            std::printf("welcomed as %d\n", play.game.machine());
            std::fflush(stdout);
        }
        const SessionState before = session.state;
        const bool was_catching_up = session.catching_up;
        const uint32_t waited_before = session.waited;
        if (before == SESSION_PLAYING)
            move_hands(own, hands);
        if (netplay_in_lobby(play) && before == SESSION_START_PROMPT) {
            netplay_lobby_pass(play);
            session.mark = wait_mark();
            if (!play.round_coming())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } else {
            session_advance(session);
        }
        if (play.open && !was_open)
            std::printf("prompt\n");
        if (!lobby_told && !hosting && play.game.machine() >= 0) {
            lobby_told = true;
            std::printf("lobby in %lld ms\n", static_cast<long long>(ms_since(program_start)));
            std::fflush(stdout);
        }
        note_port_map(play, program_start, map_state);
        was_open = play.open;
        if (o.trace_waits && session.waited != waited_before)
            std::printf("wait %u %u at %u\n", session.rounds + 1, session.run.round.step,
                        net_now_ms());
        if (was_catching_up && !session.catching_up && session.state == SESSION_PLAYING)
            std::printf(
                "caught up at step %u in %lld ms\n", session.run.round.step,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - begun)
                                           .count()));
        if (title != session.title && session.title.find("Waiting") != std::string::npos)
            std::printf("title %s at %u\n", session.title.c_str(), net_now_ms());
        title = session.title;
        note_drops(play, dropped);
        const std::string counted = netplay_countdown_text(play, net_now_ms());
        if (counted != countdown && !counted.empty()) {
            std::printf("countdown %s\n", counted.c_str());
            std::fflush(stdout);
        }
        countdown = counted;
        if (session.rounds != rounds_before) {
            rounds_before = session.rounds;
            ++played;
            ended_at = std::chrono::steady_clock::now();
            print_round(session.rounds, end_name(session.end), play.last_step, session.run.round,
                        session.run);
            print_shown(session.shown_round.figures, session.run.round.settings.speed);
            std::printf("ticks %u in %lld ms\n", play.last_step + session.waited - waited_at_begin,
                        static_cast<long long>(
                            std::chrono::duration_cast<std::chrono::milliseconds>(ended_at - begun)
                                .count()));
            if (!session.end_text.empty())
                std::printf("note %s\n", session.end_text.c_str());
            print_match(session);
            if (played == o.replay_at && session_watch_last_round(session))
                std::printf("replay\n");
        }
        const bool now_playing =
            session.state == SESSION_PLAYING || session.state == SESSION_GET_READY;
        if (before == SESSION_REPLAYING && now_playing)
            std::printf("replay left\n");
        if (session.begun != begun_count) {
            begun_count = session.begun;
            begun = std::chrono::steady_clock::now();
            waited_at_begin = session.waited;
            const NetRoundStart &start = play.game.round_start();
            std::printf("delay %d steps\n", start.input_delay);
            print_trips(play);
            if (start.joined_step > 0)
                std::printf("joined at step %u\n", start.joined_step);
            if (o.trace_waits)
                std::printf("began at %u\n", net_now_ms());
            std::fflush(stdout); // a test may wait for the round to begin
        }
        if (!o.fault.empty() && session.state == SESSION_PLAYING &&
            session.run.round.step == o.fault_step + 1 && faulted != session.rounds + 1) {
            faulted = session.rounds + 1;
            inject_fault(session.run.round, o.fault);
        }
        if (session.state == SESSION_REPLAYING)
            continue;
        // Done once the last round may be followed, or once every joiner
        // has left after it (one that left before the host held all its
        // commands would hold the next round back for ever).
        const bool alone = play.game.lobby().machines.size() < 2;
        if (hosting && played >= o.rounds && session.state == SESSION_RESULT &&
            (netplay_may_start(play) || alone))
            break;
        if (!hosting && played >= o.rounds && session.state == SESSION_RESULT)
            break;
        if (hosting && o.open && netplay_in_lobby(play) &&
            static_cast<int>(play.game.lobby().machines.size()) >= o.machines &&
            netplay_open_play(play)) {
            ended_at = std::chrono::steady_clock::now();
        }
        // Dropped from a round, this machine is out of the game: it would
        // have to join again.
        if (!hosting && session.state == SESSION_RESULT && session.end == ROUND_END_LEFT)
            break;
        // A watcher's commands tell nothing of how far it is: the next
        // round starts a while after the last, as a person would start it.
        const auto now = std::chrono::steady_clock::now();
        const bool pause_over = now - ended_at > std::chrono::milliseconds(o.pause);
        // The first round starts once the links' round trips are settled,
        // as a person reads the lobby first.
        const bool all_in = static_cast<int>(play.game.lobby().machines.size()) >= o.machines;
        if (!all_in)
            all_in_at = now;
        const bool settled = now - all_in_at > std::chrono::milliseconds(500);
        if (hosting && played < o.rounds && pause_over && settled && !now_playing &&
            (!o.open || play.open))
            netplay_start_round(play, session_carry(session));
    }
    std::printf("waited %u\n", session.waited);
    const std::string over = !play.over.empty() ? play.over : session.over;
    if (session.state == SESSION_OVER && !over.empty())
        std::printf("over %s at %u\n", over.c_str(), net_now_ms());
    std::fflush(stdout);
    // The host ends the game for every machine only once the others are done.
    if (hosting) {
        const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while ((!netplay_may_start(play) ||
                std::chrono::steady_clock::now() - ended_at < std::chrono::milliseconds(o.pause)) &&
               session.state == SESSION_RESULT && std::chrono::steady_clock::now() < grace)
            session_advance(session);
    }
    session_end(session);
    if (play.port_map && play.port_map->stop())
        std::printf("unmapped\n");
    netplay_leave(play);
    return played >= o.rounds ? 0 : 1;
}
