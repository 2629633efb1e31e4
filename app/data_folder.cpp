#include "app/data_folder.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

static const char *const FOLDER_NAME = "coilrunner";
static const char *const SOUNDS_LINK = "sounds";

std::string data_folder_path(const char *xdg_data_home, const char *home)
{
    if (xdg_data_home && xdg_data_home[0] == '/')
        return std::string(xdg_data_home) + "/" + FOLDER_NAME;
    // A relative home is ignored as a relative XDG_DATA_HOME is: it would
    // name another folder from every folder the game is started in.
    if (home && home[0] != '/')
        home = nullptr;
    if (!home) {
        const passwd *entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || !home[0])
        return "";
    return std::string(home) + "/.local/share/" + FOLDER_NAME;
}

static std::string failure(const std::string &path, const char *what, int error)
{
    return path + ": " + what + ": " + std::strerror(error);
}

// mkdir -p: every missing folder on the way, each checked to be one.
static bool make_folders(const std::string &folder, std::string &why)
{
    for (std::size_t end = 1; end <= folder.size(); ++end) {
        if (end < folder.size() && folder[end] != '/')
            continue;
        std::string part = folder.substr(0, end);
        if (mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) {
            struct stat st;
            if (stat(part.c_str(), &st) != 0) {
                why = failure(part, "cannot be read", errno);
                return false;
            }
            if (!S_ISDIR(st.st_mode)) {
                why = part + ": is not a folder";
                return false;
            }
            continue;
        }
        why = failure(part, "cannot be created", errno);
        return false;
    }
    return true;
}

// True when path is a symbolic link whose text is exactly target.
static bool links_to(const std::string &path, const std::string &target)
{
    std::string text(target.size() + 1, '\0');
    ssize_t n = readlink(path.c_str(), &text[0], text.size());
    return n == static_cast<ssize_t>(target.size()) && text.compare(0, n, target) == 0;
}

static bool mend_sounds_link(const std::string &folder, const std::string &samples,
                             std::string &why)
{
    std::string link = folder + "/" + SOUNDS_LINK;
    struct stat st;
    if (lstat(link.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true; // the player's own folder of sounds
    if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        // The player's own file, which the game will not remove: it stands
        // where the samples are looked for.
        why = link + ": is not a folder of samples nor a link to one; move it away, and the " +
              "game links its own samples there";
        return false;
    }
    if (links_to(link, samples))
        return true;
    // Made beside and renamed over, so that no start ever sees it missing.
    std::string fresh = link + ".new" + std::to_string(getpid());
    unlink(fresh.c_str());
    if (symlink(samples.c_str(), fresh.c_str()) != 0) {
        why = failure(link, "cannot be linked", errno);
        return false;
    }
    if (rename(fresh.c_str(), link.c_str()) != 0) {
        int error = errno;
        unlink(fresh.c_str());
        why = failure(link, "cannot be linked", error);
        return false;
    }
    return true;
}

bool prepare_data_folder(const std::string &folder, const std::string &samples, std::string &why)
{
    if (folder.empty()) {
        why = "no home folder is known (HOME is not set)";
        return false;
    }
    if (!make_folders(folder, why))
        return false;
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        why = failure(folder, "cannot be written", errno);
        return false;
    }
    return mend_sounds_link(folder, samples, why);
}
