// The options file: a round trip through Allegro's configuration text, the
// keys people write by hand (and the ones the game does not know, which
// stay), every kind of damage and of unreadable file, and a save that fails
// leaving the old file whole.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "persist/options.h"
#include "tests/support/headless.h"
#include "tests/unit/temp_folder.h"

namespace {

// Tests loading and saving of the options file against real files on disk. The fixture gives each
// test its own folder and a path for options.cfg in it; a test writes raw text there, calls the
// load or save functions, and then looks at the outcome, the reason given and the bytes left in
// the file. Loading sorts a file into loaded, defaults, damaged or unreadable, and that result
// decides whether saving is allowed. Tests of saving also count the files in the folder, to find
// scratch files left behind. Checks of permissions run in a child process without root's rights.
class OptionsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_screen(32, 32);
        // With an empty folder path the next line would name /options.cfg at the root of the disk.
        // A fatal failure in SetUp keeps the test's body from running, so nothing is written
        // there.
        ASSERT_FALSE(folder.path.empty());
        path = folder.path + "/options.cfg";
    }

    // Replaces the whole file. Binary mode and a std::string keep the bytes exact, NUL bytes
    // included, and the stream closes on return, so the text is in the file before a test loads
    // it.
    void write_text(const std::string &text)
    {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    std::string read_text()
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // The names left in the folder: a scratch file must never stay.
    int files_in_folder()
    {
        std::string listing = folder.path + "/listing";
        // The shell makes the listing file in the very folder being listed, so grep drops it from
        // the names. The -A option shows hidden files but not the folder's own dot entries. With
        // only options.cfg there, the count is 1.
        std::string command = "ls -A '" + folder.path + "' | grep -v listing > '" + listing + "'";
        // Only a command that could not be started counts as a failure. In an empty folder grep
        // finds no line and exits with 1, which is not below 0, and the count is rightly 0.
        if (std::system(command.c_str()) < 0)
            return -1;
        std::ifstream in(listing);
        int count = 0;
        for (std::string line; std::getline(in, line);)
            ++count;
        std::remove(listing.c_str());
        return count;
    }

    TempFolder folder;
    std::string path;
    std::string problem;
};

TEST_F(OptionsFile, MissingFileGivesTheDefaultsAndMayBeSaved)
{
    // Starts with values unlike the defaults, so the comparison below passes only if loading
    // resets them.
    PlayOptions options = {7, MATCH_WINS, true, true};
    EXPECT_EQ(load_options(path.c_str(), options, problem), OPTIONS_DEFAULTS);
    EXPECT_TRUE(same_play_options(options, DEFAULT_PLAY_OPTIONS));
    EXPECT_TRUE(problem.empty());
    EXPECT_TRUE(options_may_be_saved(OPTIONS_DEFAULTS));
}

TEST_F(OptionsFile, EveryValueSurvivesARoundTrip)
{
    const PlayOptions cases[] = {
        DEFAULT_PLAY_OPTIONS,
        {5, MATCH_WINS, false, true},
        {MATCH_TO_MAX, MATCH_POINTS, true, false},
        {1, MATCH_WINS, true, true},
    };
    for (const PlayOptions &saved : cases) {
        SCOPED_TRACE(saved.match_to);
        std::string reason;
        ASSERT_TRUE(save_options(path.c_str(), saved, reason)) << reason;
        // Starts from the defaults again each time, so the three other cases pass only if their
        // values really come from the file.
        PlayOptions loaded = DEFAULT_PLAY_OPTIONS;
        ASSERT_EQ(load_options(path.c_str(), loaded, problem), OPTIONS_LOADED) << problem;
        EXPECT_TRUE(same_play_options(loaded, saved));
    }
    EXPECT_EQ(files_in_folder(), 1) << "a scratch file was left";
}

TEST_F(OptionsFile, HandWrittenKeysAreReadAndUnknownOnesKept)
{
    write_text("# my settings\n"
               "[play]\n"
               "match_to = 10\n"
               "colour_theme = dusk\n"
               "\n"
               "[network]\n"
               "port = 4400\n");
    PlayOptions options = DEFAULT_PLAY_OPTIONS;
    ASSERT_EQ(load_options(path.c_str(), options, problem), OPTIONS_LOADED) << problem;
    EXPECT_EQ(options.match_to, 10);
    EXPECT_EQ(options.match_kind, MATCH_POINTS) << "a missing key takes its default";
    options.fair_starts = true;
    std::string reason;
    ASSERT_TRUE(save_options(path.c_str(), options, reason)) << reason;
    const std::string text = read_text();
    for (const char *kept : {"# my settings", "colour_theme = dusk", "[network]", "port = 4400"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << " lost from:\n" << text;
    EXPECT_NE(text.find("fair_starts = 1"), std::string::npos) << text;
    // The last match_to in the file must be the one in the first "match_to = 10", so the save has
    // not added a second one after it.
    EXPECT_EQ(text.find("match_to = 10"), text.rfind("match_to")) << "one match_to:\n" << text;
}

// A key given twice: the first counts, as Allegro reads it, and a save
// writes each key once, with the value saved.
TEST_F(OptionsFile, AKeyGivenTwiceIsReadAsTheFirstAndWrittenOnce)
{
    write_text("[play]\n"
               "match_to = 7\n"
               "standings = 1\n"
               "match_to = 9\n"
               "standings = 0\n"
               "standings = 1\n");
    PlayOptions options = DEFAULT_PLAY_OPTIONS;
    ASSERT_EQ(load_options(path.c_str(), options, problem), OPTIONS_LOADED) << problem;
    EXPECT_EQ(options.match_to, 7);
    EXPECT_TRUE(options.standings);
    options.match_to = 12;
    std::string reason;
    ASSERT_TRUE(save_options(path.c_str(), options, reason)) << reason;
    const std::string text = read_text();
    // The last two keys were not in the file at all: a save writes all four, whether or not they
    // were there before. First and last position being equal means that the key's name occurs
    // once.
    for (const char *key : {"match_to", "standings", "match_kind", "fair_starts"}) {
        SCOPED_TRACE(key);
        ASSERT_NE(text.find(key), std::string::npos) << text;
        EXPECT_EQ(text.find(key), text.rfind(key)) << "written twice:\n" << text;
    }
    EXPECT_NE(text.find("match_to = 12"), std::string::npos) << text;
    PlayOptions again = DEFAULT_PLAY_OPTIONS;
    ASSERT_EQ(load_options(path.c_str(), again, problem), OPTIONS_LOADED) << problem;
    EXPECT_TRUE(same_play_options(again, options));
}

TEST_F(OptionsFile, AFileAllegroCannotWriteBackIsLeftAsItIs)
{
    // Allegro finds [plAy] for "play" when reading, but writes a header
    // with text after it back without that text, which it then no longer
    // finds.
    const std::string original = "[plAy]  best\nstandings = 1\n";
    write_text(original);
    PlayOptions options = DEFAULT_PLAY_OPTIONS;
    ASSERT_EQ(load_options(path.c_str(), options, problem), OPTIONS_LOADED);
    ASSERT_TRUE(options.standings);
    std::string reason;
    EXPECT_FALSE(save_options(path.c_str(), options, reason));
    EXPECT_EQ(reason, "its [play] section cannot be written back unambiguously");
    EXPECT_EQ(read_text(), original);
    EXPECT_EQ(files_in_folder(), 1);
}

TEST_F(OptionsFile, AllegrosOwnConfigurationIsLeftAsItWas)
{
    // Puts a marker in Allegro's current configuration, which is global to the program. Loading
    // and saving go through Allegro's configuration too, so they must put the caller's back when
    // done.
    set_config_string("coilrunner_test", "marker", "kept");
    write_text("[play]\nmatch_to = 3\n");
    PlayOptions options = DEFAULT_PLAY_OPTIONS;
    ASSERT_EQ(load_options(path.c_str(), options, problem), OPTIONS_LOADED);
    std::string reason;
    ASSERT_TRUE(save_options(path.c_str(), options, reason));
    EXPECT_STREQ(get_config_string("coilrunner_test", "marker", ""), "kept");
    // The default nullptr comes back only if the key is absent, so the file's match_to has not
    // leaked into the program's own configuration.
    EXPECT_EQ(get_config_string("play", "match_to", nullptr), nullptr);
}

TEST_F(OptionsFile, DamageIsNamedAndTheDefaultsAreUsed)
{
    // The numbers -1 and 1000 lie just outside the range 0 to 999, and "Points" shows that the
    // case of letters counts. In the last row match_to and fair_starts are good, yet one bad value
    // makes the load give up the whole file and use the defaults, not a mixture.
    const struct {
        const char *text;
        const char *problem;
    } cases[] = {
        {"[play]\nmatch_to = ten\n", "match_to is \"ten\", not 0 to 999"},
        {"[play]\nmatch_to = 1000\n", "match_to is \"1000\", not 0 to 999"},
        {"[play]\nmatch_to = -1\n", "match_to is \"-1\", not 0 to 999"},
        {"[play]\nmatch_to = 5x\n", "match_to is \"5x\", not 0 to 999"},
        {"[play]\nmatch_kind = best\n", "match_kind is \"best\", not points or wins"},
        {"[play]\nmatch_kind = Points\n", "match_kind is \"Points\", not points or wins"},
        {"[play]\nstandings = yes\n", "standings is \"yes\", not 0 or 1"},
        {"[play]\nfair_starts = 2\n", "fair_starts is \"2\", not 0 or 1"},
        {"[play]\nmatch_to = 3\nfair_starts = 1\nstandings = on\n",
         "standings is \"on\", not 0 or 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        write_text(c.text);
        PlayOptions options = {0, MATCH_WINS, true, true};
        EXPECT_EQ(load_options(path.c_str(), options, problem), OPTIONS_DAMAGED);
        EXPECT_EQ(problem, c.problem);
        EXPECT_TRUE(same_play_options(options, DEFAULT_PLAY_OPTIONS));
    }
    EXPECT_FALSE(options_may_be_saved(OPTIONS_DAMAGED));
}

TEST_F(OptionsFile, BinaryMalformedAndOversizedFilesAreDamaged)
{
    // The length is given because a plain C string would end at the NUL. It is 7 bytes for the
    // header line, 13 for match_to and 3 for the bytes after them, 23 in all.
    write_text(std::string("[play]\nmatch_to = 3\n\0\x01\x02", 23));
    PlayOptions options;
    EXPECT_EQ(load_options(path.c_str(), options, problem), OPTIONS_DAMAGED);
    EXPECT_EQ(problem, "it holds a NUL byte, so it is no text");

    // In turn: a Latin-1 letter, a lead byte without its second byte, an encoded surrogate, a
    // slash written in two bytes where one is enough, and a five-byte form. All stand in comments,
    // so the check has to cover the whole text and not just the values.
    for (const char *bytes : {"# f\xfcr Anna\n[play]\n", "[play]\n# \xc3\n", "# \xed\xa0\x80\n",
                              "# \xc0\xaf\n", "# \xf8\x88\x80\x80\x80\n"}) {
        SCOPED_TRACE(bytes);
        write_text(bytes);
        EXPECT_EQ(load_options(path.c_str(), options, problem), OPTIONS_DAMAGED);
        EXPECT_EQ(problem, "it is not UTF-8 text");
    }
    // The counterpart that must pass: characters of two, three and four bytes.
    write_text("# f\xc3\xbcr Anna, \xe2\x82\xac, \xf0\x9f\x90\x8d\n[play]\nmatch_to = 2\n");
    EXPECT_EQ(load_options(path.c_str(), options, problem), OPTIONS_LOADED) << problem;
    EXPECT_EQ(options.match_to, 2);

    // A comment line that would be harmless if shorter; with the header and line ends the file is
    // 8 bytes over the limit.
    write_text("[play]\n" + std::string(OPTIONS_FILE_MAX, '#') + "\n");
    EXPECT_EQ(load_options(path.c_str(), options, problem), OPTIONS_DAMAGED);
    EXPECT_EQ(problem, "it is larger than 64 KiB");
}

TEST_F(OptionsFile, AFolderOrAFifoIsUnreadableAtOnce)
{
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    PlayOptions options;
    EXPECT_EQ(load_options(path.c_str(), options, problem), OPTIONS_UNREADABLE);
    EXPECT_EQ(problem, "not a regular file");
    // Frees the name, so that the FIFO can be made at the same path.
    ASSERT_EQ(rmdir(path.c_str()), 0);

    // Nobody writes to the FIFO: a reader that blocked would hang the test.
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
    EXPECT_EQ(load_options(path.c_str(), options, problem), OPTIONS_UNREADABLE);
    EXPECT_EQ(problem, "not a regular file");
    EXPECT_FALSE(options_may_be_saved(OPTIONS_UNREADABLE));
}

// Runs body in a child that is the user nobody; returns its exit code, or
// -1 when the child could not drop its rights.
int as_nobody(const std::function<int()> &body)
{
    pid_t child = fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups, so these go first. The && and || chain stops at the first failure.
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(100);
        // The child must not return into gtest and run the remaining tests a second time. _exit
        // also skips the exit handlers and the buffered output copied from the parent. Failures
        // noted in the child never reach the parent, so the body has to answer through its exit
        // code, and 100 is taken.
        _exit(body());
    }
    int status = 0;
    // A child that could not be started or waited for, or that was ended by a signal, also gives
    // -1.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status) == 100 ? -1 : WEXITSTATUS(status);
}

// This machine's name in [network]: written over the file with its [play]
// keys and comments kept (a key twice written once), read back as written,
// and a file load_options would call damaged left alone.
TEST_F(OptionsFile, TheMachinesNameIsKeptInItsOwnSection)
{
    std::string reason;
    EXPECT_EQ(load_machine_name(path.c_str()), "") << "no file";
    ASSERT_TRUE(save_machine_name(path.c_str(), "Kim's laptop", reason)) << reason;
    EXPECT_EQ(load_machine_name(path.c_str()), "Kim's laptop");
    write_text("# mine\n[play]\nmatch_to = 3\n\n[network]\nname = A\nname = B\n");
    ASSERT_TRUE(save_machine_name(path.c_str(), "D\xc3\xa9n", reason)) << reason;
    EXPECT_EQ(load_machine_name(path.c_str()), "D\xc3\xa9n");
    const std::string text = read_text();
    EXPECT_NE(text.find("# mine"), std::string::npos) << text;
    // The second of the two names is gone after the save, so the new name is the only one left to
    // read.
    EXPECT_EQ(text.find("name = B"), std::string::npos) << text;
    PlayOptions read;
    std::string why;
    ASSERT_EQ(load_options(path.c_str(), read, why), OPTIONS_LOADED) << why;
    EXPECT_EQ(read.match_to, 3);
    // Saving the options of play keeps the name.
    ASSERT_TRUE(save_options(path.c_str(), read, reason)) << reason;
    EXPECT_EQ(load_machine_name(path.c_str()), "D\xc3\xa9n");
    const std::string damaged = "[play]\nmatch_kind = best\n[network]\nname = Old\n";
    write_text(damaged);
    // The name itself is well formed, but the bad match_kind in [play] makes the whole file
    // damaged, so no name is taken from it.
    EXPECT_EQ(load_machine_name(path.c_str()), "");
    EXPECT_FALSE(save_machine_name(path.c_str(), "New", reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(read_text(), damaged);
    EXPECT_EQ(files_in_folder(), 1) << "no scratch file left";
}

TEST_F(OptionsFile, UnreadableAndUnwritableAsAnUnprivilegedUser)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to run a check as nobody";
    // The user nobody must be able to enter the folder. Otherwise "Permission denied" would come
    // from the folder, and the check would pass without trying the file's own mode.
    ASSERT_EQ(chmod(folder.path.c_str(), 0755), 0);
    const std::string original = "[play]\nmatch_to = 4\n";
    write_text(original);
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    // 1: unreadable with the system's reason; 2: something else.
    int code = as_nobody([&] {
        // The child works on its own copy of memory, so it judges the result itself and sends back
        // only a number.
        PlayOptions options;
        std::string why;
        OptionsLoad result = load_options(path.c_str(), options, why);
        return result == OPTIONS_UNREADABLE && why == "Permission denied" ? 1 : 2;
    });
    // Tells a child that could not drop its rights, where nothing was tested, from a load that
    // gave the wrong result.
    ASSERT_NE(code, -1);
    EXPECT_EQ(code, 1);

    // A folder that nobody may write to: the save fails, the file stays.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    code = as_nobody([&] {
        std::string why;
        PlayOptions options = {9, MATCH_WINS, true, true};
        return !save_options(path.c_str(), options, why) && why == "Permission denied" ? 1 : 2;
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(read_text(), original);
    EXPECT_EQ(files_in_folder(), 1);
}

} // namespace
