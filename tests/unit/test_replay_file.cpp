// The replay file: the exact bytes of a recording, the round trip through
// the file, the reader's refusals of damaged and cut-short bytes, and the
// folder of saved replays with its names and its pruning.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "persist/folder_lock.h"
#include "persist/replay_file.h"
#include "persist/replay_folder.h"
#include "tests/unit/replay_recordings.h"
#include "tests/unit/temp_folder.h"

namespace {

// Tests of reading, writing, naming, pruning and listing replays, built around two sample
// recordings, small and large. One hand-written byte sequence of the small recording pins the
// format: the encoder must give exactly those bytes, and the damage tests change single fields of
// a copy at known offsets. The decoder and the file reader are handed a recording that already
// holds something, so that a refusal can be shown to leave it as it was. The folder tests save
// rounds at fixed seconds in a temporary folder and compare the sorted names left there.
typedef std::vector<unsigned char> Bytes;

// Writes the low byte first whatever the machine's own byte order: 0x01020304 becomes 04 03 02 01.
// The expected bytes must not depend on the host, or the test would not pin the format.
void put32(Bytes &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// small_recording() written out field by field, as the format describes it.
Bytes small_recording_bytes()
{
    // The header is these four bytes and ten words, 44 bytes in all. The two players add 19 and
    // 18, the command count 4 and the two commands 14, which makes 99.
    Bytes b = {'C', 'R', 'R', 'P'};
    // The second to last word, at offset 36, is the step count of 40, and the last, at offset 40,
    // the player count. The damage tests write to the header by such offsets, so a new field here
    // moves them.
    for (uint32_t v : {1u, 5u, 800u, 600u, 1u, 75u, 0x01020304u, 75u, 40u, 2u})
        put32(b, v);
    // A player is a length word, the name's bytes with no terminating zero, and three more words:
    // 16 bytes plus the name, so 19 for "Ann" and 18 for "Bo".
    put32(b, 3);
    b.insert(b.end(), {'A', 'n', 'n'});
    for (uint32_t v : {0x1234u, 2u, 0u})
        put32(b, v);
    put32(b, 2);
    b.insert(b.end(), {'B', 'o'});
    for (uint32_t v : {0x7befu, 6u, 1u})
        put32(b, v);
    // The command count, then records of 7 bytes: the step in four, the worm in two and the
    // steering command in one. Both commands here are for worm 1, at steps 3 and 9.
    put32(b, 2);
    b.insert(b.end(), {3, 0, 0, 0, 1, 0, STEER_UP});
    b.insert(b.end(), {9, 0, 0, 0, 1, 0, STEER_NONE});
    return b;
}

bool decode(const Bytes &bytes, RoundRecording &out, std::string &reason)
{
    return decode_replay(bytes.data(), bytes.size(), out, reason);
}

// The offset of the first command record of small_recording_bytes().
constexpr size_t SMALL_FIRST_COMMAND = REPLAY_HEADER_BYTES + 16 + 3 + 16 + 2 + 4;

// An ASSERT in a helper only returns from the helper: when the file can't be opened the failure is
// recorded, but the calling test goes on.
void write_bytes(const std::string &path, const Bytes &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The data pointer of an empty vector may be null, so it is not handed to fwrite; opening the
    // file has already made it, empty.
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

// Leaves out names that begin with a dot, "." and ".." among them, and gives an empty list for a
// folder that can't be opened. Tests that look for leftovers compare the whole list, so an
// unexpected file fails them as much as a missing one.
std::vector<std::string> files_in(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    // readdir gives names in no set order; sorted, the list can be compared with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

// For a path without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is
// returned.
std::string base_name(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
}

} // namespace

// The size is checked apart from the bytes, so that a slip in the hand-written sequence shows as
// such and not as a fault of the encoder.
TEST(ReplayBytes, SmallRecordingGivesTheDocumentedBytes)
{
    EXPECT_EQ(small_recording_bytes().size(), 99u);
    EXPECT_EQ(encode_replay(small_recording()), small_recording_bytes());
}

TEST(ReplayBytes, RecordingsSurviveEncodeAndDecode)
{
    for (const RoundRecording &original : {small_recording(), large_recording()}) {
        RoundRecording back;
        std::string reason;
        ASSERT_TRUE(decode(encode_replay(original), back, reason)) << reason;
        EXPECT_TRUE(back == original);
    }
}

// Decodes each proper prefix of an encoded recording, from 0 bytes to one less than the whole. A
// prefix must be refused as empty or cut short, never as damaged, since what is there is still
// correct.
TEST(ReplayBytes, EveryCutIsRefusedAndLeavesTheRecordingAlone)
{
    const Bytes whole = encode_replay(large_recording());
    // Differs from the recording being decoded, so fields filled in before the refusal would show
    // in the comparison.
    const RoundRecording before = small_recording();
    for (size_t size = 0; size < whole.size(); ++size) {
        RoundRecording out = before;
        std::string reason;
        ASSERT_FALSE(decode_replay(whole.data(), size, out, reason)) << size;
        EXPECT_TRUE(reason == "empty" || reason.rfind("cut short", 0) == 0)
            << size << ": " << reason;
        ASSERT_TRUE(out == before) << size;
    }
}

// Each case changes a fresh copy of the small recording's bytes and expects one exact reason,
// which also settles which check comes first when a change breaks several things.
TEST(ReplayBytes, DamagedBytesAreRefusedWithTheirReason)
{
    struct Case {
        const char *what;
        std::function<void(Bytes &)> damage;
        // Null stands for the reason "damaged: fewer than two players", which the loop below puts
        // in.
        const char *reason;
    };
    const size_t players = 40;      // offset of the player count
    const size_t command = SMALL_FIRST_COMMAND;
    // Offsets are bytes of small_recording_bytes(). A player count of 0xffff is still within the
    // limit, so it fails on the file's size, while 0xffffffff is refused as a number. At the first
    // command, +4 is its worm and +6 its steering; +7 is the low byte of the second command's
    // step, 9 at first. Set to 40 it lies past the last of the 40 steps, numbered 0 to 39; set to
    // 2 it comes before step 3; set to 3 it repeats worm 1 within step 3.
    const Case cases[] = {
        {"magic", [](Bytes &b) { b[3] = 'Q'; }, "not a replay file (no replay magic at its start)"},
        {"version", [](Bytes &b) { b[4] = 4; },
         "format version 4 is unknown (this program reads versions 1 to 3)"},
        {"version 0", [](Bytes &b) { b[4] = 0; },
         "format version 0 is unknown (this program reads versions 1 to 3)"},
        {"version 2 without its options", [](Bytes &b) { b[4] = 2; b.resize(44); },
         "cut short (inside the options)"},
        {"speed 0", [](Bytes &b) { b[8] = 0; }, "damaged: a speed below 1 ms"},
        {"random state 0", [](Bytes &b) { std::fill(b.begin() + 28, b.begin() + 32, 0); },
         "damaged: a random state no seed gives"},
        {"random state 2^31-1", [](Bytes &b) { b[28] = 0xff; b[29] = 0xff; b[30] = 0xff; b[31] = 0x7f; },
         "damaged: a random state no seed gives"},
        {"one player", [&](Bytes &b) { b[players] = 1; }, nullptr},
        {"huge player count", [&](Bytes &b) { std::fill(b.begin() + players, b.begin() + players + 4, 0xff); },
         "damaged: more players than worms can be numbered"},
        {"players past the end", [&](Bytes &b) { b[players] = 0xff; b[players + 1] = 0xff; },
         "cut short (the players do not fit in the file)"},
        {"huge name", [&](Bytes &b) { std::fill(b.begin() + players + 4, b.begin() + players + 8, 0xff); },
         "cut short (inside a player's name)"},
        {"huge command count", [&](Bytes &b) { std::fill(b.begin() + command - 4, b.begin() + command, 0xff); },
         "cut short (the commands do not fit in the file)"},
        {"worm 2 of 2", [&](Bytes &b) { b[command + 4] = 2; },
         "damaged: a command for a worm that is not there"},
        {"command 5", [&](Bytes &b) { b[command + 6] = STEER_COMMAND_END; },
         "damaged: an unknown steering command"},
        {"step at the end", [&](Bytes &b) { b[command + 7] = 40; },
         "damaged: a command after the last step"},
        {"steps back", [&](Bytes &b) { b[command + 7] = 2; }, "damaged: commands out of order"},
        {"same worm twice in a step", [&](Bytes &b) { b[command + 7] = 3; },
         "damaged: commands out of order"},
        {"a byte after the end", [](Bytes &b) { b.push_back(0); },
         "damaged: bytes after the end of the recording"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = small_recording_bytes();
        c.damage(bytes);
        // The large recording, as the damaged bytes come from the small one: a decoder that wrote
        // to its output before it had checked everything would be noticed.
        RoundRecording out = large_recording();
        std::string reason;
        EXPECT_FALSE(decode(bytes, out, reason));
        EXPECT_EQ(reason, c.reason ? c.reason : "damaged: fewer than two players");
        EXPECT_TRUE(out == large_recording());
    }
}

// Commands must rise by step and, within a step, by worm; here worm 1 comes before worm 0 in step
// 3. The encoder writes commands in the order given, which is why it can produce the bad bytes.
TEST(ReplayBytes, OutOfOrderWormsWithinAStepAreRefused)
{
    RoundRecording r = small_recording();
    r.commands = {{3, 1, STEER_UP}, {3, 0, STEER_DOWN}};
    RoundRecording out;
    std::string reason;
    EXPECT_FALSE(decode(encode_replay(r), out, reason));
    EXPECT_EQ(reason, "damaged: commands out of order");
}

TEST(ReplayFile, WrittenFileReadsBackAndLeavesNothingElse)
{
    TempFolder folder;
    const std::string path = folder.path + "/round.replay";
    std::string reason;
    ASSERT_TRUE(write_replay_file(path.c_str(), small_recording(), reason)) << reason;
    // Written over an older file, which is replaced whole.
    ASSERT_TRUE(write_replay_file(path.c_str(), large_recording(), reason)) << reason;
    // The exact list also shows that neither write left a temporary file beside the replay.
    EXPECT_EQ(files_in(folder.path), std::vector<std::string>{"round.replay"});
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The umask can only be read by setting it, so the lambda sets 0 and puts the old value back
    // at once. With a umask of 022 the file must be 0644; one left with the 0600 that mkstemp
    // gives would fail.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~[] { mode_t m = umask(0); umask(m); return m; }());
    RoundRecording back;
    ASSERT_TRUE(read_replay_file(path.c_str(), back, reason)) << reason;
    EXPECT_TRUE(back == large_recording());
}

// The reader passes on the system's own error text where opening or reading fails, and gives its
// own reason for something that opens but is no regular file, such as /dev/null. No refusal may
// touch the recording passed in.
TEST(ReplayFile, UnreadableFilesSayWhy)
{
    TempFolder folder;
    const std::string empty = folder.path + "/empty.replay";
    write_bytes(empty, {});
    const std::string cut = folder.path + "/cut.replay";
    Bytes bytes = small_recording_bytes();
    // One byte short: the count promises two commands, 14 bytes, and 13 are left.
    bytes.resize(bytes.size() - 1);
    write_bytes(cut, bytes);
    struct Case {
        std::string path;
        const char *reason;
    } cases[] = {
        {folder.path + "/missing.replay", "No such file or directory"},
        {folder.path, "Is a directory"},
        {"/dev/null", "not a regular file"},
        {empty, "empty"},
        {cut, "cut short (the commands do not fit in the file)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        RoundRecording out = small_recording();
        std::string reason;
        EXPECT_FALSE(read_replay_file(c.path.c_str(), out, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_TRUE(out == small_recording());
    }
}

TEST(ReplayFile, FailedWritesLeaveNoFileBehind)
{
    TempFolder folder;
    // A plain file used as a folder in the path, which makes the system refuse with "Not a
    // directory".
    const std::string plain = folder.path + "/plain";
    write_bytes(plain, {'x'});
    std::string reason;
    EXPECT_FALSE(write_replay_file((plain + "/a.replay").c_str(), small_recording(), reason));
    EXPECT_EQ(reason, "Not a directory");
    EXPECT_FALSE(write_replay_file((folder.path + "/no/a.replay").c_str(), small_recording(), reason));
    EXPECT_EQ(reason, "No such file or directory");

    // A file-size limit below the recording's size, in a child process.
    const std::string limited = folder.path + "/limited.replay";
    // The limit holds for a whole process and a lowered hard limit can't in general be raised
    // again, so it is set in a child and the other tests keep theirs.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process that writes past the limit. Ignored, it lets the
        // write fail with EFBIG, which is the "File too large" expected below.
        signal(SIGXFSZ, SIG_IGN);
        // 100 bytes would hold the small recording, which takes 99, so the child writes the large
        // one.
        struct rlimit limit = {100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string why;
        bool written = write_replay_file(limited.c_str(), large_recording(), why);
        // _exit and not exit or return: the child must not run the parent's destructors and exit
        // handlers or go on with the tests. Status 0 means that the write failed for the expected
        // reason.
        _exit(!written && why == "File too large" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Checks the leftovers of all three failed writes at once: only the file the test made itself
    // is there.
    EXPECT_EQ(files_in(folder.path), std::vector<std::string>{"plain"});
}

// Gives each test a path for a replay folder inside a fresh temporary one. The folder itself is
// not made: a test that puts files there before the first save must call mkdir.
class ReplayFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected names are written out in UTC, so the zone is fixed before any name is made;
        // tzset makes the C library take the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        folder = tmp.path + "/replays";
    }
    TempFolder tmp;
    std::string folder;
};

// 2026-12-21 01:44:33 UTC.
constexpr time_t SOME_SECOND = 1797817473;

// Names must sort as text in the order of their times. The number is padded to two digits so that
// _02 comes before _10, and _99 of one second still comes before the next second's name.
TEST_F(ReplayFolder, NamesFollowTheDateAndTime)
{
    EXPECT_EQ(replay_folder_beside("config.dat"), "replays");
    EXPECT_EQ(replay_folder_beside("/home/a/config.dat"), "/home/a/replays");
    EXPECT_EQ(replay_file_name(SOME_SECOND), "2026-12-21_01-44-33.replay");
    EXPECT_EQ(replay_file_name(SOME_SECOND, 2), "2026-12-21_01-44-33_02.replay");
    EXPECT_LT(replay_file_name(SOME_SECOND, 2), replay_file_name(SOME_SECOND, 10));
    EXPECT_LT(replay_file_name(SOME_SECOND, 99), replay_file_name(SOME_SECOND + 1));
    // A name counts only if it matches from end to end: a one-digit number, a letter among the
    // digits, or anything after ".replay" rules it out. Pruning and listing must pass over such
    // files.
    const struct {
        const char *name;
        bool replay;
    } names[] = {
        {"2026-12-21_01-44-33.replay", true},
        {"2026-12-21_01-44-33_02.replay", true},
        {"2026-12-21_01-44-33.replay.Ab12Cd", false}, // a temporary file
        {"2026-12-21_01-44-33_2.replay", false},
        {"2026-12-21 01-44-33.replay", false},
        {"2026-12-21_01-44-3x.replay", false},
        {"2026-12-21_01-44-33.replayx", false},
        {"notes.replay", false},
        {".replay", false},
    };
    for (const auto &n : names)
        EXPECT_EQ(is_replay_file_name(n.name), n.replay) << n.name;
}

// The folder does not exist yet, so the first save has to make it. The second save, for the same
// second, must take the next free name and leave the first file's contents alone.
TEST_F(ReplayFolder, SavesIntoANewFolderWithAFreeName)
{
    std::string first, second, reason;
    ASSERT_TRUE(save_round_replay(folder.c_str(), small_recording(), SOME_SECOND, first, reason))
        << reason;
    ASSERT_TRUE(save_round_replay(folder.c_str(), large_recording(), SOME_SECOND, second, reason))
        << reason;
    EXPECT_EQ(first, folder + "/2026-12-21_01-44-33.replay");
    EXPECT_EQ(second, folder + "/2026-12-21_01-44-33_02.replay");
    RoundRecording back;
    ASSERT_TRUE(read_replay_file(first.c_str(), back, reason)) << reason;
    EXPECT_TRUE(back == small_recording());
    ASSERT_TRUE(read_replay_file(second.c_str(), back, reason)) << reason;
    EXPECT_TRUE(back == large_recording());
}

// Sets the time path was last written to second (and no nanoseconds).
void set_written(const std::string &path, time_t second)
{
    // The first entry is the time of last access, the second that of last modification.
    struct timespec times[2] = {{second, 0}, {second, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Saves 60 rounds among 54 other entries; the 50 rounds written last must remain, along with all
// 54 others.
TEST_F(ReplayFolder, KeepsTheNewestFiftyByTheTimeWrittenAndNothingElseIsTouched)
{
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // Files that are no replay of the game's though their names say so: 50
    // empty ones named for 2099, a text file, a FIFO (never opened so that
    // it blocks), a temporary file of a write, a file of another name.
    std::vector<std::string> others = {"2026-12-21_01-44-33.replay.tmp0123456789", "notes.txt",
                                       "2026-12-21_01-44-34.replay"};
    for (const std::string &name : others)
        write_bytes(folder + "/" + name, {'x'});
    ASSERT_EQ(mkfifo((folder + "/2026-12-21_01-44-36.replay").c_str(), 0644), 0);
    others.push_back("2026-12-21_01-44-36.replay");
    // Far later than SOME_SECOND, so pruning that went by names would count these 50 empty files
    // as the newest and remove the real replays.
    const time_t year_2099 = 4102444800;
    for (int i = 0; i < 50; ++i) {
        others.push_back(replay_file_name(year_2099 + i));
        write_bytes(folder + "/" + others.back(), {});
    }
    // Rounds saved with names that say nothing of their order: the times
    // they were written decide which are the newest.
    std::string written, reason;
    std::vector<std::string> saved;
    for (int i = 0; i < 60; ++i) {
        // 37 and 60 share no factor, so the 60 rounds get 60 different minutes in mixed order: 0,
        // 37, 14, 51 and so on. All of them end in second 33, so none meets the names ending in 34
        // and 36 above and none needs a number.
        const time_t named = SOME_SECOND + 60 * ((i * 37) % 60);
        ASSERT_TRUE(save_round_replay(folder.c_str(), small_recording(), named, written, reason))
            << reason;
        EXPECT_EQ(written, folder + "/" + replay_file_name(named));
        // Set after each save, as rounds saved in a quick loop could otherwise share a time. The
        // save of round 50 then finds round 0 the oldest, and so on until round 59 pushes out
        // round 9.
        set_written(written, SOME_SECOND + i);
        saved.push_back(base_name(written));
    }
    std::vector<std::string> expected = others;
    // Rounds 0 to 9 are gone, 10 to 59 are kept.
    expected.insert(expected.end(), saved.begin() + 10, saved.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_in(folder), expected);
}

TEST_F(ReplayFolder, NewestFileByItsTimeIsKeptEvenWhenOthersClaimTheFuture)
{
    // Fifty replays the game wrote, dated 2099 by their times: the one
    // written now is still never the one removed.
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string written, reason;
    // Fills the folder exactly to the limit, so that the save below has to remove one file.
    for (int i = 0; i < REPLAYS_KEPT; ++i) {
        ASSERT_TRUE(write_replay_file((folder + "/" + replay_file_name(SOME_SECOND + i)).c_str(),
                                      small_recording(), reason));
        set_written(folder + "/" + replay_file_name(SOME_SECOND + i), 4102444800 + i);
    }
    // This file gets the present time, earlier than those set above, so by time alone it would be
    // the first to go. The save must spare the file it has just written.
    ASSERT_TRUE(save_round_replay(folder.c_str(), large_recording(), SOME_SECOND + 3600, written,
                                  reason))
        << reason;
    RoundRecording back;
    ASSERT_TRUE(read_replay_file(written.c_str(), back, reason)) << reason;
    EXPECT_TRUE(back == large_recording());
    std::vector<std::string> names = files_in(folder);
    EXPECT_EQ(names.size(), static_cast<size_t>(REPLAYS_KEPT));
    // The oldest by its time went: the first one written.
    EXPECT_EQ(std::count(names.begin(), names.end(), replay_file_name(SOME_SECOND)), 0);
}

// The room is 90 % of free space plus the replays' own bytes, at most REPLAYS_BYTES_MAX. With 200
// KiB free that is 204800 * 0.9 = 184320, and the same with 100 KiB free and 100 KiB in replays:
// counting their bytes keeps the room from shrinking as replays fill the disk.
TEST(ReplayRoom, LeastOfTheCapAndNinetyPercentOfWhatReplaysShareWithTheFreeSpace)
{
    const struct {
        uint64_t free_bytes, replay_bytes, room;
    } cases[] = {
        {200 << 10, 0, 184320},                 // 90 % of a small disk's free space
        {100 << 10, 100 << 10, 184320},         // the replays' own share counts
        {0, 0, 0},                              // a full disk takes none
        {1ull << 40, 0, REPLAYS_BYTES_MAX},     // a large disk: the cap
        {UINT64_MAX / 2, 0, REPLAYS_BYTES_MAX}, // no overflow
    };
    for (const auto &c : cases)
        EXPECT_EQ(replay_room(c.free_bytes, c.replay_bytes), c.room) << c.free_bytes;
}

// The writer applies the reader's limit before anything reaches the disk: 65536 players are
// refused, 65535 are written and read back.
TEST(ReplayFile, RecordingsTheReaderWouldRefuseAreNotWritten)
{
    TempFolder folder;
    const std::string path = folder.path + "/many.replay";
    RoundRecording many = small_recording();
    many.players.resize(REPLAY_PLAYERS_MAX + 1, many.players[0]);
    std::string reason;
    EXPECT_FALSE(write_replay_file(path.c_str(), many, reason));
    EXPECT_EQ(reason, "more players than a replay can number (65535)");
    many.players.resize(REPLAY_PLAYERS_MAX);
    ASSERT_TRUE(write_replay_file(path.c_str(), many, reason)) << reason;
    RoundRecording back;
    ASSERT_TRUE(read_replay_file(path.c_str(), back, reason)) << reason;
    EXPECT_EQ(back.players.size(), static_cast<size_t>(REPLAY_PLAYERS_MAX));

    EXPECT_EQ(files_in(folder.path), std::vector<std::string>{"many.replay"});
}

// A reader that blocked on the FIFO would show here as a test that never ends, not as a failed
// check.
TEST(ReplayFile, FifoIsRefusedAtOnce)
{
    TempFolder folder;
    const std::string fifo = folder.path + "/p.replay";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    RoundRecording out = small_recording();
    std::string reason;
    // With no writer an ordinary open would wait for ever.
    EXPECT_FALSE(read_replay_file(fifo.c_str(), out, reason));
    EXPECT_EQ(reason, "not a regular file");
    EXPECT_TRUE(out == small_recording());
}

// A failed save must neither replace what stands at the folder's path nor set the path it would
// have returned.
TEST_F(ReplayFolder, AFolderThatIsAFileFailsAndStaysAFile)
{
    write_bytes(folder, {'x'});
    std::string written = "unchanged", reason;
    EXPECT_FALSE(save_round_replay(folder.c_str(), small_recording(), SOME_SECOND, written, reason));
    EXPECT_EQ(reason, "Not a directory");
    EXPECT_EQ(written, "unchanged");
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

// Removes only files that have a replay's name plus a temporary ending and that nobody has locked,
// and only while the game holds the lock on the parent folder.
TEST_F(ReplayFolder, WritesLeftByAKillAreRemovedWhereTheGameHoldsItsFolder)
{
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string abandoned = folder + "/2026-12-21_01-44-33.replay.tmp0123456789";
    const std::string in_use = folder + "/2026-12-21_01-44-34.replay.tmpabcdefghij";
    const std::string not_ours = folder + "/notes.txt.tmp0123456789";
    for (const std::string &path : {abandoned, in_use, not_ours})
        write_bytes(path, {'x'});
    // A writer still at work holds its temporary file locked.
    const int writer = open(in_use.c_str(), O_RDONLY);
    ASSERT_GE(writer, 0);
    // A flock lock belongs to the open file and not to the process, so another open of the same
    // file meets it even within this test. It must be held until the removal has run, which is why
    // the descriptor is closed only afterwards.
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    const std::vector<std::string> all = files_in(folder);
    // Not where another game may be at work: the folder is not held.
    EXPECT_EQ(remove_abandoned_replay_files(folder.c_str()), 0);
    EXPECT_EQ(files_in(folder), all);
    // Locks the folder that contains the replay folder, not the replay folder itself.
    ASSERT_EQ(lock_folder(tmp.path.c_str()), FOLDER_LOCKED);
    // EXPECT and not ASSERT, so that a wrong count still reaches unlock_folder and close and the
    // lock does not last into later tests.
    EXPECT_EQ(remove_abandoned_replay_files(folder.c_str()), 1);
    unlock_folder();
    close(writer);
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{base_name(in_use), base_name(not_ours)}));
}

// The list goes by name, latest first, and keeps a damaged replay with its reason instead of
// hiding it. Files whose names are not a replay's are left out, even when their contents would
// decode, as those of notes.replay would.
TEST_F(ReplayFolder, ListsEveryReplayNewestFirstTheDamagedAmongThem)
{
    std::string written, reason;
    // Two rounds in one second, one a second earlier; written oldest last,
    // so that the order comes from the names and not from the writes.
    ASSERT_TRUE(save_round_replay(folder.c_str(), large_recording(), SOME_SECOND + 1, written,
                                  reason))
        << reason;
    ASSERT_TRUE(save_round_replay(folder.c_str(), small_recording(), SOME_SECOND + 1, written,
                                  reason))
        << reason;
    ASSERT_TRUE(save_round_replay(folder.c_str(), small_recording(), SOME_SECOND, written, reason))
        << reason;
    Bytes cut = encode_replay(small_recording());
    cut.resize(cut.size() - 3);
    write_bytes(folder + "/2026-12-21_01-44-40.replay", cut);
    write_bytes(folder + "/notes.replay", encode_replay(small_recording()));
    write_bytes(folder + "/2026-12-21_01-44-50.replay.tmp0123456789", {'x'});

    const std::vector<SavedReplay> listed = list_saved_replays(folder.c_str());
    // Stops the test on a wrong count, as the lines below index the list and the four names
    // directly.
    ASSERT_EQ(listed.size(), 4u);
    // In the second they share, the _02 file counts as the newer and comes first: '_' sorts after
    // '.', so its name is the greater.
    const char *const names[] = {"2026-12-21_01-44-40.replay", "2026-12-21_01-44-34_02.replay",
                                 "2026-12-21_01-44-34.replay", "2026-12-21_01-44-33.replay"};
    for (size_t i = 0; i < listed.size(); ++i)
        EXPECT_EQ(listed[i].name, names[i]) << i;
    EXPECT_FALSE(listed[0].readable);
    EXPECT_EQ(listed[0].damage.rfind("cut short", 0), 0u) << listed[0].damage;
    for (size_t i = 1; i < listed.size(); ++i)
        EXPECT_TRUE(listed[i].readable) << listed[i].damage;
    // Shows that each name goes with its own contents: the small recording was the second saved
    // for that second and so has _02.
    EXPECT_TRUE(listed[1].recording == small_recording());
    EXPECT_TRUE(listed[2].recording == large_recording());
    // The number after the seconds is not part of the time shown.
    EXPECT_EQ(replay_name_time(listed[1].name.c_str()), "2026-12-21 01:44:34");
    // A folder that does not exist gives an empty list, as before the first round is saved.
    EXPECT_TRUE(list_saved_replays((folder + "/missing").c_str()).empty());
}
