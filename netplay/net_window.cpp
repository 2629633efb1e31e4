#include "netplay/net_window.h"

#include <allegro.h>

#include <cstdio>

#include "game/player.h"
#include "netplay/net_play.h"
#include "session/clock.h"
#include "session/picture.h"
#include "session/session.h"
#include "shell/background.h"
#include "shell/end_request.h"
#include "shell/shell.h"
#include "shell/text.h"

namespace {

constexpr int LOBBY_LINE = 12;

void text_line(int y, int colour, const std::string &text)
{
    textout_centre_ex(screen, font, drawable_string(text.c_str()).c_str(), SCREEN_W / 2, y, colour,
                      -1);
}

void draw_lobby(NetPlay &play, const std::string &headline)
{
    const NetLobby &lobby = play.game.lobby();
    const int white = makecol(255, 255, 255), grey = makecol(160, 160, 160);
    acquire_screen();
    clear_to_color(screen, makecol(0, 0, 0));
    int y = SCREEN_H / 2 - LOBBY_LINE * (6 + 2 * static_cast<int>(lobby.machines.size())) / 2;
    text_line(y, white, "Network game: " + headline);
    y += 2 * LOBBY_LINE;
    for (const NetLobbyMachine &m : lobby.machines) {
        char head[96];
        if (m.machine == 0)
            std::snprintf(head, sizeof head, "Host (machine 0)");
        else
            std::snprintf(head, sizeof head, "Machine %d: %d ms round trip, %d ms jitter",
                          m.machine, m.round_trip_ms, m.jitter_ms);
        text_line(y, grey, head);
        y += LOBBY_LINE;
        std::string names;
        int x = 0;
        for (const NetPlayer &p : m.players)
            x += text_length(font, drawable_string(p.name.c_str()).c_str()) + 16;
        x = SCREEN_W / 2 - x / 2;
        for (const NetPlayer &p : m.players) {
            const std::string name = drawable_string(p.name.c_str());
            textout_ex(screen, font, name.c_str(), x, y, p.colour ? p.colour : white, -1);
            x += text_length(font, name.c_str()) + 16;
        }
        if (m.players.empty())
            text_line(y, grey, "(watching)");
        y += LOBBY_LINE;
    }
    y += LOBBY_LINE;
    const GameSettings &s = lobby.settings;
    char line[128];
    std::snprintf(line, sizeof line, "Play size %d x %d, %d ms a step, mortar %s", s.width,
                  s.height, s.speed, s.mortar_fire ? "on" : "off");
    text_line(y, white, line);
    y += LOBBY_LINE;
    std::snprintf(line, sizeof line, "Input delay %d steps (%d ms)", lobby.input_delay,
                  lobby.input_delay * s.speed);
    text_line(y, white, line);
    y += 2 * LOBBY_LINE;
    text_line(y, grey,
              play.game.is_host() ? "ENTER starts the round, ESC ends the game for all"
                                  : "The host starts the round; ESC leaves");
    release_screen();
}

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
    return true;
}

void show_title(NetPlay &play, std::string &shown)
{
    if (play.title == shown || play.title.empty())
        return;
    shown = play.title;
    show_window_title(shown.c_str());
}

std::string run_network_game(NetPlay &play, const std::string &headline)
{
    int mode_w = 0, mode_h = 0;
    std::string title_shown;
    bool drawn = false;
    install_key_taps();
    for (;;) {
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
        if (play.state == NETPLAY_PLAYING) {
            if (key[KEY_ESC] || close_requested || end_requested())
                break;
            round_clock.wait_tick();
            continue;
        }
        // The lobby and the result: the host's ENTER starts, ESC leaves.
        if (play.state == NETPLAY_LOBBY) {
            const GameSettings &s =
                play.game.is_host() ? game_settings : play.game.lobby().settings;
            if (s.width > 0 && use_play_size(s.width, s.height, mode_w, mode_h) &&
                (play.lobby_changed || !drawn)) {
                draw_lobby(play, headline);
                drawn = true;
                play.lobby_changed = false;
            }
        }
        const int answer = poll_start_keys();
        if (answer == 0 || close_requested || end_requested())
            break;
        if (answer == 1 && play.game.is_host())
            netplay_start_round(play);
        background_wait_input(5);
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
    return run_network_game(play, "hosting on UDP port " + std::to_string(play.game.port()));
}

std::string join_network_game(PlayerList &roster, const std::string &address)
{
    NetPlay play(roster);
    std::string reason;
    if (!netplay_join(play, address, reason))
        return reason;
    return run_network_game(play, "joined " + address);
}
