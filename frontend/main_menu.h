// The main menu: the roster with its scores, the five game settings, and the
// actions Add, Edit, Delete, De/Activate, Play and Quit, over the title and
// credits backdrop; and three keys without a button: o the Options, n play
// across machines, w the saved replays.
#pragma once
#include <allegro.h>

class PlayerList;

// Row indices of main_menu_dialog.
enum MainMenuRow {
    MM_WINDOW = 0,
    MM_CLOSE,
    MM_LIST_HEADING,
    MM_LIST,
    MM_ADD,
    MM_EDIT,
    MM_DELETE,
    MM_ACTIVATE,
    MM_PLAY,
    MM_QUIT,
    MM_RESOLUTION_LABEL,
    MM_WIDTH,
    MM_X_LABEL,
    MM_HEIGHT,
    MM_MORTAR_FIRE,
    MM_SPEED_LABEL,
    MM_SPEED,
    MM_DELAY_LABEL,
    MM_DELAY,
    MM_WATCH,
    MM_OPTIONS_KEY,
    MM_NETWORK_KEY,
    MM_REPLAYS_KEY,
    MM_END
};

extern DIALOG main_menu_dialog[];

// What the key n does in the menu (the menu shows no button for it): called
// with the roster while the menu is closed, the menu drawn again after it;
// null (the default), the key does nothing. The program's entry sets it to
// play across machines.
extern void (*network_menu_hook)(PlayerList &roster);

// Shows the menu until Play (true) or a confirmed Quit (false); an end
// request (end_requested) counts as a confirmed Quit, at once when it
// stands already. Reads and sets game_settings; takes close requests and
// pending_action.
bool run_main_menu(PlayerList &roster);

// List callback of the roster row: index < 0 stores the count in *list_size
// and returns null; otherwise the row text of that player.
const char *roster_list_text(int index, int *list_size);

void draw_menu_backdrop();
// Fill the menu's rows from game_settings (and keep roster for the list);
// menu_to_settings writes the rows back into game_settings.
void settings_to_menu(PlayerList &roster);
void menu_to_settings();
