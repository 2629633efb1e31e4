// The installed command: starts the game in the player's own data folder,
// with a sounds link there that leads to the installed samples. The game and
// the samples are found relative to this program's own place, so that an
// installed tree works from any prefix or folder. Answers for --help,
// --version and a bad command line are left to the game itself, started
// where it is, so that they make and write nothing.
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/command_line.h"
#include "app/data_folder.h"

#if !defined(GAME_FROM_LAUNCHER) || !defined(SAMPLES_FROM_LAUNCHER)
#error "the build defines where the game and the samples lie from this program's folder"
#endif

// The folder that holds this program, from the kernel's link to it.
static std::string own_folder()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "";
    std::string text(path, static_cast<std::size_t>(n));
    return text.substr(0, text.rfind('/'));
}

// The samples folder with the ".." steps resolved, so that the link in the
// data folder reads as a plain path; as given when it cannot be resolved
// (the game then names the sample it misses).
static std::string samples_folder(const std::string &here)
{
    std::string given = here + "/" SAMPLES_FROM_LAUNCHER;
    char resolved[PATH_MAX];
    return realpath(given.c_str(), resolved) ? std::string(resolved) : given;
}

int main(int argc, char *argv[])
{
    std::string here = own_folder();
    if (here.empty()) {
        std::fprintf(stderr, "coilrunner: cannot find where this program lies: %s\n",
                     std::strerror(errno));
        return 1;
    }
    std::string game = here + "/" GAME_FROM_LAUNCHER;
    if (parse_command_line(argc, argv).action == CL_PLAY) {
        std::string folder = data_folder_path(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
        std::string why;
        if (!prepare_data_folder(folder, samples_folder(here), why)) {
            std::fprintf(stderr, "coilrunner: cannot use the data folder %s\n  %s\n",
                         folder.c_str(), why.c_str());
            return 1;
        }
        if (chdir(folder.c_str()) != 0) {
            std::fprintf(stderr, "coilrunner: cannot enter the data folder %s: %s\n",
                         folder.c_str(), std::strerror(errno));
            return 1;
        }
    }
    execv(game.c_str(), argv);
    std::fprintf(stderr, "coilrunner: cannot start %s: %s\n", game.c_str(), std::strerror(errno));
    return 1;
}
