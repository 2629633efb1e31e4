#include "netplay/net_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/action.h"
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

// Room for a name or address with its port.
constexpr int ADDRESS_TYPED_MAX = 63;
char address_text[ADDRESS_TYPED_MAX + 1];

// The hosts found, and the rows shown for them.
std::vector<NetDiscovery::Found> found_hosts;
std::vector<std::string> found_rows;
NetDiscovery *discovery = nullptr;
int query_ms = 0;
int picked = -1;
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
// Where the query goes: every machine of the local network on the default
// port, unless the environment names an ADDRESS[:PORT] (the tests keep the
// query on loopback with 127.255.255.255).
void send_query()
{
    std::string address = "255.255.255.255";
    uint16_t port = NET_DEFAULT_PORT;
    const char *asked = std::getenv("COILRUNNER_LAN_QUERY");
    if (asked && *asked) {
        address = asked;
        const size_t colon = address.find(':');
        if (colon != std::string::npos) {
            port = static_cast<uint16_t>(std::atoi(address.c_str() + colon + 1));
            address.resize(colon);
        }
    }
    discovery->query(address, port);
}

int query_proc(int msg, DIALOG *d, int);
int lobby_pass_proc(int msg, DIALOG *d, int);
int machines_proc(int msg, DIALOG *d, int);
int enter_pressed();
int raise_delay();
int lower_delay();

char settings_text[96];
char options_text[96];
char delay_text[64];
char headline_text[96];
std::string headline_base; // the headline without the host's code
NetPlay *lobby_play = nullptr;

} // namespace

// clang-format off
DIALOG network_dialog[] = {
    // proc                   x    y    w    h    fg bg key  flags d1  d2  dp                                         dp2                    dp3
    { vx_window_proc,         0,   0,   320, 186, 0, 0, 0,   0,    0,  0,  vx_text("Network"),                        nullptr,               nullptr },
    { vx_action_button_proc,  306, 4,   10,  10,  0, 0, 0,   0,    0,  ACTION_CANCEL, vx_text("x"),                   (void *)button_action, nullptr },
    { vx_text_proc,           8,   28,  8,   12,  0, 0, 0,   0,    0,  0,  vx_text("A game on UDP port 7310:"),      nullptr,               nullptr },
    { vx_action_button_proc,  226, 24,  86,  16,  0, 0, 'h', 0,    0,  ACTION_HOST, vx_text("&Host"),                 (void *)button_action, nullptr },
    { vx_text_proc,           8,   52,  8,   12,  0, 0, 0,   0,    0,  0,  vx_text("Address/code:"),                  nullptr,               nullptr },
    { vx_edit_proc,           112, 50,  200, 12,  0, 0, 0,   0,    ADDRESS_TYPED_MAX, 0, address_text,                nullptr,               nullptr },
    { vx_text_proc,           8,   72,  8,   12,  0, 0, 0,   0,    0,  0,  vx_text("Hosts on the local network:"),   nullptr,               nullptr },
    { vx_list_proc,           8,   84,  304, 70,  0, 0, 0,   0,    -1, 0,  (void *)found_hosts_text,                  nullptr,               nullptr },
    { vx_action_button_proc,  8,   162, 98,  16,  0, 0, 'j', 0,    0,  ACTION_JOIN, vx_text("&Join"),                 (void *)button_action, nullptr },
    { vx_action_button_proc,  214, 162, 98,  16,  0, 0, 'c', 0,    0,  ACTION_CANCEL, vx_text("&Cancel"),             (void *)button_action, nullptr },
    { query_proc,             0,   0,   0,   0,   0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr },
    // A close-button press waits for the main menu.
    { action_watch_proc,      0,   0,   0,   0,   0, 0, 0,   0,    WATCH_CLOSE_WAITS, 0, nullptr,                      nullptr,               nullptr },
    { nullptr,                0,   0,   0,   0,   0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr }
};
static_assert(sizeof network_dialog / sizeof network_dialog[0] == ND_END + 1,
              "a row for each NetworkRow and the end row");

DIALOG lobby_dialog[] = {
    // proc                   x    y    w    h    fg bg key  flags d1  d2  dp                                         dp2                    dp3
    { vx_window_proc,         0,   0,   400, 276, 0, 0, 0,   0,    0,  0,  vx_text("Network game"),                   nullptr,               nullptr },
    { vx_text_proc,           8,   26,  8,   12,  0, 0, 0,   0,    0,  0,  headline_text,                             nullptr,               nullptr },
    { machines_proc,          8,   42,  384, 140, 0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr },
    { vx_text_proc,           8,   188, 8,   12,  0, 0, 0,   0,    0,  0,  settings_text,                             nullptr,               nullptr },
    { vx_text_proc,           8,   202, 8,   12,  0, 0, 0,   0,    0,  0,  options_text,                              nullptr,               nullptr },
    { vx_text_proc,           8,   216, 8,   12,  0, 0, 0,   0,    0,  0,  delay_text,                                nullptr,               nullptr },
    { vx_text_proc,           8,   232, 8,   12,  0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr },
    { vx_action_button_proc,  8,   252, 98,  16,  0, 0, 's', 0,    0,  ACTION_START, vx_text("&Start"),               (void *)button_action, nullptr },
    { vx_action_button_proc,  294, 252, 98,  16,  0, 0, 'l', 0,    0,  ACTION_LEAVE, vx_text("&Leave"),               (void *)button_action, nullptr },
    // The host raises and lowers the least input delay.
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, '+', 0,    -1, -1, (void *)raise_delay,                       nullptr,               nullptr },
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, '-', 0,    -1, -1, (void *)lower_delay,                       nullptr,               nullptr },
    // ENTER starts wherever the focus is.
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, 0,   0,    KEY_ENTER, KEY_ENTER_PAD, (void *)enter_pressed,   nullptr,               nullptr },
    { lobby_pass_proc,        0,   0,   0,   0,   0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr },
    { action_watch_proc,      0,   0,   0,   0,   0, 0, 0,   0,    WATCH_CLOSE_WAITS, 0, nullptr,                      nullptr,               nullptr },
    { nullptr,                0,   0,   0,   0,   0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr }
};
static_assert(sizeof lobby_dialog / sizeof lobby_dialog[0] == LD_END + 1,
              "a row for each LobbyRow and the end row");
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

std::string found_row(const NetDiscovery::Found &f)
{
    char machines[32];
    std::snprintf(machines, sizeof machines, " (%d in)", f.answer.machines);
    return drawable_string(f.answer.name.c_str(), 20) + "  " + f.address + machines;
}

void fill_found_rows()
{
    found_rows.clear();
    for (const NetDiscovery::Found &f : found_hosts)
        found_rows.push_back(found_row(f));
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
// QUERY_EVERY_MS, a host picked from the list put into the address box.
int query_proc(int msg, DIALOG *, int)
{
    if (msg != MSG_IDLE || !discovery)
        return D_O_K;
    const size_t before = found_hosts.size();
    // A wait of 0 would read nothing: a millisecond takes what is there.
    discovery->gather(1, found_hosts);
    const bool listed = lister && lister->take(public_games);
    if (found_hosts.size() != before || listed) {
        fill_found_rows();
        object_message(&network_dialog[ND_FOUND], MSG_DRAW, 0);
        // The list shows its first row selected: that picks the host only
        // while no address is typed.
        if (address_text[0] != '\0')
            picked = network_dialog[ND_FOUND].d1;
    }
    const int now = static_cast<int>(net_now_ms());
    if (now - query_ms >= static_cast<int>(QUERY_EVERY_MS)) {
        query_ms = now;
        send_query();
    }
    if (lister && now - list_ms >= static_cast<int>(LIST_EVERY_MS)) {
        list_ms = now;
        lister->ask();
    }
    const int row = network_dialog[ND_FOUND].d1;
    const int hosts = static_cast<int>(found_hosts.size());
    if (row != picked && row >= 0 && row < hosts + static_cast<int>(public_games.size())) {
        picked = row;
        std::snprintf(address_text, sizeof address_text, "%s",
                      row < hosts ? found_hosts[row].address.c_str()
                                  : public_games[row - hosts].code.c_str());
        object_message(&network_dialog[ND_ADDRESS], MSG_DRAW, 0);
    }
    return D_O_K;
}

void fill_lobby_texts(NetPlay &play)
{
    const NetLobby &lobby = play.game.lobby();
    const GameSettings &s = netplay_prompt_settings(play);
    std::snprintf(settings_text, sizeof settings_text, "Play size %d x %d, %d ms a step, mortar %s",
                  s.width, s.height, s.speed, s.mortar_fire ? "on" : "off");
    std::snprintf(options_text, sizeof options_text, "%s", play_options_text(play.options).c_str());
    std::snprintf(delay_text, sizeof delay_text, "Input delay %d %s (%lld ms)", lobby.input_delay,
                  lobby.input_delay == 1 ? "step" : "steps", 1LL * lobby.input_delay * s.speed);
}

// Each machine in a row: its number, round trip and jitter, then its
// players' names in their colours.
int machines_proc(int msg, DIALOG *d, int)
{
    if (msg != MSG_DRAW || !lobby_play)
        return D_O_K;
    scare_mouse();
    vx_frame(screen, d->x, d->y, d->w, d->h, FS_SUNKEN | FS_FILL_FIELD);
    const int text = vx_colour(vx_scheme.text);
    int y = d->y + 4;
    for (const NetLobbyMachine &m : lobby_play->game.lobby().machines) {
        if (y + 10 > d->y + d->h)
            break;
        char head[64];
        if (m.machine == 0)
            std::snprintf(head, sizeof head, "Host");
        else
            std::snprintf(head, sizeof head, "Machine %d  %d ms, jitter %d ms", m.machine,
                          m.round_trip_ms, m.jitter_ms);
        textout_ex(screen, font, head, d->x + 4, y, text, -1);
        int x = d->x + 4 + 8 * 30;
        for (const NetPlayer &p : m.players) {
            const std::string name = drawable_string(p.name.c_str());
            if (x + text_length(font, name.c_str()) > d->x + d->w - 4)
                break;
            textout_ex(screen, font, name.c_str(), x, y,
                       colour_from_wire(p.colour, get_color_depth()), -1);
            x += text_length(font, name.c_str()) + 8;
        }
        if (m.players.empty()) {
            textout_ex(screen, font, "(watches)", x, y, text, -1);
            x += text_length(font, "(watches)") + 8;
        }
        // How its link came, once a coordinator brought it.
        const char *path = coord_path_name(static_cast<CoordPath>(m.path));
        if (*path && x + text_length(font, path) <= d->x + d->w - 4)
            textout_ex(screen, font, path, d->x + d->w - 4 - text_length(font, path), y, text,
                       -1);
        y += 12;
    }
    unscare_mouse();
    return D_O_K;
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

// The lobby's idle pass: the network's pass, the rows redrawn when the
// lobby changed, the dialog closed once a round starts or the game ends,
// and the host's Start acted on.
int lobby_pass_proc(int msg, DIALOG *, int)
{
    if (msg != MSG_IDLE || !lobby_play)
        return D_O_K;
    NetPlay &play = *lobby_play;
    if (pending_action == ACTION_START || (play.game.is_host() && joystick_start())) {
        pending_action = ACTION_NONE;
        netplay_open_play(play);
    }
    netplay_lobby_pass(play);
    if (!netplay_in_lobby(play))
        return D_CLOSE;
    // The host's code comes a moment after the lobby opens.
    const std::string code = netplay_code_line(play);
    if (!code.empty()) {
        // Within the window: a longer line would run out over the backdrop.
        const int fits = (lobby_dialog[LD_WINDOW].w - 16) / 8;
        char headline[sizeof headline_text];
        std::snprintf(headline, sizeof headline, "%.*s", fits,
                      (headline_base + "  " + code).c_str());
        if (std::strcmp(headline, headline_text) != 0) {
            std::memcpy(headline_text, headline, sizeof headline);
            broadcast_dialog_message(MSG_DRAW, 0); // a shorter line leaves nothing behind
        }
    }
    if (play.lobby_changed) {
        play.lobby_changed = false;
        fill_lobby_texts(play);
        object_message(&lobby_dialog[LD_MACHINES], MSG_DRAW, 0);
        object_message(&lobby_dialog[LD_SETTINGS], MSG_DRAW, 0);
        object_message(&lobby_dialog[LD_OPTIONS], MSG_DRAW, 0);
        object_message(&lobby_dialog[LD_DELAY], MSG_DRAW, 0);
    }
    return D_O_K;
}

} // namespace

NetworkChoice run_network_dialog(std::string &address, const std::string &coordinator)
{
    NetDiscovery query;
    discovery = &query;
    found_hosts.clear();
    public_games.clear();
    CoordLister list;
    std::string unlisted;
    lister = !coordinator.empty() && list.start(coordinator, unlisted) ? &list : nullptr;
    coordinator_note = coordinator.empty();
    list_ms = static_cast<int>(net_now_ms()) - static_cast<int>(LIST_EVERY_MS);
    fill_found_rows();
    picked = -1;
    network_dialog[ND_FOUND].d1 = -1;
    network_dialog[ND_FOUND].d2 = 0;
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
    pending_action = ACTION_NONE;
    discovery = nullptr;
    lister = nullptr;
    return choice;
}

bool run_lobby_dialog(NetPlay &play, const std::string &headline)
{
    lobby_play = &play;
    headline_base = headline;
    std::snprintf(headline_text, sizeof headline_text, "%s", headline.c_str());
    lobby_dialog[LD_HINT].dp =
        vx_text(play.game.is_host() ? "ENTER opens the play, ESC ends the game for all"
                                    : "The host opens the play; ESC leaves");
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
        break;
    }
    const bool stays = !netplay_in_lobby(play) && !play.ended;
    pending_action = ACTION_NONE;
    lobby_play = nullptr;
    return stays;
}
