#include "persist/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

static int lock_fd = -1;
static struct stat locked_folder;
static const char *lock_error = "";

FolderLockResult lock_folder(const char *folder)
{
    if (lock_fd >= 0)
        return FOLDER_LOCKED;
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        lock_error = std::strerror(errno);
        return FOLDER_LOCK_FAILED;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int why = errno;
        close(fd);
        if (why == EWOULDBLOCK)
            return FOLDER_BUSY;
        lock_error = std::strerror(why);
        return FOLDER_LOCK_FAILED;
    }
    if (fstat(fd, &locked_folder) != 0) {
        lock_error = std::strerror(errno);
        close(fd);
        return FOLDER_LOCK_FAILED;
    }
    lock_fd = fd;
    return FOLDER_LOCKED;
}

const char *folder_lock_error()
{
    return lock_error;
}

bool folder_lock_covers(const char *path)
{
    struct stat info;
    return lock_fd >= 0 && stat(path, &info) == 0 && info.st_dev == locked_folder.st_dev &&
           info.st_ino == locked_folder.st_ino;
}

void unlock_folder()
{
    if (lock_fd < 0)
        return;
    close(lock_fd);
    lock_fd = -1;
}
