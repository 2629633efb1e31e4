#include "persist/replay_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "persist/replay_file.h"

namespace {

// The shape of a name without its suffix: 'D' is any digit.
const char DATE_TIME_SHAPE[] = "DDDD-DD-DD_DD-DD-DD";
constexpr size_t DATE_TIME_LENGTH = sizeof DATE_TIME_SHAPE - 1;
const char REPLAY_EXTENSION[] = ".replay";
constexpr int SUFFIX_LAST = 99;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool fits_shape(const char *text, const char *shape, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (shape[i] == 'D' ? !is_digit(text[i]) : text[i] != shape[i])
            return false;
    }
    return true;
}

bool exists(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// A folder that is there or has just been made; false with reason set.
bool ensure_folder(const char *folder, std::string &reason)
{
    if (mkdir(folder, 0777) == 0)
        return true;
    struct stat info;
    if (errno == EEXIST && stat(folder, &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return true;
        errno = ENOTDIR;
    }
    reason = std::strerror(errno);
    return false;
}

// Removes the oldest replay files until REPLAYS_KEPT are left.
void prune(const char *folder)
{
    DIR *dir = opendir(folder);
    if (!dir)
        return;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        if (is_replay_file_name(entry->d_name))
            names.push_back(entry->d_name);
    }
    closedir(dir);
    if (names.size() <= static_cast<size_t>(REPLAYS_KEPT))
        return;
    std::sort(names.begin(), names.end());
    const size_t surplus = names.size() - REPLAYS_KEPT;
    for (size_t i = 0; i < surplus; ++i)
        unlink((std::string(folder) + "/" + names[i]).c_str());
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

bool is_replay_file_name(const char *name)
{
    const size_t length = std::strlen(name);
    const size_t extension = sizeof REPLAY_EXTENSION - 1;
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
        if (suffix == SUFFIX_LAST) {
            reason = "every name for this second is taken";
            return false;
        }
    }
    if (!write_replay_file(path.c_str(), recording, reason))
        return false;
    written = path;
    prune(folder);
    return true;
}
