// The one-game-per-folder lock, between real processes: a second process
// finds the folder busy for as long as the first one lives, however it ends,
// and a program the holder starts never keeps the lock.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "persist/folder_lock.h"
#include "tests/unit/temp_folder.h"

namespace {

// A child process that takes the lock on a folder and holds it until it is
// told to exit or is killed.
class Holder {
public:
    // Starts the child; returns what its lock_folder gave.
    FolderLockResult start(const std::string &folder)
    {
        int report[2], go[2];
        if (pipe(report) != 0 || pipe(go) != 0)
            return FOLDER_LOCK_FAILED;
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            close(report[0]);
            close(go[1]);
            // As a process of its own: the parent's lock, inherited with the
            // fork, is dropped here (the parent still holds it).
            unlock_folder();
            char result = static_cast<char>(lock_folder(folder.c_str()));
            if (write(report[1], &result, 1) != 1)
                _exit(2);
            char ignored;
            if (read(go[0], &ignored, 1) < 0)
                _exit(2);
            _exit(0);
        }
        close(report[1]);
        close(go[0]);
        go_fd = go[1];
        char result = static_cast<char>(FOLDER_LOCK_FAILED);
        if (read(report[0], &result, 1) != 1)
            result = static_cast<char>(FOLDER_LOCK_FAILED);
        close(report[0]);
        return static_cast<FolderLockResult>(result);
    }

    // Ends the child, by its own exit or by SIGKILL, and waits for it.
    void end(bool kill_it)
    {
        if (kill_it)
            kill(pid, SIGKILL);
        else if (write(go_fd, "g", 1) != 1)
            kill(pid, SIGKILL);
        close(go_fd);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
    }

    ~Holder()
    {
        if (pid > 0)
            end(true);
    }

private:
    pid_t pid = -1;
    int go_fd = -1;
};

class FolderLock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.path.empty()); }
    void TearDown() override { unlock_folder(); }
    TempFolder folder;
};

TEST_F(FolderLock, SecondProcessFindsTheFolderBusyUntilTheFirstEnds)
{
    struct Case {
        const char *how;
        bool killed;
    } cases[] = {{"exits", false}, {"is killed", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        Holder holder;
        ASSERT_EQ(holder.start(folder.path), FOLDER_LOCKED);
        EXPECT_EQ(lock_folder(folder.path.c_str()), FOLDER_BUSY);
        // The same folder by another spelling is the same lock.
        EXPECT_EQ(lock_folder((folder.path + "/.").c_str()), FOLDER_BUSY);
        EXPECT_FALSE(folder_lock_covers(folder.path.c_str()));
        holder.end(c.killed);
        // The kernel let go of it with the process: no stale lock.
        EXPECT_EQ(lock_folder(folder.path.c_str()), FOLDER_LOCKED);
        unlock_folder();
    }
}

TEST_F(FolderLock, HolderKeepsItAgainstOthersAndTakingItAgainIsHarmless)
{
    ASSERT_EQ(lock_folder(folder.path.c_str()), FOLDER_LOCKED);
    EXPECT_EQ(lock_folder(folder.path.c_str()), FOLDER_LOCKED);
    Holder other;
    EXPECT_EQ(other.start(folder.path), FOLDER_BUSY);
    other.end(false);
    unlock_folder();
    Holder after;
    EXPECT_EQ(after.start(folder.path), FOLDER_LOCKED);
}

TEST_F(FolderLock, ProgramStartedByTheHolderDoesNotKeepIt)
{
    ASSERT_EQ(lock_folder(folder.path.c_str()), FOLDER_LOCKED);
    std::fflush(nullptr);
    pid_t sleeper = fork();
    ASSERT_GE(sleeper, 0);
    if (sleeper == 0) {
        execlp("sleep", "sleep", "30", static_cast<char *>(nullptr));
        _exit(127);
    }
    usleep(100000); // past the exec
    unlock_folder();
    Holder next;
    EXPECT_EQ(next.start(folder.path), FOLDER_LOCKED)
        << "the program started while the lock was held kept it";
    next.end(false);
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
}

TEST_F(FolderLock, CoversOnlyTheLockedFolder)
{
    const std::string inner = folder.path + "/inner";
    ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
    EXPECT_FALSE(folder_lock_covers(folder.path.c_str())) << "nothing is locked yet";
    ASSERT_EQ(lock_folder(folder.path.c_str()), FOLDER_LOCKED);
    struct Case {
        std::string path;
        bool covered;
    } cases[] = {
        {folder.path, true},
        {folder.path + "/.", true},
        {inner + "/..", true},
        {inner, false},
        {folder.path + "/missing", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(folder_lock_covers(c.path.c_str()), c.covered) << c.path;
}

TEST_F(FolderLock, FolderThatCannotBeOpenedIsAFailureWithItsReason)
{
    const std::string plain = folder.path + "/plain";
    FILE *f = std::fopen(plain.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct Case {
        std::string path;
        const char *reason;
    } cases[] = {
        {folder.path + "/missing", "No such file or directory"},
        {plain, "Not a directory"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(lock_folder(c.path.c_str()), FOLDER_LOCK_FAILED) << c.path;
        EXPECT_STREQ(folder_lock_error(), c.reason) << c.path;
    }
}

} // namespace

TEST_F(FolderLock, TwoFoldersAreHeldAtOnceAndEachIsBusyToOthers)
{
    // The game's folder and the folder of the file its config.dat leads to.
    const std::string other = folder.path + "/elsewhere";
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    ASSERT_EQ(lock_folder(folder.path.c_str()), FOLDER_LOCKED);
    ASSERT_EQ(lock_folder(other.c_str()), FOLDER_LOCKED);
    EXPECT_EQ(lock_folder((other + "/.").c_str()), FOLDER_LOCKED) << "held already";
    EXPECT_TRUE(folder_lock_covers(folder.path.c_str()));
    EXPECT_TRUE(folder_lock_covers(other.c_str()));
    for (const std::string &path : {folder.path, other}) {
        Holder second;
        EXPECT_EQ(second.start(path), FOLDER_BUSY) << path;
        second.end(false);
    }
    unlock_folder();
    EXPECT_FALSE(folder_lock_covers(other.c_str()));
    Holder after;
    EXPECT_EQ(after.start(other), FOLDER_LOCKED);
    after.end(false);
}
