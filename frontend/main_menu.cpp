#include "frontend/main_menu.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "frontend/action.h"
#include "frontend/colour_warning.h"
#include "frontend/editor.h"
#include "frontend/options_dialog.h"
#include "frontend/replays_dialog.h"
#include "game/player.h"
#include "game/player_list.h"
#include "game/settings.h"
#include "shell/end_request.h"
#include "shell/sound_bank.h"
#include "shell/text.h"
#include "vexa/vexa.h"

// Room for seven characters and the terminator; the edit boxes let the user
// type four, and a longer stored value is cut.
static const int SIZE_TEXT_LENGTH = 8;
// Room for 63 characters and the terminator.
static const int ROW_TEXT_LENGTH = 64;

static char width_text[SIZE_TEXT_LENGTH];
static char height_text[SIZE_TEXT_LENGTH];
static char row_text[ROW_TEXT_LENGTH];
static PlayerList *menu_roster = nullptr;

void (*network_menu_hook)(PlayerList &roster) = nullptr;

static int network_key_pressed()
{
    if (network_menu_hook)
        button_action(nullptr, ACTION_NETWORK);
    return D_O_K;
}

// The speed slider runs from 0 (speed 41, slowest) to 40 (speed 1).
static const int SPEED_SLIDER_MAX = 40;
static const int SPEED_SLIDER_BASE = 41;
// The delay slider shows the mortar delay in milliseconds less 500.
static const int DELAY_SLIDER_MAX = 4500;
static const int DELAY_SLIDER_OFFSET = 500;

// clang-format off
DIALOG main_menu_dialog[] = {
    // proc                   x    y    w    h   fg bg key  flags d1  d2  dp                                    dp2                      dp3
    { vx_window_proc,         0,   0,   324, 220, 0, 0, 0,   0,    0,  0,  vx_text("Coilrunner"),                 nullptr,                 nullptr },
    { vx_action_button_proc,  310, 2,   10,  10,  0, 0, 'x', 0,    0,  ACTION_QUIT_ASKED, vx_text("x"),         (void *)button_action,   nullptr },
    { vx_ctext_proc,          162, 24,  8,   12,  0, 0, 0,   0,    0,  0,  vx_text("Players -- Click to Select"), nullptr,                 nullptr },
    { vx_list_proc,           8,   32,  308, 76,  0, 0, 0,   0,    0,  0,  (void *)roster_list_text,             nullptr,                 nullptr },
    { vx_action_button_proc,  8,   112, 98,  16,  0, 0, 'a', 0,    0,  ACTION_ADD,      vx_text("&Add"),         (void *)button_action,   nullptr },
    { vx_action_button_proc,  113, 112, 98,  16,  0, 0, 'e', 0,    0,  ACTION_EDIT,     vx_text("&Edit"),        (void *)button_action,   nullptr },
    { vx_action_button_proc,  218, 112, 98,  16,  0, 0, 'd', 0,    0,  ACTION_DELETE,   vx_text("&Delete"),      (void *)button_action,   nullptr },
    { vx_action_button_proc,  8,   136, 98,  16,  0, 0, 'v', 0,    0,  ACTION_ACTIVATE, vx_text("De/Acti&vate"), (void *)button_action,   nullptr },
    { vx_action_button_proc,  113, 136, 98,  16,  0, 0, 'p', 0,    0,  ACTION_PLAY,     vx_text("&Play"),        (void *)button_action,   nullptr },
    { vx_action_button_proc,  218, 136, 98,  16,  0, 0, 'q', 0,    0,  ACTION_QUIT_ASKED, vx_text("&Quit"),      (void *)button_action,   nullptr },
    { vx_ctext_proc,          73,  160, 52,  12,  0, 0, 0,   0,    0,  0,  vx_text("Screen Resolution"),          nullptr,                 nullptr },
    { vx_edit_proc,           21,  170, 44,  12,  0, 0, 0,   0,    4,  0,  width_text,                   nullptr,                 nullptr },
    { vx_ctext_proc,          73,  174, 52,  12,  0, 0, 0,   0,    0,  0,  vx_text("X"),                          nullptr,                 nullptr },
    { vx_edit_proc,           81,  170, 44,  12,  0, 0, 0,   0,    4,  0,  height_text,                  nullptr,                 nullptr },
    { vx_check_proc,          189, 170, 104, 12,  0, 0, 'm', 0,    1,  0,  vx_text("&Mortar Fire"),               nullptr,                 nullptr },
    { vx_ctext_proc,          73,  190, 52,  12,  0, 0, 0,   0,    0,  0,  vx_text("Game Speed"),                 nullptr,                 nullptr },
    { vx_slider_proc,         8,   200, 130, 12,  0, 0, 0,   0,    SPEED_SLIDER_MAX, 0, nullptr,                 nullptr,                 nullptr },
    { vx_ctext_proc,          251, 190, 52,  12,  0, 0, 0,   0,    0,  0,  vx_text("Mortar Delay"),               nullptr,                 nullptr },
    { vx_slider_proc,         186, 200, 130, 12,  0, 0, 0,   0,    DELAY_SLIDER_MAX, 0, nullptr,                 nullptr,                 nullptr },
    // The window's close button counts as the Quit button.
    { action_watch_proc,      0,   0,   0,   0,   0, 0, 0,   0,    WATCH_CLOSE_ASKS_QUIT,  0,  nullptr,                              nullptr,                 nullptr },
    // The key o opens the Options dialog; the menu shows no button for it.
    // No scancode (d1, d2) is its own: -1 matches none, 0 would match keys
    // that come without one.
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, 'o', 0,    -1, -1, (void *)options_key_pressed,          nullptr,                 nullptr },
    // The key n: play across machines, as the options have no button.
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, 'n', 0,    -1, -1, (void *)network_key_pressed,          nullptr,                 nullptr },
    // The key w: the saved replays ("watch").
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, 'w', 0,    -1, -1, (void *)replays_key_pressed,          nullptr,                 nullptr },
    { nullptr,                0,   0,   0,   0,   0, 0, 0,   0,    0,  0,  nullptr,                              nullptr,                 nullptr }
};
static_assert(sizeof main_menu_dialog / sizeof main_menu_dialog[0] == MM_END + 1,
              "a row for each MainMenuRow and the end row");
// clang-format on

static int clamp_int(int64_t value, int low, int high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return static_cast<int>(value);
}

// Leading blanks, an optional sign, then digits up to the first other
// character; text without digits is 0. Values beyond 32 bits are capped.
static int32_t read_decimal(const char *text)
{
    long value = std::strtol(text, nullptr, 10);
    return clamp_int(value, INT32_MIN, INT32_MAX);
}

void settings_to_menu(PlayerList &roster)
{
    pending_action = ACTION_NONE;
    menu_roster = &roster;
    snprintf(width_text, sizeof width_text, "%d", static_cast<int>(game_settings.width));
    snprintf(height_text, sizeof height_text, "%d", static_cast<int>(game_settings.height));
    main_menu_dialog[MM_MORTAR_FIRE].flags = game_settings.mortar_fire ? D_SELECTED : 0;
    // A damaged file may hold any speed or delay: the sliders only ever get
    // values inside their range, and the product is taken in 64 bits.
    main_menu_dialog[MM_SPEED].d2 =
        clamp_int(int64_t(SPEED_SLIDER_BASE) - game_settings.speed, 0, SPEED_SLIDER_MAX);
    int64_t delay_ms = int64_t(game_settings.mortar_delay) * game_settings.speed;
    main_menu_dialog[MM_DELAY].d2 = clamp_int(delay_ms - DELAY_SLIDER_OFFSET, 0, DELAY_SLIDER_MAX);
    clear_keybuf();
}

void menu_to_settings()
{
    game_settings.width = read_decimal(width_text);
    game_settings.height = read_decimal(height_text);
    game_settings.mortar_fire = (main_menu_dialog[MM_MORTAR_FIRE].flags & D_SELECTED) ? 1 : 0;
    int speed_slider = clamp_int(main_menu_dialog[MM_SPEED].d2, 0, SPEED_SLIDER_MAX);
    int delay_slider = clamp_int(main_menu_dialog[MM_DELAY].d2, 0, DELAY_SLIDER_MAX);
    // The speed is 1 at the least, so the division below is always defined.
    game_settings.speed = SPEED_SLIDER_BASE - speed_slider;
    // The new speed keeps the delay's length in milliseconds.
    game_settings.mortar_delay = (delay_slider + DELAY_SLIDER_OFFSET) / game_settings.speed;
    text_mode(-1);
}

const char *roster_list_text(int index, int *list_size)
{
    if (index < 0) {
        *list_size = menu_roster ? menu_roster->count() : 0;
        return nullptr;
    }
    const Player *player = menu_roster ? menu_roster->at(index) : nullptr;
    if (!player) {
        row_text[0] = '\0';
        return row_text;
    }
    // A blank stands in for the star so that both forms line up.
    // The name is cut to fit the row whole, before the scores are.
    snprintf(row_text, sizeof row_text, "%c%s -- Wins: %i Losses: %i",
             player->is_active() ? '*' : ' ',
             drawable_string(player->get_name(), sizeof row_text - 2).c_str(),
             static_cast<int>(player->get_wins()), static_cast<int>(player->get_losses()));
    return row_text;
}

// The title and credits, one line every 12 pixels from the top.
static const char *const CREDIT_LINES[] = {
    "Coilrunner V1.0 (c) 2026",
    "by:",
    "The Coilrunner Team (design, code)",
    "The Coilrunner Sound Shop (sound effects)",
    "The Coilrunner Play Testers (testing, ideas)",
};
static const int CREDIT_LINE_STEP = 12;
static const char *const HOME_PAGE_LINE = "Visit the Coilrunner home page: coilrunner.example.org";

void draw_menu_backdrop()
{
    clear_to_color(screen, makecol(48, 48, 48));
    int centre = screen->w / 2;
    text_mode(-1);
    int white = makecol(255, 255, 255);
    int y = 0;
    for (const char *line : CREDIT_LINES) {
        textout_centre(screen, font, line, centre, y, white);
        y += CREDIT_LINE_STEP;
    }
    textout_centre(screen, font, HOME_PAGE_LINE, centre, screen->h - text_height(font),
                   makecol(192, 192, 192));
}

// The selected player of the roster list, or null when the selection lies
// outside the roster.
static Player *selected_player(PlayerList &roster)
{
    return roster.at(main_menu_dialog[MM_LIST].d1);
}

static void add_player(PlayerList &roster)
{
    Player *player = new (std::nothrow) Player;
    if (!player) {
        vx_alert("Add Player", "There is no memory", "for another player.", "&OK", nullptr, 'o',
                 VX_KEY_ESC);
        return;
    }
    set_colour_rivals(&roster, nullptr);
    if (edit_player(*player, &roster))
        roster.push_front(player);
    else
        delete player;
}

static void edit_selected_player(PlayerList &roster)
{
    Player *player = selected_player(roster);
    if (!player)
        player = roster.at(roster.count() - 1);
    set_colour_rivals(&roster, player);
    if (player)
        edit_player(*player, &roster);
}

static void delete_selected_player(PlayerList &roster)
{
    Player *player = selected_player(roster);
    if (!player)
        return;
    play_cue(CUE_ASK);
    const std::string name = drawable_string(player->get_name());
    if (vx_alert("Delete Player", "Are you sure you delete the player", name.c_str(), "&OK",
                 "Cancel", 'o', VX_KEY_ESC) == 1)
        roster.remove_at(main_menu_dialog[MM_LIST].d1);
}

static void ask_quit()
{
    play_cue(CUE_ASK);
    bool confirmed = vx_alert("Quit Coilrunner", "Are you sure you", "want to quit Coilrunner?",
                              "&OK", "Cancel", 'o', VX_KEY_ESC) == 1;
    pending_action = confirmed ? ACTION_QUIT_CONFIRMED : ACTION_NONE;
}

static void toggle_selected_player(PlayerList &roster)
{
    Player *player = selected_player(roster);
    if (player)
        player->toggle_active();
}

bool run_main_menu(PlayerList &roster)
{
    draw_menu_backdrop();
    centre_dialog(main_menu_dialog);
    // An end asked from outside leaves as a confirmed Quit does.
    while (pending_action != ACTION_QUIT_CONFIRMED && !end_requested()) {
        settings_to_menu(roster);
        vx_run_dialog(main_menu_dialog, MM_ADD);
        switch (pending_action) {
        case ACTION_PLAY:
            menu_to_settings();
            return true;
        case ACTION_ADD:
            add_player(roster);
            break;
        case ACTION_EDIT:
            edit_selected_player(roster);
            break;
        case ACTION_DELETE:
            delete_selected_player(roster);
            break;
        case ACTION_QUIT_ASKED:
            ask_quit();
            break;
        case ACTION_ACTIVATE:
            toggle_selected_player(roster);
            break;
        case ACTION_OPTIONS:
            run_options_dialog();
            break;
        case ACTION_REPLAYS:
            replays_menu_hook();
            draw_menu_backdrop();
            break;
        case ACTION_NETWORK:
            menu_to_settings();
            network_menu_hook(roster);
            pending_action = ACTION_NONE;
            draw_menu_backdrop();
            break;
        default:
            break;
        }
        menu_to_settings();
    }
    // Nothing to read back when the end was asked before the menu was
    // ever shown: its fields never held the settings.
    return false;
}
