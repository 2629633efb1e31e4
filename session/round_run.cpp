/*
 * Runs a round as parallel lists in which one index means the same worm in round.worms, players,
 * sources and commands. round_run_begin fills them from the roster and leaves the sources empty
 * for the caller. Each round_run_step then turns the sources' answers into commands, advances the
 * round, and feeds the resulting events to drawing, sound and scoring. Worm state flows one way,
 * from the round to the players.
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

// Scoring from the step's events: a loss for every crash, a win for the
// round's winner.
void score_events(RoundRun &run)
{
    for (const RoundEvent &event : run.events) {
        // An event without a player scores nothing, so an EVENT_END with a negative worm gives
        // nobody a win.
        if (event.worm < 0 || static_cast<size_t>(event.worm) >= run.players.size())
            continue;
        if (event.kind == EVENT_CRASH)
            run.players[event.worm]->add_loss();
        else if (event.kind == EVENT_END)
            run.players[event.worm]->add_win();
    }
}

} // namespace

bool round_run_begin(RoundRun &run, PlayerList &roster, const GameSettings &settings,
                     uint32_t random, int32_t countdown, bool recorded, bool scored,
                     bool fair_starts)
{
    run.players.clear();
    run.sources.clear();
    run.events.clear();
    run.recorded = recorded;
    run.scored = scored;
    std::vector<int32_t> sounds;
    for (PlayerNode *node = roster.head(); node; node = node->next) {
        run.players.push_back(node->player);
        sounds.push_back(node->player->get_turn_sound());
    }
    // Comes before drawing and recording, so that a failure leaves the screen and
    // last_round_recording as they were.
    if (!round_begin(run.round, settings, random, countdown, sounds, fair_starts))
        return false;
    draw_arena();
    if (recorded)
        begin_round_recording(roster, settings, random, countdown, fair_starts);
    for (Player *player : run.players)
        player->revive();
    // After revive, so that the worms' own places and dead flags have the last word.
    follow_worms(run);
    run.sources.resize(run.players.size());
    return true;
}

int round_run_waiting_for(const RoundRun &run)
{
    // Dead worms and empty sources never hold the round up. With worm 0 dead, worm 1 ready and
    // worm 2 not, the answer is 2.
    for (size_t i = 0; i < run.round.worms.size() && i < run.sources.size(); ++i) {
        if (!run.round.worms[i].dead && run.sources[i] && !run.sources[i]->ready(run.round.step))
            return static_cast<int>(i);
    }
    return -1;
}

int round_run_step(RoundRun &run)
{
    // Allegro refreshes joy[] only when polled, so this comes before any source is asked.
    if (num_joysticks != 0)
        poll_joystick();
    take_key_taps();
    // Every command is made before any worm moves, so each source sees the
    // arena as the last step left it.
    const size_t n = run.round.worms.size();
    // Dead worms keep STEER_NOT_ASKED, while a living worm without a source gets STEER_NONE, so
    // the two stay distinct in the recording.
    run.commands.assign(n, STEER_NOT_ASKED);
    for (size_t i = 0; i < n; ++i) {
        if (!run.round.worms[i].dead && i < run.sources.size() && run.sources[i])
            run.commands[i] =
                run.sources[i]->command(run.round, static_cast<int>(i), run.round.step);
        else if (!run.round.worms[i].dead)
            run.commands[i] = STEER_NONE;
    }
    if (run.recorded)
        record_step(run.commands.data(), static_cast<int>(n));
    // Drawing, sounds, scoring and the crash count below must see this step's events alone.
    run.events.clear();
    round_advance(run.round, run.commands.data(), run.events);
    draw_step(run.round, run.events, run.players);
    if (run.sounded)
        play_step_sounds(run.events);
    if (run.scored)
        score_events(run);
    follow_worms(run);
    int crashed = 0;
    for (const RoundEvent &event : run.events)
        crashed += event.kind == EVENT_CRASH ? 1 : 0;
    return crashed;
}

// The worm must be a valid index in both lists; neither is checked. No event is made, so
// score_events adds no loss for a drop.
void round_run_drop(RoundRun &run, int worm)
{
    run.round.worms[static_cast<size_t>(worm)].dead = true;
    // Set here too, because follow_worms runs only with a step and the drop may have ended the
    // round.
    run.players[static_cast<size_t>(worm)]->set_dead(true);
    if (run.recorded)
        record_drop(worm);
}

Player *round_run_winner(const RoundRun &run)
{
    // A round without worms has no winner, and round_winner is not asked.
    if (run.round.worms.empty())
        return nullptr;
    const int winner = round_winner(run.round);
    return winner >= 0 && static_cast<size_t>(winner) < run.players.size() ? run.players[winner]
                                                                           : nullptr;
}
