// Play across machines: the network's command pipe over NetGame, and the
// policy of who starts a round. The rounds are the session's own (one
// round cycle for every way of playing, session/session.h); this pipe
// gives them every worm's command in lockstep (each machine samples its
// own worms input delay steps ahead and sends them), the worms of a
// dropped machine as leaving at the step agreed, and every
// NET_CHECK_INTERVAL steps sends the round's hash and a slice of its arena
// to the host. Each machine scores only its own players, at a round's end
// played out, and keeps the round's recording with round_keeper, so that
// the replay files of every machine are the same.
//
// Before the session: the lobby (netplay_lobby_pass), where machines come
// and go, until the host opens the play mode, a round starts, or the game
// ends here. Then the session's passes serve the network (service) and
// take its notices: a round started by the host, a disagreement, the host
// gone. Nothing here waits or reads game_settings or the program's random
// source: the host's settings and options are given, and each round start
// takes the session's carry.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/computer.h"
#include "game/match.h"
#include "game/play_options.h"
#include "game/player_list.h"
#include "net/net_game.h"
#include "netplay/coord_link.h"
#include "net/reach.h"
#include "net/net_game.h"
#include "session/command_pipe.h"

class PortMap;

// A line of chat as the lobby and a result show it: whose, and what.
struct NetChatShown {
    std::string name; // the machine's name when the line came
    std::string text;
};
// The lines of chat a machine keeps to show, the newest; older ones are
// forgotten (chat is never saved).
constexpr size_t NETPLAY_CHAT_KEPT = 8;

class NetPlay : public CommandPipe {
public:
    explicit NetPlay(PlayerList &own_players) : own(own_players) {}
    // Over a transport of the caller's (an in-memory one, for the tests).
    NetPlay(PlayerList &own_players, std::unique_ptr<NetTransport> transport)
        : game(std::move(transport)), own(own_players)
    {}

    NetGame game;
    PlayerList &own; // this machine's active players, in order; scores go to them
    // The host's settings and options of play (on another machine the
    // lobby's, and then each round start's).
    GameSettings settings = {};
    PlayOptions options = DEFAULT_PLAY_OPTIONS;
    bool open = false;        // the host opened the play mode (the start prompt)
    bool ended = false;       // the game is over for this machine: over says why
    std::string over;         // "The host ended the game", a refusal, ...
    bool lobby_changed = false;
    uint32_t rounds = 0;      // rounds ended on this machine
    uint32_t last_step = 0;   // steps the last round ran
    // This machine's name in the lobby ("": its first player's name).
    std::string machine_name;
    bool marked_ready = false; // this machine's ready mark, as it last set it
    // The latest lines of chat, oldest first, at most NETPLAY_CHAT_KEPT.
    std::deque<NetChatShown> chat;
    bool chat_changed = false;
    // The host: why machines were dropped, where a notice says (a check
    // that disagreed with the host's), oldest first, for whoever keeps a
    // log to take.
    std::vector<std::string> drop_reasons;
    // The players of the last round start, for the match the next carries.
    std::vector<NetPlayer> match_players;
    // What this machine's computer players remember of their places, from
    // round to round.
    ComputerMinds minds;
    // The network's clock, for the lobby's passes and the round starts;
    // the session's passes bring their own now.
    uint32_t (*clock)() = net_now_ms;
    // The host's registration with its coordinator (netplay/coord_play.h),
    // kept alive by every pass; none without a coordinator.
    std::unique_ptr<CoordHost> coordinator;
    CoordGameInfo coordinator_game; // its name and choices; the counts are filled in
    // How the internet reaches the host, as the lobby shows it
    // (netplay/host_reach.h), and the host's router mapping its port (held
    // while play lives; shared so that this header needs no more of it).
    NetReach reach;
    std::shared_ptr<PortMap> port_map;

    // The command pipe.
    PipeRules rules() const override;
    void service(const Round *round, uint32_t now_ms) override;
    bool take_notice(PipeNotice &notice) override;
    void start_asked(const SessionCarry &carry) override;
    bool round_coming() const override;
    void begin(const Round &round, const std::vector<Player *> &players) override;
    void prepare_computers(const Round &round) override;
    bool ready(const Round &round) const override;
    void take(const Round &round, std::vector<SteerCommand> &commands,
              std::vector<int> &leaving) override;
    void played(const Round &round, uint32_t step, const std::vector<RoundEvent> &events) override;
    void end(const Round &round) override;
    std::string title(const Round &round, bool waiting, uint32_t now_ms) override;
    std::string idle_title() const override;
    // The host's countdown to the next round (netplay_countdown_text).
    std::string live_note(uint32_t now_ms) override;
    // Prediction, where the round start's options ask for it: the shown
    // round stands at the step of this machine's next commands, those made
    // now; a worm's command is known once its machine's commands for the
    // step are held.
    bool predicts() const override;
    uint32_t shown_to(const Round &round) const override;
    bool known_command(int worm, uint32_t step, SteerCommand &command) const override;
    // A wait of the round's: this machine's commands go one step further
    // ahead of it, up to the shown round's limit (SHOWN_AHEAD_MAX_MS).
    void waited_ahead(const Round &round) override;

    bool in_round() const { return in_round_; }

private:
    void take_game_notices();
    RoundPlan plan_of(const NetRoundStart &start);
    std::vector<int> dropped_worms(const Round &round) const;
    void send_own_commands(const Round &round);
    void send_none_until(uint32_t step);
    void send_check(const Round &round, uint32_t step);

    std::deque<PipeNotice> notices_;
    // The players of the latest round starts, as sent: the one before stays
    // until the round after, so that a round ended by the next start still
    // has its players while it ends.
    std::vector<std::unique_ptr<PlayerList>> round_players_;
    std::vector<Player *> own_of_worm_; // worm i's own player, or null for another machine's
    std::vector<std::unique_ptr<CommandSource>> samplers_; // own worms' sources, by worm
    uint32_t next_local_ = 0; // the next step of this machine's commands to send
    // Steps past the input delay that this machine's commands may run ahead
    // of the round, one more for each tick the round waited while the
    // screen ran ahead (0 without prediction).
    uint32_t waited_ahead_ = 0;
    // Worms whose machine's drop this machine has seen at a step it was to
    // play: its computers decide as if they were out (ready() notes them).
    mutable std::vector<bool> known_dropped_;
    bool in_round_ = false;
};

// This machine in the handshake: the game's version and build identity, a
// machine identity drawn from the time and the process, own's players and
// the name (netplay_machine_name).
NetIdentity netplay_identity(const PlayerList &own, const std::string &name = std::string());
// The name a machine goes by: chosen cut to NET_NAME_MAX bytes as drawable
// text, or when that is empty the first of own's players' names ("" for
// none: the host calls it "Machine N").
std::string netplay_machine_name(const std::string &chosen, const PlayerList &own);

// Sets or clears this machine's ready mark.
void netplay_set_ready(NetPlay &play, bool ready);
// The host (or the server): every machine that brings players is ready.
bool netplay_all_ready(const NetPlay &play);
// A line of chat to every machine (NetGame::chat).
void netplay_chat(NetPlay &play, const std::string &text);
// The host's colour notes as the lobby shows them, each with the colour
// the player plays in (the wire's): "Kim plays in gold: too close to Cyd".
struct NetColourShown {
    std::string text;
    int32_t colour;
};
std::vector<NetColourShown> netplay_colour_notes(const NetLobby &lobby);
// A machine's row in the lobby as text: its head (the ready mark, the
// name, and for a joiner its round trip and jitter) and, for a machine
// without players, what it is in place of their names. A dedicated
// server's row is its name and "(the server)": it marks no ready.
struct NetMachineRow {
    std::string head;
    std::string no_players; // "" for a machine with players
};
NetMachineRow netplay_machine_row(const NetLobby &lobby, const NetLobbyMachine &machine);

// Hosts at address:port (port 0: NET_DEFAULT_PORT) with settings and
// options, or joins address ("NAME[:PORT]"). False with reason when it
// cannot. A host's game without a name in play.game's listing is named
// after its first player (lan_default_game_name).
bool netplay_host(NetPlay &play, const char *address, uint16_t port, const GameSettings &settings,
                  const PlayOptions &options, std::string &reason);
bool netplay_join(NetPlay &play, const std::string &address, std::string &reason);

// One pass of the lobby: the network's tick and its notices.
void netplay_lobby_pass(NetPlay &play);
// True while the lobby stands: the play mode not opened, no round on its
// way and the game not over.
bool netplay_in_lobby(const NetPlay &play);
// The settings the start prompt shows: the host's, or the lobby's.
const GameSettings &netplay_prompt_settings(const NetPlay &play);

// The host: true when two players or more take part in all.
bool netplay_enough_players(const NetPlay &play);
// The host, in the lobby: opens the play mode on every machine (each shows
// the start prompt). False, nothing done, without enough players or
// outside the lobby.
bool netplay_open_play(NetPlay &play);
// The host: true when a round may start now (not in a round, none on its
// way): enough players, and every machine of the last round holds all its
// commands (so that none is cut off before its end).
bool netplay_may_start(const NetPlay &play);
// The host: starts a round for every machine with play.settings, the
// carry's random source and mortar countdown, the lobby's players,
// play.options and the match so far (a new one when the players changed
// or the last round won it), at the input delay chosen from the round
// trips, raised to play.game's delay floor. False when it may not.
bool netplay_start_round(NetPlay &play, const SessionCarry &carry);
// The scores of the match the next round of players carries on: the
// match's own while it is of the same players as before (name, colour,
// machine), with its match counts back to 0 after a won match (the
// session's wins stay); none (a new match) for other players.
std::vector<MatchScore> netplay_match_carried(const Match &match, bool match_over,
                                              const std::vector<NetPlayer> &before,
                                              const std::vector<NetPlayer> &players);
// The input delay the next round would have, in steps.
int netplay_next_delay(const NetPlay &play);

// "Next round in 5 s" while the host counts down to its next round (the
// seconds left, rounded up), else "".
std::string netplay_countdown_text(const NetPlay &play, uint32_t now_ms);

// Leaves: a joiner leaves, the host ends the game for every machine (why:
// NET_LEAVE_SERVER_CLOSED from a dedicated server).
void netplay_leave(NetPlay &play, NetLeaveWhy why = NET_LEAVE_HOST_ENDED);
