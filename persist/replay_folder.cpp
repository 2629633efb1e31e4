/*
 * Saves recorded rounds as files in one folder and deletes older ones to keep them within a count
 * and a disk share. A save picks a free name for the second, checks that the recording can be
 * written, makes room and only then writes the file. Deletion works from an internal list of files
 * whose header was checked, sorted by modification time; the list for display goes by name alone
 * and also keeps damaged files. Nothing is remembered between calls: the folder is read again each
 * time. Saving the settings falls back on the same deletion when the disk is full.
 */
#include "persist/replay_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "persist/atomic_file.h"
#include "persist/folder_lock.h"
#include "persist/replay_file.h"
#include "persist/settings.h"

namespace {

// The shape of a name without its suffix: 'D' is any digit.
const char DATE_TIME_SHAPE[] = "DDDD-DD-DD_DD-DD-DD";
// The terminating zero is not counted, which leaves 19 characters.
constexpr size_t DATE_TIME_LENGTH = sizeof DATE_TIME_SHAPE - 1;
const char REPLAY_EXTENSION[] = ".replay";
// Names are recognised with exactly two suffix digits, so a third digit would make a file that no
// listing here finds.
constexpr int SUFFIX_LAST = 99;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Compares length characters without looking for the end of text, so the caller checks the length
// first.
bool fits_shape(const char *text, const char *shape, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (shape[i] == 'D' ? !is_digit(text[i]) : text[i] != shape[i])
            return false;
    }
    return true;
}

// lstat does not follow links, so even a link that leads nowhere counts as a taken name.
bool exists(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A folder that is there or has just been made; false with reason set.
bool ensure_folder(const char *folder, std::string &reason)
{
    // Creating first and looking afterwards leaves no gap in which the folder could appear between
    // a check and the mkdir.
    if (mkdir(folder, 0777) == 0)
        return true;
    struct stat info;
    // stat follows links, so a link to a folder will do. If stat fails, errno is its own and
    // becomes the reason.
    if (errno == EEXIST && stat(folder, &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = ENOTDIR;
    }
    reason = std::strerror(errno);
    return false;
}

// One of the game's own replays in a folder.
struct Replay {
    std::string name;
    // The file's modification time, which need not agree with the time in its name.
    struct timespec written;
    uint64_t bytes; // the room it takes on the disk
};

// Names within a folder are unique, so the last comparison settles every tie and the order is
// definite.
bool older(const Replay &a, const Replay &b)
{
    if (a.written.tv_sec != b.written.tv_sec)
        return a.written.tv_sec < b.written.tv_sec;
    if (a.written.tv_nsec != b.written.tv_nsec)
        return a.written.tv_nsec < b.written.tv_nsec;
    return a.name < b.name;
}

// Whether the file at path is one the game wrote, with its time and room:
// a regular file that can be opened without blocking and starts with a
// replay header.
bool read_replay_entry(const std::string &path, Replay &replay)
{
    int error = 0;
    FILE *in = open_regular_file(path.c_str(), error);
    if (!in)
        return false;
    unsigned char header[REPLAY_HEADER_BYTES];
    const size_t got = std::fread(header, 1, sizeof header, in);
    struct stat info;
    // fstat asks about the open file, so time and size belong to the very file whose header was
    // read, even if the name has been given to another since. A short read passes its true length
    // on in got.
    const bool ours = fstat(fileno(in), &info) == 0 && is_replay_header(header, got);
    std::fclose(in);
    if (!ours)
        return false;
    replay.written = info.st_mtim;
    // st_blocks counts units of 512 bytes whatever the file system's block size. The larger figure
    // is used: a 5000-byte file in two 4096-byte blocks counts as 8192, while a sparse file counts
    // with its full size.
    const uint64_t blocks = static_cast<uint64_t>(info.st_blocks) * 512;
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    replay.bytes = blocks > size ? blocks : size;
    return true;
}

// The game's own replays in folder, oldest first.
std::vector<Replay> list_replays(const char *folder)
{
    std::vector<Replay> replays;
    DIR *dir = opendir(folder);
    if (!dir)
        return replays;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        if (is_replay_file_name(entry->d_name))
            names.push_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string &name : names) {
        Replay replay;
        replay.name = name;
        if (read_replay_entry(std::string(folder) + "/" + name, replay))
            replays.push_back(replay);
    }
    std::sort(replays.begin(), replays.end(), older);
    return replays;
}

uint64_t total_bytes(const std::vector<Replay> &replays)
{
    uint64_t total = 0;
    for (const Replay &replay : replays)
        total += replay.bytes;
    return total;
}

// What the file system of folder has free for this user, and its block
// size; the free bytes are taken as unlimited when it cannot say.
void free_space(const char *folder, uint64_t &free_bytes, uint64_t &block)
{
    struct statvfs info;
    if (statvfs(folder, &info) != 0 || info.f_frsize == 0) {
        // Half the maximum, so that replay_room can add the replays' bytes without overflow; its
        // fixed limit then decides.
        free_bytes = UINT64_MAX / 2;
        block = 4096;
        return;
    }
    free_bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
    block = info.f_bsize ? info.f_bsize : info.f_frsize;
}

// Removes the oldest replays until one of need bytes more fits the count
// and room. False with reason set when the new one alone does not fit.
bool make_room(const char *folder, uint64_t need, std::string &reason)
{
    std::vector<Replay> replays = list_replays(folder);
    uint64_t taken = total_bytes(replays);
    uint64_t free_bytes = 0, block = 0;
    free_space(folder, free_bytes, block);
    // Rounds up to whole blocks: with blocks of 4096, 5000 becomes 8192. free_space never gives a
    // block of 0.
    need = (need + block - 1) / block * block;
    // Computed once, before any removal: deleting a replay moves its bytes from taken to free, and
    // their sum stays the same.
    const uint64_t room = replay_room(free_bytes, taken);
    if (need > room) {
        reason = "too little free space for replays";
        return false;
    }
    size_t oldest = 0;
    // With 50 replays there, one goes so that the new one is the fiftieth. Since need alone fits
    // the room, the size condition ends at the latest when taken reaches 0.
    while (oldest < replays.size() &&
           (replays.size() - oldest >= static_cast<size_t>(REPLAYS_KEPT) || taken + need > room)) {
        const Replay &replay = replays[oldest++];
        if (unlink((std::string(folder) + "/" + replay.name).c_str()) == 0)
            taken -= replay.bytes;
    }
    return true;
}

} // namespace

std::string replay_folder_beside(const char *config_file)
{
    const char *slash = std::strrchr(config_file, '/');
    if (!slash)
        return "replays";
    return std::string(config_file, slash + 1) + "replays";
}

std::string replay_file_name(time_t when, int suffix)
{
    struct tm local = {};
    localtime_r(&when, &local);
    char text[48];
    // The remainder holds a year past 9999 to four digits, as the name's shape demands.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d_%02d-%02d-%02d",
                  (local.tm_year + 1900) % 10000, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    std::string name = text;
    if (suffix > 1) {
        std::snprintf(text, sizeof text, "_%02d", suffix);
        name += text;
    }
    return name + REPLAY_EXTENSION;
}

std::string replay_name_time(const char *name)
{
    // Takes the first 19 characters, which drops suffix and extension; a shorter name would be
    // read past its end. Positions 10, 13 and 16 hold the separators before hour, minute and
    // second.
    std::string shown(name, DATE_TIME_LENGTH);
    shown[10] = ' ';
    shown[13] = ':';
    shown[16] = ':';
    return shown;
}

std::vector<SavedReplay> list_saved_replays(const char *folder)
{
    std::vector<SavedReplay> saved;
    DIR *dir = opendir(folder);
    if (!dir)
        return saved;
    while (dirent *entry = readdir(dir)) {
        if (is_replay_file_name(entry->d_name)) {
            saved.emplace_back();
            saved.back().name = entry->d_name;
        }
    }
    closedir(dir);
    // The names sort as the times they give: a suffix's '_' after the
    // extension's '.', and two digits after it.
    std::sort(saved.begin(), saved.end(),
              [](const SavedReplay &a, const SavedReplay &b) { return a.name > b.name; });
    // Read only after sorting, so the sort moves entries whose recordings are still empty.
    for (SavedReplay &replay : saved) {
        const std::string path = std::string(folder) + "/" + replay.name;
        replay.readable = read_replay_file(path.c_str(), replay.recording, replay.damage);
    }
    return saved;
}

bool is_replay_file_name(const char *name)
{
    const size_t length = std::strlen(name);
    const size_t extension = sizeof REPLAY_EXTENSION - 1;
    // The length is tested first, so the shape and the extension cannot overlap: a name has 26
    // characters, or 29 with a suffix.
    if (length < DATE_TIME_LENGTH + extension ||
        !fits_shape(name, DATE_TIME_SHAPE, DATE_TIME_LENGTH) ||
        std::strcmp(name + length - extension, REPLAY_EXTENSION) != 0)
        return false;
    const size_t rest = length - DATE_TIME_LENGTH - extension;
    const char *suffix = name + DATE_TIME_LENGTH;
    return rest == 0 || (rest == 3 && fits_shape(suffix, "_DD", 3));
}

bool save_round_replay(const char *folder, const RoundRecording &recording, time_t when,
                       std::string &written, std::string &reason)
{
    if (!ensure_folder(folder, reason))
        return false;
    std::string path;
    for (int suffix = 1;; ++suffix) {
        path = std::string(folder) + "/" + replay_file_name(when, suffix);
        if (!exists(path))
            break;
        // Tested after the name was tried, so _99 itself can still be used.
        if (suffix == SUFFIX_LAST) {
            reason = "every name for this second is taken";
            return false;
        }
    }
    // The order matters: a recording that cannot be written is refused before make_room deletes
    // any older replay for it.
    if (!replay_writable(recording, reason) ||
        !make_room(folder, encoded_replay_size(recording), reason) ||
        !write_replay_file(path.c_str(), recording, reason))
        return false;
    written = path;
    return true;
}

uint64_t replay_room(uint64_t free_bytes, uint64_t replay_bytes)
{
    const uint64_t shared = free_bytes + replay_bytes;
    // Dividing before multiplying avoids overflow, and the second term restores what the division
    // drops: 1050 shared bytes give 10 * 90 + 50 * 90 / 100 = 945.
    const uint64_t share = shared / 100 * (100 - REPLAYS_FREE_PERCENT) +
                           shared % 100 * (100 - REPLAYS_FREE_PERCENT) / 100;
    return share < REPLAYS_BYTES_MAX ? share : REPLAYS_BYTES_MAX;
}

bool remove_oldest_replay(const char *folder, std::string &removed)
{
    // A file that cannot be removed is passed over for the next oldest, so false can also mean
    // that no removal succeeded.
    for (const Replay &replay : list_replays(folder)) {
        if (unlink((std::string(folder) + "/" + replay.name).c_str()) == 0) {
            removed = replay.name;
            return true;
        }
    }
    return false;
}

int remove_abandoned_replay_files(const char *folder)
{
    // The lock asked about is that of the parent folder. Without it nothing is touched, as another
    // process may be in the middle of a write.
    if (!folder_lock_covers(folder_of(folder).c_str()))
        return 0;
    return remove_abandoned_temporaries(folder, is_replay_file_name);
}

bool save_settings_making_room(const char *config_file, const PlayerList &roster,
                               const char *replays, std::vector<std::string> &removed)
{
    removed.clear();
    std::string name;
    for (;;) {
        if (save_settings(config_file, roster))
            return true;
        // The cause is tested first, so a save that fails for another reason costs no replay. Each
        // further try follows a successful removal, so the loop ends when the replays run out.
        if (!settings_save_out_of_space() || !remove_oldest_replay(replays, name))
            return false;
        removed.push_back(name);
    }
}
