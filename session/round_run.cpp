/*
 * Joins the rules of a round to its players, its command pipe and the screen. round_run_begin
 * lines up players, sounds and colours by worm index, and the later functions rely on that shared
 * index. round_run_step then runs once for each step: it takes the commands from the pipe,
 * advances the round, and passes what happened to the recorder, the drawing, the sounds and the
 * scores.
 */
#include "session/round_run.h"

#include <allegro.h>

#include "game/player.h"
#include "game/player_list.h"
#include "game/recording.h"
#include "session/picture.h"

namespace {

// The players stand where their worms are, so that what the menu and the
// tools read after a round is the round's end.
void follow_worms(RoundRun &run)
{
    for (size_t i = 0; i < run.players.size() && i < run.round.worms.size(); ++i) {
        const Worm &worm = run.round.worms[i];
        run.players[i]->set_position(worm.x, worm.y, worm.heading);
        run.players[i]->set_dead(worm.dead);
    }
}

bool is_out(const RoundEvent &event)
{
    return event.kind == EVENT_CRASH || event.kind == EVENT_LEAVE;
}

// Scoring from the step's events: a loss for every worm out, a win for the
// round's winner.
void score_events(RoundRun &run)
{
    for (const RoundEvent &event : run.events) {
        if (event.worm < 0 || static_cast<size_t>(event.worm) >= run.players.size())
            continue;
        if (is_out(event))
            run.players[event.worm]->add_loss();
        else if (event.kind == EVENT_END)
            run.players[event.worm]->add_win();
    }
}

} // namespace

CommandPipe &round_run_pipe(RoundRun &run)
{
    if (run.pipe)
        return *run.pipe;
    return run.local;
}

bool round_run_begin(RoundRun &run, PlayerList &roster, const GameSettings &settings,
                     uint32_t random, int32_t countdown, bool recorded, bool scored,
                     bool fair_starts, const std::vector<int32_t> &colours)
{
    run.players.clear();
    run.local.sources.clear();
    run.events.clear();
    run.recorded = recorded;
    run.scored = scored;
    std::vector<int32_t> sounds;
    std::vector<int32_t> round_colours;
    for (PlayerNode *node = roster.head(); node; node = node->next) {
        const size_t i = run.players.size();
        run.players.push_back(node->player);
        sounds.push_back(node->player->get_turn_sound());
        // Chosen worm by worm: with one colour given for three players, worms 1 and 2 take their
        // players' own.
        round_colours.push_back(i < colours.size() ? colours[i] : node->player->get_colour());
    }
    // On failure run.players already holds the new roster, though no player has been moved or
    // revived.
    if (!round_begin(run.round, settings, random, countdown, sounds, fair_starts, round_colours))
        return false;
    run.picture = screen_picture(settings);
    draw_arena(run.picture);
    if (recorded) {
        run.recorder.begin(roster, settings, random, countdown, fair_starts);
        std::vector<RecordedPlayer> &kept = run.recorder.recording().players;
        // The recorder was begun from the roster, so the round's colours, which may differ from
        // the players' own, are put in after it.
        for (size_t i = 0; i < kept.size() && i < round_colours.size(); ++i)
            kept[i].colour = round_colours[i];
    }
    // Reviving precedes follow_worms, which has the last word on place and dead flag; the pipe is
    // told once both are set.
    for (Player *player : run.players)
        player->revive();
    follow_worms(run);
    round_run_pipe(run).begin(run.round, run.players);
    return true;
}

int round_run_waiting_for(const RoundRun &run)
{
    if (run.pipe)
        return run.pipe->ready(run.round) ? -1 : 0;
    const std::vector<std::unique_ptr<CommandSource>> &sources = run.local.sources;
    for (size_t i = 0; i < run.round.worms.size() && i < sources.size(); ++i) {
        // Dead worms and missing sources hold nothing up: with worm 0 dead, 1 ready and 2 not, the
        // answer is 2.
        if (!run.round.worms[i].dead && sources[i] && !sources[i]->ready(run.round.step))
            return static_cast<int>(i);
    }
    return -1;
}

int round_run_step(RoundRun &run)
{
    // Allegro refreshes the joystick state only when polled, and keys and joysticks must both be
    // current before pipe.take.
    if (num_joysticks != 0)
        poll_joystick();
    take_key_taps();
    const size_t n = run.round.worms.size();
    // Kept from before the advance, to see whether a step was played and to tell the pipe which
    // one it was.
    const uint32_t step = run.round.step;
    run.commands.assign(n, STEER_NOT_ASKED);
    run.leaving.clear();
    CommandPipe &pipe = round_run_pipe(run);
    pipe.take(run.round, run.commands, run.leaving);
    // A worm that leaves is out before the step: it is never asked.
    for (int worm : run.leaving)
        if (worm >= 0 && static_cast<size_t>(worm) < n)
            run.commands[static_cast<size_t>(worm)] = STEER_NOT_ASKED;
    run.events.clear();
    round_advance(run.round, StepInput{run.commands.data(), run.leaving}, run.events);
    if (run.recorded) {
        for (const RoundEvent &event : run.events)
            if (event.kind == EVENT_LEAVE)
                run.recorder.drop(event.worm);
        // If the number hasn't moved, no step was played: the drops are kept and the commands
        // aren't.
        if (run.round.step != step)
            run.recorder.step(run.commands.data(), static_cast<int>(n));
    }
    draw_step(run.picture, run.round, run.events, run.players);
    if (run.sounded)
        play_step_sounds(run.events);
    if (run.scored)
        score_events(run);
    follow_worms(run);
    pipe.played(run.round, step, run.events);
    int out = 0;
    for (const RoundEvent &event : run.events)
        out += is_out(event) ? 1 : 0;
    return out;
}

Player *round_run_winner(const RoundRun &run)
{
    if (run.round.worms.empty())
        return nullptr;
    const int winner = round_winner(run.round);
    // Null stands for a tie and for an undecided round alike, so callers need round_over to tell
    // them apart.
    return winner >= 0 && static_cast<size_t>(winner) < run.players.size() ? run.players[winner]
                                                                           : nullptr;
}
