// The program's command line: nothing, or --replay FILE to watch a saved
// round instead of starting the menu.
#pragma once

struct CommandLine {
    const char *replay_file = nullptr; // null: start as usual
};

// The exit code of a command line that cannot be run.
constexpr int COMMAND_LINE_REFUSED = 2;

// Reads argv with getopt_long into line. Returns true when the program can
// run; false for an unknown option, --replay without its file, or any
// other argument, after the usage has been written to standard error.
bool read_command_line(int argc, char **argv, CommandLine &line);
