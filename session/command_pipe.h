// Where a session's rounds come from, whichever way they are played: the
// command pipe. For each step it tells whether the step's input is there,
// and gives it (every worm's command and the worms that leave at that
// step); around the rounds it tells the session what happened elsewhere (a
// round started by another machine, a round ended by a disagreement, the
// game over). The session's one round cycle (session/session.h) plays
// every round through one of these:
//
//   local     this machine's players: a person's keys read when the step
//             runs, the computer's choice, no added delay (make_local_pipe)
//   recorded  a recording's commands and drops, step by step (a replay)
//   network   commands of every machine in lockstep (netplay/)
//
// The session knows nothing of what stands behind a pipe. A pass of the
// session calls service() once, then, in a round, ready() and, when it is,
// take() and played() for the step.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/match.h"
#include "game/play_options.h"
#include "game/recording.h"
#include "game/round.h"
#include "game/settings.h"
#include "session/sources.h"

class Player;
class PlayerList;

// A round as a pipe hands it to the session to begin.
struct RoundPlan {
    GameSettings settings = {};
    uint32_t random = 1;          // the round's random source at its start
    int32_t mortar_countdown = 0; // steps until the first shell
    PlayerList *players = nullptr; // the round's players in worm order, the pipe's own
    PlayOptions options = DEFAULT_PLAY_OPTIONS;
    // The scores the match carries on, one per worm; none: a new match.
    std::vector<MatchScore> match;
    // Per worm, the player whose wins and losses this machine counts, or
    // null for a worm another machine scores.
    std::vector<Player *> scored;
    // A new match begins with the scores in match (the network's rounds);
    // else the session's own match goes on, begun anew after a won one.
    bool new_match = false;
    // A round joined while it was played: the steps up to here are run at
    // once, unseen and silent, before the picture follows the ticks.
    uint32_t joined_step = 0;
    // The round's colours, which the rules and the recording keep, one per
    // worm, when they are not the players' own (the network carries them
    // in one layout for every machine); none: the players' own.
    std::vector<int32_t> recorded_colours;
};

enum PipeNoticeKind {
    PIPE_ROUND_START, // plan: a round begins now; text: why a round in play ends for it
    PIPE_HOST_GONE,   // the game is over: the host is gone; text says so
    PIPE_OVER         // the game is over here; text says why
};

struct PipeNotice {
    PipeNoticeKind kind;
    std::string text;
    RoundPlan plan;
};

// The rule of a session's prompts and results, which the pipe sets.
struct PipeRules {
    // The start key at a prompt begins a round at once from this machine's
    // own roster, random source and options (false: the key asks the pipe,
    // whose round comes as a notice, or does nothing).
    bool starts_here = true;
    // A start key held from before counts only once let go and pressed
    // again.
    bool start_needs_new_press = false;
    // ENTER ends a fair start's picture early (false: every machine shows
    // it for the same time).
    bool get_ready_skippable = true;
    // Wins and losses are counted only for a round played to its end (a
    // round ended otherwise counts nothing); else each crash counts a loss
    // at once.
    bool score_played_out_only = false;
    // A failure to keep a round's recording is shown below every round's
    // result, also one not played out (else once a session, below a round
    // played out).
    bool keeping_failure_every_round = false;
    // The longest a prompt's wait sleeps, in milliseconds; WAIT_NO_LIMIT
    // (-1): until input.
    int prompt_wait_ms = -1;
    // Below the start prompt and below each result (where nothing else
    // stands there), or null.
    const char *prompt_note = nullptr;
    const char *result_note = nullptr;
    // The notes stand in the place of the start prompt and of a result's
    // prompt, which are not drawn: on a machine whose start key starts
    // nothing, no prompt asks for it.
    bool notes_replace_prompts = false;
};

// What the session carries from round to round, for a pipe whose start key
// starts a round for other machines too.
struct SessionCarry {
    uint32_t random;           // the program's random source now
    int32_t mortar_countdown;  // as the last round left it
    const Match *match;        // the match so far
    bool match_over;           // the last round won it
};

class CommandPipe {
public:
    virtual ~CommandPipe() = default;

    virtual PipeRules rules() const { return {}; }
    // Once a pass, before anything else: the network in and out, and in a
    // round (round non-null, its clock running) this machine's commands
    // sampled ahead. now_ms on the network's clock.
    virtual void service(const Round *round, uint32_t now_ms)
    {
        (void)round;
        (void)now_ms;
    }
    virtual bool take_notice(PipeNotice &notice)
    {
        (void)notice;
        return false;
    }
    // The start key at a prompt, where rules().starts_here is false.
    virtual void start_asked(const SessionCarry &carry) { (void)carry; }
    // True while a round start waits in the notices (the session then
    // draws no start prompt first).
    virtual bool round_coming() const { return false; }

    // A round begins: round as placed, players[i] worm i's player.
    virtual void begin(const Round &round, const std::vector<Player *> &players) = 0;
    // The round has this machine's computer players: the room of their
    // searches made before the clock starts (prepare_computer_players).
    virtual void prepare_computers(const Round &round) { (void)round; }
    // True when the input of step round.step is there.
    virtual bool ready(const Round &round) const = 0;
    // The input of step round.step, asked once, only when ready:
    // commands[i] for each living worm i (commands holds one per worm,
    // STEER_NOT_ASKED for the dead), and the worms that leave at it.
    virtual void take(const Round &round, std::vector<SteerCommand> &commands,
                      std::vector<int> &leaving) = 0;
    // After step was played: round as it left it, the step's events.
    virtual void played(const Round &round, uint32_t step, const std::vector<RoundEvent> &events)
    {
        (void)round;
        (void)step;
        (void)events;
    }
    // False once the pipe has no more steps (a recording's end).
    virtual bool more(const Round &round) const
    {
        (void)round;
        return true;
    }
    // The round ends here, however it ended, at round's step.
    virtual void end(const Round &round) { (void)round; }
    // The window's title while round is played, with its step waiting for
    // input or not, and between rounds; "" keeps the title as it is. now_ms
    // on the network's clock.
    virtual std::string title(const Round &round, bool waiting, uint32_t now_ms)
    {
        (void)round;
        (void)waiting;
        (void)now_ms;
        return "";
    }
    virtual std::string idle_title() const { return ""; }
    // A line above the start prompt and each result that changes as time
    // passes (the countdown to the next round another machine starts) at
    // now_ms on the network's clock; "" for none.
    virtual std::string live_note(uint32_t now_ms)
    {
        (void)now_ms;
        return "";
    }

    // Prediction (session/shown_round.h). True when the round's screen shows
    // a round that runs ahead of this one.
    virtual bool predicts() const { return false; }
    // The step the shown round may stand at: this machine's own commands
    // are made for every step below it.
    virtual uint32_t shown_to(const Round &round) const { return round.step; }
    // A tick passed without the round's step while the shown round runs:
    // the pipe may make this machine's commands a step further ahead, so
    // that its own worms go on answering on the screen while the round
    // waits.
    virtual void waited_ahead(const Round &round) { (void)round; }
    // worm's real command at step, when it is there already: true with
    // command set.
    virtual bool known_command(int worm, uint32_t step, SteerCommand &command) const
    {
        (void)worm;
        (void)step;
        (void)command;
        return false;
    }
};

// This machine's players: each worm's source chosen as a round begins by
// choose_source (a person's controls or the computer), asked when the step
// runs. The sources may be set by hand after begin (the tests do).
class LocalPipe : public CommandPipe {
public:
    void begin(const Round &round, const std::vector<Player *> &players) override;
    void prepare_computers(const Round &round) override;
    bool ready(const Round &round) const override;
    void take(const Round &round, std::vector<SteerCommand> &commands,
              std::vector<int> &leaving) override;

    std::vector<std::unique_ptr<CommandSource>> sources; // worm i's
    ComputerMinds minds; // the computer's memory of each place, from round to round
};

// A recording's steps: its commands, and its drops as leaving worms at the
// step of each. It ends after the recorded steps, or earlier when the round
// is over, but a drop recorded at the last step that ends the round is
// still made. The recording must outlive the pipe.
class RecordedPipe : public CommandPipe {
public:
    explicit RecordedPipe(const RoundRecording &recording);
    void begin(const Round &round, const std::vector<Player *> &players) override;
    bool ready(const Round &round) const override;
    void take(const Round &round, std::vector<SteerCommand> &commands,
              std::vector<int> &leaving) override;
    bool more(const Round &round) const override;

private:
    // The recording's drops due at round.step, from next_drop_ on.
    std::vector<int> due_drops(const Round &round) const;
    const RoundRecording &recording_;
    std::unique_ptr<RecordedCommands> commands_;
    size_t next_drop_ = 0;
};
