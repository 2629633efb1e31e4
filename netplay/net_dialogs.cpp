#include "netplay/net_dialogs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/action.h"
#include "netplay/lan_list.h"
#include "netplay/coord_play.h"
#include "netplay/net_play.h"
#include "netplay/wire_colour.h"
#include "shell/shell.h"
#include "shell/text.h"
#include "shell/wait.h"
#include "vexa/vexa.h"

namespace {

constexpr int ACTION_HOST = 1;
constexpr int ACTION_JOIN = 2;
constexpr int ACTION_START = 3;
constexpr int ACTION_LEAVE = 4;
constexpr int ACTION_SAY = 5;

// Room for a name or address with its port.
constexpr int ADDRESS_TYPED_MAX = 63;
char address_text[ADDRESS_TYPED_MAX + 1];
// This machine's name, in characters; room for the widest UTF-8.
constexpr int NAME_TYPED_MAX = 24;
char name_text[(NAME_TYPED_MAX + 1) * 6];

// The games found, and the rows shown for them; the addresses joined
// before; the row of each list last put in the address box.
std::vector<NetDiscovery::Found> found_hosts;
std::vector<std::string> found_rows;
std::vector<std::string> recent_rows;
NetDiscovery *discovery = nullptr;
std::vector<LanTarget> query_targets;
int query_ms = 0;
bool answers_watched = false;
int picked = -1;
int recent_picked = -1;
// The coordinator's public games, shown after the hosts found, and the
// note on how to set a coordinator when none is.
CoordLister *lister = nullptr;
std::vector<CoordListEntry> public_games;
bool coordinator_note = false;
// The coordinator's list is asked again this often.
constexpr uint32_t LIST_EVERY_MS = 3000;
int list_ms = 0;

// How often the local network is asked again.
constexpr uint32_t QUERY_EVERY_MS = 1000;
// A game not heard from for three queries has gone from the list.
constexpr uint32_t FORGET_AFTER_MS = 3 * QUERY_EVERY_MS + 500;
// Two presses on one row this close together are a double click.
constexpr uint32_t DOUBLE_CLICK_MS = 400;

int query_proc(int msg, DIALOG *d, int);
int join_list_proc(int msg, DIALOG *d, int c);
int enter_joins();
const char *recent_text(int index, int *list_size);
int lobby_pass_proc(int msg, DIALOG *d, int);
int machines_proc(int msg, DIALOG *d, int);
int enter_pressed();
int raise_delay();
int lower_delay();
int toggle_prediction();
int toggle_ready();
int say_pressed();
int chat_proc(int msg, DIALOG *d, int);
int say_pass_proc(int msg, DIALOG *d, int);

// The line being typed in the Say dialog: room for its characters in the
// widest UTF-8 Allegro writes.
char say_text[(NET_CHAT_CHARS + 1) * 6];

char settings_text[96];
char options_text[96];
char delay_text[64];
char headline_text[96];
std::string lobby_headline; // the headline given; the reach follows it once known
// A joiner's headline until the host welcomes it ("Joining ADDRESS..."),
// or "" for none.
std::string lobby_joining;
NetPlay *lobby_play = nullptr;

} // namespace

// clang-format off
DIALOG network_dialog[] = {
    // proc                   x    y    w    h    fg bg key  flags d1  d2  dp                                         dp2                    dp3
    { vx_window_proc,         0,   0,   560, 272, 0, 0, 0,   0,    0,  0,  vx_text("Network"),                        nullptr,               nullptr },
    { vx_action_button_proc,  546, 4,   10,  10,  0, 0, 0,   0,    0,  ACTION_CANCEL, vx_text("x"),                   (void *)button_action, nullptr },
    { vx_text_proc,           8,   28,  8,   12,  0, 0, 0,   0,    0,  0,  vx_text("A game on UDP port 7310:"),      nullptr,               nullptr },
    { vx_action_button_proc,  466, 24,  86,  16,  0, 0, 'h', 0,    0,  ACTION_HOST, vx_text("&Host"),                 (void *)button_action, nullptr },
    { vx_text_proc,           8,   52,  8,   12,  0, 0, 0,   0,    0,  0,  vx_text("Address/code:"),                  nullptr,               nullptr },
    { vx_edit_proc,           112, 50,  440, 12,  0, 0, 0,   0,    ADDRESS_TYPED_MAX, 0, address_text,                nullptr,               nullptr },
    { vx_text_proc,           8,   72,  8,   12,  0, 0, 0,   0,    0,  0,  vx_text("Games on the local network:"),   nullptr,               nullptr },
    { join_list_proc,         8,   84,  544, 86,  0, 0, 0,   0,    -1, 0,  (void *)found_hosts_text,                  nullptr,               nullptr },
    { vx_text_proc,           8,   178, 8,   12,  0, 0, 0,   0,    0,  0,  vx_text("Joined before:"),                 nullptr,               nullptr },
    { join_list_proc,         8,   190, 544, 30,  0, 0, 0,   0,    -1, 0,  (void *)recent_text,                       nullptr,               nullptr },
    { vx_action_button_proc,  8,   248, 98,  16,  0, 0, 'j', 0,    0,  ACTION_JOIN, vx_text("&Join"),                 (void *)button_action, nullptr },
    { vx_action_button_proc,  454, 248, 98,  16,  0, 0, 'c', 0,    0,  ACTION_CANCEL, vx_text("&Cancel"),             (void *)button_action, nullptr },
    { query_proc,             0,   0,   0,   0,   0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr },
    // ENTER joins wherever the focus is (a button takes its own first).
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, 0,   0,    KEY_ENTER, KEY_ENTER_PAD, (void *)enter_joins,     nullptr,               nullptr },
    // A close-button press waits for the main menu.
    { action_watch_proc,      0,   0,   0,   0,   0, 0, 0,   0,    WATCH_CLOSE_WAITS, 0, nullptr,                      nullptr,               nullptr },
    { vx_text_proc,           8,   228, 8,   12,  0, 0, 0,   0,    0,  0,  vx_text("This machine:"),                  nullptr,               nullptr },
    { vx_edit_proc,           112, 226, 200, 12,  0, 0, 0,   0,    NAME_TYPED_MAX, 0, name_text,                     nullptr,               nullptr },
    { nullptr,                0,   0,   0,   0,   0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr }
};
static_assert(sizeof network_dialog / sizeof network_dialog[0] == ND_END + 1,
              "a row for each NetworkRow and the end row");

DIALOG lobby_dialog[] = {
    // proc                   x    y    w    h    fg bg key  flags d1  d2  dp                                         dp2                    dp3
    { vx_window_proc,         0,   0,   400, 354, 0, 0, 0,   0,    0,  0,  vx_text("Network game"),                   nullptr,               nullptr },
    { vx_text_proc,           8,   26,  8,   12,  0, 0, 0,   0,    0,  0,  headline_text,                             nullptr,               nullptr },
    { machines_proc,          8,   42,  384, 146, 0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr },
    { vx_text_proc,           8,   194, 8,   12,  0, 0, 0,   0,    0,  0,  settings_text,                             nullptr,               nullptr },
    { vx_text_proc,           8,   208, 8,   12,  0, 0, 0,   0,    0,  0,  options_text,                              nullptr,               nullptr },
    { vx_text_proc,           8,   222, 8,   12,  0, 0, 0,   0,    0,  0,  delay_text,                                nullptr,               nullptr },
    { chat_proc,              8,   238, 384, 52,  0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr },
    { vx_text_proc,           8,   296, 8,   12,  0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr },
    { vx_text_proc,           8,   310, 8,   12,  0, 0, 0,   0,    0,  0,  vx_text("r: ready or not,  t: say a line"), nullptr,              nullptr },
    { vx_action_button_proc,  8,   330, 98,  16,  0, 0, 's', 0,    0,  ACTION_START, vx_text("&Start"),               (void *)button_action, nullptr },
    { vx_action_button_proc,  294, 330, 98,  16,  0, 0, 'l', 0,    0,  ACTION_LEAVE, vx_text("&Leave"),               (void *)button_action, nullptr },
    // The host raises and lowers the least input delay.
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, '+', 0,    -1, -1, (void *)raise_delay,                       nullptr,               nullptr },
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, '-', 0,    -1, -1, (void *)lower_delay,                       nullptr,               nullptr },
    // The host turns prediction on or off.
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, 'p', 0,    -1, -1, (void *)toggle_prediction,                 nullptr,               nullptr },
    // ENTER starts wherever the focus is.
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, 0,   0,    KEY_ENTER, KEY_ENTER_PAD, (void *)enter_pressed,   nullptr,               nullptr },
    // Every machine sets and clears its ready mark, and says a line.
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, 'r', 0,    -1, -1, (void *)toggle_ready,                      nullptr,               nullptr },
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, 't', 0,    -1, -1, (void *)say_pressed,                       nullptr,               nullptr },
    { lobby_pass_proc,        0,   0,   0,   0,   0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr },
    { action_watch_proc,      0,   0,   0,   0,   0, 0, 0,   0,    WATCH_CLOSE_WAITS, 0, nullptr,                      nullptr,               nullptr },
    { nullptr,                0,   0,   0,   0,   0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr }
};
static_assert(sizeof lobby_dialog / sizeof lobby_dialog[0] == LD_END + 1,
              "a row for each LobbyRow and the end row");

DIALOG say_dialog[] = {
    // proc                   x    y    w    h    fg bg key  flags   d1  d2  dp                                         dp2                    dp3
    { vx_window_proc,         0,   0,   384, 68,  0, 0, 0,   0,      0,  0,  vx_text("Say"),                            nullptr,               nullptr },
    { vx_edit_proc,           8,   26,  368, 12,  0, 0, 0,   D_EXIT, NET_CHAT_CHARS, 0, say_text,                     nullptr,               nullptr },
    { vx_action_button_proc,  8,   46,  98,  16,  0, 0, 0,   0,      0,  ACTION_SAY, vx_text("Say"),                 (void *)button_action, nullptr },
    { vx_action_button_proc,  278, 46,  98,  16,  0, 0, 0,   0,      0,  ACTION_CANCEL, vx_text("Cancel"),           (void *)button_action, nullptr },
    { say_pass_proc,          0,   0,   0,   0,   0, 0, 0,   0,      0,  0,  nullptr,                                   nullptr,               nullptr },
    { action_watch_proc,      0,   0,   0,   0,   0, 0, 0,   0,      WATCH_CLOSE_WAITS, 0, nullptr,                      nullptr,               nullptr },
    { nullptr,                0,   0,   0,   0,   0, 0, 0,   0,      0,  0,  nullptr,                                   nullptr,               nullptr }
};
static_assert(sizeof say_dialog / sizeof say_dialog[0] == SD_END + 1,
              "a row for each SayRow and the end row");
// clang-format on

std::string play_options_text(const PlayOptions &options)
{
    std::string text = "Options: ";
    if (match_on(options))
        text += "match to " + std::to_string(options.match_to) +
                (options.match_kind == MATCH_WINS ? " round win" : " point") +
                (options.match_to == 1 ? "" : "s");
    else
        text += "no match";
    if (options.standings && !match_on(options))
        text += ", standings";
    if (options.fair_starts)
        text += ", fair starts";
    if (options.prediction)
        text += ", prediction";
    return text;
}

const char *found_hosts_text(int index, int *list_size)
{
    if (index < 0) {
        *list_size = static_cast<int>(found_rows.size());
        return nullptr;
    }
    return index < static_cast<int>(found_rows.size()) ? found_rows[index].c_str() : "";
}

namespace {

std::string public_row(const CoordListEntry &e)
{
    char counts[48];
    std::snprintf(counts, sizeof counts, " %d/%d%s", e.game.players, e.game.capacity,
                  e.game.in_play ? " in play" : "");
    return e.code + "  " + drawable_string(e.game.name.c_str(), 18) + counts;
}

const char *recent_text(int index, int *list_size)
{
    if (index < 0) {
        *list_size = static_cast<int>(recent_rows.size());
        return nullptr;
    }
    return index < static_cast<int>(recent_rows.size()) ? recent_rows[index].c_str() : "";
}

// The address of row in list (the games found, or the addresses joined
// before), or "" for no such row.
std::string address_of_row(const DIALOG *list, int row)
{
    if (row < 0)
        return "";
    if (list == &network_dialog[ND_FOUND]) {
        const int hosts = static_cast<int>(found_hosts.size());
        if (row < hosts)
            return found_hosts[row].address;
        return row - hosts < static_cast<int>(public_games.size()) ? public_games[row - hosts].code
                                                                  : "";
    }
    return row < static_cast<int>(recent_rows.size()) ? recent_rows[row] : "";
}

void put_address(const std::string &address)
{
    std::snprintf(address_text, sizeof address_text, "%s", address.c_str());
    object_message(&network_dialog[ND_ADDRESS], MSG_DRAW, 0);
}

int enter_joins()
{
    button_action(nullptr, ACTION_JOIN);
    return D_O_K;
}

// A list of addresses to join: Allegro's list box for the selection and
// the keys, the toolkit's look; a second press on one row soon after the
// first joins its address.
const DIALOG *last_click_list = nullptr;
int last_click_row = -1;
uint32_t last_click_ms = 0;

int join_list_proc(int msg, DIALOG *d, int c)
{
    const int result = vx_list_proc(msg, d, c);
    if (msg != MSG_CLICK)
        return result;
    const std::string address = address_of_row(d, d->d1);
    if (address.empty())
        return result;
    const uint32_t now = net_now_ms();
    if (d == last_click_list && d->d1 == last_click_row && now - last_click_ms <= DOUBLE_CLICK_MS) {
        last_click_list = nullptr;
        put_address(address);
        button_action(nullptr, ACTION_JOIN);
    } else {
        last_click_list = d;
        last_click_row = d->d1;
        last_click_ms = now;
    }
    return result;
}

void fill_found_rows()
{
    found_rows.clear();
    for (const NetDiscovery::Found &f : found_hosts)
        found_rows.push_back(lan_row_text(f, COILRUNNER_VERSION));
    for (const CoordListEntry &e : public_games)
        found_rows.push_back(public_row(e));
    if (coordinator_note) {
        found_rows.push_back("Invite codes need a coordinator:");
        found_rows.push_back(" --coordinator NAME:PORT, or [network]");
        found_rows.push_back(" coordinator = NAME:PORT in options.cfg");
    }
}

// The dialogs of play across machines have work without input: the
// network's pass, the query's answers. While one runs, its idle passes
// come at least every NET_DIALOG_PASS_MS, not only on input as the other
// dialogs' do.
constexpr int NET_DIALOG_PASS_MS = 5;

void net_dialog_idle()
{
    WaitMark mark = wait_mark();
    wait_for(mark, WAIT_INPUT | WAIT_DESCRIPTOR, NET_DIALOG_PASS_MS);
}

class NetDialogPasses {
public:
    NetDialogPasses() : before_(vx_idle_hook) { vx_idle_hook = net_dialog_idle; }
    ~NetDialogPasses() { vx_idle_hook = before_; }
    NetDialogPasses(const NetDialogPasses &) = delete;
    NetDialogPasses &operator=(const NetDialogPasses &) = delete;

private:
    void (*before_)();
};

// The query's idle pass: answers gathered, the query sent again every
// QUERY_EVERY_MS, a row picked from either list put into the address box.
int query_proc(int msg, DIALOG *, int)
{
    if (msg != MSG_IDLE || !discovery)
        return D_O_K;
    const size_t before = found_hosts.size();
    const uint32_t now_ms = net_now_ms();
    // A wait of 0 takes what is there; a game that stopped answering goes.
    const bool gone = net_forget_silent(found_hosts, now_ms, FORGET_AFTER_MS);
    const bool answered = discovery->gather(0, found_hosts);
    const bool listed = lister && lister->take(public_games);
    if (answered || gone || listed) {
        fill_found_rows();
        object_message(&network_dialog[ND_FOUND], MSG_DRAW, 0);
        // The list shows its first row selected: that picks the game only
        // while no address is typed.
        // A row gone moves the rows below it up: the one now selected is
        // not a pick of the player's.
        if ((found_hosts.size() != before && address_text[0] != '\0') || gone)
            picked = network_dialog[ND_FOUND].d1;
    }
    const int now = static_cast<int>(net_now_ms());
    if (now - query_ms >= static_cast<int>(QUERY_EVERY_MS)) {
        query_ms = now;
        lan_query_all(*discovery, query_targets, static_cast<uint32_t>(now));
        // An answer wakes the dialog's wait at once: the ping shown is the
        // network's, not the wait's.
        if (!answers_watched)
            answers_watched = wait_watch(discovery->descriptor());
    }
    if (lister && now - list_ms >= static_cast<int>(LIST_EVERY_MS)) {
        list_ms = now;
        lister->ask();
    }
    const int row = network_dialog[ND_FOUND].d1;
    const int hosts = static_cast<int>(found_hosts.size());
    if (row != picked && row >= 0 && row < hosts + static_cast<int>(public_games.size())) {
        picked = row;
        put_address(row < hosts ? found_hosts[row].address : public_games[row - hosts].code);
    }
    const int recent = network_dialog[ND_RECENT].d1;
    if (recent != recent_picked && recent >= 0 && recent < static_cast<int>(recent_rows.size())) {
        recent_picked = recent;
        put_address(recent_rows[recent]);
    }
    return D_O_K;
}

// The headline as it reads now: the joining text until the host welcomes
// this machine, then the headline given with the host's reach after it;
// where both do not fit the window, the headline's first word ("Hosting")
// and the reach.
std::string headline_line(const NetPlay &play)
{
    if (play.game.machine() < 0 && !lobby_joining.empty())
        return lobby_joining;
    const std::string reach = net_reach_text(play.reach);
    std::string line = lobby_headline;
    if (!reach.empty()) {
        line = lobby_headline + " - " + reach;
        if (text_length(font, line.c_str()) > lobby_dialog[LD_WINDOW].w - 16)
            line = lobby_headline.substr(0, lobby_headline.find(' ')) + " - " + reach;
    }
    // The host's code comes a moment after the lobby opens; the line stays
    // within the window, where a longer one would run out over the backdrop.
    const std::string code = netplay_code_line(play);
    if (!code.empty())
        line += "  " + code;
    const size_t fits = static_cast<size_t>((lobby_dialog[LD_WINDOW].w - 16) / 8);
    return line.size() > fits ? line.substr(0, fits) : line;
}

void fill_lobby_texts(NetPlay &play)
{
    std::snprintf(headline_text, sizeof headline_text, "%s", headline_line(play).c_str());
    const NetLobby &lobby = play.game.lobby();
    const GameSettings &s = netplay_prompt_settings(play);
    std::snprintf(settings_text, sizeof settings_text, "Play size %d x %d, %d ms a step, mortar %s",
                  s.width, s.height, s.speed, s.mortar_fire ? "on" : "off");
    std::snprintf(options_text, sizeof options_text, "%s", play_options_text(play.options).c_str());
    std::snprintf(delay_text, sizeof delay_text, "Input delay %d %s (%lld ms)", lobby.input_delay,
                  lobby.input_delay == 1 ? "step" : "steps", 1LL * lobby.input_delay * s.speed);
}

// The column of a machine's head in the lobby's rows, in pixels.
constexpr int LOBBY_HEAD_W = 8 * 30;
// Rows of text in the lobby's boxes, in pixels apart.
constexpr int LOBBY_ROW_H = 12;

// Each machine in a row: its head (cut to its column), then its players'
// names in their colours (the last cut to the row's end); below the rows
// the host's colour notes, each in the colour its player plays in.
int machines_proc(int msg, DIALOG *d, int)
{
    if (msg != MSG_DRAW || !lobby_play)
        return D_O_K;
    scare_mouse();
    vx_frame(screen, d->x, d->y, d->w, d->h, FS_SUNKEN | FS_FILL_FIELD);
    const int text = vx_colour(vx_scheme.text);
    const int right = d->x + d->w - 4;
    const NetLobby &lobby = lobby_play->game.lobby();
    int y = d->y + 4;
    for (const NetLobbyMachine &m : lobby.machines) {
        if (y + 10 > d->y + d->h)
            break;
        const NetMachineRow row = netplay_machine_row(lobby, m);
        textout_ex(screen, font, vx_fit_text(row.head.c_str(), LOBBY_HEAD_W - 8).c_str(),
                   d->x + 4, y, text, -1);
        // How its link came, once a coordinator brought it, at the row's
        // end; the players' names keep clear of it.
        const char *path = coord_path_name(static_cast<CoordPath>(m.path));
        const int names_end = *path ? right - text_length(font, path) - 8 : right;
        if (*path)
            textout_ex(screen, font, path, right - text_length(font, path), y, text, -1);
        int x = d->x + 4 + LOBBY_HEAD_W;
        for (const NetPlayer &p : m.players) {
            // The last that fits at all is cut to the row's end.
            if (x + text_length(font, "...") > names_end)
                break;
            const std::string name =
                vx_fit_text(drawable_string(p.name.c_str()).c_str(), names_end - x);
            textout_ex(screen, font, name.c_str(), x, y,
                       colour_from_wire(p.colour, get_color_depth()), -1);
            x += text_length(font, name.c_str()) + 8;
        }
        if (!row.no_players.empty())
            textout_ex(screen, font, row.no_players.c_str(), x, y, text, -1);
        y += LOBBY_ROW_H;
    }
    for (const NetColourShown &note : netplay_colour_notes(lobby)) {
        if (y + 10 > d->y + d->h)
            break;
        textout_ex(screen, font, vx_fit_text(note.text.c_str(), right - d->x - 4).c_str(),
                   d->x + 4, y, colour_from_wire(note.colour, get_color_depth()), -1);
        y += LOBBY_ROW_H;
    }
    unscare_mouse();
    return D_O_K;
}

// The latest lines of chat, "NAME: text", wrapped to the box, the newest
// at its bottom; as many as fit.
int chat_proc(int msg, DIALOG *d, int)
{
    if (msg != MSG_DRAW || !lobby_play)
        return D_O_K;
    scare_mouse();
    vx_frame(screen, d->x, d->y, d->w, d->h, FS_SUNKEN | FS_FILL_FIELD);
    std::vector<std::string> lines;
    for (const NetChatShown &c : lobby_play->chat)
        for (const std::string &line : wrap_text((c.name + ": " + c.text).c_str(), d->w - 8, font))
            lines.push_back(line);
    const size_t room = static_cast<size_t>((d->h - 4) / LOBBY_ROW_H);
    const size_t first = lines.size() > room ? lines.size() - room : 0;
    int y = d->y + 4;
    for (size_t i = first; i < lines.size(); ++i, y += LOBBY_ROW_H)
        textout_ex(screen, font, lines[i].c_str(), d->x + 4, y, vx_colour(vx_scheme.text), -1);
    unscare_mouse();
    return D_O_K;
}

int toggle_ready()
{
    if (lobby_play)
        netplay_set_ready(*lobby_play, !lobby_play->marked_ready);
    return D_O_K;
}

int say_pressed()
{
    pending_action = ACTION_SAY;
    return D_CLOSE;
}

// A line may be said between rounds: in the lobby, at the start prompt or
// at a result, while no round is on its way and the game goes on.
bool may_say(const NetPlay &play)
{
    return !play.ended && !play.in_round() && !play.round_coming();
}

// The Say dialog's idle pass: the network served, the dialog closed once
// nothing may be said.
int say_pass_proc(int msg, DIALOG *, int)
{
    if (msg != MSG_IDLE || !lobby_play)
        return D_O_K;
    netplay_lobby_pass(*lobby_play);
    return may_say(*lobby_play) ? D_O_K : D_CLOSE;
}

// The Say dialog as wide as it is, or as the screen when that is narrower
// (a small play size).
void fit_say_dialog()
{
    const int w = std::min(384, SCREEN_W - 4);
    say_dialog[SD_WINDOW].w = w;
    say_dialog[SD_LINE].w = w - 16;
    say_dialog[SD_CANCEL].x = say_dialog[SD_WINDOW].x + w - 106;
}

// The least input delay a host may ask for, in steps.
constexpr int DELAY_FLOOR_MAX = 60;

int change_delay(int by)
{
    if (!lobby_play || !lobby_play->game.is_host())
        return D_O_K;
    NetGame &game = lobby_play->game;
    int floor = game.delay_floor() + by;
    // The delay chosen may stand above the floor: raising starts from it.
    if (by > 0)
        floor = std::max(floor, netplay_next_delay(*lobby_play) + 1);
    game.set_delay_floor(std::min(std::max(floor, 1), DELAY_FLOOR_MAX));
    lobby_play->lobby_changed = true;
    return D_O_K;
}

int raise_delay()
{
    return change_delay(1);
}

int lower_delay()
{
    return change_delay(-1);
}

int toggle_prediction()
{
    if (!lobby_play || !lobby_play->game.is_host())
        return D_O_K;
    lobby_play->options.prediction = !lobby_play->options.prediction;
    lobby_play->game.set_play_options(lobby_play->options);
    lobby_play->lobby_changed = true;
    return D_O_K;
}

int enter_pressed()
{
    pending_action = ACTION_START;
    return D_O_K;
}

bool joystick_start()
{
    poll_joystick();
    for (int i = 0; i < num_joysticks && i < MAX_JOYSTICKS; ++i)
        if (joy[i].button[0].b)
            return true;
    return false;
}

// Clears a text row of the lobby to its window's right edge and draws it
// again, so that a shorter text leaves none of the longer one behind.
void redraw_label(DIALOG &label)
{
    const DIALOG &window = lobby_dialog[LD_WINDOW];
    scare_mouse();
    rectfill(screen, label.x, label.y, window.x + window.w - 8, label.y + label.h - 1,
             vx_colour(vx_scheme.face));
    unscare_mouse();
    object_message(&label, MSG_DRAW, 0);
}

// The headline anew when it changed: once the host has welcomed this
// machine, once it has a code.
void show_headline(NetPlay &play)
{
    const std::string line = headline_line(play);
    if (line == headline_text)
        return;
    std::snprintf(headline_text, sizeof headline_text, "%s", line.c_str());
    redraw_label(lobby_dialog[LD_HEADLINE]);
}

// The hint's row says the host's countdown while there is one.
char countdown_hint[48];
const char *lobby_hint = nullptr;

void show_countdown(NetPlay &play)
{
    const std::string text = netplay_countdown_text(play, play.clock());
    const char *want = text.empty() ? lobby_hint : countdown_hint;
    if (!text.empty() && text != countdown_hint)
        std::snprintf(countdown_hint, sizeof countdown_hint, "%s", text.c_str());
    else if (lobby_dialog[LD_HINT].dp == want)
        return;
    lobby_dialog[LD_HINT].dp = const_cast<char *>(want);
    redraw_label(lobby_dialog[LD_HINT]);
}

// The lobby's idle pass: the network's pass, the rows redrawn when the
// lobby changed, the dialog closed once a round starts or the game ends,
// and the host's Start acted on.
int lobby_pass_proc(int msg, DIALOG *, int)
{
    if (msg != MSG_IDLE || !lobby_play)
        return D_O_K;
    NetPlay &play = *lobby_play;
    // The host opens the play at once, or when every machine is ready.
    if (pending_action == ACTION_START || (play.game.is_host() && joystick_start()) ||
        netplay_all_ready(play)) {
        pending_action = ACTION_NONE;
        netplay_open_play(play);
    }
    netplay_lobby_pass(play);
    if (!netplay_in_lobby(play))
        return D_CLOSE;
    show_countdown(play);
    show_headline(play);
    if (play.lobby_changed) {
        play.lobby_changed = false;
        fill_lobby_texts(play);
        object_message(&lobby_dialog[LD_MACHINES], MSG_DRAW, 0);
        object_message(&lobby_dialog[LD_SETTINGS], MSG_DRAW, 0);
        object_message(&lobby_dialog[LD_OPTIONS], MSG_DRAW, 0);
        object_message(&lobby_dialog[LD_DELAY], MSG_DRAW, 0);
        // The headline may grow shorter: its old text goes first.
        const DIALOG &head = lobby_dialog[LD_HEADLINE];
        scare_mouse();
        rectfill(screen, head.x, head.y, head.x + lobby_dialog[LD_WINDOW].w - 16,
                 head.y + text_height(font) - 1, vx_colour(vx_scheme.face));
        unscare_mouse();
        object_message(&lobby_dialog[LD_HEADLINE], MSG_DRAW, 0);
    }
    if (play.chat_changed) {
        play.chat_changed = false;
        object_message(&lobby_dialog[LD_CHAT], MSG_DRAW, 0);
    }
    return D_O_K;
}

} // namespace

NetworkChoice run_network_dialog(std::string &address, const std::vector<std::string> &recent,
                                 std::string &name, const std::string &coordinator)
{
    std::snprintf(name_text, sizeof name_text, "%s",
                  drawable_string(name.c_str(), NET_NAME_MAX).c_str());
    NetDiscovery query;
    discovery = &query;
    query_targets = lan_query_targets(lan_query_port());
    found_hosts.clear();
    found_rows.clear();
    recent_rows = recent;
    public_games.clear();
    CoordLister coord_list;
    std::string unlisted;
    lister = !coordinator.empty() && coord_list.start(coordinator, unlisted) ? &coord_list : nullptr;
    coordinator_note = coordinator.empty();
    list_ms = static_cast<int>(net_now_ms()) - static_cast<int>(LIST_EVERY_MS);
    fill_found_rows();
    picked = -1;
    recent_picked = -1;
    last_click_list = nullptr;
    for (int list : {ND_FOUND, ND_RECENT}) {
        network_dialog[list].d1 = -1;
        network_dialog[list].d2 = 0;
    }
    query_ms = static_cast<int>(net_now_ms()) - static_cast<int>(QUERY_EVERY_MS);
    centre_dialog(network_dialog);
    clear_keybuf();
    NetworkChoice choice = NETWORK_CHOICE_CANCEL;
    for (;;) {
        pending_action = ACTION_NONE;
        const NetDialogPasses passes;
        vx_run_dialog(network_dialog, ND_HOST);
        if (pending_action == ACTION_HOST)
            choice = NETWORK_CHOICE_HOST;
        else if (pending_action == ACTION_JOIN && address_text[0] == '\0')
            continue; // nothing to join yet
        else if (pending_action == ACTION_JOIN)
            choice = NETWORK_CHOICE_JOIN;
        break;
    }
    address = address_text;
    name = drawable_string(name_text, NET_NAME_MAX);
    pending_action = ACTION_NONE;
    if (answers_watched)
        wait_unwatch(query.descriptor());
    answers_watched = false;
    discovery = nullptr;
    lister = nullptr;
    return choice;
}

bool run_lobby_dialog(NetPlay &play, const std::string &headline, const std::string &joining)
{
    lobby_play = &play;
    lobby_headline = headline;
    lobby_joining = joining;
    std::snprintf(headline_text, sizeof headline_text, "%s", headline_line(play).c_str());
    lobby_hint = static_cast<const char *>(
        vx_text(play.game.is_host() ? "ENTER opens the play, p prediction, ESC ends all"
                                    : "The host opens the play; ESC leaves"));
    lobby_dialog[LD_HINT].dp = const_cast<char *>(lobby_hint);
    if (play.game.is_host())
        lobby_dialog[LD_START].flags &= ~D_DISABLED;
    else
        lobby_dialog[LD_START].flags |= D_DISABLED;
    lobby_dialog[LD_LEAVE].dp = vx_text(play.game.is_host() ? "&End" : "&Leave");
    fill_lobby_texts(play);
    centre_dialog(lobby_dialog);
    clear_keybuf();
    pending_action = ACTION_NONE;
    for (;;) {
        const NetDialogPasses passes;
        vx_run_dialog(lobby_dialog, play.game.is_host() ? LD_START : LD_LEAVE);
        // ESC, Leave or the close button leave; Start is taken by the pass.
        if (pending_action == ACTION_START && netplay_in_lobby(play))
            continue;
        if (pending_action == ACTION_SAY && netplay_in_lobby(play)) {
            pending_action = ACTION_NONE;
            run_say_dialog(play);
            fill_lobby_texts(play);
            if (netplay_in_lobby(play))
                continue;
        }
        break;
    }
    const bool stays = !netplay_in_lobby(play) && !play.ended;
    pending_action = ACTION_NONE;
    lobby_play = nullptr;
    return stays;
}

void run_say_dialog(NetPlay &play)
{
    NetPlay *before = lobby_play;
    lobby_play = &play;
    say_text[0] = '\0';
    position_dialog(say_dialog, 0, 0);
    fit_say_dialog();
    centre_dialog(say_dialog);
    clear_keybuf();
    pending_action = ACTION_NONE;
    {
        const NetDialogPasses passes;
        const int closed = vx_run_dialog(say_dialog, SD_LINE);
        // ENTER in the line closes the dialog from it.
        if ((closed == SD_LINE || pending_action == ACTION_SAY) && may_say(play))
            netplay_chat(play, say_text);
    }
    pending_action = ACTION_NONE;
    say_text[0] = '\0';
    lobby_play = before;
}

namespace {

char joining_text[96];
char joining_doing[96];

// clang-format off
DIALOG joining_window[] = {
    // proc                   x    y    w    h    fg bg key  flags d1  d2  dp                                         dp2                    dp3
    { vx_window_proc,         0,   0,   400, 84,  0, 0, 0,   0,    0,  0,  vx_text("Network game"),                   nullptr,               nullptr },
    { vx_text_proc,           8,   26,  8,   12,  0, 0, 0,   0,    0,  0,  joining_text,                              nullptr,               nullptr },
    { vx_text_proc,           8,   42,  8,   12,  0, 0, 0,   0,    0,  0,  joining_doing,                             nullptr,               nullptr },
    { vx_text_proc,           8,   62,  8,   12,  0, 0, 0,   0,    0,  0,  vx_text("ESC ends the try"),               nullptr,               nullptr },
    { nullptr,                0,   0,   0,   0,   0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr }
};
// clang-format on

} // namespace

void draw_joining(const std::string &joining, const std::string &doing)
{
    const int room = joining_window[0].w - 16;
    std::snprintf(joining_text, sizeof joining_text, "%s", vx_fit_text(joining.c_str(), room).c_str());
    std::snprintf(joining_doing, sizeof joining_doing, "%s", vx_fit_text(doing.c_str(), room).c_str());
    centre_dialog(joining_window);
    scare_mouse();
    for (DIALOG *d = joining_window; d->proc; ++d)
        object_message(d, MSG_DRAW, 0);
    unscare_mouse();
}

void draw_chat_foot(const NetPlay &play, int width, int height)
{
    const int shown = std::min<int>(CHAT_FOOT_LINES, static_cast<int>(play.chat.size()));
    // Above the border's bottom row, on black, so that no trail hides it.
    const int top = height - 2 - 8 * CHAT_FOOT_LINES;
    scare_mouse();
    acquire_screen();
    rectfill(screen, 1, top, width - 2, height - 2, 0);
    const size_t first = play.chat.size() - static_cast<size_t>(shown);
    for (int i = 0; i < shown; ++i) {
        const NetChatShown &c = play.chat[first + static_cast<size_t>(i)];
        const std::string line = vx_fit_text((c.name + ": " + c.text).c_str(), width - 8);
        textout_ex(screen, font, line.c_str(), 4, top + 8 * i, makecol(255, 255, 255), 0);
    }
    release_screen();
    unscare_mouse();
}
