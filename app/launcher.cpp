// The installed command: starts the game in the player's own data folder,
// with a sounds link there that leads to the installed samples. The game and
// the samples are found relative to this program's own place, so that an
// installed tree works from any prefix or folder. Answers for --help,
// --version and a bad command line are left to the game itself, started
// where it is, so that they make and write nothing; so is the dedicated
// server (--server), whose files are its state folder's, not a player's.
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// The game's arguments for a line that names a replay file relative to the
// folder the command was started in: the same options, the file made
// absolute, since the game runs in the data folder. Empty when argv can go
// to the game as it is.
static std::vector<std::string> arguments_for_data_folder(const CommandLine &line,
                                                          const char *program)
{
    if (line.replay_file.empty() || line.replay_file[0] == '/')
        return {};
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here))
        return {};
    std::vector<std::string> args = {program};
    if (line.display == DISPLAY_WINDOWED)
        args.push_back("--windowed");
    if (line.display == DISPLAY_FULLSCREEN)
        args.push_back("--fullscreen");
    args.push_back("--replay");
    args.push_back(std::string(here) + "/" + line.replay_file);
    return args;
}

int main(int argc, char *argv[])
{
    // A closed pipe on standard error is no reason to die; the game
    // started below ignores it too.
    std::signal(SIGPIPE, SIG_IGN);
    std::string here = own_folder();
    if (here.empty()) {
        std::fprintf(stderr, "coilrunner: cannot find where this program lies: %s\n",
                     std::strerror(errno));
        return 1;
    }
    std::string game = here + "/" GAME_FROM_LAUNCHER;
    const CommandLine line = parse_command_line(argc, argv);
    std::vector<std::string> args = arguments_for_data_folder(line, argv[0]);
    if (line.action == CL_PLAY && line.network != NETWORK_SERVER) {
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
    std::vector<char *> new_argv;
    for (std::string &arg : args)
        new_argv.push_back(&arg[0]);
    new_argv.push_back(nullptr);
    execv(game.c_str(), args.empty() ? argv : new_argv.data());
    std::fprintf(stderr, "coilrunner: cannot start %s: %s\n", game.c_str(), std::strerror(errno));
    return 1;
}
