/*
 * Keeps the outcome of the start-up load in one static value, which decides at Quit whether the
 * file may be written. load_play_options must therefore run first; until then the value stands at
 * OPTIONS_DEFAULTS. Both functions report a problem through one helper, on standard error and then
 * in an alert.
 */
#include "app/options_keeper.h"

#include <cstdio>
#include <string>

#include "frontend/main_menu.h"
#include "game/play_options.h"
#include "persist/options.h"
#include "vexa/vexa.h"

const char *const OPTIONS_FILE = "options.cfg";

// What load_play_options found: whether the file may be written at Quit.
static OptionsLoad options_found = OPTIONS_DEFAULTS;

// The line on standard error and the alert over the menu's backdrop.
static void tell(const char *title, const std::string &line, const std::string &detail,
                 const char *after)
{
    std::fprintf(stderr, "%s %s%s\n", line.c_str(), detail.c_str(), after);
    draw_menu_backdrop();
    vx_alert(title, line.c_str(), detail.c_str(), "&OK", nullptr, 'o', VX_KEY_ESC);
}

void load_play_options()
{
    std::string problem;
    options_found = load_options(OPTIONS_FILE, play_options, problem);
    if (!options_may_be_saved(options_found))
        tell("Options not read", std::string("Cannot use ") + OPTIONS_FILE + ":", problem,
             " (the defaults are used; the file is kept)");
}

bool play_options_not_saved()
{
    if (!options_may_be_saved(options_found))
        return false;
    // Both halves matter: changed options are written even if the load ended in OPTIONS_DEFAULTS,
    // and after any other usable load the file is rewritten even with every option back at its
    // default, so old values do not linger.
    if (options_found == OPTIONS_DEFAULTS && same_play_options(play_options, DEFAULT_PLAY_OPTIONS))
        return false;
    std::string reason;
    if (save_options(OPTIONS_FILE, play_options, reason))
        return false;
    tell("Save error", std::string("Cannot save ") + OPTIONS_FILE + ":", reason, "");
    return true;
}
