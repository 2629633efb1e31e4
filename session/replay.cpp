/*
 * Plays a recording back by running the round's own rules on its stored commands, either on the
 * screen or, for recorded_outcome, without any picture. On the screen, replay_begin sets up a
 * ReplayRun, replay_pass is called again and again until it returns false, and the end field then
 * tells why. The window's title is changed at the start and put back on the paths that end a
 * replay. play_recording wraps this in a loop, and watch_recording adds the key taps and the wait
 * at the result.
 */
#include "session/replay.h"

#include <allegro.h>

#include "game/player.h"
#include "game/player_list.h"
#include "session/clock.h"
#include "session/picture.h"
#include "session/session.h"
#include "shell/end_request.h"
#include "shell/shell.h"
#include "shell/wait.h"

const int REPLAY_KEY = KEY_R;
const int REPLAY_PAUSE_KEY = KEY_SPACE;
const int REPLAY_SPEED_KEY = KEY_F;
const char *const REPLAY_WINDOW_TITLE = "Coilrunner - Replay";
const char *const REPLAY_OVER_NOTE = "That was a replay: R shows it again";
const char *const REPLAY_STOPPED_PROMPT =
    "Replay stopped: R shows it again, ENTER/trigger continues, ESC leaves";

// Takes the key's present state as already seen, so a key held since before the replay isn't a
// press until it has been let go.
KeyPresses::KeyPresses(int scancode) : scancode_(scancode), was_down_(key[scancode] != 0)
{}

bool KeyPresses::pressed()
{
    const bool down = key[scancode_] != 0;
    const bool press = (down && !was_down_) || key_tapped(scancode_);
    was_down_ = down;
    return press;
}

RecordedOutcome recorded_outcome(const RoundRecording &recording)
{
    const GameSettings &s = recording.settings;
    const RecordedOutcome unplayable = {RECORDED_UNPLAYABLE, -1};
    // Checked before round_begin is given the size. The product is taken in 64 bits, as 65536 by
    // 65536 would wrap to 0 in 32; 4096 by 4096 is exactly RECORDED_PIXELS_MAX and doesn't exceed
    // it.
    if (!play_size_fits(s.width, s.height) ||
        uint64_t(s.width) * uint64_t(s.height) > RECORDED_PIXELS_MAX ||
        recording.steps > RECORDED_STEPS_MAX)
        return unplayable;
    std::vector<int32_t> sounds;
    for (const RecordedPlayer &p : recording.players)
        sounds.push_back(p.turn_sound);
    Round round;
    if (!round_begin(round, s, recording.random_state, recording.mortar_countdown, sounds,
                     recording.fair_starts))
        return unplayable;
    RecordedPipe pipe(recording);
    pipe.begin(round, {});
    std::vector<SteerCommand> commands(sounds.size(), STEER_NONE);
    // The input keeps a pointer to the commands' storage, so the vector must keep its size through
    // the loop.
    StepInput input = {commands.data(), {}};
    std::vector<RoundEvent> events;
    while (pipe.more(round)) {
        pipe.take(round, commands, input.leaving);
        events.clear();
        round_advance(round, input, events);
    }
    if (!round_over(round))
        return {RECORDED_LEFT, -1};
    const int winner = round_winner(round);
    return {winner < 0 ? RECORDED_TIE : RECORDED_WON, winner};
}

namespace {

void restore(ReplayRun &replay)
{
    show_window_title(replay.title_before.c_str());
}

ReplayEnd finish(ReplayRun &replay, ReplayEnd end)
{
    // A round that was left before its end has no result to show again.
    if (end == REPLAY_PLAYED_OUT && round_over(replay.run.round))
        draw_round_result(replay.run.picture, round_run_winner(replay.run));
    restore(replay);
    replay.end = end;
    return end;
}

} // namespace

bool replay_begin(ReplayRun &replay, PlayerList &roster, const RoundRecording &recording)
{
    // The copy comes first, because replay.pipe was bound to this member when replay was made.
    // run.pipe then points into replay as well, so a replay must stay at its address while it
    // runs.
    replay.recording = recording;
    replay.title_before = shown_window_title();
    const RoundRecording &source = replay.recording;
    replay.run.pipe = &replay.pipe;
    if (!round_run_begin(replay.run, roster, source.settings, source.random_state,
                         source.mortar_countdown, false, false, source.fair_starts)) {
        restore(replay);
        replay.end = REPLAY_CLOSED;
        return false;
    }
    show_window_title(REPLAY_WINDOW_TITLE);
    replay.paused = false;
    replay.fast = false;
    replay.pause = KeyPresses(REPLAY_PAUSE_KEY);
    replay.speed = KeyPresses(REPLAY_SPEED_KEY);
    replay.end = REPLAY_RUNNING;
    tick_count = 0;
    // Counts as a tick already come, so the first pass plays a step without waiting.
    tick_taken = true;
    round_clock.start(source.settings.speed);
    return true;
}

bool replay_pass(ReplayRun &replay)
{
    if (replay.end != REPLAY_RUNNING)
        return false;
    // Asked before the keys: an ESC pressed after the last step still leaves the replay played
    // out, with its result.
    if (!replay.pipe.more(replay.run.round)) {
        finish(replay, REPLAY_PLAYED_OUT);
        return false;
    }
    // The steps take the taps too, but a replay steers by its recording:
    // the taps of the wait before this pass are the replay's own keys.
    take_key_taps();
    if (close_requested || end_requested()) {
        finish(replay, REPLAY_CLOSED);
        return false;
    }
    if (key[KEY_ESC] || key_tapped(KEY_ESC)) {
        finish(replay, REPLAY_STOPPED);
        return false;
    }
    // Both keys are read before the steps, since round_run_step takes the taps anew.
    if (replay.pause.pressed())
        replay.paused = !replay.paused;
    if (replay.speed.pressed())
        replay.fast = !replay.fast;
    // A wait cut short by a key plays no step: the steps come at their tick.
    const int steps = !tick_taken || replay.paused ? 0 : replay.fast ? 2 : 1;
    // The pipe is asked again before the second step of a double-speed pass, as the first may have
    // been the last one.
    for (int i = steps; i > 0 && replay.pipe.more(replay.run.round); --i)
        round_run_step(replay.run);
    round_clock.wait_tick();
    return true;
}

void replay_stop(ReplayRun &replay)
{
    if (replay.end != REPLAY_RUNNING)
        return;
    restore(replay);
    replay.end = REPLAY_STOPPED;
}

ReplayEnd play_recording(PlayerList &roster, const RoundRecording &recording)
{
    ReplayRun replay;
    if (!replay_begin(replay, roster, recording))
        return REPLAY_CLOSED;
    while (replay_pass(replay)) {
    }
    return replay.end;
}

// Row 2 lies below the headline and prompt of a drawn result. A stopped replay has drawn neither,
// so its prompt takes row 1.
void note_replay_end(const Picture &picture, ReplayEnd end)
{
    switch (end) {
    case REPLAY_PLAYED_OUT:
        draw_note(picture, 2, REPLAY_OVER_NOTE);
        break;
    case REPLAY_STOPPED: {
        // The ESC that ended the replay must not also leave the prompt.
        WaitMark mark = wait_mark();
        // The mark is taken before the key is looked at, so a release between the look and the
        // sleep still ends the wait.
        while (key[KEY_ESC] && !close_requested && !end_requested())
            wait_for_prompt(mark);
        draw_note(picture, 1, REPLAY_STOPPED_PROMPT);
        break;
    }
    case REPLAY_RUNNING:
    case REPLAY_CLOSED:
        break;
    }
}

void watch_recording(PlayerList &roster, const RoundRecording &recording)
{
    // The note is placed by the recording's play size, as its result is.
    const Picture picture = screen_picture(recording.settings);
    install_key_taps();
    while (play_recording(roster, recording) == REPLAY_PLAYED_OUT) {
        draw_note(picture, 2, REPLAY_OVER_NOTE);
        if (wait_for_result() != RESULT_REPLAY)
            break;
    }
    remove_key_taps();
}

void fill_roster_from_recording(PlayerList &roster, const RoundRecording &recording)
{
    // push_front reverses the order, so the players are added from the last: C, B, A gives A, B,
    // C. The counter stays one above the index, because an unsigned one can't go below 0 to end
    // the loop.
    for (size_t i = recording.players.size(); i > 0; --i) {
        const RecordedPlayer &from = recording.players[i - 1];
        Player *player = new Player;
        player->set_name(from.name.c_str());
        player->set_colour(from.colour);
        player->set_turn_sound(from.turn_sound);
        player->set_control(from.control);
        roster.push_front(player);
    }
}
