/*
 * Checks the list of players: order, count, removal, the cursor, swapping, and moving inactive
 * players to a second list and back. Lists are written as strings of names, which fill turns into
 * players and names_of turns back into text, so an order is compared as one string. A name also
 * fixes all the stored fields of its player, which lets expect_intact check the contents after the
 * moves from the name alone. The stored count is compared with a walk over the nodes, as the two
 * could drift apart.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "tests/support/headless.h"
#include "tests/unit/player_records.h"

class PlayerListTest : public ::testing::Test {
protected:
    void SetUp() override { headless_screen(32, 32); }
};

// A player whose every stored field is derived from its name, so a copy
// that lost or mixed up any field shows.
static RecordFields fields_for(const std::string &name)
{
    // For "A1" this gives 65 * 31 + 49 = 2064, hence turn sound 6, control 3 and keys 64, 44, 24
    // and 4. The four keys use different divisors so that an exchange of two of them shows.
    int n = 0;
    for (char c : name)
        n = n * 31 + c;
    RecordFields f;
    f.name = name;
    f.colour = n & 0xFFFF;
    f.turn_sound = n % 7;
    f.control = n % 9;
    f.up = n % 100, f.left = n % 101, f.right = n % 102, f.down = n % 103;
    // The first letter decides whether split_inactive keeps the player: A stays and others go.
    // Active players get 1 or 2, as A1 has 1 and A2 has 2, so a byte reduced to plain true or
    // false is noticed.
    f.active = name[0] == 'A' ? static_cast<unsigned char>(1 + n % 2) : 0;
    f.wins = n % 50;
    f.losses = n % 60;
    return f;
}

// The position is set after the read, which would reset it. "A1" stands at x = 2 * 3 = 6 and y =
// 49, the code of '1'. The tests give the pointer to push_front and delete nothing themselves.
static Player *make_player(const std::string &name)
{
    Player *p = new Player;
    Bytes bytes = record_bytes(fields_for(name));
    p->read_record(bytes.data(), bytes.size());
    p->set_position(static_cast<int>(name.size()) * 3, name[1], DIR_UP);
    return p;
}

static void expect_intact(const Player *p)
{
    RecordFields f = fields_for(p->get_name());
    const char *name = p->get_name();
    EXPECT_EQ(p->get_colour(), f.colour) << name;
    EXPECT_EQ(p->get_turn_sound(), f.turn_sound) << name;
    EXPECT_EQ(p->get_control(), f.control) << name;
    int up, left, right, down;
    p->get_keys(&up, &left, &right, &down);
    EXPECT_EQ(up, f.up) << name;
    EXPECT_EQ(left, f.left) << name;
    EXPECT_EQ(right, f.right) << name;
    EXPECT_EQ(down, f.down) << name;
    EXPECT_EQ(p->get_active_byte(), f.active) << name;
    EXPECT_EQ(p->get_wins(), f.wins) << name;
    EXPECT_EQ(p->get_losses(), f.losses) << name;
    EXPECT_EQ(p->get_x(), static_cast<int>(std::strlen(name)) * 3) << name;
    EXPECT_EQ(p->get_y(), name[1]) << name;
    EXPECT_EQ(p->get_heading(), DIR_UP) << name;
}

// Fills list so that it reads as the given names from the head.
static void fill(PlayerList &list, const std::string &names)
{
    std::istringstream in(names);
    std::vector<std::string> all;
    for (std::string name; in >> name;)
        all.push_back(name);
    // Each push goes to the head, so the last name has to be pushed first.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        list.push_front(make_player(*it));
}

static std::string names_of(const PlayerList &list)
{
    std::string out;
    for (PlayerNode *node = list.head(); node; node = node->next)
        out += (out.empty() ? "" : " ") + std::string(node->player->get_name());
    return out;
}

static int count_nodes(const PlayerList &list)
{
    int n = 0;
    for (PlayerNode *node = list.head(); node; node = node->next)
        ++n;
    return n;
}

// Splitting keeps the active players in order and puts each inactive one at the head of the other
// list, which reverses them. Merging puts the roster's players one by one in front of the inactive
// ones, so they turn round too: A1 A2 and I2 I1 become A2 A1 I2 I1. The result is in roster, and
// inactive must end empty with a null head.
TEST_F(PlayerListTest, SplitAndMergeGiveTheDocumentedOrders)
{
    struct Case {
        const char *roster;
        const char *after_split_roster;
        const char *after_split_inactive;
        const char *after_merge;
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"A1 A2 A3", "A1 A2 A3", "", "A3 A2 A1"},
        {"I1 I2 I3", "", "I3 I2 I1", "I3 I2 I1"},
        {"A1 I1 A2 I2", "A1 A2", "I2 I1", "A2 A1 I2 I1"},
        {"I1 A1", "A1", "I1", "A1 I1"},
        {"A1", "A1", "", "A1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.roster);
        PlayerList roster, inactive;
        fill(roster, c.roster);
        split_inactive(roster, inactive);
        EXPECT_EQ(names_of(roster), c.after_split_roster);
        EXPECT_EQ(names_of(inactive), c.after_split_inactive);
        EXPECT_EQ(roster.count(), count_nodes(roster));
        EXPECT_EQ(inactive.count(), count_nodes(inactive));

        merge_back(roster, inactive);
        EXPECT_EQ(names_of(roster), c.after_merge);
        EXPECT_EQ(roster.count(), count_nodes(roster));
        EXPECT_EQ(inactive.count(), 0);
        EXPECT_EQ(inactive.head(), nullptr);
        for (PlayerNode *node = roster.head(); node; node = node->next)
            expect_intact(node->player);
    }
}

// Merging goes by list and not by the active byte: I1, still in the roster, is turned round with
// the others.
TEST_F(PlayerListTest, MergeWithAnEmptyInactiveListReversesTheRoster)
{
    PlayerList roster, inactive;
    fill(roster, "A1 I1 A2");
    merge_back(roster, inactive);
    EXPECT_EQ(names_of(roster), "A2 I1 A1");
}

// With three players the last index is 2, so 3 is the first one refused. A refusal must leave both
// order and count as they were.
TEST_F(PlayerListTest, RemoveAtRefusesIndicesOutsideTheList)
{
    PlayerList list;
    EXPECT_FALSE(list.remove_at(0));
    fill(list, "A1 A2 A3");
    EXPECT_FALSE(list.remove_at(-1));
    EXPECT_FALSE(list.remove_at(3));
    EXPECT_EQ(names_of(list), "A1 A2 A3");
    EXPECT_EQ(list.count(), 3);
}

TEST_F(PlayerListTest, RemoveAtUnlinksHeadMiddleAndTail)
{
    struct Case {
        int index;
        const char *left;
    };
    for (const Case &c : {Case{0, "A2 A3"}, Case{1, "A1 A3"}, Case{2, "A1 A2"}}) {
        PlayerList list;
        fill(list, "A1 A2 A3");
        EXPECT_TRUE(list.remove_at(c.index));
        EXPECT_EQ(names_of(list), c.left);
        EXPECT_EQ(list.count(), 2);
    }
    // A sole player is head and tail at once, so its removal must also clear the head.
    PlayerList one;
    fill(one, "A1");
    EXPECT_TRUE(one.remove_at(0));
    EXPECT_EQ(one.head(), nullptr);
    EXPECT_EQ(one.count(), 0);
}

TEST_F(PlayerListTest, AtFindsByIndexFromTheHead)
{
    PlayerList list;
    EXPECT_EQ(list.at(0), nullptr);
    fill(list, "A1 A2");
    list.push_front(make_player("A0"));
    EXPECT_STREQ(list.at(0)->get_name(), "A0");
    EXPECT_STREQ(list.at(2)->get_name(), "A2");
    EXPECT_EQ(list.at(3), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);
}

// Removing leaves the cursor on the player that followed, so a loop may advance only when it
// removed nothing. Advancing after a removal would skip one: with A1 gone the cursor is already on
// A2, and one advance reaches A3.
TEST_F(PlayerListTest, CursorWalkRemovesAndAdvances)
{
    PlayerList list;
    fill(list, "A1 A2 A3 A4");
    list.rewind();
    list.remove_current(); // A1, at the head
    EXPECT_STREQ(list.current()->get_name(), "A2");
    list.advance();
    list.remove_current(); // A3, in the middle
    EXPECT_STREQ(list.current()->get_name(), "A4");
    list.remove_current(); // A4, the last
    EXPECT_EQ(names_of(list), "A2");
    EXPECT_EQ(list.count(), 1);
}

// The lengths differ, so a swap that exchanged the heads but not the counts would fail.
TEST_F(PlayerListTest, SwapExchangesContents)
{
    PlayerList a, b;
    fill(a, "A1 A2");
    fill(b, "I1");
    a.swap(b);
    EXPECT_EQ(names_of(a), "I1");
    EXPECT_EQ(a.count(), 1);
    EXPECT_EQ(names_of(b), "A1 A2");
    EXPECT_EQ(b.count(), 2);
}
