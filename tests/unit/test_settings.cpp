/*
 * Checks the binary settings file byte by byte, in both directions. A file is a 24-byte header,
 * five settings and a player count as little-endian 32-bit numbers, followed by one record per
 * player: a name length, the name and 37 bytes of fields. Tests either write raw bytes and load
 * them into the global game_settings and a roster, or save a roster and compare the bytes on disk.
 * Loads that need another user or a memory limit run in a child process, which reports back
 * through a pipe. Since game_settings is shared by all tests, the fixture sets it again before
 * each one.
 */
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "persist/record.h"
#include "persist/settings.h"
#include "shell/random.h"
#include "tests/support/headless.h"
#include "tests/unit/player_records.h"
#include "tests/unit/temp_folder.h"

// In the order of the file's header: speed, width, height, mortar fire, mortar delay.
// current_settings() returns the same order, so the two compare directly.
static const std::vector<int32_t> DEFAULTS = {5, 800, 600, 1, 75};

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_screen(32, 32);
        ASSERT_FALSE(folder.path.empty());
        dir = folder.path;
        path = dir + "/config.dat";
        // The same values as DEFAULTS. A test of whether a load sets the defaults must first
        // change them, or it would pass with a load that does nothing.
        game_settings = {5, 800, 600, 1, 75};
    }

    // Replaces whatever the file held; empty bytes leave a file of length 0. A failed ASSERT here
    // returns from this helper, not from the test that called it.
    void write_file(const Bytes &bytes)
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) {
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }

    // A missing file and an empty one both give no bytes, so a test that must tell them apart has
    // to look at the file itself.
    Bytes read_file()
    {
        Bytes bytes;
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f)
            return bytes;
        // c is an int so that a stored byte 0xFF is not taken for EOF.
        for (int c; (c = std::fgetc(f)) != EOF;)
            bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
        return bytes;
    }

    TempFolder folder;
    std::string dir;
    std::string path;
};

static std::vector<int32_t> current_settings()
{
    return {game_settings.speed, game_settings.width, game_settings.height,
            game_settings.mortar_fire, game_settings.mortar_delay};
}

// Names from the head of the roster on, joined by single spaces, so one string shows both who is
// there and in which order.
static std::string names_of(const PlayerList &list)
{
    std::string out;
    for (int32_t i = 0; i < list.count(); ++i)
        out += (i ? " " : "") + std::string(list.at(i)->get_name());
    return out;
}

// A new player with only its name changed. The tests hand the pointer to a roster and do not
// delete it themselves.
static Player *named(const char *name)
{
    Player *p = new Player;
    p->set_name(name);
    return p;
}

TEST_F(SettingsFile, MissingFileGivesTheDefaultsAndLeavesTheRosterAlone)
{
    // Values unlike the defaults, so the load has to put the defaults there itself.
    game_settings = {1, 2, 3, 4, 5};
    PlayerList roster;
    roster.push_front(named("Kept"));
    load_settings(path.c_str(), roster);
    EXPECT_EQ(current_settings(), DEFAULTS);
    EXPECT_EQ(names_of(roster), "Kept");
}

TEST_F(SettingsFile, EmptyRosterIsTheTwentyFourByteHeader)
{
    PlayerList roster;
    ASSERT_TRUE(save_settings(path.c_str(), roster)) << settings_save_error();
    // Low byte first: 0x20 0x03 is 0x0320 = 800, 0x58 0x02 is 600 and 0x4B is 75. The last four
    // bytes are the count of 0 players.
    const Bytes expected = {0x05, 0, 0, 0, 0x20, 0x03, 0, 0, 0x58, 0x02, 0, 0,
                            0x01, 0, 0, 0, 0x4B, 0,    0, 0, 0,    0,    0, 0};
    EXPECT_EQ(read_file(), expected);
    EXPECT_STREQ(settings_save_error(), "");
}

TEST_F(SettingsFile, OneNewPlayerIsTheSeventyOneByteExample)
{
    PlayerList roster;
    Player *p = new Player;
    // A new player's colour is drawn at random, so the expected bytes take it from the player
    // instead of a constant.
    int32_t colour = p->get_colour();
    roster.push_front(p);
    ASSERT_TRUE(save_settings(path.c_str(), roster));

    Bytes expected = header_bytes(DEFAULTS, 1);
    const Bytes record = {6, 0, 0, 0, 'P', 'l', 'a', 'y', 'e', 'r'};
    append(expected, record);
    append_le32(expected, colour);
    // Turn sound and control are 0, then come the keys up, left, right and down.
    for (int32_t v : {0, 0, 84, 82, 83, 85})
        append_le32(expected, v);
    expected.push_back(1);
    append_le32(expected, 0);
    append_le32(expected, 0);
    // 24 header bytes, 4 of name length, 6 of name, 28 for seven numbers, 1 active byte and 8 for
    // wins and losses.
    ASSERT_EQ(expected.size(), 71u);
    EXPECT_EQ(read_file(), expected);
}

// Saving goes from the head to the tail, while loading puts each record read in front of the ones
// before. One save and load therefore turns the roster round.
TEST_F(SettingsFile, PlayersAreWrittenFromTheHeadAndReadBackReversed)
{
    PlayerList roster;
    roster.push_front(named("C"));
    roster.push_front(named("B"));
    roster.push_front(named("A"));
    ASSERT_TRUE(save_settings(path.c_str(), roster));
    Bytes bytes = read_file();
    // A record with a one-letter name is 4 + 1 + 37 = 42 bytes; the checks below skip the 4 length
    // bytes to reach the letter.
    ASSERT_EQ(bytes.size(), 24u + 3 * 42);
    EXPECT_EQ(bytes[24 + 4], 'A');
    EXPECT_EQ(bytes[24 + 42 + 4], 'B');
    EXPECT_EQ(bytes[24 + 84 + 4], 'C');

    PlayerList loaded;
    load_settings(path.c_str(), loaded);
    EXPECT_EQ(names_of(loaded), "C B A");
}

// The loader must not correct odd player fields: out-of-range sounds, controls and keys have to
// come back unchanged, or saving would alter a file that was only read.
TEST_F(SettingsFile, EveryStoredFieldSurvivesAndOddValuesAreKept)
{
    RecordFields odd;
    odd.name = "";
    odd.colour = -1;
    odd.turn_sound = 99;
    odd.control = -7;
    odd.up = 9999, odd.left = -2, odd.right = 0, odd.down = 0x7FFFFFFF;
    // Neither 0 nor 1: it has to count as active and still be saved as the byte 2.
    odd.active = 2;
    odd.wins = 123456;
    odd.losses = 654321;
    RecordFields plain;
    plain.name = "Fifteen letters";
    Bytes file = header_bytes({7, 1024, 768, 0, 300}, 2);
    append(file, record_bytes(odd));
    append(file, record_bytes(plain));
    write_file(file);

    PlayerList roster;
    load_settings(path.c_str(), roster);
    ASSERT_EQ(roster.count(), 2);
    EXPECT_EQ(current_settings(), (std::vector<int32_t>{7, 1024, 768, 0, 300}));
    // The odd record is first in the file and so last in the roster.
    const Player *p = roster.at(1);
    EXPECT_STREQ(p->get_name(), "");
    EXPECT_TRUE(p->is_active());
    EXPECT_EQ(p->get_turn_sound(), 99);

    // Saved again, the records come out in the roster's (reversed) order,
    // each byte for byte as it was read.
    ASSERT_TRUE(save_settings(path.c_str(), roster));
    Bytes again = header_bytes({7, 1024, 768, 0, 300}, 2);
    append(again, record_bytes(plain));
    append(again, record_bytes(odd));
    EXPECT_EQ(read_file(), again);
}

TEST_F(SettingsFile, DamagedFilesLoadSafely)
{
    RecordFields first;
    first.name = "First";
    RecordFields second;
    second.name = "Second";
    const Bytes good_first = record_bytes(first);
    const Bytes good_second = record_bytes(second);
    // Each value differs from its default, so a result shows whether the settings came from the
    // file or were replaced.
    const std::vector<int32_t> stored = {9, 1024, 768, 0, 120};

    // The header's count is given apart from the records, so it can claim more or fewer than the
    // file holds. The good first record is in every file built here.
    auto file_with = [&](int32_t count, const Bytes &tail) {
        Bytes bytes = header_bytes(stored, count);
        append(bytes, good_first);
        append(bytes, tail);
        return bytes;
    };
    // Overwrites only the record's first four bytes; the name and fields behind the false length
    // stay as they were.
    auto with_length = [&](int32_t length) {
        Bytes bytes = good_second;
        Bytes field;
        append_le32(field, length);
        std::copy(field.begin(), field.end(), bytes.begin());
        return bytes;
    };
    // Lacks just the last byte, the top one of the losses.
    Bytes cut_second(good_second.begin(), good_second.end() - 1);
    // Its record cut to 50 bytes holds 4 length bytes and 46 of the 60 letters, hence the 46
    // letters expected in the table.
    RecordFields long_named;
    long_named.name = std::string(60, 'L');
    const Bytes long_record = record_bytes(long_named);
    // Long enough that the count still fits, but cut inside the name.
    Bytes cut_name(long_record.begin(), long_record.begin() + 50);
    Bytes speed_zero = file_with(2, good_second);
    // The speed is the header's first number: 9 is stored as 09 00 00 00, so clearing byte 0 makes
    // it 0.
    speed_zero[0] = 0;
    Bytes speed_negative = file_with(1, {});
    const Bytes header = header_bytes(stored, 1);
    // The top byte of the speed, which holds the sign: 9 becomes a negative number.
    speed_negative[3] = 0xFF;

    // A case that names no result expects SETTINGS_LOADED: damage in the count or the records does
    // not make the load fail.
    struct Case {
        const char *what;
        Bytes bytes;
        std::vector<int32_t> settings;
        std::string names;
        SettingsLoad result = SETTINGS_LOADED;
    };
    // The settings count as read once all 20 of their bytes are there: 19 bytes give the defaults,
    // 20 give the stored values and no players. A speed of zero or below is replaced alone, the
    // other four settings being kept. A negative name length ends the reading, with the players
    // before it kept.
    const Case cases[] = {
        {"empty file", {}, DEFAULTS, "", SETTINGS_DEFAULTS},
        {"header cut in the settings", Bytes(header.begin(), header.begin() + 19),
         DEFAULTS, "", SETTINGS_DEFAULTS},
        {"settings but no count", Bytes(header.begin(), header.begin() + 20), stored,
         ""},
        {"negative count", file_with(-1, good_second), stored, ""},
        {"zero count", file_with(0, good_second), stored, ""},
        {"huge count", file_with(0x7FFFFFFF, good_second), stored, "Second First"},
        {"count one beyond the records", file_with(3, good_second), stored,
         "Second First"},
        {"count beyond a cut record", file_with(3, cut_second), stored, "Second First"},
        {"negative name length", file_with(2, with_length(-5)), stored, "First"},
        // The name runs to the end of the file: "Second", then the zero
        // bytes of the colour end it.
        {"huge name length", file_with(2, with_length(0x7FFFFFF0)), stored, "Second First"},
        {"record cut off", file_with(2, cut_second), stored, "Second First"},
        {"name cut off", file_with(2, cut_name), stored, std::string(46, 'L') + " First"},
        {"speed zero", speed_zero, {5, 1024, 768, 0, 120}, "Second First"},
        {"speed negative", speed_negative, {5, 1024, 768, 0, 120}, "First"},
        {"bytes after the records", file_with(1, {1, 2, 3}), stored, "First"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(c.bytes);
        // Zeros are neither the defaults nor the stored values, so a setting the load left alone
        // would show.
        game_settings = {0, 0, 0, 0, 0};
        PlayerList roster;
        EXPECT_EQ(load_settings(path.c_str(), roster), c.result);
        EXPECT_EQ(current_settings(), c.settings);
        EXPECT_EQ(names_of(roster), c.names);
    }
}

// The fields of a record's 37 bytes after its name.
static RecordFields fields_of(const unsigned char *at, const std::string &name)
{
    // Reads one little-endian number and moves on. It changes the caller's at, so the calls below
    // must stay in the order of the file, with the single active byte between the keys and the
    // wins.
    auto get = [&at]() {
        // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does
        // not shift into the sign of an int.
        const uint32_t v = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 |
                           uint32_t(at[3]) << 24;
        at += 4;
        return static_cast<int32_t>(v);
    };
    RecordFields f;
    f.name = name;
    f.colour = get();
    f.turn_sound = get();
    f.control = get();
    f.up = get();
    f.left = get();
    f.right = get();
    f.down = get();
    f.active = *at++;
    f.wins = get();
    f.losses = get();
    return f;
}

// A file cut anywhere inside its last record still gives as many players as
// its count says: the cut one is first in the roster, with the name as far
// as it is there and each field from the file as far as its bytes are (a
// cut field takes the bytes there are into its low end), a new player's
// values beyond. A cut before the record's first byte leaves the roster at
// the records the file holds.
TEST_F(SettingsFile, AFileCutInsideItsLastRecordKeepsThatPlayerWithWhatWasRead)
{
    RecordFields ann;
    ann.name = "Ann";
    ann.colour = 0x07E0;
    ann.wins = 4;
    // Name, colour, turn sound, control, the keys up, left, right and down,
    // the active byte, wins and losses.
    const RecordFields cut = {"Cut Carlsson", 0x1234F800, 2, 1, 23, 1, 4, 19, 2, 9, 0x01020304};
    Bytes whole = header_bytes({7, 640, 480, 0, 80}, 2);
    append(whole, record_bytes(ann));
    // Where the last record begins: 24 header bytes and Ann's 44 make 68.
    const size_t last = whole.size();
    const Bytes last_record = record_bytes(cut);
    append(whole, last_record);
    // 4 length bytes and 12 letters: the fields begin at byte 16 of the record.
    const size_t name_end = 4 + cut.name.size();

    // From no byte of the 53-byte record up to all but one, so every place a cut can fall is
    // tried.
    for (size_t kept = 0; kept < last_record.size(); ++kept) {
        SCOPED_TRACE("cut after " + std::to_string(kept) + " bytes of the record");
        // A new player's values, its colour drawn as the loader's second
        // player draws it.
        random_seed(4242);
        {
            // Uses up the random draws that the loader spends on Ann, so that the next player made
            // here gets the colour of the loader's second player.
            Player first;
        }
        Player fresh;
        RecordFields fresh_fields;
        // Without a name the record is 4 length bytes and then the fields, so the fields start at
        // offset 4 whatever the cut name is.
        fresh_fields.name = "";
        fresh_fields.colour = fresh.get_colour();
        Bytes expected_bytes = record_bytes(fresh_fields);
        std::string expected_name;
        // With fewer than 4 bytes even the length is cut and the name stays empty. With kept at
        // 10, min(10, 16) - 4 leaves 6 letters, "Cut Ca".
        if (kept >= 4)
            expected_name = cut.name.substr(0, std::min(kept, name_end) - 4);
        // Lays the field bytes the file still has over a new player's. With kept at 18, bytes 16
        // and 17 replace the low half of the colour, and its high half stays as drawn.
        for (size_t i = name_end; i < kept; ++i)
            expected_bytes[4 + i - name_end] = last_record[i];
        const RecordFields expected = fields_of(expected_bytes.data() + 4, expected_name);

        write_file(Bytes(whole.begin(), whole.begin() + last + kept));
        // The same seed as for the expected player; without it the colours could not be compared.
        random_seed(4242);
        PlayerList roster;
        ASSERT_EQ(load_settings(path.c_str(), roster), SETTINGS_LOADED);
        // The cut falls exactly between two records, so no second player is begun although the
        // count says 2.
        if (kept == 0) {
            EXPECT_EQ(names_of(roster), "Ann");
            continue;
        }
        ASSERT_EQ(roster.count(), 2);
        EXPECT_EQ(std::string(roster.at(1)->get_name()), "Ann");
        EXPECT_EQ(roster.at(1)->get_wins(), 4);
        const Player *p = roster.at(0);
        EXPECT_EQ(std::string(p->get_name()), expected.name);
        EXPECT_EQ(p->get_colour(), expected.colour);
        EXPECT_EQ(p->get_turn_sound(), expected.turn_sound);
        EXPECT_EQ(p->get_control(), expected.control);
        int up, left, right, down;
        p->get_keys(&up, &left, &right, &down);
        EXPECT_EQ(std::vector<int>({up, left, right, down}),
                  std::vector<int>({expected.up, expected.left, expected.right, expected.down}));
        EXPECT_EQ(p->get_active_byte(), expected.active);
        EXPECT_EQ(p->get_wins(), expected.wins);
        EXPECT_EQ(p->get_losses(), expected.losses);
        // Not stored in the file: a player made from a cut record must still have a new player's
        // state in the round.
        EXPECT_FALSE(p->is_dead());
        EXPECT_EQ(p->get_x(), PLAYER_START_X);
        // The losses 0x01020304 are stored as 04 03 02 01. With the last byte gone, the top byte
        // is a new player's 0.
        if (kept == last_record.size() - 1) {
            // All but the top byte of losses: the rest as stored.
            EXPECT_EQ(p->get_wins(), 9);
            EXPECT_EQ(p->get_losses(), 0x00020304);
        }
        if (kept == name_end) {
            EXPECT_EQ(std::string(p->get_name()), cut.name);
            EXPECT_EQ(p->get_wins(), 0);
        }
    }
}

TEST_F(SettingsFile, AFolderInPlaceOfTheFileIsTreatedAsMissing)
{
    // Opening a folder for reading can succeed, so the loader has to notice it some other way than
    // by a failed open.
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    game_settings = {1, 2, 3, 4, 5};
    PlayerList roster;
    load_settings(path.c_str(), roster);
    EXPECT_EQ(current_settings(), DEFAULTS);
    EXPECT_EQ(roster.count(), 0);
}

TEST_F(SettingsFile, SaveReplacesTheFileWithOneReadableByAll)
{
    // Longer than the 24 bytes saved next, so any remains of the old file would show in the size.
    write_file(Bytes(200, 0xAA));
    // The mode of a new file depends on the process's umask, so it is fixed here. It is put back
    // before the ASSERT below, which could leave the test early.
    mode_t mask = umask(022);
    PlayerList roster;
    bool saved = save_settings(path.c_str(), roster);
    umask(mask);
    ASSERT_TRUE(saved) << settings_save_error();
    EXPECT_EQ(read_file().size(), 24u);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "temporary file left";
}

TEST_F(SettingsFile, FailedSavesReportWhyAndKeepTheOldFile)
{
    struct Case {
        const char *what;
        std::string target;
        std::string in_the_way; // a folder made first, where a file must go
        const char *reason;
    };
    const Case cases[] = {
        {"target is a folder", dir + "/folder.dat", dir + "/folder.dat",
         "Is a directory"},
        {"folder missing", dir + "/missing/config.dat", "", "No such file or directory"},
    };
    // Lies at path, beside the targets of the failing saves, and has to keep its 30 bytes through
    // each of them.
    const Bytes old_file(30, 0x5A);
    write_file(old_file);
    PlayerList roster;
    roster.push_front(named("New"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.in_the_way.empty()) {
            ASSERT_EQ(mkdir(c.in_the_way.c_str(), 0755), 0);
        }
        EXPECT_FALSE(save_settings(c.target.c_str(), roster));
        EXPECT_STREQ(settings_save_error(), c.reason);
        EXPECT_EQ(read_file(), old_file);
        struct stat info;
        if (!c.in_the_way.empty()) {
            // The folder in the way must still be a folder: a failed save may not remove or
            // replace it.
            ASSERT_EQ(stat(c.in_the_way.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            rmdir(c.in_the_way.c_str());
        }
        EXPECT_NE(access((c.target + ".tmp").c_str(), F_OK), 0);
    }
    // A good save afterwards clears the reason, and a folder in the way of
    // what used to be the one temporary name no longer stops it.
    const std::string old_temp_name = path + ".tmp";
    ASSERT_EQ(mkdir(old_temp_name.c_str(), 0755), 0);
    ASSERT_TRUE(save_settings(path.c_str(), roster)) << settings_save_error();
    EXPECT_STREQ(settings_save_error(), "");
    struct stat info;
    // The save had to work around the folder, not clear it away.
    ASSERT_EQ(stat(old_temp_name.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

// What a load in a child process gave: its result, the reason, the
// settings and the number of players.
struct LoadOutcome {
    // Stays -1 when the child sent no complete report.
    int result = -1;
    std::string error;
    std::vector<int32_t> settings;
    int players = -1;
    std::string skipped; // why the child could not set itself up
};

// Loads path in a child process, first made the user nobody when
// unprivileged is asked for and this is root, and after prepare (which
// returns a reason to skip, or ""). The child's address space can thus be
// limited without touching the test itself.
static LoadOutcome load_in_child(const std::string &path, bool unprivileged,
                                 const std::function<std::string()> &prepare = nullptr)
{
    // The child sends its outcome as four lines of text: the result, the reason, the settings with
    // a space after each, and the number of players. A child that could not be set up sends "skip"
    // and why.
    int fds[2];
    LoadOutcome outcome;
    if (pipe(fds) != 0) {
        outcome.skipped = "no pipe";
        return outcome;
    }
    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string text;
        const uid_t nobody = 65534;
        // The user is changed last: after setuid the process would no longer have the right to
        // change its groups.
        if (unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
            text = "skip\ncannot become the user nobody\n";
        } else if (std::string why = prepare ? prepare() : ""; !why.empty()) {
            text = "skip\n" + why + "\n";
        } else {
            PlayerList roster;
            int result = load_settings(path.c_str(), roster);
            text = std::to_string(result) + "\n" + settings_load_error() + "\n";
            for (int32_t v : current_settings())
                text += std::to_string(v) + " ";
            text += "\n" + std::to_string(roster.count()) + "\n";
        }
        ssize_t ignored = write(fds[1], text.data(), text.size());
        (void)ignored;
        // Ends the child at once, without the exit handlers it shares with the test program and
        // without returning into the test.
        _exit(0);
    }
    // The parent's copy of the write end must be closed first, or the read below would never see
    // the end of the pipe.
    close(fds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    close(fds[0]);
    // Waits only after the pipe is read to its end, so a child blocked on a full pipe cannot hold
    // up both sides.
    waitpid(pid, nullptr, 0);
    std::vector<std::string> lines;
    size_t start = 0;
    // An empty reason still gives a line of its own, so the line numbers used below stay the same.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (lines.size() >= 2 && lines[0] == "skip") {
        outcome.skipped = lines[1];
    } else if (lines.size() >= 4) {
        outcome.result = std::stoi(lines[0]);
        outcome.error = lines[1];
        for (size_t at = 0, end; (end = lines[2].find(' ', at)) != std::string::npos; at = end + 1)
            outcome.settings.push_back(std::stoi(lines[2].substr(at, end - at)));
        outcome.players = std::stoi(lines[3]);
    } else {
        // Fewer than four lines arrived, as when the child is killed while loading.
        outcome.error = "the child died: " + text;
    }
    return outcome;
}

TEST_F(SettingsFile, FileThatIsThereButCannotBeReadIsToldFromAMissingOne)
{
    // Other users may pass through the folder, so that only the file itself
    // stops them.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const uid_t nobody = 65534;
    const Bytes stored = header_bytes({7, 640, 480, 0, 90}, 0);
    struct Case {
        const char *what;
        std::function<int()> make; // makes path; 0 on success
        bool unprivileged;         // read as the user nobody
        bool needs_root;           // only root can set it up
        SettingsLoad result;
        const char *reason;
    };
    // Returns a function that makes the file when its case runs, not while the table is built. The
    // mode and owner are copied, because these parameters are gone by then. The | gives a nonzero
    // result if either call fails; without root the owner stays as it is.
    auto stored_file = [&](mode_t mode, uid_t owner) {
        return [&, mode, owner]() {
            write_file(stored);
            return chmod(path.c_str(), mode) | (geteuid() == 0 ? chown(path.c_str(), owner, owner) : 0);
        };
    };
    // What is no regular file counts as missing and gives no reason: folders, a FIFO, an endless
    // device. What is there but fails to open or read gives SETTINGS_UNREADABLE with the system's
    // text. A plain open of the FIFO would wait for a writer, and config.dat linked to itself
    // never resolves.
    const Case cases[] = {
        {"missing", [] { return 0; }, false, false, SETTINGS_DEFAULTS, ""},
        {"a folder", [&] { return mkdir(path.c_str(), 0755); }, false, false,
         SETTINGS_DEFAULTS, ""},
        {"a folder that may not be opened", [&] { return mkdir(path.c_str(), 0); }, true,
         false, SETTINGS_DEFAULTS, ""},
        {"a FIFO", [&] { return mkfifo(path.c_str(), 0644); }, false, false,
         SETTINGS_DEFAULTS, ""},
        {"a link to a device without end", [&] { return symlink("/dev/zero", path.c_str()); },
         false, false, SETTINGS_DEFAULTS, ""},
        {"a link going round", [&] { return symlink("config.dat", path.c_str()); }, false,
         false, SETTINGS_UNREADABLE, "Too many levels of symbolic links"},
        {"a read error", [&] { return symlink("/proc/self/mem", path.c_str()); }, false,
         false, SETTINGS_UNREADABLE, "Input/output error"},
        {"own file of mode 000", stored_file(0, nobody), true, false, SETTINGS_UNREADABLE,
         "Permission denied"},
        {"another user's file of mode 0600", stored_file(0600, 0), true, true,
         SETTINGS_UNREADABLE, "Permission denied"},
        {"readable file", stored_file(0644, 0), true, false, SETTINGS_LOADED, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Leaves out this one case; the GTEST_SKIP below ends the whole test instead.
        if (c.needs_root && geteuid() != 0) {
            std::printf("skipped %s: only root can give a file to another user\n", c.what);
            continue;
        }
        ASSERT_EQ(c.make(), 0) << std::strerror(errno);
        struct stat before;
        // lstat looks at a link itself and not at its target, so it also works for the link that
        // goes round.
        bool existed = lstat(path.c_str(), &before) == 0;
        LoadOutcome got = load_in_child(path, c.unprivileged);
        if (!got.skipped.empty())
            GTEST_SKIP() << got.skipped;
        EXPECT_EQ(got.result, c.result) << got.error;
        EXPECT_EQ(got.error, c.reason);
        if (c.result != SETTINGS_LOADED) {
            EXPECT_EQ(got.settings, DEFAULTS);
            EXPECT_EQ(got.players, 0);
        } else {
            EXPECT_EQ(got.settings, (std::vector<int32_t>{7, 640, 480, 0, 90}));
        }
        // Loading must leave what is at path alone: the same inode and modification time show it
        // was neither replaced nor written to.
        struct stat after;
        EXPECT_EQ(lstat(path.c_str(), &after) == 0, existed);
        if (existed) {
            EXPECT_EQ(after.st_mtime, before.st_mtime);
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
        // The cases leave folders, links, a FIFO or files at path, and the next one needs the name
        // free.
        std::string rm = "rm -rf '" + path + "'";
        ASSERT_EQ(system(rm.c_str()), 0);
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// The process's own address space in bytes (VmSize), 0 when unknown.
static size_t address_space_now()
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    size_t kib = 0;
    // The loop stops at the one line that matches; if none does, kib stays 0 and the caller skips
    // the test.
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmSize: %zu kB", &kib) == 1)
            break;
    std::fclose(f);
    return kib * 1024;
}
#endif

TEST_F(SettingsFile, MemoryFollowsWhatIsKeptNotTheSizeOfTheFile)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves a huge range of addresses for itself, far beyond such a limit.
    GTEST_SKIP() << "an address-space limit cannot be combined with AddressSanitizer";
#else
    // Sparse files, so that they cost no disk; the loading child may use
    // 256 MiB more address space than it has.
    const size_t GIB = size_t(1) << 30;
    Bytes claims_big_name = header_bytes({6, 640, 480, 1, 50}, 1);
    append_le32(claims_big_name, 0x60000000); // a 1.5 GiB name
    // The zeros read as a speed of 0, which becomes 5, and a count of 0, so nothing of the 2 GiB
    // needs keeping. The second file is complete: 24 header bytes, 41 of the record besides its
    // name, and the name. Its name cannot fit in the limit, yet the settings read before it are
    // kept.
    struct Case {
        const char *what;
        Bytes head;
        size_t size;
        SettingsLoad result;
        std::vector<int32_t> settings;
    } cases[] = {
        {"2 GiB of zeros", {}, 2 * GIB, SETTINGS_LOADED, {5, 0, 0, 0, 0}},
        {"one record with a 1.5 GiB name that is all there", claims_big_name,
         24 + 41 + 0x60000000, SETTINGS_OUT_OF_MEMORY, {6, 640, 480, 1, 50}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(c.head);
        // Extends the file with zeros that are not written to disk; the bytes of head stay in
        // front.
        ASSERT_EQ(truncate(path.c_str(), off_t(c.size)), 0);
        LoadOutcome got = load_in_child(path, false, []() -> std::string {
            size_t now = address_space_now();
            if (now == 0)
                return "the address space cannot be read";
            // 256 << 20 is 256 MiB on top of what the child already uses, far below either file's
            // size, so a loader that took in the whole file would run out.
            struct rlimit limit = {now + (size_t(256) << 20), now + (size_t(256) << 20)};
            return setrlimit(RLIMIT_AS, &limit) == 0 ? "" : "cannot limit the address space";
        });
        if (!got.skipped.empty())
            GTEST_SKIP() << got.skipped;
        // Running out of memory has to come back as an ordinary result; a child that died of it
        // would leave -1 here.
        EXPECT_EQ(got.result, c.result) << got.error;
        EXPECT_EQ(got.settings, c.settings);
        EXPECT_EQ(got.players, 0);
    }
#endif
}
