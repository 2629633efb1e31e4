/*
 * Keeps one open descriptor with its flock for each locked folder in a list shared by the whole
 * process. Locking adds an entry, the coverage test compares device and inode against the entries,
 * and unlocking closes and clears them all.
 */
#include "persist/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

struct HeldLock {
    int fd;
    struct stat folder;
};

std::vector<HeldLock> held;
const char *lock_error = "";

bool same_folder(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool holds(const struct stat &folder)
{
    for (const HeldLock &lock : held)
        if (same_folder(lock.folder, folder))
            return true;
    return false;
}

} // namespace

FolderLockResult lock_folder(const char *folder)
{
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        lock_error = std::strerror(errno);
        return FOLDER_LOCK_FAILED;
    }
    HeldLock lock = {fd, {}};
    // Taken from the descriptor, not the name, so the identity kept is that of the folder locked
    // even if the name is moved meanwhile.
    if (fstat(fd, &lock.folder) != 0) {
        lock_error = std::strerror(errno);
        close(fd);
        return FOLDER_LOCK_FAILED;
    }
    // A second flock of this process's own on another descriptor would
    // find the folder busy.
    if (holds(lock.folder)) {
        close(fd);
        return FOLDER_LOCKED;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, since close may overwrite errno.
        int why = errno;
        close(fd);
        if (why == EWOULDBLOCK)
            return FOLDER_BUSY;
        lock_error = std::strerror(why);
        return FOLDER_LOCK_FAILED;
    }
    held.push_back(lock);
    return FOLDER_LOCKED;
}

const char *folder_lock_error()
{
    return lock_error;
}

bool folder_lock_covers(const char *path)
{
    struct stat info;
    // stat follows links, so a link to a held folder counts as covered; a path that cannot be
    // examined does not.
    return !held.empty() && stat(path, &info) == 0 && holds(info);
}

void unlock_folder()
{
    // Closing the descriptor is what releases its flock.
    for (const HeldLock &lock : held)
        close(lock.fd);
    held.clear();
}
