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

void show_title(const std::string &title, std::string &shown)
{
    if (title == shown || title.empty())
        return;
    shown = title;
    show_window_title(shown.c_str());
}

std::string run_network_game(NetPlay &play, const std::string &headline)
{
    int mode_w = 0, mode_h = 0;
    std::string title_shown;
    draw_menu_backdrop();
    if (run_lobby_dialog(play, headline)) {
        Session session(play.own, &play);
        session.fit_screen = [&mode_w, &mode_h](const GameSettings &s, std::string &reason) {
            if (use_play_size(s.width, s.height, mode_w, mode_h))
                return true;
            reason = std::string("Cannot set the play size: ") + allegro_error;
            return false;
        };
        // The start prompt after the lobby, at the host's play size; a
        // round on its way brings its own.
        const GameSettings &prompt = netplay_prompt_settings(play);
        if (play.round_coming() || session.fit_screen(prompt, session.over)) {
            session_begin(session, prompt, play.options);
            while (session_advance(session))
                show_title(session.title, title_shown);
            session_end(session);
        }
        if (play.over.empty())
            play.over = session.over;
    }
    netplay_leave(play);
    take_close_request();
    show_window_title(WINDOW_TITLE);
    return play.over;
}

} // namespace

std::string host_network_game(PlayerList &roster, uint16_t port, const GameSettings &settings,
                              const PlayOptions &options)
{
    NetPlay play(roster);
    std::string reason;
    // Prediction is the session's, not the options file's: every hosted
    // game starts with it on, and the lobby's p turns it off.
    PlayOptions hosted = options;
    hosted.prediction = true;
    if (!netplay_host(play, NET_ANY_ADDRESS, port, settings, hosted, reason))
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
