/*
 * Lists the saved replays in a dialog and has the selected one played or deleted through a
 * ReplayShelf. run_replays_dialog copies the shelf's listing into shown, runs the dialog, and then
 * acts on the request it finds in pending_action. Drawing, double clicks and the shelf calls share
 * one row number, the index into shown, so shown must stay unchanged while the dialog runs. Keys,
 * buttons and double clicks only ask; the work waits until the dialog has returned.
 */
#include "frontend/replays_dialog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "frontend/action.h"
#include "shell/sound_bank.h"
#include "shell/text.h"
#include "vexa/vexa.h"

// While this is null the menu's key w does nothing. run_main_menu calls the hook without a test of
// its own and relies on replays_key_pressed to ask only when it is set.
void (*replays_menu_hook)() = nullptr;

// Aligned with replay_row_text: the length fills columns 21 to 28, the net mark starts at 31 and
// the result at 36, so a changed width there needs a change here.
const char *const REPLAYS_HEADING = "Ended                  Length  Net  Result";

namespace {

// The columns of a row, in characters of the 8-pixel font.
constexpr size_t WHEN_CHARS = 19;
// A longer result is cut: a 14-letter name with " wins" makes 19 characters and keeps 16.
constexpr size_t RESULT_CHARS = 16;
// The players' part of a row: a swatch of the colour, then the name.
constexpr int SWATCH = 7;
constexpr int PLAYER_GAP = 8;
// Two presses on one row this close together are a double click.
constexpr int64_t DOUBLE_CLICK_MS = 400;

// The listing shown, and the last click on the list.
std::vector<ReplayListing> shown;
// -1 means that no earlier press can pair with the next one.
int last_click_row = -1;
int64_t last_click_ms = 0;

// The steady clock never steps back when the system time is set, and only differences between two
// readings are used.
int64_t now_ms()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// d_list_proc needs the true count for selection and scrolling, but the row texts stay empty
// because draw_list paints the rows itself.
const char *listing_text(int index, int *list_size)
{
    if (index < 0) {
        *list_size = static_cast<int>(shown.size());
        return nullptr;
    }
    return "";
}

// The result has exactly width characters, cut or padded with blanks, which keeps the columns
// after it in line.
std::string fitted(const std::string &text, size_t width)
{
    return text.size() > width ? text.substr(0, width) : text + std::string(width - text.size(), ' ');
}

// Draws the players of replay from x along the row at y, up to right, in
// colour (the row's text colour); a player who does not fit is counted in a
// "+N" at the end.
void draw_players(const ReplayListing &replay, int x, int y, int right, int colour)
{
    const size_t count = replay.players.size();
    for (size_t i = 0; i < count; ++i) {
        const std::string name = drawable_string(replay.players[i].name.c_str(), 24);
        const int width = SWATCH + 3 + text_length(font, name.c_str());
        // While more players follow, room for the marker is held back, so that "+N" still fits if
        // the next name does not. The last player needs no such reserve.
        const int more_room = i + 1 < count ? text_length(font, " +99") : 0;
        if (x + width + more_room > right) {
            // The count includes the player who did not fit: with five players and no room for the
            // third, i is 2 and the text is "+3".
            textprintf_ex(screen, font, x, y, colour, -1, "+%d", static_cast<int>(count - i));
            return;
        }
        rectfill(screen, x, y, x + SWATCH - 1, y + SWATCH - 1, replay.players[i].colour);
        rect(screen, x, y, x + SWATCH - 1, y + SWATCH - 1, colour);
        textout_ex(screen, font, name.c_str(), x + SWATCH + 3, y, colour, -1);
        x += width + PLAYER_GAP;
    }
}

void draw_row(DIALOG *d, int n, int ry, int rx)
{
    const int th = text_height(font);
    const bool selected = n == d->d1;
    const int background = vx_colour(selected ? vx_scheme.text : vx_scheme.field);
    const int colour = vx_colour(selected ? vx_scheme.field : vx_scheme.text);
    // Long texts would otherwise run over the frame or the scrollbar; rx is the last pixel a row
    // may use.
    set_clip_rect(screen, d->x + 2, ry, rx, ry + th - 1);
    rectfill(screen, d->x + 2, ry, rx, ry + th - 1, background);
    const ReplayListing &replay = shown[static_cast<size_t>(n)];
    const std::string text = replay_row_text(replay);
    textout_ex(screen, font, text.c_str(), d->x + 10, ry, colour, -1);
    if (replay.damage.empty())
        draw_players(replay, d->x + 10 + text_length(font, text.c_str()) + PLAYER_GAP, ry, rx,
                     colour);
    // The clip belongs to the whole screen bitmap, so leaving it set would cut off whatever is
    // drawn next.
    set_clip_rect(screen, 0, 0, SCREEN_W - 1, SCREEN_H - 1);
}

void draw_list(DIALOG *d)
{
    const int th = text_height(font);
    const int count = static_cast<int>(shown.size());
    // Only whole rows count: a height of 228 with an 8-pixel font gives 225 / 8 = 28.
    const int vis = (d->h - 3) / th;
    const int rx = d->x + d->w - (count > vis ? 14 : 2);
    const int field = vx_colour(vx_scheme.field);
    rectfill(screen, d->x + 2, d->y + 2, rx, d->y + d->h - 2, field);
    for (int i = 0; i < vis && d->d2 + i < count; ++i)
        draw_row(d, d->d2 + i, d->y + 3 + i * th, rx);
    if (count == 0)
        textout_centre_ex(screen, font, "No saved replays yet", d->x + d->w / 2,
                          d->y + d->h / 2 - th / 2, vx_colour(vx_scheme.text), -1);
    vx_scrollbar(d, count, d->d2, vis);
}

// The list of replays: Allegro's list box for the selection, the keys and
// scrolling; the toolkit's frame and its own rows; a second press on one
// row soon after the first plays it.
int replay_list_proc(int msg, DIALOG *d, int c)
{
    // Drawing never reaches d_list_proc, which would paint its own frame and the empty texts of
    // listing_text.
    if (msg == MSG_DRAW) {
        draw_list(d);
        return D_O_K;
    }
    // This runs before the double-click test because it moves d1 to the row just pressed.
    const int result = d_list_proc(msg, d, c);
    if (msg == MSG_CLICK && d->d1 >= 0 && d->d1 < static_cast<int>(shown.size())) {
        const int64_t now = now_ms();
        // Presses at 1000 and 1400 ms pair up; at 1000 and 1401 the second counts as a new first
        // press.
        if (d->d1 == last_click_row && now - last_click_ms <= DOUBLE_CLICK_MS) {
            // Forgetting the row keeps a third quick press from pairing with the second.
            last_click_row = -1;
            button_action(nullptr, ACTION_WATCH);
        } else {
            last_click_row = d->d1;
            last_click_ms = now;
        }
    }
    return result;
}

int enter_pressed()
{
    button_action(nullptr, ACTION_WATCH);
    return D_O_K;
}

int delete_pressed()
{
    button_action(nullptr, ACTION_REMOVE);
    return D_O_K;
}

} // namespace

// clang-format off
DIALOG replays_dialog[] = {
    // proc                   x    y    w    h    fg bg key  flags d1  d2  dp                                dp2                    dp3
    { vx_window_proc,         0,   0,   624, 300, 0, 0, 0,   0,    0,  0,  vx_text("Replays"),               nullptr,               nullptr },
    { vx_action_button_proc,  610, 4,   10,  10,  0, 0, 0,   0,    0,  ACTION_LEAVE_REPLAYS, vx_text("x"),   (void *)button_action, nullptr },
    { vx_text_proc,           18,  26,  8,   12,  0, 0, 0,   0,    0,  0,  vx_text(REPLAYS_HEADING),          nullptr,               nullptr },
    { replay_list_proc,       8,   38,  608, 228, 0, 0, 0,   0,    0,  0,  (void *)listing_text,              nullptr,               nullptr },
    { vx_action_button_proc,  8,   276, 98,  16,  0, 0, 'w', 0,    0,  ACTION_WATCH, vx_text("&Watch"),      (void *)button_action, nullptr },
    { vx_action_button_proc,  113, 276, 98,  16,  0, 0, 'd', 0,    0,  ACTION_REMOVE, vx_text("&Delete"),    (void *)button_action, nullptr },
    { vx_action_button_proc,  518, 276, 98,  16,  0, 0, 'c', 0,    0,  ACTION_LEAVE_REPLAYS, vx_text("&Close"), (void *)button_action, nullptr },
    // ENTER plays and Delete removes wherever the focus is.
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, 0,   0,    KEY_ENTER, KEY_ENTER_PAD, (void *)enter_pressed, nullptr,          nullptr },
    { d_keyboard_proc,        0,   0,   0,   0,   0, 0, 0,   0,    KEY_DEL, KEY_DEL_PAD, (void *)delete_pressed, nullptr,            nullptr },
    // A close-button press waits for the main menu.
    { action_watch_proc,      0,   0,   0,   0,   0, 0, 0,   0,    WATCH_CLOSE_WAITS, 0, nullptr,             nullptr,               nullptr },
    { nullptr,                0,   0,   0,   0,   0, 0, 0,   0,    0,  0,  nullptr,                          nullptr,               nullptr }
};
// clang-format on
static_assert(sizeof replays_dialog / sizeof replays_dialog[0] == RD_END + 1,
              "a row for each ReplaysRow and the end row");

std::string replay_result_text(const ReplayListing &replay)
{
    if (!replay.damage.empty())
        return "damaged: " + replay.damage;
    // ended is either the winner's index in players or one of the REPLAY_ENDED codes. The sign is
    // tested before the cast, since a negative value would turn into a huge index.
    if (replay.ended >= 0 && static_cast<size_t>(replay.ended) < replay.players.size())
        return drawable_string(replay.players[static_cast<size_t>(replay.ended)].name.c_str()) +
               " wins";
    switch (replay.ended) {
    case REPLAY_ENDED_TIE:
        return "tie";
    case REPLAY_ENDED_LEFT:
        return "left early";
    default:
        return "not worked out";
    }
}

std::string replay_row_text(const ReplayListing &replay)
{
    const std::string when = fitted(replay.when, WHEN_CHARS);
    if (!replay.damage.empty())
        return when + "  " + replay_result_text(replay);
    // A round is rarely long: a length beyond six columns runs on.
    char length[32];
    // Tenths are cut, not rounded: 83456 ms gives 83 and 456 / 100 = 4, shown as "  83.4 s".
    std::snprintf(length, sizeof length, "%4lld.%lld s",
                  static_cast<long long>(replay.length_ms / 1000),
                  static_cast<long long>(replay.length_ms % 1000 / 100));
    return when + "  " + length + "  " + (replay.network ? "net" : "   ") + "  " +
           fitted(replay_result_text(replay), RESULT_CHARS);
}

int replays_key_pressed()
{
    if (replays_menu_hook)
        button_action(nullptr, ACTION_REPLAYS);
    return D_O_K;
}

namespace {

void tell(const char *title, const std::string &line, const std::string &detail)
{
    vx_alert(title, line.c_str(), detail.c_str(), "&OK", nullptr, 'o', VX_KEY_ESC);
}

void watch_selected(ReplayShelf &shelf, size_t row)
{
    const ReplayListing &replay = shown[row];
    // A damaged replay stays in the list, where it can still be deleted, but it never gets as far
    // as shelf.watch.
    if (!replay.damage.empty()) {
        tell("Watch Replay", "This replay cannot be played:", replay.damage);
        return;
    }
    shelf.watch(row);
}

void remove_selected(ReplayShelf &shelf, size_t row)
{
    play_cue(CUE_ASK);
    const std::string when = shown[row].when + "?";
    // Only 1, the OK button, goes on to the removal.
    if (vx_alert("Delete Replay", "Are you sure you delete the replay of", when.c_str(), "&OK",
                 "Cancel", 'o', VX_KEY_ESC) != 1)
        return;
    std::string reason;
    // shown is left as it is; the next pass of run_replays_dialog fetches the new listing.
    if (!shelf.remove(row, reason))
        tell("Delete Replay", "The replay cannot be removed:", reason);
}

} // namespace

// Loops until the dialog ends with something other than Watch or Delete, so the player comes back
// to the list after either. The selection starts at the top and is kept from pass to pass.
void run_replays_dialog(ReplayShelf &shelf)
{
    replays_dialog[RD_LIST].d1 = 0;
    replays_dialog[RD_LIST].d2 = 0;
    for (;;) {
        shown = shelf.listing();
        DIALOG &list = replays_dialog[RD_LIST];
        // The list may have shrunk: after deleting row 4 of five, min(4, 3) selects row 3. An
        // empty list gives -1, which max lifts to 0.
        list.d1 = std::max(0, std::min(list.d1, static_cast<int>(shown.size()) - 1));
        list.d2 = std::max(0, std::min(list.d2, list.d1));
        pending_action = ACTION_NONE;
        // After a new listing the same row number may stand for another replay, so an old press
        // must not pair with a new one.
        last_click_row = -1;
        centre_dialog(replays_dialog);
        // Keys left over from a replay or an alert could otherwise trigger Watch or Delete at
        // once.
        clear_keybuf();
        vx_run_dialog(replays_dialog, RD_LIST);
        const int action = pending_action;
        // Cleared before anything is carried out, so the request is not still pending when the
        // caller gets control back.
        pending_action = ACTION_NONE;
        if (action != ACTION_WATCH && action != ACTION_REMOVE)
            break;
        // Watch or Delete on an empty list does nothing.
        const size_t row = static_cast<size_t>(list.d1);
        // On an empty list d1 is 0 and the size is 0, so this test also guards shown[row] in both
        // helpers.
        if (row >= shown.size())
            continue;
        if (action == ACTION_WATCH)
            watch_selected(shelf, row);
        else
            remove_selected(shelf, row);
    }
    shown.clear();
}
