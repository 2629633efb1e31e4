/*
 * Checks how the data folder's path is chosen from two environment values, and how that folder is
 * then made ready with a "sounds" link to the samples. The path cases are plain calls compared
 * with expected strings. The others share a fixture that lays out a samples folder and a not yet
 * existing home under a temporary folder, so each test first builds the state it needs and then
 * calls prepare(). The last case needs root, and gets its result from a forked child through a
 * pipe and an exit code.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/data_folder.h"
#include "tests/unit/temp_folder.h"

TEST(DataFolder, PathFromTheEnvironment)
{
    const passwd *me = getpwuid(getuid());
    ASSERT_NE(me, nullptr);
    // Copied at once, because getpwuid returns static storage that a later passwd lookup may
    // overwrite.
    std::string own_home = me->pw_dir;
    // Null stands for an unset variable. An empty or relative value counts as unset too:
    // "relative/data" with "/home/ann" gives "/home/ann/.local/share/coilrunner", and with "home"
    // it falls through to the passwd entry's folder.
    struct {
        const char *xdg, *home;
        std::string want;
    } cases[] = {
        {"/x/data", "/home/ann", "/x/data/coilrunner"},
        {"/x/data", nullptr, "/x/data/coilrunner"},
        {nullptr, "/home/ann", "/home/ann/.local/share/coilrunner"},
        {"", "/home/ann", "/home/ann/.local/share/coilrunner"},
        {"relative/data", "/home/ann", "/home/ann/.local/share/coilrunner"},
        {nullptr, "", own_home + "/.local/share/coilrunner"},
        {nullptr, nullptr, own_home + "/.local/share/coilrunner"},
        // A relative home is ignored as a relative XDG_DATA_HOME is.
        {nullptr, "relative/home", own_home + "/.local/share/coilrunner"},
        {"relative/data", "home", own_home + "/.local/share/coilrunner"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(data_folder_path(c.xdg, c.home), c.want);
    }
}

class PrepareFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(temp.path.empty());
        samples = temp.path + "/share/sounds";
        ASSERT_EQ(mkdir((temp.path + "/share").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(samples.c_str(), 0755), 0);
        // Only named here, not made: neither "home" nor anything below it exists until a test or
        // prepare() creates it.
        folder = temp.path + "/home/.local/share/coilrunner";
    }

    std::string link_text(const std::string &path)
    {
        char buf[4096];
        ssize_t n = readlink(path.c_str(), buf, sizeof buf);
        // readlink adds no terminating zero, so the length must come from n. A missing path or one
        // that is not a link gives "", which never equals samples.
        return n < 0 ? "" : std::string(buf, static_cast<std::size_t>(n));
    }

    bool prepare()
    {
        why.clear();
        return prepare_data_folder(folder, samples, why);
    }

    TempFolder temp;
    std::string samples, folder, why;
};

TEST_F(PrepareFolder, FirstStartMakesFolderAndLink)
{
    ASSERT_TRUE(prepare()) << why;
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a made folder is the player's alone";
    EXPECT_EQ(link_text(folder + "/sounds"), samples);
    // A second start finds it all in place and changes nothing.
    ASSERT_TRUE(prepare()) << why;
    EXPECT_EQ(link_text(folder + "/sounds"), samples);
}

TEST_F(PrepareFolder, StaleOrBrokenLinkIsMended)
{
    ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
    // The second target reaches the same folder but differs in text by its final slash, and is
    // still expected to be rewritten to exactly samples.
    for (const std::string &old : {temp.path + "/old/prefix/sounds", samples + "/"}) {
        SCOPED_TRACE(old);
        std::string link = folder + "/sounds";
        // The result is ignored because the first pass has no link to remove. On the second pass
        // the mended link is there, and symlink would fail with EEXIST if it stayed.
        unlink(link.c_str());
        ASSERT_EQ(symlink(old.c_str(), link.c_str()), 0);
        ASSERT_TRUE(prepare()) << why;
        EXPECT_EQ(link_text(link), samples);
    }
    // Nothing of the mending is left beside the link.
    std::string listing;
    FILE *ls = popen(("ls -A '" + folder + "'").c_str(), "r");
    ASSERT_NE(ls, nullptr);
    for (int c; (c = std::fgetc(ls)) != EOF;)
        listing += static_cast<char>(c);
    pclose(ls);
    // The -A option shows dot files as well, so a hidden temporary name would also fail this.
    EXPECT_EQ(listing, "sounds\n");
}

TEST_F(PrepareFolder, PlayersOwnSoundsFolderIsKept)
{
    ASSERT_EQ(system(("mkdir -p '" + folder + "/sounds'").c_str()), 0);
    ASSERT_TRUE(prepare()) << why;
    struct stat st;
    // lstat does not follow links, so a link put in place of the folder would be noticed.
    ASSERT_EQ(lstat((folder + "/sounds").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(PrepareFolder, PlayersOwnFileNamedSoundsIsNamedAndKept)
{
    ASSERT_EQ(system(("mkdir -p '" + folder + "' && echo notes > '" + folder + "/sounds'").c_str()),
              0);
    EXPECT_FALSE(prepare());
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the message free.
    EXPECT_EQ(why.rfind(folder + "/sounds: is not a folder of samples", 0), 0u) << why;
    struct stat st;
    ASSERT_EQ(lstat((folder + "/sounds").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the player's file is left";
}

TEST_F(PrepareFolder, FaultsNameThePathAndTheReason)
{
    // A file where a folder on the way should be.
    ASSERT_EQ(mkdir((temp.path + "/home").c_str(), 0755), 0);
    FILE *f = std::fopen((temp.path + "/home/.local").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_FALSE(prepare());
    EXPECT_EQ(why, temp.path + "/home/.local: is not a folder");

    folder = "";
    EXPECT_FALSE(prepare());
    EXPECT_EQ(why, "no home folder is known (HOME is not set)");
}

// As an unprivileged user: permissions stop a process only when it is not
// root, so the case runs the check in a child that drops to nobody.
TEST_F(PrepareFolder, UnwritableFolderAsAnotherUser)
{
    const passwd *nobody = getpwnam("nobody");
    if (!nobody || getuid() != 0)
        GTEST_SKIP() << "needs root to run a check as nobody";
    // The child must be able to pass through the temporary folder as nobody, or it would fail
    // before reaching the locked one.
    ASSERT_EQ(chmod(temp.path.c_str(), 0755), 0);
    std::string locked = temp.path + "/locked";
    ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);   // root's, closed to others
    struct {
        std::string folder, why;
    } cases[] = {
        {locked + "/coilrunner", locked + "/coilrunner: cannot be created: Permission denied"},
        {locked, locked + ": cannot be written: Permission denied"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipe_fds[0]);
            // The group goes first, since after setuid the process no longer has the right to
            // change it.
            if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                _exit(3);
            std::string reason;
            bool ok = prepare_data_folder(c.folder, samples, reason);
            ssize_t written = write(pipe_fds[1], reason.data(), reason.size());
            // Exit code 1 means a refusal whose reason was written, 0 an unexpected success, 3 a
            // failed change of user and 4 a failed write. _exit keeps the child from running the
            // test program's own exit work.
            _exit(ok ? 0 : written >= 0 ? 1 : 4);
        }
        // While the parent holds this end open, the read loop below would never see end of file.
        close(pipe_fds[1]);
        std::string reason;
        char buf[512];
        for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;)
            reason.append(buf, static_cast<std::size_t>(n));
        close(pipe_fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(reason, c.why);
    }
}
