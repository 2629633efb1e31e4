/*
 * Checks one player by itself: its defaults, its copies, its setters and the reading of its stored
 * record. Most tests build a record in memory from RecordFields, give it to read_record and
 * compare the getters with the fields. A good record returns its full size as the number of bytes
 * used, and a damaged one returns 0. The colour test shares the global random_state with the
 * generator, so it sets that state itself before each run of draws.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/player.h"
#include "shell/random.h"
#include "tests/support/headless.h"
#include "tests/unit/player_records.h"

// The screen is made before each test body, because a new player packs its random colour with
// makecol, whose result depends on the colour depth.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override { headless_screen(32, 32); }
};

// Builds a player the way a load does. The check on the returned size is not fatal, so a refused
// record is reported here and the test goes on with a default player.
static std::unique_ptr<Player> player_from(const RecordFields &fields)
{
    auto player = std::make_unique<Player>();
    Bytes bytes = record_bytes(fields);
    EXPECT_EQ(player->read_record(bytes.data(), bytes.size()), bytes.size());
    return player;
}

TEST_F(PlayerTest, NewPlayerHasTheDefaults)
{
    Player p;
    EXPECT_STREQ(p.get_name(), "Player");
    EXPECT_TRUE(p.is_active());
    EXPECT_EQ(p.get_active_byte(), 1);
    int up, left, right, down;
    p.get_keys(&up, &left, &right, &down);
    EXPECT_EQ(up, 84);
    EXPECT_EQ(left, 82);
    EXPECT_EQ(right, 83);
    EXPECT_EQ(down, 85);
    EXPECT_EQ(p.get_control(), CONTROL_KEYBOARD);
    EXPECT_EQ(p.get_turn_sound(), 0);
    EXPECT_EQ(p.get_wins(), 0);
    EXPECT_EQ(p.get_losses(), 0);
    EXPECT_FALSE(p.is_dead());
    EXPECT_EQ(p.get_x(), 5);
    EXPECT_EQ(p.get_y(), 5);
    EXPECT_EQ(p.get_heading(), DIR_RIGHT);
}

// From this state the draws are 26, 111 and 92, so blue is 26, green 111 and red 92. Blue and red
// keep five bits when packed, and 26 >> 3 = 3 differs from 92 >> 3 = 11. The state is compared as
// well, because a constructor that drew more or less than three times would shift every later
// random number.
TEST_F(PlayerTest, ColourChannelsAreDrawnBlueThenGreenThenRed)
{
    // A state whose next three draws give three clearly different channels
    // even after 16-bit packing, so any other order shows.
    random_state = 1234567;
    int first = random_next() % 256, second = random_next() % 256,
        third = random_next() % 256;
    ASSERT_NE(first >> 3, third >> 3);
    ASSERT_NE(second, first);
    uint32_t after_three = random_state;

    random_state = 1234567;
    Player p;
    EXPECT_EQ(p.get_colour(), makecol(third, second, first));
    EXPECT_EQ(random_state, after_three);

    int r, g, b;
    p.get_rgb(&r, &g, &b);
    EXPECT_EQ(r, getr(makecol(third, second, first)));
    EXPECT_EQ(g, getg(makecol(third, second, first)));
    EXPECT_EQ(b, getb(makecol(third, second, first)));
}

TEST_F(PlayerTest, CopyKeepsEveryFieldAndItsOwnName)
{
    RecordFields fields;
    fields.name = "Zed";
    fields.colour = 0x1234;
    fields.turn_sound = 6;
    fields.control = 3;
    fields.up = 1, fields.left = 2, fields.right = 3, fields.down = 4;
    fields.active = 0;
    fields.wins = 7;
    fields.losses = 9;
    auto original = player_from(fields);
    // Set after the record is read, since reading puts the position back to its start values.
    original->set_position(40, 50, DIR_DOWN);

    Player copy(*original);
    original->set_name("Changed");
    // The original is renamed and then destroyed before the copy is looked at. A copy that shared
    // the name's memory would show the new name or read freed memory.
    original.reset();

    EXPECT_STREQ(copy.get_name(), "Zed");
    EXPECT_EQ(copy.get_colour(), 0x1234);
    EXPECT_EQ(copy.get_turn_sound(), 6);
    EXPECT_EQ(copy.get_control(), 3);
    int up, left, right, down;
    copy.get_keys(&up, &left, &right, &down);
    // Folding the four keys into one number, 1 2 3 4 to 1234, makes a swapped pair show as clearly
    // as a lost key.
    EXPECT_EQ(up * 1000 + left * 100 + right * 10 + down, 1234);
    EXPECT_FALSE(copy.is_active());
    EXPECT_EQ(copy.get_wins(), 7);
    EXPECT_EQ(copy.get_losses(), 9);
    EXPECT_EQ(copy.get_x(), 40);
    EXPECT_EQ(copy.get_y(), 50);
    EXPECT_EQ(copy.get_heading(), DIR_DOWN);
}

// Any byte but zero counts as active, and the stored 2 is kept until the first toggle. Toggling
// goes by that meaning and not by flipping a bit, so 2 becomes 0 and then 1, never 2 again.
TEST_F(PlayerTest, ToggleActiveOnAStoredTwoGivesZeroThenOne)
{
    RecordFields fields;
    fields.active = 2;
    auto p = player_from(fields);
    EXPECT_TRUE(p->is_active());
    p->toggle_active();
    EXPECT_EQ(p->get_active_byte(), 0);
    p->toggle_active();
    EXPECT_EQ(p->get_active_byte(), 1);
}

TEST_F(PlayerTest, KeysRoundTripInUpLeftRightDownOrder)
{
    Player p;
    p.set_keys(10, 20, 30, 40);
    int keys[4];
    p.get_keys(&keys[0], &keys[1], &keys[2], &keys[3]);
    EXPECT_EQ(keys[0], 10);
    EXPECT_EQ(keys[1], 20);
    EXPECT_EQ(keys[2], 30);
    EXPECT_EQ(keys[3], 40);
    p.set_keys(keys[0], keys[1], keys[2], keys[3]);
    int again[4];
    p.get_keys(&again[0], &again[1], &again[2], &again[3]);
    EXPECT_EQ(std::memcmp(keys, again, sizeof keys), 0);
}

TEST_F(PlayerTest, SetNameCopiesAndAcceptsItsOwnNameAndNull)
{
    Player p;
    char text[] = "Anna";
    p.set_name(text);
    text[0] = 'X';
    EXPECT_STREQ(p.get_name(), "Anna");
    // Here the argument is the player's own buffer, so the new text must be taken before the old
    // one is released.
    p.set_name(p.get_name());
    EXPECT_STREQ(p.get_name(), "Anna");
    p.set_name(nullptr);
    EXPECT_STREQ(p.get_name(), "");
}

TEST_F(PlayerTest, ReadRecordResetsTheRoundState)
{
    Player p;
    p.set_position(100, 200, DIR_UP);
    Bytes bytes = record_bytes(RecordFields{});
    ASSERT_EQ(p.read_record(bytes.data(), bytes.size()), 47u);
    EXPECT_EQ(p.get_x(), 5);
    EXPECT_EQ(p.get_y(), 5);
    EXPECT_EQ(p.get_heading(), DIR_RIGHT);
    EXPECT_FALSE(p.is_dead());
}

// A refusal must be complete: no field may be taken over before the whole record has proved good.
// Bob's record has four length bytes, low byte first, and then three letters, so size 3 ends
// inside the length and size 6 after "Bo". A length of 4 takes one byte of the next field into the
// name and leaves the last field one byte short.
TEST_F(PlayerTest, DamagedRecordsAreRefusedAndLeaveThePlayerAlone)
{
    RecordFields fields;
    fields.name = "Bob";
    fields.wins = 5;
    Bytes whole = record_bytes(fields);
    Bytes negative = whole;
    negative[3] = 0xFF; // length -16777213
    Bytes huge = whole;
    huge[0] = 0xFF, huge[1] = 0xFF, huge[2] = 0xFF, huge[3] = 0x7F;
    Bytes one_too_long = whole;
    one_too_long[0] = 4;

    struct Case {
        const char *what;
        // Only a reference, so the byte buffers above must outlive the table.
        const Bytes &bytes;
        size_t size;
    };
    const Case cases[] = {
        {"empty", whole, 0},
        {"cut in the length", whole, 3},
        {"cut in the name", whole, 6},
        {"cut before losses end", whole, whole.size() - 1},
        {"negative length", negative, negative.size()},
        {"huge length", huge, huge.size()},
        {"name runs past the end", one_too_long, one_too_long.size()},
    };
    for (const Case &c : cases) {
        Player p;
        // The colour is random for each new player, so it is noted before the read to be compared
        // afterwards.
        int32_t colour = p.get_colour();
        EXPECT_EQ(p.read_record(c.bytes.data(), c.size), 0u) << c.what;
        EXPECT_STREQ(p.get_name(), "Player") << c.what;
        EXPECT_EQ(p.get_wins(), 0) << c.what;
        EXPECT_EQ(p.get_colour(), colour) << c.what;
    }
}

// Scores at the 32-bit limit come only from a damaged file; counting on
// from there must neither wrap to a negative score nor overflow.
TEST_F(PlayerTest, ScoresAtTheLimitStayThere)
{
    RecordFields fields;
    fields.wins = INT32_MAX;
    fields.losses = INT32_MAX;
    const Bytes bytes = record_bytes(fields);
    Player player;
    ASSERT_EQ(player.read_record(bytes.data(), bytes.size()), bytes.size());
    player.add_win();
    EXPECT_EQ(player.get_wins(), INT32_MAX);
    player.add_loss();
    EXPECT_EQ(player.get_losses(), INT32_MAX);
}
