#include "session/session.h"

#include <allegro.h>

#include <algorithm>
#include <chrono>

#include "game/computer.h"
#include "game/player.h"
#include "game/player_list.h"
#include "session/picture.h"
#include "shell/end_request.h"
#include "shell/random.h"
#include "shell/shell.h"
#include "shell/wait.h"

RoundKeeper round_keeper = nullptr;

namespace {

// The longest a watcher catching up runs steps in one pass, so that the
// network is served between.
constexpr uint32_t CATCH_UP_PASS_MS = 10;

// ESC, the window's close button, or an end asked from outside.
bool leave_requested()
{
    return key[KEY_ESC] || close_requested || end_requested();
}

CommandPipe &session_pipe(Session &session)
{
    return round_run_pipe(session.run);
}

// Hands the round just played to round_keeper; the note for the result
// prompt when it failed ("Replay not saved: " and why), once a session
// unless the pipe asks for it every round; "" else.
std::string keep_round(Session &session)
{
    std::string reason;
    if (!round_keeper || round_keeper(session.run.recorder.recording(), reason))
        return "";
    if (session.keeping_failure_shown && !session.rules.keeping_failure_every_round)
        return "";
    session.keeping_failure_shown = true;
    return "Replay not saved: " + reason;
}

// The result prompt's start: a replay key held from before counts only once
// released and pressed again, and taps from the round are forgotten.
void enter_result(Session &session)
{
    session.state = SESSION_RESULT;
    session.live_note.clear(); // the result was drawn over it
    session.replay_key_was_up = !key[REPLAY_KEY];
    forget_key_taps();
}

// REPLAY_KEY at a result: pressed since the last look, or tapped between
// two looks (a tap too short for key[] to show).
bool replay_key_pressed(bool &key_was_up)
{
    take_key_taps();
    const bool pressed = (key[REPLAY_KEY] && key_was_up) || key_tapped(REPLAY_KEY);
    key_was_up = !key[REPLAY_KEY];
    return pressed;
}

// Sleeps at a prompt until input, or for the pipe's longest wait.
void prompt_wait(Session &session)
{
    if (session.rules.prompt_wait_ms < 0)
        wait_for_prompt(session.mark);
    else
        wait_for(session.mark, WAIT_INPUT | WAIT_DESCRIPTOR, session.rules.prompt_wait_ms);
}

// The first step's start: the clock started.
void start_playing(Session &session)
{
    session.state = SESSION_PLAYING;
    tick_count = 0;
    tick_taken = true;
    round_clock.start(session.run.round.settings.speed);
}

// Fair starts show every worm's start as an arrow with its name before the
// first step. The picture lies over the arena only until play starts.
void begin_get_ready(Session &session)
{
    std::vector<StartPlace> places;
    for (const Worm &worm : session.run.round.worms)
        places.push_back({worm.x, worm.y, worm.heading});
    const Picture &picture = session.run.picture;
    acquire_bitmap(picture.target);
    draw_get_ready(picture.target, places, session.shown, picture.width, picture.height);
    release_bitmap(picture.target);
    session.state = SESSION_GET_READY;
    session.ready_until_ms = session.now_ms() + GET_READY_MS;
    session.enter_was_up = !key[KEY_ENTER];
}

// A watcher that joins a round in play: its steps drawn off the screen,
// without sound, until it has caught up.
void begin_catch_up(Session &session, uint32_t to_step)
{
    RoundRun &run = session.run;
    session.catching_up = true;
    session.catch_up_to = to_step;
    run.sounded = false;
    BITMAP *behind = create_bitmap(screen->w, screen->h);
    if (!behind)
        return; // drawn on the screen, then
    blit(screen, behind, 0, 0, 0, 0, screen->w, screen->h);
    session.catch_bitmap = behind;
    run.picture.target = behind;
}

// Caught up (or the round ended): the picture drawn meanwhile onto the
// screen.
void end_catch_up(Session &session)
{
    if (!session.catching_up)
        return;
    RoundRun &run = session.run;
    session.catching_up = false;
    run.sounded = true;
    if (!session.catch_bitmap)
        return;
    run.picture.target = screen;
    acquire_screen();
    blit(session.catch_bitmap, screen, 0, 0, 0, 0, screen->w, screen->h);
    release_screen();
    destroy_bitmap(session.catch_bitmap);
    session.catch_bitmap = nullptr;
}

// The round of this machine's own players: its roster, the program's random
// source, the countdown carried, the session's options.
RoundPlan own_plan(Session &session)
{
    RoundPlan plan;
    plan.settings = session.settings;
    plan.random = random_state;
    plan.mortar_countdown = session.mortar_countdown;
    plan.players = &session.roster;
    plan.options = session.options;
    for (PlayerNode *node = session.roster.head(); node; node = node->next)
        plan.scored.push_back(node->player);
    return plan;
}

void begin_round(Session &session, const RoundPlan &plan)
{
    forget_key_taps();
    std::string reason;
    if (session.fit_screen && !session.fit_screen(plan.settings, reason)) {
        session.over = reason;
        session.state = SESSION_OVER;
        return;
    }
    const int worms = plan.players->count();
    if (plan.new_match) {
        begin_match(session.match, worms, plan.options);
        if (plan.match.size() == static_cast<size_t>(worms))
            session.match.scores = plan.match;
        session.match_over = false;
    } else if (session.match_over) {
        restart_match(session.match);
        session.match_over = false;
    }
    session.options = plan.options;
    session.shown = shown_players(*plan.players);
    session.round_players = plan.players;
    RoundRun &run = session.run;
    run.pipe = session.pipe;
    if (!round_run_begin(run, *plan.players, plan.settings, plan.random, plan.mortar_countdown,
                         true, false, plan.options.fair_starts, plan.recorded_colours)) {
        session.over = "Not enough memory for the round";
        session.state = SESSION_OVER;
        return;
    }
    ++session.begun;
    session.scored = plan.scored;
    session.scored.resize(run.players.size(), nullptr);
    session.losses.assign(run.players.size(), 0);
    session.end_text.clear();
    // Outside the clock: no step pays for the searches' room.
    if (computer_plays_any(session.scored))
        session_pipe(session).prepare_computers(run.round);
    if (plan.joined_step > 0) {
        begin_catch_up(session, plan.joined_step);
        start_playing(session);
    } else if (plan.options.fair_starts) {
        begin_get_ready(session);
    } else {
        start_playing(session);
    }
}

// Worms out together in the match: every worm still alive scores for them.
void score_out_in_match(Session &session, const std::vector<int> &out,
                        const std::vector<int> &alive)
{
    if (!out.empty())
        score_crashes(session.match, out, alive);
}

// A step's worms out in the match: first those that left before the step
// (every worm alive after their leaving scores for them, those that crashed
// in the step too), then those that crashed in it.
void score_step_in_match(Session &session)
{
    std::vector<int> left, crashed, alive, alive_after_leaving;
    std::vector<bool> crashed_here(session.run.round.worms.size(), false);
    for (const RoundEvent &event : session.run.events) {
        if (event.kind == EVENT_LEAVE)
            left.push_back(event.worm);
        if (event.kind == EVENT_CRASH) {
            crashed.push_back(event.worm);
            crashed_here[static_cast<size_t>(event.worm)] = true;
        }
    }
    const std::vector<Worm> &worms = session.run.round.worms;
    for (size_t i = 0; i < worms.size(); ++i) {
        if (!worms[i].dead)
            alive.push_back(static_cast<int>(i));
        if (!worms[i].dead || crashed_here[i])
            alive_after_leaving.push_back(static_cast<int>(i));
    }
    score_out_in_match(session, left, alive_after_leaving);
    score_out_in_match(session, crashed, alive);
}

// The players' wins and losses from a step's events: at once, or counted
// for the round's end where the pipe scores only rounds played out.
void score_step(Session &session)
{
    for (const RoundEvent &event : session.run.events) {
        if (event.worm < 0 || static_cast<size_t>(event.worm) >= session.scored.size())
            continue;
        Player *player = session.scored[static_cast<size_t>(event.worm)];
        const bool out = event.kind == EVENT_CRASH || event.kind == EVENT_LEAVE;
        if (out && session.rules.score_played_out_only)
            ++session.losses[static_cast<size_t>(event.worm)];
        else if (out && player)
            player->add_loss();
        else if (event.kind == EVENT_END && player && !session.rules.score_played_out_only)
            player->add_win();
    }
}

// A round played out, where it is scored at its end: the losses counted
// and the winner's win.
void score_played_out(Session &session)
{
    if (!session.rules.score_played_out_only)
        return;
    const int winner = round_winner(session.run.round);
    for (size_t i = 0; i < session.scored.size(); ++i) {
        Player *player = session.scored[i];
        if (!player)
            continue;
        for (int k = 0; k < session.losses[i]; ++k)
            player->add_loss();
        if (winner == static_cast<int>(i))
            player->add_win();
    }
}

// The standings below the result, when a match is on or the option asks
// for them; a won match names its winner above them.
void draw_session_standings(Session &session)
{
    if (!standings_shown(session.options))
        return;
    const std::string headline = match_headline(session.match, session.shown);
    const Picture &picture = session.run.picture;
    acquire_bitmap(picture.target);
    draw_standings(picture.target, session.match, session.shown,
                   headline.empty() ? nullptr : headline.c_str(), picture.width, picture.height);
    release_bitmap(picture.target);
}

// The round's end, played out or not: the random source and countdown
// carried on, the scores, the recording kept, the result drawn (or why the
// round ended), the clock stopped.
void end_round(Session &session, RoundEndKind end, const std::string &text)
{
    end_catch_up(session);
    shown_end(session.shown_round, session.run);
    RoundRun &run = session.run;
    const Round &round = run.round;
    session_pipe(session).end(round);
    random_state = round.random;
    session.mortar_countdown = round.mortar_countdown;
    const bool played_out = (end == ROUND_END_PLAYED_OUT || end == ROUND_END_LEFT) &&
                            text.empty() && round_over(round) && !round.worms.empty();
    session.end = played_out ? ROUND_END_PLAYED_OUT : end;
    session.end_text = played_out ? "" : text;
    ++session.rounds;
    if (played_out) {
        score_played_out(session);
        score_round_end(session.match, round_winner(round));
        session.match_over = match_winner(session.match) >= 0;
    }
    std::string note = keep_round(session);
    if (!played_out && !session.rules.keeping_failure_every_round)
        note.clear();
    const PipeRules &rules = session.rules;
    // Where the note stands for the result's prompt, it is drawn there.
    const char *prompt = rules.notes_replace_prompts && played_out ? rules.result_note : nullptr;
    if (note.empty() && rules.result_note && end != ROUND_END_HOST_GONE && !prompt)
        note = rules.result_note;
    const Picture &picture = run.picture;
    if (played_out)
        draw_round_result(picture, round_run_winner(run), prompt);
    acquire_bitmap(picture.target);
    if (!played_out && !text.empty())
        draw_centred(picture, 0, "%s", text.c_str());
    if (!note.empty())
        draw_note(picture, 2, note.c_str());
    release_bitmap(picture.target);
    if (played_out)
        draw_session_standings(session);
    round_clock.stop();
    session.title = session_pipe(session).idle_title();
    enter_result(session);
}

// The game is over here: a round in play ends, a replay ends.
void end_game(Session &session, RoundEndKind end, const std::string &text)
{
    if (session.state == SESSION_REPLAYING) {
        replay_stop(session.replay);
        round_clock.stop();
    }
    if (session.state == SESSION_PLAYING || session.state == SESSION_GET_READY)
        end_round(session, end, text);
    session.over = text;
    session.state = SESSION_OVER;
}

bool in_round(const Session &session)
{
    return session.state == SESSION_PLAYING || session.state == SESSION_GET_READY;
}

void take_notices(Session &session)
{
    if (!session.pipe)
        return;
    PipeNotice notice;
    while (session.state != SESSION_OVER && session.pipe->take_notice(notice)) {
        switch (notice.kind) {
        case PIPE_ROUND_START:
            if (in_round(session))
                end_round(session, ROUND_END_LEFT, notice.text);
            // A machine that replays follows into the round at once.
            if (session.state == SESSION_REPLAYING) {
                replay_stop(session.replay);
                round_clock.stop();
            }
            begin_round(session, notice.plan);
            break;
        case PIPE_HOST_GONE:
            end_game(session, ROUND_END_HOST_GONE, notice.text);
            break;
        case PIPE_OVER:
            end_game(session, ROUND_END_LEFT, notice.text);
            break;
        }
    }
}

// The pipe's pass and what it tells; true while the state it found stands.
bool serve_pipe(Session &session)
{
    const SessionState before = session.state;
    const Round *round = session.state == SESSION_PLAYING ? &session.run.round : nullptr;
    session_pipe(session).service(round, session.now_ms());
    take_notices(session);
    return session.state == before;
}

void get_ready_pass(Session &session)
{
    if (!serve_pipe(session))
        return;
    const Picture &picture = session.run.picture;
    if (close_requested || end_requested() || key[KEY_ESC]) {
        draw_arena(picture);
        start_playing(session);
        return;
    }
    const bool enter_pressed =
        session.rules.get_ready_skippable && key[KEY_ENTER] && session.enter_was_up;
    session.enter_was_up = !key[KEY_ENTER];
    const int32_t left = static_cast<int32_t>(session.ready_until_ms - session.now_ms());
    if (enter_pressed || left <= 0) {
        // The arena as it stood before the picture; ENTER's taps are no
        // steering.
        draw_arena(picture);
        forget_key_taps();
        start_playing(session);
        return;
    }
    int limit = static_cast<int>(left);
    if (session.rules.prompt_wait_ms >= 0 && session.rules.prompt_wait_ms < limit)
        limit = session.rules.prompt_wait_ms;
    wait_for(session.mark, WAIT_INPUT | WAIT_DESCRIPTOR, limit);
}

// The pass's start key: 1 to start, 0 to leave, -1 for nothing.
int start_key(Session &session)
{
    const int answer = poll_start_keys();
    if (close_requested || end_requested() || answer == 0)
        return 0;
    const bool start =
        answer == 1 && (!session.rules.start_needs_new_press || session.start_was_up);
    session.start_was_up = answer != 1;
    return start ? 1 : -1;
}

// The start key at a prompt: a round of this machine's own, or the pipe's
// to start.
void start_asked(Session &session)
{
    if (session.rules.starts_here) {
        begin_round(session, own_plan(session));
        return;
    }
    session_pipe(session).start_asked(session_carry(session));
}

bool watch_last_round(Session &session)
{
    if (!session.round_players)
        return false;
    session.state = SESSION_REPLAYING;
    if (replay_begin(session.replay, *session.round_players, session.run.recorder.recording()))
        return true;
    enter_result(session);
    return false;
}

// The row of the pipe's live note, above the prompt's or the result's
// text, and the columns it is padded to, so that each drawing covers the
// one before (a note drawn on black).
constexpr int LIVE_NOTE_ROW = -2;
constexpr size_t LIVE_NOTE_COLUMNS = 32;

// The pipe's live note drawn over the last when it changed.
void show_live_note(Session &session, const Picture &picture)
{
    const std::string note = session_pipe(session).live_note(session.now_ms());
    if (note == session.live_note)
        return;
    session.live_note = note;
    // As wide as the field allows: a padded line that wrapped would leave
    // its end undrawn.
    const size_t room = static_cast<size_t>(std::max(picture.width - 4, 8) / 8);
    const size_t columns = std::max(std::min(LIVE_NOTE_COLUMNS, room), note.size());
    const size_t before = (columns - note.size()) / 2;
    const std::string padded =
        std::string(before, ' ') + note + std::string(columns - note.size() - before, ' ');
    draw_note(picture, LIVE_NOTE_ROW, padded.c_str());
}

void start_prompt_pass(Session &session)
{
    if (!serve_pipe(session))
        return;
    show_live_note(session, screen_picture(session.settings));
    const int answer = start_key(session);
    if (answer == 0) {
        session.state = SESSION_OVER;
        return;
    }
    if (answer == 1) {
        start_asked(session);
        return;
    }
    // Nothing is down yet: sleep until new input or, for the joysticks,
    // which are polled, a short while. A held button lasts far longer.
    prompt_wait(session);
}

// One step of the round, its scores and the pipe's title.
void play_step(Session &session)
{
    const uint32_t step = session.run.round.step;
    round_run_step(session.run);
    shown_agreed_step(session.shown_round, session.run, step);
    score_step(session);
    score_step_in_match(session);
    const std::string title = session_pipe(session).title(session.run.round, false, session.now_ms());
    if (!title.empty())
        session.title = title;
}

// The steps a watcher holds, at once: until the next is not there yet
// once past the step it joined at (caught up), or for at most
// CATCH_UP_PASS_MS a pass, so that the network is served between.
void catch_up(Session &session)
{
    RoundRun &run = session.run;
    const uint32_t began = session.now_ms();
    while (session.now_ms() - began < CATCH_UP_PASS_MS) {
        if (round_over(run.round))
            return;
        if (round_run_waiting_for(run) >= 0) {
            if (run.round.step >= session.catch_up_to)
                end_catch_up(session);
            return;
        }
        play_step(session);
    }
}

void playing_pass(Session &session)
{
    session.start_was_up = false;
    RoundRun &run = session.run;
    CommandPipe &pipe = session_pipe(session);
    if (round_over(run.round) || !pipe.more(run.round) || leave_requested()) {
        end_round(session, round_over(run.round) || !pipe.more(run.round) ? ROUND_END_PLAYED_OUT
                                                                          : ROUND_END_LEFT,
                  "");
        return;
    }
    if (!serve_pipe(session))
        return;
    if (session.catching_up) {
        catch_up(session);
        round_clock.wait_tick();
        return;
    }
    // The shown round starts with the first step on the screen (a round
    // joined while it was played: once caught up).
    if (!session.shown_round.on && pipe.predicts())
        shown_begin(session.shown_round, run);
    if (tick_taken) {
        // A wait cut short by a key plays no step: the step comes at its tick.
        if (round_run_waiting_for(run) < 0) {
            play_step(session);
        } else {
            ++session.waited;
            if (session.shown_round.on)
                pipe.waited_ahead(run.round);
            const std::string title = pipe.title(run.round, true, session.now_ms());
            if (!title.empty())
                session.title = title;
        }
    }
    shown_follow(session.shown_round, run, pipe);
    round_clock.wait_tick();
}

void result_pass(Session &session)
{
    if (!serve_pipe(session))
        return;
    show_live_note(session, session.run.picture);
    const int start = start_key(session);
    if (start == 0) {
        session.state = SESSION_OVER;
        return;
    }
    if (start == 1) {
        start_asked(session);
        return;
    }
    if (replay_key_pressed(session.replay_key_was_up)) {
        watch_last_round(session);
        return;
    }
    prompt_wait(session);
}

void replaying_pass(Session &session)
{
    if (!serve_pipe(session))
        return;
    session.start_was_up = false;
    if (replay_pass(session.replay))
        return;
    round_clock.stop();
    note_replay_end(session.replay.run.picture, session.replay.end);
    if (session.replay.end == REPLAY_PLAYED_OUT)
        draw_session_standings(session);
    enter_result(session);
}

} // namespace

uint32_t session_now_ms()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void reset_round_state()
{
    tick_count = 0;
    tick_taken = true;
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
        if (replay_key_pressed(replay_key_was_up))
            return RESULT_REPLAY;
        wait_for_prompt(mark);
    }
}

void session_begin(Session &session, const GameSettings &settings, const PlayOptions &options)
{
    session.run.pipe = session.pipe;
    CommandPipe &pipe = session_pipe(session);
    session.rules = pipe.rules();
    session.settings = settings;
    if (!pipe.round_coming()) {
        const Picture picture = screen_picture(settings);
        const PipeRules &rules = session.rules;
        if (rules.notes_replace_prompts && rules.prompt_note) {
            draw_start_prompt(picture, rules.prompt_note);
        } else {
            draw_start_prompt(picture);
            if (rules.prompt_note) {
                acquire_bitmap(picture.target);
                draw_note(picture, 2, rules.prompt_note);
                release_bitmap(picture.target);
            }
        }
    }
    session.mortar_countdown = settings.mortar_delay;
    session.keeping_failure_shown = false;
    session.live_note.clear();
    session.state = SESSION_START_PROMPT;
    session.options = options;
    begin_match(session.match, session.roster.count(), session.options);
    session.shown = shown_players(session.roster);
    session.round_players = nullptr;
    session.match_over = false;
    session.start_was_up = false;
    session.title = pipe.idle_title();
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

SessionCarry session_carry(const Session &session)
{
    return {random_state, session.mortar_countdown, &session.match, session.match_over};
}

bool session_watch_last_round(Session &session)
{
    return session.state == SESSION_RESULT && watch_last_round(session);
}

void session_end(Session &session)
{
    if (session.state == SESSION_REPLAYING)
        replay_stop(session.replay);
    if (in_round(session))
        end_round(session, ROUND_END_LEFT, "");
    end_catch_up(session);
    round_clock.stop();
    remove_key_taps();
    take_close_request();
}

int32_t run_rounds(PlayerList &roster, const GameSettings &settings, const PlayOptions &options)
{
    Session session(roster);
    session_begin(session, settings, options);
    while (session_advance(session)) {
    }
    session_end(session);
    return session.mortar_countdown;
}
