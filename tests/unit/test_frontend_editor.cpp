// The player editor's parts that run without a modal dialog: the list
// callbacks, the key capture steps, the colour swatch, and the load and
// store of a player's settings, the shared-key check and the key names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/editor.h"
#include "frontend/key_name.h"
#include "game/player.h"
#include "game/player_list.h"
#include "tests/support/headless.h"

namespace {

// Sends messages and calls straight to the editor's callbacks and reads the result from the shared
// dialog tables, so no modal loop has to run. Settings travel from a Player through load_editor
// into the rows of editor_dialog, are changed there or by capture_key, and reach a Player again
// through store_editor. Those tables are global and outlive a test, so each test sets the rows it
// depends on before looking at them. The fixture supplies a 640 by 480 screen and puts the
// joystick count back afterwards. The shared-key and key-name checks need neither and run without
// it.
std::vector<std::string> list_entries(const char *(*getter)(int, int *))
{
    // A list getter called with a negative index writes its entry count through the pointer and
    // returns null. Starting from -1 means that a getter which wrote nothing would give an empty
    // list here, which no caller expects.
    int size = -1;
    EXPECT_EQ(getter(-1, &size), nullptr);
    std::vector<std::string> entries;
    for (int i = 0; i < size; ++i)
        entries.push_back(getter(i, nullptr));
    return entries;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bmp = headless_screen(640, 480);
        // num_joysticks is a global of Allegro that the tests overwrite to pretend joysticks are
        // plugged in, so it is saved here and restored in TearDown even when an assertion ends the
        // test early.
        saved_joysticks = num_joysticks;
    }
    void TearDown() override { num_joysticks = saved_joysticks; }

    BITMAP *bmp = nullptr;
    int saved_joysticks = 0;
};

TEST_F(EditorTest, TurnSoundsInTheirOrder)
{
    EXPECT_EQ(list_entries(turn_sound_list_text),
              (std::vector<std::string>{"beep", "bip", "boop", "die", "doh", "wee", "zoop"}));
}

TEST_F(EditorTest, ControlListFollowsTheJoysticksFound)
{
    num_joysticks = 0;
    EXPECT_EQ(list_entries(control_list_text),
              (std::vector<std::string>{"Keyboard", "Computer (easy)", "Computer (norm.)",
                                        "Computer (hard)"}));
    num_joysticks = 2;
    EXPECT_EQ(list_entries(control_list_text),
              (std::vector<std::string>{"Keyboard", "Joystick 1", "Joystick 2",
                                        "Computer (easy)", "Computer (norm.)",
                                        "Computer (hard)"}));
    // More joysticks than names: the joysticks stop at the eighth.
    num_joysticks = 12;
    // Twelve entries are one keyboard, eight joysticks and three computer levels; that this equals
    // the joystick count set above is a coincidence. The keyboard takes index 0, so joystick n
    // sits at index n and the computer levels begin at 9.
    std::vector<std::string> entries = list_entries(control_list_text);
    ASSERT_EQ(entries.size(), 12u);
    EXPECT_EQ(entries[8], "Joystick 8");
    EXPECT_EQ(entries[9], "Computer (easy)");
    // Index 12 is one past the last entry, and the getter answers with an empty string, not null.
    EXPECT_STREQ(control_list_text(12, nullptr), "");
}

TEST_F(EditorTest, ListIndicesAndStoredControlsDifferOnlyForTheComputer)
{
    struct Case {
        int joysticks;
        ControlMethod control;
        int index; // -1: not in the list
    };
    // Stored computer controls are 9, 10 and 11 whatever is plugged in, while their list index
    // moves with the joysticks: 1 + joysticks + (control - 9). With two joysticks control 10 gives
    // 1 + 2 + 1 = 4, and with none it gives 2. Keyboard and joystick values equal their index, but
    // a joystick above the count, such as 3 of 2, has none.
    const Case cases[] = {
        {0, 0, 0},   {0, 9, 1},   {0, 10, 2}, {0, 11, 3},  {0, 1, -1},
        {0, 12, -1}, {0, -1, -1}, {2, 0, 0},  {2, 1, 1},   {2, 2, 2},
        {2, 9, 3},   {2, 10, 4},  {2, 11, 5}, {2, 3, -1},  {2, 12, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.index, control_list_index(c.control, c.joysticks))
            << c.joysticks << " joysticks, control " << c.control;
        // Only a control that has an entry can be turned back, since -1 stands for many different
        // stored values.
        if (c.index >= 0) {
            EXPECT_EQ(c.control, control_at_list_index(c.index, c.joysticks))
                << c.joysticks << " joysticks, index " << c.index;
        }
    }
    // The last valid index is joysticks + 3, so 4 is the first one too high with no joysticks and
    // 6 with two.
    EXPECT_EQ(-1, control_at_list_index(4, 0));
    EXPECT_EQ(-1, control_at_list_index(6, 2));
    EXPECT_EQ(-1, control_at_list_index(-1, 2));

    // Through the editor: the entry picked is the value stored, and a
    // computer player shows on its own entry whatever the joysticks.
    num_joysticks = 2;
    Player player;
    player.set_control(CONTROL_COMPUTER_NORMAL);
    load_editor(player);
    EXPECT_EQ(4, editor_dialog[ED_CONTROL].d1);
    editor_dialog[ED_CONTROL].d1 = 5;
    store_editor(player);
    EXPECT_EQ(CONTROL_COMPUTER_HARD, player.get_control());
    num_joysticks = 0;
    // The same stored value, 11, showed at index 5 with two joysticks and must now load at index
    // 3, because the two joystick rows are gone.
    load_editor(player);
    EXPECT_EQ(3, editor_dialog[ED_CONTROL].d1);
    editor_dialog[ED_CONTROL].d1 = 1;
    store_editor(player);
    EXPECT_EQ(CONTROL_COMPUTER_EASY, player.get_control());
}

TEST_F(EditorTest, KeysAreAskedUpDownLeftRight)
{
    DIALOG &capture = set_controls_dialog[SC_CAPTURE];
    // The pointer is taken once and read after every step, so the test relies on the prompt being
    // rewritten in the same buffer; giving the row a new dp would leave this one showing old text.
    const char *prompt = static_cast<const char *>(set_controls_dialog[SC_PROMPT].dp);
    // d1 counts the keys taken so far and thereby selects the direction asked for next.
    capture.d1 = 0;
    EXPECT_EQ(key_capture_proc(MSG_START, &capture, 0), D_O_K);
    EXPECT_STREQ(prompt, "Turning up");

    struct Step {
        int scancode;
        int result;
        const char *next_prompt;
    };
    // After the fourth key there is nothing left to ask, so the result becomes D_CLOSE and the
    // prompt keeps its last text.
    const Step steps[] = {
        {KEY_UP, D_REDRAW, "Turning Down"},
        {KEY_DOWN, D_REDRAW, "Turning Left"},
        {KEY_LEFT, D_REDRAW, "Turning Right"},
        {KEY_RIGHT, D_CLOSE, "Turning Right"},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(capture_key(&capture, steps[i].scancode), steps[i].result) << "step " << i;
        EXPECT_EQ(capture.d1, i + 1);
        EXPECT_STREQ(prompt, steps[i].next_prompt);
    }
    // Keys are asked in the order up, down, left, right but handed out as up, left, right, down.
    // Each of the four has a different scancode, so a mix-up between the two orders would show
    // below.
    int up, left, right, down;
    editor_keys(&up, &left, &right, &down);
    EXPECT_EQ(up, 84);
    EXPECT_EQ(down, 85);
    EXPECT_EQ(left, 82);
    EXPECT_EQ(right, 83);

    // Four keys taken: the dialog closes without waiting for another.
    EXPECT_EQ(key_capture_proc(MSG_IDLE, &capture, 0), D_CLOSE);
    // A fifth key is refused: the call only repeats D_CLOSE, and up stays 84 instead of becoming
    // KEY_A.
    EXPECT_EQ(capture_key(&capture, KEY_A), D_CLOSE);
    editor_keys(&up, &left, &right, &down);
    EXPECT_EQ(up, 84);
    for (int msg : {MSG_DRAW, MSG_CHAR, MSG_END})
        EXPECT_EQ(key_capture_proc(msg, &capture, 0), D_O_K);
}

TEST_F(EditorTest, AnyKeyCountsAndMayRepeat)
{
    DIALOG &capture = set_controls_dialog[SC_CAPTURE];
    capture.d1 = 0;
    // Escape is taken as an ordinary key and does not cancel, and it may serve two directions at
    // once: the presses fill up, down, left and right in turn, so up and left both end as KEY_ESC.
    for (int scancode : {KEY_ESC, KEY_ENTER, KEY_ESC, KEY_A})
        capture_key(&capture, scancode);
    int up, left, right, down;
    editor_keys(&up, &left, &right, &down);
    EXPECT_EQ(up, KEY_ESC);
    EXPECT_EQ(down, KEY_ENTER);
    EXPECT_EQ(left, KEY_ESC);
    EXPECT_EQ(right, KEY_A);
}

class SwatchTest : public EditorTest {
protected:
    void set_sliders(int red, int green, int blue)
    {
        // The position of an Allegro slider is kept in d2, which is where the preview reads the
        // three colour parts.
        editor_dialog[ED_RED].d2 = red;
        editor_dialog[ED_GREEN].d2 = green;
        editor_dialog[ED_BLUE].d2 = blue;
    }
    // True when every pixel of the swatch's box, right and bottom edges
    // included, has colour, and the pixels just outside do not.
    bool swatch_is(int colour)
    {
        // The loops run up to and including x + w and y + h, so the box is w + 1 by h + 1 pixels.
        // Outside it two pixels are probed, one right of the top right corner and one below the
        // bottom left.
        const DIALOG &d = editor_dialog[ED_SWATCH];
        for (int y = d.y; y <= d.y + d.h; ++y)
            for (int x = d.x; x <= d.x + d.w; ++x)
                if (getpixel(bmp, x, y) != colour)
                    return false;
        return getpixel(bmp, d.x + d.w + 1, d.y) != colour &&
               getpixel(bmp, d.x, d.y + d.h + 1) != colour;
    }
    DIALOG *swatch = &editor_dialog[ED_SWATCH];
};

TEST_F(SwatchTest, PaintsOnlyWhenTheSlidersChange)
{
    set_sliders(0, 0, 0);
    colour_preview_proc(MSG_START, swatch, 0);
    // A colour that is neither black nor one the sliders are set to, so anything painted over it
    // is noticed.
    const int face = makecol(8, 16, 24);
    clear_to_color(bmp, face);
    EXPECT_EQ(colour_preview_proc(MSG_IDLE, swatch, 0), D_O_K);
    EXPECT_EQ(getpixel(bmp, swatch->x, swatch->y), face) << "black equals the start colour";
    EXPECT_EQ(colour_preview_proc(MSG_DRAW, swatch, 0), D_O_K);
    EXPECT_EQ(getpixel(bmp, swatch->x, swatch->y), face) << "nothing painted to put back";

    set_sliders(200, 40, 96);
    colour_preview_proc(MSG_IDLE, swatch, 0);
    const int colour = makecol(200, 40, 96);
    EXPECT_TRUE(swatch_is(colour));

    // Unchanged sliders leave the screen alone.
    clear_to_color(bmp, 0);
    colour_preview_proc(MSG_IDLE, swatch, 0);
    EXPECT_EQ(getpixel(bmp, swatch->x, swatch->y), 0);

    // A redraw of the dialog puts the shown swatch back.
    colour_preview_proc(MSG_DRAW, swatch, 0);
    EXPECT_TRUE(swatch_is(colour));

    // One slider moved by a single step must already count as a change.
    set_sliders(200, 41, 96);
    colour_preview_proc(MSG_IDLE, swatch, 0);
    EXPECT_TRUE(swatch_is(makecol(200, 41, 96)));
}

TEST_F(SwatchTest, StartForgetsThePaintedColour)
{
    set_sliders(10, 20, 30);
    colour_preview_proc(MSG_START, swatch, 0);
    colour_preview_proc(MSG_IDLE, swatch, 0);
    clear_to_color(bmp, 0);
    // Without this second start the idle call would find the sliders unchanged and leave the
    // cleared screen black.
    colour_preview_proc(MSG_START, swatch, 0);
    colour_preview_proc(MSG_IDLE, swatch, 0);
    EXPECT_TRUE(swatch_is(makecol(10, 20, 30)));
}

class LoadStoreTest : public EditorTest {};

TEST_F(LoadStoreTest, UntouchedEditorGivesThePlayerBack)
{
    // Control 2 is the second joystick, so two must be present for it to have an entry in the
    // list.
    num_joysticks = 2;
    Player player;
    player.set_name("Ann");
    player.set_turn_sound(3);
    player.set_control(2);
    // Four different values in the order up, left, right, down, so that swapped directions cannot
    // go unnoticed.
    player.set_keys(1, 2, 3, 4);
    const int colour = player.get_colour();
    load_editor(player);
    EXPECT_STREQ(static_cast<const char *>(editor_dialog[ED_NAME].dp), "Ann");
    EXPECT_EQ(editor_dialog[ED_SOUND].d1, 3);
    EXPECT_EQ(editor_dialog[ED_CONTROL].d1, 2);

    // Storing into a fresh player proves that the values came through the dialog and were not
    // simply left in place.
    Player copy;
    store_editor(copy);
    EXPECT_STREQ(copy.get_name(), "Ann");
    EXPECT_EQ(copy.get_colour(), colour);
    EXPECT_EQ(copy.get_turn_sound(), 3);
    EXPECT_EQ(copy.get_control(), 2);
    int up, left, right, down;
    copy.get_keys(&up, &left, &right, &down);
    EXPECT_EQ(std::vector<int>({up, left, right, down}), std::vector<int>({1, 2, 3, 4}));
}

TEST_F(LoadStoreTest, CapturedKeysReachThePlayerOnStore)
{
    Player player;
    load_editor(player);
    DIALOG &capture = set_controls_dialog[SC_CAPTURE];
    capture.d1 = 0;
    // The capture order is up, down, left, right, so S is down and A is left; the stored player
    // then reads W, A, D, S in its own order.
    for (int scancode : {KEY_W, KEY_S, KEY_A, KEY_D})
        capture_key(&capture, scancode);
    int up, left, right, down;
    player.get_keys(&up, &left, &right, &down);
    EXPECT_EQ(up, KEY_UP) << "the player is untouched before OK";
    store_editor(player);
    player.get_keys(&up, &left, &right, &down);
    EXPECT_EQ(std::vector<int>({up, left, right, down}),
              std::vector<int>({KEY_W, KEY_A, KEY_D, KEY_S}));
}

TEST_F(LoadStoreTest, LongNameIsCutToTheNameBox)
{
    std::string name(200, 'q');
    Player player;
    player.set_name(name.c_str());
    load_editor(player);
    store_editor(player);
    // Only the whole round is checked: 200 characters go in and the first 31 come back.
    EXPECT_EQ(std::string(player.get_name()), name.substr(0, 31));
}

TEST_F(LoadStoreTest, SelectionOutsideTheListKeepsTheStoredValue)
{
    num_joysticks = 0;
    Player player;
    // With no joysticks, control 5 has no list index, and sound 40 lies beyond the seven entries 0
    // to 6. Neither selection names an entry, so the first store must leave both values of the
    // copied player alone.
    player.set_control(5); // a joystick that has been unplugged
    player.set_turn_sound(40);
    load_editor(player);
    Player stored(player);
    store_editor(stored);
    EXPECT_EQ(stored.get_control(), 5);
    EXPECT_EQ(stored.get_turn_sound(), 40);

    // Once the dialog has started, the list has pulled the selection onto
    // an entry it shows, and that entry is what OK stores.
    editor_dialog[ED_CONTROL].proc(MSG_START, &editor_dialog[ED_CONTROL], 0);
    editor_dialog[ED_SOUND].proc(MSG_START, &editor_dialog[ED_SOUND], 0);
    store_editor(stored);
    // The missing control is pulled up to index 0, the keyboard, and sound 40 is pulled down to
    // the last index, 6.
    EXPECT_EQ(stored.get_control(), 0);
    EXPECT_EQ(stored.get_turn_sound(), 6);
}

// A roster player for the shared-key table: its name, control, activity and
// its four keys in the player's order (up, left, right, down).
struct Other {
    const char *name;
    ControlMethod control;
    bool active;
    int up, left, right, down;
};

const Other ARROWS_RED = {"Redd", CONTROL_KEYBOARD, true, KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN};
const Other WASD_GREEN = {"Gwen", CONTROL_KEYBOARD, true, KEY_W, KEY_A, KEY_D, KEY_S};

TEST(SharedKeyTest, TheFirstKeyAnotherActiveKeyboardPlayerSteersWith)
{
    // The keys under edit are listed in the capture order, unlike the order in which set_keys
    // takes them for the roster players below.
    const int arrows[4] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT}; // up, down, left, right
    const int wasd[4] = {KEY_W, KEY_S, KEY_A, KEY_D};
    const int mixed[4] = {KEY_I, KEY_K, KEY_A, KEY_L};
    struct Case {
        const char *what;
        std::vector<Other> others;
        ControlMethod control; // of the player being edited
        const int *keys;
        int shared;          // 0: none
        const char *who;     // the other player named
    };
    // The search goes through the edited player's keys first and the roster second. With W, S, A,
    // D against Dee, who has S, and then Gwen, who has all four, W is tried first and only Gwen
    // has it, so she is named although Dee stands earlier.
    const Case cases[] = {
        {"the same four keys", {ARROWS_RED}, CONTROL_KEYBOARD, arrows, KEY_UP, "Redd"},
        {"other keys", {ARROWS_RED}, CONTROL_KEYBOARD, wasd, 0, nullptr},
        {"one key of four, at another place", {WASD_GREEN}, CONTROL_KEYBOARD, mixed, KEY_A, "Gwen"},
        {"the first in the roster's order", {WASD_GREEN, {"Wes", 0, true, KEY_W, 0, 0, 0}},
         CONTROL_KEYBOARD, wasd, KEY_W, "Gwen"},
        {"the edited player's first key wins", {{"Dee", 0, true, KEY_S, 0, 0, 0}, WASD_GREEN},
         CONTROL_KEYBOARD, wasd, KEY_W, "Gwen"},
        {"a joystick player", {{"Joy", 1, true, KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN}},
         CONTROL_KEYBOARD, arrows, 0, nullptr},
        {"a computer player", {{"Hal", CONTROL_COMPUTER_HARD, true, KEY_UP, KEY_LEFT, KEY_RIGHT,
                                KEY_DOWN}},
         CONTROL_KEYBOARD, arrows, 0, nullptr},
        {"an inactive player", {{"Ina", 0, false, KEY_UP, KEY_LEFT, KEY_RIGHT, KEY_DOWN}},
         CONTROL_KEYBOARD, arrows, 0, nullptr},
        {"the edited player on a joystick", {ARROWS_RED}, 2, arrows, 0, nullptr},
        {"the edited player given to the computer", {ARROWS_RED}, CONTROL_COMPUTER_EASY, arrows,
         0, nullptr},
        {"an empty roster", {}, CONTROL_KEYBOARD, arrows, 0, nullptr},
    };
    for (const Case &c : cases) {
        PlayerList roster;
        // push_front puts each player before the last one, so the table is walked backwards to
        // give the roster the order written in the case.
        for (auto it = c.others.rbegin(); it != c.others.rend(); ++it) {
            Player *p = new Player;
            p->set_name(it->name);
            p->set_control(it->control);
            p->set_keys(it->up, it->left, it->right, it->down);
            // A new player starts active, so one toggle makes it inactive.
            if (!it->active)
                p->toggle_active();
            roster.push_front(p);
        }
        // The edited player is not in this roster, so null is passed and nobody is left out of the
        // comparison.
        const SharedKey shared = find_shared_key(c.control, c.keys, roster, nullptr);
        EXPECT_EQ(shared.scancode, c.shared) << c.what;
        // EXPECT_STREQ accepts two null pointers as equal, which covers the cases where no rival
        // is expected.
        EXPECT_STREQ(shared.other ? shared.other->get_name() : nullptr, c.who) << c.what;
    }
}

TEST(SharedKeyTest, ThePlayerBeingEditedIsNotItsOwnRival)
{
    PlayerList roster;
    Player *self = new Player; // the arrow keys, as every new player
    roster.push_front(self);
    const int arrows[4] = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT};
    // Self holds exactly these keys, so only the last argument keeps it from being reported. The
    // twin added next has the same default keys and must be found.
    EXPECT_EQ(find_shared_key(CONTROL_KEYBOARD, arrows, roster, self).other, nullptr);
    Player *twin = new Player;
    roster.push_front(twin);
    EXPECT_EQ(find_shared_key(CONTROL_KEYBOARD, arrows, roster, self).other, twin);
}

TEST(KeyNameTest, NamesAsOnTheKeyboard)
{
    // Scancodes without a name of their own, here 0 and KEY_MAX, fall back to "Key" and the
    // number. The keypad's 4 carries "Pad" to tell it from the digit in the main row.
    const std::pair<int, const char *> cases[] = {
        {KEY_UP, "Up"},       {KEY_DOWN, "Down"},     {KEY_LEFT, "Left"},
        {KEY_RIGHT, "Right"}, {KEY_A, "A"},           {KEY_Z, "Z"},
        {KEY_0, "0"},         {KEY_9, "9"},           {KEY_4_PAD, "Pad 4"},
        {KEY_F1, "F1"},       {KEY_F12, "F12"},       {KEY_ESC, "Escape"},
        {KEY_ENTER, "Enter"}, {KEY_SPACE, "Space"},   {KEY_LSHIFT, "Left Shift"},
        {KEY_CAPSLOCK, "Caps Lock"}, {KEY_COMMA, ","}, {0, "Key 0"},
        {KEY_MAX, "Key 127"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(key_name(c.first), c.second) << c.first;
}

} // namespace
