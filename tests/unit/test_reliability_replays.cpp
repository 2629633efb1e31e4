// The replays never cost the roster: on a small file system, rounds saved
// one after another leave room for config.dat, and a disk that is full of
// replays anyway (written by other means) gives up its oldest ones to the
// roster's save. The file systems are private tmpfs mounts in a child
// process; where they cannot be made (no root) the cases are skipped.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "game/player.h"
#include "game/player_list.h"
#include "persist/replay_file.h"
#include "persist/replay_folder.h"
#include "persist/settings.h"
#include "tests/support/headless.h"
#include "tests/unit/child_output.h"
#include "tests/unit/temp_folder.h"

namespace {

// Runs body in a child with a private tmpfs of size at mnt. body returns ""
// when all held, else what went wrong; "skip:" starts the text of a case
// that could not be set up.
std::string in_small_tmpfs(const std::string &mnt, const char *size,
                           const std::function<std::string()> &body)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "skip: no pipe";
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string text;
        if (mkdir(mnt.c_str(), 0755) != 0)
            text = "skip: cannot make the mount point";
        else if (unshare(CLONE_NEWNS) != 0 ||
                 mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            text = "skip: no private mount namespace (needs root)";
        else if (mount("tmpfs", mnt.c_str(), "tmpfs", 0,
                       (std::string("size=") + size).c_str()) != 0)
            text = "skip: cannot mount a tmpfs";
        else
            text = body();
        ssize_t ignored = write(fds[1], text.data(), text.size());
        (void)ignored;
        std::fflush(nullptr);
        _exit(0);
    }
    close(fds[1]);
    std::string text = read_to_end(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child died";
    return text;
}

void expect_held(const std::string &outcome)
{
    if (outcome.compare(0, 5, "skip:") == 0)
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "");
}

void fill_roster(PlayerList &roster, int count)
{
    for (int i = 0; i < count; ++i) {
        Player *p = new Player;
        p->set_name(("Player number " + std::to_string(i)).c_str());
        roster.push_front(p);
    }
}

// A round of 22 players with 600 commands: about 4.6 KiB as a file, as the
// rounds that filled the disk were.
RoundRecording a_long_round()
{
    RoundRecording r;
    r.settings = {5, 800, 600, 1, 100};
    r.random_state = 12345;
    r.mortar_countdown = 100;
    for (int i = 0; i < 22; ++i)
        r.players.push_back({"Player number " + std::to_string(i), i, 0, 0});
    for (uint32_t step = 0; step < 600; ++step)
        r.commands.push_back({step, static_cast<uint16_t>(step % 22),
                              static_cast<SteerCommand>(step % 4)});
    r.steps = 600;
    return r;
}

uint64_t free_bytes(const std::string &folder)
{
    struct statvfs info;
    return statvfs(folder.c_str(), &info) == 0
               ? static_cast<uint64_t>(info.f_bavail) * info.f_frsize
               : 0;
}

class ReplaysAndRoster : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_screen(64, 64);
        fill_roster(roster, 22);
        mnt = tmp.path + "/mnt";
    }
    TempFolder tmp;
    std::string mnt;
    PlayerList roster;
};

TEST_F(ReplaysAndRoster, RoundsSavedOnASmallDiskLeaveRoomForTheRoster)
{
    expect_held(in_small_tmpfs(mnt, "200k", [&]() -> std::string {
        const std::string config = mnt + "/config.dat";
        const std::string replays = replay_folder_beside(config.c_str());
        const RoundRecording round = a_long_round();
        int saved = 0, refused = 0;
        std::string written, reason;
        for (int i = 0; i < 60; ++i) {
            if (save_round_replay(replays.c_str(), round, 1797817473 + i, written, reason))
                ++saved;
            else if (reason == "too little free space for replays")
                ++refused;
            else
                return "round " + std::to_string(i) + ": " + reason;
            if (!save_settings(config.c_str(), roster))
                return "the roster after round " + std::to_string(i) + ": " +
                       settings_save_error();
        }
        std::printf("60 rounds of %llu bytes on 200 KiB: %d saved, %d refused, %llu bytes "
                    "free at the end\n",
                    static_cast<unsigned long long>(encoded_replay_size(round)), saved, refused,
                    static_cast<unsigned long long>(free_bytes(mnt)));
        if (saved < 20)
            return "only " + std::to_string(saved) + " replays saved";
        PlayerList loaded;
        load_settings(config.c_str(), loaded);
        return loaded.count() == 22 ? "" : "the saved roster lost players";
    }));
}

TEST_F(ReplaysAndRoster, FullDiskGivesItsOldestReplaysToTheRoster)
{
    expect_held(in_small_tmpfs(mnt, "200k", [&]() -> std::string {
        const std::string config = mnt + "/config.dat";
        const std::string replays = replay_folder_beside(config.c_str());
        if (mkdir(replays.c_str(), 0755) != 0)
            return "cannot make the replays folder";
        // Replays written past any bound (by another program, or an older
        // one) until the disk is full, and the last bytes taken by a file
        // of the player's own.
        const RoundRecording round = a_long_round();
        std::string reason;
        int count = 0;
        while (write_replay_file((replays + "/" + replay_file_name(1797817473 + count)).c_str(),
                                 round, reason))
            ++count;
        if (reason != "No space left on device")
            return "filling the disk: " + reason;
        FILE *own = std::fopen((replays + "/notes.txt").c_str(), "wb");
        const std::string line(1023, 'x');
        while (std::fprintf(own, "%s\n", line.c_str()) > 0 && std::fflush(own) == 0) {
        }
        std::fclose(own);
        if (save_settings(config.c_str(), roster))
            return "the full disk took the roster without room made";
        std::vector<std::string> removed;
        if (!save_settings_making_room(config.c_str(), roster, replays.c_str(), removed))
            return std::string("the roster was not saved: ") + settings_save_error();
        std::printf("%d replays filled the disk; the roster's save removed %zu\n", count,
                    removed.size());
        if (removed.empty() || removed[0] != replay_file_name(1797817473))
            return "the oldest replay was not the first removed";
        for (size_t i = 0; i < removed.size(); ++i) {
            if (removed[i] != replay_file_name(1797817473 + static_cast<time_t>(i)))
                return "removed out of age order: " + removed[i];
        }
        struct stat info;
        if (stat((replays + "/notes.txt").c_str(), &info) != 0)
            return "the player's own file was removed";
        PlayerList loaded;
        load_settings(config.c_str(), loaded);
        return loaded.count() == 22 ? "" : "the saved roster lost players";
    }));
}

} // namespace
