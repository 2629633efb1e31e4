// A round on several machines, played by the session's own round (RoundRun)
// in lockstep over NetGame: the commands of every worm come from the
// network (each machine samples its own worms input delay steps ahead and
// sends them), a step runs only when every living worm's command is there,
// every NET_CHECK_INTERVAL steps the round's hash and a slice of its arena
// go to the host, and a dropped machine's worms crash at the step agreed.
// Each machine scores only its own players and keeps the round's recording
// with round_keeper, so that the replay files of every machine are the same.
//
// One pass at a time, like the session: netplay_pass does the network's
// tick and at most one step, and never waits; the caller waits for the next
// tick (round_clock.wait_tick) in play and for input or the network in the
// lobby. Reads and sets game_settings, random_state, mortar_countdown and
// last_round_recording; draws on screen through session/picture.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/match.h"
#include "game/play_options.h"
#include "game/player_list.h"
#include "net/net_game.h"
#include "session/replay.h"
#include "session/round_run.h"

struct BITMAP;

enum NetPlayState {
    NETPLAY_LOBBY,    // before the play mode: machines come and go
    NETPLAY_PROMPT,   // the host opened the play mode: the start prompt, the host starts
    NETPLAY_STARTING, // a round start came: the caller readies the screen, then netplay_begin_round
    NETPLAY_PLAYING,  // a round in lockstep
    NETPLAY_RESULT,   // between rounds (the host may start the next)
    NETPLAY_REPLAYING, // between rounds, this machine alone watches the last round again
    NETPLAY_OVER       // the game ended: over holds why
};

// How a round ended.
enum NetRoundEnd {
    NETROUND_PLAYED_OUT, // played to its end: scored
    NETROUND_DISAGREED,  // "The machines disagree at step N": unscored
    NETROUND_HOST_LEFT,  // "The host left": unscored
    NETROUND_LEFT        // this machine left, was dropped, or the game ended: unscored
};

struct NetPlay {
    explicit NetPlay(PlayerList &own_players) : own(own_players), run(), replay() {}
    NetGame game;
    PlayerList &own; // this machine's active players, in order; scores go to them
    NetPlayState state = NETPLAY_LOBBY;
    std::string over; // NETPLAY_OVER: why ("The host ended the game", a refusal, ...)
    // The window's title as it should be now: in a round "Coilrunner -
    // delay N ms", or "Coilrunner - Waiting for NAME" once a step waited
    // NET_WAIT_SHOWN_MS; between rounds "Coilrunner".
    std::string title;
    bool lobby_changed = false;

    RoundRun run;
    std::unique_ptr<PlayerList> round_players; // every player of the round, as sent
    std::vector<Player *> own_of_worm;         // worm i's own player, or null for another machine's
    std::vector<std::unique_ptr<CommandSource>> samplers; // own worms' sources, by worm
    uint32_t next_local = 0; // the next step of this machine's commands to send
    std::vector<int> losses; // own worms' crashes in this round, by worm
    NetRoundEnd end = NETROUND_PLAYED_OUT;
    std::string end_text;   // "" for a round played out
    uint32_t last_step = 0; // steps the last round ran
    uint32_t rounds = 0;    // rounds ended on this machine
    uint32_t waited = 0;    // passes of the rounds that could not run their step
    GameSettings settings_before = {};

    // The host's options of play: the host's own play_options, on another
    // machine the lobby's and then each round start's (its own are left).
    PlayOptions options = DEFAULT_PLAY_OPTIONS;
    Match match;                          // the match and the session's round wins, by worm
    bool match_over = false;              // the last round won the match
    std::vector<NetPlayer> match_players; // the players the match is of
    uint32_t ready_until_ms = 0;          // fair starts: the get-ready picture's end
    bool getting_ready = false;           // the get-ready picture stands; no step yet

    ReplayRun replay; // NETPLAY_REPLAYING: this machine's replay of the last round

    // A watcher that joined a round in play runs the steps held at once,
    // silent and drawn on catch_screen, until it has caught up.
    bool catching_up = false;
    BITMAP *shown_screen = nullptr; // the screen while catch_screen stands in
    BITMAP *catch_screen = nullptr;
};

// This machine in the handshake: the game's version and build identity, a
// machine identity drawn from the time and the process, and own's players.
NetIdentity netplay_identity(const PlayerList &own);

// Hosts at address:port (port 0: NET_DEFAULT_PORT), or joins address
// ("NAME[:PORT]"). False with reason when it cannot.
bool netplay_host(NetPlay &play, const char *address, uint16_t port, std::string &reason);
bool netplay_join(NetPlay &play, const std::string &address, std::string &reason);

// The host: true when two players or more take part in all.
bool netplay_enough_players(const NetPlay &play);
// The host, in the lobby: opens the play mode on every machine (each shows
// the start prompt; NETPLAY_PROMPT). False, nothing done, without enough
// players or outside the lobby.
bool netplay_open_play(NetPlay &play);
// The host: true when a round may start now (from the lobby, the prompt,
// a result or a replay of it): enough players, and every machine of the
// last round holds all its commands (so that none is cut off before its
// end).
bool netplay_may_start(const NetPlay &play);
// The host: starts a round for every machine with game_settings, the
// random source, the mortar countdown, the lobby's players, play.options
// and the match so far (a new one when the players changed or the last
// round won it), at the input delay chosen from the round trips, raised to
// play.game's delay floor. False when it may not.
bool netplay_start_round(NetPlay &play);
// The scores of the match the next round of players carries on: the
// match's own while it is of the same players (name, colour, machine),
// with its match counts back to 0 after a won match (the session's wins
// stay); none (a new match) for other players.
std::vector<MatchScore> netplay_match_carried(const NetPlay &play,
                                              const std::vector<NetPlayer> &players);
// The input delay the next round would have, in steps.
int netplay_next_delay(const NetPlay &play);

// In NETPLAY_STARTING: begins the round of the start received on the
// screen as it is (of the start's play size): every worm's command from
// the network, this machine's worms sampled from their controls, the
// first input delay steps sent as STEER_NONE, game_settings the round's,
// the start's options (placed by fair starts, with the get-ready picture
// for GET_READY_MS before the first step) and match. A round joined while
// it was played (round_start().joined_step above 0) is caught up first:
// every step held runs at once, silent and drawn off the screen, until the
// next is not there yet and the host's step at the join is passed; then
// the picture is put on the screen and the round follows the ticks. False
// (state NETPLAY_OVER) when the round's arena cannot be had.
bool netplay_begin_round(NetPlay &play);

// One pass: this machine's next commands, the network's tick, the notices,
// and in a round one step when every command is there. Sets title, state,
// and at a round's end end, end_text, the match and the scores of own
// players; the result shows the standings when the options ask for them.
// In NETPLAY_REPLAYING, also one pass of the replay (replay_pass, with its
// wait for the tick); a round start that comes meanwhile ends the replay
// at once (NETPLAY_STARTING), as does the end of the game.
void netplay_pass(NetPlay &play);

// In NETPLAY_RESULT: this machine alone watches the round just kept again
// (NETPLAY_REPLAYING until it ends, then NETPLAY_RESULT with the note of
// its end). False, nothing started, when it cannot be.
bool netplay_replay(NetPlay &play);

// Leaves: a joiner leaves, the host ends the game for every machine. The
// settings in force before the first round are put back.
void netplay_leave(NetPlay &play);
