/*
 * Feeds lists of arguments to the command-line parser and compares the parsed fields and the exact
 * error text, then checks the usage text, the printed answers with their exit codes, and the
 * graphics driver a display choice leads to. Most tests are tables of rows that go through
 * parse(), which builds an argv and runs it against the program's own option table unless the test
 * passes another. The test of options with arguments brings a table whose setter writes to the
 * static taken_file, so that string is cleared before each row is parsed. Answers are captured in
 * temporary files. The driver test changes the process-wide configuration and replaces it again at
 * its end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/display_choice.h"
#include "tests/support/headless.h"

namespace {

// Takes the words by value because argv points into these copies, as pointers to writable
// characters. The pointers are good only until the function returns.
CommandLine parse(std::vector<std::string> words,
                  const CommandOption *table = COMMAND_OPTIONS,
                  std::size_t count = COMMAND_OPTION_COUNT)
{
    // The program name goes in before any pointer is taken, since inserting at the front moves the
    // strings. It also counts towards argc: {"-w"} is parsed with argc 2.
    words.insert(words.begin(), "coilrunner");
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(&w[0]);
    // The closing null is not counted, as argc comes from words.size(): {"-w"} gives three
    // pointers and argc 2, so argv[argc] is null as it is in main.
    argv.push_back(nullptr);
    return parse_command_line_with(table, count, static_cast<int>(words.size()), argv.data());
}

// The words as the trace of a case shows them.
std::string shown(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &w : words)
        text += w + " ";
    return text;
}

// One line of arguments and all that is expected of it. The display is checked on refused lines
// too: {"--windowed", "-x"} expects DISPLAY_CONFIGURED, so an error discards choices read before
// it.
struct Case {
    std::vector<std::string> words;
    CommandAction action;
    DisplayChoice display;
    const char *error;   // the whole error line, "" for none
};

// The rows fix what wins. Of two display options the later one counts, also inside a cluster:
// "-fw" is f, then w, and ends windowed. Help beats version in either order, a fault beats help,
// and the first of two faults is the one reported. A shortened name such as "--win" is accepted,
// and after "--" even "--windowed" is a plain argument.
const Case CASES[] = {
    {{}, CL_PLAY, DISPLAY_CONFIGURED, ""},
    {{"--windowed"}, CL_PLAY, DISPLAY_WINDOWED, ""},
    {{"--fullscreen"}, CL_PLAY, DISPLAY_FULLSCREEN, ""},
    {{"-w"}, CL_PLAY, DISPLAY_WINDOWED, ""},
    {{"-f"}, CL_PLAY, DISPLAY_FULLSCREEN, ""},
    {{"--win"}, CL_PLAY, DISPLAY_WINDOWED, ""},
    {{"--windowed", "--fullscreen"}, CL_PLAY, DISPLAY_FULLSCREEN, ""},
    {{"-fw"}, CL_PLAY, DISPLAY_WINDOWED, ""},
    {{"--help"}, CL_HELP, DISPLAY_CONFIGURED, ""},
    {{"-h"}, CL_HELP, DISPLAY_CONFIGURED, ""},
    {{"--version"}, CL_VERSION, DISPLAY_CONFIGURED, ""},
    {{"--version", "--help"}, CL_HELP, DISPLAY_CONFIGURED, ""},
    {{"--help", "--version"}, CL_HELP, DISPLAY_CONFIGURED, ""},
    {{"--windowed", "--version"}, CL_VERSION, DISPLAY_WINDOWED, ""},
    {{"--", "--windowed"}, CL_USAGE_ERROR, DISPLAY_CONFIGURED,
     "unexpected argument '--windowed'"},
    {{"--bogus"}, CL_USAGE_ERROR, DISPLAY_CONFIGURED, "unrecognised option '--bogus'"},
    {{"--help", "--bogus"}, CL_USAGE_ERROR, DISPLAY_CONFIGURED, "unrecognised option '--bogus'"},
    {{"--windowed", "-x"}, CL_USAGE_ERROR, DISPLAY_CONFIGURED, "unrecognised option '-x'"},
    {{"--bogus", "--other"}, CL_USAGE_ERROR, DISPLAY_CONFIGURED, "unrecognised option '--bogus'"},
    {{"--windowed=yes"}, CL_USAGE_ERROR, DISPLAY_CONFIGURED,
     "option '--windowed' takes no argument"},
    {{"save.dat"}, CL_USAGE_ERROR, DISPLAY_CONFIGURED, "unexpected argument 'save.dat'"},
    {{"--windowed", "save.dat"}, CL_USAGE_ERROR, DISPLAY_CONFIGURED,
     "unexpected argument 'save.dat'"},
    {{"-"}, CL_USAGE_ERROR, DISPLAY_CONFIGURED, "unexpected argument '-'"},
};

}  // namespace

TEST(CommandLine, TableOfArguments)
{
    for (const Case &c : CASES) {
        // This string hides the function shown() inside the loop, so the trace is put together
        // here, with a space before each word instead of after it.
        std::string shown;
        for (const std::string &w : c.words)
            shown += " " + w;
        SCOPED_TRACE("coilrunner" + shown);
        CommandLine line = parse(c.words);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.display, c.display);
        EXPECT_EQ(line.error, c.error);
    }
}

// Guards against a parser that reorders its input or carries state from one call to the next.
TEST(CommandLine, ParsesLeaveArgvAsItWasAndRepeat)
{
    std::string a = "coilrunner", b = "x.dat", c = "--windowed";
    // The stray word stands before the option on purpose: a parser that moved options to the front
    // would swap argv[1] and argv[2], and the checks below would see it.
    char *argv[] = {&a[0], &b[0], &c[0], nullptr};
    // The second round parses the very same array, so anything the first left behind, in argv or
    // in the parser, would change the error.
    for (int round = 0; round < 2; ++round) {
        CommandLine line = parse_command_line(3, argv);
        EXPECT_EQ(line.error, "unexpected argument 'x.dat'");
        EXPECT_STREQ(argv[1], "x.dat");
        EXPECT_STREQ(argv[2], "--windowed");
    }
    EXPECT_EQ(parse({"-w"}).display, DISPLAY_WINDOWED) << "a later parse starts afresh";
}

// An option with an argument, as a table can give one; it keeps what it
// was given here.
static std::string taken_file;

// Leaves the CommandLine untouched, which is why the rows below still expect CL_PLAY and no error.
// The text is copied, so it outlives the words parse() owns. The argument must not be null, so
// this setter suits only options that take one.
static void take_file(CommandLine &, const char *arg)
{
    taken_file = arg;
}

TEST(CommandLine, OptionWithArgument)
{
    // A row gives the long name, the short letter or 0 for none, the argument's name or null for
    // none, the help text and the setter. "fast" has no setter and is there to share its first
    // letter with "file"; no row expects it to be carried out.
    const CommandOption table[] = {
        {"file", 'i', "FILE", "read FILE", take_file},
        {"fast", 0, nullptr, "go fast", nullptr},
    };
    struct {
        std::vector<std::string> words;
        const char *file;
    } given[] = {
        {{"--file", "a.dat"}, "a.dat"},
        {{"--file=b.dat"}, "b.dat"},
        {{"-ic.dat"}, "c.dat"},
        {{"-i", "--fast"}, "--fast"},   // the next word is the argument, whatever it is
    };
    for (const auto &g : given) {
        SCOPED_TRACE(g.words[0]);
        // Without this, a row whose setter never ran would still hold the file of the row before.
        taken_file.clear();
        // A count of 1 leaves only "file" in the table, so "--fast" in the last row can be nothing
        // but the argument of -i.
        CommandLine line = parse(g.words, table, 1);
        EXPECT_EQ(line.action, CL_PLAY);
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(taken_file, g.file);
    }

    // The fault is named by the long spelling even when the short letter was typed, as the row for
    // "-i" shows.
    struct {
        std::vector<std::string> words;
        const char *error;
    } faults[] = {
        {{"--file"}, "option '--file' needs an argument"},
        {{"-i"}, "option '--file' needs an argument"},
        {{"--f"}, "unrecognised option '--f'"},   // fits --file and --fast
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.words[0]);
        // Both entries count here. With "file" alone, "--f" would fit one option and not be
        // ambiguous.
        CommandLine line = parse(f.words, table, 2);
        EXPECT_EQ(line.action, CL_USAGE_ERROR);
        EXPECT_EQ(line.error, f.error);
    }
}

TEST(CommandLine, ReplayTakesTheFileToWatch)
{
    // The word after --replay is its argument even when it looks like an option, and the last of
    // several files wins. An empty name is refused as soon as it is met, so "--replay=" is
    // reported and not the "--bogus" after it. A refused line keeps no file, whereas one that asks
    // for help does.
    const struct {
        std::vector<std::string> words;
        CommandAction action;
        const char *file;
        const char *error;
    } cases[] = {
        {{"--replay", "round.replay"}, CL_PLAY, "round.replay", ""},
        {{"--replay=replays/a b.replay"}, CL_PLAY, "replays/a b.replay", ""},
        {{"--rep", "x"}, CL_PLAY, "x", ""},
        {{"--replay", "a", "--replay", "b"}, CL_PLAY, "b", ""},
        {{"--replay", "--windowed"}, CL_PLAY, "--windowed", ""},
        {{"--replay"}, CL_USAGE_ERROR, "", "option '--replay' needs an argument"},
        {{"--replay", ""}, CL_USAGE_ERROR, "",
         "option '--replay' needs a file name, not an empty one"},
        {{"--replay=", "--bogus"}, CL_USAGE_ERROR, "",
         "option '--replay' needs a file name, not an empty one"},
        {{"--replay", "a", "--bogus"}, CL_USAGE_ERROR, "", "unrecognised option '--bogus'"},
        {{"--replay", "a", "b"}, CL_USAGE_ERROR, "", "unexpected argument 'b'"},
        {{"--replay", "a", "--help"}, CL_HELP, "a", ""},
    };
    for (const auto &c : cases) {
        CommandLine line = parse(c.words);
        SCOPED_TRACE(c.words.empty() ? "" : c.words[0] + " ...");
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.replay_file, c.file);
        EXPECT_EQ(line.error, c.error);
    }
    EXPECT_EQ(parse({"--windowed", "--replay", "r"}).display, DISPLAY_WINDOWED);
}

TEST(CommandLine, HostAndJoinNameTheGameAcrossMachines)
{
    // The port of --host is optional, so a separate word is taken only if it looks like a number:
    // "65536" is taken and refused as out of range, while "x1" is left over as an unexpected
    // argument. After "=" the text is the port whatever it is, so "--host=x1" is a port error.
    // Port 0 in the result means none was given. For --join the port is checked but stays in the
    // address: "box.lan:7400" is kept whole and network_port remains 0.
    const struct {
        std::vector<std::string> words;
        CommandAction action;
        NetworkRole network;
        int port;
        const char *address;
        const char *error;
    } cases[] = {
        {{}, CL_PLAY, NETWORK_NONE, 0, "", ""},
        {{"--host"}, CL_PLAY, NETWORK_HOST, 0, "", ""},
        {{"--host", "7400"}, CL_PLAY, NETWORK_HOST, 7400, "", ""},
        {{"--host=7400"}, CL_PLAY, NETWORK_HOST, 7400, "", ""},
        {{"--host", "--windowed"}, CL_PLAY, NETWORK_HOST, 0, "", ""},
        {{"--host", "65535"}, CL_PLAY, NETWORK_HOST, 65535, "", ""},
        {{"--host=0"}, CL_USAGE_ERROR, NETWORK_NONE, 0, "",
         "option '--host' needs a port from 1 to 65535, not '0'"},
        {{"--host", "65536"}, CL_USAGE_ERROR, NETWORK_NONE, 0, "",
         "option '--host' needs a port from 1 to 65535, not '65536'"},
        {{"--host=x1"}, CL_USAGE_ERROR, NETWORK_NONE, 0, "",
         "option '--host' needs a port from 1 to 65535, not 'x1'"},
        {{"--host", "x1"}, CL_USAGE_ERROR, NETWORK_NONE, 0, "", "unexpected argument 'x1'"},
        {{"--join", "127.0.0.5"}, CL_PLAY, NETWORK_JOIN, 0, "127.0.0.5", ""},
        {{"--join=box.lan:7400"}, CL_PLAY, NETWORK_JOIN, 0, "box.lan:7400", ""},
        {{"--join", "a", "--host"}, CL_USAGE_ERROR, NETWORK_NONE, 0, "",
         "options '--host' and '--join' cannot be given together"},
        {{"--host", "7400", "--join", "b"}, CL_USAGE_ERROR, NETWORK_NONE, 0, "",
         "options '--host' and '--join' cannot be given together"},
        {{"--host", "--host=7401"}, CL_PLAY, NETWORK_HOST, 7401, "", ""},
        {{"--join=x:70000"}, CL_USAGE_ERROR, NETWORK_NONE, 0, "",
         "option '--join' needs a port from 1 to 65535, not '70000'"},
        {{"--join=x:"}, CL_USAGE_ERROR, NETWORK_NONE, 0, "",
         "option '--join' needs a port from 1 to 65535, not ''"},
        {{"--join=x:0"}, CL_USAGE_ERROR, NETWORK_NONE, 0, "",
         "option '--join' needs a port from 1 to 65535, not '0'"},
        {{"--join=x:65535"}, CL_PLAY, NETWORK_JOIN, 0, "x:65535", ""},
        {{"--join=::1"}, CL_PLAY, NETWORK_JOIN, 0, "::1", ""},
        {{"--join"}, CL_USAGE_ERROR, NETWORK_NONE, 0, "", "option '--join' needs an argument"},
        {{"--join="}, CL_USAGE_ERROR, NETWORK_NONE, 0, "", "option '--join' needs an address"},
        {{"--join=", "--bogus"}, CL_USAGE_ERROR, NETWORK_NONE, 0, "",
         "option '--join' needs an address"},
        {{"--host=0", "--help"}, CL_USAGE_ERROR, NETWORK_NONE, 0, "",
         "option '--host' needs a port from 1 to 65535, not '0'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(shown(c.words));
        CommandLine line = parse(c.words);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.network, c.network);
        EXPECT_EQ(line.network_port, c.port);
        EXPECT_EQ(line.network_address, c.address);
        EXPECT_EQ(line.error, c.error);
    }
}

TEST(CommandLine, ServerTakesItsPortConfigurationAndState)
{
    // "--state=st" before "--server" is accepted, so whether an option is for the server only can
    // be judged only once all words are read. "--server" matches exactly although
    // "--server-config" begins with it too; the shorter "--serv" has no exact match and is
    // refused.
    const struct {
        std::vector<std::string> words;
        NetworkRole network;
        int port;
        const char *config, *state;
        const char *error;
    } cases[] = {
        {{"--server"}, NETWORK_SERVER, 0, "", "", ""},
        {{"--server", "7400"}, NETWORK_SERVER, 7400, "", "", ""},
        {{"--server=7401", "--server-config", "s.cfg", "--state", "/var/lib/c"}, NETWORK_SERVER,
         7401, "s.cfg", "/var/lib/c", ""},
        {{"--state=st", "--server"}, NETWORK_SERVER, 0, "", "st", ""},
        {{"--host", "7400", "--server"}, NETWORK_NONE, 0, "", "",
         "options '--host' and '--server' cannot be given together"},
        {{"--server", "--join", "b"}, NETWORK_NONE, 0, "", "",
         "options '--join' and '--server' cannot be given together"},
        {{"--server=0"}, NETWORK_NONE, 0, "", "",
         "option '--server' needs a port from 1 to 65535, not '0'"},
        {{"--server", "x"}, NETWORK_NONE, 0, "", "", "unexpected argument 'x'"},
        {{"--server-config", "s.cfg"}, NETWORK_NONE, 0, "", "",
         "option '--server-config' is for --server only"},
        {{"--host", "--state", "st"}, NETWORK_NONE, 0, "", "",
         "option '--state' is for --server only"},
        {{"--server", "--state="}, NETWORK_NONE, 0, "", "",
         "option '--state' needs a folder, not an empty one"},
        {{"--server", "--server-config="}, NETWORK_NONE, 0, "", "",
         "option '--server-config' needs a file name, not an empty one"},
        // Fits --server and --server-config alike.
        {{"--serv"}, NETWORK_NONE, 0, "", "", "unrecognised option '--serv'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(shown(c.words));
        CommandLine line = parse(c.words);
        // The table has no action column: a row with an error text expects CL_USAGE_ERROR, a row
        // without one CL_PLAY.
        EXPECT_EQ(line.action, c.error[0] ? CL_USAGE_ERROR : CL_PLAY);
        EXPECT_EQ(line.network, c.network);
        EXPECT_EQ(line.network_port, c.port);
        EXPECT_EQ(line.server_config, c.config);
        EXPECT_EQ(line.state_folder, c.state);
        EXPECT_EQ(line.error, c.error);
    }
}

TEST(CommandLine, UsageListsEveryOption)
{
    std::string usage = command_line_usage(COMMAND_OPTIONS, COMMAND_OPTION_COUNT);
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the usage begins with that line.
    EXPECT_EQ(usage.rfind("Usage: coilrunner [OPTION]...\n", 0), 0u) << usage;
    // Help texts start after 22 characters: "      --server[=PORT]" is 21 long and gets one space.
    // A longer entry such as --join, at 27, is followed by two spaces instead. Square brackets
    // mark an argument that may be left out.
    for (const char *line : {"  -w, --windowed      play in a window\n",
                             "  -f, --fullscreen    play on the whole screen\n",
                             "  -h, --help          print this help and exit\n",
                             "      --version       print the version and exit\n",
                             "      --host[=PORT]   host a game across machines on UDP PORT (7310)\n",
                             "      --join=ADDRESS[:PORT]  join the game hosted at ADDRESS, or "
                             "of an invite code\n",
                             "      --coordinator=NAME[:PORT]  give and look up invite codes at "
                             "NAME (port 7320)\n",
                             "      --server[=PORT] serve rounds on UDP PORT (7310), headless\n",
                             "      --server-config=FILE  the server's options of play, "
                             "from FILE\n",
                             "      --state=DIR     the server keeps its replays in "
                             "DIR/replays (.)\n"})
        EXPECT_NE(usage.find(line), std::string::npos) << line << "in\n" << usage;
    // The menu's keys without a button are named after the table: the
    // options (and where they are kept), the network and the replays.
    const size_t last_row = usage.find("      --version");
    for (const char *row : {"  o  the Options dialog", "  n  the Network dialog",
                            "  w  the Replays dialog"}) {
        const size_t note = usage.find(row);
        // This check is needed beside the next one: npos is the largest size_t, so a missing row
        // would pass as standing after the table.
        EXPECT_NE(note, std::string::npos) << row << " in\n" << usage;
        EXPECT_GT(note, last_row) << row;
    }
    EXPECT_NE(usage.find("kept in options.cfg beside config.dat\n"), std::string::npos) << usage;

    // With no short letter, six spaces stand where "  -w, " would be, which keeps the long names
    // in one column.
    const CommandOption with_argument[] = {{"file", 0, "FILE", "read FILE", take_file}};
    EXPECT_NE(command_line_usage(with_argument, 1).find("      --file=FILE     read FILE\n"),
              std::string::npos);
}

TEST(CommandLine, AnInviteCodeIsJoinedThroughTheCoordinatorGiven)
{
    // These arrays have no closing null, so the counts passed, 5 here and 3 below, must match
    // their words. The cast drops const from string literals, which is sound only as long as the
    // parser does not write to argv.
    const char *with_code[] = {"coilrunner", "--join", "abc2345", "--coordinator",
                               "coord.example.org:7400"};
    const CommandLine line = parse_command_line(5, const_cast<char *const *>(with_code));
    EXPECT_EQ(line.action, CL_PLAY) << line.error;
    EXPECT_EQ(line.network, NETWORK_JOIN);
    EXPECT_EQ(line.network_address, "abc2345");
    EXPECT_EQ(line.coordinator, "coord.example.org:7400");
    const char *empty[] = {"coilrunner", "--host", "--coordinator="};
    const CommandLine refused = parse_command_line(3, const_cast<char *const *>(empty));
    EXPECT_EQ(refused.action, CL_USAGE_ERROR);
    EXPECT_EQ(refused.error, "option '--coordinator' needs an address");
}

// What answer_command_line printed where, and what it returned.
struct Answer {
    // 0 after help or version, 2 after a usage error, and -1 when there was nothing to answer and
    // the game is to be played.
    int code;
    std::string out, err;
};

// Rewinds first, because the position is at the end after writing. It also closes the file, so
// each stream can be read only once.
static std::string read_all(FILE *f)
{
    std::string text;
    std::rewind(f);
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc(f)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(f);
    return text;
}

static Answer answer(const CommandLine &line)
{
    FILE *out = std::tmpfile(), *err = std::tmpfile();
    int code = answer_command_line(line, out, err);
    // Reading has to wait until the answer is written, as read_all closes the streams.
    return {code, read_all(out), read_all(err)};
}

TEST(CommandLine, AnswersAndExitCodes)
{
    std::string usage = command_line_usage(COMMAND_OPTIONS, COMMAND_OPTION_COUNT);

    Answer help = answer(parse({"--help"}));
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out, usage);
    EXPECT_EQ(help.err, "");

    Answer version = answer(parse({"--version"}));
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "coilrunner " COILRUNNER_VERSION "\n");
    EXPECT_EQ(version.err, "");

    Answer bad = answer(parse({"--bogus"}));
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.out, "");
    // A usage error prints its message and the whole usage to the error stream and leaves the
    // normal output empty, unlike --help.
    EXPECT_EQ(bad.err, "coilrunner: unrecognised option '--bogus'\n" + usage);

    Answer play = answer(parse({"--windowed"}));
    EXPECT_EQ(play.code, -1);
    EXPECT_EQ(play.out + play.err, "");
}

TEST(DisplayChoice, OverridesTheConfiguredDriver)
{
    headless_screen(32, 32);
    const char file[] = "[graphics]\ngfx_card = XWFS\n";
    struct {
        DisplayChoice choice;
        int driver;
    } cases[] = {
        {DISPLAY_CONFIGURED, GFX_XWINDOWS_FULLSCREEN},
        {DISPLAY_WINDOWED, GFX_XWINDOWS},
        {DISPLAY_FULLSCREEN, GFX_XWINDOWS_FULLSCREEN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.choice);
        // Both configuration texts are set anew for each row, before the choice is applied, so
        // that one row's choice cannot decide the next row's driver.
        override_config_data("", 0);
        // The length leaves out the array's terminating null, which is not part of the text.
        set_config_data(file, static_cast<int>(sizeof file - 1));
        apply_display_choice(c.choice);
        EXPECT_EQ(get_config_id("graphics", "gfx_card", 0), c.driver);
    }
    // Over a file that asks for the window, the fullscreen choice wins too.
    const char windowed[] = "[graphics]\ngfx_card = XWIN\n";
    // The table's file already asks for fullscreen, so its DISPLAY_FULLSCREEN row would pass even
    // if the choice did nothing. Starting from XWIN shows that the choice really overrides the
    // file.
    override_config_data("", 0);
    set_config_data(windowed, static_cast<int>(sizeof windowed - 1));
    apply_display_choice(DISPLAY_FULLSCREEN);
    EXPECT_EQ(get_config_id("graphics", "gfx_card", 0), GFX_XWINDOWS_FULLSCREEN);
    // The configuration is shared by the whole process, so this test's driver setting is replaced
    // before other tests run.
    override_config_data("", 0);
    set_config_data("", 0);
}
