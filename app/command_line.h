// The program's command line: a pure parser that turns argv into what this
// run is asked to do, and the texts that answer --help and --version.
// Nothing here starts Allegro or touches a file, so the launcher and the
// game share one reading of the same arguments.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

enum CommandAction {
    CL_PLAY = 0,       // start the game
    CL_HELP = 1,       // print the usage to standard output, exit 0
    CL_VERSION = 2,    // print the version to standard output, exit 0
    CL_USAGE_ERROR = 3 // print the error and the usage to standard error, exit 2
};

// Which graphics driver a run asks Allegro for.
enum DisplayChoice {
    DISPLAY_CONFIGURED = 0, // whatever Allegro's configuration says (the default)
    DISPLAY_WINDOWED = 1,
    DISPLAY_FULLSCREEN = 2
};

// Which part in a game across machines a run asks for.
enum NetworkRole {
    NETWORK_NONE = 0,  // play on this machine alone (the default)
    NETWORK_HOST = 1,  // host a game on network_port
    NETWORK_JOIN = 2,  // join the game hosted at network_address
    NETWORK_SERVER = 3 // serve rounds on network_port, headless (0: the default port)
};

struct CommandLine {
    CommandAction action = CL_PLAY;
    DisplayChoice display = DISPLAY_CONFIGURED;
    // CL_PLAY only: the saved round to watch instead of starting the menu
    // (empty for none); of several --replay the last one counts.
    std::string replay_file;
    // CL_PLAY only: --host [PORT], --join ADDRESS[:PORT] or --server [PORT];
    // of several the last one counts. network_port is 1..65535 as given
    // after --host or --server, 0 for the default port; network_address is
    // the text given after --join, looked up only when joining.
    NetworkRole network = NETWORK_NONE;
    int network_port = 0;
    std::string network_address;
    // NETWORK_SERVER only: the server's configuration file ("" for the
    // defaults) and its state folder ("" for the current folder).
    std::string server_config;
    std::string state_folder;
    // --coordinator NAME[:PORT]: the coordinator of invite codes, over
    // options.cfg's ("" for the file's, or none).
    std::string coordinator;
    std::string error; // CL_USAGE_ERROR only: one line naming what was wrong
};

// One row of an option table. apply records the option (arg is its argument,
// or null for an option without one); usage lists the rows in table order.
struct CommandOption {
    const char *name;     // the long name, without the dashes
    char short_name;      // 0 for none
    const char *arg_name; // null when the option takes no argument; "[NAME]" when it may
                          // take one, either attached (--name=ARG) or as the next word
                          // when that word is a number
    const char *help;     // one line for the usage
    // May set line.error (when it is empty) to refuse its argument.
    void (*apply)(CommandLine &line, const char *arg);
};

// The program's own options.
extern const CommandOption COMMAND_OPTIONS[];
extern const std::size_t COMMAND_OPTION_COUNT;

// Reads argv (argv[0] is the program and is skipped) with getopt_long
// against the given table. Options may be abbreviated as far as they stay
// unique; "--" ends the options. --server-config and --state are for
// --server only. Any unknown option, missing argument or
// argument that is not an option makes CL_USAGE_ERROR with the first such
// fault in error, whatever else was given; otherwise --help wins over
// --version, which wins over play. Of --windowed and --fullscreen the last
// one counts. argv itself is left as it was. Not thread-safe: getopt's
// globals are reset and used.
CommandLine parse_command_line_with(const CommandOption *table, std::size_t count, int argc,
                                    char *const argv[]);

// parse_command_line_with over COMMAND_OPTIONS.
CommandLine parse_command_line(int argc, char *const argv[]);

// The usage text of a table, several lines each ending in a newline: the
// table's rows, then a note on the Options dialog and options.cfg.
std::string command_line_usage(const CommandOption *table, std::size_t count);

// "coilrunner VERSION" and a newline.
std::string command_line_version();

// For every action but CL_PLAY: prints what it asks for (to out for help and
// version, the error and the usage to err otherwise) and returns the exit
// code, 0 or 2. Returns -1 for CL_PLAY and prints nothing.
int answer_command_line(const CommandLine &line, FILE *out, FILE *err);
