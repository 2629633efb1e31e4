#include "frontend/options_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frontend/action.h"
#include "vexa/vexa.h"

// Room for three digits, as the edit box takes, and a longer stored value.
static const int MATCH_TEXT_LENGTH = 8;
// The edit row's d1. match_text must stay at least one character longer than this, for the
// terminator.
static const int MATCH_TYPED_MAX = 3;
static char match_text[MATCH_TEXT_LENGTH];

// ENTER, sent to the row with the focus before anything else sees it, is
// OK's wherever the focus stands but on a button.
static int enter_keeps(DIALOG_PROC proc, int msg, DIALOG *d, int c)
{
    const int scancode = c >> 8;
    if (msg == MSG_CHAR && (scancode == KEY_ENTER || scancode == KEY_ENTER_PAD)) {
        button_action(nullptr, ACTION_OK);
        return D_USED_CHAR;
    }
    return proc(msg, d, c);
}

int match_to_proc(int msg, DIALOG *d, int c)
{
    // A character that is no digit, as MSG_CHAR's low byte or as
    // MSG_UCHAR, is left for the keys of the buttons and check boxes (o,
    // c, s, f).
    const int typed = msg == MSG_CHAR ? (c & 0xff) : c;
    if ((msg == MSG_CHAR || msg == MSG_UCHAR) && typed >= ' ' && typed != 127 &&
        (typed < '0' || typed > '9'))
        return D_O_K;
    return enter_keeps(vx_edit_proc, msg, d, c);
}

static int kind_list_proc(int msg, DIALOG *d, int c)
{
    return enter_keeps(vx_list_proc, msg, d, c);
}

static int option_check_proc(int msg, DIALOG *d, int c)
{
    return enter_keeps(vx_check_proc, msg, d, c);
}

// clang-format off
DIALOG options_dialog[] = {
    // proc                   x    y    w    h    fg bg key  flags d1  d2  dp                                         dp2                    dp3
    { vx_window_proc,         0,   0,   320, 150, 0, 0, 0,   0,    0,  0,  vx_text("Options"),                        nullptr,               nullptr },
    { vx_action_button_proc,  306, 4,   10,  10,  0, 0, 0,   0,    0,  ACTION_CANCEL, vx_text("x"),                   (void *)button_action, nullptr },
    { vx_text_proc,           8,   26,  8,   12,  0, 0, 0,   0,    0,  0,  vx_text("Match to:"),                      nullptr,               nullptr },
    { match_to_proc,          88,  24,  36,  12,  0, 0, 0,   0,    MATCH_TYPED_MAX, 0, match_text,                    nullptr,               nullptr },
    { vx_text_proc,           132, 26,  8,   12,  0, 0, 0,   0,    0,  0,  vx_text("0 = off (default: off)"),         nullptr,               nullptr },
    { vx_text_proc,           8,   46,  8,   12,  0, 0, 0,   0,    0,  0,  vx_text("A match counts:"),                nullptr,               nullptr },
    { kind_list_proc,         8,   58,  304, 22,  0, 0, 0,   0,    0,  0,  (void *)match_kind_list_text,              nullptr,               nullptr },
    { option_check_proc,      8,   88,  304, 12,  0, 0, 's', 0,    0,  0,  vx_text("&Standings (default: off)"),      nullptr,               nullptr },
    { option_check_proc,      8,   106, 304, 12,  0, 0, 'f', 0,    0,  0,  vx_text("&Fair starts (default: off)"),    nullptr,               nullptr },
    { vx_action_button_proc,  8,   128, 74,  14,  0, 0, 'o', 0,    0,  ACTION_OK, vx_text("&OK"),                     (void *)button_action, nullptr },
    { vx_action_button_proc,  90,  128, 90,  14,  0, 0, 'c', 0,    0,  ACTION_CANCEL, vx_text("&Cancel"),             (void *)button_action, nullptr },
    // A close-button press waits for the main menu.
    { action_watch_proc,      0,   0,   0,   0,   0, 0, 0,   0,    WATCH_CLOSE_WAITS, 0, nullptr,                      nullptr,               nullptr },
    { nullptr,                0,   0,   0,   0,   0, 0, 0,   0,    0,  0,  nullptr,                                   nullptr,               nullptr }
};
// clang-format on
static_assert(sizeof options_dialog / sizeof options_dialog[0] == OD_END + 1,
              "a row for each OptionsRow and the end row");

// In the order of MatchKind.
static const char *const MATCH_KIND_NAMES[] = {"Survival points (default)", "Round wins"};
// Bounds both the list and the check in dialog_to_options, which casts the row index straight to
// MatchKind.
static const int MATCH_KIND_COUNT = sizeof MATCH_KIND_NAMES / sizeof MATCH_KIND_NAMES[0];

const char *match_kind_list_text(int index, int *list_size)
{
    if (index < 0) {
        *list_size = MATCH_KIND_COUNT;
        return nullptr;
    }
    return index < MATCH_KIND_COUNT ? MATCH_KIND_NAMES[index] : "";
}

// Changes the D_SELECTED bit alone, so other flags that the row holds survive.
static void set_check(int row, bool on)
{
    options_dialog[row].flags =
        on ? (options_dialog[row].flags | D_SELECTED) : (options_dialog[row].flags & ~D_SELECTED);
}

static bool checked(int row)
{
    return (options_dialog[row].flags & D_SELECTED) != 0;
}

void options_to_dialog(const PlayOptions &options)
{
    std::snprintf(match_text, sizeof match_text, "%d", static_cast<int>(options.match_to));
    // Any stored value but MATCH_WINS selects the points entry, so the list starts on a valid row
    // even with a damaged setting.
    options_dialog[OD_KIND].d1 = options.match_kind == MATCH_WINS ? MATCH_WINS : MATCH_POINTS;
    options_dialog[OD_KIND].d2 = 0;
    set_check(OD_STANDINGS, options.standings);
    set_check(OD_FAIR_STARTS, options.fair_starts);
}

void dialog_to_options(PlayOptions &options)
{
    // Reading stops at the first character that is no digit: "12x" gives 12, and an empty box
    // gives 0, which turns the match off. The range is applied while the value is still a long, so
    // the cast to 32 bits can't wrap.
    long target = std::strtol(match_text, nullptr, 10);
    options.match_to =
        static_cast<int32_t>(target < 0 ? 0 : (target > MATCH_TO_MAX ? MATCH_TO_MAX : target));
    const int kind = options_dialog[OD_KIND].d1;
    if (kind >= 0 && kind < MATCH_KIND_COUNT)
        options.match_kind = static_cast<MatchKind>(kind);
    options.standings = checked(OD_STANDINGS);
    options.fair_starts = checked(OD_FAIR_STARTS);
}

std::string match_to_problem(const char *text)
{
    const std::string range = "a number from 0 (off) to " + std::to_string(MATCH_TO_MAX);
    if (text[0] == '\0')
        return "Match to: needs " + range;
    for (const char *at = text; *at; ++at)
        if (*at < '0' || *at > '9')
            return std::string("Match to: \"") + text + "\" is not " + range;
    if (std::strtol(text, nullptr, 10) > MATCH_TO_MAX)
        return std::string("Match to: ") + text + " is above " + std::to_string(MATCH_TO_MAX);
    return "";
}

bool run_options_dialog()
{
    options_to_dialog(play_options);
    centre_dialog(options_dialog);
    // OK has the focus, so that the keys of the check boxes and buttons
    // work at once; the target is typed once its box is clicked.
    int focus = OD_OK;
    bool ok = false;
    for (;;) {
        pending_action = ACTION_NONE;
        clear_keybuf();
        vx_run_dialog(options_dialog, focus);
        ok = pending_action == ACTION_OK;
        const std::string problem = ok ? match_to_problem(match_text) : "";
        if (problem.empty())
            break;
        // The dialog again as it was left, the box to be put right.
        vx_alert("Options", problem.c_str(), nullptr, "&OK", nullptr, 'o', VX_KEY_ESC);
        focus = OD_MATCH_TO;
    }
    if (ok)
        dialog_to_options(play_options);
    pending_action = ACTION_NONE;
    return ok;
}

// Runs while the main menu's dialog is still up, so it only leaves a request; run_main_menu opens
// the options after vx_run_dialog has returned.
int options_key_pressed()
{
    button_action(nullptr, ACTION_OPTIONS);
    return D_O_K;
}
