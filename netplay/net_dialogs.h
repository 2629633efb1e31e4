// The dialogs of play across machines, in the toolkit's look: "Network"
// (Host, Join with an address box and the hosts the local network query
// finds, Cancel) opened from the main menu, and the lobby every machine
// shows until the host opens the play mode.
#pragma once
#include <allegro.h>

#include <string>

#include "game/play_options.h"

class NetPlay;

// What the Network dialog was left with.
enum NetworkChoice {
    NETWORK_CHOICE_CANCEL = 0, // Cancel, ESC, the close button or an end request
    NETWORK_CHOICE_HOST = 1,   // Host on the default port
    NETWORK_CHOICE_JOIN = 2    // Join address (typed, or a host found and picked)
};

// Row indices of network_dialog.
enum NetworkRow {
    ND_WINDOW = 0,
    ND_CLOSE,
    ND_HOST_TEXT,
    ND_HOST,
    ND_ADDRESS_LABEL,
    ND_ADDRESS,
    ND_FOUND_LABEL,
    ND_FOUND,
    ND_JOIN,
    ND_CANCEL,
    ND_QUERY,
    ND_WATCH,
    ND_END
};
extern DIALOG network_dialog[];

// Shows the Network dialog centred on the screen as it is; while it is
// open the local network is asked for hosts every second (a broadcast to
// port 7310; to the ADDRESS[:PORT] in COILRUNNER_LAN_QUERY when that is set) and the list shows
// each one found; picking one puts its address in the box. Join with an empty box stays in the
// dialog. With a coordinator (NAME[:PORT], "" for none) the list shows its
// public games after the local ones, asked every few seconds, and picking
// one puts its invite code in the box; without one its last row says how
// to set one. Returns the choice; address holds the box's text for
// NETWORK_CHOICE_JOIN.
NetworkChoice run_network_dialog(std::string &address, const std::string &coordinator = "");
// The list of hosts found: index < 0 stores the count in *list_size.
const char *found_hosts_text(int index, int *list_size);

// The host's options of play as the lobby shows them: "Options: match to
// 10 points" (or "round wins", or "no match"), then ", standings" when
// asked for without a match, ", fair starts".
std::string play_options_text(const PlayOptions &options);

// Row indices of lobby_dialog.
enum LobbyRow {
    LD_WINDOW = 0,
    LD_HEADLINE,
    LD_MACHINES,
    LD_SETTINGS,
    LD_OPTIONS,
    LD_DELAY,
    LD_HINT,
    LD_START,
    LD_LEAVE,
    LD_RAISE_KEY,
    LD_LOWER_KEY,
    LD_ENTER_KEY,
    LD_PASS,
    LD_WATCH,
    LD_END
};
extern DIALOG lobby_dialog[];

// Shows the lobby of play, passing the network (netplay_lobby_pass) on
// every idle pass, until the host opens the play mode or a round starts
// (true), the game ends for this machine (false: play.over says why), or
// this machine leaves with ESC, Leave or the close button (false). The host's Start (ENTER, the key s or a joystick's first
// button) opens the play mode on every machine once two players are in
// (netplay_open_play); its keys + and - raise the input delay by a step
// and lower its least (play.game's delay floor), and every machine's lobby
// shows the delay the host chose. The host's options of play show below
// its settings.
bool run_lobby_dialog(NetPlay &play, const std::string &headline);
