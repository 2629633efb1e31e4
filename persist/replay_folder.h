// The folder of saved replays beside config.dat: one file per round, named
// by the local date and time it ended. The replays the game wrote are kept
// within a count and a size, so that they never take the room the roster
// needs: the newest REPLAYS_KEPT at most, together at most REPLAYS_BYTES_MAX,
// and never the last REPLAYS_FREE_PERCENT of the room they share with the
// free space of their file system.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "game/recording.h"

constexpr int REPLAYS_KEPT = 50;
constexpr uint64_t REPLAYS_BYTES_MAX = 64u << 20;
constexpr int REPLAYS_FREE_PERCENT = 10;

// "replays" in the folder that holds config_file ("dir/config.dat" gives
// "dir/replays", "config.dat" gives "replays").
std::string replay_folder_beside(const char *config_file);

// The file name of a round that ended at when, in local time:
// "2026-12-21_01-44-33.replay". The same second again takes a suffix from
// _02 to _99 ("2026-12-21_01-44-33_02.replay").
std::string replay_file_name(time_t when, int suffix = 1);

// True for the names replay_file_name gives, and only for them.
bool is_replay_file_name(const char *name);

// The date and time a replay's name gives, as it is shown:
// "2026-12-21_01-44-33_02.replay" gives "2026-12-21 01:44:33". Only for
// names is_replay_file_name takes.
std::string replay_name_time(const char *name);

// One file of a replay's name in a folder, as the Replays dialog lists it.
struct SavedReplay {
    std::string name;         // the file's name in the folder
    bool readable = false;    // read_replay_file took it
    std::string damage;       // read_replay_file's reason when it did not
    RoundRecording recording; // when readable
};

// Every file of a replay's name in folder, newest first (by its name: the
// time the round ended, then the suffix), each read with read_replay_file;
// one that cannot be read is listed with its reason and stops nothing.
// Empty for a folder that is missing or cannot be read.
std::vector<SavedReplay> list_saved_replays(const char *folder);

// The room the replays of a folder may take: the least of
// REPLAYS_BYTES_MAX and (100 - REPLAYS_FREE_PERCENT) % of free_bytes (what
// the file system has free for this user) and replay_bytes (what the
// game's replays there take already) together.
uint64_t replay_room(uint64_t free_bytes, uint64_t replay_bytes);

// Creates folder when it is missing and writes recording there under the
// first free name for when (write_replay_file). First it makes room among
// the game's own replays, the files of a replay's name that hold a replay
// header (is_replay_header) and can be read: oldest first by the time they
// were last written (then by name), until with the new one at most
// REPLAYS_KEPT are there and they take no more than replay_room. No other
// file is ever removed or counted. Returns true when the new file is in
// place and sets written to its path. False with reason set when the
// folder cannot be made, the recording cannot be written as a replay
// (replay_writable), the new file alone needs more than replay_room ("too
// little free space for replays"), or the write fails (the system's text).
bool save_round_replay(const char *folder, const RoundRecording &recording, time_t when,
                       std::string &written, std::string &reason);

// Removes the oldest of the game's own replays in folder (as
// save_round_replay orders them). Returns true and sets removed to its
// file name when one was removed; false when there is none left to remove.
bool remove_oldest_replay(const char *folder, std::string &removed);

// Removes what writes of replays into folder left behind when they were
// killed (persist/atomic_file.h), where this process holds the lock of the
// folder that holds folder, as the game's folder does. Returns the number
// removed.
int remove_abandoned_replay_files(const char *folder);

class PlayerList;

// Saves game_settings and the roster as config_file (save_settings). When
// that save meets a full disk (settings_save_out_of_space), the roster
// matters more than any replay: the oldest of the game's own replays in
// replays are removed one by one (remove_oldest_replay), each followed by
// another try, until the save succeeds or no replay is left. removed gets
// the names of the replays removed, oldest first. Returns save_settings'
// last result; settings_save_error() says why after false.
bool save_settings_making_room(const char *config_file, const PlayerList &roster,
                               const char *replays, std::vector<std::string> &removed);
