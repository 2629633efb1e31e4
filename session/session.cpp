#include "session/session.h"

#include <allegro.h>

#include <chrono>

#include "game/computer.h"
#include "game/player.h"
#include "game/player_list.h"
#include "session/picture.h"
#include "shell/end_request.h"
#include "shell/random.h"
#include "shell/shell.h"
#include "shell/wait.h"

int32_t mortar_countdown = 0;
RoundKeeper round_keeper = nullptr;

namespace {

// ESC, the window's close button, or an end asked from outside.
bool leave_requested()
{
    return key[KEY_ESC] || close_requested || end_requested();
}

// Hands the round just played to round_keeper; on its first failure in
// this session, returns the note for the result prompt ("" else).
std::string keep_round(Session &session)
{
    std::string reason;
    if (!round_keeper || round_keeper(last_round_recording, reason) ||
        session.keeping_failure_shown)
        return "";
    session.keeping_failure_shown = true;
    return "Replay not saved: " + reason;
}

// The result prompt's start: a replay key held from before counts only once
// released and pressed again, and taps from the round are forgotten.
void enter_result(Session &session)
{
    session.state = SESSION_RESULT;
    session.replay_key_was_up = !key[REPLAY_KEY];
    forget_key_taps();
}

// Starts a round: the random source and the mortar countdown carried in,
// every worm given its source, the clock started. Keys tapped at the
// prompt are forgotten, so that none of them turns a worm in the first
// step.
int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The first step's start: the clock started.
void start_playing(Session &session)
{
    session.state = SESSION_PLAYING;
    tick_count = 0;
    tick_taken = true;
    round_clock.start();
}

// Fair starts show every worm's start as an arrow with its name before the
// first step. The picture lies over the arena only until play starts.
void begin_get_ready(Session &session)
{
    std::vector<StartPlace> places;
    for (const Worm &worm : session.run.round.worms)
        places.push_back({worm.x, worm.y, worm.heading});
    acquire_screen();
    draw_get_ready(screen, places, session.shown, game_settings.width, game_settings.height);
    release_screen();
    session.state = SESSION_GET_READY;
    session.ready_until_ms = now_ms() + GET_READY_MS;
    session.enter_was_up = !key[KEY_ENTER];
}

void begin_round(Session &session)
{
    forget_key_taps();
    if (session.match_over) {
        restart_match(session.match);
        session.match_over = false;
    }
    RoundRun &run = session.run;
    if (!round_run_begin(run, session.roster, game_settings, random_state, mortar_countdown, true,
                         true, session.options.fair_starts)) {
        session.state = SESSION_OVER;
        return;
    }
    bool computers = false;
    for (size_t i = 0; i < run.players.size(); ++i) {
        run.sources[i] = choose_source(*run.players[i], static_cast<int>(i));
        ComputerLevel level;
        computers = computers || computer_level_of(run.players[i]->get_control(), level);
    }
    // Outside the clock: no step pays for the searches' room.
    if (computers)
        prepare_computer_players(run.round);
    if (session.options.fair_starts)
        begin_get_ready(session);
    else
        start_playing(session);
}

void get_ready_pass(Session &session)
{
    if (close_requested || end_requested() || key[KEY_ESC]) {
        draw_arena();
        start_playing(session);
        return;
    }
    const bool enter_pressed = key[KEY_ENTER] && session.enter_was_up;
    session.enter_was_up = !key[KEY_ENTER];
    const int64_t left = session.ready_until_ms - now_ms();
    if (enter_pressed || left <= 0) {
        // The arena as it stood before the picture; ENTER's taps are no
        // steering.
        draw_arena();
        forget_key_taps();
        start_playing(session);
        return;
    }
    wait_for(session.mark, WAIT_INPUT | WAIT_DESCRIPTOR, static_cast<int>(left));
}

// A step's crashes in the match: the worms that crashed in it and those
// alive after it.
void score_step_in_match(Session &session)
{
    std::vector<int> crashed, alive;
    for (const RoundEvent &event : session.run.events)
        if (event.kind == EVENT_CRASH)
            crashed.push_back(event.worm);
    if (crashed.empty())
        return;
    const std::vector<Worm> &worms = session.run.round.worms;
    for (size_t i = 0; i < worms.size(); ++i)
        if (!worms[i].dead)
            alive.push_back(static_cast<int>(i));
    score_crashes(session.match, crashed, alive);
}

// The standings below the result, when a match is on or the option asks
// for them; a won match names its winner above them.
void draw_session_standings(Session &session)
{
    if (!standings_shown(session.options))
        return;
    const std::string headline = match_headline(session.match, session.shown);
    acquire_screen();
    draw_standings(screen, session.match, session.shown,
                   headline.empty() ? nullptr : headline.c_str(), game_settings.width,
                   game_settings.height);
    release_screen();
}

// The round's end, played out or left: the random source and countdown
// carried on, the recording kept, the result drawn, the clock stopped.
void end_round(Session &session)
{
    const Round &round = session.run.round;
    random_state = round.random;
    mortar_countdown = round.mortar_countdown;
    const std::string note = keep_round(session);
    const bool played_out = round_over(round) && !round.worms.empty();
    if (played_out) {
        score_round_end(session.match, round_winner(round));
        session.match_over = match_winner(session.match) >= 0;
        draw_round_result(round_run_winner(session.run));
    }
    if (!note.empty() && played_out)
        draw_note(2, note.c_str());
    if (played_out)
        draw_session_standings(session);
    round_clock.stop();
    enter_result(session);
}

void start_prompt_pass(Session &session)
{
    const int answer = poll_start_keys();
    if (close_requested || end_requested() || answer == 0) {
        session.state = SESSION_OVER;
        return;
    }
    if (answer == 1) {
        begin_round(session);
        return;
    }
    // Nothing is down yet: sleep until new input or, for the joysticks,
    // which are polled, a short while. A held button lasts far longer.
    wait_for_prompt(session.mark);
}

void playing_pass(Session &session)
{
    RoundRun &run = session.run;
    if (round_over(run.round) || leave_requested()) {
        end_round(session);
        return;
    }
    // A wait cut short by a key plays no step: the step comes at its tick.
    if (tick_taken && round_run_waiting_for(run) < 0) {
        round_run_step(run);
        score_step_in_match(session);
    }
    round_clock.wait_tick();
}

void result_pass(Session &session)
{
    const int start = poll_start_keys();
    if (close_requested || end_requested() || start == 0) {
        session.state = SESSION_OVER;
        return;
    }
    if (start == 1) {
        begin_round(session);
        return;
    }
    // A tap too short for key[] to show between two passes counts too.
    take_key_taps();
    if ((key[REPLAY_KEY] && session.replay_key_was_up) || key_tapped(REPLAY_KEY)) {
        session.state = SESSION_REPLAYING;
        if (!replay_begin(session.replay, session.roster, last_round_recording))
            enter_result(session);
        return;
    }
    session.replay_key_was_up = !key[REPLAY_KEY];
    wait_for_prompt(session.mark);
}

void replaying_pass(Session &session)
{
    if (replay_pass(session.replay))
        return;
    round_clock.stop();
    note_replay_end(session.replay.end);
    if (session.replay.end == REPLAY_PLAYED_OUT)
        draw_session_standings(session);
    enter_result(session);
}

} // namespace

void reset_round_state()
{
    tick_count = 0;
    tick_taken = true;
    mortar_countdown = 0;
    round_clock = REAL_CLOCK;
    choose_source = choose_local_source;
    round_keeper = nullptr;
}

int poll_start_keys()
{
    int answer = -1;
    if (key[KEY_ENTER])
        answer = 1;
    if (key[KEY_ESC])
        answer = 0;
    poll_joystick();
    for (int i = 0; i < num_joysticks && i < MAX_JOYSTICKS; ++i) {
        if (joy[i].button[0].b)
            answer = 1;
    }
    return answer;
}

bool wait_for_start()
{
    WaitMark mark = wait_mark();
    for (;;) {
        const int answer = poll_start_keys();
        if (close_requested || end_requested())
            return false;
        if (answer >= 0)
            return answer == 1;
        wait_for_prompt(mark);
    }
}

ResultAnswer wait_for_result()
{
    WaitMark mark = wait_mark();
    bool replay_key_was_up = !key[REPLAY_KEY];
    forget_key_taps();
    for (;;) {
        const int start = poll_start_keys();
        if (close_requested || end_requested() || start == 0)
            return RESULT_LEAVE;
        if (start == 1)
            return RESULT_PLAY_ON;
        take_key_taps();
        if ((key[REPLAY_KEY] && replay_key_was_up) || key_tapped(REPLAY_KEY))
            return RESULT_REPLAY;
        replay_key_was_up = !key[REPLAY_KEY];
        wait_for_prompt(mark);
    }
}

void session_begin(Session &session)
{
    draw_start_prompt();
    mortar_countdown = game_settings.mortar_delay;
    session.keeping_failure_shown = false;
    session.state = SESSION_START_PROMPT;
    session.options = play_options;
    begin_match(session.match, session.roster.count(), session.options);
    session.shown = shown_players(session.roster);
    session.match_over = false;
    install_key_taps();
}

bool session_advance(Session &session)
{
    // Taken before the pass looks at anything, so that input that comes
    // between its look and its sleep ends the sleep at once.
    session.mark = wait_mark();
    switch (session.state) {
    case SESSION_START_PROMPT:
        start_prompt_pass(session);
        break;
    case SESSION_GET_READY:
        get_ready_pass(session);
        break;
    case SESSION_PLAYING:
        playing_pass(session);
        break;
    case SESSION_RESULT:
        result_pass(session);
        break;
    case SESSION_REPLAYING:
        replaying_pass(session);
        break;
    case SESSION_OVER:
        break;
    }
    return session.state != SESSION_OVER;
}

void session_end(Session &session)
{
    (void)session;
    round_clock.stop();
    remove_key_taps();
    take_close_request();
}

void run_rounds(PlayerList &roster)
{
    Session session(roster);
    session_begin(session);
    while (session_advance(session)) {
    }
    session_end(session);
}
