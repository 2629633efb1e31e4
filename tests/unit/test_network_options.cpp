// options.cfg's [network] section: the coordinator and a host's choices
// read as written, missing keys keeping what was there, other sections'
// keys of the same names left alone; and which texts to join are codes.
#include <gtest/gtest.h>

#include <fstream>

#include "app/network_options.h"
#include "tests/support/headless.h"
#include "tests/unit/temp_folder.h"

namespace {

CoordChoice read_choice(const std::string &text, CoordChoice choice = CoordChoice())
{
    headless_screen(32, 32);
    TempFolder folder;
    const std::string path = folder.path + "/options.cfg";
    std::ofstream(path) << text;
    load_network_options(path.c_str(), choice);
    return choice;
}

TEST(NetworkOptions, TheSectionIsReadAndMissingKeysKeepTheirValues)
{
    const CoordChoice all = read_choice("[play]\nmatch_to = 3\n[network]\n"
                                        "coordinator = coord.example.org:7400\npublic = 1\n"
                                        "relay = 0\n");
    EXPECT_EQ(all.coordinator, "coord.example.org:7400");
    EXPECT_TRUE(all.is_public);
    EXPECT_FALSE(all.relay_allowed);

    // Keys of another section are not the network's; none here at all.
    const CoordChoice none = read_choice("[play]\ncoordinator = elsewhere\npublic = 1\n");
    EXPECT_EQ(none.coordinator, "");
    EXPECT_FALSE(none.is_public);
    EXPECT_TRUE(none.relay_allowed);

    CoordChoice given;
    given.coordinator = "from.the.command.line";
    EXPECT_EQ(read_choice("[network]\npublic = 1\n", given).coordinator, "from.the.command.line");
}

TEST(NetworkOptions, ACodeIsJoinedByCodeOnlyWithACoordinator)
{
    CoordChoice with;
    with.coordinator = "coord.example.org";
    const CoordChoice without;
    const struct {
        const char *text;
        bool code;
    } cases[] = {
        {"abc2345", true},        {"ABC-2345", true},        {"gamebox", false} /* an O */,
        {"gamebox:7310", false},  {"192.168.1.20", false},   {"ZZZZZZZZZ", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(netplay_is_code(with, c.text), c.code) << c.text;
        EXPECT_FALSE(netplay_is_code(without, c.text)) << c.text;
    }
}

} // namespace
