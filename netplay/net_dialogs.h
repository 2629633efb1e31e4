// The dialogs of play across machines, in the toolkit's look: "Network"
// (Host, Join with an address box, the games the local network query
// finds and the addresses joined before, Cancel) opened from the main
// menu, and the lobby every machine shows until the host opens the play
// mode.
#pragma once
#include <allegro.h>

#include <string>
#include <vector>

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
    ND_RECENT_LABEL,
    ND_RECENT,
    ND_JOIN,
    ND_CANCEL,
    ND_QUERY,
    ND_ENTER_KEY,
    ND_WATCH,
    ND_NAME_LABEL,
    ND_NAME,
    ND_END
};
extern DIALOG network_dialog[];

// Shows the Network dialog centred on the screen as it is; while it is
// open the local network is asked for games every second (lan_query_targets:
// every interface's broadcast address and loopback's, on the query port)
// and the list shows each one found as lan_row_text words it, with the
// addresses of recent (newest first) below; picking a row of either puts
// its address in the box, and a double click on it, or ENTER, joins.
// With a coordinator (NAME[:PORT], "" for none) the list shows its public
// games after the local ones, asked every few seconds, and picking one puts
// its invite code in the box; without one its last rows say how to set
// one. Join with an empty box stays in the dialog. Returns the choice;
// address holds the box's text for NETWORK_CHOICE_JOIN. name is this
// machine's name as the dialog opens and as it was left (the box "This
// machine:", at most NET_NAME_MAX bytes of it).
NetworkChoice run_network_dialog(std::string &address, const std::vector<std::string> &recent,
                                 std::string &name, const std::string &coordinator = "");
// The list of games found: index < 0 stores the count in *list_size.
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
    LD_CHAT,
    LD_HINT,
    LD_KEYS_HINT,
    LD_START,
    LD_LEAVE,
    LD_RAISE_KEY,
    LD_LOWER_KEY,
    LD_PREDICT_KEY,
    LD_ENTER_KEY,
    LD_READY_KEY,
    LD_SAY_KEY,
    LD_PASS,
    LD_WATCH,
    LD_END
};
extern DIALOG lobby_dialog[];

// Shows the lobby of play, passing the network (netplay_lobby_pass) on
// every idle pass, until the host opens the play mode or a round starts
// (true), the game ends for this machine (false: play.over says why), or
// this machine leaves with ESC, Leave or the close button (false). The host's Start (ENTER, the key
// s or a joystick's first button) opens the play mode on every machine once two players are in
// (netplay_open_play); its keys + and - raise the input delay by a step
// and lower its least (play.game's delay floor), and every machine's lobby
// shows the delay the host chose. The host's options of play show below
// its settings; its key p turns prediction on or off for the session
// (PlayOptions::prediction), which every round start carries. Each
// machine's row gives its name and its ready mark, which the key r sets
// and clears here (the host's lobby opens the play by itself once every
// machine with players is ready); the host's colour notes follow the rows,
// each in the colour the player plays in. The key t opens a line to say
// (run_say_dialog); the latest lines of chat show below the settings,
// "NAME: text", as text only.
// A joiner's headline reads joining (when given) until the host welcomes
// it ("Joining ADDRESS..."), then headline.
bool run_lobby_dialog(NetPlay &play, const std::string &headline,
                      const std::string &joining = std::string());

// Row indices of say_dialog.
enum SayRow { SD_WINDOW = 0, SD_LINE, SD_SAY, SD_CANCEL, SD_PASS, SD_WATCH, SD_END };
extern DIALOG say_dialog[];
// A line of chat typed (at most NET_CHAT_CHARS characters) and said with
// ENTER or Say to every machine, or left with ESC or Cancel: in the lobby,
// at the start prompt or at a result. The network is served meanwhile, and
// the dialog closes by itself once a round is on its way or the game is
// over. No wider than the screen.
void run_say_dialog(NetPlay &play);

// A join by code as it goes, in a window of the lobby's look that no
// dialog runs (the join's own loop redraws it): joining ("Joining
// CODE..."), then what is tried now, then how to end the try.
void draw_joining(const std::string &joining, const std::string &doing);

// The latest lines of chat at the play field's foot (width x height: the
// screen in the play mode), at most CHAT_FOOT_LINES, "NAME: text" cut to
// the field, white on black.
constexpr int CHAT_FOOT_LINES = 3;
void draw_chat_foot(const NetPlay &play, int width, int height);
