#include "netplay/net_play.h"

#include <allegro.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>

#include "game/computer.h"
#include "game/fair_start.h"
#include "game/player.h"
#include "game/recording.h"
#include "game/settings.h"
#include "game/standings_view.h"
#include "netplay/wire_colour.h"
#include "session/picture.h"
#include "session/session.h"
#include "shell/random.h"
#include "shell/shell.h"

#ifndef COILRUNNER_VERSION
#define COILRUNNER_VERSION "0"
#endif

namespace {

// What else two machines must share to play the same round: the rules of
// the round and its recording's format.
constexpr const char *NETPLAY_BUILD = "rules 1, replay 3";

// Below a result on a machine other than the host.
constexpr const char *NETPLAY_HOST_STARTS_NOTE = "The host starts the next round";

// The size of the arena slice sent with each check.
constexpr uint32_t CHECK_SLICE_BYTES = 256;

// Every worm's command comes from the network: ready when the lockstep
// holds it.
class RemoteSource : public CommandSource {
public:
    explicit RemoteSource(const NetGame &game) : game_(game) {}
    bool ready(uint32_t step) const override { return game_.ready(step); }
    SteerCommand command(const Round &, int worm, uint32_t step) override
    {
        return game_.command(worm, step);
    }

private:
    const NetGame &game_;
};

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

bool has_own_computer(const NetPlay &play)
{
    ComputerLevel level;
    for (const Player *own : play.own_of_worm)
        if (own && computer_level_of(own->get_control(), level))
            return true;
    return false;
}

// The round advanced from its step to the next step of this machine's
// commands to send, with the commands held (STEER_NONE where another
// machine's are not there yet).
void predict(const NetPlay &play, Round &predicted)
{
    predicted = play.run.round;
    std::vector<SteerCommand> commands(predicted.worms.size());
    std::vector<RoundEvent> events;
    while (predicted.step < play.next_local && !round_over(predicted)) {
        for (size_t i = 0; i < commands.size(); ++i)
            commands[i] = play.game.command(static_cast<int>(i), predicted.step);
        events.clear();
        round_advance(predicted, commands.data(), events);
    }
}

// This machine's worms' commands for the next step to send, while that
// step is at most the input delay ahead of the round.
void send_own_commands(NetPlay &play)
{
    RoundRun &run = play.run;
    const uint32_t delay = play.game.round_start().input_delay;
    if (play.next_local > run.round.step + delay)
        return;
    take_key_taps();
    // A computer player decides for the step its command is for: on the
    // round as it will stand then, as far as the commands held tell.
    Round predicted;
    const bool computers = has_own_computer(play);
    if (computers)
        predict(play, predicted);
    const Round &seen = computers ? predicted : run.round;
    std::vector<SteerCommand> mine;
    for (size_t i = 0; i < play.own_of_worm.size(); ++i) {
        if (!play.own_of_worm[i])
            continue;
        SteerCommand c = STEER_NONE;
        if (!seen.worms[i].dead && play.samplers[i])
            c = play.samplers[i]->command(seen, static_cast<int>(i), play.next_local);
        mine.push_back(c);
    }
    if (play.game.send_local(play.next_local, mine.data(), static_cast<int>(mine.size())))
        ++play.next_local;
}

// The check of step s: the round's hash and the arena's slice at the
// offset every machine computes alike.
void send_check(NetPlay &play, uint32_t step)
{
    const Arena &arena = play.run.round.arena;
    const uint32_t width = static_cast<uint32_t>(arena.width());
    const uint32_t bytes = width * static_cast<uint32_t>(arena.height());
    const uint32_t offset = net_check_slice_offset(step, bytes, CHECK_SLICE_BYTES);
    std::vector<uint8_t> slice;
    for (uint32_t at = offset; at < bytes && slice.size() < CHECK_SLICE_BYTES; ++at)
        slice.push_back(arena.row(static_cast<int>(at / width))[at % width]);
    play.game.send_check(step, round_hash(play.run.round), offset, slice);
}

// Worms that crashed together in the match: every worm still alive
// scores for them.
void score_in_match(NetPlay &play, const std::vector<int> &crashed)
{
    if (crashed.empty())
        return;
    std::vector<int> alive;
    const std::vector<Worm> &worms = play.run.round.worms;
    for (size_t i = 0; i < worms.size(); ++i)
        if (!worms[i].dead)
            alive.push_back(static_cast<int>(i));
    score_crashes(play.match, crashed, alive);
}

// The worms of machines dropped at or before the step about to run crash
// there, and the recording says so.
void crash_dropped(NetPlay &play)
{
    const Lockstep *lockstep = play.game.lockstep();
    if (!lockstep)
        return;
    RoundRun &run = play.run;
    std::vector<int> crashed;
    for (size_t i = 0; i < run.round.worms.size(); ++i) {
        const uint8_t machine = lockstep->machine_of(static_cast<int>(i));
        if (run.round.worms[i].dead || !lockstep->dropped(machine) ||
            lockstep->drop_step(machine) > run.round.step)
            continue;
        round_run_drop(run, static_cast<int>(i));
        crashed.push_back(static_cast<int>(i));
        if (play.own_of_worm[i])
            ++play.losses[i];
    }
    score_in_match(play, crashed);
}

// The standings below the result, when a match is on or the options ask
// for them; a won match names its winner above them.
void draw_standings_below(const NetPlay &play)
{
    if (!standings_shown(play.options) || !play.round_players)
        return;
    const std::vector<ShownPlayer> shown = shown_players(*play.round_players);
    const std::string headline = match_headline(play.match, shown);
    acquire_screen();
    draw_standings(screen, play.match, shown, headline.empty() ? nullptr : headline.c_str(),
                   game_settings.width, game_settings.height);
    release_screen();
}

// A watcher that joins a round in play: its steps drawn off the screen,
// without sound, until it has caught up.
void begin_catch_up(NetPlay &play)
{
    play.catching_up = true;
    play.run.sounded = false;
    BITMAP *behind = create_bitmap(screen->w, screen->h);
    if (!behind)
        return; // drawn on the screen, then
    blit(screen, behind, 0, 0, 0, 0, screen->w, screen->h);
    play.shown_screen = screen;
    play.catch_screen = behind;
    screen = behind;
}

// Caught up (or the round ended): the picture drawn meanwhile onto the
// screen.
void end_catch_up(NetPlay &play)
{
    if (!play.catching_up)
        return;
    play.catching_up = false;
    play.run.sounded = true;
    if (!play.catch_screen)
        return;
    screen = play.shown_screen;
    acquire_screen();
    blit(play.catch_screen, screen, 0, 0, 0, 0, screen->w, screen->h);
    release_screen();
    destroy_bitmap(play.catch_screen);
    play.catch_screen = nullptr;
}

void finish_round(NetPlay &play, NetRoundEnd end, const std::string &text)
{
    end_catch_up(play);
    RoundRun &run = play.run;
    play.end = end;
    play.end_text = text;
    play.last_step = run.round.step;
    ++play.rounds;
    random_state = run.round.random;
    mortar_countdown = run.round.mortar_countdown;
    const bool played_out = end == NETROUND_PLAYED_OUT;
    Player *winner = played_out ? round_run_winner(run) : nullptr;
    if (played_out) {
        for (size_t i = 0; i < play.own_of_worm.size(); ++i) {
            Player *own = play.own_of_worm[i];
            if (!own)
                continue;
            for (int k = 0; k < play.losses[i]; ++k)
                own->add_loss();
            if (winner == run.players[i])
                own->add_win();
        }
        score_round_end(play.match, round_winner(run.round));
        play.match_over = match_winner(play.match) >= 0;
    }
    std::string reason;
    const bool kept = !round_keeper || round_keeper(last_round_recording, reason);
    if (played_out)
        draw_round_result(winner);
    acquire_screen();
    if (!played_out)
        draw_centred(0, "%s", text.c_str());
    if (!kept)
        draw_note(2, ("Replay not saved: " + reason).c_str());
    else if (!play.game.is_host() && end != NETROUND_HOST_LEFT)
        draw_note(2, NETPLAY_HOST_STARTS_NOTE);
    release_screen();
    if (played_out)
        draw_standings_below(play);
    round_clock.stop();
    play.state = end == NETROUND_HOST_LEFT ? NETPLAY_OVER : NETPLAY_RESULT;
    if (end == NETROUND_HOST_LEFT)
        play.over = text;
    play.title = WINDOW_TITLE;
}

// The game is over for this machine: a round in play ends unscored, a
// replay ends.
void end_game(NetPlay &play, NetRoundEnd end, const std::string &text)
{
    if (play.state == NETPLAY_REPLAYING)
        replay_stop(play.replay);
    if (play.state == NETPLAY_PLAYING)
        finish_round(play, end, text);
    play.state = NETPLAY_OVER;
    play.over = text;
}

void take_notices(NetPlay &play)
{
    NetNotice n;
    while (play.game.take_notice(n)) {
        switch (n.kind) {
        case NET_NOTICE_WELCOMED:
        case NET_NOTICE_LOBBY:
        case NET_NOTICE_LEFT:
            play.lobby_changed = true;
            if (play.game.is_host())
                break;
            play.options = play.game.lobby().options;
            if (play.game.lobby().open && play.state == NETPLAY_LOBBY)
                play.state = NETPLAY_PROMPT;
            break;
        case NET_NOTICE_ROUND_START:
            if (play.state == NETPLAY_PLAYING)
                finish_round(play, NETROUND_LEFT, "The host started another round");
            // A machine that replays follows into the round at once.
            if (play.state == NETPLAY_REPLAYING)
                replay_stop(play.replay);
            if (play.state != NETPLAY_OVER)
                play.state = NETPLAY_STARTING;
            break;
        case NET_NOTICE_DROPPED: // the pass crashes the machine's worms at the step
            break;
        case NET_NOTICE_DISAGREE:
            if (play.state == NETPLAY_PLAYING)
                finish_round(play, NETROUND_DISAGREED, n.text);
            break;
        case NET_NOTICE_HOST_LEFT:
            end_game(play, NETROUND_HOST_LEFT, n.text);
            break;
        case NET_NOTICE_REFUSED:
        case NET_NOTICE_HOST_ENDED:
        case NET_NOTICE_DROPPED_HERE:
            end_game(play, NETROUND_LEFT, n.text);
            break;
        }
    }
}

// The title of a round in play: the input delay in milliseconds.
std::string playing_title(const NetPlay &play)
{
    const NetRoundStart &start = play.game.round_start();
    return std::string(WINDOW_TITLE) + " - delay " +
           std::to_string(start.input_delay * start.settings.speed) + " ms";
}

// A step's crashes in the match.
void score_step_in_match(NetPlay &play)
{
    std::vector<int> crashed;
    for (const RoundEvent &e : play.run.events)
        if (e.kind == EVENT_CRASH)
            crashed.push_back(e.worm);
    score_in_match(play, crashed);
}

// Fair starts: every worm's start shown before the first step, for
// GET_READY_MS from the round start on every machine.
void begin_get_ready(NetPlay &play)
{
    std::vector<StartPlace> places;
    for (const Worm &worm : play.run.round.worms)
        places.push_back({worm.x, worm.y, worm.heading});
    acquire_screen();
    draw_get_ready(screen, places, shown_players(*play.round_players), game_settings.width,
                   game_settings.height);
    release_screen();
    play.getting_ready = true;
    play.ready_until_ms = net_now_ms() + GET_READY_MS;
}

// The get-ready picture gives way to the arena once its time is up; the
// clock starts then.
void end_get_ready(NetPlay &play, uint32_t now)
{
    if (static_cast<int32_t>(now - play.ready_until_ms) < 0)
        return;
    play.getting_ready = false;
    draw_arena();
    forget_key_taps();
    tick_count = 0;
    tick_taken = true;
    round_clock.start();
}

void play_step(NetPlay &play, uint32_t now)
{
    RoundRun &run = play.run;
    crash_dropped(play);
    if (round_over(run.round)) {
        finish_round(play, NETROUND_PLAYED_OUT, "");
        return;
    }
    if (round_run_waiting_for(run) >= 0) {
        ++play.waited;
        const std::string waiting = play.game.waiting_text(run.round.step, now);
        play.title =
            waiting.empty() ? playing_title(play) : std::string(WINDOW_TITLE) + " - " + waiting;
        return;
    }
    const uint32_t step = run.round.step;
    round_run_step(run);
    for (const RoundEvent &e : run.events) {
        if (e.kind != EVENT_CRASH)
            continue;
        play.game.note_crash(e.worm, step);
        if (play.own_of_worm[e.worm])
            ++play.losses[e.worm];
    }
    score_step_in_match(play);
    play.game.step_done(step);
    if (step % NET_CHECK_INTERVAL == 0)
        send_check(play, step);
    play.title = playing_title(play);
    if (round_over(run.round))
        finish_round(play, NETROUND_PLAYED_OUT, "");
}

// The steps a watcher holds, at once: until the next is not there yet
// once past the host's step at the join (caught up), or for at most
// CATCH_UP_PASS_MS a pass, so that the network is served between.
void catch_up(NetPlay &play, uint32_t now)
{
    constexpr uint32_t CATCH_UP_PASS_MS = 10;
    const uint32_t joined = play.game.round_start().joined_step;
    while (play.state == NETPLAY_PLAYING && net_now_ms() - now < CATCH_UP_PASS_MS) {
        if (!play.game.ready(play.run.round.step)) {
            if (play.run.round.step >= joined)
                end_catch_up(play);
            return;
        }
        play_step(play, now);
    }
}

} // namespace

NetIdentity netplay_identity(const PlayerList &own)
{
    NetIdentity self;
    self.version = COILRUNNER_VERSION;
    self.build = NETPLAY_BUILD;
    const uint64_t now =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    self.machine_id = now * 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(getpid());
    self.players = players_of(own, 0);
    return self;
}

bool netplay_host(NetPlay &play, const char *address, uint16_t port, std::string &reason)
{
    play.settings_before = game_settings;
    mortar_countdown = game_settings.mortar_delay;
    if (!play.game.host(address, port ? port : NET_DEFAULT_PORT, netplay_identity(play.own),
                        reason))
        return false;
    play.options = play_options;
    play.game.set_play_options(play.options);
    play.game.set_settings(game_settings);
    return true;
}

bool netplay_join(NetPlay &play, const std::string &address, std::string &reason)
{
    play.settings_before = game_settings;
    return play.game.join(address, netplay_identity(play.own), reason);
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
    if (play.state != NETPLAY_LOBBY || !netplay_enough_players(play))
        return false;
    play.game.open_play();
    play.state = NETPLAY_PROMPT;
    return true;
}

bool netplay_may_start(const NetPlay &play)
{
    if (play.state == NETPLAY_PLAYING || play.state == NETPLAY_OVER ||
        play.state == NETPLAY_STARTING || !netplay_enough_players(play))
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

bool netplay_start_round(NetPlay &play)
{
    if (!netplay_may_start(play))
        return false;
    play.game.set_settings(game_settings);
    NetRoundStart start;
    start.round = 0;
    start.settings = game_settings;
    start.random_state = random_state;
    start.mortar_countdown = mortar_countdown;
    start.input_delay = static_cast<uint8_t>(netplay_next_delay(play));
    for (const NetLobbyMachine &m : play.game.lobby().machines)
        for (NetPlayer p : m.players) {
            p.machine = m.machine;
            start.players.push_back(p);
        }
    start.options = play.options;
    start.match = netplay_match_carried(play, start.players);
    return play.game.start_round(start, net_now_ms());
}

std::vector<MatchScore> netplay_match_carried(const NetPlay &play,
                                              const std::vector<NetPlayer> &players)
{
    const std::vector<NetPlayer> &before = play.match_players;
    if (play.match.scores.size() != players.size() || before.size() != players.size())
        return {};
    for (size_t i = 0; i < players.size(); ++i)
        if (players[i].name != before[i].name || players[i].colour != before[i].colour ||
            players[i].machine != before[i].machine)
            return {};
    std::vector<MatchScore> scores = play.match.scores;
    if (play.match_over)
        for (MatchScore &score : scores)
            score.match_wins = score.points = 0;
    return scores;
}

bool netplay_begin_round(NetPlay &play)
{
    const NetRoundStart &start = play.game.round_start();
    game_settings = start.settings;
    play.round_players.reset(new PlayerList);
    for (size_t i = start.players.size(); i-- > 0;)
        play.round_players->push_front(player_from(start.players[i]));
    forget_key_taps();
    RoundRun &run = play.run;
    play.options = start.options;
    if (!round_run_begin(run, *play.round_players, start.settings, start.random_state,
                         start.mortar_countdown, true, false, start.options.fair_starts)) {
        play.state = NETPLAY_OVER;
        play.over = "Not enough memory for the round";
        return false;
    }
    // The recording keeps the colours as the network carried them, the same
    // bytes on every machine; the round's players show them in this
    // machine's depth.
    for (size_t i = 0; i < start.players.size() && i < last_round_recording.players.size(); ++i)
        last_round_recording.players[i].colour = start.players[i].colour;
    const size_t n = run.players.size();
    begin_match(play.match, static_cast<int>(n), start.options);
    if (start.match.size() == n)
        play.match.scores = start.match;
    play.match_players = start.players;
    play.match_over = false;
    play.own_of_worm.assign(n, nullptr);
    play.samplers.clear();
    play.samplers.resize(n);
    play.losses.assign(n, 0);
    PlayerNode *mine = play.own.head();
    bool computers = false;
    for (size_t i = 0; i < n; ++i) {
        run.sources[i] = std::make_unique<RemoteSource>(play.game);
        if (start.players[i].machine != play.game.machine() || !mine)
            continue;
        play.own_of_worm[i] = mine->player;
        play.samplers[i] = source_for_control(*mine->player);
        ComputerLevel level;
        computers = computers || computer_level_of(mine->player->get_control(), level);
        mine = mine->next;
    }
    // This machine's computer players decide here: their searches get their
    // room now, outside the clock, so that no step pays for it.
    if (computers)
        prepare_computer_players(run.round);
    play.next_local = 0;
    play.end_text.clear();
    play.state = NETPLAY_PLAYING;
    // What the worms do before anyone could have seen them.
    while (play.next_local < start.input_delay) {
        std::vector<SteerCommand> none;
        for (Player *own : play.own_of_worm)
            if (own)
                none.push_back(STEER_NONE);
        if (!play.game.send_local(play.next_local, none.data(), static_cast<int>(none.size())))
            break;
        ++play.next_local;
    }
    play.getting_ready = false;
    if (start.joined_step > 0)
        begin_catch_up(play);
    else if (start.options.fair_starts) {
        begin_get_ready(play);
        return true;
    }
    tick_count = 0;
    tick_taken = true;
    round_clock.start();
    return true;
}

void netplay_pass(NetPlay &play)
{
    const uint32_t now = net_now_ms();
    if (play.state == NETPLAY_PLAYING && play.getting_ready)
        end_get_ready(play, now);
    const bool stepping = play.state == NETPLAY_PLAYING && !play.getting_ready;
    if (stepping && play.game.in_round())
        send_own_commands(play);
    play.game.tick(now);
    take_notices(play);
    // A wait cut short by a key plays no step: the step comes at its tick.
    if (stepping && play.state == NETPLAY_PLAYING && play.catching_up)
        catch_up(play, now);
    else if (stepping && play.state == NETPLAY_PLAYING && tick_taken)
        play_step(play, now);
    if (play.state == NETPLAY_REPLAYING && !replay_pass(play.replay)) {
        round_clock.stop();
        note_replay_end(play.replay.end);
        if (play.replay.end == REPLAY_PLAYED_OUT)
            draw_standings_below(play);
        play.state = NETPLAY_RESULT;
    }
}

bool netplay_replay(NetPlay &play)
{
    if (play.state != NETPLAY_RESULT || !play.round_players ||
        !replay_begin(play.replay, *play.round_players, last_round_recording))
        return false;
    play.state = NETPLAY_REPLAYING;
    return true;
}

void netplay_leave(NetPlay &play)
{
    if (play.state == NETPLAY_REPLAYING)
        replay_stop(play.replay);
    if (play.state == NETPLAY_PLAYING)
        finish_round(play, NETROUND_LEFT, "Left");
    play.game.leave(500);
    play.state = NETPLAY_OVER;
    game_settings = play.settings_before;
    round_clock.stop();
}
