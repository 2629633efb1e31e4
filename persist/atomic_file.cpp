#include "persist/atomic_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The error that has just happened, as text; EIO when errno says nothing
// (a short write with no error set).
bool failed(std::string &reason)
{
    reason = std::strerror(errno ? errno : EIO);
    return false;
}

// The mode a file made by open(..., 0666) would get: mkostemp makes its
// file private, but the finished file is an ordinary one of the user's.
mode_t ordinary_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes all of the bytes, going on after a partial write.
bool write_all(int fd, const unsigned char *data, size_t size)
{
    while (size > 0) {
        ssize_t done = write(fd, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= static_cast<size_t>(done);
    }
    return true;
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

void sync_folder_of(const std::string &path)
{
    int fd = open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool write_file_atomically(const char *file_name, const unsigned char *data, size_t size,
                           std::string &reason)
{
    reason.clear();
    std::string pattern = std::string(file_name) + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return failed(reason);
    errno = 0;
    bool written =
        fchmod(fd, ordinary_file_mode()) == 0 && write_all(fd, data, size) && fsync(fd) == 0;
    if (!written) {
        failed(reason);
        close(fd);
        unlink(temp.data());
        return false;
    }
    if (close(fd) != 0 || rename(temp.data(), file_name) != 0) {
        failed(reason);
        unlink(temp.data());
        return false;
    }
    sync_folder_of(file_name);
    return true;
}
