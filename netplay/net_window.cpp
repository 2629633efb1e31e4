#include "netplay/net_window.h"

#include <allegro.h>

#include <cstdio>

#include "frontend/main_menu.h"
#include "game/player.h"
#include "netplay/net_dialogs.h"
#include "netplay/net_play.h"
#include "session/clock.h"
#include "session/picture.h"
#include "session/replay.h"
#include "session/session.h"
#include "shell/end_request.h"
#include "shell/shell.h"
#include "shell/wait.h"

namespace {

// The play mode of width x height, kept when it is in force already.
bool use_play_size(int width, int height, int &mode_w, int &mode_h)
{
    if (mode_w == width && mode_h == height)
        return true;
    if (try_graphics_mode(PLAY_MODE, width, height))
        return false;
    set_up_window();
    mode_w = width;
    mode_h = height;
    // The old window took the release of the key that started the round
    // with it: a key held then would stay down for ever.
    for (int k = 0; k < KEY_MAX; ++k)
        key[k] = 0;
    return true;
}

void show_title(NetPlay &play, std::string &shown)
{
    if (play.title == shown || play.title.empty())
        return;
    shown = play.title;
    show_window_title(shown.c_str());
}

// The start prompt after the lobby, at the host's play size; another
// machine than the host says who starts.
bool show_start_prompt(NetPlay &play, int &mode_w, int &mode_h)
{
    game_settings = play.game.is_host() ? game_settings : play.game.lobby().settings;
    if (!use_play_size(game_settings.width, game_settings.height, mode_w, mode_h)) {
        play.over = std::string("Cannot set the play size: ") + allegro_error;
        return false;
    }
    draw_start_prompt();
    if (!play.game.is_host()) {
        acquire_screen();
        draw_note(2, "The host starts the round");
        release_screen();
    }
    return true;
}

// R at a result: pressed anew, or tapped between two looks.
bool replay_asked(bool &key_was_up)
{
    take_key_taps();
    const bool asked = (key[REPLAY_KEY] && key_was_up) || key_tapped(REPLAY_KEY);
    key_was_up = !key[REPLAY_KEY];
    return asked;
}

std::string run_network_game(NetPlay &play, const std::string &headline)
{
    int mode_w = 0, mode_h = 0;
    std::string title_shown;
    bool start_was_up = false;
    bool replay_key_was_up = true;
    bool prompt_shown = false;
    NetPlayState before = NETPLAY_LOBBY;
    draw_menu_backdrop();
    const bool stays = run_lobby_dialog(play, headline);
    install_key_taps();
    while (stays) {
        if (play.state == NETPLAY_PROMPT && !prompt_shown) {
            prompt_shown = true;
            if (!show_start_prompt(play, mode_w, mode_h))
                break;
        }
        netplay_pass(play);
        if (play.state == NETPLAY_OVER)
            break;
        if (play.state == NETPLAY_STARTING) {
            const GameSettings &s = play.game.round_start().settings;
            if (!use_play_size(s.width, s.height, mode_w, mode_h)) {
                play.over = std::string("Cannot set the play size: ") + allegro_error;
                break;
            }
            netplay_begin_round(play);
            continue;
        }
        show_title(play, title_shown);
        if (play.state == NETPLAY_RESULT && before == NETPLAY_PLAYING) {
            replay_key_was_up = !key[REPLAY_KEY];
            forget_key_taps();
        }
        before = play.state;
        if (play.state == NETPLAY_PLAYING) {
            if (key[KEY_ESC] || close_requested || end_requested())
                break;
            start_was_up = false;
            round_clock.wait_tick();
            continue;
        }
        // A replay's pass waits for its tick; ESC ends the replay only.
        if (play.state == NETPLAY_REPLAYING) {
            if (close_requested || end_requested())
                break;
            start_was_up = false;
            continue;
        }
        // The prompt and the result: the host's ENTER starts the next
        // round, ESC leaves, R replays the last round here. A start held
        // from before (the one that opened the play mode or started the
        // round) counts only once let go and pressed again.
        const int answer = poll_start_keys();
        if (answer == 0 || close_requested || end_requested())
            break;
        if (answer == 1 && start_was_up && play.game.is_host())
            netplay_start_round(play);
        start_was_up = answer != 1;
        if (play.state == NETPLAY_RESULT && replay_asked(replay_key_was_up))
            netplay_replay(play);
        WaitMark mark = wait_mark();
        wait_for(mark, WAIT_INPUT | WAIT_DESCRIPTOR, 5);
    }
    netplay_leave(play);
    remove_key_taps();
    take_close_request();
    show_window_title(WINDOW_TITLE);
    return play.over;
}

} // namespace

std::string host_network_game(PlayerList &roster, uint16_t port)
{
    NetPlay play(roster);
    std::string reason;
    if (!netplay_host(play, NET_ANY_ADDRESS, port, reason))
        return reason;
    return run_network_game(play, "Hosting on UDP port " + std::to_string(play.game.port()));
}

std::string join_network_game(PlayerList &roster, const std::string &address)
{
    NetPlay play(roster);
    std::string reason;
    if (!netplay_join(play, address, reason))
        return reason;
    return run_network_game(play, "Joined " + address);
}
