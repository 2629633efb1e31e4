/*
 * Turns argv into a CommandLine with getopt_long; each refusal ends in one helper that prints the
 * usage and returns false.
 */
#include "replay_option.h"

#include <getopt.h>

#include <cstdio>

namespace {

const char USAGE[] = "usage: %s [--replay FILE]\n";

const option OPTIONS[] = {
    {"replay", required_argument, nullptr, 'r'},
    {nullptr, 0, nullptr, 0},
};

bool refuse(const char *program)
{
    std::fprintf(stderr, USAGE, program);
    return false;
}

} // namespace

bool read_command_line(int argc, char **argv, CommandLine &line)
{
    const char *program = argc > 0 && argv[0] ? argv[0] : "coilrunner";
    // getopt_long keeps its place in this global, so a repeated call would otherwise start where
    // the last one stopped.
    optind = 1;
    for (int found; (found = getopt_long(argc, argv, "", OPTIONS, nullptr)) != -1;) {
        if (found != 'r')
            return refuse(program); // getopt_long has said what is wrong
        // Points into argv without a copy, so argv must outlive line; a repeated --replay leaves
        // the last file.
        line.replay_file = optarg;
    }
    if (optind < argc) {
        std::fprintf(stderr, "%s: unexpected argument '%s'\n", program, argv[optind]);
        return refuse(program);
    }
    return true;
}
