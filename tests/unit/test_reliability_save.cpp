// Saving config.dat under faults: the saving process killed at random points
// in the middle, a folder that cannot be written, a full disk. Every time the
// file must be the old one or the new one, whole, and a failed save must say
// so. The faults that need root (a private read-only or tiny mount, dropping
// to another user) run in a child process and are skipped, with the reason,
// where they cannot be set up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "game/player.h"
#include "game/player_list.h"
#include "persist/folder_lock.h"
#include "persist/settings.h"
#include "tests/support/headless.h"
#include "tests/unit/child_output.h"

namespace {

typedef std::vector<unsigned char> Bytes;

bool read_file(const std::string &path, Bytes &bytes)
{
    bytes.clear();
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    unsigned char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(f);
    return true;
}

std::vector<std::string> files_in(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

void remove_tree(const std::string &dir)
{
    for (const std::string &name : files_in(dir)) {
        std::string path = dir + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            remove_tree(path);
        else
            unlink(path.c_str());
    }
    rmdir(dir.c_str());
}

// Fills roster with count players whose names (up to 15 bytes), colours,
// keys and scores differ, so that two rosters never save to the same bytes.
void fill_roster(PlayerList &roster, int count, const char *prefix)
{
    for (int i = 0; i < count; ++i) {
        Player *p = new Player;
        char name[16];
        std::snprintf(name, sizeof name, "%s%d", prefix, i);
        p->set_name(name);
        p->set_colour(i & 0xffff);
        p->set_turn_sound(i % 7);
        p->set_keys(1 + i % 100, 2 + i % 100, 3 + i % 100, 4 + i % 100);
        for (int w = 0; w < i % 5; ++w)
            p->add_win();
        roster.push_front(p);
    }
}

class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        headless_screen(64, 64);
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") +
                              "/coilrunner-save-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        dir = name.data();
        config = dir + "/config.dat";
        game_settings = {DEFAULT_SPEED, DEFAULT_WIDTH, DEFAULT_HEIGHT,
                         DEFAULT_MORTAR_FIRE, DEFAULT_MORTAR_DELAY};
        fill_roster(old_roster, 3, "Old");
        fill_roster(new_roster, 3000, "NewPlayer");
    }
    void TearDown() override
    {
        unlock_folder();
        remove_tree(dir);
    }

    // The bytes that saving roster gives, through a file of its own.
    Bytes saved_bytes(const PlayerList &roster)
    {
        std::string path = dir + "/reference.dat";
        EXPECT_TRUE(save_settings(path.c_str(), roster)) << settings_save_error();
        Bytes bytes;
        EXPECT_TRUE(read_file(path, bytes));
        unlink(path.c_str());
        return bytes;
    }

    std::string dir;
    std::string config;
    PlayerList old_roster;
    PlayerList new_roster;
};

// What a child process tells its parent about a save it made where the
// parent cannot look (inside its own mount namespace, or as another user).
struct ChildReport {
    bool skipped = false;  // the fault could not be set up
    std::string reason;    // why it was skipped
    bool saved = false;    // save_settings' result
    std::string error;     // settings_save_error() after it
    bool old_file_whole = false;
    std::vector<std::string> files;
};

// Runs body in a child; body returns its report through a pipe.
ChildReport run_in_child(const std::function<ChildReport()> &body)
{
    int fds[2];
    ChildReport report;
    if (pipe(fds) != 0) {
        report.skipped = true;
        report.reason = "no pipe";
        return report;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ChildReport r = body();
        std::string text = std::string(r.skipped ? "1" : "0") + "\n" + r.reason + "\n" +
                           (r.saved ? "1" : "0") + "\n" + r.error + "\n" +
                           (r.old_file_whole ? "1" : "0") + "\n";
        for (const std::string &f : r.files)
            text += f + "\n";
        ssize_t ignored = write(fds[1], text.data(), text.size());
        (void)ignored;
        _exit(0);
    }
    close(fds[1]);
    std::string text = read_to_end(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    if (lines.size() < 5) {
        report.skipped = false;
        report.error = "child died: " + text;
        return report;
    }
    report.skipped = lines[0] == "1";
    report.reason = lines[1];
    report.saved = lines[2] == "1";
    report.error = lines[3];
    report.old_file_whole = lines[4] == "1";
    report.files.assign(lines.begin() + 5, lines.end());
    return report;
}

ChildReport skip(const std::string &why)
{
    ChildReport r;
    r.skipped = true;
    r.reason = why + ": " + std::strerror(errno);
    return r;
}

// Inside a child: a private mount namespace, so that whatever is mounted
// disappears with the child and never shows outside it.
bool private_mounts()
{
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Inside a child: mounts a private tmpfs with these options at mnt, saves
// roster there as the old config.dat, then runs body on the folder.
ChildReport in_private_tmpfs(const std::string &mnt, const char *options,
                             const PlayerList &roster,
                             const std::function<ChildReport(const std::string &)> &body)
{
    if (mkdir(mnt.c_str(), 0755) != 0)
        return skip("cannot make the mount point");
    if (!private_mounts())
        return skip("no private mount namespace (needs root)");
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, options) != 0)
        return skip("cannot mount a tmpfs");
    if (!save_settings((mnt + "/config.dat").c_str(), roster))
        return skip("cannot write the old file");
    return body(mnt);
}

// Saves new_roster over an old config.dat in dir, and reports.
ChildReport save_over_old(const std::string &dir, const Bytes &old_bytes,
                          const PlayerList &roster)
{
    ChildReport r;
    const std::string config = dir + "/config.dat";
    r.saved = save_settings(config.c_str(), roster);
    r.error = settings_save_error();
    Bytes now;
    r.old_file_whole = read_file(config, now) && now == old_bytes;
    r.files = files_in(dir);
    return r;
}

void expect_refused(const ChildReport &r, const char *reason)
{
    EXPECT_FALSE(r.saved);
    EXPECT_STREQ(r.error.c_str(), reason);
    EXPECT_TRUE(r.old_file_whole);
    // Only the old config.dat; no half-written temporary is left.
    EXPECT_EQ(r.files, std::vector<std::string>{"config.dat"});
}

// How many kills the test makes; COILRUNNER_SAVE_KILLS raises it for a long run.
int kill_count()
{
    const char *env = std::getenv("COILRUNNER_SAVE_KILLS");
    int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 200;
}

TEST_F(SaveFaults, KilledAtRandomPointsLeavesOldOrNewFileWhole)
{
    const Bytes old_bytes = saved_bytes(old_roster);
    const Bytes new_bytes = saved_bytes(new_roster);
    ASSERT_GT(new_bytes.size(), 100000u);

    // How long a save takes here (the slowest of a few): the kill points
    // spread over twice that, so that a busy machine still sees kills both
    // inside saves and after them.
    long save_us = 0;
    for (int i = 0; i < 5; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(save_settings(config.c_str(), new_roster));
        save_us = std::max(save_us, long(std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now() - t0)
                                             .count()));
    }
    const long spread_us = 2 * save_us + 1;
    std::mt19937 random(20261220);
    std::uniform_int_distribution<long> delay(0, spread_us);

    // As the game does: the folder's lock is held (the savers inherit it),
    // which lets a save clear what a killed one left.
    ASSERT_EQ(lock_folder(dir.c_str()), FOLDER_LOCKED);
    int kept_old = 0, got_new = 0, other = 0;
    const int kills = kill_count();
    for (int i = 0; i < kills; ++i) {
        ASSERT_TRUE(save_settings(config.c_str(), old_roster)) << settings_save_error();
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(ready[0]);
            char go = 'g';
            ssize_t ignored = write(ready[1], &go, 1);
            (void)ignored;
            save_settings(config.c_str(), new_roster);
            _exit(0);
        }
        close(ready[1]);
        char go;
        ASSERT_EQ(read(ready[0], &go, 1), 1);
        close(ready[0]);
        long wait = delay(random);
        if (wait > 0)
            usleep(useconds_t(wait));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);

        Bytes now;
        ASSERT_TRUE(read_file(config, now)) << "config.dat vanished at kill " << i;
        if (now == old_bytes)
            ++kept_old;
        else if (now == new_bytes)
            ++got_new;
        else
            ++other;
    }
    std::printf("%d kills over 0..%ld us (one save: %ld us): %d old file, "
                "%d new file, %d other\n",
                kills, spread_us, save_us, kept_old, got_new, other);
    EXPECT_EQ(other, 0);
    // The kills really landed in the middle of saves: both outcomes occur.
    EXPECT_GT(kept_old, 0);
    EXPECT_GT(got_new, 0);

    // A save after the kills succeeds and clears any temporary a kill left.
    ASSERT_TRUE(save_settings(config.c_str(), old_roster)) << settings_save_error();
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"config.dat"});
    PlayerList loaded;
    load_settings(config.c_str(), loaded);
    EXPECT_EQ(loaded.count(), 3);
}

TEST_F(SaveFaults, FolderThatCannotHoldAFileIsReported)
{
    // A path whose folder is a regular file, and one whose folder is missing:
    // neither needs permissions, so root is refused too.
    const std::string plain_file = dir + "/not-a-folder";
    ASSERT_TRUE(save_settings(plain_file.c_str(), old_roster));
    struct Case {
        std::string path;
        const char *reason;
    } cases[] = {
        {plain_file + "/config.dat", "Not a directory"},
        {dir + "/missing/config.dat", "No such file or directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(save_settings(c.path.c_str(), new_roster));
        EXPECT_STREQ(settings_save_error(), c.reason);
    }
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"not-a-folder"});
}

TEST_F(SaveFaults, ReadOnlyFolderOfAnotherUserKeepsTheOldFile)
{
    // A folder without write permission for its owner. Root ignores the
    // permission bits, so as root the save runs as the user "nobody".
    ASSERT_TRUE(save_settings(config.c_str(), old_roster));
    const Bytes old_bytes = saved_bytes(old_roster);
    const uid_t nobody = 65534;
    if (geteuid() == 0) {
        ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
        ASSERT_EQ(chown(config.c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const std::string d = dir;
    ChildReport r = run_in_child([&]() {
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0))
            return skip("cannot become the user nobody");
        if (access(d.c_str(), W_OK) == 0) {
            errno = 0;
            return skip("permissions are not enforced here");
        }
        return save_over_old(d, old_bytes, new_roster);
    });
    chmod(dir.c_str(), 0755);
    if (r.skipped)
        GTEST_SKIP() << r.reason;
    expect_refused(r, "Permission denied");
}

TEST_F(SaveFaults, ReadOnlyMountKeepsTheOldFile)
{
    const Bytes old_bytes = saved_bytes(old_roster);
    ChildReport r = run_in_child([&]() {
        return in_private_tmpfs(dir + "/mnt", "size=1m", old_roster, [&](const std::string &mnt) {
            if (mount(nullptr, mnt.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                return skip("cannot remount read-only");
            return save_over_old(mnt, old_bytes, new_roster);
        });
    });
    if (r.skipped)
        GTEST_SKIP() << r.reason;
    expect_refused(r, "Read-only file system");
}

TEST_F(SaveFaults, FullDiskKeepsTheOldFile)
{
    // A 64 KiB tmpfs holding the old file and a 32 KiB filler, leaving less
    // room than the new roster needs.
    const Bytes old_bytes = saved_bytes(old_roster);
    ChildReport r = run_in_child([&]() {
        return in_private_tmpfs(dir + "/mnt", "size=64k", old_roster, [&](const std::string &mnt) {
            FILE *f = std::fopen((mnt + "/filler").c_str(), "wb");
            if (!f)
                return skip("cannot create the filler");
            std::vector<char> block(32768, 'x');
            std::fwrite(block.data(), 1, block.size(), f);
            std::fclose(f);
            ChildReport report = save_over_old(mnt, old_bytes, new_roster);
            // Only the filler may stand beside the old file.
            report.files.erase(std::remove(report.files.begin(), report.files.end(),
                                           std::string("filler")),
                               report.files.end());
            return report;
        });
    });
    if (r.skipped)
        GTEST_SKIP() << r.reason;
    expect_refused(r, "No space left on device");
}

TEST_F(SaveFaults, FileSizeLimitKeepsTheOldFile)
{
    // A file size limit below the new file works for every user: writes past
    // it fail with EFBIG once SIGXFSZ is ignored.
    ASSERT_TRUE(save_settings(config.c_str(), old_roster));
    const Bytes old_bytes = saved_bytes(old_roster);
    const std::string d = dir;
    ChildReport r = run_in_child([&]() {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {100000, 100000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return skip("cannot limit the file size");
        return save_over_old(d, old_bytes, new_roster);
    });
    ASSERT_FALSE(r.skipped) << r.reason;
    expect_refused(r, "File too large");
}

// How many races the concurrent-saver tests run; COILRUNNER_SAVE_RACES
// raises it for a long run.
int race_count()
{
    const char *env = std::getenv("COILRUNNER_SAVE_RACES");
    int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 100;
}

// A forked process that waits at a shared start line, then runs body; its
// exit code is body's result.
pid_t start_racer(int start_line, const std::function<int()> &body)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        char go;
        if (read(start_line, &go, 1) != 1)
            _exit(99);
        _exit(body());
    }
    return pid;
}

int exit_code_of(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Two savers of different rosters at once, a reader in the middle and, in
// the second case, one saver killed at a random point. Every save that
// finishes reports success, every read sees a whole file (the old one or one
// of the new ones), and no temporary file is left but by a killed saver.
TEST_F(SaveFaults, TwoSaversAtOnceEachGetAWholeFileAndReadersNeverSeeAPart)
{
    PlayerList other_roster;
    fill_roster(other_roster, 2999, "OtherOne");
    const Bytes old_bytes = saved_bytes(old_roster);
    const Bytes new_bytes = saved_bytes(new_roster);
    const Bytes other_bytes = saved_bytes(other_roster);
    const std::string path = config;
    auto whole = [&](const Bytes &b) {
        return b == old_bytes || b == new_bytes || b == other_bytes;
    };
    std::mt19937 random(4242);
    std::uniform_int_distribution<long> delay(0, 4000);
    for (bool kill_one : {false, true}) {
        SCOPED_TRACE(kill_one ? "one saver killed" : "both savers finish");
        int failed_saves = 0, torn_reads = 0, torn_files = 0, reads = 0;
        for (int run = 0; run < race_count(); ++run) {
            ASSERT_TRUE(save_settings(path.c_str(), old_roster)) << settings_save_error();
            int line[2];
            ASSERT_EQ(pipe(line), 0);
            pid_t first = start_racer(line[0], [&]() {
                return save_settings(path.c_str(), new_roster) ? 0 : 1;
            });
            pid_t second = start_racer(line[0], [&]() {
                return save_settings(path.c_str(), other_roster) ? 0 : 1;
            });
            // The reader reports how many of its reads saw a part of a file.
            pid_t reader = start_racer(line[0], [&]() {
                int torn = 0;
                for (int i = 0; i < 20; ++i) {
                    Bytes now;
                    if (!read_file(path, now) || !whole(now))
                        ++torn;
                }
                return torn;
            });
            close(line[0]);
            ASSERT_EQ(write(line[1], "ggg", 3), 3);
            close(line[1]);
            if (kill_one) {
                usleep(useconds_t(delay(random)));
                kill(second, SIGKILL);
            }
            failed_saves += exit_code_of(first) != 0;
            int second_code = exit_code_of(second);
            failed_saves += !(second_code == 0 || (kill_one && second_code == 128 + SIGKILL));
            torn_reads += exit_code_of(reader);
            reads += 20;
            Bytes now;
            torn_files += !read_file(path, now) || !whole(now) || now == old_bytes;
            if (!kill_one) {
                EXPECT_EQ(files_in(dir), std::vector<std::string>{"config.dat"})
                    << "run " << run;
            }
        }
        std::printf("%d races%s: %d failed saves, %d of %d reads saw a part, "
                    "%d final files not a finished save\n",
                    race_count(), kill_one ? " with a kill" : "", failed_saves,
                    torn_reads, reads, torn_files);
        EXPECT_EQ(failed_saves, 0);
        EXPECT_EQ(torn_reads, 0);
        EXPECT_EQ(torn_files, 0);
    }
}

// Runs body as the user nobody when this is root (whom permissions do not
// stop), else as the user the test runs as; where neither can be set up the
// report says skipped.
ChildReport as_unprivileged(const std::function<ChildReport()> &body)
{
    return run_in_child([&]() {
        const uid_t nobody = 65534;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 ||
                               setuid(nobody) != 0))
            return skip("cannot become the user nobody");
        return body();
    });
}

TEST_F(SaveFaults, FileThePlayerMayNotWriteIsNotReplaced)
{
    // A read-only file of the player's own, and a private file of another
    // user (root's, seen by nobody), each in a folder the player may write.
    const uid_t nobody = 65534;
    struct Case {
        const char *what;
        mode_t mode;
        bool players_own;
    } cases[] = {
        {"own file, mode 0444", 0444, true},
        {"another user's file, mode 0600", 0600, false},
        {"another user's file, mode 0644", 0644, false},
    };
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    const Bytes old_bytes = saved_bytes(old_roster);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(save_settings(config.c_str(), old_roster));
        ASSERT_EQ(chmod(config.c_str(), c.mode), 0);
        if (geteuid() == 0 && c.players_own) {
            ASSERT_EQ(chown(config.c_str(), nobody, nobody), 0);
        }
        if (geteuid() != 0 && !c.players_own) {
            std::printf("skipped %s: only root can give a file to another user\n", c.what);
            continue;
        }
        const std::string d = dir;
        ChildReport r = as_unprivileged([&]() { return save_over_old(d, old_bytes, new_roster); });
        if (r.skipped)
            GTEST_SKIP() << r.reason;
        // Compared here: the child may not even read another user's file.
        Bytes now;
        r.old_file_whole = read_file(config, now) && now == old_bytes;
        expect_refused(r, "Permission denied");
        struct stat info;
        ASSERT_EQ(stat(config.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.mode);
        unlink(config.c_str());
    }
}

TEST_F(SaveFaults, NewFileKeepsTheModeOfTheOldOne)
{
    // Modes the player may write; with no old file the umask decides.
    struct Case {
        mode_t old_mode; // 0 for no old file
        mode_t umask_then;
        mode_t expected;
    } cases[] = {
        {0600, 022, 0600}, {0640, 022, 0640}, {0666, 022, 0666},
        {0660, 077, 0660}, {0, 022, 0644},    {0, 027, 0640},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.old_mode);
        unlink(config.c_str());
        if (c.old_mode) {
            ASSERT_TRUE(save_settings(config.c_str(), old_roster));
            ASSERT_EQ(chmod(config.c_str(), c.old_mode), 0);
        }
        mode_t was = umask(c.umask_then);
        bool saved = save_settings(config.c_str(), new_roster);
        umask(was);
        ASSERT_TRUE(saved) << settings_save_error();
        struct stat info;
        ASSERT_EQ(stat(config.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.expected);
    }
}

TEST_F(SaveFaults, LinkIsFollowedAndItsTargetReplacedInItsOwnFolder)
{
    const std::string elsewhere = dir + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    const std::string target = elsewhere + "/real.dat";
    const std::string hop = dir + "/hop";
    struct Case {
        const char *what;
        std::string link;     // what config.dat holds
        std::string hop_link; // what dir/hop holds, if anything
        bool target_exists;
    } cases[] = {
        {"relative link", "elsewhere/real.dat", "", true},
        {"absolute link", target, "", true},
        {"link to a link", "hop", "elsewhere/real.dat", true},
        {"link to a file not made yet", "elsewhere/real.dat", "", false},
    };
    const Bytes new_bytes = saved_bytes(new_roster);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(config.c_str());
        unlink(hop.c_str());
        unlink(target.c_str());
        if (c.target_exists) {
            ASSERT_TRUE(save_settings(target.c_str(), old_roster));
            ASSERT_EQ(chmod(target.c_str(), 0600), 0);
        }
        ASSERT_EQ(symlink(c.link.c_str(), config.c_str()), 0);
        if (!c.hop_link.empty()) {
            ASSERT_EQ(symlink(c.hop_link.c_str(), hop.c_str()), 0);
        }
        ASSERT_TRUE(save_settings(config.c_str(), new_roster)) << settings_save_error();
        struct stat info;
        ASSERT_EQ(lstat(config.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "config.dat is still the link";
        Bytes now;
        ASSERT_TRUE(read_file(target, now));
        EXPECT_EQ(now, new_bytes);
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        if (c.target_exists) {
            EXPECT_EQ(info.st_mode & 0777, 0600u);
        }
        EXPECT_EQ(files_in(elsewhere), std::vector<std::string>{"real.dat"});
    }
}

TEST_F(SaveFaults, WhatIsNoRegularFileIsNotReplaced)
{
    struct Case {
        const char *what;
        std::function<int(const std::string &)> make;
        const char *reason;
    } cases[] = {
        {"FIFO", [](const std::string &p) { return mkfifo(p.c_str(), 0644); },
         "Not a regular file"},
        {"link going round", [](const std::string &p) { return symlink("config.dat", p.c_str()); },
         "Too many levels of symbolic links"},
        {"link to a character device",
         [](const std::string &p) { return symlink("/dev/null", p.c_str()); },
         "Not a regular file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unlink(config.c_str());
        ASSERT_EQ(c.make(config), 0);
        struct stat before, after;
        ASSERT_EQ(lstat(config.c_str(), &before), 0);
        EXPECT_FALSE(save_settings(config.c_str(), new_roster));
        EXPECT_STREQ(settings_save_error(), c.reason);
        ASSERT_EQ(lstat(config.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"config.dat"});
    }
    struct stat null_device;
    ASSERT_EQ(stat("/dev/null", &null_device), 0);
    EXPECT_TRUE(S_ISCHR(null_device.st_mode));
}

} // namespace
