#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "persist/record.h"
#include "persist/settings.h"
#include "tests/support/headless.h"
#include "tests/unit/player_records.h"
#include "tests/unit/temp_folder.h"

static const std::vector<int32_t> DEFAULTS = {5, 800, 600, 1, 75};

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_screen(32, 32);
        ASSERT_FALSE(folder.path.empty());
        dir = folder.path;
        path = dir + "/config.dat";
        game_settings = {5, 800, 600, 1, 75};
    }

    void write_file(const Bytes &bytes)
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) {
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
    }

    Bytes read_file()
    {
        Bytes bytes;
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f)
            return bytes;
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

static std::string names_of(const PlayerList &list)
{
    std::string out;
    for (int32_t i = 0; i < list.count(); ++i)
        out += (i ? " " : "") + std::string(list.at(i)->get_name());
    return out;
}

static Player *named(const char *name)
{
    Player *p = new Player;
    p->set_name(name);
    return p;
}

TEST_F(SettingsFile, MissingFileGivesTheDefaultsAndLeavesTheRosterAlone)
{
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
    const Bytes expected = {0x05, 0, 0, 0, 0x20, 0x03, 0, 0, 0x58, 0x02, 0, 0,
                            0x01, 0, 0, 0, 0x4B, 0,    0, 0, 0,    0,    0, 0};
    EXPECT_EQ(read_file(), expected);
    EXPECT_STREQ(settings_save_error(), "");
}

TEST_F(SettingsFile, OneNewPlayerIsTheSeventyOneByteExample)
{
    PlayerList roster;
    Player *p = new Player;
    int32_t colour = p->get_colour();
    roster.push_front(p);
    ASSERT_TRUE(save_settings(path.c_str(), roster));

    Bytes expected = header_bytes(DEFAULTS, 1);
    const Bytes record = {6, 0, 0, 0, 'P', 'l', 'a', 'y', 'e', 'r'};
    append(expected, record);
    append_le32(expected, colour);
    for (int32_t v : {0, 0, 84, 82, 83, 85})
        append_le32(expected, v);
    expected.push_back(1);
    append_le32(expected, 0);
    append_le32(expected, 0);
    ASSERT_EQ(expected.size(), 71u);
    EXPECT_EQ(read_file(), expected);
}

TEST_F(SettingsFile, PlayersAreWrittenFromTheHeadAndReadBackReversed)
{
    PlayerList roster;
    roster.push_front(named("C"));
    roster.push_front(named("B"));
    roster.push_front(named("A"));
    ASSERT_TRUE(save_settings(path.c_str(), roster));
    Bytes bytes = read_file();
    ASSERT_EQ(bytes.size(), 24u + 3 * 42);
    EXPECT_EQ(bytes[24 + 4], 'A');
    EXPECT_EQ(bytes[24 + 42 + 4], 'B');
    EXPECT_EQ(bytes[24 + 84 + 4], 'C');

    PlayerList loaded;
    load_settings(path.c_str(), loaded);
    EXPECT_EQ(names_of(loaded), "C B A");
}

TEST_F(SettingsFile, EveryStoredFieldSurvivesAndOddValuesAreKept)
{
    RecordFields odd;
    odd.name = "";
    odd.colour = -1;
    odd.turn_sound = 99;
    odd.control = -7;
    odd.up = 9999, odd.left = -2, odd.right = 0, odd.down = 0x7FFFFFFF;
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
    const std::vector<int32_t> stored = {9, 1024, 768, 0, 120};

    auto file_with = [&](int32_t count, const Bytes &tail) {
        Bytes bytes = header_bytes(stored, count);
        append(bytes, good_first);
        append(bytes, tail);
        return bytes;
    };
    auto with_length = [&](int32_t length) {
        Bytes bytes = good_second;
        Bytes field;
        append_le32(field, length);
        std::copy(field.begin(), field.end(), bytes.begin());
        return bytes;
    };
    Bytes cut_second(good_second.begin(), good_second.end() - 1);
    RecordFields long_named;
    long_named.name = std::string(60, 'L');
    const Bytes long_record = record_bytes(long_named);
    // Long enough that the count still fits, but cut inside the name.
    Bytes cut_name(long_record.begin(), long_record.begin() + 50);
    Bytes speed_zero = file_with(2, good_second);
    speed_zero[0] = 0;
    Bytes speed_negative = file_with(1, {});
    const Bytes header = header_bytes(stored, 1);
    speed_negative[3] = 0xFF;

    struct Case {
        const char *what;
        Bytes bytes;
        std::vector<int32_t> settings;
        const char *names;
    };
    const Case cases[] = {
        {"empty file", {}, DEFAULTS, ""},
        {"header cut in the settings", Bytes(header.begin(), header.begin() + 19),
         DEFAULTS, ""},
        {"settings but no count", Bytes(header.begin(), header.begin() + 20), stored,
         ""},
        {"negative count", file_with(-1, good_second), stored, ""},
        {"zero count", file_with(0, good_second), stored, ""},
        {"huge count", file_with(0x7FFFFFFF, good_second), stored, "Second First"},
        {"count one beyond the records", file_with(3, good_second), stored,
         "Second First"},
        {"count beyond a cut record", file_with(3, cut_second), stored, "First"},
        {"negative name length", file_with(2, with_length(-5)), stored, "First"},
        {"huge name length", file_with(2, with_length(0x7FFFFFF0)), stored, "First"},
        {"record cut off", file_with(2, cut_second), stored, "First"},
        {"name cut off", file_with(2, cut_name), stored, "First"},
        {"speed zero", speed_zero, {5, 1024, 768, 0, 120}, "Second First"},
        {"speed negative", speed_negative, {5, 1024, 768, 0, 120}, "First"},
        {"bytes after the records", file_with(1, {1, 2, 3}), stored, "First"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_file(c.bytes);
        game_settings = {0, 0, 0, 0, 0};
        PlayerList roster;
        load_settings(path.c_str(), roster);
        EXPECT_EQ(current_settings(), c.settings);
        EXPECT_EQ(names_of(roster), c.names);
    }
}

TEST_F(SettingsFile, AFolderInPlaceOfTheFileIsTreatedAsMissing)
{
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    game_settings = {1, 2, 3, 4, 5};
    PlayerList roster;
    load_settings(path.c_str(), roster);
    EXPECT_EQ(current_settings(), DEFAULTS);
    EXPECT_EQ(roster.count(), 0);
}

TEST_F(SettingsFile, SaveReplacesTheFileWithOneReadableByAll)
{
    write_file(Bytes(200, 0xAA));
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
    ASSERT_EQ(stat(old_temp_name.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}
