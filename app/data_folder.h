// The player's own data folder, where the installed game keeps config.dat,
// and the sounds link in it that leads to the installed samples.
#pragma once
#include <string>

// The folder for the given values of XDG_DATA_HOME and HOME (either may be
// null): XDG_DATA_HOME/coilrunner when it is an absolute path (a relative
// one is ignored, as the XDG base directory rules say), else
// HOME/.local/share/coilrunner when HOME is an absolute path, with the home
// from the password database when HOME is null, empty or relative (a
// relative one is ignored as a relative XDG_DATA_HOME is). Returns "" when
// no home can be found.
std::string data_folder_path(const char *xdg_data_home, const char *home);

// Makes sure folder exists as a folder this user can write, making it and
// any missing parents (mode 0700) as needed, and that folder/sounds leads
// to samples: a missing link is made, a link that leads elsewhere or nowhere
// is replaced in one rename; a real folder named sounds is the player's own
// and left alone, and anything else of that name (a file) is left too but
// fails the start with why naming it, since no sample can be found
// through it. Returns true when the folder is ready; false
// with why set to one line that names the path at fault and the reason.
bool prepare_data_folder(const std::string &folder, const std::string &samples, std::string &why);
