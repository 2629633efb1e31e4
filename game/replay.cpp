#include "game/replay.h"

#include <allegro.h>

#include <string>
#include <utility>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "game/round.h"
#include "game/settings.h"
#include "shell/end_request.h"
#include "shell/random.h"
#include "shell/shell.h"
#include "shell/wait.h"

const int REPLAY_KEY = KEY_R;
const int REPLAY_PAUSE_KEY = KEY_SPACE;
const int REPLAY_SPEED_KEY = KEY_F;
const char *const REPLAY_WINDOW_TITLE = "Coilrunner - Replay";
const char *const REPLAY_OVER_NOTE = "That was a replay: R shows it again";
const char *const REPLAY_STOPPED_PROMPT =
    "Replay stopped: R shows it again, ENTER/trigger continues, ESC leaves";

namespace {

// The commands of the recording being played, for recorded_command.
RecordedCommands *playing = nullptr;

SteerCommand recorded_command(PlayerList &, int worm, uint32_t step)
{
    return playing ? playing->at(worm, step) : STEER_NONE;
}

// Everything a replay changes that must be as it was afterwards.
class Restorer {
public:
    explicit Restorer(PlayerList &roster)
        : roster_(roster), random_(random_state), countdown_(mortar_countdown),
          settings_(game_settings), source_(command_source), recording_(last_round_recording),
          title_(shown_window_title())
    {
        for (PlayerNode *node = roster.head(); node; node = node->next)
            scores_.push_back({node->player->get_wins(), node->player->get_losses()});
    }
    ~Restorer()
    {
        random_state = random_;
        mortar_countdown = countdown_;
        game_settings = settings_;
        command_source = source_;
        last_round_recording = std::move(recording_);
        show_window_title(title_.c_str());
        size_t i = 0;
        for (PlayerNode *node = roster_.head(); node && i < scores_.size(); node = node->next, ++i)
            node->player->set_score(scores_[i].first, scores_[i].second);
    }
    Restorer(const Restorer &) = delete;
    Restorer &operator=(const Restorer &) = delete;

private:
    PlayerList &roster_;
    uint32_t random_;
    int countdown_;
    GameSettings settings_;
    CommandSource source_;
    RoundRecording recording_;
    std::string title_;
    std::vector<std::pair<int32_t, int32_t>> scores_;
};

// A key's presses: down now and up at the last look, or tapped since the
// last take_key_taps (a press shorter than a tick).
class KeyPresses {
public:
    explicit KeyPresses(int scancode) : scancode_(scancode), was_down_(key[scancode]) {}
    bool pressed()
    {
        const bool down = key[scancode_] != 0;
        const bool press = (down && !was_down_) || key_tapped(scancode_);
        was_down_ = down;
        return press;
    }

private:
    int scancode_;
    bool was_down_;
};

// The steps of the recording at the clock's ticks, one a tick or two at
// double speed, none while paused, until the recorded steps are done, at
// most one worm lives, or ESC or the close button ends the replay.
ReplayEnd play_steps(PlayerList &roster, uint32_t steps, int &crashed)
{
    const int n = roster.count();
    KeyPresses pause(REPLAY_PAUSE_KEY);
    KeyPresses speed(REPLAY_SPEED_KEY);
    bool paused = false;
    bool fast = false;
    uint32_t step = 0;
    tick_count = 0;
    round_clock.start();
    while (step < steps && n - crashed > 1) {
        // The steps take the taps too, but a replay steers by its recording:
        // the taps of the wait before this pass are the replay's own keys.
        take_key_taps();
        if (close_requested || end_requested())
            return REPLAY_CLOSED;
        if (key[KEY_ESC] || key_tapped(KEY_ESC))
            return REPLAY_STOPPED;
        if (pause.pressed())
            paused = !paused;
        if (speed.pressed())
            fast = !fast;
        for (int i = paused ? 0 : fast ? 2 : 1; i > 0 && step < steps && n - crashed > 1; --i) {
            crashed += round_step(roster);
            ++step;
        }
        round_clock.wait_tick();
    }
    return REPLAY_PLAYED_OUT;
}

} // namespace

ReplayEnd play_recording(PlayerList &roster, const RoundRecording &recording)
{
    Restorer restorer(roster);
    // Played from a copy: the engine records the replay as it goes, into
    // last_round_recording, which may be the recording itself.
    const RoundRecording source = recording;
    RecordedCommands commands(source);
    playing = &commands;
    command_source = recorded_command;
    game_settings = source.settings;
    random_state = source.random_state;
    mortar_countdown = source.mortar_countdown;
    show_window_title(REPLAY_WINDOW_TITLE);

    draw_arena();
    begin_round_recording(roster);
    place_players(roster);
    int crashed = 0;
    const ReplayEnd end = play_steps(roster, source.steps, crashed);
    if (end == REPLAY_PLAYED_OUT)
        draw_round_result(roster, crashed);
    playing = nullptr;
    return end;
}

void replay_last_round(PlayerList &roster)
{
    switch (play_recording(roster, last_round_recording)) {
    case REPLAY_PLAYED_OUT:
        draw_note(2, REPLAY_OVER_NOTE);
        break;
    case REPLAY_STOPPED: {
        // The ESC that ended the replay must not also leave the prompt.
        WaitMark mark = wait_mark();
        while (key[KEY_ESC] && !close_requested && !end_requested())
            wait_for_prompt(mark);
        draw_note(1, REPLAY_STOPPED_PROMPT);
        break;
    }
    case REPLAY_CLOSED:
        break;
    }
}

void watch_recording(PlayerList &roster, const RoundRecording &recording)
{
    // The note is placed by the recording's play size, as its result is.
    const GameSettings settings = game_settings;
    game_settings = recording.settings;
    install_key_taps();
    while (play_recording(roster, recording) == REPLAY_PLAYED_OUT) {
        draw_note(2, REPLAY_OVER_NOTE);
        if (wait_for_result() != RESULT_REPLAY)
            break;
    }
    remove_key_taps();
    game_settings = settings;
}

void fill_roster_from_recording(PlayerList &roster, const RoundRecording &recording)
{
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
