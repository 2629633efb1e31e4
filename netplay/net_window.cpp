#include "netplay/net_window.h"

#include <allegro.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/main_menu.h"
#include "game/player.h"
#include "netplay/lan_list.h"
#include "netplay/host_reach.h"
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

// Between rounds (the start prompt, a result) t says a line of chat, and
// the latest lines show at the field's foot whenever one comes.
void chat_between_rounds(const Session &session, NetPlay &play, bool &t_was_down)
{
    const bool between =
        session.state == SESSION_START_PROMPT || session.state == SESSION_RESULT;
    const bool t_down = key[KEY_T] != 0;
    if (between && t_down && !t_was_down) {
        run_say_dialog(play);
        play.chat_changed = true;
    }
    t_was_down = t_down;
    if (between && play.chat_changed && !play.chat.empty()) {
        play.chat_changed = false;
        draw_chat_foot(play, SCREEN_W, SCREEN_H);
    }
}

void show_title(const std::string &title, std::string &shown)
{
    if (title == shown || title.empty())
        return;
    shown = title;
    show_window_title(shown.c_str());
}

// A join by code on the screen: what it says, the socket its waits watch,
// and whether the person ended it.
struct CodeJoinScreen {
    std::string joining;
    int watched = -1;
    bool ended = false;
};

void show_code_join(const std::string &doing, void *data)
{
    draw_joining(static_cast<CodeJoinScreen *>(data)->joining, doing);
}

// Sleeps in the program's one wait, so that the drawing shows and a key
// or the close button wakes it at once; ESC, the close button and an end
// request end the try.
bool wait_code_join(int fd, int ms, void *data)
{
    CodeJoinScreen &screen_of = *static_cast<CodeJoinScreen *>(data);
    if (fd >= 0 && screen_of.watched != fd && wait_watch(fd))
        screen_of.watched = fd;
    WaitMark mark = wait_mark();
    wait_for(mark, WAIT_INPUT | WAIT_DESCRIPTOR, ms);
    screen_of.ended = key[KEY_ESC] || close_requested || end_requested();
    return !screen_of.ended;
}

std::string run_network_game(NetPlay &play, const std::string &headline,
                             const std::string &joining = std::string())
{
    // Machines across the internet reach a host behind a home router once
    // the router forwards the port; the lobby says so when it does.
    // COILRUNNER_PORT_MAP=off asks no router (the tests' games on loopback).
    const char *map = std::getenv("COILRUNNER_PORT_MAP");
    if (play.game.is_host() && (!map || std::strcmp(map, "off") != 0))
        netplay_map_port(play);
    int mode_w = 0, mode_h = 0;
    std::string title_shown;
    draw_menu_backdrop();
    if (run_lobby_dialog(play, headline, joining)) {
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
            bool t_was_down = true; // a t held from the lobby says nothing
            while (session_advance(session)) {
                show_title(session.title, title_shown);
                chat_between_rounds(session, play, t_was_down);
            }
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
                              const PlayOptions &options, const CoordChoice &coord,
                              const std::string &machine_name)
{
    NetPlay play(roster);
    NetListing listing;
    listing.query_port = lan_query_port();
    play.game.set_listing(listing);
    play.machine_name = machine_name;
    std::string reason;
    // Prediction is the session's, not the options file's: every hosted
    // game starts with it on, and the lobby's p turns it off.
    PlayOptions hosted = options;
    hosted.prediction = true;
    if (!netplay_host(play, NET_ANY_ADDRESS, port, settings, hosted, reason))
        return reason;
    if (!coord.coordinator.empty() &&
        !netplay_register(play, coord.coordinator, netplay_coord_game(play, coord), reason))
        return reason;
    return run_network_game(play, "Hosting on UDP port " + std::to_string(play.game.port()));
}

std::string join_network_game(PlayerList &roster, const std::string &address,
                              const CoordChoice &coord, const std::string &machine_name,
                              bool *welcomed)
{
    NetPlay play(roster);
    play.machine_name = machine_name;
    std::string reason;
    if (!netplay_is_code(coord, address)) {
        uint32_t ipv4;
        uint16_t port;
        std::string unreachable;
        if (coord.coordinator.empty() && !coord_code_normalise(address).empty() &&
            !net_resolve(address, NET_DEFAULT_PORT, ipv4, port, unreachable))
            return coord_code_normalise(address) + " is an invite code. " + COORD_NONE_TEXT;
        if (!netplay_join(play, address, reason))
            return reason;
        const std::string told =
            run_network_game(play, "Joined " + address, "Joining " + address + "...");
        if (welcomed)
            *welcomed = play.game.machine() > 0;
        return told;
    }
    // The paths take a few seconds at most; the window says which is tried,
    // and ESC or its close button ends the try.
    const std::string code = coord_code_normalise(address);
    CoordPath path = COORD_PATH_NONE;
    CodeJoinScreen shown;
    shown.joining = "Joining " + code + "...";
    draw_menu_backdrop();
    draw_joining(shown.joining, "");
    CoordJoinWatch watch;
    watch.shown = show_code_join;
    watch.wait = wait_code_join;
    watch.data = &shown;
    const bool joined = netplay_join_code(play, coord.coordinator, code, ~0u, path, reason, watch);
    if (shown.watched >= 0)
        wait_unwatch(shown.watched);
    draw_menu_backdrop();
    if (!joined && shown.ended) {
        // ESC or the close button: the person knows; the menu says nothing.
        take_close_request();
        clear_keybuf();
        return "";
    }
    if (!joined)
        return reason;
    const std::string told =
        run_network_game(play, "Joined " + code + " (" + coord_path_name(path) + ")");
    if (welcomed)
        *welcomed = play.game.machine() > 0;
    return told;
}
