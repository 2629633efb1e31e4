// options.cfg for the program's run: read once at start-up into
// play_options, written once at Quit, each with what the user must know
// said in an alert over the menu's backdrop and on standard error.
#pragma once

// The options file's name, beside config.dat in the working folder.
extern const char *const OPTIONS_FILE;

// Loads OPTIONS_FILE into play_options. A damaged or unreadable file is
// named with what is wrong ("Cannot use options.cfg:" and the problem);
// play goes on with the defaults and the file will not be saved over. Needs
// the menu mode and the toolkit.
void load_play_options();

// Saves play_options into OPTIONS_FILE at Quit. Nothing is written for a
// file that load_play_options could not use, nor a new file for options
// that are all at their defaults (a folder without options.cfg keeps
// none). Returns true when the save failed, after the alert "Cannot save
// options.cfg:" with the reason.
bool play_options_not_saved();
