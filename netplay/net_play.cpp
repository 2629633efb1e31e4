#include "netplay/net_play.h"

#include <allegro.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "game/computer.h"
#include "game/player.h"
#include "game/settings.h"
#include "netplay/lan_list.h"
#include "net/lobby_colours.h"
#include "netplay/host_reach.h"
#include "netplay/wire_colour.h"
#include "session/shown_round.h"
#include "shell/shell.h"
#include "shell/text.h"

#ifndef COILRUNNER_VERSION
#define COILRUNNER_VERSION "0"
#endif

namespace {

// What else two machines must share to play the same round: the rules of
// the round and its recording's format.
constexpr const char *NETPLAY_BUILD = "rules 1, replay 3";

// Below the start prompt and a result on a machine other than the host.
constexpr const char *NETPLAY_HOST_STARTS_ROUND_NOTE = "The host starts the round";
constexpr const char *NETPLAY_HOST_STARTS_NOTE = "The host starts the next round";
// Why a round in play ends for the next.
constexpr const char *NETPLAY_ANOTHER_ROUND = "The host started another round";

// The size of the arena slice sent with each check.
constexpr uint32_t CHECK_SLICE_BYTES = 256;

// The longest a leave waits for the far ends to acknowledge it: a machine
// that may play has its round trips within the input delay's ceiling, so
// it hears the leave in that time; one slower, or gone, is told by its
// link's end instead. An end asked for (SIGTERM, the close button) is over
// within it.
constexpr uint32_t NETPLAY_LEAVE_WAIT_MS = NET_INPUT_DELAY_MAX_MS;

// A prompt's longest sleep: the network is served between.
constexpr int NETPLAY_PROMPT_WAIT_MS = 5;

Player *player_from(const NetPlayer &p)
{
    Player *player = new Player();
    player->set_name(p.name.c_str());
    player->set_colour(colour_from_wire(p.colour, get_color_depth()));
    player->set_turn_sound(p.turn_sound);
    player->set_control(p.control);
    return player;
}

std::vector<NetPlayer> players_of(const PlayerList &list, uint8_t machine)
{
    std::vector<NetPlayer> out;
    for (const PlayerNode *node = list.head(); node; node = node->next) {
        const Player &p = *node->player;
        out.push_back({p.get_name(), colour_to_wire(p.get_colour(), get_color_depth()),
                       p.get_turn_sound(), p.get_control(), machine});
    }
    return out;
}

// Worm i's own player in a round of start's players: this machine's active
// players in order, for the worms of this machine.
std::vector<Player *> own_players_of(const NetRoundStart &start, int machine, PlayerList &own)
{
    std::vector<Player *> of_worm(start.players.size(), nullptr);
    PlayerNode *mine = own.head();
    for (size_t i = 0; i < start.players.size() && mine; ++i) {
        if (start.players[i].machine != machine)
            continue;
        of_worm[i] = mine->player;
        mine = mine->next;
    }
    return of_worm;
}

// Machine's name in the lobby, "Machine N" for one it does not list.
std::string machine_name_in(const NetLobby &lobby, uint8_t machine)
{
    for (const NetLobbyMachine &m : lobby.machines)
        if (m.machine == machine)
            return m.name;
    return "Machine " + std::to_string(machine);
}

const NetPlayer *lobby_player(const NetLobby &lobby, uint8_t machine, uint8_t player)
{
    for (const NetLobbyMachine &m : lobby.machines)
        if (m.machine == machine && player < m.players.size())
            return &m.players[player];
    return nullptr;
}

} // namespace

PipeRules NetPlay::rules() const
{
    PipeRules r;
    r.starts_here = false;
    r.start_needs_new_press = true;
    r.get_ready_skippable = false;
    r.score_played_out_only = true;
    r.keeping_failure_every_round = true;
    r.prompt_wait_ms = NETPLAY_PROMPT_WAIT_MS;
    if (!game.is_host()) {
        r.prompt_note = NETPLAY_HOST_STARTS_ROUND_NOTE;
        r.result_note = NETPLAY_HOST_STARTS_NOTE;
        // Its start key starts nothing: no prompt asks for it.
        r.notes_replace_prompts = true;
    }
    return r;
}

RoundPlan NetPlay::plan_of(const NetRoundStart &start)
{
    if (round_players_.size() > 1)
        round_players_.erase(round_players_.begin(), round_players_.end() - 1);
    round_players_.push_back(std::make_unique<PlayerList>());
    PlayerList &players = *round_players_.back();
    for (size_t i = start.players.size(); i-- > 0;)
        players.push_front(player_from(start.players[i]));
    RoundPlan plan;
    plan.settings = start.settings;
    plan.random = start.random_state;
    plan.mortar_countdown = start.mortar_countdown;
    plan.players = &players;
    plan.options = start.options;
    plan.new_match = true;
    plan.match = start.match;
    plan.scored = own_players_of(start, game.machine(), own);
    plan.joined_step = start.joined_step;
    // The recording keeps the colours as the network carried them, the same
    // bytes on every machine; the round's players show them in this
    // machine's depth.
    for (const NetPlayer &p : start.players)
        plan.recorded_colours.push_back(p.colour);
    options = start.options;
    match_players = start.players;
    return plan;
}

void NetPlay::take_game_notices()
{
    NetNotice n;
    while (game.take_notice(n)) {
        PipeNotice out;
        out.text = n.text;
        switch (n.kind) {
        case NET_NOTICE_WELCOMED:
        case NET_NOTICE_LOBBY:
        case NET_NOTICE_LEFT:
            lobby_changed = true;
            if (game.is_host())
                break;
            options = game.lobby().options;
            if (game.lobby().open)
                open = true;
            break;
        case NET_NOTICE_ROUND_START:
            if (ended)
                break;
            out.kind = PIPE_ROUND_START;
            out.text = NETPLAY_ANOTHER_ROUND;
            out.plan = plan_of(game.round_start());
            notices_.push_back(out);
            break;
        case NET_NOTICE_CHAT:
            chat.push_back({machine_name_in(game.lobby(), n.machine), n.text});
            while (chat.size() > NETPLAY_CHAT_KEPT)
                chat.pop_front();
            chat_changed = true;
            break;
        case NET_NOTICE_DROPPED: // the round's worms of the machine leave at the step
            if (!n.text.empty())
                drop_reasons.push_back(n.text);
            break;
        case NET_NOTICE_HOST_LEFT:
        case NET_NOTICE_REFUSED:
        case NET_NOTICE_HOST_ENDED:
        case NET_NOTICE_DROPPED_HERE:
            out.kind = n.kind == NET_NOTICE_HOST_LEFT ? PIPE_HOST_GONE : PIPE_OVER;
            ended = true;
            over = n.text;
            notices_.push_back(out);
            break;
        }
    }
}

void NetPlay::service(const Round *round, uint32_t now_ms)
{
    if (round && in_round_ && game.in_round())
        send_own_commands(*round);
    // The coordinator's datagrams first: a relay's word that a pair is
    // bound comes before the joiner's link through it, whose path the
    // lobby then shows.
    if (coordinator) {
        // Machines in and room for, as the LAN list counts them.
        CoordGameInfo info = coordinator_game;
        info.players = static_cast<uint8_t>(game.lobby().machines.size());
        info.capacity = static_cast<uint8_t>(game.listing().capacity);
        info.in_play = in_round_;
        coordinator->set_game(info);
        coordinator->tick(now_ms);
    }
    game.tick(now_ms);
    take_game_notices();
}

bool NetPlay::take_notice(PipeNotice &notice)
{
    if (notices_.empty())
        return false;
    notice = std::move(notices_.front());
    notices_.pop_front();
    return true;
}

void NetPlay::start_asked(const SessionCarry &carry)
{
    if (game.is_host())
        netplay_start_round(*this, carry);
}

bool NetPlay::round_coming() const
{
    for (const PipeNotice &notice : notices_)
        if (notice.kind == PIPE_ROUND_START)
            return true;
    return false;
}

void NetPlay::begin(const Round &round, const std::vector<Player *> &)
{
    const NetRoundStart &start = game.round_start();
    own_of_worm_ = own_players_of(start, game.machine(), own);
    own_of_worm_.resize(round.worms.size(), nullptr);
    samplers_.clear();
    samplers_.resize(own_of_worm_.size());
    for (size_t i = 0; i < own_of_worm_.size(); ++i)
        if (own_of_worm_[i])
            samplers_[i] = source_for_control(*own_of_worm_[i], minds);
    in_round_ = true;
    known_dropped_.assign(round.worms.size(), false);
    next_local_ = 0;
    waited_ahead_ = 0;
    // What the worms do before anyone could have seen them.
    send_none_until(start.input_delay);
}

// Straight on for this machine's worms at every step from the next to send
// up to (not with) step.
void NetPlay::send_none_until(uint32_t step)
{
    std::vector<SteerCommand> none;
    for (Player *mine : own_of_worm_)
        if (mine)
            none.push_back(STEER_NONE);
    while (next_local_ < step &&
           game.send_local(next_local_, none.data(), static_cast<int>(none.size())))
        ++next_local_;
}

void NetPlay::prepare_computers(const Round &round)
{
    prepare_computer_players(round, minds);
}

std::vector<int> NetPlay::dropped_worms(const Round &round) const
{
    std::vector<int> worms;
    const Lockstep *lockstep = game.lockstep();
    if (!lockstep)
        return worms;
    for (size_t i = 0; i < round.worms.size(); ++i) {
        const uint8_t machine = lockstep->machine_of(static_cast<int>(i));
        if (!round.worms[i].dead && lockstep->dropped(machine) &&
            lockstep->drop_step(machine) <= round.step)
            worms.push_back(static_cast<int>(i));
    }
    return worms;
}

bool NetPlay::ready(const Round &round) const
{
    // From here on this machine plays the round as without them, the
    // commands it sends too.
    const std::vector<int> dropped = dropped_worms(round);
    for (int worm : dropped)
        known_dropped_[static_cast<size_t>(worm)] = true;
    // Worms that leave and end the round with it need no commands.
    const int living = round_living(round);
    const int leaving = static_cast<int>(dropped.size());
    if (leaving > 0 && living - leaving <= 1)
        return true;
    return game.ready(round.step);
}

void NetPlay::take(const Round &round, std::vector<SteerCommand> &commands,
                   std::vector<int> &leaving)
{
    leaving = dropped_worms(round);
    if (!game.ready(round.step))
        return; // the leaving ends the round: no step is played
    for (size_t i = 0; i < round.worms.size(); ++i)
        if (!round.worms[i].dead)
            commands[i] = game.command(static_cast<int>(i), round.step);
}

// The round advanced from its step to the next step of this machine's
// commands to send, with the commands held (STEER_NONE where another
// machine's are not there yet).
static void predict(const NetGame &game, const Round &round, uint32_t to_step, Round &predicted)
{
    predicted = round;
    std::vector<SteerCommand> commands(predicted.worms.size());
    std::vector<RoundEvent> events;
    while (predicted.step < to_step && !round_over(predicted)) {
        for (size_t i = 0; i < commands.size(); ++i)
            commands[i] = game.command(static_cast<int>(i), predicted.step);
        events.clear();
        round_advance(predicted, commands.data(), events);
    }
}

// This machine's worms' commands for the next step to send, while that
// step is at most the input delay ahead of the round.
void NetPlay::send_own_commands(const Round &round)
{
    const uint32_t delay = game.round_start().input_delay;
    if (next_local_ > round.step + delay + waited_ahead_)
        return;
    take_key_taps();
    // A computer player decides for the step its command is for: on the
    // round as it will stand then, as far as the commands held tell, the
    // worms of a machine dropped by now out of it.
    Round predicted;
    const bool computers = computer_plays_any(own_of_worm_);
    if (computers) {
        Round known = round;
        for (size_t i = 0; i < known.worms.size() && i < known_dropped_.size(); ++i)
            known.worms[i].dead = known.worms[i].dead || known_dropped_[i];
        predict(game, known, next_local_, predicted);
    }
    const Round &seen = computers ? predicted : round;
    std::vector<SteerCommand> mine;
    for (size_t i = 0; i < own_of_worm_.size(); ++i) {
        if (!own_of_worm_[i])
            continue;
        SteerCommand c = STEER_NONE;
        if (!seen.worms[i].dead && samplers_[i])
            c = samplers_[i]->command(seen, static_cast<int>(i), next_local_);
        mine.push_back(c);
    }
    if (game.send_local(next_local_, mine.data(), static_cast<int>(mine.size())))
        ++next_local_;
}

// The check of step s: the round's hash and the arena's slice at the
// offset every machine computes alike.
void NetPlay::send_check(const Round &round, uint32_t step)
{
    const Arena &arena = round.arena;
    const uint32_t width = static_cast<uint32_t>(arena.width());
    const uint32_t bytes = width * static_cast<uint32_t>(arena.height());
    const uint32_t offset = net_check_slice_offset(step, bytes, CHECK_SLICE_BYTES);
    std::vector<uint8_t> slice;
    for (uint32_t at = offset; at < bytes && slice.size() < CHECK_SLICE_BYTES; ++at)
        slice.push_back(arena.row(static_cast<int>(at / width))[at % width]);
    game.send_check(step, round_hash(round), offset, slice);
}

void NetPlay::played(const Round &round, uint32_t step, const std::vector<RoundEvent> &events)
{
    if (round.step == step)
        return; // the round ended before the step
    for (const RoundEvent &e : events)
        if (e.kind == EVENT_CRASH)
            game.note_crash(e.worm, step);
    game.step_done(step);
    if (step % NET_CHECK_INTERVAL == 0)
        send_check(round, step);
}

void NetPlay::end(const Round &round)
{
    // The host starts the next round once every machine holds this one's
    // commands up to the step after its last plus the delay. A pass that
    // ran the last step may have left this machine one short (its own
    // commands run ahead of the screen by passes, not by steps), and no
    // pass sends once the round is over: the rest go here, straight on,
    // for steps past the end that change nothing.
    if (game.in_round())
        send_none_until(round.step + game.round_start().input_delay);
    in_round_ = false;
    last_step = round.step;
    ++rounds;
}

// In a round: "Coilrunner - delay N ms", or "Coilrunner - Waiting for
// NAME" once a step waited NET_WAIT_SHOWN_MS.
std::string NetPlay::title(const Round &round, bool waiting, uint32_t now_ms)
{
    const NetRoundStart &start = game.round_start();
    const std::string playing = std::string(WINDOW_TITLE) + " - delay " +
                                std::to_string(int64_t(start.input_delay) * start.settings.speed) +
                                " ms";
    if (!waiting)
        return playing;
    const std::string text = game.waiting_text(round.step, now_ms);
    return text.empty() ? playing : std::string(WINDOW_TITLE) + " - " + text;
}

std::string NetPlay::idle_title() const
{
    return WINDOW_TITLE;
}

std::string NetPlay::live_note(uint32_t now_ms)
{
    return netplay_countdown_text(*this, now_ms);
}

std::string netplay_countdown_text(const NetPlay &play, uint32_t now_ms)
{
    const uint32_t left = play.game.countdown_left(now_ms);
    if (left == 0 || play.ended)
        return "";
    return "Next round in " + std::to_string((left + 999) / 1000) + " s";
}

bool NetPlay::predicts() const
{
    return in_round_ && game.in_round() && game.round_start().options.prediction;
}

uint32_t NetPlay::shown_to(const Round &round) const
{
    return std::max(next_local_, round.step);
}

void NetPlay::waited_ahead(const Round &round)
{
    const int32_t speed = std::max<int32_t>(round.settings.speed, 1);
    const uint32_t most = SHOWN_AHEAD_MAX_MS / static_cast<uint32_t>(speed);
    const uint32_t delay = game.round_start().input_delay;
    if (delay + waited_ahead_ + 1 < most)
        ++waited_ahead_;
}

bool NetPlay::known_command(int worm, uint32_t step, SteerCommand &command) const
{
    const Lockstep *lockstep = game.lockstep();
    if (!lockstep || worm < 0 || worm >= lockstep->worm_count())
        return false;
    const uint8_t machine = lockstep->machine_of(worm);
    if (lockstep->held(machine) <= step ||
        (lockstep->dropped(machine) && lockstep->drop_step(machine) <= step))
        return false;
    command = lockstep->command(worm, step);
    return true;
}

NetIdentity netplay_identity(const PlayerList &own, const std::string &name)
{
    NetIdentity self;
    self.version = COILRUNNER_VERSION;
    self.build = NETPLAY_BUILD;
    const uint64_t now =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    self.machine_id = now * 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(getpid());
    self.players = players_of(own, 0);
    self.name = name;
    return self;
}

std::string netplay_machine_name(const std::string &chosen, const PlayerList &own)
{
    const std::string name = drawable_string(chosen.c_str(), NET_NAME_MAX);
    if (!name.empty() || !own.head())
        return name;
    return drawable_string(own.head()->player->get_name(), NET_NAME_MAX);
}

void netplay_set_ready(NetPlay &play, bool ready)
{
    play.marked_ready = ready;
    play.game.set_ready(ready);
    play.lobby_changed = true;
}

bool netplay_all_ready(const NetPlay &play)
{
    return play.game.all_ready();
}

void netplay_chat(NetPlay &play, const std::string &text)
{
    play.game.chat(text, play.clock());
}

NetMachineRow netplay_machine_row(const NetLobby &lobby, const NetLobbyMachine &machine)
{
    const std::string name = drawable_string(machine.name.c_str());
    if (lobby.server && machine.machine == 0)
        return {name, "(the server)"};
    char figures[48] = "";
    if (machine.machine != 0)
        std::snprintf(figures, sizeof figures, "  %d ms, jitter %d ms", machine.round_trip_ms,
                      machine.jitter_ms);
    return {std::string(machine.ready ? "[x] " : "[ ] ") + name + figures,
            machine.players.empty() ? "(watches)" : ""};
}

std::vector<NetColourShown> netplay_colour_notes(const NetLobby &lobby)
{
    std::vector<NetColourShown> shown;
    for (const NetColourNote &n : lobby.colour_notes) {
        const NetPlayer *player = lobby_player(lobby, n.machine, n.player);
        const NetPlayer *rival = lobby_player(lobby, n.rival_machine, n.rival_player);
        if (!player || !rival || n.shade >= NET_SHADE_COUNT)
            continue;
        shown.push_back({drawable_string(player->name.c_str()) + " plays in " +
                             NET_SHADES[n.shade].name + ": too close to " +
                             drawable_string(rival->name.c_str()),
                         player->colour});
    }
    return shown;
}

bool netplay_host(NetPlay &play, const char *address, uint16_t port, const GameSettings &settings,
                  const PlayOptions &options, std::string &reason)
{
    play.settings = settings;
    NetListing listing = play.game.listing();
    if (listing.name.empty()) {
        listing.name = lan_default_game_name(play.own);
        play.game.set_listing(listing);
    }
    if (!play.game.host(
            address, port ? port : NET_DEFAULT_PORT,
            netplay_identity(play.own, netplay_machine_name(play.machine_name, play.own)), reason))
        return false;
    play.options = options;
    play.game.set_play_options(play.options);
    play.game.set_settings(play.settings);
    return true;
}

bool netplay_join(NetPlay &play, const std::string &address, std::string &reason)
{
    return play.game.join(
        address, netplay_identity(play.own, netplay_machine_name(play.machine_name, play.own)),
        reason);
}

void netplay_lobby_pass(NetPlay &play)
{
    play.service(nullptr, play.clock());
    netplay_poll_port_map(play);
}

bool netplay_in_lobby(const NetPlay &play)
{
    return !play.open && !play.ended && !play.round_coming();
}

const GameSettings &netplay_prompt_settings(const NetPlay &play)
{
    return play.game.is_host() ? play.settings : play.game.lobby().settings;
}

bool netplay_enough_players(const NetPlay &play)
{
    size_t players = 0;
    for (const NetLobbyMachine &m : play.game.lobby().machines)
        players += m.players.size();
    return play.game.is_host() && players >= 2;
}

bool netplay_open_play(NetPlay &play)
{
    if (!netplay_in_lobby(play) || !netplay_enough_players(play))
        return false;
    play.game.open_play();
    play.open = true;
    return true;
}

bool netplay_may_start(const NetPlay &play)
{
    if (play.in_round() || play.ended || play.round_coming() || !netplay_enough_players(play))
        return false;
    const Lockstep *lockstep = play.game.lockstep();
    if (!lockstep || play.rounds == 0)
        return true;
    // Every machine must hold every command of the last round up to its end
    // and have sent its own for the step after its last (it samples those
    // in the pass that runs its last step), so that a new round's start
    // cuts none off.
    const uint32_t delay = play.game.round_start().input_delay;
    bool in_round[NET_MACHINES_MAX] = {};
    for (int w = 0; w < lockstep->worm_count(); ++w)
        in_round[lockstep->machine_of(w)] = true;
    for (uint8_t to = 1; to < NET_MACHINES_MAX; ++to) {
        if (!in_round[to] || lockstep->dropped(to))
            continue;
        if (lockstep->held(to) < play.last_step + delay)
            return false;
        for (uint8_t m = 0; m < NET_MACHINES_MAX; ++m) {
            if (!in_round[m] || m == to)
                continue;
            const uint32_t needed = lockstep->dropped(m)
                                        ? std::min(lockstep->drop_step(m), play.last_step)
                                        : play.last_step;
            if (lockstep->acked(to, m) < needed)
                return false;
        }
    }
    return true;
}

int netplay_next_delay(const NetPlay &play)
{
    const int chosen = play.game.is_host() ? play.game.choose_input_delay(play.game.delay_floor())
                                           : play.game.lobby().input_delay;
    return std::max(chosen, 1);
}

bool netplay_start_round(NetPlay &play, const SessionCarry &carry)
{
    if (!netplay_may_start(play))
        return false;
    play.game.set_settings(play.settings);
    NetRoundStart start;
    start.round = 0;
    start.settings = play.settings;
    start.random_state = carry.random;
    start.mortar_countdown = carry.mortar_countdown;
    start.input_delay = static_cast<uint8_t>(netplay_next_delay(play));
    for (const NetLobbyMachine &m : play.game.lobby().machines)
        for (NetPlayer p : m.players) {
            p.machine = m.machine;
            start.players.push_back(p);
        }
    start.options = play.options;
    if (carry.match)
        start.match = netplay_match_carried(*carry.match, carry.match_over, play.match_players,
                                            start.players);
    return play.game.start_round(start, play.clock());
}

std::vector<MatchScore> netplay_match_carried(const Match &match, bool match_over,
                                              const std::vector<NetPlayer> &before,
                                              const std::vector<NetPlayer> &players)
{
    if (match.scores.size() != players.size() || before.size() != players.size())
        return {};
    for (size_t i = 0; i < players.size(); ++i)
        if (players[i].name != before[i].name || players[i].colour != before[i].colour ||
            players[i].machine != before[i].machine)
            return {};
    std::vector<MatchScore> scores = match.scores;
    if (match_over)
        for (MatchScore &score : scores)
            score.match_wins = score.points = 0;
    return scores;
}

void netplay_leave(NetPlay &play, NetLeaveWhy why)
{
    if (play.coordinator)
        play.coordinator->end();
    play.game.leave(NETPLAY_LEAVE_WAIT_MS, why);
    play.ended = true;
    // The router forwards the port no longer than the game lives.
    if (play.port_map)
        play.port_map->stop();
}
