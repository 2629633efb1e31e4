// The options file options.cfg beside config.dat: the options of play as a
// text file in Allegro's configuration format, section [play], that people
// may edit by hand and scripts may set:
//
//   [play]
//   match_to = 0          0 plays no match, 1..999 the target
//   match_kind = points   points (survival points) or wins (round wins)
//   standings = 0         0 or 1
//   fair_starts = 0       0 or 1
//
//   [network]
//   name = Kim            this machine's name in games across machines
//
// A missing key takes its default; of a key given twice the first counts,
// and a save writes it once. Every other key, section and comment of the
// file is kept when the options are saved (Allegro lays a key out again as
// "key = value").
#pragma once
#include <string>

#include "game/play_options.h"

// What load_options found.
enum OptionsLoad {
    OPTIONS_LOADED,   // the file was read; missing keys took their defaults
    OPTIONS_DEFAULTS, // there is no file: the defaults, and a new file at save
    // The file is there but its [play] keys hold what no option can be (a
    // word for a number, a target out of range, a kind that is neither
    // points nor wins, a flag other than 0 or 1), or it is no UTF-8 text
    // (a NUL byte, a malformed sequence) or more than OPTIONS_FILE_MAX bytes. The defaults are set;
    // the file must not be saved over.
    OPTIONS_DAMAGED,
    // The file is there but cannot be read: no permission, an I/O error, or
    // not a regular file (a folder, a FIFO: refused at once, without
    // blocking). The defaults are set; the file must not be saved over.
    OPTIONS_UNREADABLE
};

// The largest options file read; a larger one is taken as damaged.
constexpr long OPTIONS_FILE_MAX = 64 * 1024;

// Reads file_name into options (DEFAULT_PLAY_OPTIONS on anything but
// OPTIONS_LOADED). problem gets one line saying what is wrong for
// OPTIONS_DAMAGED and OPTIONS_UNREADABLE (e.g. "match_kind is \"best\", not
// points or wins", "Permission denied"), and is emptied otherwise. Uses
// Allegro's configuration functions inside push_config_state and
// pop_config_state, so Allegro's own configuration is left as it was;
// Allegro must be installed.
OptionsLoad load_options(const char *file_name, PlayOptions &options, std::string &problem);

// False for the two results whose file must never be saved over.
bool options_may_be_saved(OptionsLoad result);

// Writes options into file_name's [play] section with Allegro's
// configuration functions, over what the file holds now (so unknown keys
// and other sections stay), and puts the new file in place at once with
// write_file_atomically. A scratch file beside it (file_name.XXXXXX) holds
// Allegro's text for a moment and is always removed. True when the new file
// is in place; false leaves the old file whole with reason set (the
// system's error text, or "its [play] section cannot be written back
// unambiguously" when the text Allegro writes would not read back as the
// options saved: sections whose names differ only in case, a header with
// text after it). Allegro's own configuration is left as it was.
bool save_options(const char *file_name, const PlayOptions &options, std::string &reason);

// The machine's name in file_name's [network] section, as written ("" when
// there is none, or the file is missing or cannot be used).
std::string load_machine_name(const char *file_name);
// Writes name as the [network] section's name over what file_name holds
// now, as save_options does (a key given twice written once, everything
// else kept); a file that load_options would call damaged or unreadable
// is left as it is, false with reason.
bool save_machine_name(const char *file_name, const std::string &name, std::string &reason);
