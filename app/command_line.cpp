#include "app/command_line.h"

#include <getopt.h>

#include <cstdlib>
#include <cstring>

#include <vector>

#ifndef COILRUNNER_VERSION
#error "COILRUNNER_VERSION must be defined by the build"
#endif

static const char *const PROGRAM_NAME = "coilrunner";
// getopt_long returns this plus the row's index for a long option, above
// every character a short option can have.
static const int LONG_OPTION_BASE = 256;
// Width of the option column of the usage.
static const std::size_t USAGE_COLUMN = 22;
// What the usage says after the options: the options of play are set in
// the game, not on the command line.
static const char *const OPTIONS_NOTE =
    "Three keys of the main menu have no button:\n"
    "  o  the Options dialog: a match to a target, the standings between\n"
    "     rounds and fair starts, kept in options.cfg beside config.dat\n"
    "  n  the Network dialog: host a game across machines or join one\n"
    "  w  the Replays dialog: watch or delete the rounds saved in replays/\n";

// The unnamed parameter keeps the signature that CommandOption::apply demands; the row has no
// argument, so null arrives here.
static void ask_windowed(CommandLine &line, const char *)
{
    line.display = DISPLAY_WINDOWED;
}

static void ask_fullscreen(CommandLine &line, const char *)
{
    line.display = DISPLAY_FULLSCREEN;
}

static void ask_replay(CommandLine &line, const char *file)
{
    // An empty name would mean no replay at all, and the game would start.
    if (!*file)
        line.error = "option '--replay' needs a file name, not an empty one";
    // Stored even when refused: the parser clears it again once it sees error set.
    line.replay_file = file;
}

// Null and empty text count as no number, and so does a sign or a space. Length is not limited
// here, so a caller must bound it before converting.
static bool all_digits(const char *text)
{
    if (!text || !*text)
        return false;
    for (const char *c = text; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

// The option of a role on the command line.
static const char *role_option(NetworkRole role)
{
    return role == NETWORK_HOST ? "--host" : role == NETWORK_JOIN ? "--join" : "--server";
}

// One role a run: a game is hosted, joined or served, never two of them;
// the second given is an error, whichever comes first.
static bool second_role(CommandLine &line, NetworkRole role)
{
    if (line.network == NETWORK_NONE || line.network == role)
        return false;
    // Named in one order, whichever was given first.
    const NetworkRole first = line.network < role ? line.network : role;
    const NetworkRole second = line.network < role ? role : line.network;
    if (line.error.empty())
        line.error = std::string("options '") + role_option(first) + "' and '" +
                     role_option(second) + "' cannot be given together";
    return true;
}

// True for the text of a port from 1 to 65535.
static bool port_text(const char *text)
{
    return all_digits(text) && std::strlen(text) <= 5 && std::atoi(text) >= 1 &&
           std::atoi(text) <= 65535;
}

// A role that listens on a port: --host or --server, with its port or none.
static void ask_port(CommandLine &line, NetworkRole role, const char *option, const char *port)
{
    if (second_role(line, role))
        return;
    line.network = role;
    line.network_port = 0;
    line.network_address.clear();
    if (!port)
        return;
    if (port_text(port))
        line.network_port = std::atoi(port);
    else if (line.error.empty())
        line.error = std::string("option '--") + option + "' needs a port from 1 to 65535, not '" +
                     port + "'";
}

static void ask_host(CommandLine &line, const char *port)
{
    ask_port(line, NETWORK_HOST, "host", port);
}

static void ask_server(CommandLine &line, const char *port)
{
    ask_port(line, NETWORK_SERVER, "server", port);
}

static void ask_server_config(CommandLine &line, const char *file)
{
    if (!*file && line.error.empty())
        line.error = "option '--server-config' needs a file name, not an empty one";
    line.server_config = file;
}

static void ask_state(CommandLine &line, const char *folder)
{
    if (!*folder && line.error.empty())
        line.error = "option '--state' needs a folder, not an empty one";
    line.state_folder = folder;
}

static void ask_join(CommandLine &line, const char *address)
{
    if (second_role(line, NETWORK_JOIN))
        return;
    line.network = NETWORK_JOIN;
    line.network_port = 0;
    line.network_address = address;
    // NAME:PORT with one colon (more is IPv6, which the join refuses
    // with its own reason): the port is checked here, before any window.
    const char *colon = std::strchr(address, ':');
    const bool one_colon = colon && !std::strchr(colon + 1, ':');
    if (line.network_address.empty() && line.error.empty())
        line.error = "option '--join' needs an address";
    else if (one_colon && !port_text(colon + 1) && line.error.empty())
        line.error =
            std::string("option '--join' needs a port from 1 to 65535, not '") + (colon + 1) + "'";
}

static void ask_coordinator(CommandLine &line, const char *address)
{
    if (!*address && line.error.empty())
        line.error = "option '--coordinator' needs an address";
    line.coordinator = address;
}

static void ask_help(CommandLine &line, const char *)
{
    line.action = CL_HELP;
}

static void ask_version(CommandLine &line, const char *)
{
    // Keeps help ahead in either order: after --help this changes nothing, and after --version
    // ask_help overwrites the action.
    if (line.action != CL_HELP)
        line.action = CL_VERSION;
}

const CommandOption COMMAND_OPTIONS[] = {
    {"windowed", 'w', nullptr, "play in a window", ask_windowed},
    {"fullscreen", 'f', nullptr, "play on the whole screen", ask_fullscreen},
    {"replay", 0, "FILE", "watch the round saved in FILE and exit", ask_replay},
    {"host", 0, "[PORT]", "host a game across machines on UDP PORT (7310)", ask_host},
    {"join", 0, "ADDRESS[:PORT]", "join the game hosted at ADDRESS, or of an invite code", ask_join},
    {"coordinator", 0, "NAME[:PORT]", "give and look up invite codes at NAME (port 7320)",
     ask_coordinator},
    {"server", 0, "[PORT]", "serve rounds on UDP PORT (7310), headless", ask_server},
    {"server-config", 0, "FILE", "the server's options of play, from FILE", ask_server_config},
    {"state", 0, "DIR", "the server keeps its replays in DIR/replays (.)", ask_state},
    {"help", 'h', nullptr, "print this help and exit", ask_help},
    {"version", 0, nullptr, "print the version and exit", ask_version},
};
// Counted here because the header declares the array without a size, so sizeof cannot be used on
// it elsewhere.
const std::size_t COMMAND_OPTION_COUNT = sizeof COMMAND_OPTIONS / sizeof COMMAND_OPTIONS[0];

// The option as a user would write it: "--name" for a row found by its
// getopt value, "-c" for a short option that is in no row.
static std::string option_text(const CommandOption *table, std::size_t count, int value)
{
    if (value >= LONG_OPTION_BASE && static_cast<std::size_t>(value - LONG_OPTION_BASE) < count)
        return std::string("--") + table[value - LONG_OPTION_BASE].name;
    // A known short option is reported by its long name: 'w' gives "--windowed", an unknown 'x'
    // gives "-x". Value 0 would match the first row without a short name, so callers must pass a
    // non-zero one.
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].short_name == value)
            return std::string("--") + table[i].name;
    }
    return std::string("-") + static_cast<char>(value);
}

static bool takes_optional_argument(const CommandOption &row)
{
    return row.arg_name && row.arg_name[0] == '[';
}

// The parser indexes the table with this result unchecked; it relies on getopt returning only
// letters that came from the same table.
static int row_of_short(const CommandOption *table, std::size_t count, int c)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].short_name == c)
            return static_cast<int>(i);
    }
    return -1;
}

CommandLine parse_command_line_with(const CommandOption *table, std::size_t count, int argc,
                                    char *const argv[])
{
    // "+" stops at the first word that is no option instead of reordering
    // argv; ":" makes a missing argument ':' rather than '?'.
    std::string short_options = "+:";
    std::vector<option> long_options;
    for (std::size_t i = 0; i < count; ++i) {
        int has_arg = takes_optional_argument(table[i]) ? optional_argument
                      : table[i].arg_name               ? required_argument
                                                        : no_argument;
        long_options.push_back(
            {table[i].name, has_arg, nullptr, LONG_OPTION_BASE + static_cast<int>(i)});
        if (table[i].short_name) {
            short_options += table[i].short_name;
            if (table[i].arg_name)
                short_options += takes_optional_argument(table[i]) ? "::" : ":";
        }
    }
    long_options.push_back({nullptr, 0, nullptr, 0});
    std::vector<char *> args(argv, argv + argc);
    args.push_back(nullptr);

    CommandLine line;
    optind = 0; // a full restart of getopt's scan, so that parses can repeat
    opterr = 0; // faults are reported by the caller, with the usage
    int c;
    while ((c = getopt_long(argc, args.data(), short_options.c_str(), long_options.data(),
                            nullptr)) != -1) {
        if (c == ':') {
            line.error = "option '" + option_text(table, count, optopt) + "' needs an argument";
        } else if (c == '?' && optopt >= LONG_OPTION_BASE) {
            line.error = "option '" + option_text(table, count, optopt) + "' takes no argument";
        } else if (c == '?' && optopt != 0) {
            line.error = "unrecognised option '" + option_text(table, count, optopt) + "'";
        } else if (c == '?') {
            line.error = std::string("unrecognised option '") + args[optind - 1] + "'";
        } else {
            int row = c >= LONG_OPTION_BASE ? c - LONG_OPTION_BASE : row_of_short(table, count, c);
            const char *arg = optarg;
            // getopt takes an optional argument only when attached; a
            // number as the next word is taken too ("--host 7400").
            if (!arg && takes_optional_argument(table[row]) && optind < argc &&
                all_digits(args[optind]))
                arg = args[optind++];
            table[row].apply(line, arg);
            if (line.error.empty())
                continue;
        }
        break;
    }
    if (line.error.empty() && optind < argc)
        line.error = std::string("unexpected argument '") + args[optind] + "'";
    if (line.error.empty() && line.network != NETWORK_SERVER &&
        (!line.server_config.empty() || !line.state_folder.empty()))
        line.error = std::string("option '--") +
                     (line.server_config.empty() ? "state" : "server-config") +
                     "' is for --server only";
    if (!line.error.empty()) {
        line.action = CL_USAGE_ERROR;
        line.display = DISPLAY_CONFIGURED;
        line.replay_file.clear();
        line.network = NETWORK_NONE;
        line.network_port = 0;
        line.network_address.clear();
        line.server_config.clear();
        line.state_folder.clear();
    }
    return line;
}

CommandLine parse_command_line(int argc, char *const argv[])
{
    return parse_command_line_with(COMMAND_OPTIONS, COMMAND_OPTION_COUNT, argc, argv);
}

std::string command_line_usage(const CommandOption *table, std::size_t count)
{
    std::string text = std::string("Usage: ") + PROGRAM_NAME +
                       " [OPTION]...\n"
                       "Plays Coilrunner. With no option the graphics driver is the one\n"
                       "that Allegro's configuration chooses.\n\n";
    for (std::size_t i = 0; i < count; ++i) {
        const CommandOption &o = table[i];
        // The six spaces are as wide as "  -w, ", so the long names line up.
        std::string left = o.short_name ? std::string("  -") + o.short_name + ", " : "      ";
        left += std::string("--") + o.name;
        // The name's own '[' is skipped because it now goes before the '=': "[PORT]" is shown as
        // "--host[=PORT]".
        if (takes_optional_argument(o))
            left += std::string("[=") + (o.arg_name + 1);
        else if (o.arg_name)
            left += std::string("=") + o.arg_name;
        // The --host row is 19 wide and gets 3 spaces; --join with its argument is 27, past the
        // column, and gets two.
        left += left.size() < USAGE_COLUMN ? std::string(USAGE_COLUMN - left.size(), ' ') : "  ";
        text += left + o.help + "\n";
    }
    return text + "\n" + OPTIONS_NOTE;
}

std::string command_line_version()
{
    // The literals are joined at compile time, so COILRUNNER_VERSION must be defined as a quoted
    // string.
    return std::string(PROGRAM_NAME) + " " COILRUNNER_VERSION "\n";
}

int answer_command_line(const CommandLine &line, FILE *out, FILE *err)
{
    std::string usage = command_line_usage(COMMAND_OPTIONS, COMMAND_OPTION_COUNT);
    switch (line.action) {
    case CL_HELP:
        std::fputs(usage.c_str(), out);
        return 0;
    case CL_VERSION:
        std::fputs(command_line_version().c_str(), out);
        return 0;
    case CL_USAGE_ERROR:
        // The message goes through %s because it can quote the user's own words, in which a '%'
        // must print as it is.
        std::fprintf(err, "%s: %s\n%s", PROGRAM_NAME, line.error.c_str(), usage.c_str());
        return 2;
    case CL_PLAY:
        break;
    }
    return -1;
}
