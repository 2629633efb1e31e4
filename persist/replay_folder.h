// The folder of saved replays beside config.dat: one file per round, named
// by the local date and time it ended, the newest REPLAYS_KEPT kept.
#pragma once
#include <ctime>
#include <string>

#include "game/recording.h"

constexpr int REPLAYS_KEPT = 50;

// "replays" in the folder that holds config_file ("dir/config.dat" gives
// "dir/replays", "config.dat" gives "replays").
std::string replay_folder_beside(const char *config_file);

// The file name of a round that ended at when, in local time:
// "2026-12-21_01-44-33.replay". The same second again takes a suffix from
// _02 to _99 ("2026-12-21_01-44-33_02.replay"); names of one folder sort by
// age as plain strings.
std::string replay_file_name(time_t when, int suffix = 1);

// True for the names replay_file_name gives, and only for them: the
// pruning never removes any other file of the folder.
bool is_replay_file_name(const char *name);

// Creates folder when it is missing, writes recording there under the
// first free name for when (write_replay_file), then removes all but the
// newest REPLAYS_KEPT replay files. Returns true when the new file is in
// place and sets written to its path. False when the folder cannot be made
// or the file cannot be written; reason then holds the system's text, and
// nothing else of the folder has been changed. A replay that cannot be
// removed while pruning is left and does not count as a failure.
bool save_round_replay(const char *folder, const RoundRecording &recording, time_t when,
                       std::string &written, std::string &reason);
