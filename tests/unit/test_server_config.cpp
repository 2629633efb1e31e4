// The server's configuration file: every key taken with its range, the
// defaults kept for keys left out, and each way a file is refused named
// (a value out of range, a word for a number, a key no option has, a
// missing file).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/server_config.h"
#include "tests/support/headless.h"
#include "tests/unit/temp_folder.h"

namespace {

// Each test gets its own folder and starts with a default-built config and an empty problem text.
// The folder holds no server.cfg until load() writes one.
class ServerConfigFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_screen(32, 32);
        ASSERT_FALSE(folder.path.empty());
        path = folder.path + "/server.cfg";
    }

    // Returns the loader's own answer. The reason for a refusal is left in problem, which is not
    // emptied between loads, so it is compared just after a load that failed.
    bool load(const std::string &text)
    {
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before the loader opens it. Binary mode keeps bytes such as 0xff as given.
        std::ofstream(path, std::ios::binary) << text;
        // A fresh config for every load: the width of 160 from a test's first file must not show
        // up as a default after its second.
        config = ServerConfig();
        // Set before the load, so that a loader that touched the port would be noticed.
        config.port = 7400;
        return load_server_config(path.c_str(), config, problem);
    }

    TempFolder folder;
    std::string path;
    ServerConfig config;
    std::string problem;
};

TEST_F(ServerConfigFile, TakesEveryKeyAndKeepsTheDefaultsOfTheOthers)
{
    // The text mixes "key = value" with "height=120", so spaces around the equals sign are shown
    // to be optional. Standings is the option checked below that the text leaves out.
    ASSERT_TRUE(load("# a comment\n[play]\nmatch_to = 12\nmatch_kind = wins\nfair_starts = 1\n"
                     "[server]\nwidth = 160\nheight=120\nspeed = 2\nmortar = 0\n"
                     "mortar_delay = 40\ninput_delay = 3\npause_ms = 0\n"
                     "name = Kim's all-night game\ncapacity = 4\nlisted = 0\nprediction = 0\n"))
        << problem;
    EXPECT_EQ(config.port, 7400) << "the port is the command line's";
    EXPECT_EQ(config.options.match_to, 12);
    EXPECT_EQ(config.options.match_kind, MATCH_WINS);
    EXPECT_FALSE(config.options.standings);
    EXPECT_TRUE(config.options.fair_starts);
    EXPECT_EQ(config.settings.width, 160);
    EXPECT_EQ(config.settings.height, 120);
    EXPECT_EQ(config.settings.speed, 2);
    EXPECT_EQ(config.settings.mortar_fire, 0);
    EXPECT_EQ(config.settings.mortar_delay, 40);
    EXPECT_EQ(config.delay_floor, 3);
    EXPECT_EQ(config.pause_ms, 0);
    EXPECT_EQ(config.name, "Kim's all-night game");
    EXPECT_EQ(config.capacity, 4);
    EXPECT_EQ(config.listed, 0);
    EXPECT_EQ(config.prediction, 0);

    // One key alone, at the top of its range: 100 is taken, and everything else must come from the
    // defaults, not from the file before.
    ASSERT_TRUE(load("[server]\nspeed = 100\n")) << problem;
    EXPECT_EQ(config.settings.speed, 100);
    EXPECT_EQ(config.settings.width, DEFAULT_WIDTH);
    EXPECT_EQ(config.settings.mortar_delay, DEFAULT_MORTAR_DELAY);
    EXPECT_EQ(config.delay_floor, 1);
    EXPECT_EQ(config.pause_ms, SERVER_PAUSE_MS_DEFAULT);
    EXPECT_EQ(config.name, SERVER_GAME_NAME);
    EXPECT_EQ(config.capacity, NET_MACHINES_MAX);
    EXPECT_EQ(config.listed, 1);
    EXPECT_EQ(config.prediction, 1);
    EXPECT_TRUE(same_play_options(config.options, DEFAULT_PLAY_OPTIONS));
}

// Numbers are tried just outside their limits, such as width 148 against a least of 149. "5ms"
// shows that digits followed by letters are refused, and 99999999999 is more than 32 bits hold.
// "Tab\there" has only 8 bytes, so its tab is what refuses it, not its length. The last case names
// no key, since the text as a whole is refused.
TEST_F(ServerConfigFile, NamesWhatItRefuses)
{
    const struct {
        const char *text;
        const char *problem;
    } cases[] = {
        {"[server]\nwidth = 148\n", "width is \"148\", not 149 to 4096"},
        {"[server]\nheight = 4097\n", "height is \"4097\", not 99 to 4096"},
        {"[server]\nspeed = 0\n", "speed is \"0\", not 1 to 100"},
        {"[server]\nspeed = fast\n", "speed is \"fast\", not 1 to 100"},
        {"[server]\nspeed = 5ms\n", "speed is \"5ms\", not 1 to 100"},
        {"[server]\nmortar = 2\n", "mortar is \"2\", not 0 or 1"},
        {"[server]\nmortar_delay = 0\n", "mortar_delay is \"0\", not 1 to 100000"},
        {"[server]\ninput_delay = 256\n", "input_delay is \"256\", not 1 to 255"},
        {"[server]\npause_ms = -1\n", "pause_ms is \"-1\", not 0 to 600000"},
        {"[server]\npause_ms = 99999999999\n", "pause_ms is \"99999999999\", not 0 to 600000"},
        {"[server]\npause = 5\n", "pause is no key of the server's configuration"},
        {"[play]\nmatch_too = 5\n", "match_too is no key of the server's configuration"},
        {"[play]\nmatch_to = 1000\n", "match_to is \"1000\", not 0 to 999"},
        {"[play]\nmatch_kind = best\n", "match_kind is \"best\", not points or wins"},
        {"[server]\ncapacity = 1\n", "capacity is \"1\", not 2 to 8"},
        {"[server]\ncapacity = 9\n", "capacity is \"9\", not 2 to 8"},
        {"[server]\nlisted = yes\n", "listed is \"yes\", not 0 or 1"},
        {"[server]\nprediction = on\n", "prediction is \"on\", not 0 or 1"},
        {"[server]\nprediction = 2\n", "prediction is \"2\", not 0 or 1"},
        {"[server]\nname = A name of thirty-three bytes long\n",
         "name is \"A name of thirty-three bytes long\", not a text of 1 to 32 bytes"},
        {"[server]\nname = Tab\there\n", "name is \"Tab\there\", not a text of 1 to 32 bytes"},
        {"[server]\nname = \xff\xfe\n", "it is not UTF-8 text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(load(c.text));
        // The whole message is compared, so a change to a range or to the wording in the loader
        // has to be made in the table too.
        EXPECT_EQ(problem, c.problem);
    }
}

TEST_F(ServerConfigFile, RefusesAFileThatIsNotThere)
{
    // Calls the loader directly, because load() would create the file first. The reason expected
    // is the system's text for a missing file.
    EXPECT_FALSE(load_server_config((folder.path + "/none.cfg").c_str(), config, problem));
    EXPECT_EQ(problem, "No such file or directory");
}

} // namespace
