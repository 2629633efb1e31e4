#include "persist/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "persist/folder_lock.h"

const char TEMPORARY_INFIX[] = ".tmp";

namespace {

// The letters of a temporary name's unique ending.
constexpr size_t UNIQUE_LENGTH = 10;

// Keeps the error that has just happened (EIO when errno says nothing, as
// after a short write with no error set).
bool failed(WriteFailure &failure)
{
    failure.error = errno ? errno : EIO;
    failure.reason = std::strerror(failure.error);
    return false;
}

bool refused(WriteFailure &failure, const char *reason)
{
    failure.error = 0;
    failure.reason = reason;
    return false;
}

// A fresh ending for a temporary name: the process, the clock and a count,
// mixed so that two processes, or two writes of one, never pick alike.
std::string unique_ending()
{
    static uint32_t count = 0;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t bits = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                    (static_cast<uint64_t>(now.tv_sec) << 20) ^ (++count * 0x9E3779B97F4A7C15ull);
    bits ^= bits >> 29;
    bits *= 0xBF58476D1CE4E5B9ull;
    bits ^= bits >> 32;
    static const char DIGITS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string ending;
    for (size_t i = 0; i < UNIQUE_LENGTH; ++i) {
        ending += DIGITS[bits % 36];
        bits /= 36;
    }
    return ending;
}

// Creates a temporary file beside path that no other process has: the name
// is new and the create exclusive. The file is locked at once (flock), which
// marks it as in use until this process closes it or dies. Returns the
// descriptor, or -1 with errno set.
int create_temporary(const std::string &path, std::string &temp)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + TEMPORARY_INFIX + unique_ending();
        int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Removes one leftover temporary file when no process has it locked any
// more (its writer died), and only the file that was checked.
bool remove_if_abandoned(const std::string &temp)
{
    int fd = open(temp.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened, named;
    bool removed = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                   flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(temp.c_str(), &named) == 0 &&
                   named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
                   unlink(temp.c_str()) == 0;
    close(fd);
    return removed;
}

// The name of the file whose temporary name is, when name is one.
bool temporary_target(const char *name, std::string &target)
{
    const size_t length = std::strlen(name);
    const size_t infix = sizeof TEMPORARY_INFIX - 1;
    if (length <= infix + UNIQUE_LENGTH)
        return false;
    const size_t at = length - UNIQUE_LENGTH - infix;
    if (std::strncmp(name + at, TEMPORARY_INFIX, infix) != 0)
        return false;
    target.assign(name, at);
    return true;
}

// The name of the file the current replace_file writes, for
// is_cleaned_target.
std::string cleaned_target;
bool is_cleaned_target(const char *name)
{
    return cleaned_target == name;
}

// What the file about to be replaced allows. Sets mode to its permission
// bits when there is one (had_file), and fails, with the reason kept, when
// it is not a regular file or this process may not write it.
bool may_replace(const std::string &path, bool &had_file, mode_t &mode, WriteFailure &failure)
{
    struct stat info;
    had_file = stat(path.c_str(), &info) == 0;
    if (!had_file)
        return errno == ENOENT || failed(failure);
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return failed(failure);
    }
    if (!S_ISREG(info.st_mode))
        return refused(failure, "Not a regular file");
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return failed(failure);
    mode = info.st_mode & 0777;
    return true;
}

// As failed, and removes the half-made temporary file.
bool failed_removing(const std::string &temp, WriteFailure &failure)
{
    failed(failure);
    unlink(temp.c_str());
    return false;
}

struct Bytes {
    const unsigned char *data;
    size_t size;
};

bool write_bytes(FILE *out, const void *contents)
{
    const Bytes &bytes = *static_cast<const Bytes *>(contents);
    return bytes.size == 0 || std::fwrite(bytes.data, 1, bytes.size, out) == bytes.size;
}

} // namespace

std::string folder_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void sync_folder_of(const std::string &path)
{
    int fd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool follow_links(const char *file_name, std::string &path)
{
    path = file_name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        char target[PATH_MAX];
        ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length < 0)
            return false;
        if (static_cast<size_t>(length) >= sizeof target) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string link(target, static_cast<size_t>(length));
        path = link[0] == '/' ? link : folder_of(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

int remove_abandoned_temporaries(const std::string &folder, bool (*is_target)(const char *name))
{
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    std::vector<std::string> found;
    std::string target;
    while (const dirent *entry = readdir(dir))
        if (temporary_target(entry->d_name, target) && is_target(target.c_str()))
            found.push_back(folder + "/" + entry->d_name);
    closedir(dir);
    int removed = 0;
    for (const std::string &temp : found)
        removed += remove_if_abandoned(temp);
    return removed;
}

// The new contents go to a temporary file of this write's own beside the
// old one, reach the disk, and only then replace it in one rename: a crash,
// a full disk or a kill at any point, of this writer or of another, leaves
// either the old file or a new one whole, never a mix.
bool replace_file(const char *file_name, ContentsWriter write, const void *contents,
                  WriteFailure &failure)
{
    failure = WriteFailure();
    std::string path;
    if (!follow_links(file_name, path))
        return failed(failure);
    bool had_file = false;
    mode_t mode = 0;
    if (!may_replace(path, had_file, mode, failure))
        return false;
    // Only where this process holds the folder: there no other game writes,
    // and a file of another process reaching in through a link is spared by
    // its own lock.
    if (folder_lock_covers(folder_of(path).c_str())) {
        cleaned_target = base_of(path);
        remove_abandoned_temporaries(folder_of(path), is_cleaned_target);
    }
    std::string temp;
    int fd = create_temporary(path, temp);
    if (fd < 0)
        return failed(failure);
    if (had_file && fchmod(fd, mode) != 0) {
        failed_removing(temp, failure);
        close(fd);
        return false;
    }
    FILE *out = fdopen(fd, "wb");
    if (!out) {
        failed_removing(temp, failure);
        close(fd);
        return false;
    }
    errno = 0;
    if (!write(out, contents) || ferror(out) || fflush(out) != 0 || fsync(fd) != 0) {
        failed_removing(temp, failure);
        fclose(out);
        return false;
    }
    // A second descriptor keeps the temporary file's lock past fclose, until
    // the rename has taken its name away.
    int lock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    bool placed = fclose(out) == 0 && rename(temp.c_str(), path.c_str()) == 0;
    if (!placed)
        failed_removing(temp, failure);
    if (lock >= 0)
        close(lock);
    if (!placed)
        return false;
    sync_folder_of(path);
    return true;
}

bool write_file_atomically(const char *file_name, const unsigned char *data, size_t size,
                           std::string &reason)
{
    const Bytes bytes = {data, size};
    WriteFailure failure;
    const bool written = replace_file(file_name, write_bytes, &bytes, failure);
    reason = failure.reason;
    return written;
}

FILE *open_regular_file(const char *file_name, int &error)
{
    error = 0;
    errno = 0;
    int fd = open(file_name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    if (fd < 0) {
        error = errno;
        // Something that is no file (a folder that may not even be listed)
        // is told as such rather than by the reason of the open.
        if (stat(file_name, &info) == 0 && !S_ISREG(info.st_mode))
            error = S_ISDIR(info.st_mode) ? EISDIR : 0;
        return nullptr;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = errno;
        if (error == 0)
            error = S_ISDIR(info.st_mode) ? EISDIR : 0;
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *in = fdopen(fd, "rb");
    if (!in) {
        error = errno;
        close(fd);
    }
    return in;
}
